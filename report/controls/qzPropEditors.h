#pragma once

// Run-time property editors: the properties that every object of a selection shares, each
// with an editor object that turns its value into text and back, lists the allowed values,
// opens a dialog or draws the value. Editors are chosen from a registry by property type,
// owning class and property name. The host that shows them (an inspector) supplies a
// designer; the editors themselves need no window except for their dialogs.
//
// Properties are Qt meta-object properties. A property's type name is the name declared
// with Q_CLASSINFO("type:<Property>", "<TypeName>") on its class (for types that are plain
// integers or texts in C++, such as TColor or TDate), else its enumeration's or class's
// name, else the language's name of its value type (Integer, Int64, Double, string, ...).

#include "core/qzExceptions.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QPainter;
class QRect;
class QWidget;
class TPropertyEditor;

OF_DECLARE_EXCEPTION(EPropertyError, Exception)

enum TPropertyAttribute {
    paValueList,
    paSubProperties,
    paDialog,
    paMultiSelect,
    paAutoUpdate,
    paSortList,
    paReadOnly,
    paRevertable,
    paFullWidthName
};

class TPropertyAttributes {
public:
    TPropertyAttributes() = default;
    TPropertyAttributes(std::initializer_list<TPropertyAttribute> list) {
        for (auto a : list)
            m_bits |= 1u << a;
    }
    bool Has(TPropertyAttribute a) const { return m_bits & (1u << a); }
    unsigned Bits() const { return m_bits; }
    bool operator==(const TPropertyAttributes& other) const { return m_bits == other.m_bits; }

private:
    unsigned m_bits = 0;
};

enum class TTypeKind {
    Unknown,
    Integer,
    Char,
    Enumeration,
    Float,
    String,
    Set,
    Class,
    Method,
    WChar,
    Variant,
    Int64
};
using TTypeKinds = unsigned; // a bit per TTypeKind
constexpr TTypeKinds KindBit(TTypeKind k) {
    return 1u << unsigned(k);
}
constexpr TTypeKinds tkAny = ~0u;
constexpr TTypeKinds tkProperties = ~KindBit(TTypeKind::Method);

// What the registry and the editors know of a property's type.
struct TPropType {
    TTypeKind Kind = TTypeKind::Unknown;
    QByteArray Name;
    const QMetaObject* ClassType = nullptr; // class types that are QObjects
    QMetaEnum Enum;                         // enumerations and sets
    // For registrations: a type by kind and name, or a QObject class.
    static TPropType Of(TTypeKind kind, const QByteArray& name);
    static TPropType OfClass(const QMetaObject* meta);
};

// One property of a class as the editors see it. The component name (QObject's objectName)
// is shown as "Name" of type TComponentName.
struct TPropInfo {
    QMetaProperty Property;
    QByteArray Name;
    TPropType Type;
    bool IsValid() const { return Property.isValid(); }
};
TPropInfo PropInfoOf(const QMetaObject* meta, const QMetaProperty& property);

struct TInstProp {
    QObject* Instance = nullptr;
    TPropInfo PropInfo;
};

using TGetPropEditProc = std::function<void(std::unique_ptr<TPropertyEditor>)>;
using TGetStrProc = std::function<void(const QString&)>;

// Supplied by the host that shows the properties.
class IPropEditorDesigner {
public:
    virtual ~IPropEditorDesigner() = default;
    virtual void NotifyModified() = 0;
    virtual void ListScriptMethods(const QByteArray& eventType, const TGetStrProc& proc) = 0;
    virtual void ShowScriptMethod(const QString& name) = 0;
    virtual void SelectObject(QObject* object) = 0;
    virtual void ListComponentNames(const QMetaObject* classType, const TGetStrProc& proc) = 0;
    virtual void NotifyComponentsChanged() = 0;
    virtual void EditorOpened(QWidget* form) = 0;
    virtual void EditorClosed() = 0;
    virtual void SelectItem(QObject* item) = 0;
    virtual bool ScriptMethodExists(const QString& name) = 0;
    virtual void AddScriptMethod(const QString& name, const QByteArray& eventType) = 0;
    virtual QString ComponentName(QObject* component) = 0;
    virtual QObject* ComponentByName(const QString& name) = 0;
    virtual QString UniqueName(const QString& baseName) = 0;
};

