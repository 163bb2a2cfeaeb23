/*
 * Moves values between the controls of an input form and report variables, and checks what was
 * entered. The value controls compare the variable they are given with their own bound name and
 * ignore it when it differs, so a caller can offer every variable to every control. Loading turns
 * a variable's value into text, a selection or a check state, and saving does the reverse. Edits
 * convert their text by input type, both when saving and when validating.
 */
#include "OrvaneReportCtrls.h"

#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "core/qzInteraction.h"
#include "qzVariableProperty.h"
#include "report/qzReport.h"
#include "stream/qzClassRegistry.h"

namespace {

// An empty name matches nothing, so a control without a binding never touches a variable. Case is
// ignored.
bool SameName(const TqzrVariable& variable, const QString& name) {
    return !name.isEmpty() && variable.Name().compare(name, Qt::CaseInsensitive) == 0;
}

// Shows the message first and then leaves by Abort, so code after a call is not reached.
[[noreturn]] void FailInput(const QString& text) {
    ShowError(text);
    Abort();
}

} // namespace

// The list holds guarded pointers that turn null when a control is destroyed; such entries are
// skipped here and in Controls().
void ToqControl::GetChildren(const std::function<void(TComponent*)>& proc) const {
    for (const QPointer<ToqControl>& c : m_controls)
        if (c)
            proc(c);
}

// Records the child with its parent in call order, which is the order GetChildren and Controls
// report. A parent that is no ToqControl is ignored.
void ToqControl::SetParentComponent(TComponent* parent) {
    if (auto* control = qobject_cast<ToqControl*>(parent))
        control->m_controls.append(this);
}

QList<ToqControl*> ToqControl::Controls() const {
    QList<ToqControl*> result;
    for (const QPointer<ToqControl>& c : m_controls)
        if (c)
            result << c;
    return result;
}

// ---------------------------------------------------------------------------------------
// ToqEdit

TComponent::TStoredRule ToqEdit::IsStored(const char* name) const {
    // Written even at its default value, so the stored text always states the type.
    if (qstrcmp(name, "InputType") == 0)
        return TStoredRule::Yes;
    return ToqControl::IsStored(name);
}

// Only the string type cannot raise here; SaveToVariable passes a conversion error on to its
// caller, so ValidateInput should run first.
Variant ToqEdit::Converted() const {
    switch (m_inputType) {
    case itInteger:
        return Variant(StrToInt64(m_text));
    case itFloat:
        return Variant(StrToFloat(m_text));
    case itCurrency:
        return Variant::FromCurrency(StrToFloat(m_text));
    case itDate:
        return Variant::FromDateTime(StrToDate(m_text));
    case itTime:
        return Variant::FromDateTime(StrToTime(m_text));
    case itString:
        break;
    }
    return Variant(m_text);
}

void ToqEdit::SaveToVariable(TqzrVariable& variable) {
    if (SameName(variable, m_variable))
        variable.SetValue(Converted());
}

void ToqEdit::LoadFromVariable(TqzrVariable& variable) {
    if (!SameName(variable, m_variable))
        return;
    const Variant value = variable.Value();
    // Dates and times are shown as the edit reads them back, with the same settings.
    if (m_inputType == itDate && value.Type() == TVarType::Date)
        m_text = DateToStr(value.ToDateTime());
    else if (m_inputType == itTime && value.Type() == TVarType::Date)
        m_text = TimeToStr(value.ToDateTime());
    else
        m_text = value.IsEmptyOrNull() ? QString() : value.ToString();
}

void ToqEdit::ValidateInput() {
    if (m_required && m_text.isEmpty())
        FailInput(QStringLiteral("Insert something to %1.").arg(Name()));
    // Indexed by TInputType, so the order must match the enum: itDate is 4 and picks "date". The
    // empty first entry stands for itString, which returns before the lookup.
    static const char* const kinds[] = {"", "integer", "number", "currency", "date", "time"};
    if (m_inputType == itString)
        return;
    try {
        // The result is dropped; only whether the conversion raises matters. This runs for
        // optional edits too, including those with an empty text.
        Converted();
    } catch (const Exception&) {
        FailInput(
            QStringLiteral("Insert %1 to %2.").arg(QLatin1String(kinds[m_inputType]), Name()));
    }
}

