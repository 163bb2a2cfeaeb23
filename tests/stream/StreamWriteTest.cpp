// Writing: the exact text of every value kind, and write-read-write stability.

#include "StreamTestClasses.h"

#include "flow/FlowProject.h"
#include "flow/FlowRegistry.h"
#include "stream/qzComponentStream.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Ends the last line too, as the writer does: "a" and "b" become "a\r\nb\r\n". A plain join would
// miss the final line break and the comparison would fail.
QString Crlf(const QStringList& lines) {
    return lines.join(QLatin1String("\r\n")) + "\r\n";
}

// Has to run before text is read, because the reader finds these classes by the names in the text.
// Each test that needs them calls it for itself, so that it can also run alone.
void RegisterStreamClasses() {
    RegisterClass<TKitchenSinkAction>();
    RegisterClass<TPlainAction>();
}

// A project that uses every value kind the stream writes.
std::unique_ptr<TFlowProject> EveryKindProject() {
    auto project = std::make_unique<TFlowProject>();
    project->SetDisplayName(QStringLiteral("Every kind"));
    auto addVariable = [&](const char* name, const Variant& value, TVariableDataType type) {
        TFlowVariable* v = project->Variables()->Add();
        v->SetVariableName(QString::fromLatin1(name));
        v->SetDefaultValue(value);
        v->SetDataType(type);
    };
    // The order of these calls fixes the indexes 0 to 7 that the round-trip test uses, and the
    // order of the items in the expected text. The quote inside this value is written as an escape
    // between two quoted parts: 'It'#39's'.
    addVariable("Name", Variant(QStringLiteral("It's")), vdtString);
    addVariable("Count", Variant(42), vdtInteger);
    addVariable("Ratio", Variant(2.5), vdtNumber);
    addVariable("Flag", Variant(true), vdtAny);
    // The fraction .25 is exact in binary. The text 45000.25d carries a suffix that tells a date
    // from an ordinary number, so the type can survive reading.
    addVariable("When", Variant::FromDateTime(45000.25), vdtDate);
    addVariable("Nothing", Variant::Null(), vdtAny);
    // Larger than 2147483647, the top of a 32-bit int, so the value would be damaged if it passed
    // through one on the way out or back.
    addVariable("Big", Variant(qint64(5000000000LL)), vdtInteger);
    addVariable("Money", Variant::FromCurrency(3.25), vdtNumber);
    project->SetScript({QStringLiteral("begin"), QStringLiteral("end.")});
    project->SetHistory(true);

    auto* sink = new TKitchenSinkAction;
    sink->SetEnabled(true);
    // 100 characters, past the 64 that fit on one line, so the text splits into pieces of 64 and
    // 36.
    sink->SetDisplayName(QString("0123456789").repeated(10));
    // The second entry has 70 characters and splits into 64 and 6. This covers wrapping inside a
    // string list, where the pieces sit one level deeper than the short entry.
    sink->SetComment({QStringLiteral("short line"), QString("abcdefghij").repeated(7)});
    sink->SetActive(false);
    sink->SetCount(-7);
    sink->SetBig(1234567890123LL);
    sink->SetRatio(0.1);
    sink->SetScale(1.5f);
    // The tab becomes #9 and the accented letter, code 233, becomes #233. Having one in the middle
    // and one at the end covers an escape both between quoted parts and after the last one.
    sink->SetTitle(QStringLiteral("Tab\tand \u00e9"));
    sink->SetColor(TKitchenSinkAction::ckBlue);
    sink->SetOptions(TKitchenSinkAction::soBold | TKitchenSinkAction::soUnderline);
    sink->SetLines({QStringLiteral("a")});
    QByteArray data;
    // Bytes 0 to 39 fill one line of 32 and leave 8 for a second, which ends in 27, the hex form
    // of 39. The leading zero byte also shows that the data is not treated as a null-terminated
    // string.
    for (int i = 0; i < 40; ++i)
        data.append(char(i));
    sink->SetData(data);
    sink->SetValue(Variant::FromCurrency(3.25));
    TStreamItem* one = sink->Items()->Add();
    one->SetCaption(QStringLiteral("one"));
    one->SetWidth(10);
    TStreamItem* two = sink->Items()->Add();
    two->SetCaption(QStringLiteral("two"));
    two->SetWidth(20);
    sink->Connection()->SetHost(QStringLiteral("example.org"));
    sink->Connection()->SetPort(4701);
    project->AddAction(sink);

    // Left as constructed apart from its name, to show what an untouched action writes. Count,
    // Big, Options and Items appear although zero or empty. Zero floats, empty strings, lists and
    // data do not, nor do Active, Color and Connection.Port, which equal their declared defaults.
    // The name gives the header "object Inner: TKitchenSinkAction"; actions without one show the
    // class alone.
    auto* inner = new TKitchenSinkAction;
    inner->SetName(QStringLiteral("Inner"));
    sink->AddAction(inner);
    auto* plain = new TPlainAction;
    // The text does not follow the order of these calls: ExecuteCondition comes out before
    // IgnoreFailure although it is set after it.
    plain->SetEnabled(true);
    plain->SetExpanded(true);
    plain->SetIgnoreFailure(true);
    plain->SetExecuteCondition(QStringLiteral("1 = 1"));
    project->AddAction(plain);
    return project;
}