// An editor class: its name and how to make one.
struct TPropertyEditorClass {
    QByteArray Name;
    std::unique_ptr<TPropertyEditor> (*Create)(IPropEditorDesigner* designer, int propCount);
};
template <class T> const TPropertyEditorClass* EditorClass() {
    static const TPropertyEditorClass c{
        T::ClassName, [](IPropEditorDesigner* d, int n) -> std::unique_ptr<TPropertyEditor> {
            return std::make_unique<T>(d, n);
        }};
    return &c;
}

class TPropertyEditor {
public:
    static constexpr const char* ClassName = "TPropertyEditor";
    TPropertyEditor(IPropEditorDesigner* designer, int propCount);
    virtual ~TPropertyEditor();

    IPropEditorDesigner* Designer() const { return m_designer; }
    int PropCount() const { return m_propCount; }
    void SetPropEntry(int index, QObject* instance, const TPropInfo& propInfo);
    QString Value() const { return GetValue(); }
    void SetValueText(const QString& value) { SetValue(value); }

    virtual QString GetName() const;
    virtual TPropertyAttributes GetAttributes() const;
    virtual QString GetValue() const;
    virtual int GetEditLimit() const { return 2047; }
    virtual bool AllEqual() const { return m_propCount == 1; }
    virtual bool AutoFill() const { return true; }
    virtual void GetProperties(const TGetPropEditProc&) {}
    virtual void GetValues(const TGetStrProc&) {}
    // Double-click: the next value of the list, wrapping round.
    virtual void Edit();
    virtual void Activate() {}
    virtual void SetValue(const QString&) {}
    virtual void Initialize() {}

    virtual void ListMeasureWidth(const QString&, QPainter&, int&) {}
    virtual void ListMeasureHeight(const QString&, QPainter&, int&) {}
    virtual void ListDrawValue(const QString& value, QPainter& canvas, const QRect& rect,
                               bool selected);
    virtual void PropDrawValue(QPainter& canvas, const QRect& rect, bool selected);

    const TPropType& GetPropType() const { return (*m_props)[0].PropInfo.Type; }
    const TPropInfo& GetPropInfo() const { return (*m_props)[0].PropInfo; }
    QObject* GetComponent(int index) const { return (*m_props)[index].Instance; }
    QString GetVisualValue() const { return AllEqual() ? GetValue() : QString(); }
    bool ValueAvailable() const;
    // The Ctrl key and left button state of the double-click, for editors that use them.
    static bool CtrlLeftHeld();

    QVariant GetVarValueAt(int index) const;
    QString GetStrValue() const { return GetStrValueAt(0); }
    QString GetStrValueAt(int index) const;
    qint64 GetInt64Value() const { return GetInt64ValueAt(0); }
    qint64 GetInt64ValueAt(int index) const;
    qint64 GetOrdValue() const { return GetOrdValueAt(0); }
    qint64 GetOrdValueAt(int index) const;
    double GetFloatValue() const { return GetFloatValueAt(0); }
    double GetFloatValueAt(int index) const;
    QObject* GetObjectValueAt(int index) const;
    // Writers set the value on every selected object, then tell the designer.
    void SetStrValue(const QString& value);
    void SetInt64Value(qint64 value);
    void SetOrdValue(qint64 value);
    void SetFloatValue(double value);
    void SetVarValue(const QVariant& value);

protected:
    // Shares the parent's designer and objects.
    explicit TPropertyEditor(const TPropertyEditor& parent);
    void Modified();

private:
    IPropEditorDesigner* m_designer;
    std::shared_ptr<QList<TInstProp>> m_props;
    int m_propCount;
};

// An editor made from a parent editor: same designer, same objects, nothing of its own.
class TNestedProperty : public TPropertyEditor {
public:
    explicit TNestedProperty(const TPropertyEditor& parent) : TPropertyEditor(parent) {}
};

// ---------------------------------------------------------------- the standard editors

class TOrdinalProperty : public TPropertyEditor {
public:
    static constexpr const char* ClassName = "TOrdinalProperty";
    using TPropertyEditor::TPropertyEditor;
    bool AllEqual() const override;
    int GetEditLimit() const override { return 63; }
};

class TIntegerProperty : public TOrdinalProperty {
public:
    static constexpr const char* ClassName = "TIntegerProperty";
    using TOrdinalProperty::TOrdinalProperty;
    QString GetValue() const override;
    void SetValue(const QString& value) override;

protected:
    void CheckRange(qint64 value) const;
};