// ---------------------------------------------------------------------------------------
// Combo box and list box

TComponent::TStoredRule ToqItemsControl::IsStored(const char* name) const {
    if (qstrcmp(name, "Use") == 0)
        return TStoredRule::Yes;
    return ToqControl::IsStored(name);
}

void ToqItemsControl::SaveToVariable(TqzrVariable& variable) {
    if (!SameName(variable, m_variable))
        return;
    // A freely typed combo box has no need of a selection, so its text is the value and Use plays
    // no part.
    if (!ByItems()) {
        variable.SetValue(Variant(m_text));
        return;
    }
    const int i = m_itemIndex;
    switch (m_use) {
    case vuItem:
        variable.SetValue(Variant(i >= 0 ? m_items[i] : QString()));
        break;
    case viItemIndex:
        variable.SetValue(Variant(i));
        break;
    case vuValuesList:
        // The values list may be shorter than the items: with three items and two values,
        // selecting index 2 stores an empty text.
        variable.SetValue(Variant(i >= 0 && i < m_valuesList.size() ? m_valuesList[i] : QString()));
        break;
    }
}

void ToqItemsControl::LoadFromVariable(TqzrVariable& variable) {
    if (!SameName(variable, m_variable))
        return;
    const Variant value = variable.Value();
    if (!ByItems()) {
        m_text = value.IsEmptyOrNull() ? QString() : value.ToString();
        return;
    }
    switch (m_use) {
    case vuItem:
        // Finds the first exact, case-sensitive match; no match gives -1, which clears the
        // selection.
        SetItemIndex(int(m_items.indexOf(value.ToString())));
        break;
    case viItemIndex:
        SetItemIndex(value.IsEmptyOrNull() ? -1 : value.ToInt());
        break;
    case vuValuesList:
        // SetItemIndex checks the position against Items, so a match beyond the last item also
        // ends as no selection.
        SetItemIndex(int(m_valuesList.indexOf(value.ToString())));
        break;
    }
    if (m_itemIndex >= 0)
        m_text = m_items[m_itemIndex];
}

void ToqItemsControl::ValidateInput() {
    if (m_required && m_itemIndex < 0)
        FailInput(QStringLiteral("Select item from %1.").arg(Name()));
}

// ---------------------------------------------------------------------------------------
// Check box

void ToqCheckBox::SaveToVariable(TqzrVariable& variable) {
    if (!SameName(variable, m_variable))
        return;
    // A non-empty CheckedValue switches the box from booleans to texts, for both states and in
    // both directions; UncheckedValue alone changes nothing.
    if (!m_checkedValue.isEmpty())
        variable.SetValue(Variant(m_checked ? m_checkedValue : m_uncheckedValue));
    else
        variable.SetValue(Variant(m_checked));
}

void ToqCheckBox::LoadFromVariable(TqzrVariable& variable) {
    if (!SameName(variable, m_variable))
        return;
    const Variant value = variable.Value();
    // With CheckedValue "Y", a stored "y" checks the box, and anything else clears it, not just
    // UncheckedValue.
    if (!m_checkedValue.isEmpty())
        m_checked = value.ToString().compare(m_checkedValue, Qt::CaseInsensitive) == 0;
    else
        m_checked = !value.IsEmptyOrNull() && value.ToBool();
}

// Has to run before a form text is read, as its controls are created by class name.
void RegisterOrvaneReportCtrls() {
    RegisterClass<TForm>();
    RegisterClass<ToqLabel>();
    RegisterClass<ToqEdit>();
    RegisterClass<ToqCheckBox>();
    RegisterClass<ToqListBox>();
    RegisterClass<ToqComboBox>();
    RegisterClass<ToqPanel>();
    RegisterInputFormPropertyEditors();
}
