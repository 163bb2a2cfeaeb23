// What each file action writes to a project file, what older files load into, the class
// answers and the registration of every class.

#include "SystemTestSupport.h"
#include "actions/system/files/ActionCRC.h"
#include "actions/system/files/ActionChangeExt.h"
#include "actions/system/files/ActionCopyFiles.h"
#include "actions/system/files/ActionDeleteFiles.h"
#include "actions/system/files/ActionExtract.h"
#include "actions/system/files/ActionFileSize.h"
#include "actions/system/files/ActionFilesIterator.h"
#include "actions/system/files/ActionFolder.h"
#include "actions/system/files/ActionRenameFile.h"
#include "actions/system/files/ActionReplaceText.h"
#include "flow/FlowRegistry.h"
#include "flow/script/FlowScript.h"
#include "stream/qzComponentStream.h"

#include <memory>

namespace {

// The lines an action writes after the base properties (Enabled, DisplayName, BreakPoint).
QStringList OwnLines(TFlowAction* action) {
    // This changes the action passed in: afterwards it is called "A". A caller that finds actions
    // by display name has to do so before calling this.
    action->SetEnabled(true);
    action->SetDisplayName(QStringLiteral("A"));
    QStringList lines;
    WriteComponentToStrings(action, lines);
    QStringList own;
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        // Lines are matched after trimming, so nesting depth does not matter. The prefixes include
        // the " =", so a property whose name merely begins with "Enabled" would still be kept. The
        // remaining lines stay in the order they were written, and the tests compare that order
        // too.
        if (t.startsWith(QLatin1String("object ")) || t == QLatin1String("end") ||
            t.startsWith(QLatin1String("Enabled =")) ||
            t.startsWith(QLatin1String("DisplayName =")) ||
            t.startsWith(QLatin1String("BreakPoint =")))
            continue;
        own << t;
    }
    return own;
}

// Returns a factory instead of an action, so that building the table of cases creates no actions;
// each one is made when its test body runs. The setup function is copied into the closure and
// outlives this call. The caller owns the object that comes back.
template <class T> std::function<TFlowAction*()> Make(std::function<void(T*)> setup = {}) {
    return [setup]() -> TFlowAction* {
        auto* a = new T();
        // Without an argument setup is an empty std::function, and calling that would throw. Rows
        // that want an untouched action rely on this check.
        if (setup)
            setup(a);
        return a;
    };
}

struct StoredCase {
    // Used as the last part of the test name, so it has to be unique in the table and made of
    // characters GoogleTest accepts there, which rules out spaces and dashes.
    const char* name;
    std::function<TFlowAction*()> make;
    // The complete expected output in writing order. An empty list means that nothing beyond the
    // base properties may be written.
    QStringList lines;
};

class SystemStoredProperties : public ::testing::TestWithParam<StoredCase> {};

TEST_P(SystemStoredProperties, WritesOnlyStoredPropertiesThatDifferFromDefaults) {
    // The factory hands over a bare pointer, so the unique_ptr is what deletes the action when the
    // test ends.
    const std::unique_ptr<TFlowAction> action(GetParam().make());
    EXPECT_EQ(OwnLines(action.get()), GetParam().lines);
}

