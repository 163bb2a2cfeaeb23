// Execute project and Save project on real project files.

#include "ActionTestSupport.h"
#include "core/qzIniUtils.h"
#include "flow/FlowRegistry.h"
#include "flow/actions/ActionErrors.h"
#include "flow/actions/ActionIni.h"
#include "flow/actions/ActionProject.h"
#include "flow/actions/FlowActions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Runs actions that load or save whole project files and checks the outcome on disk. Each test
// gets a numbered directory of its own. For Execute project, a small called project is saved
// there, an outer project runs it from its file, and the out.ini it leaves behind shows what it
// saw and how far it got. For Save project, the running project writes itself out, and the tests
// compare its file name and the stored file afterwards.
class ProjectActions : public ::testing::Test {
protected:
    void SetUp() override {
        // Project files name their actions by class, so the classes are registered before a test
        // loads one.
        RegisterFlowActions();
        // Shared by the tests of one process: the first gets projects1, the next projects2, so an
        // out.ini left by one is not read by another.
        static int counter = 0;
        m_dir = TestScratchDir() + QStringLiteral("/projects%1").arg(++counter);
        QDir().mkpath(m_dir);
    }

    // A project file whose run writes %V% to out.ini and then, when asked, fails.
    QString WriteCalledProject(bool fail) {
        TFlowProject called;
        called.SetFileName(m_dir + QStringLiteral("/called.ovproj"));
        AddVariable(called, QStringLiteral("V"), Variant("default"));
        Add<TWriteVarToIniAction>(&called, QStringLiteral("Write1"), [&](TWriteVarToIniAction* a) {
            a->SetFileName(m_dir + QStringLiteral("/out.ini"));
            a->SetSection(QStringLiteral("S"));
            a->SetIdent(QStringLiteral("V"));
            // The brackets make an empty V visible: without a value the text is "[] GUI", with the
            // default it would start with "[default]".
            a->SetValue(QStringLiteral("[%V%] %Mode%"));
        });
        // Added after Write1, so out.ini is already written when the failure comes.
        if (fail)
            Add<TRaiseExceptionAction>(
                &called, QStringLiteral("Raise1"),
                [](TRaiseExceptionAction* a) { a->SetErrorMsg("inner failure"); });
        called.SaveToFile();
        return called.FileName();
    }

    QString OutValue() const {
        // The fallback "(none)" tells a missing file or key apart from a value that was written
        // empty.
        return ReadIniString(m_dir + QStringLiteral("/out.ini"), QStringLiteral("S"),
                             QStringLiteral("V"), QStringLiteral("(none)"));
    }

    QString m_dir;
};

TEST_F(ProjectActions, ExecuteProject_RunsLoadedProjectAsLoaded) {
    WriteCalledProject(false);
    for (bool threaded : {false, true}) {
        // Without this the threaded pass could succeed on the file left by the first pass. On the
        // first pass there is nothing to remove, and the result is ignored.
        QFile::remove(m_dir + QStringLiteral("/out.ini"));
        TFlowProject project;
        // Differs from the GUI expected below, so a run mode passed down from the outer project
        // would show up in out.ini.
        project.SetRunMode(rmCMD);
        AddVariable(project, QStringLiteral("Dir"), Variant(m_dir));
        auto* exec = Add<TExecuteProjectAction>(
            &project, QStringLiteral("Exec1"),
            [](TExecuteProjectAction* a) { a->SetSource("%Dir%/called.ovproj"); });
        project.SetSynchronous(!threaded);
        project.PrepareRun();
        project.Start();
        // Start may return before a threaded run has ended, so results are read only once the
        // project is no longer busy.
        ASSERT_TRUE(WaitUntil([&] { return !project.Busy(); }, 10000));
        ASSERT_EQ(project.LastResult(), rrSuccess) << ErrorMessage(project).toStdString();
        EXPECT_EQ(exec->Status(), asSuccess);
        // Not prepared: the variable has no value; not hosted: the default run mode.
        EXPECT_EQ(OutValue(), QStringLiteral("[] GUI"));
        // The loaded project's messages stay its own.
        EXPECT_EQ(Lines(project), QStringList{"0|Project: Succesfully executed."});
    }
}

TEST_F(ProjectActions, ExecuteProject_CalledProjectEndsInError_ActionFailsWithThatError) {
    WriteCalledProject(true);
    TFlowProject project;
    auto* exec = Add<TExecuteProjectAction>(
        &project, QStringLiteral("Exec1"),
        [&](TExecuteProjectAction* a) { a->SetSource(m_dir + "/called.ovproj"); });
    auto* after = Add<TProbeAction>(&project, QStringLiteral("After"));
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(exec->Status(), asError);
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("inner failure"));
    // The failed action stops the outer run before After is reached.
    EXPECT_EQ(after->Runs, 0);
    EXPECT_EQ(OutValue(), QStringLiteral("[] GUI")); // it did run up to its failure

    exec->SetIgnoreFailure(true);
    EXPECT_EQ(RunProject(project), rrSuccess);
    // The probe counts over both runs: 0 from the failed one plus 1 from this one.
    EXPECT_EQ(after->Runs, 1);
}