// Written by hand from the writer's rules: two blanks per level; strings of 65 characters or
// more on their own line one level deeper, 64 characters a line joined by " +"; #n escapes
// for control characters, the quote and everything above ASCII;
// floats with 18 decimals; 32 bytes of binary a line; "end>" closing a collection.
const QStringList ExpectedEveryKind = {
    "object TFlowProject",
    "  DisplayName = 'Every kind'",
    "  Variables = <",
    "    item",
    "      VariableName = 'Name'",
    "      DefaultValue = 'It'#39's'",
    "      DataType = vdtString",
    "    end",
    "    item",
    "      VariableName = 'Count'",
    "      DefaultValue = 42",
    "      DataType = vdtInteger",
    "    end",
    "    item",
    "      VariableName = 'Ratio'",
    "      DefaultValue = 2.500000000000000000",
    "      DataType = vdtNumber",
    "    end",
    "    item",
    "      VariableName = 'Flag'",
    "      DefaultValue = True",
    "      DataType = vdtAny",
    "    end",
    "    item",
    "      VariableName = 'When'",
    "      DefaultValue = 45000.25d",
    "      DataType = vdtDate",
    "    end",
    "    item",
    "      VariableName = 'Nothing'",
    "      DefaultValue = Null",
    "      DataType = vdtAny",
    "    end",
    "    item",
    "      VariableName = 'Big'",
    "      DefaultValue = 5000000000",
    "      DataType = vdtInteger",
    "    end",
    "    item",
    "      VariableName = 'Money'",
    "      DefaultValue = 3.25c",
    "      DataType = vdtNumber",
    "    end>",
    "  Script.Strings = (",
    "    'begin'",
    "    'end.')",
    "  History = True",
    "  WriteLog = False",
    "  UseScript = False",
    "  object TKitchenSinkAction",
    "    Enabled = True",
    "    DisplayName = ",
    "      '0123456789012345678901234567890123456789012345678901234567890123' +",
    "      '456789012345678901234567890123456789'",
    "    Comment.Strings = (",
    "      'short line'",
    "      ",
    "        'abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcd' +",
    "        'efghij')",
    "    BreakPoint = False",
    "    Active = False",
    "    Count = -7",
    "    Big = 1234567890123",
    "    Ratio = 0.100000000000000000",
    "    Scale = 1.5s",
    "    Title = 'Tab'#9'and '#233",
    "    Color = ckBlue",
    "    Options = [soBold, soUnderline]",
    "    Lines.Strings = (",
    "      'a')",
    "    Data = {",
    "      000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
    "      2021222324252627}",
    "    Value = 3.25c",
    "    Items = <",
    "      item",
    "        Caption = 'one'",
    "        Width = 10",
    "      end",
    "      item",
    "        Caption = 'two'",
    "        Width = 20",
    "      end>",
    "    Connection.Host = 'example.org'",
    "    Connection.Port = 4701",
    "    object Inner: TKitchenSinkAction",
    "      Enabled = False",
    "      BreakPoint = False",
    "      Count = 0",
    "      Big = 0",
    "      Options = []",
    "      Items = <>",
    "    end",
    "  end",
    "  object TPlainAction",
    "    Enabled = True",
    "    Expanded = True",
    "    ExecuteCondition = '1 = 1'",
    "    IgnoreFailure = True",
    "    BreakPoint = False",
    "  end",
    "end",
};

} // namespace

TEST(StreamWrite, EveryValueKind_MatchesHandWrittenText) {
    RegisterStreamClasses();
    auto project = EveryKindProject();
    EXPECT_EQ(WriteComponentToText(project.get()), Crlf(ExpectedEveryKind));
}

