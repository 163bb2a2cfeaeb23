/*
 * Runs TqzLog against real files and compares what ends up on disk. Most tests set Enabled and
 * FileName by hand, call Write and read the file back through ReadText, while one lets Auto fill
 * the same fields from the program's ini file. A line is time, group and text joined by semicolons
 * and closed by CR LF, and the checks match or split on exactly that. The last test goes through
 * the shared Log() object that FileLogSink writes to, so it switches that log off again when done.
 */
#include "core/qzExceptions.h"
#include "core/qzIniUtils.h"
#include "core/qzInteraction.h"
#include "core/qzLog.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QString ReadText(const QString& path) {
    QFile f(path);
    // Opened without QIODevice::Text, so the CR LF pairs reach the tests unchanged. If the file
    // can't be opened, readAll gives nothing and the caller sees an empty string, which then fails
    // its line count or pattern.
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

} // namespace

TEST(FileLog, Line_HasTimeGroupAndTextSeparatedBySemicolons) {
    const QString file = NewTestFolder("line") + "/app.log";
    TqzLog log;
    log.Enabled = true;
    log.FileName = file;
    EXPECT_TRUE(log.Write("Server", "Trigger started."));
    EXPECT_TRUE(log.Write("No group here"));
    const QString text = ReadText(file);
    // The anchors span the whole text, so the file must hold these two lines and nothing else. A
    // call without a group still writes the group field, left empty, which gives the two
    // semicolons in a row.
    const QRegularExpression re(
        "^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d;Server;Trigger started\\.\r\n"
        "\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d;;No group here\r\n$");
    EXPECT_TRUE(re.match(text).hasMatch()) << text.toStdString();
}

TEST(FileLog, Groups_AdmittedIgnoringCase) {
    const QString file = NewTestFolder("groups") + "/app.log";
    TqzLog log;
    log.Enabled = true;
    log.FileName = file;
    // Of the four writes below, three get through: "report" matches "Report" and is written in the
    // caller's spelling, and the empty group passes although the list doesn't name it. "Trigger"
    // is dropped.
    log.ValidGroups = QStringList({"Server", "Report"});
    log.Write("Server", "a");
    log.Write("report", "b");
    log.Write("", "c");
    log.Write("Trigger", "d");
    const QStringList lines = ReadText(file).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(";Server;a"));
    EXPECT_TRUE(lines[1].endsWith(";report;b"));
    EXPECT_TRUE(lines[2].endsWith(";;c"));
}

TEST(FileLog, DisabledOrBelowDetailLevel_WritesNothing) {
    const QString file = NewTestFolder("level") + "/app.log";
    TqzLog log;
    log.FileName = file;
    // Enabled still has its initial value here, and a log that is off must not even create the
    // file.
    log.Write("x");
    EXPECT_FALSE(QFileInfo::exists(file));
    log.Enabled = true;
    // The level is an inclusive lower bound: with 2 set, a line of level 1 is dropped before the
    // file is created and a line of level 2 is written.
    log.DetailLevel = 2;
    log.Write("G", "low", 1);
    EXPECT_FALSE(QFileInfo::exists(file));
    log.Write("G", "high", 2);
    EXPECT_TRUE(ReadText(file).endsWith(";G;high\r\n"));
}

