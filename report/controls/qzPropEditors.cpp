/*
 * Turns the Qt properties of one or more selected objects into editors that show a value as text,
 * parse text back and write it to the objects. EnumSelectionProperties drives this: it lists the
 * properties the objects share, picks an editor class for each with FindEditorClass and hands the
 * finished editors to a callback. FindEditorClass searches a registry, filled by
 * RegisterStandardPropertyEditors, and falls back on the property's kind. An editor needs
 * SetPropEntry for each of its slots and then Initialize before it is used. Class and set editors
 * give out further editors for their parts.
 */
#include "qzPropEditors.h"

#include "core/Variant.h"
#include "core/qzFormat.h"
#include "qzCollectionEditor.h"
#include "qzMenuDesigner.h"
#include "qzStringsEditor.h"
#include "report/qzrBands.h"
#include "stream/qzComponent.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

const QString InvalidValue = QStringLiteral("Invalid property value");

[[noreturn]] void RaiseInvalid() {
    throw EPropertyError(InvalidValue);
}

// These names are what SameType compares and what registrations refer to. Several C++ types share
// one: an int and an unsigned short property are both "Integer", so objects that differ only in
// this can be edited together.
QByteArray BuiltinName(QMetaType type) {
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return "Integer";
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return "Int64";
    case QMetaType::Double:
        return "Double";
    case QMetaType::Float:
        return "Single";
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return "string";
    case QMetaType::Bool:
        return "Boolean";
    case QMetaType::Char:
        return "Char";
    case QMetaType::QChar:
        return "WideChar";
    case QMetaType::QStringList:
        return "TStrings";
    default:
        return type.name();
    }
}

// Enumerations and flags are asked for first, because their type ids are not among the cases
// below. A bool counts as an enumeration though it has no QMetaEnum, and a string list as a class
// though it has no meta-object.
TTypeKind KindOf(const QMetaProperty& p) {
    if (p.isEnumType())
        return p.isFlagType() ? TTypeKind::Set : TTypeKind::Enumeration;
    const QMetaType type = p.metaType();
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return TTypeKind::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TTypeKind::Int64;
    case QMetaType::Double:
    case QMetaType::Float:
        return TTypeKind::Float;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return TTypeKind::String;
    case QMetaType::Bool:
        return TTypeKind::Enumeration;
    case QMetaType::Char:
        return TTypeKind::Char;
    case QMetaType::QChar:
        return TTypeKind::WChar;
    case QMetaType::QStringList:
        return TTypeKind::Class;
    case QMetaType::QVariant:
        return TTypeKind::Variant;
    default:
        break;
    }
    // Pointer types and Variant get their type ids from the meta-type system at run time, so they
    // cannot be case labels.
    if (type.flags() & QMetaType::PointerToQObject)
        return TTypeKind::Class;
    if (type == QMetaType::fromType<Variant>())
        return TTypeKind::Variant;
    return TTypeKind::Unknown;
}

// A bool property has no QMetaEnum, so it is known by the name BuiltinName gave it. EnumNames and
// EnumValueAt both depend on this test and must agree on it.
bool IsBool(const TPropType& t) {
    return !t.Enum.isValid() && t.Name == "Boolean";
}

// The names of an enumeration in value order; a Boolean is one too.
QStringList EnumNames(const TPropType& t) {
    QStringList names;
    if (IsBool(t))
        return {QStringLiteral("False"), QStringLiteral("True")};
    for (int i = 0; i < t.Enum.keyCount(); ++i)
        names << QString::fromLatin1(t.Enum.key(i));
    return names;
}

// Turns a position in EnumNames into the stored value. For an enumeration with A = 1 and B = 4,
// index 1 gives 4; for a Boolean the index is already the value.
qint64 EnumValueAt(const TPropType& t, int index) {
    return IsBool(t) ? index : t.Enum.value(index);
}

bool SameType(const TPropType& a, const TPropType& b) {
    return a.Kind == b.Kind && a.Name == b.Name;
}

// Besides the exact type, a registration for a class also serves properties of classes derived
// from it, as one for TCollection does for its descendants. The reverse does not match. Class
// kinds without a meta-object, such as "TStrings", match by name only.
bool TypeMatches(const TPropType& rec, const TPropType& prop) {
    if (SameType(rec, prop))
        return true;
    return rec.Kind == TTypeKind::Class && prop.Kind == TTypeKind::Class && rec.ClassType &&
           prop.ClassType && prop.ClassType->inherits(rec.ClassType);
}

// A function-local static exists from its first use on, so registering is possible before this
// unit's other statics are initialised.
QList<TPropertyClassRec>& Registry() {
    static QList<TPropertyClassRec> registry;
    return registry;
}

// The fallback when no registration matches. Wide characters and variants get the base editor,
// whose value reads "(Unknown)"; a null result makes EnumSelectionProperties leave the property
// out.
const TPropertyEditorClass* EditorForKind(TTypeKind kind) {
    switch (kind) {
    case TTypeKind::Integer:
        return EditorClass<TIntegerProperty>();
    case TTypeKind::Char:
        return EditorClass<TCharProperty>();
    case TTypeKind::Enumeration:
        return EditorClass<TEnumProperty>();
    case TTypeKind::Float:
        return EditorClass<TFloatProperty>();
    case TTypeKind::String:
        return EditorClass<TStringProperty>();
    case TTypeKind::Set:
        return EditorClass<TSetProperty>();
    case TTypeKind::Class:
        return EditorClass<TClassProperty>();
    case TTypeKind::WChar:
    case TTypeKind::Variant:
        return EditorClass<TPropertyEditor>();
    case TTypeKind::Int64:
        return EditorClass<TInt64Property>();
    case TTypeKind::Method: // events are not properties here
    case TTypeKind::Unknown:
        break;
    }
    return nullptr;
}

struct TIdent {
    int Value;
    const char* Name;
};

// Plain colours hold red in the low byte, then green, then blue: clRed is 0x0000FF and clBlue
// 0xFF0000. Entries with 0xFF in the top byte are system colours; ColorToQColor uses their low
// byte as an index into the palette roles. The order here is the order of the drop-down list.
const TIdent Colors[] = {{0x000000, "clBlack"},
                         {0x000080, "clMaroon"},
                         {0x008000, "clGreen"},
                         {0x008080, "clOlive"},
                         {0x800000, "clNavy"},
                         {0x800080, "clPurple"},
                         {0x808000, "clTeal"},
                         {0x808080, "clGray"},
                         {0xC0C0C0, "clSilver"},
                         {0x0000FF, "clRed"},
                         {0x00FF00, "clLime"},
                         {0x00FFFF, "clYellow"},
                         {0xFF0000, "clBlue"},
                         {0xFF00FF, "clFuchsia"},
                         {0xFFFF00, "clAqua"},
                         {0xFFFFFF, "clWhite"},
                         {0xC0DCC0, "clMoneyGreen"},
                         {0xF0CAA6, "clSkyBlue"},
                         {0xF0FBFF, "clCream"},
                         {0xA4A0A0, "clMedGray"},
                         {int(0xFF000000), "clScrollBar"},
                         {int(0xFF000001), "clBackground"},
                         {int(0xFF000002), "clActiveCaption"},
                         {int(0xFF000003), "clInactiveCaption"},
                         {int(0xFF000004), "clMenu"},
                         {int(0xFF000005), "clWindow"},
                         {int(0xFF000006), "clWindowFrame"},
                         {int(0xFF000007), "clMenuText"},
                         {int(0xFF000008), "clWindowText"},
                         {int(0xFF000009), "clCaptionText"},
                         {int(0xFF00000A), "clActiveBorder"},
                         {int(0xFF00000B), "clInactiveBorder"},
                         {int(0xFF00000C), "clAppWorkSpace"},
                         {int(0xFF00000D), "clHighlight"},
                         {int(0xFF00000E), "clHighlightText"},
                         {int(0xFF00000F), "clBtnFace"},
                         {int(0xFF000010), "clBtnShadow"},
                         {int(0xFF000011), "clGrayText"},
                         {int(0xFF000012), "clBtnText"},
                         {int(0xFF000013), "clInactiveCaptionText"},
                         {int(0xFF000014), "clBtnHighlight"},
                         {int(0xFF000015), "cl3DDkShadow"},
                         {int(0xFF000016), "cl3DLight"},
                         {int(0xFF000017), "clInfoText"},
                         {int(0xFF000018), "clInfoBk"},
                         {int(0xFF00001A), "clHotLight"},
                         {int(0xFF00001B), "clGradientActiveCaption"},
                         {int(0xFF00001C), "clGradientInactiveCaption"},
                         {int(0xFF00001D), "clMenuHighlight"},
                         {int(0xFF00001E), "clMenuBar"},
                         {0x1FFFFFFF, "clNone"},
                         {0x20000000, "clDefault"}};

