/*
 * Repeats child actions over a count, a condition or the pieces of a text, and lets a Break among
 * them end the nearest loop. Break only raises a flag on the loop it finds: the For and While
 * loops clear that flag when they start and test it at the next round, while the variable iterator
 * stops on the answer of ExecuteIteration. The loops look for an abort request before each pass
 * and leave by throwing EAbort. A plain wait is here as well.
 */
#include "ActionLoops.h"

#include "ActionCommon.h"
#include "core/qzExceptions.h"
#include "flow/FlowProject.h"

#include <QThread>

// ---------------------------------------------------------------- For loop

TForLoopAction::TForLoopAction(QObject* owner) : TFlowActionContainer(owner) {}

void TForLoopAction::Execute() {
    TFlowProject* project = GetProject();
    // A Break in an earlier run may have left the flag up; without this line the loop would then
    // end before its first pass.
    m_breakLoop = false;
    // 64 bits, so that a counter stepping past the largest end value ends the loop instead
    // of wrapping round.
    qint64 counter = m_startValue;
    // Tested before the first pass, so a start above the end runs nothing. From 1 to 10 with step
    // 4 the children run for 1, 5 and 9.
    while (counter <= m_endValue) {
        // A loop without children (or with a step that never reaches the end) must still
        // answer an abort request.
        if (project->AbortRequested())
            throw EAbort();
        // Assigned before the break test. From 1 to 5 with a Break in the pass for 3, the counter
        // is already 4 and the variable ends at 4; a loop that runs out leaves it at 5.
        if (!m_assignToVar.isEmpty())
            project->VariableByName(m_assignToVar)->SetValue(Variant(int(counter)));
        if (m_breakLoop)
            break;
        LogExecuted(this, ActionText("Executed for %d.", {counter}));
        ExecuteChildren();
        counter += m_step;
    }
}

QString TForLoopAction::GetCaption() const {
    return QStringLiteral("For loop");
}
QString TForLoopAction::GetCategory() const {
    return QStringLiteral("Flow control");
}
QString TForLoopAction::GetHint() const {
    return QStringLiteral("From start value to end value with step execute child actions");
}
QString TForLoopAction::GetDescription() const {
    QStringList lines{ActionText("Loop from %d to %d step %d", {m_startValue, m_endValue, m_step})};
    if (!m_assignToVar.isEmpty())
        lines << ActionText("At the end set value of the loop to %s", {m_assignToVar});
    return DescriptionWith(this, lines);
}

// ---------------------------------------------------------------- While loop

TWhileLoopAction::TWhileLoopAction(QObject* owner) : TFlowActionContainer(owner) {}

void TWhileLoopAction::Execute() {
    TFlowProject* project = GetProject();
    m_breakLoop = false;
    for (qint64 pass = 1;; ++pass) {
        if (project->AbortRequested())
            throw EAbort();
        // The expression is evaluated also at the test that a break ends.
        const bool goOn = project->CalcExpression(m_expression).ToBool() && !m_breakLoop;
        // A Break ends the loop without a further pass even if the expression is still true. An
        // expression that is false at the first test means no pass at all.
        if (!goOn)
            break;
        LogExecuted(this, ActionText("Executed for %d.", {pass}));
        ExecuteChildren();
    }
}

QString TWhileLoopAction::GetCaption() const {
    return QStringLiteral("While loop");
}
QString TWhileLoopAction::GetCategory() const {
    return QStringLiteral("Flow control");
}
QString TWhileLoopAction::GetHint() const {
    return QStringLiteral("Execute child actions while expression returns true.");
}
QString TWhileLoopAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Expression: %s", {m_expression})});
}

// ---------------------------------------------------------------- Variable iterator

QStringList SplitDelimited(const QString& text, const QString& delimiter) {
    // Cuts at each delimiter from the left. "a,,b" gives a, an empty item and b; ",a" begins with
    // an empty item; "a," gives only a, because an empty rest ends the loop. An empty text gives
    // no items.
    QStringList items;
    QString rest = text;
    while (!rest.isEmpty()) {
        // An empty delimiter is kept from indexOf, which would find it at 0 and leave the rest
        // unchanged for ever. The whole text becomes one item instead.
        const qsizetype at = delimiter.isEmpty() ? -1 : rest.indexOf(delimiter);
        if (at < 0) {
            items << rest;
            break;
        }
        items << rest.left(at);
        rest = rest.mid(at + delimiter.size());
    }
    return items;
}

