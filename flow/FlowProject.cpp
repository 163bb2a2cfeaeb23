/*
 * Supplies a run with its variables, expressions and messages. Variables live in three lists:
 * system, project and run-time; texts get them by replacing %Name%, expressions also by name
 * through LoadExprVariables. Actions and scripts report through AddSourceMessage, which keeps
 * lines for later readers and hands them to listeners in the main thread. ClearMessages decides
 * whether lines are kept, so it has to come before the messages of a run. Messages may be added
 * and read from different threads under one lock; the variable lists have no lock here.
 */
#include "FlowProject.h"

#include "FlowExprEnvironment.h"
#include "FlowProjectFile.h"
#include "ProjectThread.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzPaths.h"
#include "core/qzTranslate.h"
#include "expr/qzExpr.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>
#include <QSysInfo>

#include <cmath>

IProjectScript::~IProjectScript() = default;

// Created on first use, so a factory registered from another file's static initializer finds the
// object already constructed.
TProjectScriptFactory& ProjectScriptFactory() {
    static TProjectScriptFactory factory;
    return factory;
}

void SetProjectScriptFactory(TProjectScriptFactory factory) {
    ProjectScriptFactory() = std::move(factory);
}

// ---------------------------------------------------------------- TFlowVariable

TFlowVariable::TFlowVariable(TCollection* collection) : TCollectionItem(collection) {}

Variant TFlowVariable::GetValue() const {
    // A getter takes precedence over the stored value, so variables such as Date are worked out
    // anew at every read.
    return m_getter ? m_getter() : m_value;
}

// Gives nullptr for a variable in any other kind of collection; password values are then passed
// through without encoding or decoding.
TFlowProject* TFlowVariable::GetProject() const {
    auto* variables = qobject_cast<TFlowVariables*>(Collection());
    return variables ? variables->Project() : nullptr;
}

// For a persistent variable the default is its current value, which is how that value gets into
// the project file. Passwords are encoded only while the project is being written; at other times
// callers get the plain value.
Variant TFlowVariable::GetDefaultValue() const {
    const TFlowProject* project = m_password ? GetProject() : nullptr;
    const bool writing = project && project->IsWriting();
    if (m_persistent)
        return writing ? EncodePersistentPassword(m_value) : m_value;
    return writing ? EncodePasswordDefault(m_default) : m_default;
}

// The mirror of GetDefaultValue. The persistent and password flags must be set before this is
// called, since they choose the field that is filled and the way the value is decoded.
void TFlowVariable::SetDefaultValue(const Variant& value) {
    const TFlowProject* project = m_password ? GetProject() : nullptr;
    const bool reading = project && project->IsLoading();
    if (m_persistent)
        m_value = reading ? DecodePersistentPassword(value) : value;
    else
        m_default = reading ? DecodePasswordDefault(value) : value;
}

void TFlowVariable::ResetValue() {
    m_value = GetDefaultValue();
}

QString TFlowVariable::LogText(const Variant& value) const {
    // Tested before the type, so a password held as bytes is masked and not previewed.
    if (m_password)
        return QString::fromLatin1(PasswordLogMask);
    // Raw bytes would put control characters and half a picture into the log.
    return value.IsBytes() ? BytesPreview(value.ToBytes()) : value.ToString();
}

TComponent::TStoredRule TFlowVariable::IsStored(const char* propertyName) const {
    // For a persistent variable this tests the current value, so one that holds nothing is left
    // out of the file.
    if (qstrcmp(propertyName, "DefaultValue") == 0)
        return GetDefaultValue().IsEmpty() ? TComponent::TStoredRule::No
                                           : TComponent::TStoredRule::Yes;
    return TComponent::TStoredRule::Default;
}

// ---------------------------------------------------------------- TFlowVariables

TFlowVariables::TFlowVariables(TFlowProject* project) : TCollection(project), m_project(project) {}

TCollectionItem* TFlowVariables::CreateItem() {
    return new TFlowVariable(this);
}

