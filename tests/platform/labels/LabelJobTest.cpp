// One print or preview through the real label program (glabels-3-batch), the real PDF
// renderer and the print command: what reaches the printer, the picture, and the job's
// private files.

#include "platform/labels/LabelJob.h"
#include "core/qzExceptions.h"
#include "support/LabelTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <sys/stat.h>

namespace {

class LabelJob : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        m_dir = NewTestFolder(QStringLiteral("labeljob%1").arg(++counter));
        m_temp = m_dir + "/tmp";
        QDir().mkpath(m_temp);
        m_tmpEnv = std::make_unique<TScopedEnv>("TMPDIR", m_temp);
        m_label = m_dir + "/address.glabels";
        ASSERT_TRUE(WriteTestFile(m_label, LabelDocument()));
    }
    QStringList TempLeft() const {
        return QDir(m_temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    static int Mode(const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }

    QString m_dir, m_temp, m_label;
    std::unique_ptr<TScopedEnv> m_tmpEnv;
};

TEST_F(LabelJob, Pdf_HoldsTheValuesOfBothVariables) {
    TLabelJob job;
    job.OpenLabel(m_label);
    job.SetVariable("Customer", "Jane Roe");
    job.SetVariable("City", "Ljubljana");
    const QString pdf = job.RenderPdf(1);
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("Name: Jane Roe")) << text.toStdString();
    EXPECT_TRUE(text.contains("City: Ljubljana")) << text.toStdString();
    EXPECT_EQ(PdfPages(pdf), 1);
}

// Separators, quotes, backslashes and line breaks in a value stay inside that one field.
TEST_F(LabelJob, ValuesWithTheMergeFormatsOwnCharacters_ArePrintedAsTheyAre) {
    TLabelJob job;
    job.OpenLabel(m_label);
    job.SetVariable("Customer", "Roe, \"Jane\" \\ Co");
    job.SetVariable("City", "Kranj");
    const QString text = PdfText(job.RenderPdf(1));
    EXPECT_TRUE(text.contains("Name: Roe, \"Jane\" \\ Co")) << text.toStdString();
    EXPECT_TRUE(text.contains("City: Kranj")) << text.toStdString();
}

TEST_F(LabelJob, Copies_GiveThatManyLabels) {
    TLabelJob job;
    job.OpenLabel(m_label);
    job.SetVariable("Customer", "X");
    EXPECT_EQ(PdfPages(job.RenderPdf(3)), 3);
}

