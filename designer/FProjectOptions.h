#pragma once

// The project-options dialog: the project's display name and its three switches.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TFlowProject;

class TProjectOptionsForm : public QDialog {
    Q_OBJECT
public:
    // Shows the project's values; they are stored back only by OK.
    explicit TProjectOptionsForm(TFlowProject* project, QWidget* parent = nullptr);

    void btnOkClick();

    QLineEdit* eDisplayName = nullptr;
    QCheckBox* cbUseScript = nullptr;
    QCheckBox* cbHistory = nullptr;
    QCheckBox* cbWriteLog = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TFlowProject* m_project;
};

// Shows the dialog modally; true when OK stored the values (the caller marks the project
// modified).
bool EditProjectOptions(TFlowProject* project, QWidget* parent = nullptr);
