#pragma once

// Calls one operation of a SOAP web service and copies its results into project variables.
// The operation, its parameters and its endpoint come from a WSDL once, in the editor; a run
// reads no WSDL.

#include "flow/FlowAction.h"
#include "platform/net/qzSOAPClasses.h"

#include <memory>

// The value part of the "name=value" line of that name (ignoring case); empty when none.
QString VarToParamsValue(const QStringList& lines, const QString& name);

class TWebServiceAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "Wsdl, FunctionName: String; URL: WideString; VarToParams: TStrings")
    Q_PROPERTY(QString Wsdl READ Wsdl WRITE SetWsdl)
    Q_PROPERTY(QString FunctionName READ FunctionName WRITE SetFunctionName)
    Q_PROPERTY(TSOAPParameters* Parameters READ Parameters)
    Q_PROPERTY(TSOAPParameters* Results READ Results)
    Q_PROPERTY(QString SoapMethNS READ SoapMethNS WRITE SetSoapMethNS)
    Q_PROPERTY(QString SoapAction READ SoapAction WRITE SetSoapAction)
    Q_PROPERTY(QString URL READ URL WRITE SetURL)
    Q_PROPERTY(QStringList VarToParams READ VarToParams WRITE SetVarToParams)
public:
    Q_INVOKABLE explicit TWebServiceAction(QObject* owner = nullptr);
    ~TWebServiceAction() override;

    QString Wsdl() const { return m_wsdl; }
    void SetWsdl(const QString& text) { m_wsdl = text; }
    QString FunctionName() const { return m_function->FunctionName; }
    void SetFunctionName(const QString& name) { m_function->FunctionName = name; }
    TSOAPParameters* Parameters() const { return m_function->Parameters(); }
    TSOAPParameters* Results() const { return m_function->Results(); }
    QString SoapMethNS() const { return m_function->SoapMethNS; }
    void SetSoapMethNS(const QString& text) { m_function->SoapMethNS = text; }
    QString SoapAction() const { return m_function->SoapAction; }
    void SetSoapAction(const QString& text) { m_function->SoapAction = text; }
    QString URL() const { return m_function->URL; }
    void SetURL(const QString& text) { m_function->URL = text; }
    QStringList VarToParams() const { return m_varToParams; }
    void SetVarToParams(const QStringList& lines) { m_varToParams = lines; }
    TSOAPFunction* Function() const { return m_function.get(); }

    // Milliseconds the call waits for a sign of life of the service.
    int Timeout() const { return m_timeout; }
    void SetTimeout(int milliseconds) { m_timeout = milliseconds; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 29; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_wsdl;
    std::unique_ptr<TSOAPFunction> m_function;
    QStringList m_varToParams;
    int m_timeout;
};
