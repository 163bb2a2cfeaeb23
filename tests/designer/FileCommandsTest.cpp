// The designer's project commands: "Save changes?", a run going on while the project is to
// be replaced, a file changed on disk, damaged projects and every project file of the
// repository.

#include "DesignerTestSupport.h"
#include "core/qzInteraction.h"
#include "core/qzPaths.h"
#include "designer/qzRecentFiles.h"

#include <QAction>
#include <QDirIterator>
#include <QFileInfo>
#include <QTreeWidget>

namespace {

QByteArray ProjectText(const QString& body) {
    return ("object TFlowProject\r\n  DisplayName = 'T'\r\n  History = False\r\n"
            "  WriteLog = False\r\n  UseScript = False\r\n" +
            body + "end\r\n")
        .toUtf8();
}

QString Sleep(const QString& name, int ms, bool breakPoint = false) {
    return "  object TSleepAction\r\n    Enabled = True\r\n    DisplayName = '" + name +
           "'\r\n    BreakPoint = " + (breakPoint ? "True" : "False") +
           "\r\n    Interval = " + QString::number(ms) + "\r\n  end\r\n";
}

} // namespace

TEST_F(DesignerTest, SaveChangesYesButSaveAsCancelled_CancelsTheCommand) {
    Add("TExpressionAction", "Unsaved");
    Boxes->Answer = mrYes;
    // Each command that replaces the project: the cancelled dialog keeps the project.
    for (auto command : {&Designer::TMainForm::acNewExecute, &Designer::TMainForm::acOpenExecute}) {
        WhenFileDialogOpens(QString());
        (Form.get()->*command)();
        ASSERT_EQ(Project()->ActionsCount(), 1);
        EXPECT_EQ(Project()->GetAction(0)->DisplayName(), "Unsaved");
        EXPECT_TRUE(Project()->Modified());
    }
    WhenFileDialogOpens(QString());
    EXPECT_FALSE(Form->close());
    EXPECT_EQ(Project()->ActionsCount(), 1);

    // Cancel in the question itself ends the command as well; No drops the changes.
    Boxes->Answer = mrCancel;
    Form->acNewExecute();
    EXPECT_EQ(Project()->ActionsCount(), 1);
    Boxes->Answer = mrNo;
    Form->acNewExecute();
    EXPECT_EQ(Project()->ActionsCount(), 0);
    EXPECT_EQ(Form->windowTitle(), "OrvaneFlow - untitled");
}

TEST_F(DesignerTest, SaveChangesYesWithSaveAs_SavesThenGoesOn) {
    Add("TExpressionAction", "Kept");
    const QString file = DesignerDir("saveas") + "/kept.ovproj";
    Boxes->Answer = mrYes;
    WhenFileDialogOpens(file);
    Form->acNewExecute();
    EXPECT_EQ(Project()->ActionsCount(), 0);
    EXPECT_TRUE(ReadBytes(file).contains("DisplayName = 'Kept'"));
}

TEST_F(DesignerTest, NewOrOpenWhileRunning_AsksAndStopsTheRunFirst) {
    const QString file = DesignerDir("running") + "/run.ovproj";
    WriteBytes(file, ProjectText(Sleep("Long", 1500) + Sleep("Never", 10)));
    ASSERT_TRUE(Form->OpenProjectFile(file));
    TFlowProject* running = Project();
    Form->acRunExecute();
    ASSERT_TRUE(WaitUntil([&] { return running->CurrentAction() != nullptr; }));

    Boxes->Answer = mrNo; // go on running: nothing is replaced
    Form->acNewExecute();
    EXPECT_EQ(Project(), running);
    EXPECT_TRUE(running->Busy());

    Boxes->Answer = mrYes;
    Form->acNewExecute();
    EXPECT_NE(Project(), running); // the old project was freed only after its run ended
    EXPECT_FALSE(Project()->Busy());
    EXPECT_TRUE(Boxes->Messages.contains("Question: Still running. Stop it?"));
    ASSERT_EQ(Form->TreeMessages->topLevelItemCount(), 0);
}

TEST_F(DesignerTest, FileChangedOnDisk_AsksBeforeOverwriting) {
    const QString file = DesignerDir("ondisk") + "/p.ovproj";
    WriteBytes(file, ProjectText(Sleep("Mine", 1)));
    ASSERT_TRUE(Form->OpenProjectFile(file));
    const QByteArray theirs = ProjectText(Sleep("Theirs", 1));
    WriteBytes(file, theirs);
    Add("TExpressionAction", "Added");

    Boxes->Answer = mrNo;
    EXPECT_FALSE(Form->SaveProject());
    EXPECT_EQ(ReadBytes(file), theirs);
    EXPECT_TRUE(Project()->Modified());
    EXPECT_TRUE(Boxes->Messages.last().contains("has been changed by another program"));

    Boxes->Answer = mrYes;
    EXPECT_TRUE(Form->SaveProject());
    EXPECT_TRUE(ReadBytes(file).contains("'Added'"));
    // Its own save is not a change by another program: no question the next time.
    Boxes->Messages.clear();
    Project()->SetModified(true);
    EXPECT_TRUE(Form->SaveProject());
    EXPECT_TRUE(Boxes->Messages.isEmpty());
}

