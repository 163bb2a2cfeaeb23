#pragma once

// What the families of database editors (ADO, SQLite, the system's connection kinds) do each
// their own way: "Define", opening the test query, and what they keep beside the stored
// properties. The editor forms reach them through this header only, which names no dataset
// type: the editor field kinds and the dataset field kinds share a name.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QWidget;
class TConnection;
class TDataSet;
class TFlowAction;
class TFlowProject;

// What a kind sees of its editor.
class IDbEditorHost {
public:
    virtual ~IDbEditorHost();
    virtual QWidget* HostWidget() = 0;
    virtual QLineEdit* ConnectionStringEdit() = 0;
    virtual QPlainTextEdit* SqlEdit() = 0;
    // The SQL editor's lines joined by CR LF, as the action stores them.
    virtual QString SqlText() const = 0;
    virtual TFlowProject* HostProject() const = 0;
    virtual TFlowAction* HostAction() const = 0;
    // A row of the "Connection" page below the connection string.
    virtual void AddConnectionRow(const QString& label, QWidget* row) = 0;
    // A check of the connection string's text, run when it is saved (may raise).
    virtual void SetConnectionStringCheck(std::function<void(const QString&)> check) = 0;
};

class TDbEditorKind {
public:
    virtual ~TDbEditorKind();
    // After the form is built.
    virtual void Setup(IDbEditorHost& /*host*/) {}
    virtual void Define(IDbEditorHost& host) = 0;
    // Opens the query of the editor's texts (connection string expanded, parameters from the
    // project's variables); the kind keeps it until the next test or until it goes.
    virtual TDataSet* OpenTest(IDbEditorHost& host) = 0;
    // After the base load and the base save.
    virtual void Loaded(IDbEditorHost& /*host*/) {}
    virtual void Saved(IDbEditorHost& /*host*/) {}
    // The connection the editor works on, for the kinds that keep one.
    virtual TConnection* WorkingCopy() const { return nullptr; }
    // What the SQL proposal offers at the caret; empty when nothing fits.
    virtual QStringList CompletionItems(IDbEditorHost& /*host*/) { return {}; }
};

// ADO: "Define" edits the connection string last tested in this editor as text (no data-link
// dialog exists here); withTimeout adds the "Timeout" box of the select.
std::unique_ptr<TDbEditorKind> NewAdoEditorKind(bool withTimeout);
// SQLite: "Define" picks the database file.
std::unique_ptr<TDbEditorKind> NewSQLiteEditorKind();
// The system's connection kinds: the editor works on a copy of the action's connection, which
// "Define" replaces through the define-connection dialog and the save hands back; the SQL
// editor proposes table names, and after "table." that table's fields.
std::unique_ptr<TDbEditorKind> NewOrvaneEditorKind();

QStringList DataSetFieldNames(const TDataSet& dataSet);