// Letter case is ignored and the first match wins, so a later variable whose name differs only in
// case cannot be reached by name.
TFlowVariable* TFlowVariables::FindByName(const QString& name) const {
    for (int i = 0; i < Count(); ++i) {
        TFlowVariable* v = GetItem(i);
        if (v->VariableName().compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return nullptr;
}

// ---------------------------------------------------------------- TFlowProject

TFlowProject::TFlowProject(QObject* owner)
    : TFlowObject(owner), m_variables(std::make_unique<TFlowVariables>(this)),
      m_systemVariables(std::make_unique<TFlowVariables>(this)),
      m_runtimeVariables(std::make_unique<TFlowVariables>(this)),
      m_expression(std::make_unique<TqzRPNExpr>()) {
    // The environment is shared by all projects; the text, the variables and the context belong to
    // this project's own expression object.
    m_expression->SetEnvironment(FlowExprEnvironment());
    // Bracketed property references resolve against this project's actions.
    m_expression->SetContext(this);
    BuildSystemVariables();
}

TFlowProject::~TFlowProject() {
    // A run still going would use this project: end it first. The run thread hands its end
    // to this (main) thread, so keep the event loop turning while waiting; the thread object
    // may free itself meanwhile.
    const QPointer<TProjectThread> thread(m_runThread);
    // A thread that has already finished is not told to abort, but is still waited for before it
    // is deleted.
    if (thread) {
        if (thread->isRunning()) {
            RequestAbort();
            SetDebugState(dcAbort);
        }
        thread->WaitForEnd();
    }
    // If the thread object freed itself during the wait, the QPointer is null by now and the
    // delete does nothing.
    delete thread.data();
    m_runThread = nullptr;
}

// Counting the listeners lets actions skip the signal cheaply when there are none. Qt calls this
// in the thread that makes the connection, hence the atomic counter.
void TFlowProject::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&TFlowProject::OnActionChanged))
        m_actionChangeWatchers.fetch_add(1, std::memory_order_relaxed);
    TFlowObject::connectNotify(signal);
}

void TFlowProject::disconnectNotify(const QMetaMethod& signal) {
    // Counted down only when the signal is named: a disconnection of every signal of one
    // receiver names none and may leave other receivers, so the count then stays and the
    // signal goes on being emitted. Too high a count costs time, never a missed change.
    if (signal == QMetaMethod::fromSignal(&TFlowProject::OnActionChanged)) {
        int n = m_actionChangeWatchers.load(std::memory_order_relaxed);
        // Keeps the count from falling below 0. With a count of 1 and two threads disconnecting,
        // one exchanges 1 for 0; the other's exchange fails and reloads n as 0, which ends its
        // loop.
        while (n > 0 &&
               !m_actionChangeWatchers.compare_exchange_weak(n, n - 1, std::memory_order_relaxed))
            ;
    }
    TFlowObject::disconnectNotify(signal);
}

QString TFlowProject::GetDisplayName() const {
    if (!m_displayName.isEmpty())
        return m_displayName;
    const QString name = QFileInfo(m_fileName).fileName();
    // Only the last extension is cut: "nightly.copy.xml" becomes "nightly.copy". A project without
    // a file name gets an empty name.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.left(dot) : name;
}

void TFlowProject::SetVariables(TFlowVariables* variables) {
    // The list object itself stays and only takes over the other's contents, so pointers to the
    // list remain valid. Null and the project's own list are ignored.
    if (variables && variables != m_variables.get())
        m_variables->Assign(*variables);
}

// A run-time variable hides a project variable of the same name. System variables are not
// searched, so VariableByName raises for Date unless one of these lists has a variable of that
// name.
TFlowVariable* TFlowProject::FindVariable(const QString& name) const {
    if (TFlowVariable* v = m_runtimeVariables->FindByName(name))
        return v;
    return m_variables->FindByName(name);
}

TFlowVariable* TFlowProject::VariableByName(const QString& name) const {
    TFlowVariable* v = FindVariable(name);
    if (!v)
        throw Exception(
            Format(TranslateText(QStringLiteral("Variable with name %s doesn't exists.")),
                   {Variant(name)}));
    return v;
}

void TFlowProject::ResetVariables() {
    // Pointers to run-time variables must not be kept across this call.
    m_runtimeVariables->Clear();
    for (int i = 0; i < m_variables->Count(); ++i) {
        TFlowVariable* v = m_variables->GetItem(i);
        // Persistent and prompted variables keep the value they hold; the others go back to their
        // default.
        if (!v->Persistent() && !v->Prompt())
            v->ResetValue();
    }
}

