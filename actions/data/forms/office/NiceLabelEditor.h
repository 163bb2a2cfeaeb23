#pragma once

// The editor of the label-printing action: the label file, preview or print, the printer and
// the number of copies, and a page that maps the label's variables to project variables.

#include "actions/data/forms/net/HttpTcpEditors.h"

class QPushButton;
class TNameValueGrid;

class TEditorNiceLabelForm : public TNetEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorNiceLabelForm(QWidget* parent = nullptr);

    void LoadFromAction() override;
    void SaveToAction() override;
    void FillVariableLists() override;

    // Lists the variables of the label the file name names (after %Name% expansion), each
    // with an empty value; a missing or unreadable label is shown as an error.
    void btnLoadVariablesClick();

    QWidget* tbVariables = nullptr;
    TNameValueGrid* eVariables = nullptr;
    QPushButton* btnLoadVariables = nullptr;
};

void RegisterNiceLabelEditor();
