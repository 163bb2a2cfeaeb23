#pragma once

// The controls of a report's input form, as the form text stores them: labels and panels for
// layout, and four value controls bound by name to one report variable each. They are stored
// components holding what their window shows (text, selection, state), so a form can be read,
// filled, checked and moved into the report's variables without a display; qzInputForm.h
// gives them windows when there is one.

#include "core/Variant.h"
#include "stream/qzComponent.h"

#include <QPointer>

#include <QStringList>

class TqzrVariable;

// Moves values between a control and the report variable it is bound to.
class IOrvaneEditor {
public:
    virtual ~IOrvaneEditor() = default;
    // Stores the control's value when the variable's name is the control's Variable.
    virtual void SaveToVariable(TqzrVariable& variable) = 0;
    virtual void LoadFromVariable(TqzrVariable& variable) = 0;
    // Checks the input: shows the error, and ends with a silent abort, on a failure.
    virtual void ValidateInput() = 0;
    virtual QString VariableName() const = 0;
};

// Layout geometry every form control stores.
class ToqControl : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
public:
    using TComponent::TComponent;
    int Left() const { return m_left; }
    void SetLeft(int v) { m_left = v; }
    int Top() const { return m_top; }
    void SetTop(int v) { m_top = v; }
    int Width() const { return m_width; }
    void SetWidth(int v) { m_width = v; }
    int Height() const { return m_height; }
    void SetHeight(int v) { m_height = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& v) { m_caption = v; }
    int TabOrder() const { return m_tabOrder; }
    void SetTabOrder(int v) { m_tabOrder = v; }

    void GetChildren(const std::function<void(TComponent*)>& proc) const override;
    void SetParentComponent(TComponent* parent) override;
    // Controls placed on this one, in text order.
    QList<ToqControl*> Controls() const;

private:
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0, m_tabOrder = 0;
    QString m_caption;
    QList<QPointer<ToqControl>> m_controls;
};

// The root of an input form's text.
class TForm : public ToqControl {
    Q_OBJECT
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)
public:
    Q_INVOKABLE explicit TForm(QObject* owner = nullptr) : ToqControl(owner) {}
    int ClientWidth() const { return m_clientWidth; }
    void SetClientWidth(int v) { m_clientWidth = v; }
    int ClientHeight() const { return m_clientHeight; }
    void SetClientHeight(int v) { m_clientHeight = v; }

private:
    int m_clientWidth = 0, m_clientHeight = 0;
};

class ToqLabel : public ToqControl {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ToqLabel(QObject* owner = nullptr) : ToqControl(owner) {}
};

class ToqPanel : public ToqControl {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ToqPanel(QObject* owner = nullptr) : ToqControl(owner) {}
};

class ToqEdit : public ToqControl, public IOrvaneEditor {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(TInputType InputType READ InputType WRITE SetInputType)
    Q_PROPERTY(bool Required READ Required WRITE SetRequired)
    Q_PROPERTY(QString Variable READ Variable WRITE SetVariable)
    Q_PROPERTY(QString LookupTable READ LookupTable WRITE SetLookupTable)
    Q_PROPERTY(QString LookupKeyField READ LookupKeyField WRITE SetLookupKeyField)
    Q_PROPERTY(QString LookupResultField READ LookupResultField WRITE SetLookupResultField)
    Q_PROPERTY(QString LookupLabel READ LookupLabel WRITE SetLookupLabel)
    Q_PROPERTY(bool ButtonVisible READ ButtonVisible WRITE SetButtonVisible)
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)
    // The report variable's own types.
    enum TInputType { itString, itInteger, itFloat, itCurrency, itDate, itTime };
    Q_ENUM(TInputType)

    Q_INVOKABLE explicit ToqEdit(QObject* owner = nullptr) : ToqControl(owner) {}
    TStoredRule IsStored(const char* name) const override;

    QString Text() const { return m_text; }
    void SetText(const QString& v) { m_text = v; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment v) { m_alignment = v; }
    TInputType InputType() const { return m_inputType; }
    void SetInputType(TInputType v) { m_inputType = v; }
    bool Required() const { return m_required; }
    void SetRequired(bool v) { m_required = v; }
    QString Variable() const { return m_variable; }
    void SetVariable(const QString& v) { m_variable = v; }
    QString LookupTable() const { return m_lookupTable; }
    void SetLookupTable(const QString& v) { m_lookupTable = v; }
    QString LookupKeyField() const { return m_lookupKeyField; }
    void SetLookupKeyField(const QString& v) { m_lookupKeyField = v; }
    QString LookupResultField() const { return m_lookupResultField; }
    void SetLookupResultField(const QString& v) { m_lookupResultField = v; }
    // The name of the label on the same form that shows the looked-up value.
    QString LookupLabel() const { return m_lookupLabel; }
    void SetLookupLabel(const QString& v) { m_lookupLabel = v; }
    bool ButtonVisible() const { return m_buttonVisible; }
    void SetButtonVisible(bool v) { m_buttonVisible = v; }

    void SaveToVariable(TqzrVariable& variable) override;
    void LoadFromVariable(TqzrVariable& variable) override;
    void ValidateInput() override;
    QString VariableName() const override { return m_variable; }

