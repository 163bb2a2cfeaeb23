/*
 * Exercises property editors from the lookup of an editor class for a property to the text an
 * editor shows and writes back. Most tests pass a selection of objects to the two lookup helpers,
 * which let EnumSelectionProperties build the editors, then set text and compare both the object's
 * field and the text read back. The designer stands between editors and form: it counts reported
 * changes and supplies the root under which component names are found. The registry tests ask
 * FindEditorClass directly and depend on the order of their registrations. Two things outlive a
 * single editor: the registered editor classes and the static ChooseColor hook.
 */
#include "PropFixtures.h"

#include "core/qzFormat.h"
#include "report/OrvaneReportsClasses.h"
#include "report/controls/OrvaneReportCtrls.h"
#include "report/controls/qzVariableProperty.h"
#include "report/qzReport.h"

#include <gtest/gtest.h>

#include <map>

// Collects the editors of a selection under their property names. The map owns them, so an editor
// lives as long as its entry does. Since the map orders its keys, walking it gives names in
// QString order, not in the order of enumeration.
std::map<QString, std::unique_ptr<TPropertyEditor>>
SelectionEditors(const QList<QObject*>& selection, IPropEditorDesigner* designer) {
    std::map<QString, std::unique_ptr<TPropertyEditor>> editors;
    EnumSelectionProperties(selection, tkProperties, designer,
                            [&](std::unique_ptr<TPropertyEditor> e) {
                                // The name is taken before the move, because e is null afterwards.
                                // A second editor with the same name would replace and destroy the
                                // first.
                                const QString name = e->GetName();
                                editors[name] = std::move(e);
                            });
    return editors;
}

// Builds all editors of the selection, moves the wanted one out and lets the rest die with the
// local map. The result is null when the selection offers no such property, for instance because
// its objects do not share it. Calls below may leave out the designer, as an earlier declaration
// supplies a default.
std::unique_ptr<TPropertyEditor> EditorFor(const QList<QObject*>& objects, const char* name,
                                           IPropEditorDesigner* designer) {
    auto editors = SelectionEditors(objects, designer);
    auto it = editors.find(QString::fromLatin1(name));
    return it == editors.end() ? nullptr : std::move(it->second);
}

