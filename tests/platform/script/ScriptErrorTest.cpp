/*
 * Checks what the host gets back when a script does not compile or fails while running. Run
 * answers one text: the lines printed so far, then a line starting with "compile: " or "run: " if
 * there was an error. A table of short scripts is compared with that whole text, each on an engine
 * of its own. The single tests after it read the error state the engine keeps once Run has
 * returned, push nesting and recursion to their limits, and compile a script of fifty thousand
 * lines on a bare engine, whose result is read from a script variable.
 */
#include "ScriptTestSupport.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

struct TErrorCase {
    // Becomes part of the test's name once other characters are replaced by underscores, so two
    // names must still differ after that.
    const char* name;
    const char* script;
    const char* expected; // the whole compiler message, or the run-time error
};

const TErrorCase ErrorCases[] = {
    {"missing expression", "begin\n  x := ;\nend.",
     "compile: [Error] (2:3): Unknown identifier 'x'"},
    {"expression expected", "var x: Integer;\nbegin\n  x := ;\nend.",
     "compile: [Error] (3:8): Expression expected"},
    {"missing semicolon", "var i: Integer\nbegin end.",
     "compile: [Error] (2:1): Semicolon (';') expected"},
    {"missing end", "begin Print('a');", "compile: [Error] (1:18): 'END' expected"},
    {"unknown identifier", "begin\n  Foo;\nend.",
     "compile: [Error] (2:3): Unknown identifier 'Foo'"},
    {"unknown type", "var x: TNothing; begin end.",
     "compile: [Error] (1:8): Unknown type 'TNothing'"},
    {"type mismatch", "var i: Integer; begin i := 'abc' end.",
     "compile: [Error] (1:28): Incompatible types: 'Integer' and 'String'"},
    {"operand mismatch", "var b: Boolean; begin b := 1 + 'x' = 2 end.",
     "compile: [Error] (1:30): Incompatible types: 'Integer' and 'Char'"},
    {"condition not boolean", "begin if 1 then Print('x') end.",
     "compile: [Error] (1:10): Type mismatch: Boolean expression expected"},
    {"too many arguments", "begin Print(UpperCase('a', 2)) end.",
     "compile: [Error] (1:22): Invalid number of parameters in call to 'UpperCase'"},
    {"too few arguments", "procedure P(a, b: Integer); begin end; begin P(1) end.",
     "compile: [Error] (1:47): Invalid number of parameters in call to 'P'"},
    {"argument of wrong type", "procedure P(a: Integer); begin end; begin P('s') end.",
     "compile: [Error] (1:45): Incompatible types: 'Integer' and 'Char'"},
    {"var parameter needs a variable",
     "procedure P(var a: Integer); begin end; begin P(1 + 2) end.",
     "compile: [Error] (1:49): Variable required for parameter 'a' of 'P'"},
    {"duplicate identifier", "var a: Integer; a: String; begin end.",
     "compile: [Error] (1:17): Duplicate identifier 'a'"},
    {"break outside a loop", "begin Break end.",
     "compile: [Error] (1:7): 'Break' is only allowed in a loop"},
    {"unterminated string", "begin Print('abc) end.",
     "compile: [Error] (1:13): Unterminated string"},
    {"unterminated comment", "begin { never closed\nend.",
     "compile: [Error] (1:7): Unterminated comment"},
    {"unsatisfied forward", "procedure P; forward; begin end.",
     "compile: [Error] (1:1): Unsatisfied forward or external declaration: 'P'"},
    {"read-only property", "var L: TStringList; begin L := TStringList.Create; L.Count := 1 end.",
     "compile: [Error] (1:52): Property 'Count' is read only"},
    {"script classes are refused", "type T = class end; begin end.",
     "compile: [Error] (1:10): Classes can not be declared in scripts"},
    {"unsatisfied nested forward", "procedure A; procedure B; forward; begin end; begin end.",
     "compile: [Error] (1:1): Unsatisfied forward or external declaration: 'B'"},
    {"procedure used as value", "procedure P; begin end; var i: Integer; begin i := P end.",
     "compile: [Error] (1:52): Procedure has no value"},
    {"endless recursion", "procedure R; begin R end; begin R end.",
     "run: EStackOverflow: Stack overflow"},
    {"text longer than the limit", "begin Print(StringOfChar('x', 1932635591)) end.",
     "run: ETextTooLong: Text too long: 1932635591 characters, at most 134217728 allowed."},
    {"repeated text longer than the limit", "begin Print(DupeString('ab', 100000000)) end.",
     "run: ETextTooLong: Text too long: 200000000 characters, at most 134217728 allowed."},
    {"runaway join", "var s: String; begin s := 'a'; while True do s := s + s end.",
     "run: ETextTooLong: Text too long: 268435456 characters, at most 134217728 allowed."},
};

