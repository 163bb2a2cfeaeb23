// The editors of the archive actions: their checks, what they store, the file lists of the
// zip and backup editors with their row dialogs.

#include "actions/data/forms/archive/ArchiveEditors.h"
#include "support/EditorCases.h"
#include "actions/data/archive/ActionBackup.h"
#include "actions/data/archive/ActionZip.h"
#include "actions/data/DataActions.h"
#include "actions/data/forms/DataEditors.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Cases name their action by class name, so registration has to come first; the suite set-up does
// it once, before the first case runs.
class ArchiveEditors : public ::testing::TestWithParam<TEditorCase> {
protected:
    static void SetUpTestSuite() {
        RegisterDataActions();
        RegisterDataEditors();
    }
};

TEST_P(ArchiveEditors, LoadsRefusesOrSaves) {
    CheckEditorCase(GetParam());
}

// Each row reads: case name, action class, properties set before the editor opens, texts entered
// in the editor, the expected refusal or nullptr when OK should save, and the properties expected
// afterwards. Editor texts and stored values may differ: in Zip_Saves the entry "Freshen" is
// expected back as "zmFreshen", and "Don't store paths" as "zpNone".
const TEditorCase Cases[] = {
    {"Zip_NeedsName", "TZipAction", {}, {}, "Enter zip name.", {}},
    {"Zip_Saves",
     "TZipAction",
     {{"ZipName", "/a.zip"}, {"Paths", 1}},
     {{"ZipName", "/b.zip"},
      {"ZipMode", "Freshen"},
      {"Paths", "Don't store paths"},
      {"Password", "pw"}},
     nullptr,
     {{"ZipName", "/b.zip"}, {"ZipMode", "zmFreshen"}, {"Paths", "zpNone"}, {"Password", "pw"}}},
    {"Backup_NeedsSource",
     "TBackupAction",
     {},
     {{"Destination", "/b"}},
     "Enter source folder.",
     {}},
    {"Backup_NeedsBackupFolder",
     "TBackupAction",
     {},
     {{"Source", "/s"}},
     "Enter backup folder.",
     {}},
    {"Backup_Saves",
     "TBackupAction",
     {},
     {{"Source", "/s"}, {"Destination", "/b"}},
     nullptr,
     {{"Source", "/s"}, {"Destination", "/b"}}},
    {"Unzip_NeedsName",
     "TUnzipAction",
     {},
     {{"OutputDir", "/o"}, {"ExtractFiles", "*"}},
     "Enter zip name.",
     {}},
    {"Unzip_NeedsOutput",
     "TUnzipAction",
     {},
     {{"ZipName", "/a.zip"}, {"ExtractFiles", "*"}},
     "Enter output folder.",
     {}},
    {"Unzip_NeedsMask",
     "TUnzipAction",
     {},
     {{"ZipName", "/a.zip"}, {"OutputDir", "/o"}},
     "Enter extract mask.",
     {}},
    {"Unzip_Saves",
     "TUnzipAction",
     {{"ZipName", "/a.zip"}, {"RecreateDirs", true}},
     {{"OutputDir", "/o"}, {"ExtractFiles", "*.txt"}, {"RecreateDirs", "False"}},
     nullptr,
     {{"ZipName", "/a.zip"},
      {"OutputDir", "/o"},
      {"ExtractFiles", "*.txt"},
      {"RecreateDirs", "false"}}},
    {"Unrar_NeedsName",
     "TUnrarAction",
     {},
     {{"OutputDir", "/o"}, {"ExtractFiles", "*"}},
     "Enter rar name.",
     {}},
    {"Unrar_Saves",
     "TUnrarAction",
     {},
     {{"RarName", "/a.rar"}, {"OutputDir", "/o"}, {"ExtractFiles", "*.*"}, {"Password", "x"}},
     nullptr,
     {{"RarName", "/a.rar"}, {"Password", "x"}}},
    {"CDBurn_Saves",
     "TCdBurnAction",
     {{"Device", "stdio:/tmp/a.iso"}, {"Eject", true}},
     {{"Erase", "True"}, {"Finalize", "True"}},
     nullptr,
     {{"Device", "stdio:/tmp/a.iso"}, {"Erase", "true"}, {"Eject", "true"}, {"Finalize", "true"}}},
    {"UnSevenZip_NeedsName",
     "TUnSevenZipAction",
     {},
     {{"OutputDir", "/o"}, {"ExtractFiles", "*"}},
     "Enter zip name.",
     {}},
};

