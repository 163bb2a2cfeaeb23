#pragma once

// The editor of the report action: the template, what to do with it (print, PDF, preview),
// the printer and the PDF file, and a page that maps the template's variables to project
// variables, listed on request by the report library itself.

#include "actions/data/forms/net/HttpTcpEditors.h"

class QPushButton;
class TNameValueGrid;

class TEditorOrvaneReportForm : public TNetEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorOrvaneReportForm(QWidget* parent = nullptr);

    void LoadFromAction() override;
    void SaveToAction() override;
    void FillVariableLists() override;

    // Lists the template's input variables, each with an empty value, as the report library
    // reads them from the file name as typed; without the library or the template the grid
    // stays empty.
    void btnLoadVariablesClick();

    QWidget* tbVariables = nullptr;
    TNameValueGrid* eVariables = nullptr;
    QPushButton* btnLoadVariables = nullptr;
};

void RegisterOrvaneReportEditor();
