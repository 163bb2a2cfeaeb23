/*
 * Runs the branching steps of a flow, which pass their outcomes to each other through stored
 * fields. If keeps its truth value for an Else right after it. Switch checks its children, clears
 * its match flag, evaluates its expression once and then runs them; a Case compares its text with
 * that result and raises the flag on a match, and a closing Else runs its children only while the
 * flag is down. Else therefore has to run after the actions whose outcome it reads.
 */
#include "ActionBranch.h"

#include "ActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/FlowProject.h"

// ---------------------------------------------------------------- If

TIfAction::TIfAction(QObject* owner) : TFlowActionContainer(owner) {}

void TIfAction::Execute() {
    // If the expression fails or its value cannot be read as a Boolean, the exception leaves here
    // and Condition keeps its former value. Otherwise the new value is stored before the children
    // run.
    const bool value = GetProject()->CalcExpression(m_expression).ToBool();
    m_condition = value;
    if (value) {
        LogExecuted(this, ActionText("%s returns true.", {m_expression}));
        ExecuteChildren();
    } else {
        LogExecuted(this, ActionText("%s returns false.", {m_expression}));
    }
}

QString TIfAction::GetCaption() const {
    return QStringLiteral("If");
}
QString TIfAction::GetCategory() const {
    return QStringLiteral("Flow control");
}
QString TIfAction::GetHint() const {
    return QStringLiteral("Use if action to test expression. If expression returns true, child "
                          "actions will be executed.");
}
QString TIfAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Expression: %s", {m_expression})});
}

// ---------------------------------------------------------------- Else

TElseAction::TElseAction(QObject* owner) : TFlowActionContainer(owner) {}

void TElseAction::Execute() {
    // An If right before pairs with this Else wherever it stands; only without one does the
    // Else close a Switch.
    if (auto* ifAction = qobject_cast<TIfAction*>(PreviousAction())) {
        if (!ifAction->Condition())
            ExecuteChildren();
        return;
    }
    if (auto* switchAction = qobject_cast<TSwitchAction*>(ParentAction())) {
        if (!switchAction->CaseExecuted())
            ExecuteChildren();
        return;
    }
    throw Exception(ActionText("Else can only be used after If."));
}

QString TElseAction::GetCaption() const {
    return QStringLiteral("Else");
}
QString TElseAction::GetCategory() const {
    return QStringLiteral("Flow control");
}
QString TElseAction::GetHint() const {
    return QStringLiteral("Use else action with if action. If expression in if action return "
                          "false, else action will execute all child actions.");
}

// ---------------------------------------------------------------- Switch

TSwitchAction::TSwitchAction(QObject* owner) : TFlowActionContainer(owner) {}

void TSwitchAction::Execute() {
    // The tree is checked before anything is evaluated.
    const QList<TFlowAction*>& children = GetActionList();
    for (qsizetype i = 0; i < children.size(); ++i) {
        TFlowAction* child = children.at(i);
        if (qobject_cast<TCaseAction*>(child))
            continue;
        if (!qobject_cast<TElseAction*>(child))
            throw Exception(
                QStringLiteral("Only case and else actions are allowed under switch action."));
        // With Case, Case, Else the size is 3 and the Else at index 2 passes; with Case, Else,
        // Case it stands at index 1 and the Switch fails. This also rules out a second Else, as
        // only one can be last.
        if (i != children.size() - 1)
            throw Exception(
                QStringLiteral("Else action can only be used at the end of switch action."));
    }
    // A match left from an earlier pass, for instance in a loop, would keep the Else from running.
    m_caseExecuted = false;
    m_result = GetProject()->CalcExpression(m_expression);
    LogExecuted(this, ActionText("Switch %s results to %s.", {m_expression, m_result.ToString()}));
    ExecuteChildren();
}

QString TSwitchAction::GetCaption() const {
    return QStringLiteral("Switch");
}
QString TSwitchAction::GetCategory() const {
    return QStringLiteral("Flow control");
}
QString TSwitchAction::GetHint() const {
    return QStringLiteral("Switch statement. Test result with case actions.");
}
QString TSwitchAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Expression: %s", {m_expression})});
}

// ---------------------------------------------------------------- Case

bool SwitchResultMatches(const Variant& result, const QString& text) {
    const Variant other(text);
    // The type of the result picks the comparison, not the look of the text. Integer 5 matches
    // "05" because both become 5.0, while the text "5" does not. An Empty result matches only an
    // empty text; Null matches nothing, not even that.
    switch (result.Type()) {
    case TVarType::Empty:
        return text.isEmpty();
    case TVarType::Null:
        return false;
    case TVarType::String:
        return result.ToString() == text;
    case TVarType::Boolean:
        return result.ToBool() == other.ToBool();
    case TVarType::Date:
        return result.ToDateTime() == other.ToDateTime();
    case TVarType::Integer:
    case TVarType::Int64:
    case TVarType::Double:
    case TVarType::Currency:
        return result.ToDouble() == other.ToDouble();
    case TVarType::Array:
        break;
    }
    // Reached only by an array. The call does not return, so no value follows it.
    result.RaiseCastError(TVarType::String);
}

TCaseAction::TCaseAction(QObject* owner) : TFlowActionContainer(owner) {}

void TCaseAction::Execute() {
    auto* switchAction = qobject_cast<TSwitchAction*>(ParentAction());
    if (!switchAction)
        throw Exception(QStringLiteral("Case action can only be used in switch action."));
    // The value becomes text before its variables are filled in, at each execution, so one Case
    // can match different results from pass to pass.
    const QString text = GetProject()->ReplaceVariables(m_value.ToString());
    if (!SwitchResultMatches(switchAction->Result(), text))
        return;
    // Raised before the children run, so the match counts even if one of them fails. The flag is
    // not tested here: an earlier match does not stop a later Case from matching too.
    switchAction->SetCaseExecuted(true);
    LogExecuted(this, ActionText("Executed."));
    ExecuteChildren();
}

QString TCaseAction::GetCaption() const {
    return QStringLiteral("Case");
}
QString TCaseAction::GetCategory() const {
    return QStringLiteral("Flow control");
}
QString TCaseAction::GetHint() const {
    return QStringLiteral("Use case action to test result of the switch action.");
}
QString TCaseAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Value: %s", {m_value.ToString()})});
}

// Only an Empty value is left out. Null and an empty text are values of their own and are written.
TComponent::TStoredRule TCaseAction::IsStored(const char* propertyName) const {
    // An unassigned value has nothing to write.
    if (qstrcmp(propertyName, "Value") == 0)
        return m_value.IsEmpty() ? TStoredRule::No : TStoredRule::Yes;
    return TFlowActionContainer::IsStored(propertyName);
}

// ---------------------------------------------------------------- Group

TGroupAction::TGroupAction(QObject* owner) : TFlowActionContainer(owner) {}

QString TGroupAction::GetCaption() const {
    return QStringLiteral("Group");
}
QString TGroupAction::GetCategory() const {
    return QStringLiteral("Flow control");
}
QString TGroupAction::GetHint() const {
    return QStringLiteral("Group actions.");
}
