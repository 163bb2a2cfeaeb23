#include "ScriptTestSupport.h"

#include "support/TestSupport.h"

#include <QThread>

#include <sys/resource.h>

#include <new>

#include <gtest/gtest.h>

namespace {

struct TSafetyCase {
    const char* name;
    const char* script;
    const char* expected; // printed lines, or "run: <class>: <message>", or "compile: ..."
};

// Scripts that once reached freed memory, overflowed the native stack or undefined
// behaviour: each now gives a defined result or a script exception.
const TSafetyCase SafetyCases[] = {
    {"var_param_into_array_freed_by_the_call",
     "var a: array of String;\n"
     "procedure P(var s: String); begin a := nil; s := 'changed'; Print(s) end;\n"
     "begin SetLength(a, 1); a[0] := 'x'; P(a[0]); Print(IntToStr(Length(a))) end.",
     "changed\n0"},
    {"var_record_into_array_resized_by_the_call",
     "type TRec = record S: String; N: Integer; end;\n"
     "var a: array of TRec;\n"
     "procedure P(var r: TRec); begin SetLength(a, 1000); r.S := 'abc'; r.N := 5;\n"
     "  Print(r.S + IntToStr(r.N)) end;\n"
     "begin SetLength(a, 1); P(a[0]); Print(IntToStr(Length(a))) end.",
     "abc5\n1000"},
    {"var_field_of_nested_array_element",
     "type TRec = record L: array of Integer; end;\n"
     "var a: array of TRec;\n"
     "procedure P(var n: Integer); begin SetLength(a, 0); n := 7; Print(IntToStr(n)) end;\n"
     "begin SetLength(a, 2); SetLength(a[1].L, 3); P(a[1].L[2]); Print(IntToStr(Length(a))) "
     "end.",
     "7\n0"},
    {"with_on_array_element_emptied_in_the_body",
     "type TRec = record S: String; end;\n"
     "var a: array of TRec;\n"
     "begin SetLength(a, 1);\n"
     "  with a[0] do begin SetLength(a, 0); S := 'abc'; Print(S) end;\n"
     "  Print(IntToStr(Length(a))) end.",
     "abc\n0"},
    {"index_call_resizes_the_array",
     "var a: array of array of Integer;\n"
     "function F: Integer; begin SetLength(a, 0); Result := 0 end;\n"
     "begin SetLength(a, 1); SetLength(a[0], 1); a[0][F] := 5 end.",
     "run: ERangeError: Range check error"},
    {"method_argument_frees_the_object",
     "var L: TStringList;\n"
     "function F: String; begin L.Free; Result := 'x' end;\n"
     "begin L := TStringList.Create; L.Add(F) end.",
     "run: EAccessViolation: Access violation: the object is nil"},
    {"property_value_frees_the_object",
     "var L: TStringList;\n"
     "function F: String; begin L.Free; Result := 'x' end;\n"
     "begin L := TStringList.Create; L.Values['k'] := F end.",
     "run: EAccessViolation: Access violation: the object is nil"},
    {"add_strings_of_itself",
     "var L: TStringList;\n"
     "begin L := TStringList.Create; L.Add('a'); L.Add('b'); L.AddStrings(L);\n"
     "  Print(IntToStr(L.Count) + ' ' + L[3]); L.Free end.",
     "4 b"},
    {"abs_of_lowest_int64", "begin Print(IntToStr(Abs(Low(Int64)))) end.", "-9223372036854775808"},
    {"abs_of_lowest_int64_at_run_time",
     "var i: Int64; begin i := Low(Int64); Print(IntToStr(Abs(i))) end.", "-9223372036854775808"},
    {"succ_of_highest_int64", "var i: Int64; begin i := High(Int64); Print(IntToStr(Succ(i))) end.",
     "-9223372036854775808"},
    {"multi_dimensional_array_too_large", "var a: array[0..100000, 0..100000] of Byte; begin end.",
     "compile: [Error] (1:8): Data type too large"},
    {"huge_set_length_caught",
     "var a: array of Integer;\n"
     "begin try SetLength(a, 2000000000) except on E: EOutOfMemory do\n"
     "  Print(E.ClassName + ': ' + E.Message) end end.",
     "EOutOfMemory: Out of memory"},
    {"huge_set_length_uncaught", "var s: String; begin SetLength(s, 2000000000) end.",
     "run: EOutOfMemory: Out of memory"},
};

class ScriptSafety : public ::testing::TestWithParam<TSafetyCase> {};

TEST_P(ScriptSafety, GivesADefinedResult) {
    TPrintingEngine p;
    EXPECT_EQ(p.Run(QString::fromUtf8(GetParam().script)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptSafety, ::testing::ValuesIn(SafetyCases),
                         [](const ::testing::TestParamInfo<TSafetyCase>& info) {
                             return std::string(info.param.name);
                         });

// A host routine that runs out of memory is an ordinary, catchable script error.
TEST(ScriptSafetyMemory, BadAllocInARoutine_IsEOutOfMemory) {
    TPrintingEngine p;
    p.engine->AddFunction(QStringLiteral("procedure Exhaust"),
                          [](TScriptCall&) { throw std::bad_alloc(); });
    EXPECT_EQ(p.Run(QStringLiteral("begin try Exhaust except on E: EOutOfMemory do "
                                   "Print('caught ' + E.Message) end end.")),
              QStringLiteral("caught Out of memory"));
    EXPECT_EQ(p.Run(QStringLiteral("begin Exhaust end.")),
              QStringLiteral("run: EOutOfMemory: Out of memory"));
}

QString Chain(const char* term, int count) {
    QStringList terms;
    for (int k = 0; k < count; ++k)
        terms << QString::fromLatin1(term);
    return terms.join(QLatin1Char('+'));
}

// 40,000 terms need far more native stack than a run thread has: refused when compiling.
TEST(ScriptSafetyChains, VeryLongOperatorChain_IsACompileError) {
    TPrintingEngine p;
    const QString script =
        QStringLiteral("var a, x: Integer; begin a := 1; x := %1; Print(IntToStr(x)) end.")
            .arg(Chain("a", 40000));
    const QString result = p.Run(script);
    EXPECT_TRUE(result.startsWith(QStringLiteral("compile: [Error] (1:"))) << result.toStdString();
    EXPECT_TRUE(result.endsWith(QStringLiteral("Expression too complex"))) << result.toStdString();
}

TEST(ScriptSafetyChains, LongChainBelowTheBound_RunsOnASmallStack) {
    TPrintingEngine p;
    p.engine->SetScript(
        QStringLiteral("var a, x: Integer; f: Double; begin a := 1; f := 0.5; x := %1; "
                       "Print(IntToStr(x)); Print(FloatToStr(%2)) end.")
            .arg(Chain("a", 900), Chain("f", 900)));
    ASSERT_TRUE(p.engine->Compile())
        << p.engine->MessageTexts().join(QLatin1Char('\n')).toStdString();
    QString error;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            p.engine->Execute();
        } catch (const Exception& e) {
            error = e.Message();
        }
    }));
    thread->setStackSize(1024 * 1024);
    thread->start();
    ASSERT_TRUE(thread->wait(30000));
    EXPECT_EQ(error, QString());
    EXPECT_EQ(p.lines, (QStringList{QStringLiteral("900"), QStringLiteral("450")}));
}

long PeakKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Folding each literal into a fresh copy of the whole prefix took gigabytes for this.
TEST(ScriptSafetyChains, LongConstantConcatenation_FoldsInLinearMemory) {
    TPrintingEngine p;
    QStringList literals;
    for (int k = 0; k < 30000; ++k)
        literals << QStringLiteral("'ab'");
    const long before = PeakKilobytes();
    EXPECT_EQ(p.Run(QStringLiteral("begin Print(IntToStr(Length(%1))) end.")
                        .arg(literals.join(QLatin1Char('+')))),
              QStringLiteral("60000"));
    EXPECT_LT(PeakKilobytes() - before, 200 * 1024);
}

} // namespace
