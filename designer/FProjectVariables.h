#pragma once

// The project-variables dialog: a working copy of the project's variables as a list; the
// project changes only when the dialog ends with OK.

#include <QDialog>

class QPushButton;
class QTreeWidget;
class TFlowProject;

class TProjectVariablesForm : public QDialog {
    Q_OBJECT
public:
    explicit TProjectVariablesForm(TFlowProject* project, QWidget* parent = nullptr);

    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnSortClick();
    // Exchanges the selected row with the one above (-1) or below (1); nothing at either end.
    void MoveSelected(int step);
    // Writes the rows back into the project's variables.
    void ListToProject();

    QTreeWidget* eVariables = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnSort = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFlowProject* m_project;
};

// Shows the dialog modally; on OK the rows are written back into the project's variables and
// true is answered (the caller marks the project modified).
bool EditProjectVariables(TFlowProject* project, QWidget* parent = nullptr);
