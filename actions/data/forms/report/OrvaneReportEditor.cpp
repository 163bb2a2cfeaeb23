/*
 * Builds the form of the report action, with fields handled by the base form and a grid of
 * variable mappings carried separately in the NVarsToVar property. The load button opens the
 * report through the viewer library and lists the variable names it reports, each with an empty
 * mapping.
 */
#include "OrvaneReportEditor.h"

#include "actions/data/forms/DataEditorParts.h"
#include "actions/data/forms/NameValueGrid.h"
#include "actions/data/report/OQViewerLibrary.h"
#include "core/qzExceptions.h"
#include "core/qzTranslate.h"
#include "flow/FlowAction.h"
#include "flow/forms/FActionEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QMutexLocker>
#include <QPushButton>

TEditorOrvaneReportForm::TEditorOrvaneReportForm(QWidget* parent)
    : TNetEditForm(QStringLiteral("Orvane Report action"), QStringLiteral("Details"),
                   QStringLiteral("Report"), parent) {
    TEditField& file = AddFile("FileName", QStringLiteral("File name:"),
                               QStringLiteral("Orvane Reportl files (*.oq)|*.oq"));
    file.Required = QStringLiteral("Enter file name.");
    file.Control->setObjectName(QStringLiteral("eFileName"));
    AddChoice("Action", QStringLiteral("Action:"),
              {QStringLiteral("Print"), QStringLiteral("Export to PDF"), QStringLiteral("Preview")})
        .Control->setObjectName(QStringLiteral("eAction"));
    AddEditableList("PrinterName", QStringLiteral("Printer name:"), true)
        .Control->setObjectName(QStringLiteral("ePrinterName"));
    // Runs with the form's fill steps, after the combo box has been created above.
    AddFillStep([this] { FillPrinterList(Control<QComboBox>("PrinterName")); });
    AddFile("Pdf", QStringLiteral("Pdf:"), QStringLiteral("PDF documents (*.pdf)|*.pdf"))
        .Control->setObjectName(QStringLiteral("ePdf"));

    const TVariablesPage page =
        AddVariablesPage(PageControl1, DetailsPage(), QStringLiteral("Orvane Report variable"),
                         QStringLiteral("Load variables from report"));
    tbVariables = page.Page;
    eVariables = page.Grid;
    btnLoadVariables = page.LoadButton;
    connect(btnLoadVariables, &QPushButton::clicked, this,
            &TEditorOrvaneReportForm::btnLoadVariablesClick);
}

void TEditorOrvaneReportForm::FillVariableLists() {
    TNetEditForm::FillVariableLists();
    // Gives the grid's own pick list the variable names, which the base call does not do.
    GetVariableNames(eVariables->PickList(), 1, false);
}

void TEditorOrvaneReportForm::LoadFromAction() {
    TNetEditForm::LoadFromAction();
    // The grid is no field of the base form, so its lines are copied here; an action has to be
    // set.
    eVariables->SetLines(Action()->property("NVarsToVar").toStringList());
}

void TEditorOrvaneReportForm::SaveToAction() {
    TNetEditForm::SaveToAction();
    Action()->setProperty("NVarsToVar", eVariables->Lines());
}

void TEditorOrvaneReportForm::btnLoadVariablesClick() {
    // The former mappings are dropped before reading, so the grid stays empty if nothing can be
    // listed.
    eVariables->setRowCount(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Declared outside the try block, so that after an exception the code below just finds no
    // names to add.
    QStringList names;
    try {
        TOQViewerLibrary library;
        library.Load({QStringLiteral("OpenTemplate"), QStringLiteral("CloseTemplate"),
                      QStringLiteral("EnumVariables")});
        // Holds the lock over open, enumerate and close, so that another user of the same lock
        // can't come in between. It is released before the library object is destroyed and before
        // the grid is filled.
        const QMutexLocker lock(&TOQViewerLibrary::SequenceLock());
        // Zero means the template was opened; with another result the list stays empty and no
        // message appears.
        if (library.OpenTemplate(Field("FileName")->Text()) == 0)
            names = library.EnumVariables();
        library.CloseTemplate();
    } catch (const Exception&) {
        // No library, or one without these calls: nothing to list.
    }
    // Reached after success and after a caught Exception, so the cursor set above is taken back in
    // both cases.
    QApplication::restoreOverrideCursor();
    for (const QString& name : names)
        eVariables->AppendRow(name, QString());
}

void RegisterOrvaneReportEditor() {
    RegisterActionEditor("TOrvaneReportAction", &TEditorOrvaneReportForm::staticMetaObject);
}