TEST_F(DesignerTest, DamagedProject_ShowsTheReportsAndKeepsWhatWasRead) {
    const QString file = DesignerDir("damaged") + "/d.ovproj";
    WriteBytes(file, ProjectText(Sleep("First", 1) +
                                 "  object TNoSuchAction\r\n    DisplayName = 'Lost'\r\n  end\r\n" +
                                 "  object TSleepAction\r\n    Enabled = True\r\n"
                                 "    DisplayName = 'Last'\r\n    Bogus = 3\r\n  end\r\n"));
    ASSERT_TRUE(Form->OpenProjectFile(file));
    EXPECT_EQ(Outline(Project()), "First Last");
    EXPECT_EQ(ModelOutline(Model()), "First Last");
    const QString reports = Boxes->Messages.join('\n');
    EXPECT_TRUE(reports.contains("TNoSuchAction")) << reports.toStdString();
    EXPECT_TRUE(reports.contains("Bogus")) << reports.toStdString();
    EXPECT_FALSE(Project()->Modified());

    // A file that is not project text at all: reported, and the window is left empty.
    Boxes->Messages.clear();
    WriteBytes(file, "\x01\x02garbage");
    ASSERT_TRUE(Form->OpenProjectFile(file));
    EXPECT_FALSE(Boxes->Messages.isEmpty());
    EXPECT_EQ(Model()->rowCount(), Project()->ActionsCount());
}

TEST_F(DesignerTest, CutProject_KeepsWhatWasReadAndAsksBeforeSavingOverIt) {
    const QString file = DesignerDir("cut") + "/c.ovproj";
    const QByteArray whole = ProjectText("  Variables = <\r\n    item\r\n"
                                         "      VariableName = 'Kept'\r\n"
                                         "      DefaultValue = 7\r\n"
                                         "      DataType = vdtInteger\r\n    end>\r\n" +
                                         Sleep("First", 1) + Sleep("Second", 1));
    // Cut off right after the first action, as a disk that filled up leaves it.
    const QByteArray cut =
        whole.left(whole.indexOf("  object TSleepAction", whole.indexOf("'First'")));
    WriteBytes(file, cut);
    ASSERT_TRUE(Form->OpenProjectFile(file));
    EXPECT_EQ(Outline(Project()), "First");
    EXPECT_EQ(ModelOutline(Model()), "First");
    ASSERT_EQ(Project()->Variables()->Count(), 1);
    EXPECT_EQ(Project()->Variables()->GetItem(0)->VariableName(), "Kept");
    EXPECT_TRUE(Project()->Modified());
    EXPECT_EQ(Form->windowTitle(), "OrvaneFlow - c.ovproj *");
    EXPECT_FALSE(Form->RecentFiles->Files().contains(file)); // not offered again until whole
    EXPECT_TRUE(Boxes->Messages.join('\n').contains("replace"))
        << Boxes->Messages.join('\n').toStdString();

    // Saving over the damaged file is the user's choice.
    Boxes->Messages.clear();
    Boxes->Answer = mrNo;
    EXPECT_FALSE(Form->SaveProject());
    EXPECT_EQ(ReadBytes(file), cut);
    ASSERT_FALSE(Boxes->Messages.isEmpty());
    EXPECT_TRUE(Boxes->Messages.last().startsWith("Question:"));
    Boxes->Answer = mrYes;
    EXPECT_TRUE(Form->SaveProject());
    EXPECT_TRUE(ReadBytes(file).contains("'First'"));
    EXPECT_TRUE(ReadBytes(file).contains("'Kept'"));
    EXPECT_EQ(Form->windowTitle(), "OrvaneFlow - c.ovproj");
    EXPECT_TRUE(Form->RecentFiles->Files().contains(file));
    // Once saved the file is whole: the next save asks nothing.
    Boxes->Messages.clear();
    Project()->SetModified(true);
    EXPECT_TRUE(Form->SaveProject());
    EXPECT_TRUE(Boxes->Messages.isEmpty());
}

TEST_F(DesignerTest, EveryProjectFileOfTheRepository_OpensWithoutACrash) {
    const QString root = QDir(FixturesDir() + "/../..").absolutePath();
    int opened = 0;
    for (const QString& folder : {root + "/tests/fixtures", root + "/examples"}) {
        QDirIterator it(folder, {"*.ovproj"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            Boxes->Answer = mrNo;
            ASSERT_TRUE(Form->OpenProjectFile(file)) << file.toStdString();
            EXPECT_EQ(ModelOutline(Model()).count('['), Outline(Project()).count('['));
            EXPECT_EQ(Model()->rowCount(), Project()->ActionsCount()) << file.toStdString();
            ++opened;
        }
    }
    EXPECT_GE(opened, 10);
}

TEST_F(DesignerTest, MissingFile_IsIgnored) {
    Add("TExpressionAction", "Stay");
    EXPECT_TRUE(Form->OpenProjectFile(DesignerDir("missing") + "/none.ovproj"));
    EXPECT_EQ(Outline(Project()), "Stay");
}

TEST_F(DesignerTest, Help_OpensTheHelpFileOfTheProgramFolder_SaysWhenItCannot) {
    // No help file ships with the program: F1 names the file it looked for.
    const QString help = GetExePath() + "OrvaneFlow.chm";
    ASSERT_FALSE(QFileInfo::exists(help));
    Form->acHelp->trigger();
    EXPECT_EQ(Boxes->Messages,
              QStringList{"Error: Cannot open file \"" + help + "\". No such file or directory"});
}
