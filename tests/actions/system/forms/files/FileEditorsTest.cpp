// The editors of the file, folder, text-file and file-fact actions: each loads its action,
// refuses bad input with its message (staying open, the action unchanged) and saves good
// input back.

#include "actions/system/files/ActionCopyFiles.h"
#include "actions/system/files/ActionReplaceText.h"
#include "actions/system/SystemActions.h"
#include "actions/system/forms/files/FileActionEditors.h"
#include "actions/system/forms/SystemEditors.h"
#include "core/Variant.h"
#include "flow/FlowRegistry.h"
#include "flow/forms/FActionEditFields.h"
#include "flow/forms/FlowActionEditors.h"
#include "support/EditorCases.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include <utility>
#include <vector>

namespace {

// Checks the file action editors in two ways: a table of load, type and save cases, and separate
// tests for captions, text conversion, field enabling and painted progress. A table row names an
// action class, the properties set before its editor opens, the values typed, the expected message
// (nullptr when OK is accepted) and the properties the action must hold afterwards. In a refused
// row the last list repeats the old values, which shows that nothing leaked into the action. Saved
// rows also show conversions: a variable loaded as "total" comes back as "Total", and the typed
// "Delete" is stored as "fmDelete".
const TEditorCase Cases[] = {
    {"FileExistsNoFile",
     "TFileExistsAction",
     {{"FileName", "a.txt"}},
     {{"FileName", ""}, {"AssignToVar", "Result"}},
     "Enter file name.",
     {{"FileName", "a.txt"}}},
    {"FileExistsNoVariable",
     "TFileExistsAction",
     {},
     {{"FileName", "a.txt"}, {"AssignToVar", ""}},
     "Select variable",
     {{"FileName", ""}}},
    {"FileExistsSaved",
     "TFileExistsAction",
     {{"AssignToVar", "total"}},
     {{"FileName", "/d/a b.txt"}},
     nullptr,
     {{"FileName", "/d/a b.txt"}, {"AssignToVar", "Total"}}},
    {"FolderExistsNoFolder",
     "TFolderExistsAction",
     {},
     {{"Folder", ""}, {"AssignToVar", "Result"}},
     "Enter folder.",
     {}},
    {"FolderExistsNoVariable",
     "TFolderExistsAction",
     {{"AssignToVar", "Unknown"}},
     {{"Folder", "/d"}},
     "Select variable",
     {{"Folder", ""}, {"AssignToVar", "Unknown"}}},
    {"CopyNoChecks",
     "TCopyFilesAction",
     {{"Source", "/d/*.txt"}, {"Overwrite", true}},
     {{"Source", ""}, {"Destination", ""}, {"IncludeSubFolders", "True"}},
     nullptr,
     {{"Source", ""}, {"Overwrite", "true"}, {"IncludeSubFolders", "true"}}},
    {"DeleteSaved",
     "TDeleteFilesAction",
     {{"Files", "/d/*.bak"}},
     {{"BreakOnZeroFiles", "True"}},
     nullptr,
     {{"Files", "/d/*.bak"}, {"BreakOnZeroFiles", "true"}}},
    {"FilesIteratorSaved",
     "TFilesIteratorAction",
     {},
     {{"Source", "/d/*"}, {"AssignToVar", "Result"}},
     nullptr,
     {{"Source", "/d/*"}, {"AssignToVar", "Result"}}},
    {"FolderEmpty", "TFolderAction", {}, {{"Source", ""}}, "Enter folder.", {}},
    {"FolderDelete",
     "TFolderAction",
     {{"Source", "/x"}},
     {{"FolderMode", "Delete"}},
     nullptr,
     {{"FolderMode", "fmDelete"}}},
    {"RenameFileSaved",
     "TRenameFileAction",
     {},
     {{"Source", "a"}, {"Destination", "b"}, {"Overwrite", "True"}},
     nullptr,
     {{"Destination", "b"}, {"Overwrite", "true"}}},
    {"RenameFolderSaved",
     "TRenameFolderAction",
     {},
     {{"Source", "/a"}, {"Destination", "/b"}},
     nullptr,
     {{"Destination", "/b"}}},
    {"TxtIteratorSaved",
     "TTxtFileIteratorAction",
     {},
     {{"Source", "in.txt"}, {"AssignToVar", "Result"}},
     nullptr,
     {{"Source", "in.txt"}, {"AssignToVar", "Result"}}},
    {"WriteNoFile", "TWriteToFileAction", {}, {{"FileName", ""}}, "Enter file name.", {}},
    {"WriteNoText",
     "TWriteToFileAction",
     {},
     {{"FileName", "out.txt"}},
     "Enter text.",
     {{"FileName", ""}}},
    {"ReplaceNoFile", "TReplaceTextAction", {}, {{"FindText", "a"}}, "Enter file.", {}},
    {"ReplaceNoFind", "TReplaceTextAction", {}, {{"FileName", "f.txt"}}, "Enter text to find.", {}},
    {"ReplaceRegExprBetween",
     "TReplaceTextAction",
     {},
     {{"FileName", "f.txt"},
      {"FindText", "a+"},
      {"ReplaceMode", "Insert Between"},
      {"FindWithRegExpr", "True"}},
     "Insert Between is not supported with regular expression.",
     {{"FileName", ""}, {"ReplaceMode", "rmReplace"}}},
    {"ReplaceSaved",
     "TReplaceTextAction",
     {},
     {{"FileName", "f.txt"},
      {"FindText", "a"},
      {"ReplaceText", "b"},
      {"ReplaceMode", "Insert Between"},
      {"EndText", "]"},
      {"CaseInsensitive", "True"}},
     nullptr,
     {{"ReplaceMode", "rmBetween"}, {"EndText", "]"}, {"CaseInsensitive", "true"}}},
    {"SizeNoFile",
     "TFileSizeAction",
     {},
     {{"FileName", ""}, {"AssignToVar", "Result"}},
     "Enter file/folder name.",
     {}},
    {"SizeSaved",
     "TFileSizeAction",
     {},
     {{"FileName", "/d"}, {"AssignToVar", "Result"}, {"ResultInMB", "True"}},
     nullptr,
     {{"ResultInMB", "true"}}},
    {"DateNoVariable", "TFileDateAction", {}, {{"FileName", "/d"}}, "Select variable", {}},
    {"LockedNoFile", "TFileLockedAction", {}, {{"AssignToVar", "Result"}}, "Enter file name.", {}},
    {"CRCNoChecks", "TCRCAction", {}, {}, nullptr, {{"Source", ""}, {"AssignToVar", ""}}},
    {"ExtractSaved",
     "TExtractAction",
     {},
     {{"Source", "/a/b.c"}, {"Extract", "Filename with extension"}},
     nullptr,
     {{"Extract", "etFilenameExt"}}},
    {"ChangeExtSaved",
     "TChangeExtensionAction",
     {},
     {{"Source", "/a/b.c"}, {"NewExtension", ".d"}},
     nullptr,
     {{"NewExtension", ".d"}}},
};

// Serves both the TEST_P table run and the TEST_F tests below. GoogleTest sees these as two
// suites, Editors/FileEditors and FileEditors, and GetParam() may be called only in the first, as
// a TEST_F has no parameter.
class FileEditors : public ::testing::TestWithParam<TEditorCase> {
protected:
    // Runs once per suite, so a full run of this program registers everything twice, and the
    // registration calls have to tolerate that.
    static void SetUpTestSuite() {
        RegisterSystemActions();
        // CopyProgress_BarAndFileWhileRunningNothingWhenIdle counts drawn bars, so it depends on
        // this call although it opens no editor.
        RegisterFlowActionEditors(); // installs the progress bar painter
        RegisterSystemEditors();
    }
};

TEST_P(FileEditors, LoadsRefusesOrSaves) {
    CheckEditorCase(GetParam());
}

// The lambda turns the Name of a row into the test name, for example
// Editors/FileEditors.LoadsRefusesOrSaves/SizeSaved. GoogleTest requires these names to be unique
// and made of letters, digits and underscores, so a new row has to keep to that.
INSTANTIATE_TEST_SUITE_P(Editors, FileEditors, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Covers what the table does not look at: the window title, the heading label and the number of
// pages. A new action class needs a row here as well as its cases above.
TEST_F(FileEditors, EveryActionHasItsEditorCaptionAndHeading) {
    const struct {
        const char* Class;
        const char* Caption;
        const char* Heading;
    } kinds[] = {
        {"TCopyFilesAction", "Copy file(s) action", "Copy files"},
        {"TDeleteFilesAction", "Delete file(s) action", "Delete file(s)"},
        {"TFilesIteratorAction", "Files iterator action", "Files"},
        {"TFolderAction", "Folder action", "Parameters"},
        {"TRenameFileAction", "Rename file action", "Rename file"},
        {"TRenameFolderAction", "Rename folder action", "Rename folder"},
        {"TTxtFileIteratorAction", "File iterator action", "Parameters"},
        {"TWriteToFileAction", "Write to file action", "Parameters"},
        {"TReplaceTextAction", "Replace text action", "Parameters"},
        {"TFileExistsAction", "File exists action", "File"},
        {"TFolderExistsAction", "Folder exists action", "Folder"},
        {"TFileSizeAction", "File/folder size action", "File"},
        {"TFileDateAction", "File/folder date action", "File"},
        {"TFileLockedAction", "File locked action", "File"},
        {"TCRCAction", "CRC action", "CRC"},
        {"TExtractAction", "Extract action", "Extract"},
        {"TChangeExtensionAction", "Change file extension action", "Change"},
    };
    for (const auto& k : kinds) {
        // No project takes this action, so the unique_ptr owns it. It is declared before the form
        // and is therefore destroyed after it, which keeps the action alive as long as its editor.
        std::unique_ptr<TFlowAction> action(
            static_cast<TFlowAction*>(CreateComponent(QString::fromLatin1(k.Class), nullptr)));
        // The ASSERT checks end the whole test at the first class without an action, editor or
        // heading, because the lines after them use the pointer. The EXPECT checks let the
        // remaining classes run.
        ASSERT_NE(action, nullptr) << k.Class;
        std::unique_ptr<TActionEditForm> form(CreateActionEditor(action.get()));
        ASSERT_NE(form, nullptr) << k.Class;
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(k.Caption)) << k.Class;
        // The label is found by its object name, so renaming lHeading in the form breaks this
        // lookup without a compile error.
        auto* heading = form->findChild<QLabel*>(QStringLiteral("lHeading"));
        ASSERT_NE(heading, nullptr) << k.Class;
        EXPECT_EQ(heading->text(), QString::fromUtf8(k.Heading)) << k.Class;
        EXPECT_EQ(form->PageControl1->count(), 3) << k.Class;
    }
}

// A QPlainTextEdit hands out its text with "\n" between lines, while the action stores "\r\n". The
// test follows both directions: loading "one\r\ntwo" shows "one\ntwo", and typing "a\nb\n" saves
// "a\r\nb\r\n".
TEST_F(FileEditors, WriteToFile_MemoKeepsTheTextAsTypedWithCRLF) {
    TInteractionScope boxes;
    TFlowProject project;
    auto* write = static_cast<TFlowAction*>(CreateComponent("TWriteToFileAction", nullptr));
    write->SetDisplayName(QStringLiteral("W1"));
    write->setProperty("FileName", QStringLiteral("out.txt"));
    write->setProperty("Text", QStringLiteral("one\r\ntwo"));
    project.AddAction(write);
    // Declared after the project, so the editor is destroyed first, while the action it edits
    // still exists.
    std::unique_ptr<TActionEditForm> editor(CreateActionEditor(write));
    auto* form = qobject_cast<TEditorWriteToFileForm*>(editor.get());
    ASSERT_NE(form, nullptr);
    form->PrepareEdit();
    form->show();
    EXPECT_EQ(form->eText->toPlainText(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(form->eText->lineWrapMode(), QPlainTextEdit::NoWrap);
    // The text ends in a line break on purpose: saving must neither drop it nor add another one.
    form->eText->setPlainText(QStringLiteral("a\nb\n"));
    form->btnOk->click();
    // A refused OK would leave its reason in boxes, so the collected messages are printed with the
    // failure.
    ASSERT_EQ(form->result(), QDialog::Accepted) << boxes->Messages.join('|').toStdString();
    EXPECT_EQ(write->property("Text").toString(), QStringLiteral("a\r\nb\r\n"));
}

// EndText matters just for rmBetween. The test loads that mode, so the field starts enabled, and
// then switches to rmDelete to see the field and its label go grey together.
TEST_F(FileEditors, ReplaceText_EndsWithOnlyForInsertBetween) {
    TFlowProject project;
    auto* replace = static_cast<TFlowAction*>(CreateComponent("TReplaceTextAction", nullptr));
    replace->SetDisplayName(QStringLiteral("R1"));
    // The mode is set as a number and later compared with the combo box index, so the entries of
    // the list must stand in the order of the enum values.
    replace->setProperty("ReplaceMode", int(rmBetween));
    project.AddAction(replace);
    std::unique_ptr<TActionEditForm> editor(CreateActionEditor(replace));
    auto* form = dynamic_cast<TFieldsEditForm*>(editor.get());
    form->PrepareEdit();
    form->show();
    auto* endText = form->Control<QLineEdit>("EndText");
    auto* mode = form->Control<QComboBox>("ReplaceMode");
    // The label is reached through the form layout that pairs it with its field.
    auto* label = form->DetailsPage()->findChild<QFormLayout*>()->labelForField(endText);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(mode->currentIndex(), int(rmBetween));
    EXPECT_TRUE(endText->isEnabled());
    EXPECT_TRUE(label->isEnabled());
    // Changing the index in code emits the same change signal as a choice by the user, so the
    // enabling logic runs without a simulated click.
    mode->setCurrentIndex(int(rmDelete));
    EXPECT_FALSE(endText->isEnabled());
    EXPECT_FALSE(label->isEnabled());
}

// Runs a real copy of two files and records the file name, the percentage and a painted cell at
// each change notice. Afterwards the same cell must stay blank.
TEST_F(FileEditors, CopyProgress_BarAndFileWhileRunningNothingWhenIdle) {
    const QString dir = TestScratchDir() + QStringLiteral("/progress/");
    QDir().mkpath(dir + "in");
    // Two files make the shares easy to predict: 0 of 2 done is 0 percent, 1 of 2 is 50 percent.
    for (const char* name : {"a.txt", "b.txt"}) {
        QFile file(dir + "in/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    TFlowProject project;
    auto* copy = static_cast<TCopyFilesAction*>(CreateComponent("TCopyFilesAction", nullptr));
    copy->SetEnabled(true);
    copy->SetDisplayName(QStringLiteral("Copy1"));
    copy->SetSource(dir + "in/*.txt");
    copy->SetDestination(dir + "out/");
    project.AddAction(copy);
    // Paints the progress cell onto a fresh white image, so a pixel that is not white was drawn by
    // PaintProgress in this very call.
    auto paint = [&] {
        QImage image(300, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        copy->PaintProgress(&painter, image.rect());
        // Painting has to be finished before the image leaves the lambda.
        painter.end();
        return image;
    };
    QStringList texts;
    QList<int> percents;
    int painted = 0;
    // The action passed by the signal is ignored because the project holds just this one. Both
    // lists grow in the same call, so one index fits texts and percents alike.
    QObject::connect(&project, &TFlowProject::OnActionChanged, [&](TFlowAction*) {
        texts << copy->CurrentFile();
        percents << copy->Percent();
        // The frame of the bar is drawn in green once the cell shows progress.
        if (paint().pixel(1, 1) != QColor(Qt::white).rgb())
            ++painted;
    });
    // Makes Start return after the run has ended, so the result and the recorded lists are
    // complete when they are checked below.
    project.SetSynchronous(true);
    project.PrepareRun();
    project.Start();
    ASSERT_EQ(project.LastResult(), rrSuccess);
    // From the search on, each file with the share done before it.
    const qsizetype at = texts.indexOf(QStringLiteral("Enumerating files"));
    // indexOf gives -1 when the text was never seen, and this stops the test before that is used
    // as an index.
    ASSERT_GE(at, 0);
    // Guarantees entries for the search, the first file, the second file and at least one later
    // notice, which is the one expected to have an empty file name.
    ASSERT_GE(texts.size(), at + 4);
    EXPECT_TRUE(texts.at(at + 1).startsWith(dir + "in/"));
    EXPECT_EQ(percents.at(at + 1), 0);
    EXPECT_EQ(percents.at(at + 2), 50);
    EXPECT_TRUE(texts.at(texts.size() - 1).isEmpty());
    // A lower bound, since the number of change notices is not fixed here.
    EXPECT_GE(painted, 3);
    // Idle: nothing of its own.
    EXPECT_EQ(paint().pixel(1, 1), QColor(Qt::white).rgb());
}

} // namespace