class TCharProperty : public TOrdinalProperty {
public:
    static constexpr const char* ClassName = "TCharProperty";
    using TOrdinalProperty::TOrdinalProperty;
    QString GetValue() const override;
    void SetValue(const QString& value) override;
};

class TEnumProperty : public TOrdinalProperty {
public:
    static constexpr const char* ClassName = "TEnumProperty";
    using TOrdinalProperty::TOrdinalProperty;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void SetValue(const QString& value) override;
    void GetValues(const TGetStrProc& proc) override;
};

class TFloatProperty : public TPropertyEditor {
public:
    static constexpr const char* ClassName = "TFloatProperty";
    using TPropertyEditor::TPropertyEditor;
    bool AllEqual() const override;
    QString GetValue() const override;
    void SetValue(const QString& value) override;
};

class TSetProperty : public TOrdinalProperty {
public:
    static constexpr const char* ClassName = "TSetProperty";
    using TOrdinalProperty::TOrdinalProperty;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void GetProperties(const TGetPropEditProc& proc) override;
};

class TSetElementProperty : public TNestedProperty {
public:
    static constexpr const char* ClassName = "TSetElementProperty";
    TSetElementProperty(const TPropertyEditor& parent, int element)
        : TNestedProperty(parent), m_element(element) {}
    TPropertyAttributes GetAttributes() const override;
    QString GetName() const override;
    QString GetValue() const override;
    void SetValue(const QString& value) override;
    void GetValues(const TGetStrProc& proc) override;
    bool AllEqual() const override;

private:
    int m_element; // index of the key in the set's enumeration
};

class TClassProperty : public TPropertyEditor {
public:
    static constexpr const char* ClassName = "TClassProperty";
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void GetProperties(const TGetPropEditProc& proc) override;
};

class TStringProperty : public TPropertyEditor {
public:
    static constexpr const char* ClassName = "TStringProperty";
    using TPropertyEditor::TPropertyEditor;
    bool AllEqual() const override;
    int GetEditLimit() const override { return 255; }
    QString GetValue() const override { return GetStrValue(); }
    void SetValue(const QString& value) override { SetStrValue(value); }
};

class TInt64Property : public TPropertyEditor {
public:
    static constexpr const char* ClassName = "TInt64Property";
    using TPropertyEditor::TPropertyEditor;
    bool AllEqual() const override;
    int GetEditLimit() const override { return 63; }
    QString GetValue() const override;
    void SetValue(const QString& value) override;
};

class TCaptionProperty : public TStringProperty {
public:
    static constexpr const char* ClassName = "TCaptionProperty";
    using TStringProperty::TStringProperty;
    TPropertyAttributes GetAttributes() const override;
};

class TComponentNameProperty : public TStringProperty {
public:
    static constexpr const char* ClassName = "TComponentNameProperty";
    using TStringProperty::TStringProperty;
    TPropertyAttributes GetAttributes() const override { return {}; }
    int GetEditLimit() const override { return 63; }
};

class TFontNameProperty : public TStringProperty {
public:
    static constexpr const char* ClassName = "TFontNameProperty";
    using TStringProperty::TStringProperty;
    TPropertyAttributes GetAttributes() const override;
    void GetValues(const TGetStrProc& proc) override;
};

class TTabOrderProperty : public TIntegerProperty {
public:
    static constexpr const char* ClassName = "TTabOrderProperty";
    using TIntegerProperty::TIntegerProperty;
    TPropertyAttributes GetAttributes() const override { return {}; }
};

class TModalResultProperty : public TIntegerProperty {
public:
    static constexpr const char* ClassName = "TModalResultProperty";
    using TIntegerProperty::TIntegerProperty;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void SetValue(const QString& value) override;
    void GetValues(const TGetStrProc& proc) override;
};

// Colours are stored as the class library stores them: 0x00BBGGRR, or a system colour.
class TColorProperty : public TIntegerProperty {
public:
    static constexpr const char* ClassName = "TColorProperty";
    using TIntegerProperty::TIntegerProperty;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void SetValue(const QString& value) override;
    void GetValues(const TGetStrProc& proc) override;
    void ListDrawValue(const QString& value, QPainter& canvas, const QRect& rect,
                       bool selected) override;
    // Asks for a colour when "Other..." is chosen; replaceable so a host or a test can answer.
    static std::function<bool(int& color)> ChooseColor;
};

class TFontCharsetProperty : public TIntegerProperty {
public:
    static constexpr const char* ClassName = "TFontCharsetProperty";
    using TIntegerProperty::TIntegerProperty;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void SetValue(const QString& value) override;
    void GetValues(const TGetStrProc& proc) override;
};