void TFlowProject::BuildSystemVariables() {
    m_systemVariables->Clear();
    // Entries with a getter follow the project and the clock; the others keep the value they had
    // when the project was constructed.
    auto add = [this](const char* name, const Variant& value,
                      TFlowVariable::TValueGetter getter = {}) {
        TFlowVariable* v = m_systemVariables->Add();
        v->SetVariableName(QString::fromLatin1(name));
        v->SetValue(value);
        v->SetGetter(std::move(getter));
        v->SetSystem(true);
    };
    add("ProjectDir", Variant(), [this]() {
        // Without a file name there is no project folder, so the text is empty and not built from
        // an empty path.
        if (m_fileName.isEmpty())
            return Variant(QString());
        return Variant(IncludeTrailingPathDelimiter(QFileInfo(m_fileName).absolutePath()));
    });
    add("OrvaneFlowDir", Variant(GetExePath()));
    add("WindowsDir", Variant(SpecialFolderWindows()));
    add("SystemDir", Variant(SpecialFolderSystem()));
    add("AppDataDir", Variant(UserAppDataRoot()));
    add("TempDir", Variant(GetTempDir()));
    add("CurrentUser", Variant(CurrentUserName()));
    add("ComputerName", Variant(QSysInfo::machineHostName()));
    add("Debug", Variant(), [this]() { return Variant(Debugging()); });
    add("Mode", Variant(), [this]() {
        static const char* const names[] = {"GUI", "CMD", "REMOTE", "SERVICE"};
        // The mask keeps the index within the four names: a mode of 5 would read entry 1, "CMD".
        return Variant(QString::fromLatin1(names[int(m_runMode) & 3]));
    });
    add("Date", Variant(), []() { return Variant::FromDateTime(::Date()); });
    add("Time", Variant(), []() { return Variant::FromDateTime(::Time()); });
}

// Flag 1 lists the project variables, 2 the system variables and 3 both; run-time variables are
// not offered. Names and objects run in parallel: with two project variables and a separator, "-"
// stands at index 2 beside a nullptr, and the system variables start at index 3. The separator is
// added whatever the flags say.
void TFlowProject::GetVariableNames(QStringList& names, QList<TFlowVariable*>* objects, int flags,
                                    bool separator) const {
    names.clear();
    if (objects)
        objects->clear();
    auto addAll = [&](const TFlowVariables& variables) {
        for (int i = 0; i < variables.Count(); ++i) {
            names << variables.GetItem(i)->VariableName();
            if (objects)
                objects->append(variables.GetItem(i));
        }
    };
    if (flags & 1)
        addAll(*m_variables);
    if (separator) {
        names << QStringLiteral("-");
        if (objects)
            objects->append(nullptr);
    }
    if (flags & 2)
        addAll(*m_systemVariables);
}

QString TFlowProject::ReplaceVariables(const QString& text) const {
    return ExpandVariables(text, false);
}

// The same expansion with every value passed through LogText, so passwords are masked and bytes
// shortened. Text meant for a log has to come through here and not through ReplaceVariables.
QString TFlowProject::ReplaceVariablesForLog(const QString& text) const {
    return ExpandVariables(text, true);
}

QString TFlowProject::LogText(const QString& variableName, const Variant& value) const {
    // System variables are not found here, so their values are logged as plain text, like those of
    // unknown names.
    const TFlowVariable* variable = FindVariable(variableName);
    return variable ? variable->LogText(value) : value.ToString();
}

QString TFlowProject::ExpandVariables(const QString& text, bool forLog) const {
    if (!text.contains(QLatin1Char('%')))
        return text;
    QString result = text;
    // System variables first, then project variables, then run-time variables; each pass
    // sees what the earlier ones left, so a value holding %Name% is expanded by later passes.
    auto pass = [&result, forLog](const TFlowVariables& variables, bool nullAsEmpty) {
        for (int i = 0; i < variables.Count(); ++i) {
            const TFlowVariable* v = variables.GetItem(i);
            const QString pattern = QLatin1Char('%') + v->VariableName() + QLatin1Char('%');
            // Unlike FindByName, this match is case-sensitive. Order within a list counts too: if
            // A holds "%B%x" and B holds "1", "%A%" becomes "1x" when A comes before B, but stays
            // "%B%x" when B comes first.
            if (!result.contains(pattern))
                continue;
            const Variant value = v->GetValue();
            // Reached only for a name that occurs in the text, so an unused null system variable
            // does no harm. Null project and run-time values go on to the replacement.
            if (value.IsNull() && !nullAsEmpty)
                value.RaiseCastError(TVarType::String);
            result.replace(pattern, forLog ? v->LogText(value) : value.ToString());
        }
    };
    pass(*m_systemVariables, false);
    pass(*m_variables, true);
    pass(*m_runtimeVariables, true);
    return result;
}