const TIdent Charsets[] = {
    {0, "ANSI_CHARSET"},      {1, "DEFAULT_CHARSET"},    {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},      {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},   {134, "GB2312_CHARSET"},   {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},   {162, "TURKISH_CHARSET"},  {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},  {178, "ARABIC_CHARSET"},   {186, "BALTIC_CHARSET"},
    {204, "RUSSIAN_CHARSET"}, {222, "THAI_CHARSET"},     {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"}};

const TIdent Cursors[] = {
    {0, "crDefault"},     {-1, "crNone"},     {-2, "crArrow"},      {-3, "crCross"},
    {-4, "crIBeam"},      {-6, "crSizeNESW"}, {-7, "crSizeNS"},     {-8, "crSizeNWSE"},
    {-9, "crSizeWE"},     {-10, "crUpArrow"}, {-11, "crHourGlass"}, {-12, "crDrag"},
    {-13, "crNoDrop"},    {-14, "crHSplit"},  {-15, "crVSplit"},    {-16, "crMultiDrag"},
    {-17, "crSQLWait"},   {-18, "crNo"},      {-19, "crAppStart"},  {-20, "crHelp"},
    {-21, "crHandPoint"}, {-22, "crSizeAll"}};

// Returns the first entry with the value, or nullptr; the callers then show the bare number.
template <size_t N> const char* IdentName(const TIdent (&table)[N], int value) {
    for (const auto& i : table)
        if (i.Value == value)
            return i.Name;
    return nullptr;
}

// Ignores case. On failure value is left untouched, so a caller that did not initialise it may
// read it only after a true result.
template <size_t N> bool IdentValue(const TIdent (&table)[N], const QString& name, int& value) {
    for (const auto& i : table)
        if (name.compare(QLatin1String(i.Name), Qt::CaseInsensitive) == 0) {
            value = i.Value;
            return true;
        }
    return false;
}

// The integer conversion of the editors: the class library's, with its message.
qint64 ToInt64(const QString& text) {
    // Blanks around the number are accepted: " 42 " reads as 42.
    return StrToInt64(text.trimmed());
}

// The position is the value: mrOk is 1, mrYes is 6, mrYesToAll is 14. The bound 14 is repeated in
// TModalResultProperty, so a new name has to be matched there.
const char* const ModalResults[] = {
    "mrNone",  "mrOk",   "mrCancel",   "mrAbort",    "mrRetry", "mrIgnore",  "mrYes",     "mrNo",
    "mrClose", "mrHelp", "mrTryAgain", "mrContinue", "mrAll",   "mrNoToAll", "mrYesToAll"};

// Shortcuts as the class library codes them: the key code plus Shift, Ctrl and Alt bits.
constexpr int scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;

struct TKeyName {
    int Code;
    const char* Name;
};
const TKeyName KeyNames[] = {{0x08, "Backspace"}, {0x09, "Tab"},  {0x0D, "Enter"}, {0x1B, "Esc"},
                             {0x20, "Space"},     {0x21, "PgUp"}, {0x22, "PgDn"},  {0x23, "End"},
                             {0x24, "Home"},      {0x25, "Left"}, {0x26, "Up"},    {0x27, "Right"},
                             {0x28, "Down"},      {0x2D, "Ins"},  {0x2E, "Del"}};

// Names a key code, or gives an empty text for a key without a name. TextToShortCut runs this
// backwards, so two codes must not get the same text: only the lower one would be found again.
QString KeyText(int code) {
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        return QString(QChar(code));
    // Function keys: 0x70 - 0x6F = 1 gives F1, and 0x87 - 0x6F = 24 gives F24.
    if (code >= 0x70 && code <= 0x87)
        return QStringLiteral("F%1").arg(code - 0x6F);
    for (const auto& k : KeyNames)
        if (k.Code == code)
            return QLatin1String(k.Name);
    return {};
}

// The low byte is the key, the bits above it the modifiers, written in the fixed order Shift,
// Ctrl, Alt. 0x4041 gives "Ctrl+A" and 0x6070 gives "Shift+Ctrl+F1". A key without a name makes
// the whole text empty, whatever the modifiers.
QString ShortCutToText(int sc) {
    const QString key = KeyText(sc & 0xFF);
    if (key.isEmpty())
        return {};
    QString s;
    if (sc & scShift)
        s += QStringLiteral("Shift+");
    if (sc & scCtrl)
        s += QStringLiteral("Ctrl+");
    if (sc & scAlt)
        s += QStringLiteral("Alt+");
    return s + key;
}

// Strips modifier prefixes in any order and case, then looks for the key. "alt+ctrl+f5" collects
// 0x8000 and 0x4000, finds 0x74 for F5 and returns 0xC074, which ShortCutToText writes as
// "Ctrl+Alt+F5". Zero means the text was not understood.
int TextToShortCut(QString text) {
    int mods = 0;
    for (;;) {
        if (text.startsWith(QLatin1String("Shift+"), Qt::CaseInsensitive))
            mods |= scShift, text.remove(0, 6);
        else if (text.startsWith(QLatin1String("Ctrl+"), Qt::CaseInsensitive))
            mods |= scCtrl, text.remove(0, 5);
        else if (text.startsWith(QLatin1String("Alt+"), Qt::CaseInsensitive))
            mods |= scAlt, text.remove(0, 4);
        else
            break;
    }
    // Tries the key codes through KeyText instead of a second table, so writing and reading stay
    // in agreement. The empty check matters: without it an empty rest, as in "Ctrl+", would match
    // the first unnamed code.
    for (int code = 1; code < 0x100; ++code) {
        const QString k = KeyText(code);
        if (!k.isEmpty() && k.compare(text, Qt::CaseInsensitive) == 0)
            return mods | code;
    }
    return 0;
}

// Zero stands for no date: an empty text, both ways.
QString DateText(double value, QString (*format)(TDateTime)) {
    return value == 0 ? QString() : format(value);
}
double DateValue(const QString& text, TDateTime (*convert)(const QString&)) {
    return text.isEmpty() ? 0 : convert(text);
}

// Whether every selected object gives the first one's value.
template <class F> bool AllSame(int count, F valueAt) {
    // Starts at 1, so a single object counts as equal without any comparison.
    for (int i = 1; i < count; ++i)
        if (valueAt(i) != valueAt(0))
            return false;
    return true;
}

// The clip keeps long text out of the neighbouring cells, and save and restore give the caller its
// own clip region back. The text starts one pixel in from the top left corner.
void DrawClippedText(QPainter& canvas, const QRect& rect, const QString& text) {
    canvas.save();
    canvas.setClipRect(rect);
    canvas.drawText(rect.adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    canvas.restore();
}

} // namespace

// ---------------------------------------------------------------- types

TPropType TPropType::Of(TTypeKind kind, const QByteArray& name) {
    TPropType t;
    t.Kind = kind;
    t.Name = name;
    return t;
}

TPropType TPropType::OfClass(const QMetaObject* meta) {
    // Uses the class name as type name, just as PropInfoOf does, so that SameType finds
    // registration and property equal.
    TPropType t = Of(TTypeKind::Class, meta->className());
    t.ClassType = meta;
    return t;
}

// Collects what the editors need to know of a property. The type name is settled in steps, each
// overriding the one before: from the enumeration, class or built-in type, then the special case
// of objectName, then the class's own "type:" entry. The kind stays what the C++ type makes it.
TPropInfo PropInfoOf(const QMetaObject* meta, const QMetaProperty& property) {
    TPropInfo info;
    info.Property = property;
    info.Name = property.name();
    TPropType& t = info.Type;
    t.Kind = KindOf(property);
    if (property.isEnumType()) {
        t.Enum = property.enumerator();
        t.Name = t.Enum.enumName();
    } else if (t.Kind == TTypeKind::Class && property.metaType().metaObject()) {
        t.ClassType = property.metaType().metaObject();
        t.Name = t.ClassType->className();
    } else {
        t.Name = BuiltinName(property.metaType());
    }
    // Shown as "Name", with a type name of its own for the registry. Property still refers to
    // objectName, so reading and writing go there.
    if (info.Name == "objectName") {
        info.Name = "Name";
        t.Name = "TComponentName";
    }
    // A class can name a finer type with Q_CLASSINFO. TMenuItem's Caption is a QString and would
    // be "string"; its "type:Caption" entry makes it "TCaption", which leads to TCaptionProperty.
    // The key uses the shown name, so for objectName it would be "type:Name".
    const int ci = meta->indexOfClassInfo("type:" + info.Name);
    if (ci >= 0)
        t.Name = meta->classInfo(ci).value();
    return info;
}

// ---------------------------------------------------------------- the editor base

TPropertyEditor::TPropertyEditor(IPropEditorDesigner* designer, int propCount)
    : m_designer(designer), m_props(std::make_shared<QList<TInstProp>>(propCount)),
      m_propCount(propCount) {}

// Shares the parent's list of instances rather than copying it, so an editor made this way reads
// and writes the same objects. The shared pointer keeps the list alive if the parent goes first.
TPropertyEditor::TPropertyEditor(const TPropertyEditor& parent)
    : m_designer(parent.m_designer), m_props(parent.m_props), m_propCount(parent.m_propCount) {}

TPropertyEditor::~TPropertyEditor() = default;

// The list was sized in the constructor, so index has to be below propCount; slots are filled, not
// appended.
void TPropertyEditor::SetPropEntry(int index, QObject* instance, const TPropInfo& propInfo) {
    (*m_props)[index] = TInstProp{instance, propInfo};
}

QString TPropertyEditor::GetName() const {
    return QString::fromLatin1(GetPropInfo().Name);
}

// Without paMultiSelect a property is left out as soon as more than one object is selected, so an
// override that drops it hides the property there.
TPropertyAttributes TPropertyEditor::GetAttributes() const {
    return {paMultiSelect, paRevertable};
}

QString TPropertyEditor::GetValue() const {
    return QStringLiteral("(Unknown)");
}

// Steps to the next value of the list and wraps at the end. With the values False and True and
// True current, (1 + 1) % 2 = 0 selects False. A current value that is not in the list has index
// -1, so the first entry is taken.
void TPropertyEditor::Edit() {
    if (!AutoFill())
        return;
    QStringList values;
    GetValues([&](const QString& s) { values << s; });
    if (values.isEmpty())
        return;
    // The order has to be settled before the current position is looked up, or the step would
    // follow the unsorted order.
    if (GetAttributes().Has(paSortList))
        std::sort(values.begin(), values.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
    const int current = values.indexOf(GetValue());
    SetValue(values[(current + 1) % values.size()]);
}

void TPropertyEditor::ListDrawValue(const QString& value, QPainter& canvas, const QRect& rect,
                                    bool) {
    DrawClippedText(canvas, rect, value);
}

void TPropertyEditor::PropDrawValue(QPainter& canvas, const QRect& rect, bool) {
    DrawClippedText(canvas, rect, GetVisualValue());
}

bool TPropertyEditor::ValueAvailable() const {
    // An object whose property cannot be read gives no value to show.
    for (int i = 0; i < m_propCount; ++i) {
        const TInstProp& p = (*m_props)[i];
        if (!p.Instance || !p.PropInfo.Property.read(p.Instance).isValid())
            return false;
    }
    return true;
}

// The modifiers are asked from the window system at this moment, not taken from the last event
// handled.
bool TPropertyEditor::CtrlLeftHeld() {
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) &&
           (QGuiApplication::mouseButtons() & Qt::LeftButton);
}

QVariant TPropertyEditor::GetVarValueAt(int index) const {
    const TInstProp& p = (*m_props)[index];
    return p.PropInfo.Property.read(p.Instance);
}

QString TPropertyEditor::GetStrValueAt(int index) const {
    return GetVarValueAt(index).toString();
}

qint64 TPropertyEditor::GetInt64ValueAt(int index) const {
    return GetVarValueAt(index).toLongLong();
}

// An enumeration's variant holds the enum type itself, so it goes through OrdinalValue rather than
// a plain integer conversion. An unsigned int stays positive: 0xFFFFFFFF reads as 4294967295, the
// upper bound IntegerRange sets for it.
qint64 TPropertyEditor::GetOrdValueAt(int index) const {
    const QVariant v = GetVarValueAt(index);
    if (GetPropType().Enum.isValid())
        return OrdinalValue(v);
    if (v.metaType().id() == QMetaType::UInt)
        return v.toUInt();
    return v.toLongLong();
}

double TPropertyEditor::GetFloatValueAt(int index) const {
    return GetVarValueAt(index).toDouble();
}

// Anything that is not a QObject pointer gives nullptr, such as a string list, though its kind is
// Class too. Callers therefore have to check the result.
QObject* TPropertyEditor::GetObjectValueAt(int index) const {
    const QVariant v = GetVarValueAt(index);
    return (v.metaType().flags() & QMetaType::PointerToQObject) ? v.value<QObject*>() : nullptr;
}

// Writes one value to all the objects and reports the change once, at the end. The conversion is
// made for each object separately, because properties sharing a type name can differ in C++ type,
// such as int and short. Enumerations are left alone: SetOrdValue has already built a variant of
// the enum's type.
void TPropertyEditor::SetVarValue(const QVariant& value) {
    for (int i = 0; i < m_propCount; ++i) {
        const TInstProp& p = (*m_props)[i];
        QVariant v = value;
        if (v.metaType() != p.PropInfo.Property.metaType() && !p.PropInfo.Type.Enum.isValid())
            v.convert(p.PropInfo.Property.metaType());
        p.PropInfo.Property.write(p.Instance, v);
    }
    Modified();
}

void TPropertyEditor::SetStrValue(const QString& value) {
    SetVarValue(value);
}

void TPropertyEditor::SetInt64Value(qint64 value) {
    SetVarValue(QVariant::fromValue(value));
}

// An enumeration needs a variant of its own meta-type; other ordinals go on as 64-bit integers,
// and SetVarValue narrows them to the property's type.
void TPropertyEditor::SetOrdValue(qint64 value) {
    const TPropType& t = GetPropType();
    if (t.Enum.isValid())
        SetVarValue(OrdinalVariant(GetPropInfo().Property.metaType(), value));
    else
        SetVarValue(QVariant::fromValue(value));
}

void TPropertyEditor::SetFloatValue(double value) {
    SetVarValue(value);
}

// An editor may have no designer, and the change is then reported to nobody.
void TPropertyEditor::Modified() {
    if (m_designer)
        m_designer->NotifyModified();
}

// ---------------------------------------------------------------- ordinal kinds

bool TOrdinalProperty::AllEqual() const {
    return AllSame(PropCount(), [this](int i) { return GetOrdValueAt(i); });
}

namespace {
// The limits come from the C++ type of the property, not from its type name, as "Integer" covers
// types of several sizes. A char counts as 0 to 255 whether or not the platform's char is signed.
// Types not listed get the limits of an int.
void IntegerRange(const TPropInfo& info, qint64& lo, qint64& hi) {
    switch (info.Property.metaType().id()) {
    case QMetaType::UInt:
        lo = 0, hi = UINT_MAX;
        break;
    case QMetaType::Short:
        lo = SHRT_MIN, hi = SHRT_MAX;
        break;
    case QMetaType::UShort:
        lo = 0, hi = USHRT_MAX;
        break;
    case QMetaType::UChar:
    case QMetaType::Char:
        lo = 0, hi = 255;
        break;
    case QMetaType::SChar:
        lo = -128, hi = 127;
        break;
    default:
        lo = INT_MIN, hi = INT_MAX;
    }
}
} // namespace

// Has to run before the value is stored, since narrowing would lose the excess. For a short
// property, 40000 raises "Value must be between -32768 and 32767".
void TIntegerProperty::CheckRange(qint64 value) const {
    qint64 lo, hi;
    IntegerRange(GetPropInfo(), lo, hi);
    if (value < lo || value > hi)
        throw EPropertyError(QStringLiteral("Value must be between %1 and %2").arg(lo).arg(hi));
}

QString TIntegerProperty::GetValue() const {
    return QString::number(GetOrdValue());
}

// Parsing and range check both come before the write, so a rejected text leaves all the objects as
// they were.
void TIntegerProperty::SetValue(const QString& value) {
    const qint64 v = ToInt64(value);
    CheckRange(v);
    SetOrdValue(v);
}

QString TCharProperty::GetValue() const {
    // The mask brings a negative char into 128 to 255. Codes 33 to 127 show as the character,
    // others as a number: 65 gives "A", 10 gives "#10" and -23 gives "#233".
    const qint64 code = GetOrdValue() & 0xFF;
    if (code >= 33 && code <= 127)
        return QString(QChar(char16_t(code)));
    return QStringLiteral("#%1").arg(code);
}

// Accepts what GetValue writes. The one-character test comes before the "#" test, so "#" alone is
// that character, code 35, while "#65" is code 65. An empty text means code 0; longer texts
// without "#" are refused.
void TCharProperty::SetValue(const QString& value) {
    qint64 code;
    if (value.isEmpty())
        code = 0;
    else if (value.size() == 1)
        code = value[0].unicode();
    else if (value.startsWith(QLatin1Char('#'))) {
        if (!TryStrToInt64(value.mid(1), code))
            RaiseInvalid();
    } else
        RaiseInvalid();
    qint64 lo, hi;
    IntegerRange(GetPropInfo(), lo, hi);
    if (code < lo || code > hi)
        throw EPropertyError(QStringLiteral("Value must be between %1 and %2").arg(lo).arg(hi));
    SetOrdValue(code);
}

TPropertyAttributes TEnumProperty::GetAttributes() const {
    return {paValueList, paMultiSelect, paSortList, paRevertable};
}

// Compares values, not positions, so enumerations with gaps work, and of two keys with one value
// the first is shown. A value without a key falls back to the last name.
QString TEnumProperty::GetValue() const {
    const TPropType& t = GetPropType();
    const QStringList names = EnumNames(t);
    const qint64 v = GetOrdValue();
    for (int i = 0; i < names.size(); ++i)
        if (EnumValueAt(t, i) == v)
            return names[i];
    return names.isEmpty() ? QString() : names.last();
}

// Names match regardless of case; numbers are not accepted. An unknown name raises before anything
// is written.
void TEnumProperty::SetValue(const QString& value) {
    const TPropType& t = GetPropType();
    const QStringList names = EnumNames(t);
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(value, Qt::CaseInsensitive) == 0) {
            SetOrdValue(EnumValueAt(t, i));
            return;
        }
    RaiseInvalid();
}

void TEnumProperty::GetValues(const TGetStrProc& proc) {
    for (const QString& n : EnumNames(GetPropType()))
        proc(n);
}

// The bracketed text itself is read-only; the set is changed through its sub-properties, one for
// each member.
TPropertyAttributes TSetProperty::GetAttributes() const {
    return {paSubProperties, paMultiSelect, paReadOnly, paRevertable};
}

QString TSetProperty::GetValue() const {
    const QMetaEnum e = GetPropType().Enum;
    const qint64 v = GetOrdValue();
    QStringList members;
    // A zero-valued key is skipped, since (v & 0) == 0 would hold for any value. A key of several
    // bits is listed only when all of them are set: with A = 1, B = 2 and AB = 3, the value 3
    // gives "[A,B,AB]" and 1 gives "[A]".
    for (int i = 0; i < e.keyCount(); ++i)
        if (e.value(i) != 0 && (v & e.value(i)) == e.value(i))
            members << QString::fromLatin1(e.key(i));
    return QLatin1Char('[') + members.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Skips the same zero-valued keys as GetValue, as such an element could not be switched. Each
// sub-editor gets the key's position in the enumeration, not its value.
void TSetProperty::GetProperties(const TGetPropEditProc& proc) {
    const QMetaEnum e = GetPropType().Enum;
    for (int i = 0; i < e.keyCount(); ++i)
        if (e.value(i) != 0)
            proc(std::make_unique<TSetElementProperty>(*this, i));
}

TPropertyAttributes TSetElementProperty::GetAttributes() const {
    return {paValueList, paMultiSelect, paSortList};
}

// A set element goes by its key, not by the name of the set property it belongs to.
QString TSetElementProperty::GetName() const {
    return QString::fromLatin1(GetPropType().Enum.key(m_element));
}

QString TSetElementProperty::GetValue() const {
    const int bit = GetPropType().Enum.value(m_element);
    return (GetOrdValue() & bit) == bit ? QStringLiteral("True") : QStringLiteral("False");
}

// Changes the element's bits in the current value and stores the whole set. With the value 5 and
// an element worth 4, "False" gives 1 and "True" leaves 5. Any text other than "True" counts as
// false and raises nothing.
void TSetElementProperty::SetValue(const QString& value) {
    const int bit = GetPropType().Enum.value(m_element);
    qint64 v = GetOrdValue();
    if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        v |= bit;
    else
        v &= ~qint64(bit);
    SetOrdValue(v);
}

void TSetElementProperty::GetValues(const TGetStrProc& proc) {
    proc(QStringLiteral("False"));
    proc(QStringLiteral("True"));
}

// Looks at this element's bits only, so objects whose sets differ elsewhere still agree here. For
// the sets 1 and 3, the element worth 1 is equal and the one worth 2 is not.
bool TSetElementProperty::AllEqual() const {
    const int bit = GetPropType().Enum.value(m_element);
    const bool first = (GetOrdValue() & bit) == bit;
    for (int i = 1; i < PropCount(); ++i)
        if (((GetOrdValueAt(i) & bit) == bit) != first)
            return false;
    return true;
}

// ---------------------------------------------------------------- other kinds

bool TFloatProperty::AllEqual() const {
    return AllSame(PropCount(), [this](int i) { return GetFloatValueAt(i); });
}

QString TFloatProperty::GetValue() const {
    // A float carries about seven decimal digits. With fifteen, a stored 0.1 would show as
    // 0.100000001490116.
    const int digits = GetPropInfo().Property.metaType().id() == QMetaType::Float ? 7 : 15;
    return FloatToStrGeneral(GetFloatValue(), digits);
}

void TFloatProperty::SetValue(const QString& value) {
    SetFloatValue(StrToFloat(value));
}

TPropertyAttributes TClassProperty::GetAttributes() const {
    return {paSubProperties, paMultiSelect, paReadOnly};
}

QString TClassProperty::GetValue() const {
    return QLatin1Char('(') + QString::fromLatin1(GetPropType().Name) + QLatin1Char(')');
}

// Collects the sub-object of each selected object and lists their common properties with the same
// function that lists the selection's, so nesting can go to any depth. If one object has no
// sub-object, no sub-properties are given at all.
void TClassProperty::GetProperties(const TGetPropEditProc& proc) {
    TDesignerSelectionList objects;
    for (int i = 0; i < PropCount(); ++i) {
        QObject* o = GetObjectValueAt(i);
        if (!o)
            return;
        objects << o;
    }
    EnumSelectionProperties(objects, tkProperties, Designer(), proc);
}

bool TStringProperty::AllEqual() const {
    return AllSame(PropCount(), [this](int i) { return GetStrValueAt(i); });
}

bool TInt64Property::AllEqual() const {
    return AllSame(PropCount(), [this](int i) { return GetInt64ValueAt(i); });
}

QString TInt64Property::GetValue() const {
    return QString::number(GetInt64Value());
}

void TInt64Property::SetValue(const QString& value) {
    SetInt64Value(ToInt64(value));
}

TPropertyAttributes TCaptionProperty::GetAttributes() const {
    return {paMultiSelect, paAutoUpdate, paRevertable};
}

TPropertyAttributes TFontNameProperty::GetAttributes() const {
    return {paValueList, paMultiSelect, paSortList, paRevertable};
}

// Sorted without regard to case, so the list is in order even for a caller that does not act on
// paSortList.
void TFontNameProperty::GetValues(const TGetStrProc& proc) {
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    for (const QString& f : families)
        proc(f);
}

TPropertyAttributes TModalResultProperty::GetAttributes() const {
    return {paValueList, paMultiSelect, paRevertable};
}

// Values 0 to 14 have names; others are shown as numbers, which SetValue reads back through the
// integer editor.
QString TModalResultProperty::GetValue() const {
    const qint64 v = GetOrdValue();
    if (v >= 0 && v <= 14)
        return QLatin1String(ModalResults[v]);
    return QString::number(v);
}

void TModalResultProperty::SetValue(const QString& value) {
    for (int i = 0; i <= 14; ++i)
        if (value.compare(QLatin1String(ModalResults[i]), Qt::CaseInsensitive) == 0) {
            SetOrdValue(i);
            return;
        }
    TIntegerProperty::SetValue(value);
}

void TModalResultProperty::GetValues(const TGetStrProc& proc) {
    for (const char* n : ModalResults)
        proc(QLatin1String(n));
}

// Held in a variable so that another way of choosing a colour can be put in its place. It returns
// false on cancel and then leaves color untouched.
std::function<bool(int& color)> TColorProperty::ChooseColor = [](int& color) {
    const QColor chosen = QColorDialog::getColor(ColorToQColor(color));
    if (!chosen.isValid())
        return false;
    // Packs the parts with red lowest, as the Colors table does: red 255, green 128, blue 0
    // becomes 0x0080FF.
    color = chosen.red() | chosen.green() << 8 | chosen.blue() << 16;
    return true;
};

TPropertyAttributes TColorProperty::GetAttributes() const {
    return {paValueList, paMultiSelect, paRevertable};
}

QString TColorProperty::GetValue() const {
    return ColorToString(int(GetOrdValue()));
}

// Tries in turn the empty text (0, black), the "Other..." entry, a colour name and a number. A
// cancelled dialog writes nothing. The number is cut to 32 bits instead of range-checked:
// "$FF000005" is 4278190085, above an int's limit, and becomes the negative int the table holds
// for clWindow.
void TColorProperty::SetValue(const QString& value) {
    int color = 0;
    if (value.isEmpty()) {
        SetOrdValue(0);
    } else if (value == QLatin1String("Other...")) {
        color = int(GetOrdValue());
        if (ChooseColor && ChooseColor(color))
            SetOrdValue(color);
    } else if (IdentToColor(value, color)) {
        SetOrdValue(color);
    } else {
        // The integer conversion reads "$00FF8000" as the colour text writes it.
        SetOrdValue(int(quint32(ToInt64(value))));
    }
}

void TColorProperty::GetValues(const TGetStrProc& proc) {
    for (const auto& c : Colors)
        proc(QLatin1String(c.Name));
    // SetValue compares with this exact text, case included. The attributes leave out paSortList,
    // so the table's order is kept and this entry stays last.
    proc(QStringLiteral("Other..."));
}

void TColorProperty::ListDrawValue(const QString& value, QPainter& canvas, const QRect& rect,
                                   bool selected) {
    // The swatch is a square as high as the row. An outline drawn with a pen is one pixel larger
    // than its rectangle, hence side - 1: in a row 16 high it covers 16 pixels, and the text area
    // begins at 20. Texts that are no colour name, such as "Other...", get a white square.
    const int side = rect.height();
    const QRect square(rect.left(), rect.top(), side - 1, side - 1);
    canvas.save();
    canvas.setPen(Qt::black);
    int color;
    canvas.setBrush(IdentToColor(value, color) ? QBrush(ColorToQColor(color)) : QBrush(Qt::white));
    canvas.drawRect(square);
    canvas.restore();
    TIntegerProperty::ListDrawValue(value, canvas, rect.adjusted(side + 4, 0, 0, 0), selected);
}

TPropertyAttributes TFontCharsetProperty::GetAttributes() const {
    return {paValueList, paMultiSelect, paSortList};
}

QString TFontCharsetProperty::GetValue() const {
    const char* n = IdentName(Charsets, int(GetOrdValue()));
    return n ? QString::fromLatin1(n) : QString::number(GetOrdValue());
}

// Names come first, then numbers, so a charset without a name can still be typed; the number goes
// through the integer editor's range check.
void TFontCharsetProperty::SetValue(const QString& value) {
    int v;
    if (IdentValue(Charsets, value, v))
        SetOrdValue(v);
    else
        TIntegerProperty::SetValue(value);
}

void TFontCharsetProperty::GetValues(const TGetStrProc& proc) {
    for (const auto& c : Charsets)
        proc(QLatin1String(c.Name));
}

TPropertyAttributes TCursorProperty::GetAttributes() const {
    return {paValueList, paMultiSelect, paSortList, paRevertable};
}

// A cursor number without a name shows as digits: -5 is not in the table and reads "-5".
QString TCursorProperty::GetValue() const {
    const char* n = IdentName(Cursors, int(GetOrdValue()));
    return n ? QString::fromLatin1(n) : QString::number(GetOrdValue());
}

void TCursorProperty::SetValue(const QString& value) {
    int v;
    if (IdentValue(Cursors, value, v))
        SetOrdValue(v);
    else
        TIntegerProperty::SetValue(value);
}

void TCursorProperty::GetValues(const TGetStrProc& proc) {
    for (const auto& c : Cursors)
        proc(QLatin1String(c.Name));
}

TPropertyAttributes TComponentProperty::GetAttributes() const {
    return {paValueList, paMultiSelect, paSortList, paRevertable};
}

// Names are the designer's business, so without one, or when the property is null, the text is
// empty.
QString TComponentProperty::GetValue() const {
    QObject* o = GetObjectValueAt(0);
    return Designer() && o ? Designer()->ComponentName(o) : QString();
}

// An empty text clears the reference. Otherwise the designer finds the component by name, and its
// class must be the property's class or derive from it, or the value is refused. Without a
// designer a name cannot be resolved and nothing changes.
void TComponentProperty::SetValue(const QString& value) {
    const QMetaType type = GetPropInfo().Property.metaType();
    QObject* component = nullptr;
    if (!value.isEmpty()) {
        if (!Designer())
            return;
        component = Designer()->ComponentByName(value);
        const QMetaObject* cls = GetPropType().ClassType;
        if (!component || (cls && !component->metaObject()->inherits(cls)))
            RaiseInvalid();
    }
    // Builds a variant of the property's exact pointer type from the address of the pointer.
    // Reading a QObject* as a derived pointer works here because moc requires QObject to be the
    // first base class.
    SetVarValue(QVariant(type, &component));
}

void TComponentProperty::GetValues(const TGetStrProc& proc) {
    if (Designer())
        Designer()->ListComponentNames(GetPropType().ClassType, proc);
}

// With Ctrl and the left button held, goes to the referenced component instead of changing the
// value; otherwise steps through the component names as the base editor does.
void TComponentProperty::Edit() {
    QObject* o = GetObjectValueAt(0);
    if (CtrlLeftHeld() && o && Designer())
        Designer()->SelectObject(o);
    else
        TPropertyEditor::Edit();
}

TPropertyAttributes TFontProperty::GetAttributes() const {
    return {paSubProperties, paDialog, paMultiSelect, paReadOnly};
}

void TFontProperty::Edit() {
    QObject* font = GetObjectValueAt(0);
    if (!font)
        return;
    // The dialog starts from the first object's font. A size of zero or less is not passed on, as
    // setPointSize accepts only positive sizes.
    QFont preset(font->property("Name").toString());
    if (font->property("Size").toInt() > 0)
        preset.setPointSize(font->property("Size").toInt());
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, preset);
    if (!ok)
        return;
    // Only the family and the size are taken over; style choices made in the dialog are not
    // stored. The properties are set directly, past SetVarValue, so Modified has to be called
    // here.
    for (int i = 0; i < PropCount(); ++i)
        if (QObject* f = GetObjectValueAt(i)) {
            f->setProperty("Name", chosen.family());
            f->setProperty("Size", chosen.pointSize());
        }
    Modified();
}

TPropertyAttributes TDateProperty::GetAttributes() const {
    return {paMultiSelect, paRevertable};
}

QString TDateProperty::GetValue() const {
    return DateText(GetFloatValue(), DateToStr);
}

void TDateProperty::SetValue(const QString& value) {
    SetFloatValue(DateValue(value, StrToDate));
}

TPropertyAttributes TDateTimeProperty::GetAttributes() const {
    return {paMultiSelect, paRevertable};
}

QString TDateTimeProperty::GetValue() const {
    return DateText(GetFloatValue(), DateTimeToStr);
}

void TDateTimeProperty::SetValue(const QString& value) {
    SetFloatValue(DateValue(value, StrToDateTime));
}

TPropertyAttributes TTimeProperty::GetAttributes() const {
    return {paMultiSelect, paRevertable};
}

QString TTimeProperty::GetValue() const {
    return DateText(GetFloatValue(), TimeToStr);
}

void TTimeProperty::SetValue(const QString& value) {
    SetFloatValue(DateValue(value, StrToTime));
}

TPropertyAttributes TShortCutProperty::GetAttributes() const {
    return {paValueList, paMultiSelect, paRevertable};
}

// Zero is the code for no shortcut. A code whose key has no name shows as an empty text.
QString TShortCutProperty::GetValue() const {
    const qint64 v = GetOrdValue();
    return v == 0 ? QStringLiteral("(None)") : ShortCutToText(int(v));
}

// Zero from TextToShortCut means an unreadable text, so the two ways of writing "none" are handled
// before it is called. "Ctrl+" without a key raises.
void TShortCutProperty::SetValue(const QString& value) {
    int sc = 0;
    if (!value.isEmpty() && value.compare(QLatin1String("(None)"), Qt::CaseInsensitive) != 0) {
        sc = TextToShortCut(value);
        if (sc == 0)
            RaiseInvalid();
    }
    SetOrdValue(sc);
}

void TShortCutProperty::GetValues(const TGetStrProc& proc) {
    proc(QStringLiteral("(None)"));
    for (const QString& s : ShortCutTexts())
        proc(s);
}

namespace {
// The names are case-sensitive here, and an unknown or empty one counts as solid.
Qt::BrushStyle BrushStyleOf(const QString& name) {
    static const QHash<QString, Qt::BrushStyle> styles = {
        {"bsSolid", Qt::SolidPattern},     {"bsClear", Qt::NoBrush},
        {"bsHorizontal", Qt::HorPattern},  {"bsVertical", Qt::VerPattern},
        {"bsFDiagonal", Qt::FDiagPattern}, {"bsBDiagonal", Qt::BDiagPattern},
        {"bsCross", Qt::CrossPattern},     {"bsDiagCross", Qt::DiagCrossPattern}};
    return styles.value(name, Qt::SolidPattern);
}

Qt::PenStyle PenStyleOf(const QString& name) {
    static const QHash<QString, Qt::PenStyle> styles = {{"psSolid", Qt::SolidLine},
                                                        {"psDash", Qt::DashLine},
                                                        {"psDot", Qt::DotLine},
                                                        {"psDashDot", Qt::DashDotLine},
                                                        {"psDashDotDot", Qt::DashDotDotLine},
                                                        {"psClear", Qt::NoPen}};
    return styles.value(name, Qt::SolidLine);
}
} // namespace

// Draws in two passes: a framed square in the base colour, then the pattern inset by two pixels
// without an outline. A clear brush is filled with the base colour, so the square looks empty. The
// text follows to the right of the square.
void TBrushStyleProperty::ListDrawValue(const QString& value, QPainter& canvas, const QRect& rect,
                                        bool selected) {
    const QPalette palette = QApplication::palette();
    const int side = rect.height();
    canvas.save();
    canvas.setPen(palette.color(QPalette::WindowText));
    canvas.setBrush(palette.color(QPalette::Base));
    canvas.drawRect(rect.left(), rect.top(), side - 1, side - 1);
    const Qt::BrushStyle style = BrushStyleOf(value);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(style == Qt::NoBrush ? QBrush(palette.color(QPalette::Base))
                                         : QBrush(palette.color(QPalette::WindowText), style));
    canvas.drawRect(rect.left() + 2, rect.top() + 2, side - 5, side - 5);
    canvas.restore();
    TEnumProperty::ListDrawValue(value, canvas, rect.adjusted(side + 2, 0, 0, 0), selected);
}

void TBrushStyleProperty::PropDrawValue(QPainter& canvas, const QRect& rect, bool selected) {
    // An empty value is drawn without a sample, because BrushStyleOf would turn it into a solid
    // square.
    if (GetVisualValue().isEmpty())
        TEnumProperty::PropDrawValue(canvas, rect, selected);
    else
        ListDrawValue(GetVisualValue(), canvas, rect, selected);
}

void TPenStyleProperty::ListDrawValue(const QString& value, QPainter& canvas, const QRect& rect,
                                      bool selected) {
    const QPalette palette = QApplication::palette();
    // The sample is twice as wide as the row is high, to give dash patterns room. In a row 16 high
    // it is 32 wide, the line runs from 1 to 30 at half height, and the text area begins at 34.
    // psClear draws no line.
    const int w = rect.height() * 2;
    canvas.save();
    canvas.fillRect(QRect(rect.left(), rect.top(), w, rect.height()),
                    palette.color(QPalette::Base));
    canvas.setPen(QPen(palette.color(QPalette::WindowText), 2, PenStyleOf(value)));
    const int y = rect.top() + rect.height() / 2;
    canvas.drawLine(rect.left() + 1, y, rect.left() + w - 2, y);
    canvas.restore();
    TEnumProperty::ListDrawValue(value, canvas, rect.adjusted(w + 2, 0, 0, 0), selected);
}

void TPenStyleProperty::PropDrawValue(QPainter& canvas, const QRect& rect, bool selected) {
    if (GetVisualValue().isEmpty())
        TEnumProperty::PropDrawValue(canvas, rect, selected);
    else
        ListDrawValue(GetVisualValue(), canvas, rect, selected);
}

// ---------------------------------------------------------------- names

QString ColorToString(int color) {
    const char* n = IdentName(Colors, color);
    if (n)
        return QString::fromLatin1(n);
    // Eight hexadecimal digits after "$": 0x0080FF gives "$000080FF". The unsigned cast keeps a
    // system colour's negative int from being written with a minus sign. TColorProperty::SetValue
    // reads this form as a number.
    return QLatin1Char('$') +
           QStringLiteral("%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}

bool IdentToColor(const QString& ident, int& color) {
    return IdentValue(Colors, ident, color);
}

QColor ColorToQColor(int color) {
    // A non-zero top byte marks a system colour. clNone and clDefault have one too, so they are
    // excluded here and handled further down.
    if (quint32(color) & 0xFF000000u && color != 0x1FFFFFFF && color != 0x20000000) {
        static const QPalette::ColorRole roles[] = {QPalette::Base,
                                                    QPalette::Window,
                                                    QPalette::Highlight,
                                                    QPalette::Window,
                                                    QPalette::Window,
                                                    QPalette::Base,
                                                    QPalette::WindowText,
                                                    QPalette::WindowText,
                                                    QPalette::WindowText,
                                                    QPalette::HighlightedText,
                                                    QPalette::Mid,
                                                    QPalette::Mid,
                                                    QPalette::Dark,
                                                    QPalette::Highlight,
                                                    QPalette::HighlightedText,
                                                    QPalette::Button,
                                                    QPalette::Shadow,
                                                    QPalette::PlaceholderText,
                                                    QPalette::ButtonText,
                                                    QPalette::WindowText,
                                                    QPalette::Light,
                                                    QPalette::Shadow,
                                                    QPalette::Midlight,
                                                    QPalette::ToolTipText,
                                                    QPalette::ToolTipBase};
        // The low byte picks the role: clWindow, 0xFF000005, has index 5 and gives Base. The array
        // covers 0 to 0x18; higher indexes, such as clMenuHighlight's 0x1D, give the highlight
        // colour. The order has to follow the system colour numbers of the Colors table.
        const int index = color & 0xFF;
        const QPalette palette = QApplication::palette();
        return index < int(std::size(roles)) ? palette.color(roles[index])
                                             : palette.color(QPalette::Highlight);
    }
    if (color == 0x1FFFFFFF || color == 0x20000000)
        return QColor(Qt::transparent);
    // Red is in the low byte: 0x0080FF gives red 255, green 128, blue 0, the reverse of the
    // packing in ChooseColor.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// The suggestions in the shortcut drop-down, 108 in all: 52 for letters, 48 for F1 to F12 under
// four modifier sets, six for Ins and Del, and two for Backspace. They are written by
// ShortCutToText, so TextToShortCut can read them back. Other combinations may still be typed.
QStringList ShortCutTexts() {
    QStringList list;
    for (char c = 'A'; c <= 'Z'; ++c)
        list << ShortCutToText(scCtrl | c);
    for (char c = 'A'; c <= 'Z'; ++c)
        list << ShortCutToText(scCtrl | scAlt | c);
    for (int mods : {0, scCtrl, scShift, scShift | scCtrl})
        for (int f = 0; f < 12; ++f)
            list << ShortCutToText(mods | (0x70 + f));
    for (int key : {0x2D, 0x2E})
        for (int mods : {0, scShift, scCtrl})
            list << ShortCutToText(mods | key);
    list << ShortCutToText(scAlt | 0x08) << ShortCutToText(scShift | scAlt | 0x08);
    return list;
}

// ---------------------------------------------------------------- registry

void RegisterPropertyEditor(const TPropType& propertyType, const QMetaObject* componentClass,
                            const QString& propertyName, const TPropertyEditorClass* editorClass) {
    TPropertyClassRec rec;
    rec.PropertyType = propertyType;
    rec.ComponentClass = componentClass;
    rec.PropertyName = propertyName;
    rec.EditorClass = editorClass;
    // Put in front, so the newest registration is met first. FindEditorClass replaces its choice
    // only for a more specific one, so among equals the newest wins and a later registration can
    // override a standard one. A null component class or an empty property name means no
    // restriction.
    Registry().prepend(rec);
}

// Finds the registration that fits best. A record must match the type, the object's class and the
// property name where it gives them; a later match replaces the current best when it is more
// specific in at least one respect. For a TMenuItem property the records for TComponent and
// TMenuItem both match, and the exact type wins in whichever order they come.
const TPropertyEditorClass* FindEditorClass(const TPropInfo& property, const QObject* object) {
    const TPropertyClassRec* best = nullptr;
    const TPropType& type = property.Type;
    for (const TPropertyClassRec& rec : Registry()) {
        if (!TypeMatches(rec.PropertyType, type))
            continue;
        if (rec.ComponentClass && !object->metaObject()->inherits(rec.ComponentClass))
            continue;
        if (!rec.PropertyName.isEmpty() &&
            rec.PropertyName.compare(QLatin1String(property.Name), Qt::CaseInsensitive) != 0)
            continue;
        if (!best) {
            best = &rec;
            continue;
        }
        const auto& r = rec.PropertyType;
        const auto& b = best->PropertyType;
        if ((!best->ComponentClass && rec.ComponentClass) ||
            (best->PropertyName.isEmpty() && !rec.PropertyName.isEmpty()) ||
            (SameType(r, type) && !SameType(b, type)) ||
            (r.ClassType && b.ClassType && r.ClassType != b.ClassType &&
             r.ClassType->inherits(b.ClassType)) ||
            (rec.ComponentClass && best->ComponentClass &&
             rec.ComponentClass != best->ComponentClass &&
             rec.ComponentClass->inherits(best->ComponentClass)))
            best = &rec;
    }
    return best ? best->EditorClass : EditorForKind(type.Kind);
}

// ---------------------------------------------------------------- selections

TPropInfoList::TPropInfoList(const QObject* instance, TTypeKinds filter) {
    // The meta-object's property list includes inherited properties, so these are offered as well.
    const QMetaObject* meta = instance->metaObject();
    const bool component = qobject_cast<const TComponent*>(instance) != nullptr;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        // The name of a component only; any other QObject's objectName is bookkeeping.
        if (qstrcmp(p.name(), "objectName") == 0 && !component)
            continue;
        TPropInfo info = PropInfoOf(meta, p);
        if (filter & KindBit(info.Type.Kind))
            m_list << info;
    }
    // This order is also the order in which EnumSelectionProperties delivers the editors, as later
    // steps only remove entries.
    std::sort(m_list.begin(), m_list.end(), [](const TPropInfo& a, const TPropInfo& b) {
        return QString::fromLatin1(a.Name).compare(QString::fromLatin1(b.Name),
                                                   Qt::CaseInsensitive) < 0;
    });
}

// Name and type must both agree, so a property of the same name but another type in a second
// object is not shared. Names are compared without case.
bool TPropInfoList::Contains(const TPropInfo& p) const {
    for (const TPropInfo& q : m_list)
        if (SameType(q.Type, p.Type) && qstricmp(q.Name.constData(), p.Name.constData()) == 0)
            return true;
    return false;
}

void TPropInfoList::Intersect(const TPropInfoList& list) {
    // Runs backwards, because Delete moves the entries after i down and a forward loop would skip
    // one.
    for (int i = Count() - 1; i >= 0; --i)
        if (!list.Contains(m_list[i]))
            Delete(i);
}

namespace {
// The pointer leads into the list and is good only while the list is not changed.
const TPropInfo* FindInList(const TPropInfoList& list, const QByteArray& name) {
    for (int i = 0; i < list.Count(); ++i)
        if (qstricmp(list.Get(i).Name.constData(), name.constData()) == 0)
            return &list.Get(i);
    return nullptr;
}
} // namespace

// Works in three stages: drop the first object's properties that cannot be edited, keep those the
// whole selection shares, then build one editor with a slot for each object. An empty selection,
// or one whose first entry is null, gives nothing.
void EnumSelectionProperties(const TDesignerSelectionList& selection, TTypeKinds filter,
                             IPropEditorDesigner* designer, const TGetPropEditProc& proc) {
    if (selection.isEmpty() || !selection[0])
        return;
    QObject* first = selection[0];
    TPropInfoList candidates(first, filter);
    for (int i = candidates.Count() - 1; i >= 0; --i) {
        const TPropInfo& info = candidates.Get(i);
        const TPropertyEditorClass* cls = FindEditorClass(info, first);
        if (!cls) {
            candidates.Delete(i);
            continue;
        }
        // A throw-away editor on the first object alone, because attributes and readability can
        // only be asked of an editor that has its entry and is initialised.
        auto trial = cls->Create(designer, 1);
        trial->SetPropEntry(0, first, info);
        trial->Initialize();
        const QMetaProperty& p = info.Property;
        // A class property may lack a setter, since its sub-object is edited in place; TMenu's
        // Items is such a one. Other kinds must be writable. With several objects selected the
        // editor also has to allow paMultiSelect.
        if (!p.isReadable() || (info.Type.Kind != TTypeKind::Class && !p.isWritable()) ||
            (selection.size() > 1 && !trial->GetAttributes().Has(paMultiSelect)) ||
            !trial->ValueAvailable())
            candidates.Delete(i);
    }
    QList<TPropInfoList> lists;
    for (QObject* o : selection)
        lists.append(TPropInfoList(o, filter));
    for (const TPropInfoList& l : lists)
        candidates.Intersect(l);
    // Cut down to the shared properties, the lists can be searched by name alone below: an entry
    // found there has the right type too.
    for (TPropInfoList& l : lists)
        l.Intersect(candidates);

    for (int i = 0; i < candidates.Count(); ++i) {
        const TPropInfo& info = candidates.Get(i);
        const TPropertyEditorClass* cls = FindEditorClass(info, first);
        auto editor = cls->Create(designer, int(selection.size()));
        bool skip = false;
        for (int j = 0; j < selection.size() && !skip; ++j) {
            const TPropInfo* own = FindInList(lists[j], info.Name);
            if (!own) {
                skip = true;
                break;
            }
            // Objects of another class may have a more specific editor registered for the
            // property. One editor cannot stand for both, so the property is then left out.
            // Objects of the first one's exact class would get the same answer, so the search is
            // skipped.
            if (selection[j]->metaObject() != first->metaObject() &&
                FindEditorClass(*own, selection[j]) != cls)
                skip = true;
            else
                editor->SetPropEntry(j, selection[j], *own);
        }
        if (skip)
            continue;
        // Initialize waits until all the slots are filled. The value is checked again because the
        // trial saw only the first object; the callback then takes over ownership of the editor.
        editor->Initialize();
        if (editor->ValueAvailable())
            proc(std::move(editor));
    }
}

// ---------------------------------------------------------------- start-up

void RegisterStandardPropertyEditors() {
    static std::once_flag once;
    // Registering twice would put duplicates into the registry, in front of anything an
    // application had added meanwhile, so repeated calls do nothing.
    std::call_once(once, [] {
        using K = TTypeKind;
        // The type names other than class names reach a property through a "type:" entry,
        // BuiltinName or the objectName rule in PropInfoOf. Kind and name must both fit: "TDate"
        // applies to a floating-point property only. Plain integers, floats and strings are not
        // listed, as EditorForKind serves them.
        const struct {
            TPropType Type;
            const TPropertyEditorClass* Editor;
        } standard[] = {
            {TPropType::Of(K::Int64, "Int64"), EditorClass<TInt64Property>()},
            {TPropType::Of(K::String, "TCaption"), EditorClass<TCaptionProperty>()},
            {TPropType::OfClass(&TComponent::staticMetaObject), EditorClass<TComponentProperty>()},
            {TPropType::Of(K::Integer, "TModalResult"), EditorClass<TModalResultProperty>()},
            {TPropType::Of(K::Integer, "TColor"), EditorClass<TColorProperty>()},
            {TPropType::OfClass(&TqzrFont::staticMetaObject), EditorClass<TFontProperty>()},
            {TPropType::Of(K::Float, "TDate"), EditorClass<TDateProperty>()},
            {TPropType::Of(K::Integer, "TShortCut"), EditorClass<TShortCutProperty>()},
            {TPropType::Of(K::String, "TFontName"), EditorClass<TFontNameProperty>()},
            {TPropType::Of(K::Integer, "TFontCharset"), EditorClass<TFontCharsetProperty>()},
            {TPropType::Of(K::Integer, "TTabOrder"), EditorClass<TTabOrderProperty>()},
            {TPropType::Of(K::Float, "TTime"), EditorClass<TTimeProperty>()},
            {TPropType::Of(K::Float, "TDateTime"), EditorClass<TDateTimeProperty>()},
            {TPropType::Of(K::String, "TComponentName"), EditorClass<TComponentNameProperty>()},
            {TPropType::Of(K::Integer, "TCursor"), EditorClass<TCursorProperty>()},
            {TPropType::Of(K::Enumeration, "TBrushStyle"), EditorClass<TBrushStyleProperty>()},
            {TPropType::Of(K::Enumeration, "TPenStyle"), EditorClass<TPenStyleProperty>()},
            {TPropType::OfClass(&TCollection::staticMetaObject),
             EditorClass<TCollectionProperty>()},
            {TPropType::OfClass(&TMenuItem::staticMetaObject), EditorClass<TMenuItemsProperty>()},
            {TPropType::Of(K::Class, "TStrings"), EditorClass<TStringsProperty>()},
        };
        // No component class and no property name: these apply everywhere, and a registration that
        // names either one is preferred to them.
        for (const auto& s : standard)
            RegisterPropertyEditor(s.Type, nullptr, QString(), s.Editor);
    });
}