// Equal text proves that nothing written was lost, but a value could come back as another type and
// still print the same. The later checks therefore look at variant types and at the object tree as
// well.
TEST(StreamWrite, WriteReadWrite_GivesIdenticalTextAndValues) {
    RegisterStreamClasses();
    auto project = EveryKindProject();
    const QString first = WriteComponentToText(project.get());

    TFlowProject copy;
    QStringList errors;
    // Messages are gathered so that a failure can print them all together.
    ReadComponentFromText(&copy, first, [&](const QString& m) {
        errors << m;
        return true;
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(WriteComponentToText(&copy), first);

    // Spot checks that the values, not only the text, came back.
    ASSERT_EQ(copy.Variables()->Count(), 8);
    // Indexes follow the order in EveryKindProject: 0 is Name, 1 Count, 4 When, 5 Nothing, 6 Big
    // and 7 Money. The count is asserted first so that none of them can be out of range.
    EXPECT_EQ(copy.Variables()->GetItem(0)->GetDefaultValue().ToString(), "It's");
    EXPECT_EQ(copy.Variables()->GetItem(1)->GetDefaultValue().Type(), TVarType::Integer);
    EXPECT_EQ(copy.Variables()->GetItem(4)->GetDefaultValue().Type(), TVarType::Date);
    EXPECT_TRUE(copy.Variables()->GetItem(5)->GetDefaultValue().IsNull());
    EXPECT_EQ(copy.Variables()->GetItem(6)->GetDefaultValue().ToInt64(), 5000000000LL);
    EXPECT_EQ(copy.Variables()->GetItem(7)->GetDefaultValue().Type(), TVarType::Currency);
    // Counts the top level only, the sink and the plain action; Inner is found under the sink.
    ASSERT_EQ(copy.ActionsCount(), 2);
    // Gives null if the reader made some other class, and the assertion below then stops the test
    // before the pointer is used.
    auto* sink = qobject_cast<TKitchenSinkAction*>(copy.GetAction(0));
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink->DisplayName(), QString("0123456789").repeated(10));
    EXPECT_EQ(sink->Title(), QStringLiteral("Tab\tand \u00e9"));
    EXPECT_EQ(sink->Options(), TKitchenSinkAction::soBold | TKitchenSinkAction::soUnderline);
    EXPECT_EQ(sink->Data().size(), 40);
    EXPECT_EQ(sink->Items()->Count(), 2);
    EXPECT_EQ(sink->Connection()->Port(), 4701);
    EXPECT_FLOAT_EQ(sink->Scale(), 1.5f);
    ASSERT_EQ(sink->GetActionList().size(), 1);
    EXPECT_EQ(sink->GetAction(0)->Name(), "Inner");
    EXPECT_FALSE(sink->GetAction(0)->Enabled());
    // The nested object block has to restore the parent link as well as the list entry.
    EXPECT_EQ(sink->GetAction(0)->Parent(), sink);
}

TEST(StreamWrite, StringLengthDecidesTheLine) {
    struct Case {
        int length;
        bool ownLine;
    } cases[] = {{1, false}, {63, false}, {64, false}, {65, true}, {200, true}};
    for (const Case& c : cases) {
        // The limit lies between 64 and 65 characters. A string that moves to its own line starts
        // with the line break, so looking at the start of the text is enough to tell the two forms
        // apart.
        const QString text = StreamStringText(QString(c.length, QLatin1Char('x')), 1);
        EXPECT_EQ(text.startsWith(QLatin1String("\r\n")), c.ownLine) << c.length;
    }
    // 128 characters: two full lines, the first ending " +".
    EXPECT_EQ(StreamStringText(QString(128, 'x'), 0),
              "\r\n  '" + QString(64, 'x') + "' +\r\n  '" + QString(64, 'x') + "'");
    // An escape counts as one character of the line.
    EXPECT_EQ(StreamStringText(QString(64, '\n'), 0), QString("#10").repeated(64));
    // Even a null string yields a pair of quotes, so a value written this way is never blank.
    EXPECT_EQ(StreamStringText(QString(), 0), "''");
}

TEST(StreamWrite, FloatsUseFixedFormWithPointWhateverTheSettings) {
    const QChar old = FormatSettings().DecimalSeparator;
    // A comma here would show up in the results if the writer used the global settings.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1.5, "1.500000000000000000"},       {-2.25, "-2.250000000000000000"},
        {1.0 / 3.0, "0.333333333333333300"}, {123456.789, "123456.789000000000000000"},
        {0.1, "0.100000000000000000"},       {1e-5, "0.000010000000000000"},
        {1e20, "1.000000000000000E+20"},
    };
    // One third ends in zeros where exact conversion of the double would give further digits:
    // those past its precision are filled with zeros. 1e20 switches to exponent form, while 1e-5
    // stays in fixed form.
    for (const Case& c : cases)
        EXPECT_EQ(StreamFloatText(c.value), QLatin1String(c.text)) << c.text;
    // The settings are shared by the whole process, so later tests would otherwise see the comma.
    // EXPECT_EQ above lets the test go on after a mismatch, so this line is still reached;
    // ASSERT_EQ would return early and skip it.
    FormatSettings().DecimalSeparator = old;
}

TEST(StreamWrite, TwoSavesOfAnUnchangedProjectAreIdentical) {
    RegisterStreamClasses();
    auto project = EveryKindProject();
    // Both calls use the same project, so a write that changed it, or output that varied from call
    // to call, would show as a difference.
    EXPECT_EQ(WriteComponentToText(project.get()), WriteComponentToText(project.get()));
    QStringList lines;
    WriteComponentToStrings(project.get(), lines);
    // The list form holds the bare lines, with no line breaks and no empty entry at the end, so it
    // is compared without Crlf.
    EXPECT_EQ(lines, ExpectedEveryKind);
}