TEST(FileLog, UnwritableLog_ReportsFalseAndNeverRaises) {
    // A log "folder" that is a plain file: nobody (root included) can create a file below it.
    const QString folder = NewTestFolder("readonly");
    QFile blocker(folder + "/not-a-folder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TqzLog log;
    log.Enabled = true;
    log.FileName = folder + "/not-a-folder/app.log";
    // Starts as true so that the check for false proves Write returned it, not that the variable
    // was left untouched.
    bool ok = true;
    EXPECT_NO_THROW(ok = log.Write("G", "lost line"));
    EXPECT_FALSE(ok);
    log.FileName = folder; // a folder is no file either
    EXPECT_NO_THROW(ok = log.Write("G", "lost line"));
    EXPECT_FALSE(ok);
}

TEST(FileLog, NewSession_TakesFirstFreeNumber) {
    const QString folder = NewTestFolder("sessions");
    // The plain name and the numbers 1 and 2 are taken, so the next session must get 3, written
    // with four digits between base name and extension.
    for (const char* name : {"app.log", "app0001.log", "app0002.log"}) {
        QFile f(folder + "/" + name);
        f.open(QIODevice::WriteOnly);
    }
    TqzLog log;
    log.FileName = folder + "/app.log";
    // NewSession works by changing FileName itself, so later writes go to the new file without
    // further setup.
    log.NewSession();
    EXPECT_EQ(log.FileName, folder + "/app0003.log");
}

TEST(FileLog, Auto_ReadsSectionLogOfTheProgramIni) {
    const QString ini = GetIniFileName();
    const QString folder = NewTestFolder("auto");
    // Auto reads the ini file at the program's own path, so the test has to write there. The
    // destructor deletes it on each way out, including the early return of a failed ASSERT, and
    // keeps the settings from leaking into a later run.
    struct TRemove {
        QString path;
        ~TRemove() { QFile::remove(path); }
    } cleanup{ini};

    // Enabled missing: off, nothing written.
    QFile::remove(ini);
    {
        TqzLog log;
        log.Auto();
        EXPECT_FALSE(log.Enabled);
        // With no FileName in the ini, the name comes from the test program, test_core_log, with
        // the extension .log.
        EXPECT_TRUE(log.FileName.endsWith("/test_core_log.log"));
        log.Write("x");
        EXPECT_FALSE(QFileInfo::exists(log.FileName));
    }
    // "0" and "true" are not "1".
    for (const char* value : {"0", "true"}) {
        ASSERT_TRUE(WriteIniString(ini, "Log", "Enabled", value));
        TqzLog log;
        log.Auto();
        EXPECT_FALSE(log.Enabled) << value;
    }
    {
        // Occupies session number 1. The plain run.log isn't created, yet the result below is
        // run0002.log, so with Sessions on a numbered name is used even while the plain one is
        // free.
        QFile f(folder + "/run0001.log");
        f.open(QIODevice::WriteOnly);
    }
    ASSERT_TRUE(WriteIniString(ini, "Log", "Enabled", "1"));
    ASSERT_TRUE(WriteIniString(ini, "Log", "FileName", folder + "/run.log"));
    ASSERT_TRUE(WriteIniString(ini, "Log", "Sessions", "1"));
    // The two commas at the end would give empty pieces; these are dropped, so two groups remain.
    ASSERT_TRUE(WriteIniString(ini, "Log", "EnabledGroups", "Server, Report,,"));
    TqzLog log;
    log.Auto();
    EXPECT_TRUE(log.Enabled);
    EXPECT_EQ(log.FileName, folder + "/run0002.log");
    // Pieces are kept as written, blanks included.
    EXPECT_EQ(log.ValidGroups, QStringList({"Server", " Report"}));
}

TEST(FileLog, ThreadsWriting_GiveWholeLines) {
    const QString file = NewTestFolder("threads") + "/app.log";
    TqzLog log;
    log.Enabled = true;
    log.FileName = file;
    constexpr int Threads = 4;
    constexpr int Lines = 200;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < Threads; ++t) {
        // The log is shared by reference, which is the point of the test, while t is copied
        // because the loop changes it before the thread may have read it.
        threads.emplace_back(QThread::create([&log, t]() {
            for (int i = 0; i < Lines; ++i)
                log.Write(QString("T%1").arg(t), QString("line %1 of thread %2").arg(i).arg(t));
        }));
        threads.back()->start();
    }
    for (auto& th : threads)
        th->wait();
    // Read after all threads have been waited for, so 4 times 200 lines, 800 in all, must be
    // there.
    const QStringList lines = ReadText(file).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), Threads * Lines);
    // The back reference ties the thread number in the text to the one in the group, so a line
    // mixed from two threads fails even if its shape is right. The 19 characters are the date and
    // time.
    const QRegularExpression re("^[0-9. :]{19};T(\\d);line \\d+ of thread \\1$");
    for (const QString& line : lines)
        ASSERT_TRUE(re.match(line).hasMatch()) << line.toStdString();
}

TEST(FileLog, UnattendedService_CanLogThroughTheFileLog) {
    const QString file = NewTestFolder("sink") + "/server.log";
    // The sink takes a group but no log object, so the shared log has to be set up before the
    // service speaks.
    Log().Enabled = true;
    Log().FileName = file;
    TUnattendedInteraction service(FileLogSink("Server"));
    // With nobody to answer, Ask returns the default passed in, mrNo, and the question goes to the
    // log as caption, colon and text.
    EXPECT_EQ(service.Ask(TDialogKind::Question, "Question", "Go on?", TDialogButtons::YesNo, mrNo),
              mrNo);
    service.ShowMessage(TDialogKind::Error, "Error", "Disk full");
    // The log object outlives the test, so it is switched off before the checks, where a failed
    // ASSERT would return early.
    Log().Enabled = false;
    const QStringList lines = ReadText(file).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(";Server;Question: Go on?"));
    EXPECT_TRUE(lines[1].endsWith(";Server;Error: Disk full"));
}