namespace {

// A new fixture is built for each test, so root has no children and the designer's counter starts
// afresh. SetUp registers the input form editors before each test body, which the Variable and
// LookupTable cases rely on.
class PropEditors : public ::testing::Test {
protected:
    void SetUp() override { RegisterInputFormPropertyEditors(); }
    QObject root;
    TRecordingDesigner designer;
};

QStringList Names(const std::map<QString, std::unique_ptr<TPropertyEditor>>& editors) {
    QStringList names;
    for (const auto& [name, editor] : editors)
        names << name;
    return names;
}

QStringList Values(TPropertyEditor& editor) {
    QStringList values;
    editor.GetValues([&](const QString& s) { values << s; });
    return values;
}

// Two objects of different classes: only what both have, with the same type and the same
// editor class, and only editors that edit many objects at once.
TEST_F(PropEditors, Selection_TwoClasses_ShowsOnlySharedPropertiesWithTheSameEditor) {
    // Level is a TLevel on both classes, but TOther's gets an editor of its own.
    RegisterPropertyEditor(TPropType::Of(TTypeKind::Integer, "TLevel"), &TOther::staticMetaObject,
                           QString(), EditorClass<TModalResultProperty>());
    TSample a;
    TOther b;
    // Name is not shared: the component name editor edits one object only. Title differs in
    // type (a caption here, a plain text there), Extra and the rest are TSample's own.
    EXPECT_EQ(Names(SelectionEditors({&a, &b}, &designer)),
              QStringList({"Count", "Ratio", "Visible"}));
    // Taken alone, each class still offers what the pair hides, so the shorter list above comes
    // from the combined selection and not from the classes.
    EXPECT_TRUE(Names(SelectionEditors({&a}, &designer)).contains("Name"));
    EXPECT_TRUE(Names(SelectionEditors({&b}, &designer)).contains("Extra"));
}

TEST_F(PropEditors, Selection_ChangeIsWrittenToEveryObjectAndReportedOnce) {
    TSample a, b;
    a.m_count = 1;
    b.m_count = 2;
    auto count = EditorFor({&a, &b}, "Count", &designer);
    ASSERT_TRUE(count);
    EXPECT_FALSE(count->AllEqual());
    // With 1 and 2 in the two objects there is no common value, so the visual text is empty
    // instead of showing the first object's number.
    EXPECT_EQ(count->GetVisualValue(), "");
    count->SetValue("7");
    EXPECT_EQ(a.m_count, 7);
    EXPECT_EQ(b.m_count, 7);
    // Two objects were written but the designer hears of one change: the report belongs to the
    // SetValue call, not to each object.
    EXPECT_EQ(designer.modified, 1);
    EXPECT_TRUE(count->AllEqual());
    EXPECT_EQ(count->GetVisualValue(), "7");
}

TEST_F(PropEditors, Selection_EmptyOrReadOnlyPlainProperties) {
    // The callback counts its calls, so an enumeration that handed over even a null editor for the
    // empty selection would be noticed.
    int calls = 0;
    EnumSelectionProperties({}, tkAny, &designer,
                            [&](std::unique_ptr<TPropertyEditor>) { ++calls; });
    EXPECT_EQ(calls, 0);
    TSample a;
    const QStringList names = Names(SelectionEditors({&a}, &designer));
    // a read-only integer cannot be edited; read-only class properties can (their parts)
    EXPECT_FALSE(names.contains("ReadOnlyCount"));
    EXPECT_TRUE(names.contains("Font"));
    EXPECT_TRUE(names.contains("Items"));
    // sorted by name, ignoring case
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString& x, const QString& y) {
        return x.compare(y, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(names, sorted);
}

// Which editor a property gets: by type, by owning class and by property name.
TEST_F(PropEditors, FindEditorClass_Table) {
    TSample sample;
    ToqEdit edit;
    TOther other;
    // Rows pair up to show which key decides. Count and Small share one editor class although
    // their ranges differ, while Title gets a caption editor on TSample and a plain string editor
    // on TOther.
    const struct {
        QObject* Object;
        const char* Property;
        const char* Editor;
    } cases[] = {
        {&sample, "Count", "TIntegerProperty"},
        {&sample, "Small", "TIntegerProperty"},
        {&sample, "Letter", "TCharProperty"},
        {&sample, "Ratio", "TFloatProperty"},
        {&sample, "Big", "TInt64Property"},
        {&sample, "Title", "TCaptionProperty"},
        {&sample, "Plain", "TStringProperty"},
        {&sample, "Visible", "TEnumProperty"},
        {&sample, "Align", "TEnumProperty"},
        {&sample, "Options", "TSetProperty"},
        {&sample, "Style", "TBrushStyleProperty"},
        {&sample, "Color", "TColorProperty"},
        {&sample, "Cursor", "TCursorProperty"},
        {&sample, "ModalResult", "TModalResultProperty"},
        {&sample, "ShortCut", "TShortCutProperty"},
        {&sample, "Charset", "TFontCharsetProperty"},
        {&sample, "Due", "TDateProperty"},
        {&sample, "Stamp", "TDateTimeProperty"},
        {&sample, "Alarm", "TTimeProperty"},
        {&sample, "Lines", "TStringsProperty"},
        {&sample, "Font", "TFontProperty"},
        {&sample, "Link", "TComponentProperty"},
        {&sample, "Items", "TCollectionProperty"},
        {&sample, "Name", "TComponentNameProperty"},
        // a property named Variable gets the variable list on any class
        {&sample, "Variable", "TVariableProperty"},
        {&edit, "Variable", "TVariableProperty"},
        {&other, "Title", "TStringProperty"},
        // LookupTable only on the input edit
        {&edit, "LookupTable", "TLookupTableProperty"},
        {&sample, "LookupTable", "TStringProperty"},
        {&edit, "InputType", "TEnumProperty"},
    };
    for (const auto& c : cases) {
        const QMetaObject* meta = c.Object->metaObject();
        // The list must outlive info, which points at an entry inside it. The tkAny filter keeps
        // properties of every kind in the list, so class properties such as Font are found by the
        // same loop.
        TPropInfoList list(c.Object, tkAny);
        const TPropInfo* info = nullptr;
        for (int i = 0; i < list.Count(); ++i)
            if (list.Get(i).Name == c.Property)
                info = &list.Get(i);
        ASSERT_TRUE(info) << meta->className() << "." << c.Property;
        const TPropertyEditorClass* cls = FindEditorClass(*info, c.Object);
        ASSERT_TRUE(cls) << c.Property;
        EXPECT_EQ(cls->Name, QByteArray(c.Editor)) << meta->className() << "." << c.Property;
    }
}

// Looks a property up by exact name and returns the editor class registered for it. Null means
// that the object has no such property or that no class was found; the callers below dereference
// the result at once, so they must pass names that exist.
const TPropertyEditorClass* EditorClassFor(QObject* object, const char* property) {
    TPropInfoList list(object, tkAny);
    for (int i = 0; i < list.Count(); ++i)
        if (list.Get(i).Name == property)
            return FindEditorClass(list.Get(i), object);
    return nullptr;
}

TEST_F(PropEditors, Registry_NamedRegistrationWinsForItsPropertyOnly) {
    // Level and Depth are both looked up through this one type, so the type alone cannot tell them
    // apart and the property name or the owning class has to decide.
    const TPropType depthType = TPropType::Of(TTypeKind::Integer, "TLevel");
    RegisterPropertyEditor(depthType, &TOther::staticMetaObject, QString(),
                           EditorClass<TModalResultProperty>());
    // The general one is registered after the named one and still loses for Depth.
    RegisterPropertyEditor(depthType, nullptr, "Depth", EditorClass<TCursorProperty>());
    RegisterPropertyEditor(depthType, nullptr, QString(), EditorClass<TColorProperty>());
    TSample sample;
    EXPECT_EQ(EditorClassFor(&sample, "Depth")->Name, "TCursorProperty");
    // The Depth registration names another property and the first one is bound to TOther, which
    // leaves the general editor for Level on TSample.
    EXPECT_EQ(EditorClassFor(&sample, "Level")->Name, "TColorProperty");
    // the class-bound one stays TOther's, though the general one came later
    TOther other;
    EXPECT_EQ(EditorClassFor(&other, "Level")->Name, "TModalResultProperty");
}

// Needs its own Q_OBJECT, because editors are matched by meta object and without it the class
// would report that of TqzrFont. As the macro is used in a source file, the generated .moc file
// has to be included at the end.
class TDerivedFont : public TqzrFont {
    Q_OBJECT
public:
    using TqzrFont::TqzrFont;
};

// Offers one property of the derived font class and one of the base class, so a registration for
// the derived class can be seen to affect one and spare the other.
class TFontHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(TDerivedFont* Font READ Font)
    Q_PROPERTY(TqzrFont* PlainFont READ PlainFont)
public:
    TDerivedFont* Font() const { return m_font; }
    TqzrFont* PlainFont() const { return m_plain; }
    TDerivedFont* m_font = new TDerivedFont(this);
    TqzrFont* m_plain = new TqzrFont(this);
};

TEST_F(PropEditors, Registry_ClassTypesMatchTheirDescendantsAndTheNearestWins) {
    TFontHolder holder;
    // a class property of a derived class gets the editor of its base
    EXPECT_EQ(EditorClassFor(&holder, "Font")->Name, "TFontProperty");
    // The lookup before this line has to come first: it shows the fallback to the base class,
    // which this registration ends for TDerivedFont.
    RegisterPropertyEditor(TPropType::OfClass(&TDerivedFont::staticMetaObject), nullptr, QString(),
                           EditorClass<TClassProperty>());
    // a nearer class registered later wins for the derived class only...
    EXPECT_EQ(EditorClassFor(&holder, "Font")->Name, "TClassProperty");
    EXPECT_EQ(EditorClassFor(&holder, "PlainFont")->Name, "TFontProperty");
}

// ---------------------------------------------------------------- values as texts

TEST_F(PropEditors, Char_HashCodesAndSingleLetters) {
    TSample a;
    auto letter = EditorFor({&a}, "Letter");
    // Code 32 is a space, which would be invisible as a plain letter, so it is shown as a number.
    // Code 65 goes the other way: it is entered as #65 and reads back as A.
    a.m_letter = 32;
    EXPECT_EQ(letter->GetValue(), "#32");
    letter->SetValue("#65");
    EXPECT_EQ(a.m_letter, 'A');
    EXPECT_EQ(letter->GetValue(), "A");
    letter->SetValue("z");
    EXPECT_EQ(a.m_letter, 'z');
    letter->SetValue("");
    EXPECT_EQ(a.m_letter, 0);
    // A known letter is stored directly so that the last check can prove that none of the refused
    // texts changed it.
    a.m_letter = 'q';
    for (const char* bad : {"ab", "#x"}) {
        try {
            letter->SetValue(bad);
            // Reached only when SetValue did not throw. The try block is used in place of
            // EXPECT_THROW because the message is compared too.
            ADD_FAILURE() << bad;
        } catch (const EPropertyError& e) {
            EXPECT_EQ(e.Message(), "Invalid property value");
        }
    }
    EXPECT_THROW(letter->SetValue("#300"), EPropertyError);
    EXPECT_EQ(a.m_letter, 'q');
}

TEST_F(PropEditors, Integer_OutOfTheTypesRangeIsRefusedAndNothingChanges) {
    TSample a;
    a.m_count = 5;
    a.m_small = 5;
    auto count = EditorFor({&a}, "Count");
    auto small = EditorFor({&a}, "Small");
    try {
        // 3000000000 is a valid number but exceeds 2147483647, so the complaint is about the
        // range. The text 12x further down is no number at all and raises EConvertError instead.
        count->SetValue("3000000000");
        ADD_FAILURE();
    } catch (const EPropertyError& e) {
        EXPECT_EQ(e.Message(), "Value must be between -2147483648 and 2147483647");
    }
    try {
        small->SetValue("40000");
        ADD_FAILURE();
    } catch (const EPropertyError& e) {
        EXPECT_EQ(e.Message(), "Value must be between -32768 and 32767");
    }
    EXPECT_THROW(count->SetValue("12x"), EConvertError);
    EXPECT_EQ(a.m_count, 5);
    EXPECT_EQ(a.m_small, 5);
    // The lower bound itself is accepted, so the range in the message includes its ends.
    small->SetValue("-32768");
    EXPECT_EQ(a.m_small, -32768);
}

TEST_F(PropEditors, Enum_NamesValuesAndEditCyclingFromTheLastToTheFirst) {
    TSample a;
    auto align = EditorFor({&a}, "Align");
    // The value list keeps the order shown here, which is not alphabetical; only the step made by
    // Edit below follows a sorted order.
    EXPECT_EQ(Values(*align), QStringList({"alNone", "alTop", "alBottom", "alClient"}));
    EXPECT_TRUE(align->GetAttributes().Has(paValueList));
    // Names are matched without regard to case. An unknown name is refused and leaves the earlier
    // value in place.
    align->SetValue("ALTOP");
    EXPECT_EQ(a.m_align, TSample::alTop);
    EXPECT_THROW(align->SetValue("alLeft"), EPropertyError);
    EXPECT_EQ(a.m_align, TSample::alTop);
    // the list is sorted for the double click: alBottom, alClient, alNone, alTop
    align->Edit();
    EXPECT_EQ(align->GetValue(), "alBottom");
    auto visible = EditorFor({&a}, "Visible");
    EXPECT_EQ(Values(*visible), QStringList({"False", "True"}));
    visible->Edit(); // True is the last name: back to the first
    EXPECT_FALSE(a.m_visible);
    visible->SetValue("true");
    EXPECT_TRUE(a.m_visible);
}

// A set is shown as one read-only text and changed through its elements, each of which acts as a
// Boolean editor for one member. Here a goes from first and third to all three, then to second and
// third.
TEST_F(PropEditors, Set_TextAndOneSubPropertyPerElement) {
    TSample a, b;
    a.m_options = TSample::soFirst | TSample::soThird;
    b.m_options = TSample::soFirst;
    auto options = EditorFor({&a}, "Options");
    EXPECT_EQ(options->GetValue(), "[soFirst,soThird]");
    EXPECT_TRUE(options->GetAttributes().Has(paReadOnly));
    std::vector<std::unique_ptr<TPropertyEditor>> elements;
    options->GetProperties(
        [&](std::unique_ptr<TPropertyEditor> e) { elements.push_back(std::move(e)); });
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[1]->GetName(), "soSecond");
    EXPECT_EQ(elements[1]->GetValue(), "False");
    // Writing one element leaves the other members alone, and the parent editor reads the new set
    // without being rebuilt.
    elements[1]->SetValue("TRUE");
    EXPECT_EQ(options->GetValue(), "[soFirst,soSecond,soThird]");
    // Text that is not a spelling of True counts as False and raises no error, so this switches
    // soFirst off.
    elements[0]->SetValue("anything");
    EXPECT_EQ(a.m_options, TSample::soSecond | TSample::soThird);

