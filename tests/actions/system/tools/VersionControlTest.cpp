// The Subversion actions against a real file:// repository, the JediVCS action against a fake
// client, and the regsvr32 action.

#include "ToolTestSupport.h"
#include "actions/system/tools/ActionJediVCS.h"
#include "actions/system/tools/ActionRegSvr32.h"
#include "actions/system/tools/ActionSubversionCommit.h"
#include "actions/system/tools/ActionSubversionUpdate.h"
#include "flow/FlowProjectFile.h"
#include "stream/qzComponentStream.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

class VersionControl : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSystemActions();
        m_path = qgetenv("PATH");
    }
    void TearDown() override { qputenv("PATH", m_path); }
    QByteArray m_path;
};

// Runs a command to its end; its standard output.
QByteArray Sh(const QString& program, const QStringList& args, const QString& folder = {}) {
    QProcess p;
    p.setWorkingDirectory(folder.isEmpty() ? QDir::currentPath() : folder);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " "
                               << p.readAllStandardError().constData();
    return p.readAllStandardOutput();
}

TEST_F(VersionControl, Subversion_UpdateAndCommitCountTheFilesOfARealRepository) {
    const QString dir = NewFolder();
    const QString svn = QStandardPaths::findExecutable("svn");
    ASSERT_FALSE(svn.isEmpty()) << "tools/install-deps.sh installs subversion";
    Sh("svnadmin", {"create", dir + "repo"});
    const QString url = "file://" + dir + "repo";
    Sh(svn, {"checkout", "-q", url, dir + "mine"});
    Sh(svn, {"checkout", "-q", url, dir + "theirs"});

    // Someone else adds three files and later changes two of them.
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WriteBytes(dir + "theirs/" + name, "one\n");
    Sh(svn, {"add", "-q", "a.txt", "b.txt", "c.txt"}, dir + "theirs");
    Sh(svn, {"commit", "-q", "-m", "add"}, dir + "theirs");

    auto update = [&](const QString& folder) {
        TFlowProject project;
        Add<TUpdateSubversionAction>(&project, "Up", [&](TUpdateSubversionAction* a) {
            a->SetSvnApp(svn);
            a->SetFolder(folder);
        });
        EXPECT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        return ToolLog(project);
    };
    auto commit = [&](const QString& folder) {
        TFlowProject project;
        Add<TCommitSubversionAction>(&project, "Ci", [&](TCommitSubversionAction* a) {
            a->SetSvnApp(svn);
            a->SetFolder(folder);
        });
        EXPECT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        return ToolLog(project);
    };

    // "Updating '.':" and "At revision" / "Updated to revision" are not files.
    EXPECT_EQ(update(dir + "mine"), QStringList({"3|Updated. 3 added"}));
    EXPECT_EQ(update(dir + "mine"), QStringList({"3|Updated."}));

    WriteBytes(dir + "theirs/a.txt", "two\n");
    WriteBytes(dir + "theirs/b.txt", "two\n");
    EXPECT_EQ(commit(dir + "theirs"), QStringList({"3|Commited 2 files"}));
    EXPECT_EQ(commit(dir + "theirs"), QStringList({"3|Commited 0 files"}));
    EXPECT_EQ(update(dir + "mine/"), QStringList({"3|Updated. 2 updated"}));
    EXPECT_EQ(ReadBytes(dir + "mine/b.txt"), "two\n");

    // A conflict is reported and the update still succeeds.
    WriteBytes(dir + "theirs/c.txt", "theirs\n");
    commit(dir + "theirs");
    WriteBytes(dir + "mine/c.txt", "mine\n");
    TFlowProject conflicted;
    Add<TUpdateSubversionAction>(&conflicted, "Up", [&](TUpdateSubversionAction* a) {
        a->SetSvnApp(svn);
        a->SetFolder(dir + "mine");
    });
    EXPECT_EQ(RunProject(conflicted), rrSuccess);
    EXPECT_EQ(ToolLog(conflicted), QStringList({"4|Conflicts.", "3|Updated. 1 conflicts"}));
}

TEST_F(VersionControl, Subversion_FailureOfTheClientFailsTheAction) {
    const QString dir = NewFolder();
    const QString svn = QStandardPaths::findExecutable("svn");
    ASSERT_FALSE(svn.isEmpty());
    QDir().mkpath(dir + "plain");
    TFlowProject update;
    Add<TUpdateSubversionAction>(&update, "Up", [&](TUpdateSubversionAction* a) {
        a->SetSvnApp(svn);
        a->SetFolder(dir + "plain"); // not a working copy
    });
    EXPECT_EQ(RunProject(update), rrError);
    EXPECT_EQ(ErrorMessage(update), "Could not update.");
    EXPECT_FALSE(ToolErrors(update).isEmpty());

    TFlowProject commit;
    Add<TCommitSubversionAction>(&commit, "Ci", [&](TCommitSubversionAction* a) {
        a->SetSvnApp(svn);
        a->SetFolder(dir + "plain");
    });
    EXPECT_EQ(RunProject(commit), rrError);
    EXPECT_EQ(ErrorMessage(commit), "Could not commit.");
}

