#pragma once

// Starts a standalone program on the offscreen platform and waits for its persistent
// variables file: the run happens as soon as its window shows.

#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

// The variables file's text once the program wrote it; empty (with a test failure naming the
// program's standard error) when it did not within 15 s.
inline QByteArray RunUntilVariablesWritten(const QString& program, const QString& varsFile,
                                           const QString& workingFolder = QString()) {
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(program, {});
    EXPECT_TRUE(process.waitForStarted(5000)) << program.toStdString();
    const bool written = WaitUntil([&] { return QFileInfo::exists(varsFile); }, 15000);
    process.kill();
    process.waitForFinished(5000);
    EXPECT_TRUE(written) << process.readAllStandardError().toStdString();
    QFile vars(varsFile);
    return written && vars.open(QIODevice::ReadOnly) ? vars.readAll() : QByteArray();
}
