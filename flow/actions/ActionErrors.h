/*
 * Declares the actions that catch, raise and end things in a run, plus one that exports its
 * messages. Try, Catch and Finally are containers and so hold child actions; the others derive
 * from TFlowAction directly. What can be set on an action is a Qt property with a plain field
 * behind it, and the ScriptProperties text lists the same names for scripts. Execute does the work
 * of an action, while the caption, hint, image and description overrides are const queries about
 * it.
 */
#pragma once

// Error handling and run control: Try, Catch, Finally, Raise exception, Stop, Abort and
// Export log.

#include "flow/FlowAction.h"

// Named below only as a reference parameter, so a forward declaration is enough here.
class TFlowProject;

// ErrorMsg is an outcome of the run and not a setting: the property has no WRITE, is marked STORED
// false, and the script text lists it as read.
class TTryAction : public TFlowActionContainer {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "ErrorMsg: String read")
    Q_PROPERTY(QString ErrorMsg READ ErrorMsg STORED false)
public:
    // Q_INVOKABLE lets Qt's meta-object system build the action from its class alone; a new action
    // type needs the same mark on its constructor to be creatable that way.
    Q_INVOKABLE explicit TTryAction(QObject* owner = nullptr);

    // The message caught by the last run; kept until the Try runs again.
    QString ErrorMsg() const { return m_errorMsg; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 80; }
    QString GetHint() const override;

private:
    QString m_errorMsg;
};

class TCatchAction : public TFlowActionContainer {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "AssignToVar: String")
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TCatchAction(QObject* owner = nullptr);

    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 81; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_assignToVar;
};

class TFinallyAction : public TFlowActionContainer {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFinallyAction(QObject* owner = nullptr);

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 82; }
    QString GetHint() const override;
};

class TRaiseExceptionAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "ErrorMsg: String")
    Q_PROPERTY(QString ErrorMsg READ ErrorMsg WRITE SetErrorMsg)
public:
    Q_INVOKABLE explicit TRaiseExceptionAction(QObject* owner = nullptr);

    QString ErrorMsg() const { return m_errorMsg; }
    void SetErrorMsg(const QString& text) { m_errorMsg = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 1; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_errorMsg;
};

// Abort has no properties and no fields, so two instances differ only in what the base class
// holds.
class TAbortAction : public TFlowAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TAbortAction(QObject* owner = nullptr);

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    // Raise exception returns the same index, so an image does not identify an action type.
    int GetImageIndex() const override { return 1; }
    QString GetHint() const override;
    QString GetDescription() const override;
};

class TStopAction : public TFlowAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TStopAction(QObject* owner = nullptr);

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 16; }
    QString GetHint() const override;
    QString GetDescription() const override;
};

// Unlike the six other actions here, this one does not override GetCategory and so takes the
// category of its base.
class TExportLogAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "AssignToVar: String; ExportVariables: Boolean")
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
    Q_PROPERTY(bool ExportVariables READ ExportVariables WRITE SetExportVariables)
public:
    Q_INVOKABLE explicit TExportLogAction(QObject* owner = nullptr);

    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }
    bool ExportVariables() const { return m_exportVariables; }
    void SetExportVariables(bool value) { m_exportVariables = value; }

    void Execute() override;
    bool ReadsMessages() const override { return true; }
    QString GetCaption() const override;
    int GetImageIndex() const override { return 83; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_assignToVar;
    // Off by default, so an action left as created asks for the messages without the variable
    // lines.
    bool m_exportVariables = false;
};

// The run's messages so far, one line each with a seven-character prefix by type, and with
// variables a separator line and "Name=value" for every project and run-time variable.
QString ExportLogText(const TFlowProject& project, bool exportVariables);
