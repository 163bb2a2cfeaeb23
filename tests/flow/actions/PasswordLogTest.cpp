// A password variable's value never reaches the run log: every line that shows a value
// assigned to one (or taken from one) shows the same mask, whatever the value.

#include "ActionTestSupport.h"
#include "flow/actions/ActionErrors.h"
#include "flow/actions/ActionIni.h"
#include "flow/actions/ActionLoops.h"
#include "flow/actions/ActionVariables.h"

#include "core/qzIniUtils.h"

#include <QDir>
#include <QFile>

namespace {

// Runs one small project for each action that logs a value and checks that a password variable's
// content is masked there. Each table entry adds its actions through build and names the line that
// must appear; the shared loop creates the variables Pwd and Plain, marks Pwd as a password,
// builds, runs and then searches the messages. Secret contains the word the final search looks
// for, so the two must be changed together. The second test calls the masking functions directly,
// without a run.
const QString Secret = QStringLiteral("TopSecret42");

// Uses one fixed folder and truncates, so a repeated run overwrites the old file. The file is
// closed on return, before an action reads it.
QString IniFile(const QString& name, const QByteArray& content) {
    const QString dir = TestScratchDir() + QStringLiteral("/password-log");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    return path;
}

struct TCase {
    const char* name;
    // Adds the action(s) under test to a project whose password variable "Pwd" holds
    // Secret (default and value) and whose plain variable "Plain" is empty.
    std::function<void(TFlowProject&)> build;
    const char* line; // a line the run must log, "%f" standing for the INI file
};

TEST(PasswordLog, ValuesOfPasswordVariablesAreMasked) {
    // Key serves the single read, which names its target itself; Pwd serves the section read,
    // which matches keys to variables by name.
    const QString ini = IniFile("pwd.ini", "[S]\nKey=TopSecret42\nPwd=TopSecret42\n");
    const TCase cases[] = {
        {"read from ini",
         [&](TFlowProject& p) {
             Add<TReadVarFromIniAction>(&p, "Read password", [&](TReadVarFromIniAction* a) {
                 a->SetFileName(ini);
                 a->SetSection("S");
                 a->SetIdent("Key");
                 a->SetAssignToVar("Pwd");
             });
         },
         "Read password: ******** assigned to Pwd."},
        {"read variables from ini",
         [&](TFlowProject& p) {
             Add<TReadVarsFromIniAction>(&p, "ReadVars", [&](TReadVarsFromIniAction* a) {
                 a->SetFileName(ini);
                 a->SetSection("S");
             });
         },
         "ReadVars: ******** assigned to Pwd."},
        {"write to ini",
         [](TFlowProject& p) {
             Add<TWriteVarToIniAction>(&p, "Write", [](TWriteVarToIniAction* a) {
                 a->SetFileName(TestScratchDir() + "/password-log/out.ini");
                 a->SetSection("S");
                 a->SetIdent("Out");
                 // The brackets are plain text around the placeholder, so the expected log line
                 // shows that just the variable's part is masked.
                 a->SetValue("[%Pwd%]");
             });
         },
         "Write: Out=[********] written to %o."},
        {"expression",
         [](TFlowProject& p) {
             Add<TExpressionAction>(&p, "Expr", [](TExpressionAction* a) {
                 // The expression is logged as written, so the literal is split in two: joined up
                 // it would put the searched word into the log by itself. The result, TopSecret43,
                 // differs from the variable's starting value, so masking cannot depend on
                 // comparing with that.
                 a->SetExpression("'TopSec' + 'ret43'");
                 a->SetAssignToVar("Pwd");
             });
         },
         "Expr: Expression 'TopSec' + 'ret43' returns ********."},
        {"reset variable",
         [](TFlowProject& p) {
             // The default is the secret too, so the value restored by the reset needs the mask.
             Add<TResetVariableAction>(&p, "Reset",
                                       [](TResetVariableAction* a) { a->SetVariableName("Pwd"); });
         },
         "Reset: Pwd reset to ********."},
        {"variable iterator over a password",
         [](TFlowProject& p) {
             Add<TVariableIteratorAction>(&p, "Each", [](TVariableIteratorAction* a) {
                 // The target Plain is no password; the mask is due because the items are pieces
                 // of one, here Top and ecret42.
                 a->SetSource("Pwd");
                 a->SetDelimiter("S");
                 a->SetAssignToVar("Plain");
             });
         },
         "Each: Executed for ********."},
        {"variable iterator into a password",
         [](TFlowProject& p) {
             // Plain is created empty, so the text to split has to be put in before the run. Here
             // the source is plain and the target alone calls for the mask.
             p.VariableByName("Plain")->SetDefaultValue(Variant("TopSecret42,x"));
             Add<TVariableIteratorAction>(&p, "Each", [](TVariableIteratorAction* a) {
                 a->SetSource("Plain");
                 a->SetDelimiter(",");
                 a->SetAssignToVar("Pwd");
             });
         },
         "Each: Executed for ********."},
        {"ini iterator into a password",
         [&](TFlowProject& p) {
             Add<TIniIteratorAction>(&p, "Keys", [&](TIniIteratorAction* a) {
                 a->SetFileName(ini);
                 // The items are the key names Key and Pwd, not secrets themselves; they are
                 // masked because they are assigned to a password variable.
                 a->SetMode(imKeys);
                 a->SetSection("S");
                 a->SetAssignToVar("Pwd");
             });
         },
         "Keys: Executed for ********"},
        {"catch into a password",
         [](TFlowProject& p) {
             auto* tryAction = Add<TTryAction>(&p, "Try1");
             Add<TRaiseExceptionAction>(tryAction, "Raise1", [](TRaiseExceptionAction* a) {
                 // The error text is an ordinary message until Catch1 stores it in Pwd, so Raise1
                 // and Try1 may log it openly.
                 a->SetErrorMsg("TopSecret42");
             });
             Add<TCatchAction>(&p, "Catch1", [](TCatchAction* a) { a->SetAssignToVar("Pwd"); });
         },
         "Catch1: ******** catched."},
    };
    for (const TCase& c : cases) {
        TFlowProject project;
        TFlowVariable* pwd = AddVariable(project, "Pwd", Variant(Secret));
        pwd->SetPassword(true);
        AddVariable(project, "Plain", Variant(QString()));
        // Comes after both variables exist, since one build function looks up Plain and changes
        // it.
        c.build(project);
        // EXPECT keeps the loop going, so one failing entry does not hide the results of the
        // others.
        EXPECT_EQ(RunProject(project), rrSuccess)
            << c.name << ": " << ErrorMessage(project).toStdString();
        QStringList lines;
        for (const TFlowMessage& m : project.Messages())
            lines << m.Text;
        // The output path is known only at run time, so the table holds %o in its place.
        const QString expected =
            QString::fromUtf8(c.line).replace("%o", TestScratchDir() + "/password-log/out.ini");
        EXPECT_TRUE(lines.contains(expected)) << c.name << ":\n" << lines.join('\n').toStdString();
        // Nothing of the value shows: not the whole, not a piece of it.
        for (const QString& line : lines)
            if (!line.startsWith("Raise1") && !line.startsWith("Try1")) {
                EXPECT_FALSE(line.contains("Secret")) << c.name << ": " << line.toStdString();
            }
    }
}

// The same mask for every value: its length tells nothing.
TEST(PasswordLog, MaskIsTheSameForEveryValue) {
    TFlowProject project;
    TFlowVariable* pwd = AddVariable(project, "Pwd");
    pwd->SetPassword(true);
    // An empty value gives the full mask as well, so the log does not even show whether a password
    // is set.
    for (const char* value : {"", "x", "a much longer password than the mask"})
        EXPECT_EQ(pwd->LogText(Variant(value)), QStringLiteral("********")) << value;
    // The flag is read at the time of the call: turning it off brings the text back at once.
    pwd->SetPassword(false);
    EXPECT_EQ(pwd->LogText(Variant("plain")), QStringLiteral("plain"));
    AddVariable(project, "Plain", Variant("visible"));
    // Pwd has no value and is no password at this point, so nothing stands before the bar. With
    // the flag on again, the same empty value turns into the mask.
    EXPECT_EQ(project.ReplaceVariablesForLog("%Pwd%|%Plain%"), QStringLiteral("|visible"));
    pwd->SetPassword(true);
    EXPECT_EQ(project.ReplaceVariablesForLog("%Pwd%|%Plain%"), QStringLiteral("********|visible"));
}

} // namespace
