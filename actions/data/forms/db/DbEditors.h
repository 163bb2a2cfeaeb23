#pragma once

// The editors of the database iterator and select actions. The base iterator editor has the
// pages "Connection" (connection string, "Define", the SQL and "Test"), "Variables" (which
// field goes into which variable) and "Data" (the last test's result); the select editors add
// "Execute SQL". What differs between the ADO, SQLite and connection-kind families (how
// "Define" works and how the test query is opened) is the editor's kind object.

#include "DbEditorKinds.h"
#include "flow/forms/FActionEditFields.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class TDataSetTableModel;
class TNameValueGrid;

class TEditorDbIteratorForm : public TFieldsEditForm, public IDbEditorHost {
    Q_OBJECT
public:
    TEditorDbIteratorForm(const QString& caption, std::unique_ptr<TDbEditorKind> kind,
                          QWidget* parent = nullptr);
    ~TEditorDbIteratorForm() override;

    void LoadFromAction() override;
    void SaveToAction() override;
    void FillVariableLists() override;

    void btnDefineConnectionClick();
    // Opens the kind's test query, shows it on "Data" and lists its fields on "Variables",
    // each with the variable the action's stored lines give it.
    void btnTestClick();

    TDbEditorKind& Kind() const { return *m_kind; }

    // What the kind sees of the editor.
    QWidget* HostWidget() override { return this; }
    QLineEdit* ConnectionStringEdit() override { return eConnectionString; }
    QPlainTextEdit* SqlEdit() override { return eSQL; }
    QString SqlText() const override;
    TFlowProject* HostProject() const override { return Project(); }
    TFlowAction* HostAction() const override { return Action(); }
    void SetConnectionStringCheck(std::function<void(const QString&)> check) override;
    void AddConnectionRow(const QString& label, QWidget* row) override { AddWidgetRow(label, row); }
    TDataSetTableModel* DataSource1() const { return m_dataSource; }

    QLineEdit* eConnectionString = nullptr;
    QPushButton* btnDefineConnection = nullptr;
    QPlainTextEdit* eSQL = nullptr;
    QPushButton* btnTest = nullptr;
    QWidget* tbVariables = nullptr;
    TNameValueGrid* eParameters = nullptr; // "field=variable" lines
    QWidget* tbData = nullptr;
    QTableView* DataGrid = nullptr;

private:
    std::unique_ptr<TDbEditorKind> m_kind;
    TDataSetTableModel* m_dataSource = nullptr;
};

// The base of the select editors: "Execute SQL" on the "Variables" page.
class TEditorDBForm : public TEditorDbIteratorForm {
    Q_OBJECT
public:
    TEditorDBForm(const QString& caption, std::unique_ptr<TDbEditorKind> kind,
                  QWidget* parent = nullptr);
    QCheckBox* cbExecute = nullptr;
};

class TEditorADOIteratorForm : public TEditorDbIteratorForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorADOIteratorForm(QWidget* parent = nullptr);
};

class TEditorADOSelectForm : public TEditorDBForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorADOSelectForm(QWidget* parent = nullptr);
};

class TEditorSQLiteIteratorForm : public TEditorDbIteratorForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorSQLiteIteratorForm(QWidget* parent = nullptr);
};

class TEditorSQLiteSelectForm : public TEditorDBForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorSQLiteSelectForm(QWidget* parent = nullptr);
};

class TEditorOrvaneDatabaseIteratorForm : public TEditorDbIteratorForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorOrvaneDatabaseIteratorForm(QWidget* parent = nullptr);
};

class TEditorOrvaneDatabaseSelectForm : public TEditorDBForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorOrvaneDatabaseSelectForm(QWidget* parent = nullptr);
};

// Registers the editors of the database actions.
void RegisterDbEditors();
