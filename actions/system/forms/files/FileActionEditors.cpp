/*
 * Builds the editing forms for the file, folder and text file actions. TFileActionEditForm sets
 * the window caption and a bold heading, and each derived constructor then adds its rows below.
 * The first argument of an Add call names the field, and Control and OnFieldChanged find it again
 * by that name. Most forms leave loading and saving to the base class; the write-to-file form
 * converts line ends in its own overrides, and the replace-text form refreshes its dependent row
 * after loading.
 */
#include "FileActionEditors.h"

#include "actions/system/files/ActionReplaceText.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/forms/DMFlow.h"
#include "ui/qzEditorChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The text before the bar is what the user sees, the text after it the pattern that is applied.
const QString AllFilesFilter = QStringLiteral("All Files (*.*)|*.*");

} // namespace

// Translates the caption and heading itself, so derived forms pass plain English text.
TFileActionEditForm::TFileActionEditForm(const QString& caption, const QString& heading,
                                         QWidget* parent)
    : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(caption));
    auto* label = new QLabel(TranslateText(heading), DetailsPage());
    label->setObjectName(QStringLiteral("lHeading"));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    // Position 0 puts the heading above whatever the page already holds, and rows added later by
    // derived constructors stay below it. The cast is unchecked: the details page must have a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(DetailsPage()->layout())->insertWidget(0, label);
}

// ---------------------------------------------------------------- files and folders

TEditorCopyForm::TEditorCopyForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Copy file(s) action"), QStringLiteral("Copy files"),
                          parent) {
    AddFile("Source", QStringLiteral("Source:"), AllFilesFilter);
    AddFolder("Destination", QStringLiteral("Destination:"));
    AddCheck("IncludeSubFolders", QStringLiteral("Include subfolders"));
    AddCheck("Overwrite", QStringLiteral("Overwrite existing"));
    // The copy and delete forms share this field name but word the label for their own operation.
    AddCheck("BreakOnZeroFiles", QStringLiteral("Break if no files are copied"));
}

TEditorDeleteForm::TEditorDeleteForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Delete file(s) action"), QStringLiteral("Delete file(s)"),
                          parent) {
    AddFile("Files", QStringLiteral("File(s):"), AllFilesFilter);
    AddCheck("IncludeSubFolders", QStringLiteral("Include subfolders"));
    AddCheck("BreakOnZeroFiles", QStringLiteral("Break if no files are deleted"));
}

TFilesIteratorEditor::TFilesIteratorEditor(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Files iterator action"), QStringLiteral("Files"),
                          parent) {
    AddFolder("Source", QStringLiteral("Source:"));
    AddCheck("IncludeSubFolders", QStringLiteral("Include subfolders"));
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"));
}

TEditorFolderForm::TEditorFolderForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Folder action"), QStringLiteral("Parameters"), parent) {
    // The message is set on the field that AddFolder returns, since these calls have no argument
    // for it. The rows for text and memo take theirs as a parameter instead.
    AddFolder("Source", QStringLiteral("Folder:")).Required = QStringLiteral("Enter folder.");
    AddChoice("FolderMode", QStringLiteral("Mode:"),
              {QStringLiteral("Create"), QStringLiteral("Delete")});
}

TEditorRenameFileForm::TEditorRenameFileForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Rename file action"), QStringLiteral("Rename file"),
                          parent) {
    AddFile("Source", QStringLiteral("Source:"), AllFilesFilter);
    // The new name uses a file row with the same filter as the source, whereas the folder form
    // below uses folder rows for both.
    AddFile("Destination", QStringLiteral("Destination:"), AllFilesFilter);
    AddCheck("Overwrite", QStringLiteral("Overwrite"));
}

TEditorRenameFolderForm::TEditorRenameFolderForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Rename folder action"), QStringLiteral("Rename folder"),
                          parent) {
    AddFolder("Source", QStringLiteral("Source:"));
    AddFolder("Destination", QStringLiteral("Destination:"));
}

// ---------------------------------------------------------------- text files