    // By now a holds second and third while b holds first alone. The two objects therefore
    // disagree on soSecond as well, this time on in a and off in b.
    auto both = EditorFor({&a, &b}, "Options");
    std::vector<std::unique_ptr<TPropertyEditor>> shared;
    both->GetProperties(
        [&](std::unique_ptr<TPropertyEditor> e) { shared.push_back(std::move(e)); });
    EXPECT_FALSE(shared[0]->AllEqual()); // soFirst: off in a, on in b
    EXPECT_FALSE(shared[1]->AllEqual());
}

TEST_F(PropEditors, FloatInt64DatesAndTimes) {
    TSample a;
    EditorFor({&a}, "Ratio")->SetValue("2.25");
    EXPECT_EQ(a.m_ratio, 2.25);
    a.m_ratio = 0.1;
    EXPECT_EQ(EditorFor({&a}, "Ratio")->GetValue(), "0.1");
    // Widened to a double, 0.1f is about 0.10000000149, so printing it with a double's precision
    // would show the excess digits.
    a.m_scale = 0.1f;
    EXPECT_EQ(EditorFor({&a}, "Scale")->GetValue(), "0.1"); // seven digits for a single
    EXPECT_THROW(EditorFor({&a}, "Ratio")->SetValue("two"), EConvertError);
    // 9000000000 does not fit in 32 bits, so a detour through int anywhere on the way would spoil
    // it.
    EditorFor({&a}, "Big")->SetValue("9000000000");
    EXPECT_EQ(a.m_big, 9000000000LL);

    auto due = EditorFor({&a}, "Due");
    // A date of 0 stands for no date: it is shown as empty text, and setting empty text stores 0
    // again.
    EXPECT_EQ(due->GetValue(), "");
    due->SetValue("2024-02-29");
    EXPECT_EQ(a.m_due, EncodeDate(2024, 2, 29));
    EXPECT_EQ(due->GetValue(), "2024-02-29");
    // 2024 is a leap year and 2023 is not, so the same day and month are valid in one and refused
    // in the other.
    EXPECT_THROW(due->SetValue("2023-02-29"), EConvertError);
    due->SetValue("");
    EXPECT_EQ(a.m_due, 0);
    auto alarm = EditorFor({&a}, "Alarm");
    alarm->SetValue("07:30:00");
    EXPECT_DOUBLE_EQ(a.m_alarm, EncodeTime(7, 30, 0, 0));
    EXPECT_EQ(alarm->GetValue(), "07:30:00");
    auto stamp = EditorFor({&a}, "Stamp");
    stamp->SetValue("2026-12-18 06:00:00");
    // A stamp is the date value plus the time value. The sum is floating point, hence the
    // comparison that tolerates rounding.
    EXPECT_DOUBLE_EQ(a.m_stamp, EncodeDate(2026, 12, 18) + EncodeTime(6, 0, 0, 0));
}

