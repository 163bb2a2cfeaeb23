// The file-fact and path-name actions on real files.

#include "SystemTestSupport.h"
#include "actions/system/ActionFileExists.h"
#include "actions/system/ActionFolderExists.h"

namespace {

// Each test gets its own fixture object, so m_dir and m_project start afresh every time. The table
// test uses only the folder and builds a project per row, while the failure test runs m_project
// itself.
class FileFacts : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSystemActions();
        m_dir = NewFolder();
        // The parts are joined without a separator, so the folder name has to end in one. The file
        // also brings the data folder into being, which the "data" row relies on.
        WriteBytes(m_dir + "data/report.txt", "abc");
        AddVariable(m_project, "Result");
    }

    TFlowProject m_project;
    QString m_dir;
};

TEST_F(FileFacts, FileAndFolderExists_TellFilesFromFoldersAndMasks) {
    const struct {
        const char* Path; // below the folder
        bool File, Folder;
    } cases[] = {
        {"data/report.txt", true, false}, {"data\\report.txt", true, false},  {"data", false, true},
        {"data/*.txt", false, false},     {"data/missing.txt", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        // An empty row must stay an empty path. Prefixed like the others it would become m_dir, a
        // folder that does exist, and the expected false would be wrong.
        const QString path =
            QString::fromUtf8(c.Path).isEmpty() ? QString() : m_dir + QString::fromUtf8(c.Path);
        // A new project per row keeps the log down to the two lines compared below.
        TFlowProject project;
        AddVariable(project, "F");
        AddVariable(project, "D");
        Add<TFileExistsAction>(&project, "FE", [&](TFileExistsAction* a) {
            a->SetFileName(path);
            a->SetAssignToVar("F");
        });
        Add<TFolderExistsAction>(&project, "DE", [&](TFolderExistsAction* a) {
            a->SetFolder(path);
            a->SetAssignToVar("D");
        });
        ASSERT_EQ(RunProject(project), rrSuccess) << c.Path;
        const Variant file = project.VariableByName("F")->GetValue();
        const Variant folder = project.VariableByName("D")->GetValue();
        // The type is checked first, because a value of another type could still convert to the
        // expected answer.
        EXPECT_TRUE(file.IsBoolean() && folder.IsBoolean()) << c.Path;
        EXPECT_EQ(file.ToBool(), c.File) << c.Path;
        EXPECT_EQ(folder.ToBool(), c.Folder) << c.Path;
        const QString fileWord = c.File ? "exists" : "doesn't exist";
        const QString folderWord = c.Folder ? "exists" : "doesn't exist";
        // The path is logged as it was given: the backslash row keeps its backslash, and the empty
        // row gives "FE: File  doesn't exist." with two spaces.
        EXPECT_EQ(RunLog(project), (QStringList{"FE: File " + path + " " + fileWord + ".",
                                                "DE: Folder " + path + " " + folderWord + "."}));
    }
}

TEST_F(FileFacts, MissingVariable_FailsTheAction) {
    Add<TFileExistsAction>(&m_project, "FE", [&](TFileExistsAction* a) {
        // The file is real, so the unknown variable is the only thing left to fail.
        a->SetFileName(m_dir + "data/report.txt");
        a->SetAssignToVar("Nope");
    });
    EXPECT_EQ(RunProject(m_project), rrError);
}

} // namespace
