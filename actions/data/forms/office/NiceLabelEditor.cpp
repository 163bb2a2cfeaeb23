/*
 * Builds the form of the label-printing action and keeps its variable grid in step with the
 * action. Ordinary fields are loaded and saved by the base form, while the grid travels separately
 * through the NVarsToVar property. The load button replaces the grid's rows with the variable
 * names read from the label file.
 */
#include "NiceLabelEditor.h"

#include "actions/data/forms/DataEditorParts.h"
#include "actions/data/forms/NameValueGrid.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/FlowAction.h"
#include "flow/FlowProject.h"
#include "flow/forms/FActionEdit.h"
#include "platform/labels/LabelFile.h"
#include "platform/labels/LabelJob.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>

namespace {

// The hourglass until the scope ends, also when it ends with an exception.
struct TWaitCursor {
    // Qt stacks override cursors, so each set needs exactly one restore; the destructor supplies
    // it on early returns too.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TEditorNiceLabelForm::TEditorNiceLabelForm(QWidget* parent)
    : TNetEditForm(QStringLiteral("Nice label action"), QStringLiteral("Details"),
                   QStringLiteral("Label"), parent) {
    TEditField& file = AddFile("FileName", QStringLiteral("File name:"),
                               QStringLiteral("Label files (*.glabels)|*.glabels"));
    file.Required = QStringLiteral("Enter file name.");
    file.Control->setObjectName(QStringLiteral("eFileName"));
    AddCheck("Preview", QStringLiteral("Preview"))
        .Control->setObjectName(QStringLiteral("cbPreview"));
    AddEditableList("PrinterName", QStringLiteral("Printer name:"), true)
        .Control->setObjectName(QStringLiteral("ePrinterName"));
    // The list is filled when the form runs its fill steps, not during construction.
    AddFillStep([this] { FillPrinterList(Control<QComboBox>("PrinterName")); });
    AddText("Copies", QStringLiteral("Copies:"), true)
        .Control->setObjectName(QStringLiteral("eCopies"));

    const TVariablesPage page =
        AddVariablesPage(PageControl1, DetailsPage(), QStringLiteral("Nice Label variable"),
                         QStringLiteral("Load variables from label"));
    // The parts of the page are kept in members because loading, saving and the button handler
    // work on the grid later.
    tbVariables = page.Page;
    eVariables = page.Grid;
    btnLoadVariables = page.LoadButton;
    connect(btnLoadVariables, &QPushButton::clicked, this,
            &TEditorNiceLabelForm::btnLoadVariablesClick);
}

void TEditorNiceLabelForm::FillVariableLists() {
    TNetEditForm::FillVariableLists();
    // The grid's pick list is not one of the base form's fields, so it gets its variable names
    // here.
    GetVariableNames(eVariables->PickList(), 1, false);
}

void TEditorNiceLabelForm::LoadFromAction() {
    TNetEditForm::LoadFromAction();
    // The base call does not know the grid. An action must be set before this runs.
    eVariables->SetLines(Action()->property("NVarsToVar").toStringList());
}

void TEditorNiceLabelForm::SaveToAction() {
    TNetEditForm::SaveToAction();
    Action()->setProperty("NVarsToVar", eVariables->Lines());
}

void TEditorNiceLabelForm::btnLoadVariablesClick() {
    // Old rows go first, along with their mappings, so a label that can't be read leaves the grid
    // empty.
    eVariables->setRowCount(0);
    const TWaitCursor wait;
    const QString typed = Field("FileName")->Text();
    const TFlowProject* project = Project();
    // Variables in the name are expanded only when there is a project; otherwise the text is used
    // as typed.
    const QString fileName = project ? project->ReplaceVariables(typed) : typed;
    // A folder or an empty name is turned down here as well as a missing file.
    if (!QFileInfo(fileName).isFile()) {
        ShowError(
            Format(TranslateText(QStringLiteral("Label %s doesn't exists.")), {Variant(fileName)}));
        return;
    }
    try {
        const TLabelFile label(fileName);
        for (const QString& name : label.Variables())
            eVariables->AppendRow(name, QString());
    } catch (const Exception& e) {
        // The first %s takes the file name and the second the reason given by the exception.
        ShowError(Format(TranslateText(QStringLiteral("Label %s can't be opened: %s")),
                         {Variant(fileName), Variant(e.Message())}));
    }
}

void RegisterNiceLabelEditor() {
    RegisterActionEditor("TNiceLabelAction", &TEditorNiceLabelForm::staticMetaObject);
}
