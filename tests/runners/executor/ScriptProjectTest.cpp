// The windowed runner as the user gets it: a standalone program whose project has a script
// runs that script (the program starts the engine with its script engine) and keeps what the
// script computed in its persistent variables.

#include "flow/qzStandalone.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

TEST(StandaloneProgram, ProjectWithScript_KeepsWhatTheScriptComputed) {
    const QString dir = TestScratchDir() + "/standalone-script";
    QDir().mkpath(dir);
    QFile fixture(FixturesDir() + "/scripts/computes.ovproj");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString program = dir + "/Computes";
    WriteStandaloneProgram(BinDir() + "/OrvaneFlowExecutor", fixture.readAll(), program);
    const QString varsFile = program + ".ovvars";

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted(5000));
    // Without a script engine the run never starts: an error box waits instead.
    const bool written = WaitUntil([&] { return QFileInfo::exists(varsFile); }, 15000);
    process.kill();
    process.waitForFinished(5000);
    ASSERT_TRUE(written) << process.readAllStandardError().toStdString();
    QFile vars(varsFile);
    ASSERT_TRUE(vars.open(QIODevice::ReadOnly));
    EXPECT_TRUE(vars.readAll().contains("<Result>720</Result>"));
}

} // namespace
