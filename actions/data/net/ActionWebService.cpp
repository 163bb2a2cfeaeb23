/*
 * Fills the parameters of a SOAP function, calls the service and stores its results in project
 * variables. Execute reads one list of "name=value" lines in both directions: for a parameter the
 * right side is a variable name or plain text, for a result it names the variable that receives
 * the value. Parameters and results live in the function object that the action owns, so they must
 * be set up before a run.
 */
#include "ActionWebService.h"

#include "platform/net/NetWait.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

TWebServiceAction::TWebServiceAction(QObject* owner)
    : TFlowAction(owner), m_function(std::make_unique<TSOAPFunction>()),
      m_timeout(DefaultNetTimeout) {}

TWebServiceAction::~TWebServiceAction() = default;

// Splits at the first equals sign, so "a=b=c" gives "b=c" for the name "a". The first matching
// line wins, and lines without an equals sign are skipped.
QString VarToParamsValue(const QStringList& lines, const QString& name) {
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

void TWebServiceAction::Execute() {
    TFlowProject* project = GetProject();
    // A mapping that names a variable sends its value, any other text itself.
    for (int i = 0; i < Parameters()->Count(); ++i) {
        TSOAPParameter* p = Parameters()->Items(i);
        const QString mapping = VarToParamsValue(m_varToParams, p->Name());
        if (TFlowVariable* v = project->FindVariable(mapping))
            p->SetValue(v->GetValue());
        else
            p->SetValue(Variant(mapping));
    }
    m_function->Call(AbortRequestOf(project), m_timeout);
    // A fault ends the run before the results loop, so no variable is changed by a failed call.
    if (!m_function->FaultText.isEmpty())
        throw Exception(
            QString(m_function->FaultText).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    LogExecuted(this, ActionText("Function %s executed.", {FunctionName()}));
    for (int i = 0; i < Results()->Count(); ++i) {
        const TSOAPParameter* r = Results()->Items(i);
        ActionVariable(this, VarToParamsValue(m_varToParams, r->Name()))->SetValue(r->Value());
    }
}

QString TWebServiceAction::GetCaption() const {
    return QStringLiteral("Web service");
}
QString TWebServiceAction::GetCategory() const {
    return QStringLiteral("Internet");
}
QString TWebServiceAction::GetHint() const {
    return QStringLiteral("Execute web service and assign results to variables.");
}
QString TWebServiceAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("Wsdl: %s", {m_wsdl}), ActionText("Function: %s", {FunctionName()})});
}
