// The server program as a whole: a start-up trigger's project runs once when the program
// arms its list, in the window and without a display, and the service window never arms
// triggers; on an X display, a clipboard change made by another program fires the clipboard
// trigger with the copied text.

#include "ServerFormsSupport.h"
#include "core/qzSQLite.h"
#include "server/FlowServerClasses.h"
#include "server/TriggerKinds.h"
#include "support/TestEnvironment.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// Counts the runs from outside, while the program may still be creating or writing the database. A
// missing file and a failed query both count as 0, so the function can be polled from the moment
// the program starts.
int HistoryRuns(const QString& databaseFile) {
    if (!QFileInfo::exists(databaseFile))
        return 0;
    try {
        TSQLiteDatabase db;
        db.Open(databaseFile, false);
        TSQLiteStatement query(db, QStringLiteral("SELECT COUNT(*) FROM History"));
        // COUNT(*) yields a row even for an empty table, so a new History table gives 0 through
        // the first branch.
        return query.Step() ? int(query.Column(0).ToInt64()) : 0;
    } catch (const Exception&) {
        return 0; // not made yet
    }
}

// Starts from the test's own environment, so that search paths stay valid, and replaces the
// variables that decide where the program keeps its settings, log and socket. Each test folder
// thus holds a separate installation, and a server already running for the user is not met.
QProcessEnvironment ProgramEnvironment(const QString& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    env.insert(QStringLiteral("ORVANEFLOW_USER_APPDATA"), folder + QStringLiteral("/user"));
    env.insert(QStringLiteral("ORVANEFLOW_COMMON_APPDATA"), folder + QStringLiteral("/common"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/user"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

TEST(ServerProgram, StartupTriggerRunsOnceAtProgramStart_ServiceWindowArmsNothing) {
    // Runs is the exact number of History rows expected, not a minimum.
    struct {
        const char* Name;
        QStringList Arguments;
        int Runs;
    } const cases[] = {
        {"program-tray", {}, 1},
        {"program-headless", {QStringLiteral("--headless")}, 1},
        {"program-configure", {QStringLiteral("configure")}, 0},
    };
    for (const auto& c : cases) {
        const QString folder = NewTestFolder(QString::fromLatin1(c.Name));
        const QString project = WriteFormsProject(folder, QStringLiteral("project"));
        // The same list where each mode reads it: the user's folder and the common one.
        for (const char* root : {"/user/OrvaneFlow/", "/common/OrvaneFlow/"}) {
            QDir().mkpath(folder + QString::fromLatin1(root));
            // Each folder gets a list object of its own, which is gone before the program starts;
            // the program sees just the saved file.
            TFlowServerFile list;
            list.SetFileName(folder + QString::fromLatin1(root) +
                             QString::fromLatin1(TriggersFileName));
            auto* trigger = new TStartupTrigger(&list);
            trigger->SetDisplayName(QStringLiteral("AtStart"));
            trigger->SetEnabled(true);
            trigger->SetProjectName(project);
            list.AddTrigger(trigger);
            list.SaveToFile();
        }
        QProcess program;
        program.setProcessEnvironment(ProgramEnvironment(folder));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(BinDir() + QStringLiteral("/OrvaneFlowServer"), c.Arguments);
        ASSERT_TRUE(program.waitForStarted()) << c.Name;
        // The log is looked for in the common folder in all three cases, also where the trigger
        // list comes from the user's folder.
        const QString history = folder + QStringLiteral("/common/OrvaneFlow/OVLog.sqlite");
        // With 0 expected the condition would be true at once and prove nothing, so that case
        // depends on the fixed wait below.
        if (c.Runs > 0) {
            EXPECT_TRUE(WaitUntil([&] { return HistoryRuns(history) >= c.Runs; }, 20000)) << c.Name;
        }
        // Long enough for a second run, or for a first in the mode that must not run one.
        WaitUntil([] { return false; }, 1500);
        // The wait above is content with one run or more; this check fails if the extra time
        // brought a second.
        EXPECT_EQ(HistoryRuns(history), c.Runs) << c.Name;
        // A program that had ended early would also show no further runs, so the count means
        // something only while the process is alive.
        EXPECT_EQ(program.state(), QProcess::Running) << c.Name << program.readAll().toStdString();
        program.kill();
        program.waitForFinished();
    }
}

// A project that appends what its variable Who holds, and a bar, to its persistent Seen.
QString WriteSeenProject(const QString& folder) {
    // Seen is persistent, so its value is carried from one run to the next, and the test reads it
    // from seen.ovvars beside the project.
    const QString fileName = folder + QStringLiteral("/seen.ovproj");
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // #39 is the quote character, so the expression reads Seen + Who + '|'. Starting from an empty
    // Seen, two runs with Who = "a" leave "a|" and then "a|a|", which makes the runs countable.
    file.write("object TFlowProject\r\n"
               "  Variables = <\r\n"
               "    item\r\n"
               "      VariableName = 'Who'\r\n"
               "      DataType = vdtString\r\n"
               "    end\r\n"
               "    item\r\n"
               "      VariableName = 'Seen'\r\n"
               "      Persistent = True\r\n"
               "      DataType = vdtString\r\n"
               "    end>\r\n"
               "  History = True\r\n"
               "  UseScript = False\r\n"
               "  object TExpressionAction\r\n"
               "    Enabled = True\r\n"
               "    DisplayName = 'Remember'\r\n"
               "    BreakPoint = False\r\n"
               "    Expression = 'Seen + Who + '#39'|'#39\r\n"
               "    AssignToVar = 'Seen'\r\n"
               "  end\r\n"
               "end\r\n");
    return fileName;
}

// A file that cannot be opened reads as empty, so callers can poll for content before the file
// exists.
QString ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(ServerProgram, ClipboardChangedByAnotherProgram_FiresWithTheText_SameTextTwiceFiresTwice) {
    // Declared first so that the display is taken down last, after the program and the xclip
    // processes that use it.
    TXvfbDisplay xvfb;
    ASSERT_FALSE(xvfb.Display().isEmpty())
        << "Xvfb did not start (tools/install-deps.sh installs it)";
    const QString folder = NewTestFolder(QStringLiteral("program-clipboard"));
    const QString project = WriteSeenProject(folder);
    QDir().mkpath(folder + QStringLiteral("/user/OrvaneFlow"));
    {
        TFlowServerFile list;
        list.SetFileName(folder + QStringLiteral("/user/OrvaneFlow/") +
                         QString::fromLatin1(TriggersFileName));
        auto* trigger = new TCopyToClipboardTrigger(&list);
        trigger->SetDisplayName(QStringLiteral("Copied"));
        trigger->SetEnabled(true);
        // The copied text goes into Who, the variable that the project appends to Seen.
        trigger->SetAssignToVar(QStringLiteral("Who"));
        trigger->SetProjectName(project);
        list.AddTrigger(trigger);
        list.SaveToFile();
    }
    QProcessEnvironment env = ProgramEnvironment(folder);
    // Replaces the offscreen platform set by ProgramEnvironment, since the clipboard has to be
    // shared between processes through the X server. The xclip processes get the same environment
    // and therefore the same display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), xvfb.Display());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(BinDir() + QStringLiteral("/OrvaneFlowServer"), {});
    ASSERT_TRUE(program.waitForStarted());
    // The program is up once its single-instance socket is there.
    ASSERT_TRUE(WaitUntil(
        [&] { return QFileInfo::exists(folder + QStringLiteral("/OrvaneFlowServer.socket")); },
        15000));
    // The socket shows that the program has got past its instance check, not that its triggers are
    // armed, so the first copy is held back a little longer.
    WaitUntil([] { return false; }, 500);

    const QString vars = folder + QStringLiteral("/seen.ovvars");
    QList<QProcess*> owners; // xclip owns the selection until another program takes it
    auto copy = [&](const QString& text) {
        auto* xclip = new QProcess();
        xclip->setProcessEnvironment(env);
        // With -quiet xclip stays in the foreground, so the QProcess refers to the process that
        // really owns the selection and can end it later.
        xclip->start(
            QStringLiteral("xclip"),
            {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        EXPECT_TRUE(xclip->waitForStarted()) << "xclip (tools/install-deps.sh installs it)";
        xclip->write(text.toUtf8());
        // xclip reads its input to the end before it offers the text, so without this it would go
        // on waiting.
        xclip->closeWriteChannel();
        owners << xclip;
    };
    copy(QStringLiteral("copied text"));
    // The second copy must wait for this result; two quick copies could otherwise be seen as one
    // change.
    EXPECT_TRUE(
        WaitUntil([&] { return ReadAll(vars).contains(QStringLiteral("copied text|")); }, 15000))
        << program.readAll().toStdString();
    // A new xclip takes over the selection with identical text. A trigger that compared contents
    // would stay silent here, so a second entry shows that the change itself is what counts.
    copy(QStringLiteral("copied text"));
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadAll(vars).contains(QStringLiteral("copied text|copied text|")); }, 15000))
        << ReadAll(vars).toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished();
    // The processes were made with new and the latest may still be serving the selection. An
    // earlier one may have ended when it lost the selection, and kill() does nothing to a finished
    // process.
    for (QProcess* xclip : owners) {
        xclip->kill();
        xclip->waitForFinished();
        delete xclip;
    }
}

} // namespace
