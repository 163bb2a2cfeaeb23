// The label-printing action in a project, through the real label program: printed labels
// (read back from the PDF the print command was given), previews, failures, and the run's
// private files.

#include "flow/actions/ActionTestSupport.h"
#include "actions/data/office/ActionNiceLabel.h"
#include "actions/data/DataActions.h"
#include "platform/labels/LabelJob.h"
#include "stream/qzComponentStream.h"
#include "support/LabelTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace {

// Prints and previews labels with the real label program, while scripts in place of the print
// command and the desktop's opener catch what comes out. The fixture points TMPDIR at a private
// folder and puts the spool folder first in PATH, so a print shows up as printed.pdf and lp-args
// in m_spool and forgotten files show up in m_temp. A test adds the action with AddLabel, runs the
// project and then reads those files and the messages. The environment has to be in place before
// the run.
class NiceLabel : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDataActions();
        // The time is a static setting and outlives a test. Setting it here undoes the longer one
        // that the preview test chooses.
        TLabelJob::SetKeepForViewerMs(100);
        // Counts the tests run in this process, so each gets a folder of its own and finds no
        // output of an earlier one.
        static int counter = 0;
        m_dir = NewTestFolder(QStringLiteral("nicelabel%1").arg(++counter));
        m_temp = m_dir + "/tmp";
        QDir().mkpath(m_temp);
        m_tmpEnv = std::make_unique<TScopedEnv>("TMPDIR", m_temp);
        m_label = m_dir + "/address.glabels";
        // A fatal failure in SetUp makes googletest skip the test's body, so no test runs without
        // its label.
        ASSERT_TRUE(WriteTestFile(m_label, LabelDocument()));
        m_spool = MakeSpoolerStandIn(m_dir + "/spool");
        m_path = std::make_unique<TScopedEnv>("PATH", m_spool + ":" + qEnvironmentVariable("PATH"));
        AddVariable(m_project, "Dir", Variant(m_dir));
        AddVariable(m_project, "Cust", Variant(QStringLiteral("Jane Roe")));
        AddVariable(m_project, "Town", Variant(QStringLiteral("Maribor")));
        AddVariable(m_project, "Nothing", Variant::Null());
    }
    // The setup function runs after the defaults, so a test states only what differs and may
    // replace the whole list of variables.
    TNiceLabelAction* AddLabel(const std::function<void(TNiceLabelAction*)>& setup = {}) {
        return Add<TNiceLabelAction>(&m_project, "Label", [&](TNiceLabelAction* a) {
            a->SetFileName("%Dir%/address.glabels");
            // The label's variable stands left of the equals sign and the project's right of it:
            // "City=Town" puts Maribor into City. The first line is in lower case on purpose, and
            // the last two are lines that must be skipped.
            a->SetNVarsToVar({"customer=Cust", "City=Town", "Country=Cust", "=Town"});
            if (setup)
                setup(a);
        });
    }
    // Hidden entries count as leftovers too. The dot entries are left out, as with them the list
    // would never be empty.
    QStringList TempLeft() const {
        return QDir(m_temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QStringList Executed() const {
        QStringList lines;
        for (const TFlowMessage& m : m_project.Messages())
            if (m.Type == mtActionExecuted)
                lines << m.Text;
        return lines;
    }
    // One argument for each line of the file. If nothing was printed there is no file and the list
    // is empty, which the callers' mid() and value() accept.
    QStringList SpoolArgs() const {
        QFile file(m_spool + "/lp-args");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QString m_dir, m_temp, m_label, m_spool;
    // Held as members so that the changed variables last for the whole test. Members are destroyed
    // in reverse order, so the project declared below goes first, while both are still in place.
    std::unique_ptr<TScopedEnv> m_tmpEnv, m_path;
    TFlowProject m_project;
};

TEST_F(NiceLabel, NewAction_PrintsOneCopyOnTheDefaultPrinter) {
    TNiceLabelAction action;
    EXPECT_FALSE(action.Preview());
    // Copies are kept as text, so a word such as "two" can be set and is refused only when the
    // action runs.
    EXPECT_EQ(action.Copies(), "1");
    EXPECT_EQ(action.PrinterName(), "");
    EXPECT_EQ(action.GetCaption(), "Print Nice Label");
    EXPECT_EQ(action.GetCategory(), "OLE");
    EXPECT_EQ(action.GetHint(), "Print or Preview Nice Label.");
    EXPECT_EQ(action.GetImageIndex(), 35);
}

// Label variables take the project variables' values (names ignoring case); a line naming a
// variable the label lacks, or no name, is skipped.
TEST_F(NiceLabel, Print_GivesTheLabelTheVariablesValues) {
    AddLabel([](TNiceLabelAction* a) {
        a->SetPrinterName("Office");
        a->SetCopies("2");
    });
    ASSERT_EQ(RunProject(m_project), rrSuccess) << ErrorMessage(m_project).toStdString();
    const QString text = PdfText(m_spool + "/printed.pdf");
    EXPECT_TRUE(text.contains("Name: Jane Roe")) << text.toStdString();
    EXPECT_TRUE(text.contains("City: Maribor")) << text.toStdString();
    // Two copies arrive as two pages of one PDF.
    EXPECT_EQ(PdfPages(m_spool + "/printed.pdf"), 2);
    // For lp, -d names the printer. Only the first two arguments are compared, as the rest do not
    // matter here.
    EXPECT_EQ(SpoolArgs().mid(0, 2), (QStringList{"-d", "Office"}));
    EXPECT_EQ(Executed(),
              QStringList{"Label: " + m_dir + "/address.glabels printed 2 times on Office."});
    // The run's own files must be gone as soon as a print run has returned; there is no waiting
    // here as there is for a preview.
    EXPECT_TRUE(TempLeft().isEmpty()) << TempLeft().join(' ').toStdString();
}

TEST_F(NiceLabel, EmptyPrinterName_UsesTheDefaultPrinterAndNullPrintsNothing) {
    // Replaces the default lines, so Customer is now tied to a variable whose value is null, and
    // that must not make the run fail.
    AddLabel([](TNiceLabelAction* a) { a->SetNVarsToVar({"Customer=Nothing", "City=Town"}); });
    ASSERT_EQ(RunProject(m_project), rrSuccess) << ErrorMessage(m_project).toStdString();
    // With no printer named there is no -d, and the first argument is already the "--" that ends
    // the options.
    EXPECT_EQ(SpoolArgs().value(0), "--");
    const QString text = PdfText(m_spool + "/printed.pdf");
    EXPECT_TRUE(text.contains("City: Maribor")) << text.toStdString();
    EXPECT_FALSE(text.contains("Jane")) << text.toStdString();
    // The message keeps its fixed wording, so an empty printer name leaves "on ." at its end.
    EXPECT_EQ(Executed(), QStringList{"Label: " + m_dir + "/address.glabels printed 1 times on ."});
}

// The preview is the label's page as a picture, its size the page's over ten in hundredths of
// a millimetre (100 mm x 50 mm: 1000 x 500), opened by the desktop's opener; the picture is
// the run's own, left a few seconds to a viewer the opener started in the background, then
// removed.
TEST_F(NiceLabel, Preview_OpensThePageAsAPictureAndRemovesIt) {
    const QString seen = m_dir + "/seen.bmp";
    const QString opener = m_dir + "/opener.sh";
    // The script notes the picture's mode and name and copies it, as the picture itself will be
    // gone later. Its output goes to m_dir and not to m_temp, where it would count as a leftover.
    ASSERT_TRUE(WriteTestFile(opener, ("#!/bin/sh\nls -l \"$1\" > '" + m_dir +
                                       "/seen-mode'\n"
                                       "cp \"$1\" '" +
                                       seen + "'\necho \"$1\" > '" + m_dir + "/seen-name'\n")
                                          .toUtf8()));
    // The opener is started as a program, so it needs the right to be executed.
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const TScopedEnv useOpener("ORVANEFLOW_OPENER", opener);
    AddLabel([](TNiceLabelAction* a) { a->SetPreview(true); });
    // Has to be set before the run. With the fixture's 100 ms the picture could be gone before the
    // check that it still exists.
    TLabelJob::SetKeepForViewerMs(3000);
    ASSERT_EQ(RunProject(m_project), rrSuccess) << ErrorMessage(m_project).toStdString();
    QFile name(m_dir + "/seen-name"), mode(m_dir + "/seen-mode");
    // Read directly after the run, so the test counts on the opener having finished by then.
    ASSERT_TRUE(name.open(QIODevice::ReadOnly) && mode.open(QIODevice::ReadOnly));
    const QString opened = QString::fromUtf8(name.readAll()).trimmed();
    EXPECT_TRUE(QFileInfo::exists(opened)); // still there for a viewer
    // Waits up to 15 seconds for a picture that is kept for 3, which leaves room on a slow
    // machine. The folder must become empty, so the picture's own folder has to go as well.
    EXPECT_TRUE(WaitUntil([&] { return TempLeft().isEmpty(); }, 15000))
        << TempLeft().join(' ').toStdString();

    const QImage picture(seen);
    EXPECT_EQ(picture.size(), QSize(1000, 500));
    EXPECT_EQ(QImageReader(seen).format(), "bmp");
    EXPECT_TRUE(opened.startsWith(m_temp + "/") && opened.endsWith("/nlpreview.bmp"))
        << opened.toStdString();
    // The listing begins with the mode: reading and writing for the owner and nothing for the
    // group or others.
    EXPECT_TRUE(mode.readAll().startsWith("-rw------- ")); // the user's alone
    EXPECT_FALSE(QFileInfo::exists(opened));
    EXPECT_EQ(Executed(), QStringList{"Label: " + m_dir + "/address.glabels previewed."});
    EXPECT_FALSE(QFileInfo::exists(m_spool + "/lp-args")); // nothing printed
}

// The picture's size is the page's in hundredths of a millimetre over ten, the rest dropped.
TEST_F(NiceLabel, PreviewSize_DropsWhatIsLeftOverTen) {
    // 100.59 mm is 10059 hundredths, and over ten that is 1005; 50.09 mm gives 5009 and then 500.
    // Rounding would give 1006 and 501, so these sizes tell the two apart. If the text to replace
    // were not found, the page would stay 1000 x 500 and the final check would fail.
    QByteArray doc = LabelDocument();
    doc.replace("width=\"100mm\" height=\"50mm\" description",
                "width=\"100.59mm\" height=\"50.09mm\" description");
    ASSERT_TRUE(WriteTestFile(m_label, doc));
    const QString opener = m_dir + "/opener.sh";
    ASSERT_TRUE(
        WriteTestFile(opener, ("#!/bin/sh\ncp \"$1\" '" + m_dir + "/seen.bmp'\n").toUtf8()));
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const TScopedEnv useOpener("ORVANEFLOW_OPENER", opener);
    AddLabel([](TNiceLabelAction* a) { a->SetPreview(true); });
    ASSERT_EQ(RunProject(m_project), rrSuccess) << ErrorMessage(m_project).toStdString();
    EXPECT_EQ(QImage(m_dir + "/seen.bmp").size(), QSize(1005, 500));
}

TEST_F(NiceLabel, Failures_SayWhatWentWrongAndLeaveNoFiles) {
    // The document breaks off inside a tag, so the file exists but cannot be parsed.
    ASSERT_TRUE(WriteTestFile(m_dir + "/damaged.glabels", "<Glabels-document><Objects"));
    // Each error is the start of the expected message. The one for the damaged label ends in a
    // colon because a reason follows that is not fixed here.
    const struct {
        const char* Name;
        QString FileName;
        QStringList Lines;
        QString Copies, Printer;
        QString Error;
    } cases[] = {
        {"MissingLabel",
         "%Dir%/none.glabels",
         {},
         "1",
         "",
         "Label " + m_dir + "/none.glabels doesn't exists."},
        {"DamagedLabel",
         "%Dir%/damaged.glabels",
         {},
         "1",
         "",
         "Label " + m_dir + "/damaged.glabels can't be opened: "},
        {"MissingVariable",
         "%Dir%/address.glabels",
         {"City=Nope"},
         "1",
         "",
         "Variable with name Nope doesn't exists."},
        {"CopiesNoNumber",
         "%Dir%/address.glabels",
         {},
         "two",
         "",
         "'two' is not a valid number of copies."},
        {"CopiesZero",
         "%Dir%/address.glabels",
         {},
         "0",
         "",
         "'0' is not a valid number of copies."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A project for each case keeps one case's actions out of the next, so it needs its own
        // Dir and Town. Cust is not needed, as no line names it.
        TFlowProject project;
        AddVariable(project, "Dir", Variant(m_dir));
        AddVariable(project, "Town", Variant(QStringLiteral("Maribor")));
        Add<TNiceLabelAction>(&project, "Label", [&](TNiceLabelAction* a) {
            a->SetFileName(c.FileName);
            a->SetNVarsToVar(c.Lines);
            a->SetCopies(c.Copies);
            a->SetPrinterName(c.Printer);
        });
        EXPECT_EQ(RunProject(project), rrError);
        EXPECT_TRUE(ErrorMessage(project).startsWith(c.Error))
            << ErrorMessage(project).toStdString();
        EXPECT_TRUE(TempLeft().isEmpty()) << TempLeft().join(' ').toStdString();
        // The spool folder is shared by all cases, so this also holds only if no earlier case has
        // printed.
        EXPECT_FALSE(QFileInfo::exists(m_spool + "/lp-args"));
    }
}

// Without the label program the action fails before it looks at the label.
TEST_F(NiceLabel, WithoutTheLabelProgram_FailsSayingSo) {
    const TScopedEnv path("PATH", m_spool);
    AddLabel();
    EXPECT_EQ(RunProject(m_project), rrError);
    EXPECT_EQ(ErrorMessage(m_project), "The label program glabels-3-batch is not installed.");
}

TEST_F(NiceLabel, Stored_PropertiesRoundTripAndDescribeTheLabel) {
    TNiceLabelAction* action = AddLabel([](TNiceLabelAction* a) {
        a->SetPreview(true);
        a->SetPrinterName("Office");
        a->SetCopies("3");
    });
    // The description shows the file name as entered, with its variable not filled in.
    EXPECT_TRUE(action->GetDescription().endsWith("\r\n\r\nLabel: %Dir%/address.glabels"))
        << action->GetDescription().toStdString();
    TFlowProject loaded;
    // Writes the whole project as text and reads it into an empty one, so the action has to be
    // created again with all its properties.
    ReadComponentFromText(&loaded, WriteComponentToText(&m_project));
    ASSERT_EQ(loaded.ActionsCount(), 1);
    // The cast gives null if the action came back as another class, hence the check before its
    // properties are read.
    auto* copy = qobject_cast<TNiceLabelAction*>(loaded.ActionByIndex(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FileName(), "%Dir%/address.glabels");
    // The list is compared whole, including the line without a name: what a run skips is still
    // stored.
    EXPECT_EQ(copy->NVarsToVar(), action->NVarsToVar());
    EXPECT_TRUE(copy->Preview());
    EXPECT_EQ(copy->PrinterName(), "Office");
    EXPECT_EQ(copy->Copies(), "3");
}

} // namespace