private:
    Variant Converted() const; // the text by InputType; raises the conversion error

    QString m_text;
    TAlignment m_alignment = taLeftJustify;
    TInputType m_inputType = itString;
    bool m_required = false;
    bool m_buttonVisible = false;
    QString m_variable, m_lookupTable, m_lookupKeyField, m_lookupResultField, m_lookupLabel;
};

// Shared by the combo box and the list box: a list of items, the selected one, and what a
// selection stands for.
class ToqItemsControl : public ToqControl, public IOrvaneEditor {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QString Variable READ Variable WRITE SetVariable)
    Q_PROPERTY(bool Required READ Required WRITE SetRequired)
    Q_PROPERTY(TValuesUsed Use READ Use WRITE SetUse)
    Q_PROPERTY(QStringList ValuesList READ ValuesList WRITE SetValuesList)
public:
    enum TValuesUsed { vuItem, viItemIndex, vuValuesList };
    Q_ENUM(TValuesUsed)

    using ToqControl::ToqControl;
    TStoredRule IsStored(const char* name) const override;

    QStringList Items() const { return m_items; }
    void SetItems(const QStringList& v) { m_items = v; }
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int v) { m_itemIndex = v >= 0 && v < m_items.size() ? v : -1; }
    QString Variable() const { return m_variable; }
    void SetVariable(const QString& v) { m_variable = v; }
    bool Required() const { return m_required; }
    void SetRequired(bool v) { m_required = v; }
    TValuesUsed Use() const { return m_use; }
    void SetUse(TValuesUsed v) { m_use = v; }
    QStringList ValuesList() const { return m_valuesList; }
    void SetValuesList(const QStringList& v) { m_valuesList = v; }

    void SaveToVariable(TqzrVariable& variable) override;
    void LoadFromVariable(TqzrVariable& variable) override;
    void ValidateInput() override;
    QString VariableName() const override { return m_variable; }

protected:
    // False for a combo box whose text is typed freely: it stores and shows its text.
    virtual bool ByItems() const { return true; }
    QString m_text;

private:
    QStringList m_items;
    int m_itemIndex = -1;
    QString m_variable;
    bool m_required = false;
    TValuesUsed m_use = vuItem;
    QStringList m_valuesList;
};

class ToqComboBox : public ToqItemsControl {
    Q_OBJECT
    Q_PROPERTY(TComboBoxStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_CLASSINFO("default:Style", "csDropDown")
public:
    enum TComboBoxStyle {
        csDropDown,
        csSimple,
        csDropDownList,
        csOwnerDrawFixed,
        csOwnerDrawVariable
    };
    Q_ENUM(TComboBoxStyle)

    Q_INVOKABLE explicit ToqComboBox(QObject* owner = nullptr) : ToqItemsControl(owner) {}
    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle v) { m_style = v; }
    QString Text() const { return m_text; }
    void SetText(const QString& v) { m_text = v; }

protected:
    bool ByItems() const override { return m_style == csDropDownList; }

private:
    TComboBoxStyle m_style = csDropDown;
};

class ToqListBox : public ToqItemsControl {
    Q_OBJECT
public:
    Q_INVOKABLE explicit ToqListBox(QObject* owner = nullptr) : ToqItemsControl(owner) {}
};

class ToqCheckBox : public ToqControl, public IOrvaneEditor {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(QString Variable READ Variable WRITE SetVariable)
    Q_PROPERTY(QString CheckedValue READ CheckedValue WRITE SetCheckedValue)
    Q_PROPERTY(QString UncheckedValue READ UncheckedValue WRITE SetUncheckedValue)
    Q_CLASSINFO("default:Checked", "false")
public:
    Q_INVOKABLE explicit ToqCheckBox(QObject* owner = nullptr) : ToqControl(owner) {}
    bool Checked() const { return m_checked; }
    void SetChecked(bool v) { m_checked = v; }
    QString Variable() const { return m_variable; }
    void SetVariable(const QString& v) { m_variable = v; }
    QString CheckedValue() const { return m_checkedValue; }
    void SetCheckedValue(const QString& v) { m_checkedValue = v; }
    QString UncheckedValue() const { return m_uncheckedValue; }
    void SetUncheckedValue(const QString& v) { m_uncheckedValue = v; }

    void SaveToVariable(TqzrVariable& variable) override;
    void LoadFromVariable(TqzrVariable& variable) override;
    void ValidateInput() override {}
    QString VariableName() const override { return m_variable; }

private:
    bool m_checked = false;
    QString m_variable, m_checkedValue, m_uncheckedValue;
};

// Registers the form classes for creation by name.
void RegisterOrvaneReportCtrls();
