/*
 * Gives the file and folder editors their common frame and builds the two editors that test
 * whether a file or a folder exists. TFileActionEditForm sets the caption and a bold heading, and
 * the derived constructors then add their fields beneath it.
 */
#include "FileActionEditors.h"

#include "core/qzTranslate.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString AllFilesFilter = QStringLiteral("All Files (*.*)|*.*");

} // namespace

TFileActionEditForm::TFileActionEditForm(const QString& caption, const QString& heading,
                                         QWidget* parent)
    : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(caption));
    auto* label = new QLabel(TranslateText(heading), DetailsPage());
    label->setObjectName(QStringLiteral("lHeading"));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    // Position 0 keeps the heading above whatever the page already holds. The cast is unchecked:
    // the layout of the details page has to be a QVBoxLayout.
    static_cast<QVBoxLayout*>(DetailsPage()->layout())->insertWidget(0, label);
}

// ---------------------------------------------------------------- file facts

TEditorFileExistsForm::TEditorFileExistsForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("File exists action"), QStringLiteral("File"), parent) {
    // The message is set through the field reference that AddFile returns, in the same statement,
    // so no reference is kept while further fields are added.
    AddFile("FileName", QStringLiteral("File name:"), AllFilesFilter).Required =
        QStringLiteral("Enter file name.");
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"), QStringLiteral("Select variable"));
}

TEditorFolderExistsForm::TEditorFolderExistsForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Folder exists action"), QStringLiteral("Folder"),
                          parent) {
    AddFolder("Folder", QStringLiteral("Folder:")).Required = QStringLiteral("Enter folder.");
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"), QStringLiteral("Select variable"));
}
