// INI file actions on real files in the test's scratch folder.

#include "ActionTestSupport.h"
#include "flow/actions/ActionIni.h"
#include "flow/actions/ActionLoops.h"

#include "core/qzIniUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Runs the INI actions against real files: reading one key or a whole section, writing a key,
// saving the project's variables, and iterating over sections or keys. A typical test prepares a
// path with ScratchFile, builds a project in memory, adds the variables an action refers to, runs
// it with RunProject and then compares variables, log lines, statuses or file content. Several
// tests run the same project again after changing a setter, so the order of steps inside them
// matters. Integer parsing and single-key reads are driven by tables.
QString ScratchFile(const QString& name, const QByteArray& content = QByteArray()) {
    // The counter outlives the call, so each call gets its own folder (/ini1, /ini2 and so on) and
    // two tests that use the same file name do not share a file.
    static int counter = 0;
    const QString dir = TestScratchDir() + QStringLiteral("/ini%1").arg(++counter);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    // Null and empty differ here. The default argument is a null array and leaves the file absent,
    // which is how the create-on-write and save tests start; an empty but non-null array would
    // create a zero-byte file.
    if (!content.isNull()) {
        // The destructor closes the file at the end of this block, so the content is flushed
        // before the caller hands the path to an action.
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
        // function that returns a QString.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    return path;
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller has to
// look for content that must be there, not just for content that must be gone.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// In rows where ok is false the value field is not compared; they carry 0 as filler.
struct IntCase {
    QString text;
    bool ok;
    int value;
    // Comes last with a default so that rows can leave it out. When it is true a hex number may
    // start with a plain x: "x10" gives 16 with it and fails without it.
    bool bareX = false;
};

class IniStrToInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(IniStrToInt, ReadsDecimalAndHexForms) {
    // No row expects 12345, so finding it unchanged in the else branch shows that a failed parse
    // does not touch the caller's variable.
    int value = 12345;
    EXPECT_EQ(TryIniStrToInt(GetParam().text, value, GetParam().bareX), GetParam().ok)
        << GetParam().text.toStdString();
    if (GetParam().ok) {
        EXPECT_EQ(value, GetParam().value);
    } else {
        EXPECT_EQ(value, 12345);
    }
}

// The edges of 32 bits matter most. "$FFFFFFFF" is taken as a bit pattern and gives -1, while
// decimal 2147483648 is one above the largest int and "0x100000000" needs 33 bits, so both fail.
// The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
// int before the minus is applied.
INSTANTIATE_TEST_SUITE_P(
    Table, IniStrToInt,
    ::testing::Values(IntCase{"0x1F", true, 31}, IntCase{"0X1f", true, 31},
                      IntCase{"$1f", true, 31}, IntCase{"x10", true, 16, true},
                      IntCase{"x10", false, 0}, IntCase{"-5", true, -5}, IntCase{"+3", true, 3},
                      IntCase{"  7", true, 7}, IntCase{"-2147483648", true, -2147483647 - 1},
                      IntCase{"$FFFFFFFF", true, -1}, IntCase{"2147483648", false, 0},
                      IntCase{"0x100000000", false, 0}, IntCase{"abc", false, 0},
                      IntCase{"", false, 0}, IntCase{"0x", false, 0}, IntCase{"1.5", false, 0},
                      IntCase{"12a", false, 0}, IntCase{"True", false, 0}));

struct ReadCase {
    // Becomes the suffix of the generated test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    TIniReadMode mode;
    QByteArray line; // the key's line in [Main], empty for a missing key
    Variant defaultValue;
    Variant expected;
};

class ReadFromIni : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFromIni, Run_AssignsByModeAndLogsValueAndVariable) {
    const ReadCase& c = GetParam();
    // The [Other] section holds the same key with a wrong value and comes first, so a search that
    // ignores section bounds is caught. Section and key are spelled in another case than the
    // action asks for.
    const QString path = ScratchFile(QStringLiteral("read.ini"),
                                     "[Other]\r\nKey=wrong\r\n[main]\r\n" + c.line + "\r\n");
    TFlowProject project;
    // File name and section reach the action through placeholders, so the read works only if both
    // are expanded at run time.
    AddVariable(project, QStringLiteral("Dir"), Variant(QFileInfo(path).absolutePath()));
    AddVariable(project, QStringLiteral("Sec"), Variant("MAIN"));
    // Starts as a string, so that a row expecting an integer or a boolean also shows the variable
    // taking over the new type.
    TFlowVariable* v = AddVariable(project, QStringLiteral("Result"), Variant("old"));
    Add<TReadVarFromIniAction>(&project, QStringLiteral("Read1"), [&](TReadVarFromIniAction* a) {
        a->SetFileName(QStringLiteral("%Dir%/read.ini"));
        a->SetSection(QStringLiteral("%Sec%"));
        a->SetIdent(QStringLiteral("key"));
        a->SetAssignToVar(QStringLiteral("result"));
        a->SetReadMode(c.mode);
        a->SetDefaultValue(c.defaultValue);
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // Type and text are compared separately, since Variant("9") and Variant(9) have the same text.
    EXPECT_EQ(v->GetValue().Type(), c.expected.Type());
    EXPECT_EQ(v->GetValue().ToString(), c.expected.ToString());
    EXPECT_EQ(Lines(project).first(),
              QStringLiteral("3|Read1: %1 assigned to result.").arg(c.expected.ToString()));
}

// Defaults differ from the expected value where the key must win, and equal it where the default
// must win. "Key=True" is no number, so a boolean read falls back to its default, while 2 counts
// as true. A default is converted to the mode's type as well: "9" arrives as integer 9. Quotes and
// outer blanks are stripped from strings, and 3000 characters are cut to 2047.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadFromIni,
    ::testing::Values(
        ReadCase{"IntegerHex", irInteger, "Key=0x1F", Variant(0), Variant(31)},
        ReadCase{"IntegerDollar", irInteger, "KEY = $10", Variant(0), Variant(16)},
        ReadCase{"IntegerText", irInteger, "Key=abc", Variant(7), Variant(7)},
        ReadCase{"IntegerMissing", irInteger, "", Variant("9"), Variant(9)},
        ReadCase{"IntegerEmpty", irInteger, "Key=", Variant(4), Variant(4)},
        ReadCase{"BoolTwo", irBool, "Key=2", Variant(false), Variant(true)},
        ReadCase{"BoolZero", irBool, "Key=0", Variant(true), Variant(false)},
        ReadCase{"BoolTrueTextGivesDefault", irBool, "Key=True", Variant(false), Variant(false)},
        ReadCase{"BoolMissing", irBool, "", Variant(true), Variant(true)},
        ReadCase{"StringQuoted", irString, "Key = 'a b' ", Variant("d"), Variant("a b")},
        ReadCase{"StringMissing", irString, "", Variant("dflt"), Variant("dflt")},
        ReadCase{"StringLong", irString, "Key=" + QByteArray(3000, 'z'), Variant(""),
                 Variant(QString(2047, QLatin1Char('z')))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFromIniFailures, Run_MissingFileGivesDefaultBadDefaultAndMissingVariableFail) {
    TFlowProject project;
    TFlowVariable* v = AddVariable(project, QStringLiteral("V"));
    auto* read =
        Add<TReadVarFromIniAction>(&project, QStringLiteral("Read1"), [](TReadVarFromIniAction* a) {
            // This path is never created, so the first run depends on the default alone, and the
            // text "12" has to be converted to an integer.
            a->SetFileName(TestScratchDir() + "/none.ini");
            a->SetSection("S");
            a->SetIdent("K");
            a->SetAssignToVar("V");
            a->SetReadMode(irInteger);
            a->SetDefaultValue(Variant("12"));
        });
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(v->GetValue().ToInt(), 12);

    // "abc" has no integer form, so the same missing file now makes the run fail: a default is
    // converted when it is needed, and a failed conversion is an error, not a silent zero.
    read->SetDefaultValue(Variant("abc"));
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(read->Status(), asError);
    EXPECT_TRUE(ErrorMessage(project).startsWith(QStringLiteral("Could not convert variant")))
        << ErrorMessage(project).toStdString();

    // A valid default is put back first, so that the missing variable is the only thing left to
    // fail.
    read->SetDefaultValue(Variant(1));
    read->SetAssignToVar(QStringLiteral("Nope"));
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("Variable with name Nope doesn't exists."));
}

TEST(WriteToIni, Run_MissingFileCreatedThenKeyReplacedInPlace) {
    const QString path = ScratchFile(QStringLiteral("new.ini"));
    TFlowProject project;
    AddVariable(project, QStringLiteral("File"), Variant(path));
    AddVariable(project, QStringLiteral("Val"), Variant("v1"));
    auto* write =
        Add<TWriteVarToIniAction>(&project, QStringLiteral("Write1"), [](TWriteVarToIniAction* a) {
            a->SetFileName("%File%");
            a->SetSection("Sec");
            a->SetIdent("Key");
            a->SetValue("%Val%");
        });
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(Lines(project).first(), QStringLiteral("3|Write1: Key=v1 written to %1.").arg(path));
    // Read back in lower case and with a null default, so neither a missing key nor a
    // case-sensitive lookup could give v1.
    EXPECT_EQ(ReadIniString(path, QStringLiteral("sec"), QStringLiteral("key"), QString()),
              QStringLiteral("v1"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Other=1\n");
    // Closed before the second run so that the appended line is on disk when the action rewrites
    // the file.
    file.close();
    // Older files name the value "Variable"; it lands in Value.
    ASSERT_TRUE(write->setProperty("Variable", QStringLiteral("v2")));
    EXPECT_EQ(write->Value(), QStringLiteral("v2"));
    EXPECT_TRUE(write->Variable().isEmpty());
    ASSERT_EQ(RunProject(project), rrSuccess);
    // Raw bytes are checked, not a parsed value: v1 must be gone, which rules out a second Key
    // line beside the first, and the appended Other=1 must survive the rewrite.
    const QByteArray bytes = FileBytes(path);
    EXPECT_TRUE(bytes.contains("Key=v2")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("v1"));
    EXPECT_TRUE(bytes.contains("Other=1"));
}

TEST(WriteToIni, Run_UnwritablePlace_FailsWithUnableToWrite) {
    const QString blocker = ScratchFile(QStringLiteral("plain.txt"), "x");
    // A regular file stands where a folder is needed, so neither the folder nor the file can be
    // created, whatever rights the user running the tests has.
    const QString path = blocker + QStringLiteral("/sub/x.ini"); // below a file
    TFlowProject project;
    auto* write =
        Add<TWriteVarToIniAction>(&project, QStringLiteral("Write1"), [&](TWriteVarToIniAction* a) {
            a->SetFileName(path);
            a->SetSection("S");
            a->SetIdent("K");
        });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(write->Status(), asError);
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("Unable to write to %1").arg(path));
}

TEST(ReadVariablesFromIni, Run_KeysMatchVariablesIgnoringCaseAndNumbersBecomeIntegers) {
    // Unknown has no matching variable and must be passed over without an error or a log line. The
    // other three match whatever the case of their letters.
    const QString path =
        ScratchFile(QStringLiteral("vars.ini"), "[Vars]\nCount=5\nName=abc\nUnknown=1\nHex=$1F\n");
    TFlowProject project;
    TFlowVariable* count = AddVariable(project, QStringLiteral("COUNT"));
    TFlowVariable* name = AddVariable(project, QStringLiteral("name"));
    TFlowVariable* hex = AddVariable(project, QStringLiteral("Hex"));
    Add<TReadVarsFromIniAction>(&project, QStringLiteral("ReadVars"),
                                [&](TReadVarsFromIniAction* a) {
                                    a->SetFileName(path);
                                    a->SetSection("vars");
                                });
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(count->GetValue().Type(), TVarType::Integer);
    EXPECT_EQ(count->GetValue().ToInt(), 5);
    EXPECT_EQ(name->GetValue().Type(), TVarType::String);
    EXPECT_EQ(name->GetValue().ToString(), QStringLiteral("abc"));
    EXPECT_EQ(hex->GetValue().ToInt(), 31);
    // The log shows the text from the file ($1F) although the variable holds 31, and it spells
    // each name as the project does, not as the file does.
    EXPECT_EQ(
        Lines(project),
        (QStringList{"3|ReadVars: 5 assigned to COUNT.", "3|ReadVars: abc assigned to name.",
                     "3|ReadVars: $1F assigned to Hex.", "0|Project: Succesfully executed."}));
}

TEST(SaveVariablesToIni, Run_WritesProjectVariablesOnly) {
    const QString path = ScratchFile(QStringLiteral("save.ini"));
    TFlowProject project;
    AddVariable(project, QStringLiteral("A"), Variant(1));
    AddVariable(project, QStringLiteral("B"), Variant("two"));
    AddVariable(project, QStringLiteral("C"));
    // Runs before Save1 and adds R to the runtime variables during the run, so R exists when the
    // save happens and would show up as a fourth key if runtime variables were included.
    Add<TProbeAction>(&project, QStringLiteral("Def"))->Work = [](TProbeAction* self) {
        self->GetProject()->RuntimeVariables()->Add()->SetVariableName(QStringLiteral("R"));
    };
    Add<TSaveVarsToIniAction>(&project, QStringLiteral("Save1"), [&](TSaveVarsToIniAction* a) {
        a->SetFileName(path);
        a->SetSection("Out");
    });
    ASSERT_EQ(RunProject(project), rrSuccess);
    QStringList keys;
    ReadIniSectionKeys(path, QStringLiteral("Out"), keys);
    // C was given no value and still gets a key, so the count in the log is 3.
    EXPECT_EQ(keys, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(ReadIniString(path, "Out", "B", QString()), QStringLiteral("two"));
    EXPECT_EQ(Lines(project).first(), QStringLiteral("3|Save1: 3 variables written to ini."));
}

TEST(IniIterator, Run_SectionsAndKeysInFileOrderWithBreak) {
    const QString path =
        ScratchFile(QStringLiteral("iter.ini"), "[One]\na=1\nb=2\n[Two]\n[%S%]\nz=1\n[Three]\n");
    TFlowProject project;
    TFlowVariable* item = AddVariable(project, QStringLiteral("Item"));
    AddVariable(project, QStringLiteral("S"), Variant("One"));
    auto* it =
        Add<TIniIteratorAction>(&project, QStringLiteral("Iter"), [&](TIniIteratorAction* a) {
            a->SetFileName(path);
            a->SetAssignToVar("Item");
        });
    QStringList seen;
    // Added before Break1, so the item is recorded before a live Break can end the pass.
    Add<TProbeAction>(it, QStringLiteral("Body"))->Work = [&](TProbeAction*) {
        seen << item->GetValue().ToString();
    };
    auto* brk = Add<TBreakAction>(it, QStringLiteral("Break1"));
    brk->SetEnabled(false);
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(seen, (QStringList{"One", "Two", "%S%", "Three"}));
    EXPECT_EQ(Lines(project).first(), QStringLiteral("3|Iter: Executed for One"));

    // Keys of a section named literally: no expansion of the section.
    seen.clear();
    // The second and third runs reuse the same iterator. S holds One, so an expanded name would
    // give a and b; seeing just z shows the name was taken literally.
    it->SetMode(imKeys);
    it->SetSection(QStringLiteral("%S%"));
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(seen, QStringList{"z"});

    seen.clear();
    it->SetSection(QStringLiteral("One"));
    // One has the keys a and b; with Break live, the iteration stops after a.
    brk->SetEnabled(true);
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(seen, QStringList{"a"});
}

TEST(IniIterator, Run_MissingSectionOrFile_NoPassAndMissingVariableFailsAtFirstItem) {
    const QString path = ScratchFile(QStringLiteral("few.ini"), "[S]\nk=1\n");
    // The first path exists but lacks the section at first; the second file does not exist at all.
    // Both must behave like an empty list, not like an error.
    for (const QString& file : {path, TestScratchDir() + QStringLiteral("/none.ini")}) {
        TFlowProject project;
        auto* it =
            Add<TIniIteratorAction>(&project, QStringLiteral("Iter"), [&](TIniIteratorAction* a) {
                a->SetFileName(file);
                a->SetMode(imKeys);
                a->SetSection("Missing");
                // The unknown variable goes unnoticed while there is nothing to assign, so the
                // first run succeeds for both files.
                a->SetAssignToVar("Nope");
            });
        auto* body = Add<TProbeAction>(it, QStringLiteral("Body"));
        ASSERT_EQ(RunProject(project), rrSuccess);
        EXPECT_EQ(body->Runs, 0);
        it->SetSection(QStringLiteral("S"));
        // Section S has one key in the real file, so there the assignment is tried and fails
        // before the body runs. The absent file still has no items and succeeds.
        EXPECT_EQ(RunProject(project), file == path ? rrError : rrSuccess);
        EXPECT_EQ(body->Runs, 0);
    }
}

TEST(IniDescriptions, IteratorNamesItsMode) {
    // The description is built without a project or a run. An unset section still prints its line,
    // with nothing after the label.
    TIniIteratorAction it;
    it.SetDisplayName(QStringLiteral("I"));
    it.SetFileName(QStringLiteral("a.ini"));
    it.SetMode(imKeys);
    EXPECT_EQ(it.GetDescription(), QStringLiteral("Ini file iterator action\r\n\r\nName: I\r\n\r\n"
                                                  "Ini a.ini\r\nSection \r\nIterate Keys"));
}

} // namespace