// Text goes in, a number is stored and the preferred spelling comes out. Numbers with a known name
// turn into it, as 14 becomes mrYesToAll, while 20 has none and stays a number.
TEST_F(PropEditors, IdentifierEditors_Table) {
    TSample a;
    const struct {
        const char* Property;
        const char* Text;
        // Points into the sample above. Rows for the same property share a field, so each row
        // overwrites what the previous one left.
        int* Field;
        int Value;
        const char* Shown;
    } cases[] = {
        {"ModalResult", "mrcancel", &a.m_modalResult, 2, "mrCancel"},
        {"ModalResult", "20", &a.m_modalResult, 20, "20"},
        {"ModalResult", "14", &a.m_modalResult, 14, "mrYesToAll"},
        {"Color", "clRed", &a.m_color, 0x0000FF, "clRed"},
        {"Color", "", &a.m_color, 0, "clBlack"},
        {"Color", "$00123456", &a.m_color, 0x123456, "$00123456"},
        {"Color", "clBtnFace", &a.m_color, int(0xFF00000F), "clBtnFace"},
        {"Cursor", "crHourGlass", &a.m_cursor, -11, "crHourGlass"},
        {"Cursor", "5", &a.m_cursor, 5, "5"},
        {"Charset", "DEFAULT_CHARSET", &a.m_charset, 1, "DEFAULT_CHARSET"},
        {"Charset", "7", &a.m_charset, 7, "7"},
        {"ShortCut", "Ctrl+S", &a.m_shortCut, 0x4053, "Ctrl+S"},
        {"ShortCut", "shift+ctrl+f12", &a.m_shortCut, 0x6000 | 0x7B, "Shift+Ctrl+F12"},
        {"ShortCut", "(none)", &a.m_shortCut, 0, "(None)"},
        {"ShortCut", "", &a.m_shortCut, 0, "(None)"},
    };
    for (const auto& c : cases) {
        auto editor = EditorFor({&a}, c.Property);
        editor->SetValue(c.Text);
        EXPECT_EQ(*c.Field, c.Value) << c.Property << " " << c.Text;
        EXPECT_EQ(editor->GetValue(), c.Shown) << c.Property << " " << c.Text;
    }
    // The last row left the shortcut at 0, so a real one is stored first; otherwise a failed
    // SetValue that cleared the field would go unnoticed.
    a.m_shortCut = 0x4053;
    EXPECT_THROW(EditorFor({&a}, "ShortCut")->SetValue("Ctrl+Nothing"), EPropertyError);
    EXPECT_EQ(a.m_shortCut, 0x4053);
}

