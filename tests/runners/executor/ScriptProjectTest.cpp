// The windowed runner as the user gets it: a standalone program whose project has a script
// runs that script (the program starts the engine with its script engine) and keeps what the
// script computed in its persistent variables.

#include "StandaloneTestSupport.h"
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

    // Without a script engine the run never starts: an error box waits instead.
    EXPECT_TRUE(RunUntilVariablesWritten(program, varsFile).contains("<Result>720</Result>"));
}

} // namespace