TEST_F(VersionControl, Subversion_UpdateCountsItemLinesByTheirLetter) {
    const TFakeTool svn("svn", "Updating '.':\nA    new.txt\nA    two.txt\nAt revision 4.\n"
                               "U    x.txt\nD    gone.txt\nG    merged.txt\nG    m2.txt\n"
                               "Updated to revision 5.\nC    c.txt\nSummary of conflicts:\n"
                               "  Text conflicts: 1\n");
    TFlowProject project;
    Add<TUpdateSubversionAction>(&project, "Up", [&](TUpdateSubversionAction* a) {
        a->SetSvnApp(svn.Path());
        a->SetFolder("%ProjectDir%");
    });
    ASSERT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(ToolLog(project),
              QStringList(
                  {"4|Conflicts.", "3|Updated. 2 added 1 deleted 1 updated 1 conflicts 2 merged"}));
    EXPECT_EQ(svn.Args().first(), "update");
}

TEST_F(VersionControl, JediVcs_CommandLineAndThePasswordKeptOutOfTheLog) {
    const TFakeTool jvcs("jvcs", "Syncing with /password s3cr%t!\n", "bad password s3cr%t!\n", 1);
    TFlowProject project;
    AddVariable(project, "Pw", Variant(QStringLiteral("s3cr%t!")));
    Add<TSynchronizeJediVcsAction>(&project, "Jvcs", [&](TSynchronizeJediVcsAction* a) {
        a->SetJvcsApp(jvcs.Path());
        a->SetServer("vcs.local");
        a->SetPort("2106");
        a->SetUserName("ann");
        a->SetPassword("%Pw%");
        a->SetProjectName("my project");
    });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ErrorMessage(project), "Could not synchronize.");
    EXPECT_EQ(jvcs.Args(), QStringList({"vcs.local:2106", "/user", "ann", "/password", "s3cr%t!",
                                        "/syncproject", "my project"}));
    EXPECT_EQ(jvcs.Cwd(), QDir(jvcs.Dir()).canonicalPath());
    for (const TFlowMessage& m : project.Messages())
        EXPECT_FALSE(m.Text.contains("s3cr")) << m.Text.toStdString();
    EXPECT_TRUE(ToolErrors(project).contains("1|bad password ********"));

    jvcs.SetOutput("whatever\n");
    EXPECT_EQ(RunProject(project), rrSuccess);
    EXPECT_EQ(ToolLog(project), QStringList({"3|Synchronized."}));
}

TEST_F(VersionControl, JediVcs_PasswordIsCodedInTheProjectFile) {
    auto* action = new TSynchronizeJediVcsAction();
    action->SetName("Jvcs");
    action->SetPassword("open sesame");
    TFlowProject project;
    project.AddAction(action);
    const QString text = WriteComponentToText(&project);
    EXPECT_FALSE(text.contains("open sesame"));
    EXPECT_TRUE(text.contains("Password = "));

    TFlowProject loaded;
    ReadComponentFromText(&loaded, text);
    ASSERT_EQ(loaded.ActionsCount(), 1);
    EXPECT_EQ(loaded.ActionByIndex(0)->property("Password").toString(), "open sesame");

    // A plain value of an older file reads as it stands.
    QString plain = text;
    plain.replace(QRegularExpression("Password = [^\\n]*"), "Password = 'plain one'");
    TFlowProject older;
    ReadComponentFromText(&older, plain);
    EXPECT_EQ(older.ActionByIndex(0)->property("Password").toString(), "plain one");
}

TEST_F(VersionControl, JediVcs_ProjectNamesOfTheListing) {
    const QStringList lines = {
        "JEDI VCS command line",
        "ID       Name",
        "======== ==============================",
        QString("1        First project") + QChar(0) + "   ",
        "",
        "2        Second                         trailing",
        "ID again",
        "== underline",
    };
    EXPECT_EQ(JediVcsProjectNames(lines), QStringList({"First project", "Second"}));
    EXPECT_EQ(JediVcsProjectNames({"no header", "1        x"}), QStringList());
}

TEST_F(VersionControl, RegSvr32_RunsSilentlyAndLogsItsCommandLine) {
    const TFakeTool regsvr32("regsvr32");
    regsvr32.PutOnPath();
    for (TRegSvr32Mode mode : {rmRegister, rmUnregister}) {
        for (int code : {0, 5}) {
            regsvr32.SetOutput({}, code ? "LoadLibrary failed\n" : "", code);
            TFlowProject project;
            Add<TRegSvr32Action>(&project, "Reg", [&](TRegSvr32Action* a) {
                a->SetDllName(regsvr32.Dir() + "my lib.dll");
                a->SetMode(mode);
            });
            const QString dll = regsvr32.Dir() + "my lib.dll";
            EXPECT_EQ(RunProject(project), code ? rrError : rrSuccess);
            QStringList args = {"/s", dll};
            if (mode == rmUnregister)
                args.insert(1, "/u");
            EXPECT_EQ(regsvr32.Args(), args);
            if (code) {
                EXPECT_EQ(ErrorMessage(project),
                          (mode == rmUnregister ? "Could not unregister " : "Could not register ") +
                              dll + ".");
                EXPECT_EQ(ToolErrors(project), QStringList({"1|LoadLibrary failed"}));
            } else {
                EXPECT_EQ(
                    ToolLog(project),
                    QStringList(
                        {(mode == rmUnregister ? "3|regsvr32 /s /u " : "3|regsvr32 /s ") + dll}));
            }
        }
    }
}

} // namespace