TEST_F(PropEditors, ValueLists_ShortCutsColoursAndModalResults) {
    TSample a;
    const QStringList shortcuts = Values(*EditorFor({&a}, "ShortCut"));
    // Checking the size first also guards the indexing below. Entry 0 is (None), 26 Ctrl letters
    // fill 1 to 26 and 26 Ctrl+Alt letters fill 27 to 52, so F1 lands on 53.
    ASSERT_EQ(shortcuts.size(), 109);
    EXPECT_EQ(shortcuts.first(), "(None)");
    EXPECT_EQ(shortcuts[1], "Ctrl+A");
    EXPECT_EQ(shortcuts[27], "Ctrl+Alt+A");
    EXPECT_EQ(shortcuts[53], "F1");
    EXPECT_EQ(shortcuts[101], "Ins");
    EXPECT_EQ(shortcuts.last(), "Shift+Alt+Backspace");
    // every listed shortcut can be set and reads back as listed
    auto editor = EditorFor({&a}, "ShortCut");
    for (const QString& s : shortcuts) {
        editor->SetValue(s);
        EXPECT_EQ(editor->GetValue(), s);
    }
    const QStringList colors = Values(*EditorFor({&a}, "Color"));
    EXPECT_EQ(colors.first(), "clBlack");
    // The last entry is not a colour but a request to choose one, which the next test sets as a
    // value.
    EXPECT_EQ(colors.last(), "Other...");
    EXPECT_EQ(Values(*EditorFor({&a}, "ModalResult")).size(), 15);
}