// The row's Name becomes part of the test name, so it has to be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Editors, ArchiveEditors, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Answers the next row dialog as a user would: types the text, ticks the box, clicks OK.
template <class TDialog> void AnswerNextDialog(const QString& text, bool check, QString* title) {
    // Call this before the click that opens the dialog. That click blocks in the dialog's own
    // event loop, and the zero timer fires there, when the dialog is already the active modal
    // widget. The lambda copies the title pointer, so the string behind it must outlive the
    // dialog.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget());
        // A failed ASSERT here leaves only the lambda, not the test that set the timer.
        ASSERT_NE(dialog, nullptr);
        *title = dialog->windowTitle();
        dialog->eFiles->setText(text);
        // Decided at compile time, so the template also builds for a row dialog without this check
        // box; for such a dialog the check argument has no effect.
        if constexpr (std::is_same_v<TDialog, TZipFilesEditForm>)
            dialog->eIncludeSubDirs->setChecked(check);
        dialog->btnOk->click();
    });
}

// Takes three include rows through load, add, edit and save, and one exclude row through a refused
// and a confirmed delete. The action is compared only after OK, since the lists are what the row
// buttons change.
TEST(ArchiveFileLists, ZipRowsLoadEditAndSaveAsIncludeLines) {
    RegisterDataActions();
    RegisterDataEditors();
    // Stands in for the user at message boxes: Answer is what the delete question gets further
    // down.
    TInteractionScope boxes;
    TFlowProject project;
    auto* zip = new TZipAction();
    zip->SetDisplayName("Zip1");
    zip->SetZipName("/z.zip");
    zip->SetInclude({"Files=/a/*.txt|SubDirs=1", "Files=/b/*.csv"});
    zip->SetExclude({"Files=*.bak"});
    project.AddAction(zip);
    TEditorZipForm form;
    form.SetAction(zip);
    form.PrepareEdit();
    form.show();
    // An ASSERT, because the next lines read rows 0 and 1.
    ASSERT_EQ(form.eInclude->Count(), 2);
    // A line is split at "|" into two columns: "SubDirs=1" shows as "Yes", and a line without that
    // part shows as "No".
    EXPECT_EQ(form.eInclude->Row(0), (QStringList{"/a/*.txt", "Yes"}));
    EXPECT_EQ(form.eInclude->Row(1), (QStringList{"/b/*.csv", "No"}));
    // Exclude rows have the mask column only.
    EXPECT_EQ(form.eExclude->Row(0), QStringList{"*.bak"});

    QString title;
    AnswerNextDialog<TZipFilesEditForm>("/c/*.log", true, &title);
    form.eInclude->btnAdd->click();
    EXPECT_EQ(title, "Add file(s)");
    form.eInclude->List->setCurrentItem(form.eInclude->List->topLevelItem(1));
    AnswerNextDialog<TZipFilesEditForm>("/b/*.tsv", false, &title);
    form.eInclude->btnEdit->click();
    EXPECT_EQ(title, "Edit file(s)");
    // Delete asks first; "No" keeps the row.
    form.eExclude->List->setCurrentItem(form.eExclude->List->topLevelItem(0));
    boxes->Answer = mrNo;
    form.eExclude->btnDelete->click();
    EXPECT_EQ(form.eExclude->Count(), 1);
    // The row is still selected after the refused delete, so the same click now removes it.
    boxes->Answer = mrYes;
    form.eExclude->btnDelete->click();
    EXPECT_EQ(form.eExclude->Count(), 0);

    form.btnOk->click();
    // Order is kept: the untouched row, the edited one, then the added one. A row with the box
    // unticked is written without any "SubDirs" part, just as it was loaded.
    EXPECT_EQ(zip->Include(), (QStringList{"Files=/a/*.txt|SubDirs=1", "Files=/b/*.tsv",
                                           "Files=/c/*.log|SubDirs=1"}));
    EXPECT_TRUE(zip->Exclude().isEmpty());
}

// Backup lists hold bare masks, without the "Files=" prefix of the zip lists. Only the exclude
// list is edited, so the include list also shows that an untouched list comes back unchanged.
TEST(ArchiveFileLists, BackupMasksStartAsStarDotStarAndSaveOnePerLine) {
    RegisterDataActions();
    RegisterDataEditors();
    TInteractionScope boxes;
    TFlowProject project;
    auto* backup = new TBackupAction();
    backup->SetDisplayName("Backup1");
    backup->SetSource("/s");
    backup->SetDestination("/d");
    backup->SetInclude({"*.txt"});
    project.AddAction(backup);
    TEditorBackupForm form;
    form.SetAction(backup);
    form.PrepareEdit();
    form.show();
    QString seen;
    // Written out here instead of using AnswerNextDialog because the prefilled text has to be read
    // before it is replaced. Capturing by reference works since the click below returns only after
    // the dialog has closed, while the locals still exist.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TBackupFilesEditForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = dialog->eFiles->text();
        dialog->eFiles->setText("*.tmp");
        dialog->btnOk->click();
    });
    form.eExclude->btnAdd->click();
    EXPECT_EQ(seen, "*.*");
    form.btnOk->click();
    EXPECT_EQ(backup->Include(), QStringList{"*.txt"});
    EXPECT_EQ(backup->Exclude(), QStringList{"*.tmp"});
}

} // namespace
