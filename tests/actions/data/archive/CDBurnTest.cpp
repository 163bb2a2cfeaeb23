// The CD-burn action writing to image files through the disc layer's pseudo-drives, read back
// by an outside reader.

#include "flow/actions/ActionTestSupport.h"
#include "actions/data/archive/ActionCDBurn.h"
#include "actions/data/DataActions.h"
#include "platform/disc/DiscBurner.h"

#include <libburn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

class CDBurn : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDataActions();
        TCdBurnAction::SetPollInterval(50);
        static int counter = 0;
        m_dir = TestScratchDir() + QStringLiteral("/cd%1/").arg(++counter);
        QDir(m_dir).removeRecursively();
        QDir().mkpath(m_dir + "src/sub");
        Write("src/readme.txt", "read me");
        Write("src/sub/a.dat", "a data");
        Write("src/sub/b.dat", "b data");
        Write("src/sub/skip.txt", "no");
    }
    void Write(const char* name, const QByteArray& data) {
        QFile file(m_dir + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    TCdBurnAction* AddBurn(TFlowProject& project, const QString& image) {
        return Add<TCdBurnAction>(&project, "Burn", [&](TCdBurnAction* a) {
            a->SetDevice("stdio:" + image);
            a->SetFinalize(true);
            a->SetFiles({m_dir + "src/readme.txt", m_dir + "src/sub/*.dat", m_dir + "missing/*.x"});
        });
    }
    QStringList Listed(const QString& image) {
        QProcess tar;
        tar.start("bsdtar", {"-tf", image});
        tar.waitForFinished(30000);
        QStringList names =
            QString::fromUtf8(tar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        names.removeAll(".");
        for (QString& name : names)
            if (name.startsWith("./"))
                name.remove(0, 2);
        names.sort();
        return names;
    }
    QString m_dir;
};

TEST_F(CDBurn, WritesEveryFileIntoTheRootAndLogsNothing) {
    TFlowProject project;
    AddBurn(project, m_dir + "disc.iso");
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(Listed(m_dir + "disc.iso"), (QStringList{"a.dat", "b.dat", "readme.txt"}));
    QProcess tar;
    tar.start("bsdtar", {"-xOf", m_dir + "disc.iso", "b.dat"});
    tar.waitForFinished(30000);
    EXPECT_EQ(tar.readAllStandardOutput(), "b data");
    // The burner's own reader sees the same tree.
    QProcess xorriso;
    xorriso.start("xorriso", {"-indev", "stdio:" + m_dir + "disc.iso", "-find", "/", "-type", "f"});
    xorriso.waitForFinished(30000);
    const QString found = QString::fromUtf8(xorriso.readAllStandardOutput());
    for (const char* name : {"'/a.dat'", "'/b.dat'", "'/readme.txt'"})
        EXPECT_TRUE(found.contains(name)) << found.toStdString();
    for (const TFlowMessage& m : project.Messages())
        EXPECT_NE(m.Type, mtActionExecuted) << m.Text.toStdString();
}

// An image file is overwritable media, never erasable: asking for an erase fails before
// anything is written, and the image stays as it was.
TEST_F(CDBurn, EraseOfMediaThatCannotBeErased_FailsBeforeWriting) {
    TFlowProject first;
    AddBurn(first, m_dir + "disc.iso");
    ASSERT_EQ(RunProject(first), rrSuccess) << ErrorMessage(first).toStdString();
    const QByteArray before = [&] {
        QFile f(m_dir + "disc.iso");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    Write("src/readme.txt", "changed");
    TFlowProject second;
    AddBurn(second, m_dir + "disc.iso")->SetErase(true);
    EXPECT_EQ(RunProject(second), rrError);
    EXPECT_EQ(ErrorMessage(second), "Unable to erase.");
    QFile after(m_dir + "disc.iso");
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(CDBurn, WriteThatFailsPartWay_FailsWithTheDrivesMessage) {
    QByteArray big(3 << 20, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 31 + (i >> 9));
    Write("src/sub/big.dat", big);
    // The image may not grow past 1 MB: the write breaks off part-way.
    const int failed = RunWithFileSizeLimit(1 << 20, [&] {
        TFlowProject project;
        AddBurn(project, m_dir + "short.iso");
        const TRunResult result = RunProject(project);
        return result == rrError && !ErrorMessage(project).isEmpty() ? 1 : 0;
    });
    EXPECT_EQ(failed, 1);
}

TEST_F(CDBurn, WriterThatCannotBeUsed_FailsNamingIt) {
    TFlowProject project;
    AddBurn(project, m_dir + "no/such/folder/disc.iso");
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_TRUE(ErrorMessage(project).contains("no/such/folder/disc.iso"))
        << ErrorMessage(project).toStdString();
}

// The library scans in a thread of its own and writes the drives it found into the caller's
// variables when it ends: a listing that returned before that left it writing into a call
// long gone (the editor crashed now and then). A scan started afresh afterwards must begin
// anew rather than hand back the one still pending.
TEST_F(CDBurn, ListingTheWritersFinishesItsScan) {
    for (int round = 0; round < 2; ++round) {
        TDiscBurner::ListWriters();
        QThread::msleep(300); // a scan left going has ended by now and waits to be collected
        burn::burn_drive_info* infos = nullptr;
        unsigned int count = 0;
        EXPECT_EQ(burn::burn_drive_scan(&infos, &count), 0) << "round " << round;
        while (burn::burn_drive_scan(&infos, &count) == 0)
            QThread::msleep(10);
        burn::burn_drive_info_free(infos);
    }
}

} // namespace