TEST_F(PropEditors, Color_OtherAsksForAColourAndCancelKeepsTheOldOne) {
    TSample a;
    a.m_color = 0x00FF00;
    auto color = EditorFor({&a}, "Color", &designer);
    // ChooseColor is static and shared by all colour editors, so it is saved here and put back at
    // the end. The checks in between are EXPECT ones, which let the test run on to that line after
    // a failed comparison.
    const auto saved = TColorProperty::ChooseColor;
    int offered = -1;
    // The hook receives the current colour and returns whether a new one was chosen. It captures
    // the local variable offered by reference and must not stay installed after the test.
    TColorProperty::ChooseColor = [&](int& c) {
        offered = c;
        return false;
    };
    color->SetValue("Other...");
    EXPECT_EQ(offered, 0x00FF00);
    EXPECT_EQ(a.m_color, 0x00FF00);
    // Cancelling is no change, so nothing is reported to the designer. The accepted colour below
    // raises the count to 1.
    EXPECT_EQ(designer.modified, 0);
    TColorProperty::ChooseColor = [](int& c) {
        c = 0x102030;
        return true;
    };
    color->SetValue("Other...");
    EXPECT_EQ(a.m_color, 0x102030);
    EXPECT_EQ(designer.modified, 1);
    TColorProperty::ChooseColor = saved;
}

