// The console runner as the user gets it: a project with a script runs that script and
// keeps what it computed in its persistent variables.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(CmdProgram, ProjectWithScript_KeepsWhatTheScriptComputed) {
    QTemporaryDir dir;
    const QString path = dir.filePath("computes.ovproj");
    ASSERT_TRUE(QFile::copy(FixturesDir() + "/scripts/computes.ovproj", path));
    QProcess process;
    process.start(BinDir() + "/OrvaneFlowCmd", {path});
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    QFile vars(dir.filePath("computes.ovvars"));
    ASSERT_TRUE(vars.open(QIODevice::ReadOnly));
    EXPECT_TRUE(vars.readAll().contains("<Result>720</Result>"));
}

} // namespace