// Serves the table only. The plain TEST cases below share its name but not the fixture, and the
// table runs under the suite name Table/ScriptErrors.
class ScriptErrors : public ::testing::TestWithParam<TErrorCase> {};

// Comparing the whole text also catches a second message or output that should not have been
// printed.
TEST_P(ScriptErrors, ReportsTheError) {
    TPrintingEngine p;
    EXPECT_EQ(p.Run(QString::fromUtf8(GetParam().script)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptErrors, ::testing::ValuesIn(ErrorCases),
                         [](const ::testing::TestParamInfo<TErrorCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name: "read-only property" becomes read_only_property.
                             std::string n = info.param.name;
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can hold.
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

// Procedures are numbered in the order of declaration, so First is 1 and Second is 2. The raise
// stands on the fifth line of the script, counted from the line of First.
TEST(ScriptErrors, RunTimeError_KnowsProcedureNumberAndPosition) {
    TPrintingEngine p;
    const QString out = p.Run(QStringLiteral("procedure First; begin end;\n"
                                             "procedure Second;\n"
                                             "begin\n"
                                             "  Print('a');\n"
                                             "  raise EConvertError.Create('bad');\n"
                                             "end;\n"
                                             "begin First; Second end."));
    // Output printed before the error is kept and comes ahead of it.
    EXPECT_EQ(out, QStringLiteral("a\nrun: EConvertError: bad"));
    EXPECT_EQ(p.engine->ErrorProcNo(), 2);
    EXPECT_EQ(p.engine->ErrorProcName(), QStringLiteral("Second"));
    EXPECT_EQ(p.engine->ErrorPosition(), 2);
    EXPECT_EQ(p.engine->ErrorLine(), 5);
}

TEST(ScriptErrors, HandledError_DoesNotHideTheLaterOnesPosition) {
    TPrintingEngine p;
    p.Run(QStringLiteral("procedure Fails; begin StrToInt('x') end;\n"
                         "begin\n"
                         "  try Fails except end;\n"
                         "  Print('b');\n"
                         "  StrToInt('y');\n"
                         "end."));
    EXPECT_EQ(p.engine->ErrorProcNo(), 0);
    EXPECT_EQ(p.engine->ErrorLine(), 5);
}

// Deeply nested text ends in a message, not in a crash of the compiler.
TEST(ScriptErrors, DeepNesting_IsACompileError) {
    TPrintingEngine p;
    // The brackets are balanced, so depth is the only reason to refuse this text.
    const QString deep = QStringLiteral("var i: Integer; begin i := ") +
                         QString(100000, QLatin1Char('(')) + QStringLiteral("1") +
                         QString(100000, QLatin1Char(')')) + QStringLiteral(" end.");
    // The script has no line break, so the line is 1; the column is left open because it depends
    // on the limit.
    EXPECT_TRUE(p.Run(deep).startsWith(QStringLiteral("compile: [Error] (1:")));
    EXPECT_TRUE(
        p.engine->MessageTexts().join(QString()).contains(QStringLiteral("Nesting too deep")));
    // These blocks are never closed, yet the message must be about nesting and not about a missing
    // END.
    QString blocks = QStringLiteral("begin ");
    for (int k = 0; k < 50000; ++k)
        blocks += QStringLiteral("begin ");
    EXPECT_TRUE(p.Run(blocks).contains(QStringLiteral("Nesting too deep")));
}

// On a thread with a small stack the native-stack guard stops the recursion before the
// call-depth limit does, and the error is the same.
TEST(ScriptErrors, EndlessRecursionOnSmallStack_IsStackOverflow) {
    QString result;
    QThread* thread = QThread::create([&] {
        TPrintingEngine p;
        p.engine->SetMaxCallDepth(1000000);
        // The addition waits for the inner call to return, so each level still has work pending,
        // and its own String, while the recursion goes deeper.
        result = p.Run(QStringLiteral("function R(n: Integer): Integer; var s: String;"
                                      " begin s := IntToStr(n); Result := R(n + 1) + Length(s) end;"
                                      " begin R(0) end."));
    });
    // The stack size takes effect only if it is set before start.
    thread->setStackSize(512 * 1024);
    thread->start();
    // The wait makes result readable here without a lock, and the thread must have ended before it
    // is deleted, since destroying a running QThread aborts the program.
    ASSERT_TRUE(thread->wait(60000));
    delete thread;
    EXPECT_EQ(result, QStringLiteral("run: EStackOverflow: Stack overflow"));
}

// The handler names EStackOverflow, so the overflow travels as an ordinary script exception. The
// second Run shows that the same engine can compile and run again afterwards.
TEST(ScriptErrors, CaughtStackOverflow_LeavesTheEngineUsable) {
    TPrintingEngine p;
    EXPECT_EQ(p.Run(QStringLiteral("procedure R; begin R end;\n"
                                   "begin try R except on E: EStackOverflow do Print('caught') end;"
                                   " Print('after') end.")),
              QStringLiteral("caught\nafter"));
    EXPECT_EQ(p.Run(QStringLiteral("begin Print('again') end.")), QStringLiteral("again"));
}

// A long script still compiles in one pass; the time is shown, the benchmark reports it.
TEST(ScriptErrors, FiftyThousandLines_CompileAndRun) {
    QString script = QStringLiteral("var Total: Integer;\n");
    for (int k = 0; k < 1000; ++k)
        script += QStringLiteral(
                      "procedure P%1(a: Integer);\nvar x: Integer;\nbegin\n  x := a * 2;\n"
                      "  if x > 10 then\n    Total := Total + x\n  else\n    Total := Total - 1;\n"
                      "end;\n")
                      .arg(k);
    script += QStringLiteral("begin\n");
    // One line for the variable, 1000 procedures of nine lines and the begin make 9002 lines, so
    // the loop below adds 40998 calls.
    int lines = script.count(QLatin1Char('\n'));
    int calls = 0;
    while (lines < 50000) {
        script += QStringLiteral("  P%1(%2);\n").arg(calls % 1000).arg(calls % 13);
        ++calls;
        ++lines;
    }
    script += QStringLiteral("end.\n");
    TScriptEngine engine;
    engine.SetScript(script);
    QElapsedTimer t;
    t.start();
    // Only compiling is timed. A failure ends the test here, as there would be nothing to execute.
    ASSERT_TRUE(engine.Compile()) << engine.MessageTexts().join(QLatin1Char('\n')).toStdString();
    const qint64 ms = t.elapsed();
    ::testing::Test::RecordProperty("compile_ms", int(ms));
    std::printf("50,000 lines compiled in %lld ms\n", static_cast<long long>(ms));
    engine.Execute();
    // Repeats the procedures' arithmetic in C++. Arguments 0 to 5 double to at most 10 and
    // subtract 1 each; 6 to 12 add 12 to 24. A full round of 13 calls adds 126 - 6 = 120, and all
    // 40998 calls give 378396.
    qint64 expected = 0;
    for (int k = 0; k < calls; ++k) {
        const int x = (k % 13) * 2;
        expected += x > 10 ? x : -1;
    }
    EXPECT_EQ(engine.GetVariable(QStringLiteral("Total")).ToInt64(), expected);
}

} // namespace