TEditorTxtFileIteratorForm::TEditorTxtFileIteratorForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("File iterator action"), QStringLiteral("Parameters"),
                          parent) {
    // Text files come first in the filter, with all files as the second choice.
    AddFile("Source", QStringLiteral("File:"),
            QStringLiteral("Txt Files (*.txt)|*.txt|All Files (*.*)|*.*"));
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"));
}

TEditorWriteToFileForm::TEditorWriteToFileForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Write to file action"), QStringLiteral("Parameters"),
                          parent) {
    AddFile("FileName", QStringLiteral("File name:"), QString()).Required =
        QStringLiteral("Enter file name.");
    // This memo is created by hand instead of through AddMemo, so its popup, row, check, loading
    // and saving are all wired in this class. NoWrap shows each line of the text as one line,
    // however long, with the scroll bars to reach the rest.
    eText = new QPlainTextEdit(DetailsPage());
    eText->setObjectName(QStringLiteral("eText"));
    eText->setLineWrapMode(QPlainTextEdit::NoWrap);
    eText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    eText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    AttachEditorsPopup(eText);
    // The row goes straight into the form layout, so its label is translated here. findChild must
    // find a QFormLayout under the details page, because the result is used without a null check.
    // addRow also gives eText its place among the page's widgets, after the file name row.
    DetailsPage()->findChild<QFormLayout*>()->addRow(TranslateText(QStringLiteral("Text:")), eText);
    // The lambda runs when the input is checked, not now, so it sees the text as it stands at that
    // moment.
    AddCheckStep([this] { CheckMemoText(eText, QStringLiteral("Enter text.")); });
}

void TEditorWriteToFileForm::LoadFromAction() {
    TFileActionEditForm::LoadFromAction();
    QString text = Action()->property("Text").toString();
    // The action stores CRLF line ends while the memo works with LF. "a\r\nb" is shown as "a\nb"
    // and SaveToAction turns it back. The replacement works on a local copy, so loading doesn't
    // alter the action.
    eText->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TEditorWriteToFileForm::SaveToAction() {
    TFileActionEditForm::SaveToAction();
    QString text = eText->toPlainText();
    // toPlainText separates lines with a bare LF, so every line end is written as CRLF. Because
    // the memo's text holds no CRLF, the replacement can't double a carriage return.
    Action()->setProperty("Text", text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

TEditorReplaceTextForm::TEditorReplaceTextForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Replace text action"), QStringLiteral("Parameters"),
                          parent) {
    AddFile("FileName", QStringLiteral("File name:"),
            QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*"))
        .Required = QStringLiteral("Enter file.");
    AddText("FindText", QStringLiteral("Text to find:"), true,
            QStringLiteral("Enter text to find."));
    AddText("ReplaceText", QStringLiteral("Replace with:"), true);
    // The position in this list matters: UpdateEndText and the check below compare the current
    // index with rmBetween. "Insert Between" stands at index 3, so an entry added before it, or a
    // new order, would tie the end text to the wrong mode unless the constants change as well.
    AddChoice("ReplaceMode", QStringLiteral("Replace mode:"),
              {QStringLiteral("Replace"), QStringLiteral("Insert Before"),
               QStringLiteral("Insert After"), QStringLiteral("Insert Between"),
               QStringLiteral("Delete")});
    AddText("EndText", QStringLiteral("Ends with:"), true);
    AddCheck("CaseInsensitive", QStringLiteral("Case insensitive"));
    AddCheck("FindWithRegExpr", QStringLiteral("Find with regular expression"));
    AddCheck("BreakOnNothingReplaced", QStringLiteral("Break if nothing replaced"));
    // The handler ignores the new value it is given; UpdateEndText reads the mode from the combo
    // box itself, so it can also be called from the constructor and after loading.
    OnFieldChanged("ReplaceMode", [this](const QString&) { UpdateEndText(); });
    // Refuses one combination, Insert Between with a regular expression. Both controls stay
    // enabled while editing, so the conflict is caught when the input is checked and the user can
    // resolve it from either side.
    AddCheckStep([this] {
        if (Control<QCheckBox>("FindWithRegExpr")->isChecked() &&
            Control<QComboBox>("ReplaceMode")->currentIndex() == rmBetween)
            ShowErrorAbort(
                TranslateText(QStringLiteral("Insert Between is not supported with regular "
                                             "expression.")));
    });
    // Sets the starting state of the "Ends with:" row, since no change of mode has been reported
    // yet. It must come after the rows are added, because it looks them up by name.
    UpdateEndText();
}

void TEditorReplaceTextForm::LoadFromAction() {
    TFileActionEditForm::LoadFromAction();
    // Done explicitly so that the row matches the loaded mode even if loading leaves the index
    // unchanged and no change is reported.
    UpdateEndText();
}

// Enables the "Ends with:" field and its label for Insert Between and disables them for the other
// modes. The text itself isn't cleared, so it is still there when the user switches to another
// mode and back.
void TEditorReplaceTextForm::UpdateEndText() {
    const bool between = Control<QComboBox>("ReplaceMode")->currentIndex() == rmBetween;
    QWidget* edit = Control<QLineEdit>("EndText");
    edit->setEnabled(between);
    // labelForField returns null when a row has no label, hence the test. The label is switched
    // along with the field so that the whole row looks disabled.
    if (QWidget* label = DetailsPage()->findChild<QFormLayout*>()->labelForField(edit))
        label->setEnabled(between);
}

// ---------------------------------------------------------------- file facts

TEditorFileExistsForm::TEditorFileExistsForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("File exists action"), QStringLiteral("File"), parent) {
    AddFile("FileName", QStringLiteral("File name:"), AllFilesFilter).Required =
        QStringLiteral("Enter file name.");
    // The third argument is the message for a missing variable. The iterator, CRC, extract and
    // change extension forms call AddVariableList without it.
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"), QStringLiteral("Select variable"));
}

TEditorFolderExistsForm::TEditorFolderExistsForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Folder exists action"), QStringLiteral("Folder"),
                          parent) {
    AddFolder("Folder", QStringLiteral("Folder:")).Required = QStringLiteral("Enter folder.");
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"), QStringLiteral("Select variable"));
}

TEditorFileSizeForm::TEditorFileSizeForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("File/folder size action"), QStringLiteral("File"),
                          parent) {
    // The same kind of row as in the file exists form, but the message names folders too.
    AddFile("FileName", QStringLiteral("File name:"), AllFilesFilter).Required =
        QStringLiteral("Enter file/folder name.");
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"), QStringLiteral("Select variable"));
    AddCheck("ResultInMB", QStringLiteral("Result in MB"));
}

