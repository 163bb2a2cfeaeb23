// The server program's own start: a start-up trigger's project runs once when the program
// arms its list, in the window and without a display; the service window never arms triggers.

#include "ServerFormsSupport.h"
#include "core/qzSQLite.h"
#include "server/FlowServerClasses.h"
#include "server/TriggerKinds.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

int HistoryRuns(const QString& databaseFile) {
    if (!QFileInfo::exists(databaseFile))
        return 0;
    try {
        TSQLiteDatabase db;
        db.Open(databaseFile, false);
        TSQLiteStatement query(db, QStringLiteral("SELECT COUNT(*) FROM History"));
        return query.Step() ? int(query.Column(0).ToInt64()) : 0;
    } catch (const Exception&) {
        return 0; // not made yet
    }
}

TEST(ServerProgram, StartupTriggerRunsOnceAtProgramStart_ServiceWindowArmsNothing) {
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
        env.insert(QStringLiteral("ORVANEFLOW_USER_APPDATA"), folder + QStringLiteral("/user"));
        env.insert(QStringLiteral("ORVANEFLOW_COMMON_APPDATA"), folder + QStringLiteral("/common"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/user"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(BinDir() + QStringLiteral("/OrvaneFlowServer"), c.Arguments);
        ASSERT_TRUE(program.waitForStarted()) << c.Name;
        const QString history = folder + QStringLiteral("/common/OrvaneFlow/OVLog.sqlite");
        if (c.Runs > 0) {
            EXPECT_TRUE(WaitUntil([&] { return HistoryRuns(history) >= c.Runs; }, 20000)) << c.Name;
        }
        // Long enough for a second run, or for a first in the mode that must not run one.
        WaitUntil([] { return false; }, 1500);
        EXPECT_EQ(HistoryRuns(history), c.Runs) << c.Name;
        EXPECT_EQ(program.state(), QProcess::Running) << c.Name << program.readAll().toStdString();
        program.kill();
        program.waitForFinished();
    }
}

} // namespace