TEST_F(ProjectActions, ExecuteProject_ProjectExecutingItself_FailsInsteadOfOverflowing) {
    TFlowProject self;
    self.SetFileName(m_dir + QStringLiteral("/self.ovproj"));
    // The file name is set before this line because the action takes it as its source.
    Add<TExecuteProjectAction>(&self, QStringLiteral("Again"),
                               [&](TExecuteProjectAction* a) { a->SetSource(self.FileName()); });
    self.SaveToFile();
    TFlowProject project;
    project.SetFileName(self.FileName());
    project.LoadFromFile();
    EXPECT_EQ(RunProject(project), rrError);
    // The error arises in the innermost project and reaches the outermost one with its text
    // unchanged.
    EXPECT_EQ(ErrorMessage(project),
              QStringLiteral("Projects execute each other more than 32 levels deep."));
}

TEST_F(ProjectActions, ExecuteProject_MissingFile_FailsWithLoadingError) {
    TFlowProject project;
    auto* exec = Add<TExecuteProjectAction>(
        &project, QStringLiteral("Exec1"),
        [&](TExecuteProjectAction* a) { a->SetSource(m_dir + "/none.ovproj"); });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(exec->Status(), asError);
    // Only the file name is looked for, which leaves the rest of the message free.
    EXPECT_TRUE(ErrorMessage(project).contains(QStringLiteral("none.ovproj")))
        << ErrorMessage(project).toStdString();
}

TEST_F(ProjectActions, SaveProject_WritesFileAndKeepsNewName) {
    TFlowProject project;
    project.SetFileName(m_dir + QStringLiteral("/old.ovproj"));
    AddVariable(project, QStringLiteral("Dest"), Variant(m_dir + QStringLiteral("/sub")));
    QDir().mkpath(m_dir + QStringLiteral("/sub"));
    Add<TSaveProjectAction>(&project, QStringLiteral("Save1"),
                            [](TSaveProjectAction* a) { a->SetDestination("%Dest%/new.ovproj"); });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    const QString saved = m_dir + QStringLiteral("/sub/new.ovproj");
    EXPECT_EQ(project.FileName(), saved);
    // The system variable follows the new file name and ends with a slash.
    EXPECT_EQ(project.SystemVariables()->FindByName("ProjectDir")->GetValue().ToString(),
              m_dir + QStringLiteral("/sub/"));
    // Loading into a fresh project proves that the file holds the action itself, with its class.
    TFlowProject back;
    back.SetFileName(saved);
    back.LoadFromFile();
    ASSERT_EQ(back.ActionsCount(), 1);
    EXPECT_TRUE(qobject_cast<TSaveProjectAction*>(back.GetAction(0)));
}

TEST_F(ProjectActions, SaveProject_WriteFails_FileNameKeepsOldValue) {
    // A plain file stands where the destination needs a directory, so creating plain/new.ovproj
    // must fail.
    QFile blocker(m_dir + QStringLiteral("/plain"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TFlowProject project;
    project.SetFileName(m_dir + QStringLiteral("/old.ovproj"));
    auto* save =
        Add<TSaveProjectAction>(&project, QStringLiteral("Save1"), [&](TSaveProjectAction* a) {
            a->SetDestination(m_dir + "/plain/new.ovproj");
        });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(save->Status(), asError);
    EXPECT_FALSE(ErrorMessage(project).isEmpty());
    EXPECT_EQ(project.FileName(), m_dir + QStringLiteral("/old.ovproj"));
}

TEST_F(ProjectActions, SaveProject_FullDisk_ActionFailsAndTheOldFileStays) {
    TFlowProject project;
    project.SetFileName(m_dir + QStringLiteral("/kept.ovproj"));
    Add<TSaveProjectAction>(&project, QStringLiteral("Save1"), [&](TSaveProjectAction* a) {
        // The destination is the project's own file, so the second run has to replace what the
        // first one wrote.
        a->SetDestination(m_dir + "/kept.ovproj");
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    QFile file(project.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed so that the same object can be opened again for the comparison at the end.
    file.close();
    // Adds 4000 characters while the limit leaves room for 100 more bytes: with 900 bytes before,
    // the limit is 1000 and the new text needs over 4900.
    AddVariable(project, QStringLiteral("Big"), Variant(QString(4000, 'b')));
    const int result = RunWithFileSizeLimit(before.size() + 100, [&]() {
        // Three conditions are folded into one number, 0 if all hold and 1 otherwise, because the
        // callback hands back an int.
        return RunProject(project) == rrError && project.GetAction(0)->Status() == asError &&
                       ErrorMessage(project).endsWith(QStringLiteral("File too large"))
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

} // namespace
