#pragma once

// The variable editor: adds or edits one project variable. Action editors use it through
// AddProjectVariable; the designer's project-variables page through EditVariableItem on a
// list of variables that VariablesToListView fills and ListViewToVariables writes back.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFlowProject;
class TFlowVariables;

class TVariableEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TVariableEditForm(QWidget* parent = nullptr);

    bool EditMode() const { return m_editMode; }
    void SetEditMode(bool value) { m_editMode = value; }
    // Lower-cased names already in use (checked in add mode only).
    QStringList& NamesInUse() { return m_names; }

    void btnOkClick();

    QLineEdit* eName = nullptr;
    QLineEdit* eValue = nullptr;
    QCheckBox* cbPersistent = nullptr;
    QCheckBox* cbPrompt = nullptr;
    QCheckBox* cbPassword = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    bool m_editMode = false;
    QStringList m_names;
};

// The add-variable dialog for the project; on OK the variable is appended to it. True when
// a variable was added.
bool AddProjectVariable(TFlowProject* project, QWidget* parent = nullptr);

// Columns of the list of variables: name, value, then "Yes"/"No" for persistent, prompt
// and password.
void SetupVariablesListView(QTreeWidget* listView);
// edit: the selected row is edited; else a row is added. Names of the project's variables
// are refused in add mode when a project is given. True on OK.
bool EditVariableItem(bool edit, QTreeWidget* listView, TFlowProject* project,
                      QWidget* parent = nullptr);
// A row's value as typed; a password variable's row shows only a mask in its value cell.
QString VariableRowValue(const QTreeWidgetItem* row);
void SetVariableRowValue(QTreeWidgetItem* row, const QString& value, bool password);
// Appends one row per variable (the list is not cleared first).
void VariablesToListView(const TFlowVariables* variables, QTreeWidget* listView);
// Empties the collection, then appends one variable per row.
void ListViewToVariables(TFlowVariables* variables, const QTreeWidget* listView);
