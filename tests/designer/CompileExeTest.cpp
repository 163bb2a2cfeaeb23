// The standalone program compiler: the runner with the project appended, carrying the script
// editor's text, replacing an older program in one step, and running its project at start on
// a real X display.

#include "core/qzExceptions.h"
#include "designer/qzCompileExe.h"
#include "flow/FlowProject.h"
#include "flow/qzStandalone.h"
#include "startup/EngineStartup.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace {

const QString Runner() {
    return BinDir() + QStringLiteral("/OrvaneFlowExecutor");
}

QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A script that stores 5! where the fixture's stores 6!.
const QStringList EditedScript = {
    "function Factorial(n: Integer): Integer;",
    "var i: Integer;",
    "begin",
    "  Result := 1;",
    "  for i := 2 to n do",
    "    Result := Result * i;",
    "end;",
    "",
    "procedure OnStart;",
    "begin",
    "  ActiveProject.VariableByName('Result').Value := Factorial(5);",
    "end;",
    "",
    "begin",
    "end.",
};

// Runs program on the X display until its persistent variables file appears; its text then.
QByteArray RunOnDisplay(const QString& program, const QString& display, const QString& varsFile) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
    process.setProcessEnvironment(env);
    process.start(program, {});
    EXPECT_TRUE(process.waitForStarted(5000)) << program.toStdString();
    const bool written = WaitUntil([&] { return QFileInfo::exists(varsFile); }, 20000);
    process.kill();
    process.waitForFinished(5000);
    EXPECT_TRUE(written) << process.readAllStandardError().toStdString();
    return written ? ReadAll(varsFile) : QByteArray();
}

class CompileExe : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartEngine(TEngineHost::Windows); }
    void SetUp() override { m_dir = NewTestFolder(QStringLiteral("compile")); }

    // The project as the designer holds it after opening the file (a copy in the scratch
    // folder, so no variables file lands in the source tree).
    std::unique_ptr<TFlowProject> Open(const QString& fixture) {
        const QString copy = m_dir + '/' + QFileInfo(fixture).fileName();
        QFile::copy(fixture, copy);
        auto project = std::make_unique<TFlowProject>();
        project->SetFileName(copy);
        project->LoadFromFile();
        project->SetModified(false);
        return project;
    }

    QString m_dir;
};

TEST_F(CompileExe, CarriesTheEditorsScript_LeavesTheProjectAsItWas) {
    auto project = Open(FixturesDir() + "/scripts/computes.ovproj");
    const QStringList ownScript = project->Script();
    const QString fileName = project->FileName();
    ASSERT_NE(ownScript, EditedScript);

    const QString target = m_dir + "/Computes";
    CompileProjectToExe(*project, EditedScript, target, Runner());

    QByteArray text;
    ASSERT_TRUE(ReadStandaloneProject(target, text));
    TFlowProject embedded;
    embedded.LoadFromStrings(QString::fromUtf8(text).split('\n'));
    EXPECT_EQ(embedded.Script(), EditedScript);
    EXPECT_EQ(embedded.GetDisplayName(), "Script computes");

    EXPECT_EQ(project->Script(), ownScript);
    EXPECT_FALSE(project->Modified());
    EXPECT_EQ(project->FileName(), fileName);
    // The program is the runner, unchanged, followed by the project and its trailer.
    const QByteArray runner = ReadAll(Runner());
    const QByteArray program = ReadAll(target);
    EXPECT_TRUE(program.startsWith(runner));
    EXPECT_EQ(program.size(), runner.size() + text.size() + StandaloneTrailerSize);
    EXPECT_TRUE(QFileInfo(target).isExecutable());
}