// Two kinds of property are pinned down here. An untouched copy action writes nothing, so its
// properties are left out at their defaults. An untouched folder action still writes "FolderMode =
// fmCreate", so that property is written whatever its value. Giving such a property a stored
// default would change the project file and fail its row.
INSTANTIATE_TEST_SUITE_P(
    Actions, SystemStoredProperties,
    ::testing::Values(
        StoredCase{"CopyDefaultsLeftOut", Make<TCopyFilesAction>(), {}},
        StoredCase{"CopyAll",
                   Make<TCopyFilesAction>([](TCopyFilesAction* a) {
                       a->SetSource("/d/*.txt");
                       a->SetDestination("/e/");
                       // The three flags are set to True because False is their default and would
                       // leave no line, as the row before this one shows.
                       a->SetIncludeSubFolders(true);
                       a->SetOverwrite(true);
                       a->SetBreakOnZeroFiles(true);
                   }),
                   {"Source = '/d/*.txt'", "Destination = '/e/'", "IncludeSubFolders = True",
                    "Overwrite = True", "BreakOnZeroFiles = True"}},
        StoredCase{"FolderModeAlways", Make<TFolderAction>(), {"FolderMode = fmCreate"}},
        StoredCase{"RenameOverwriteAlways", Make<TRenameFileAction>(), {"Overwrite = False"}},
        StoredCase{
            "ReplaceNoDefaults",
            Make<TReplaceTextAction>(),
            {"FindWithRegExpr = False", "ReplaceMode = rmReplace", "CaseInsensitive = False"}},
        StoredCase{"SizeResultInMBAlways", Make<TFileSizeAction>(), {"ResultInMB = False"}},
        StoredCase{"ExtractAlways",
                   Make<TExtractAction>([](TExtractAction* a) { a->SetExtract(etExt); }),
                   {"Extract = etExt"}},
        StoredCase{"ChangeExt",
                   Make<TChangeExtensionAction>([](TChangeExtensionAction* a) {
                       a->SetAssignToVar("R");
                       a->SetSource("a.txt");
                       a->SetNewExtension(".bak");
                   }),
                   {"AssignToVar = 'R'", "Source = 'a.txt'", "NewExtension = '.bak'"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemStoredProperties, OlderFiles_MaskAndFolderLoadIntoSourceAndAreNeverWritten) {
    // The text below names its classes as strings, so they have to be registered before it is
    // read.
    RegisterSystemActions();
    TFlowProject project;
    ReadComponentFromText(&project, QStringLiteral("object TFlowProject\r\n"
                                                   "  object TCopyFilesAction\r\n"
                                                   "    DisplayName = 'C'\r\n"
                                                   "    Source = '/data/'\r\n"
                                                   "    Mask = '*.txt'\r\n"
                                                   "  end\r\n"
                                                   "  object TFilesIteratorAction\r\n"
                                                   "    DisplayName = 'I'\r\n"
                                                   "    Source = '/data/'\r\n"
                                                   "    Mask = '*.csv'\r\n"
                                                   "  end\r\n"
                                                   "  object TDeleteFilesAction\r\n"
                                                   "    DisplayName = 'D1'\r\n"
                                                   "    Folder = '/old/'\r\n"
                                                   "    Mask = '*.bak'\r\n"
                                                   "  end\r\n"
                                                   "  object TDeleteFilesAction\r\n"
                                                   "    DisplayName = 'D2'\r\n"
                                                   "    Files = '/kept/'\r\n"
                                                   "    Folder = '/old/'\r\n"
                                                   "    Mask = '*.log'\r\n"
                                                   "  end\r\n"
                                                   "end\r\n"));
    // Actions are found by the DisplayName values in the text. The casts give null for a missing
    // action as well as for one of the wrong class, and the assertion stops the test before any of
    // them is used.
    auto* copy = qobject_cast<TCopyFilesAction*>(project.ActionByName("C"));
    auto* iterator = qobject_cast<TFilesIteratorAction*>(project.ActionByName("I"));
    auto* d1 = qobject_cast<TDeleteFilesAction*>(project.ActionByName("D1"));
    auto* d2 = qobject_cast<TDeleteFilesAction*>(project.ActionByName("D2"));
    ASSERT_TRUE(copy && iterator && d1 && d2);
    EXPECT_EQ(copy->Source(), QStringLiteral("/data/*.txt"));
    EXPECT_EQ(iterator->Source(), QStringLiteral("/data/*.csv"));
    EXPECT_EQ(d1->Files(), QStringLiteral("/old/*.bak"));
    EXPECT_EQ(d2->Files(), QStringLiteral("/kept/*.log"));
    // The merged value is the only line left, so saving a loaded project moves it to the newer
    // form. These calls come last because OwnLines renames the actions.
    EXPECT_EQ(OwnLines(copy), QStringList{"Source = '/data/*.txt'"});
    EXPECT_EQ(OwnLines(d1), QStringList{"Files = '/old/*.bak'"});
}

// One row of expected answers. The class name is used to create the object and the caption to find
// its registry entry, so each row checks both ways of reaching a class.
struct ClassCase {
    const char* className;
    const char* caption;
    const char* category;
    int image;
    const char* hint;
};

// Texts are compared character for character, spaces and full stops included. Image numbers may
// repeat, as 34 does for both iterators, but captions have to differ because the registry is
// searched by them. A newly added class is not checked until it has a row here.
const ClassCase ClassCases[] = {
    {"TCopyFilesAction", "Copy file(s)", "Files and folders", 9,
     "Copy a selected file to the destination folder or copy all files that fit to selected "
     "mask from selected source folder to destination folder."},
    {"TDeleteFilesAction", "Delete file(s)", "Files and folders", 32,
     "Delete file or all files from selected folder that fit to selected mask."},
    {"TFilesIteratorAction", "Files iterator", "Iterators", 34,
     "For every file in source folder that fits mask execute child actions."},
    {"TFolderAction", "Create or delete folder", "Files and folders", 75,
     "Create or delete folder."},
    {"TRenameFileAction", "Rename file", "Files and folders", 77, "Rename file ."},
    {"TRenameFolderAction", "Rename folder", "Files and folders", 76, "Rename folder ."},
    {"TTxtFileIteratorAction", "Text file iterator", "Iterators", 34,
     "For every line in input file execute child actions."},
    {"TWriteToFileAction", "Write to file", "Files and folders", 13,
     "Use action to write to text file."},
    {"TReplaceTextAction", "Replace text", "Files and folders", 64,
     "Replace text in the selected file."},
    {"TFileExistsAction", "File exists", "Files and folders", 49, "Check if file exists."},
    {"TFolderExistsAction", "Folder exists", "Files and folders", 53, "Check if Folder exists."},
    {"TFileSizeAction", "File/folder size", "Files and folders", 63, "Get file/folder size."},
    {"TFileDateAction", "File/folder date", "Files and folders", 63, "Get file/folder date."},
    {"TFileLockedAction", "File locked", "Files and folders", 110, "Check if file is locked."},
    {"TCRCAction", "CRC", "Files and folders", 93, "Calculate CRC"},
    {"TExtractAction", "Extract", "Miscellaneous", 40,
     "Extract drive, path, filename, extension for source text"},
    {"TChangeExtensionAction", "Change extension", "Miscellaneous", 40, "Change file extension"},
};

TEST(SystemRegistration, EveryClassKnownByNameAndListedUnderItsCaption) {
    RegisterSystemActions();
    for (const ClassCase& c : ClassCases) {
        // Adds the class name to every failure message in the loop, since the checks themselves do
        // not say which row they belong to.
        SCOPED_TRACE(c.className);
        // No owner is passed, so the unique_ptr has to delete the object.
        const std::unique_ptr<TComponent> made(CreateComponent(c.className, nullptr));
        auto* action = qobject_cast<TFlowAction*>(made.get());
        // A failed assertion leaves the whole test, so later rows go unchecked; the EXPECT lines
        // let the loop go on.
        ASSERT_TRUE(action);
        EXPECT_STREQ(action->metaObject()->className(), c.className);
        EXPECT_EQ(action->GetCaption(), QString::fromLatin1(c.caption));
        EXPECT_EQ(action->GetCategory(), QString::fromLatin1(c.category));
        EXPECT_EQ(action->GetImageIndex(), c.image);
        EXPECT_EQ(action->GetHint(), QString::fromLatin1(c.hint));
        const int index = ActionRegistry().IndexOf(QString::fromLatin1(c.caption));
        // Guards the Entry call below against a caption that was not found.
        ASSERT_GE(index, 0);
        EXPECT_STREQ(ActionRegistry().Entry(index)->ActionClass->className(), c.className);
    }
}

TEST(SystemRegistration, Descriptions_ShowStoredValuesUnderTheBase) {
    RegisterSystemActions();
    TFlowProject project;
    // Only the change extension action needs this variable, to show that its description expands
    // "%Ext%".
    AddVariable(project, "Ext", Variant(".bak"));
    auto* copy = Add<TCopyFilesAction>(&project, "C", [](TCopyFilesAction* a) {
        // The project has no variable Dir, and the description is expected to show the text
        // exactly as typed.
        a->SetSource("%Dir%*.txt");
        a->SetDestination("/e/");
    });
    auto* folder = Add<TFolderAction>(&project, "F", [](TFolderAction* a) {
        a->SetSource("/x");
        a->SetFolderMode(fmDelete);
    });
    auto* replace = Add<TReplaceTextAction>(&project, "R", [](TReplaceTextAction* a) {
        a->SetFileName("f.txt");
        a->SetFindText("a");
        a->SetReplaceText("b");
        a->SetReplaceMode(rmBetween);
    });
    auto* crc = Add<TCRCAction>(&project, "K");
    auto* change = Add<TChangeExtensionAction>(
        &project, "X", [](TChangeExtensionAction* a) { a->SetNewExtension("%Ext%"); });
    // The qualified call bypasses the override and returns the base text, whose length is then cut
    // from the front of the full description. This works only while each override begins with the
    // base text; the cut itself does not check that.
    auto own = [](const TFlowAction* a) {
        return a->GetDescription().mid(a->TFlowAction::GetDescription().size());
    };
    EXPECT_EQ(own(copy), QStringLiteral("\r\n\r\nSource: %Dir%*.txt\r\nDestination: /e/"));
    // Modes appear as readable words, not as enumerator names: fmDelete becomes "Delete" and,
    // below, rmBetween becomes "Insert between".
    EXPECT_EQ(own(folder), QStringLiteral("\r\n\r\nSource: /x\r\nMode: Delete"));
    EXPECT_EQ(own(replace), QStringLiteral("\r\n\r\nFile f.txt\r\nFind a\r\nReplace with b\r\n"
                                           "Replace mode Insert between"));
    // With nothing set, only the blank line that separates the base text from the details remains.
    EXPECT_EQ(own(crc), QStringLiteral("\r\n\r\n"));
    // The extension as expanded.
    EXPECT_EQ(own(change), QStringLiteral("\r\n\r\nChange file extension to .bak"));
}

TEST(SystemRegistration, ScriptSetsPropertiesAndEnumerationsOfTheClasses) {
    RegisterSystemActions();
    InstallProjectScriptEngine();
    TFlowProject project;
    auto* folder = Add<TFolderAction>(&project, "F");
    auto* replace = Add<TReplaceTextAction>(&project, "R");
    project.SetUseScript(true);
    // The script switches off both actions, which have no real folder or file to work on, so that
    // the run result depends on the script. The Ord line raises an exception unless fmCreate is 0,
    // which turns a shifted enumeration into a failed run.
    project.SetScript(QStringList{
        "begin", "  TFolderAction(ActiveProject.ActionByName('F')).FolderMode := fmDelete;",
        "  TFolderAction(ActiveProject.ActionByName('F')).Source := '';",
        "  TReplaceTextAction(ActiveProject.ActionByName('R')).ReplaceMode := rmDelete;",
        "  TReplaceTextAction(ActiveProject.ActionByName('R')).Enabled := False;",
        "  TFolderAction(ActiveProject.ActionByName('F')).Enabled := False;",
        "  if Ord(fmCreate) <> 0 then ActiveProject.RaiseException('fmCreate');", "end."});
    // Deliberately not an assertion: the test must go on to the next line even when the run fails.
    EXPECT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // The factory is set through a free function and so outlives this project. Clearing it keeps
    // later tests from running with the script engine installed here.
    SetProjectScriptFactory(nullptr);
    // An untouched folder action has fmCreate and an untouched replace action rmReplace, so these
    // values can only have come from the script.
    EXPECT_EQ(folder->FolderMode(), fmDelete);
    EXPECT_EQ(replace->ReplaceMode(), rmDelete);
}

} // namespace