TVariableIteratorAction::TVariableIteratorAction(QObject* owner) : TFlowActionIterator(owner) {}

void TVariableIteratorAction::Execute() {
    TFlowProject* project = GetProject();
    const TFlowVariable* source = project->VariableByName(m_source);
    // Taken before the loop, so a child that changes the source variable does not change the items
    // of this run.
    const QString text = source->GetValue().ToString();
    // The letters NL mean a carriage return with a line feed, so text with line feeds alone is not
    // split by it.
    if (m_delimiter == QLatin1String("NL"))
        m_delimiter = QStringLiteral("\r\n");
    const QStringList items = SplitDelimited(text, m_delimiter);
    for (const QString& item : items) {
        if (project->AbortRequested())
            throw EAbort();
        if (!m_assignToVar.isEmpty())
            project->VariableByName(m_assignToVar)->SetValue(Variant(item));
        // A piece of a password is masked as the password is.
        const QString shown =
            source->Password() ? source->LogText(item) : project->LogText(m_assignToVar, item);
        LogExecuted(this, ActionText("Executed for %s.", {shown}));
        if (!ExecuteIteration())
            break;
    }
}

QString TVariableIteratorAction::GetCaption() const {
    return QStringLiteral("Variable iterator");
}
QString TVariableIteratorAction::GetCategory() const {
    return QStringLiteral("Iterators");
}
QString TVariableIteratorAction::GetHint() const {
    return QStringLiteral(
        "Iterate trough variable if value of variable is some kind of delimited text.");
}
QString TVariableIteratorAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Source: %s", {m_source}),
                                  ActionText("Delimiter: %s", {m_delimiter}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}

// ---------------------------------------------------------------- Break

TBreakAction::TBreakAction(QObject* owner) : TFlowAction(owner) {}

// Climbs from the parent and stops at the first loop of the three kinds, so in nested loops only
// the inner one ends. The climb follows the tree, not the calls: a Break in a Function does not
// find the loop that calls it, unless that loop also encloses the Function.
void TBreakAction::Execute() {
    for (TFlowAction* level = ParentAction(); level; level = level->ParentAction()) {
        if (auto* iterator = qobject_cast<TFlowActionIterator*>(level)) {
            iterator->SetBreakLoop(true); // raises the loop-break signal
            return;
        }
        if (auto* whileLoop = qobject_cast<TWhileLoopAction*>(level)) {
            whileLoop->SetBreakLoop(true);
            LogExecuted(this, ActionText("Break %s.", {whileLoop->DisplayName()}));
            return;
        }
        if (auto* forLoop = qobject_cast<TForLoopAction*>(level)) {
            forLoop->SetBreakLoop(true);
            LogExecuted(this, ActionText("Break %s.", {forLoop->DisplayName()}));
            return;
        }
    }
    throw Exception(ActionText("Break can only be used in For loop or While loop."));
}

QString TBreakAction::GetCaption() const {
    return QStringLiteral("Break");
}
QString TBreakAction::GetCategory() const {
    return QStringLiteral("Flow control");
}
QString TBreakAction::GetHint() const {
    return QStringLiteral("Break while loop or for loop with this action.");
}
QString TBreakAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Use break action to break For loop or While loop")});
}

// ---------------------------------------------------------------- Sleep

TSleepAction::TSleepAction(QObject* owner) : TFlowAction(owner) {}

// The sign is tested before the cast, because a negative number turned into ulong would be a huge
// wait. The thread that calls Execute is held for the whole interval.
void TSleepAction::Execute() {
    // A negative interval means no wait.
    if (m_interval > 0)
        QThread::msleep(ulong(m_interval));
    LogExecuted(this, ActionText("Sleep %d", {m_interval}));
}

QString TSleepAction::GetCaption() const {
    return QStringLiteral("Sleep");
}
QString TSleepAction::GetHint() const {
    return QStringLiteral(
        "Sleep. Use this to wait for selected period of time before actions continue to run.");
}
QString TSleepAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Interval (ms): %d", {m_interval})});
}