TEST_F(CompileExe, SameNameTwice_ReplacesTheFirstProgram) {
    auto project = Open(FixturesDir() + "/scripts/computes.ovproj");
    const QString target = m_dir + "/Twice";
    CompileProjectToExe(*project, project->Script(), target, Runner());
    project->SetDisplayName("Second");
    CompileProjectToExe(*project, project->Script(), target, Runner());

    QByteArray text;
    ASSERT_TRUE(ReadStandaloneProject(target, text));
    EXPECT_TRUE(text.contains("DisplayName = 'Second'"));
    EXPECT_EQ(QFileInfo(target).size(),
              QFileInfo(Runner()).size() + text.size() + StandaloneTrailerSize);
    EXPECT_EQ(QDir(m_dir).entryList({"Twice*"}, QDir::Files), QStringList{"Twice"});
}

TEST_F(CompileExe, Failures_RaiseAndLeaveTheTargetAsItWas) {
    auto project = Open(FixturesDir() + "/scripts/computes.ovproj");
    const QString existing = m_dir + "/Existing";
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old program");
    }
    struct Case {
        const char* Name;
        QString Template;
        QString Target;
    } cases[] = {
        {"missing template", m_dir + "/NoSuchRunner", existing},
        {"template is a folder", m_dir, existing},
        {"target folder missing", Runner(), m_dir + "/no/such/folder/Program"},
        {"target is a folder", Runner(), m_dir},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(CompileProjectToExe(*project, project->Script(), c.Target, c.Template),
                     Exception)
            << c.Name;
        EXPECT_EQ(ReadAll(existing), "old program") << c.Name;
    }
    EXPECT_FALSE(QFileInfo::exists(m_dir + "/no"));
    // Nothing half-written is left beside the target.
    QStringList left = QDir(m_dir).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, QStringList({"Existing", "computes.ovproj"}));
}

TEST_F(CompileExe, Command_AsksForTheTarget_CancelWritesNothing) {
    TInstalledRecorder recorder;
    auto project = Open(FixturesDir() + "/scripts/computes.ovproj");
    const QString target = m_dir + "/Chosen";
    for (const bool accept : {false, true}) {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->objectName(), "SaveExeDialog");
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            // It starts beside the project.
            EXPECT_EQ(dialog->directory().absolutePath(),
                      QFileInfo(project->FileName()).absolutePath());
            if (!accept) {
                dialog->reject();
                return;
            }
            dialog->selectFile(target);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        EXPECT_EQ(CompileToStandaloneExe(*project, EditedScript), accept);
        EXPECT_EQ(QFileInfo::exists(target), accept);
    }
    QByteArray text;
    ASSERT_TRUE(ReadStandaloneProject(target, text));
    EXPECT_TRUE(text.contains("Factorial(5)"));
    // Only the made program is reported.
    EXPECT_EQ(recorder.service->shown, QStringList("Info: The program " + target + " is made."));
}

// The programs run on a real X display, as a user starts them.
TEST_F(CompileExe, ProgramsRunTheirProjectAtStart_OnAnXDisplay) {
    QProcess xvfb;
    const QString display = StartXvfb(xvfb);
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start (tools/install-deps.sh installs it)";

    // The example as the designer holds it before it was ever saved: no file name.
    TFlowProject example;
    example.LoadFromStrings(
        QString::fromUtf8(ReadAll(FixturesDir() + "/../../examples/counter.ovproj")).split('\n'));
    ASSERT_EQ(example.GetActionList().size(), 1);
    const QString counter = m_dir + "/Counter";
    CompileProjectToExe(example, example.Script(), counter, Runner());
    const QByteArray counted = RunOnDisplay(counter, display, m_dir + "/Counter.ovvars");
    EXPECT_TRUE(counted.contains("<RunCount>1</RunCount>")) << counted.toStdString();

    // The script in the editor, not the one last saved, is what runs.
    auto computes = Open(FixturesDir() + "/scripts/computes.ovproj");
    const QString program = m_dir + "/Computes";
    CompileProjectToExe(*computes, EditedScript, program, Runner());
    const QByteArray computed = RunOnDisplay(program, display, m_dir + "/Computes.ovvars");
    EXPECT_TRUE(computed.contains("<Result>120</Result>")) << computed.toStdString();

    xvfb.kill();
    xvfb.waitForFinished(5000);
}

} // namespace