TEditorFileDateForm::TEditorFileDateForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("File/folder date action"), QStringLiteral("File"),
                          parent) {
    AddFile("FileName", QStringLiteral("File name:"), AllFilesFilter).Required =
        QStringLiteral("Enter file/folder name.");
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"), QStringLiteral("Select variable"));
}

TFileLockedEditor::TFileLockedEditor(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("File locked action"), QStringLiteral("File"), parent) {
    AddFile("FileName", QStringLiteral("File name:"), AllFilesFilter).Required =
        QStringLiteral("Enter file name.");
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"), QStringLiteral("Select variable"));
}

TCRCEditor::TCRCEditor(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("CRC action"), QStringLiteral("CRC"), parent) {
    AddFile("Source", QStringLiteral("Source"), AllFilesFilter);
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"));
}

TExtractEditor::TExtractEditor(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Extract action"), QStringLiteral("Extract"), parent) {
    // Source is a text row here and in the change extension form, unlike the CRC form's file row,
    // so these two pass no file filter.
    AddText("Source", QStringLiteral("Source"), true);
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"));
    // Offers the parts of a path one at a time; the file name appears twice, with and without its
    // extension.
    AddChoice("Extract", QStringLiteral("Extract:"),
              {QStringLiteral("Drive"), QStringLiteral("Path"),
               QStringLiteral("Filename with extension"), QStringLiteral("Filename"),
               QStringLiteral("Extension")});
}

TChangeExtEditor::TChangeExtEditor(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Change file extension action"), QStringLiteral("Change"),
                          parent) {
    AddText("Source", QStringLiteral("Source"), true);
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"));
    AddText("NewExtension", QStringLiteral("New extension:"), false);
}