void TFlowProject::LoadExprVariables(TqzRPNExpr* expression) const {
    // Values are read at this moment, getters included, so the list has to be loaded again before
    // each evaluation. Run-time variables are not added; an expression reaches them only as
    // %Name%.
    expression->ClearVariables();
    for (const TFlowVariables* variables : {m_variables.get(), m_systemVariables.get()})
        for (int i = 0; i < variables->Count(); ++i) {
            const TFlowVariable* v = variables->GetItem(i);
            expression->AddVariable(v->VariableName(), v->GetValue());
        }
}

Variant TFlowProject::CalcExpression(const QString& text) {
    LoadExprVariables(m_expression.get());
    // %Name% is replaced as text before parsing, so the value becomes part of the expression: with
    // N holding 12, "%N% > 5" is parsed as "12 > 5". The one expression object is reused, and each
    // call replaces the text and variables of the call before.
    m_expression->SetExpression(ReplaceVariables(text));
    m_expression->Prepare();
    return m_expression->GetValue();
}

void TFlowProject::Log(const TFlowAction* action, const QString& text, TMessageType type) {
    // Messages without an action are logged under the name "Project".
    AddSourceMessage(action ? action->DisplayName() : QStringLiteral("Project"), text, type);
}

bool TFlowProject::MessagesWanted() const {
    return m_storeMessages || isSignalConnected(QMetaMethod::fromSignal(&TFlowProject::OnMessage));
}

void TFlowProject::AddSourceMessage(const QString& source, const QString& text, TMessageType type) {
    // Leaves before the line is built when it would be neither kept nor shown.
    if (!MessagesWanted())
        return;
    const QString line = source + QStringLiteral(": ") + text;
    if (m_storeMessages) {
        // The lock ends with this block, before the listeners are called: a handler in the main
        // thread that calls Messages() would otherwise wait for it forever.
        QMutexLocker lock(&m_messagesLock);
        m_messages.append({line, type});
    }
    // The lambda refers to locals of this call, so it depends on RunInMainThread returning only
    // after the lambda has run.
    if (isSignalConnected(QMetaMethod::fromSignal(&TFlowProject::OnMessage)))
        RunInMainThread([&]() { Q_EMIT OnMessage(this, int(type), line); });
}

void TFlowProject::AddMessage(TMessageType type, const QString& text) {
    AddSourceMessage(QStringLiteral("Script"), text, type);
}

void TFlowProject::RaiseException(const QString& text) {
    throw Exception(text);
}

QList<TFlowMessage> TFlowProject::Messages() const {
    QMutexLocker lock(&m_messagesLock);
    // The caller gets its own list and can go through it without the lock while the run adds
    // further messages.
    return m_messages;
}

void TFlowProject::ClearMessages() {
    // Worked out before the lock is taken, so the walk over the tree does not hold up other
    // threads. The answer stays in force until the next call, even if an action that reads
    // messages is added in between.
    const bool store = m_keepMessages || MessagesRead();
    QMutexLocker lock(&m_messagesLock);
    m_messages.clear();
    m_storeMessages = store;
}

bool TFlowProject::MessagesRead() const {
    if (m_history && m_writeLog)
        return true;
    // A std::function, because the lambda has to call itself by name. The walk enters every
    // action, disabled ones included, and stops at the first that reads messages.
    const std::function<bool(const TFlowObject&)> reads = [&reads](const TFlowObject& node) {
        for (const TFlowAction* action : node.GetActionList())
            if (action->ReadsMessages() || reads(*action))
                return true;
        return false;
    };
    return reads(*this);
}

void TFlowProject::GetChildren(const std::function<void(TComponent*)>& proc) const {
    for (TFlowAction* child : GetActionList())
        proc(child);
}