// The merge file, the PDF and the picture are the user's alone, in a folder of the job's own
// that is gone with the job.
TEST_F(LabelJob, PrivateFiles_AreOwnerOnlyAndRemovedWithTheJob) {
    QString folder, picture;
    {
        TLabelJob job;
        job.OpenLabel(m_label);
        job.SetVariable("Customer", "Jane Roe");
        picture = job.RenderPicture("nlpreview.bmp", 1000, 500);
        folder = job.Folder();
        EXPECT_TRUE(folder.startsWith(m_temp)) << folder.toStdString();
        EXPECT_EQ(Mode(folder), 0700);
        const QStringList files = QDir(folder).entryList(QDir::Files);
        EXPECT_TRUE(files.contains("nlpreview.bmp")) << files.join(' ').toStdString();
        EXPECT_GE(files.size(), 3) << files.join(' ').toStdString(); // merge file, PDF, pictures
        for (const QString& f : files)
            EXPECT_EQ(Mode(folder + "/" + f), 0600) << f.toStdString();
        const QImage image(picture);
        EXPECT_EQ(image.size(), QSize(1000, 500));
        // Dark text on the white label: the picture is the rendered page, not an empty one.
        bool dark = false;
        for (int y = 0; y < image.height() && !dark; ++y)
            for (int x = 0; x < image.width() && !dark; ++x)
                dark = qGray(image.pixel(x, y)) < 64;
        EXPECT_TRUE(dark);
        EXPECT_EQ(QImageReader(picture).format(), "bmp");
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(TempLeft().isEmpty()) << TempLeft().join(' ').toStdString();
}

// A folder left to a viewer outlives its job for the time set, and then goes.
TEST_F(LabelJob, FolderKeptForAViewer_GoesAfterTheTimeSet) {
    TLabelJob::SetKeepForViewerMs(1500);
    QString folder;
    {
        TLabelJob job;
        job.OpenLabel(m_label);
        job.RenderPicture("nlpreview.bmp", 100, 50);
        folder = job.Folder();
        job.KeepFolderForViewer();
    }
    EXPECT_TRUE(QFileInfo::exists(folder + "/nlpreview.bmp"));
    EXPECT_TRUE(WaitUntil([&] { return TempLeft().isEmpty(); }, 15000))
        << TempLeft().join(' ').toStdString();
}

// What the program does when it ends before the time is up: the folder goes with it.
TEST_F(LabelJob, FoldersKeptForViewers_GoWhenTheProgramEnds) {
    TLabelJob::SetKeepForViewerMs(600000);
    QString folder;
    {
        TLabelJob job;
        folder = job.Folder();
        ASSERT_TRUE(WriteTestFile(folder + "/nlpreview.bmp", "picture"));
        job.KeepFolderForViewer();
    }
    EXPECT_TRUE(QFileInfo::exists(folder + "/nlpreview.bmp"));
    TLabelJob::RemoveFoldersKeptForViewers();
    EXPECT_TRUE(TempLeft().isEmpty()) << TempLeft().join(' ').toStdString();
}

TEST_F(LabelJob, Print_SendsThePdfToTheNamedPrinter) {
    const QString spool = MakeSpoolerStandIn(m_dir + "/spool");
    const TScopedEnv path("PATH", spool + ":" + qEnvironmentVariable("PATH"));
    {
        TLabelJob job;
        job.OpenLabel(m_label);
        job.SetVariable("Customer", "Jane Roe");
        job.SetVariable("City", "Celje");
        job.SetPrinter("Office");
        job.Print(2);
    }
    QFile args(spool + "/lp-args");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"-d", "Office", "--"}));
    const QString text = PdfText(spool + "/printed.pdf");
    EXPECT_TRUE(text.contains("Name: Jane Roe")) << text.toStdString();
    EXPECT_TRUE(text.contains("City: Celje")) << text.toStdString();
    EXPECT_EQ(PdfPages(spool + "/printed.pdf"), 2);
    EXPECT_TRUE(TempLeft().isEmpty()) << TempLeft().join(' ').toStdString();
}

// With no print server, or no such printer, CUPS's own words fail the print; nothing of the
// job stays behind.
TEST_F(LabelJob, PrintWithoutAPrinter_FailsClearlyAndLeavesNothing) {
    const std::pair<QString, const char*> cases[] = {
        {QString(), "lp: Error - No default destination."},
        {QStringLiteral("NoSuchPrinter"), "lp: Error - The printer or class does not exist."}};
    for (const auto& [printer, words] : cases) {
        try {
            TLabelJob job;
            job.OpenLabel(m_label);
            job.SetPrinter(printer);
            job.Print(1);
            ADD_FAILURE() << "printed on " << printer.toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith("The label " + m_label + " cannot be printed: "))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().endsWith(words)) << e.Message().toStdString();
        }
        EXPECT_TRUE(TempLeft().isEmpty()) << TempLeft().join(' ').toStdString();
    }
}

TEST_F(LabelJob, WithoutTheLabelProgram_FailsSayingSo) {
    const QString empty = NewTestFolder("labeljob-nopath");
    const TScopedEnv path("PATH", empty);
    try {
        TLabelJob job;
        ADD_FAILURE() << "started";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The label program glabels-3-batch is not installed.");
    }
}

} // namespace

namespace {

// The printers are CUPS's destinations; a print server that cannot be asked lists none.
TEST(LabelPrinters, AreTheDestinationsCupsLists) {
    const QString dir = NewTestFolder("labelprinters");
    const QString lpstat = dir + "/lpstat";
    const TScopedEnv path("PATH", dir + ":" + qEnvironmentVariable("PATH"));
    const struct {
        QByteArray Script;
        QStringList Printers;
    } cases[] = {
        {"#!/bin/sh\n[ \"$1\" = -e ] && printf 'Office\\nHall_2\\n'\n", {"Office", "Hall_2"}},
        {"#!/bin/sh\necho 'lpstat: Bad file descriptor' >&2\nexit 1\n", {}},
        {"#!/bin/sh\n", {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteTestFile(lpstat, c.Script));
        QFile::setPermissions(lpstat, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(InstalledLabelPrinters(), c.Printers) << c.Script.constData();
    }
}

} // namespace