TEST_F(PropEditors, Component_NamesThroughTheDesignerAndChecksTheClass) {
    // Component names are resolved below this root, so it has to be set before the editor is asked
    // for names.
    designer.root = &root;
    TSample a;
    auto* target = new TOther(&root);
    target->setObjectName("Other1");
    // Has a name under the same root but the wrong class. It is missing from the value list, and
    // typing its name is refused just like a name that does not exist.
    auto* notAComponent = new QObject(&root);
    notAComponent->setObjectName("Plain1");
    auto link = EditorFor({&a}, "Link", &designer);
    EXPECT_EQ(Values(*link), QStringList({"Other1"}));
    link->SetValue("Other1");
    EXPECT_EQ(a.m_link, target);
    EXPECT_EQ(link->GetValue(), "Other1");
    EXPECT_THROW(link->SetValue("Plain1"), EPropertyError);
    EXPECT_THROW(link->SetValue("Missing"), EPropertyError);
    EXPECT_EQ(a.m_link, target);
    link->SetValue("");
    EXPECT_EQ(a.m_link, nullptr);
    // without a designer there are no names: nothing is shown and nothing set
    a.m_link = target;
    auto alone = EditorFor({&a}, "Link");
    EXPECT_EQ(alone->GetValue(), "");
    alone->SetValue("Other1");
    EXPECT_EQ(a.m_link, target);
}

// Each part editor works on the fonts of all selected objects, so one SetValue reaches the
// separate font of a and that of b.
TEST_F(PropEditors, Class_SubPropertiesEditEveryObjectsPart) {
    TSample a, b;
    auto font = EditorFor({&a, &b}, "Font", &designer);
    EXPECT_EQ(font->GetValue(), "(TqzrFont)");
    std::map<QString, std::unique_ptr<TPropertyEditor>> parts;
    font->GetProperties([&](std::unique_ptr<TPropertyEditor> e) {
        const QString n = e->GetName();
        parts[n] = std::move(e);
    });
    EXPECT_EQ(Names(parts), QStringList({"Name", "Size"}));
    parts["Size"]->SetValue("14");
    EXPECT_EQ(a.Font()->Size(), 14);
    EXPECT_EQ(b.Font()->Size(), 14);
}

TEST_F(PropEditors, InputFormEditors_OfferTheCurrentReportsVariablesAndQueries) {
    // Declared outside the block so that it outlives the report and can be asked again once the
    // report is gone.
    ToqEdit edit;
    {
        // Nothing connects the edit to this report; its being alive is enough to make it the
        // current one. Leaving the block destroys it and clears the current report.
        TOrvaneReport report;
        report.Variables()->Add()->SetName("Customer");
        report.Variables()->Add()->SetName("From");
        report.Queries()->Add()->SetName("Customers");
        EXPECT_EQ(Values(*EditorFor({&edit}, "Variable")), QStringList({"Customer", "From"}));
        EXPECT_EQ(Values(*EditorFor({&edit}, "LookupTable")), QStringList({"Customers"}));
        auto variable = EditorFor({&edit}, "Variable");
        // Edit moves to the next name in the list, which from the edit's initial state is the
        // first one, Customer.
        variable->Edit();
        EXPECT_EQ(edit.Variable(), "Customer");
    }
    // no report: no names
    ASSERT_EQ(CurrentLibraryReport(), nullptr);
    EXPECT_TRUE(Values(*EditorFor({&edit}, "Variable")).isEmpty());
}

TEST_F(PropEditors, Strings_ShowTheirTypeAndAreEditedByDialogOnly) {
    TSample a;
    auto lines = EditorFor({&a}, "Lines");
    // The text names the type and not the content, so reading it tells nothing about the lines.
    // Being read-only, it cannot be typed over either.
    EXPECT_EQ(lines->GetValue(), "(TStrings)");
    EXPECT_TRUE(lines->GetAttributes().Has(paDialog));
    EXPECT_TRUE(lines->GetAttributes().Has(paReadOnly));
}

} // namespace

#include "PropEditorsTest.moc"