class TCursorProperty : public TIntegerProperty {
public:
    static constexpr const char* ClassName = "TCursorProperty";
    using TIntegerProperty::TIntegerProperty;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void SetValue(const QString& value) override;
    void GetValues(const TGetStrProc& proc) override;
};

class TComponentProperty : public TPropertyEditor {
public:
    static constexpr const char* ClassName = "TComponentProperty";
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() const override;
    int GetEditLimit() const override { return 127; }
    QString GetValue() const override;
    void SetValue(const QString& value) override;
    void GetValues(const TGetStrProc& proc) override;
    void Edit() override;
};

class TFontProperty : public TClassProperty {
public:
    static constexpr const char* ClassName = "TFontProperty";
    using TClassProperty::TClassProperty;
    TPropertyAttributes GetAttributes() const override;
    void Edit() override;
};

class TDateProperty : public TFloatProperty {
public:
    static constexpr const char* ClassName = "TDateProperty";
    using TFloatProperty::TFloatProperty;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void SetValue(const QString& value) override;
};

class TDateTimeProperty : public TPropertyEditor {
public:
    static constexpr const char* ClassName = "TDateTimeProperty";
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void SetValue(const QString& value) override;
};

class TTimeProperty : public TPropertyEditor {
public:
    static constexpr const char* ClassName = "TTimeProperty";
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void SetValue(const QString& value) override;
};

class TShortCutProperty : public TOrdinalProperty {
public:
    static constexpr const char* ClassName = "TShortCutProperty";
    using TOrdinalProperty::TOrdinalProperty;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void SetValue(const QString& value) override;
    void GetValues(const TGetStrProc& proc) override;
};

class TBrushStyleProperty : public TEnumProperty {
public:
    static constexpr const char* ClassName = "TBrushStyleProperty";
    using TEnumProperty::TEnumProperty;
    void ListDrawValue(const QString& value, QPainter& canvas, const QRect& rect,
                       bool selected) override;
    void PropDrawValue(QPainter& canvas, const QRect& rect, bool selected) override;
};

class TPenStyleProperty : public TEnumProperty {
public:
    static constexpr const char* ClassName = "TPenStyleProperty";
    using TEnumProperty::TEnumProperty;
    void ListDrawValue(const QString& value, QPainter& canvas, const QRect& rect,
                       bool selected) override;
    void PropDrawValue(QPainter& canvas, const QRect& rect, bool selected) override;
};

// ---------------------------------------------------------------- registry and selection

struct TPropertyClassRec {
    int Group = -1;
    TPropType PropertyType;
    const QMetaObject* ComponentClass = nullptr; // any class when null
    QString PropertyName;                        // any name when empty
    const TPropertyEditorClass* EditorClass = nullptr;
};

// Puts a registration in front of all earlier ones.
void RegisterPropertyEditor(const TPropType& propertyType, const QMetaObject* componentClass,
                            const QString& propertyName, const TPropertyEditorClass* editorClass);
// The editor class for a property of an object, or nullptr when it is not shown.
const TPropertyEditorClass* FindEditorClass(const TPropInfo& property, const QObject* object);
// The registrations made when the library starts (the common types and the dialog editors);
// safe to call more than once.
void RegisterStandardPropertyEditors();

// An object's properties of the given kinds, sorted by name.
class TPropInfoList {
public:
    TPropInfoList(const QObject* instance, TTypeKinds filter);
    int Count() const { return int(m_list.size()); }
    const TPropInfo& Get(int index) const { return m_list[index]; }
    // Same type and the same name ignoring case.
    bool Contains(const TPropInfo& p) const;
    void Delete(int index) { m_list.removeAt(index); }
    // Keeps only what list contains.
    void Intersect(const TPropInfoList& list);

private:
    QList<TPropInfo> m_list;
};

using TDesignerSelectionList = QList<QObject*>;

// Hands proc an editor for every property that all selected objects share and can edit
// alike; proc owns it.
void EnumSelectionProperties(const TDesignerSelectionList& selection, TTypeKinds filter,
                             IPropEditorDesigner* designer, const TGetPropEditProc& proc);

// The class library's names of colours and cursors, for hosts and tests.
QString ColorToString(int color);
bool IdentToColor(const QString& ident, int& color);
QColor ColorToQColor(int color);
QStringList ShortCutTexts(); // "(None)" aside
