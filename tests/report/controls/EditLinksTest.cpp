/*
 * Exercises what an edit does beyond plain typing: expressions computed on Enter, links between
 * two edits, settings kept in an ini file, lookups, and finding an allowed value by its first
 * letters. Tests of text and rules drive a TEditCore from MakeEdit with no window, while those
 * that need focus or a drop-down send QTest key events to a TqzEdit. ChangeText puts text in place
 * and TypeText or TypeKey act as key presses; the lookup test relies on that difference. A pinned
 * format or recorder is declared ahead of the edits it serves, so it outlives them.
 */
#include "PinnedFormat.h"
#include "report/controls/qzEdit.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include "core/qzExceptions.h"
#include "core/qzIniUtils.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Returns an edit that has already been entered, so a test can type or call Exit at once. The name
// matters to the link and settings tests, which expect it in error messages and as the ini key.
std::unique_ptr<TEditCore> MakeEdit(TInputType type, const QString& name = "Edit1") {
    auto edit = std::make_unique<TEditCore>();
    edit->Name = name;
    edit->SetInputType(type);
    edit->Enter();
    return edit;
}

} // namespace

// The integer cases fix the rounding of halves: 10/4 is 2.5 and gives 3, which rules out half to
// even, and -7/2 is -3.5 and gives -4, which rules out cutting off the fraction. Date and string
// edits have no numeric result to show, so an expression leaves them empty.
TEST(EditExpression, EnterComputesByInputType) {
    struct Case {
        bool comma;
        TInputType type;
        const char* mask; // "" keeps the kind's default
        const char* typed;
        const char* text;
    } cases[] = {
        {false, itInteger, "", "=2+3*4", "14"},
        {false, itInteger, "", "=10/4", "3"}, // rounded
        {false, itInteger, "", "=-7/2", "-4"},
        {false, itFloat, "", "=1234.5*2", "2,469.00"},
        {false, itFloat, "0.000", "=1/8", "0.125"},
        {false, itCurrency, "", "=(10+2.5)*2", "25.00"},
        {true, itFloat, "", "=1,5*3", "4,50"}, // the locale's decimal separator
        {false, itDate, "", "=1+1", ""},
        {false, itString, "", "=1+1", ""},
        {false, itFloat, "", "12", "12.00"}, // no "=": nothing computed, Enter completes
    };
    for (const Case& c : cases) {
        // Made anew for each case, since the flag picks the decimal separator, and before the
        // edit, so that the typed text and the result meet the same one: =1,5*3 is read as 1.5
        // times 3 and written 4,50.
        TPinnedFormat pinned(c.comma);
        auto edit = MakeEdit(c.type);
        edit->SetDisplayMask(c.mask);
        edit->ChangeText(c.typed);
        edit->TypeKey(vkEnter, QChar());
        EXPECT_EQ(edit->Text(), c.text) << c.typed;
        const bool computed = QString(c.typed).startsWith('=');
        // True for any text that began with "=", even where the result is empty, as with =1+1 in a
        // date edit; it does not mean that a value was produced.
        EXPECT_EQ(edit->EnterEvaluated(), computed) << c.typed;
        if (computed) {
            EXPECT_EQ(edit->SelLength(), edit->Text().size()) << "the result is selected";
        }
    }
    auto edit = MakeEdit(itFloat);
    edit->ChangeText("=2+");
    EXPECT_THROW(edit->Evaluate(), Exception) << "an expression error reaches the caller";
    EXPECT_EQ(edit->Text(), "=2+");
}

TEST(EditExpression, EnterInTheWidgetKeepsTheFocusOnTheResult) {
    TPinnedFormat pinned;
    TInstalledRecorder recorder;
    QWidget window;
    auto* amount = new TqzEdit(&window);
    auto* next = new TqzEdit(&window);
    // Both widgets start at the window's top left corner, so the second is moved down to keep it
    // from covering the first.
    next->move(0, 30);
    amount->SetInputType(itFloat);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // hasFocus is true only in the active window, so the focus checks below would fail without
    // this.
    window.activateWindow();
    amount->EEditor()->setFocus();
    QTest::keyClicks(amount->EEditor(), "=100/8");
    QTest::keyClick(amount->EEditor(), Qt::Key_Return);
    EXPECT_EQ(amount->Text(), "12.50");
    EXPECT_EQ(amount->EEditor()->selectedText(), "12.50");
    EXPECT_TRUE(amount->EEditor()->hasFocus()) << "the focus stays on a computed result";
    // The text is now 12.50 with no "=" in front, so the same key that computed a moment ago acts
    // as an ordinary Enter.
    QTest::keyClick(amount->EEditor(), Qt::Key_Return);
    EXPECT_TRUE(next->EEditor()->hasFocus()) << "a plain Enter moves on";

    amount->EEditor()->setFocus();
    amount->SetText("=3*(");
    QTest::keyClick(amount->EEditor(), Qt::Key_Return);
    // The core throws on a bad expression, but the widget turns the error into one message, keeps
    // the text and holds the focus so the user can correct it.
    EXPECT_EQ(recorder.service->shown.size(), 1) << "the expression error is shown";
    EXPECT_EQ(amount->Text(), "=3*(");
    EXPECT_TRUE(amount->EEditor()->hasFocus());
}

// A link is held at both ends: SetLink on DateTo also makes DateFrom's LinkedEdit point back to
// it. That back pointer has room for one edit, hence the refusal of a second linker.
TEST(EditLink, ConflictingLinksRaise) {
    auto from = MakeEdit(itDate, "DateFrom");
    auto to = MakeEdit(itDate, "DateTo");
    auto other = MakeEdit(itDate, "Other");
    to->SetLink(from.get());
    EXPECT_EQ(from->LinkedEdit(), to.get());
    try {
        other->SetLink(from.get());
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "DateTo already links that edit.");
    }
    // Links do not chain either: DateFrom is already the target of DateTo, so it may not link to
    // another edit itself.
    try {
        from->SetLink(other.get());
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "This edit is already linked by DateTo.");
    }
    to->SetLink(nullptr);
    EXPECT_EQ(from->LinkedEdit(), nullptr);
    other->SetLink(from.get());
    EXPECT_EQ(from->LinkedEdit(), other.get());
    // The edit being freed must clear the back pointer in its target, or DateFrom would be left
    // pointing at a destroyed object.
    other.reset();
    EXPECT_EQ(from->LinkedEdit(), nullptr) << "a freed edit leaves no link behind";
}

// DateTo links to DateFrom: it reads DateFrom's check box and follows DateFrom's typing
// while both hold the same text.
TEST(EditLink, TheLinkingEditFollowsWhileEqual) {
    TPinnedFormat pinned;
    auto from = MakeEdit(itString, "DateFrom");
    auto to = MakeEdit(itString, "DateTo");
    to->SetLink(from.get());
    from->CheckVisible = true;
    EXPECT_FALSE(to->IsChecked());
    from->TypeText("ab");
    EXPECT_TRUE(from->Checked) << "typing ticks the box";
    EXPECT_TRUE(to->IsChecked()) << "read through the link";
    EXPECT_EQ(to->Text(), "ab") << "both were empty before the first key";
    to->ChangeText("x");
    // The texts are compared as they stood before the key, here "ab" against "x", so DateTo keeps
    // its own text.
    from->TypeText("c");
    EXPECT_EQ(to->Text(), "x") << "no longer equal: no longer followed";
    EXPECT_EQ(from->Text(), "abc");
    // Nothing remembers that following had stopped: once the texts match again, the next key is
    // followed as before.
    to->ChangeText("abc");
    from->TypeText("d");
    EXPECT_EQ(to->Text(), "abcd");
    to->TypeText("e");
    EXPECT_EQ(from->Text(), "abcd") << "the link is one way";

    // Validation of the linking edit: checked through the link and empty gives 8.
    to->ChangeText("");
    EXPECT_EQ(to->Validate(true), 8);
    from->Checked = false;
    EXPECT_EQ(to->Validate(true), 0) << "not checked: not validated";
}

TEST(EditSettings, SavedAndLoadedUnderTheName) {
    const QString file = NewTestFolder("editini") + "/form.ini";
    {
        // The writer lives in its own block, so the checks below read what Save put on disk
        // through a second object.
        TqzIniFile ini(file);
        auto text = MakeEdit(itString, "City");
        text->ChangeText("Ljubljana");
        text->Checked = true;
        text->SaveSettings(ini);
        auto list = MakeEdit(itString, "Kind");
        list->AllowedValues = {"A;Alpha", "B;Beta", "C;Gamma"};
        list->DropDownStyle = ddsDropDownList;
        list->SetItemIndex(2);
        list->SaveSettings(ini);
        ASSERT_TRUE(ini.Save());
    }
    TqzIniFile ini(file);
    // Section and key are found whatever their case. The tick is stored beside the text under the
    // name plus "_checked", and a drop-down list stores its item index, 2 for Gamma, in place of
    // the text.
    EXPECT_EQ(ini.ReadString("mainsettings", "city", ""), "Ljubljana");
    EXPECT_EQ(ini.ReadString("MainSettings", "City_checked", ""), "1");
    EXPECT_EQ(ini.ReadString("MainSettings", "Kind", ""), "2");

    auto text = MakeEdit(itString, "City");
    text->LoadSettings(ini);
    EXPECT_EQ(text->Text(), "Ljubljana");
    EXPECT_TRUE(text->Checked);
    auto list = MakeEdit(itString, "Kind");
    // The list and its style must be set before loading, because the stored "2" has a meaning only
    // as an index into these values.
    list->AllowedValues = {"A;Alpha", "B;Beta", "C;Gamma"};
    list->DropDownStyle = ddsDropDownList;
    list->LoadSettings(ini);
    EXPECT_EQ(list->Text(), "Gamma");
    // A plain list looks the stored text up, ignoring case.
    auto plain = MakeEdit(itString, "City");
    plain->AllowedValues = {"Maribor", "LJUBLJANA"};
    plain->LoadSettings(ini);
    EXPECT_EQ(plain->Text(), "LJUBLJANA");
    EXPECT_EQ(plain->ItemIndex(), 1);
    // Nothing stored: the current text stays.
    auto absent = MakeEdit(itString, "Street");
    absent->ChangeText("Main");
    absent->LoadSettings(ini);
    EXPECT_EQ(absent->Text(), "Main");
}

TEST(EditLookup, RunsWhenTimedAndFillsTheCaption) {
    auto edit = MakeEdit(itString);
    edit->AllowedValues = {"SI;Slovenia", "AT;Austria"};
    QStringList reasons;
    edit->TypeText("S");
    EXPECT_EQ(edit->LookupCaption, "") << "no timing: no lookup";
    // With this timing the lookup runs at every typed key and compares the whole text with the
    // part before the semicolon: SI finds Slovenia, SIX finds nothing and clears the caption.
    edit->LookupTiming = ltOnChange;
    edit->TypeText("I");
    EXPECT_EQ(edit->LookupCaption, "Slovenia");
    edit->TypeText("X");
    EXPECT_EQ(edit->LookupCaption, "") << "no key equals SIX";

    edit->OnLookup = [&](TLookupReason reason, int& result, bool& defaultAction) {
        reasons << QString::number(reason);
        result = edit->Text() == "AT" ? 0 : 3;
        // Keeps the built-in lookup running after the handler. The handler sets no caption itself,
        // so Austria below comes from the allowed values.
        defaultAction = true;
    };
    edit->LookupTiming = ltOnExit | ltOnLastChar;
    edit->MaxLength = 2;
    // Setting the text runs no lookup under these timings. The T then makes the length equal
    // MaxLength, which counts as the last character and gives reason 3; Exit gives reason 2.
    edit->ChangeText("A");
    edit->TypeText("T");
    EXPECT_EQ(reasons, QStringList{"3"}) << "the last character";
    EXPECT_EQ(edit->LookupCaption, "Austria");
    edit->Exit();
    EXPECT_EQ(reasons, (QStringList{"3", "2"}));
    EXPECT_EQ(edit->Validate(true), 0);
    edit->ChangeText("XX");
    edit->DoLookup(lrUser);
    EXPECT_EQ(edit->LookupResult, 3);
    EXPECT_EQ(edit->Validate(true), 7) << "a failed lookup fails validation";
}

TEST(EditListSearch, TypedKeysSearchTheCaptions) {
    qint64 tick = 1000;
    auto edit = MakeEdit(itString);
    // A clock moved by hand lets the test choose the pause between keys without waiting.
    edit->TickCount = [&] { return tick; };
    edit->AllowedValues = {"1;Berlin", "2;Bern", "3;bonn", "4;Zagreb", "5;Brno"};
    edit->DropDownStyle = ddsDropDownList;
    int selected = 0;
    edit->OnSelect = [&] { ++selected; };
    struct Step {
        int after; // milliseconds since the previous key
        char key;
        const char* text;
    } steps[] = {
        {0, 'b', "Berlin"},   {100, 'o', "bonn"},   {600, 'z', "Zagreb"}, // a pause starts anew
        {50, 'x', "Zagreb"},                                              // nothing begins with ZX
        {600, 'b', "Berlin"}, {500, 'e', "Berlin"}, {10, 'r', "Berlin"},  {10, 'n', "Bern"},
    };
    // Keys gather into one search text until the pause is too long. 600 ms starts anew, while 500
    // ms still continues: b, e, r, n reach Bern only because the b was kept, as "ern" would match
    // nothing.
    for (const Step& s : steps) {
        tick += s.after;
        edit->TypeKey(vkOther, QChar(s.key));
        EXPECT_EQ(edit->Text(), s.text) << s.key;
        EXPECT_EQ(edit->SelLength(), edit->Text().size()) << "the item is selected";
    }
    // Eight keys less the x that matched nothing. OnSelect also fires when a key finds the item
    // already chosen, as e and r do on Berlin.
    EXPECT_EQ(selected, 7);

    // Without the extended search each key searches alone, from the item after the current.
    edit->ExtendedSearch = false;
    // From Berlin the key B steps to Bern and bonn, skips Zagreb for Brno, then wraps round to
    // Berlin. The 10 ms gaps would have joined the keys into "BB" under the extended search.
    edit->SetItemIndex(0);
    for (const char* expected : {"Bern", "bonn", "Brno", "Berlin"}) {
        tick += 10;
        edit->TypeKey(vkOther, QChar('B'));
        EXPECT_EQ(edit->Text(), expected);
    }
}

TEST(EditQuickSelect, TypingNarrowsTheListOfAllowedValues) {
    TqzEdit edit;
    edit.Core().AllowedValues = {"1;Berlin", "2;Bern", "3;bonn", "4;Zagreb"};
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.EEditor()->setFocus();
    // Looks the form up afresh at each call, because it may be closed and opened again between
    // keys. With no form the result is an empty list.
    auto shown = [&] {
        QStringList lines;
        QWidget* form = edit.DropDownForm();
        if (auto* list = form ? form->findChild<QListWidget*>() : nullptr)
            for (int i = 0; i < list->count(); ++i)
                lines << list->item(i)->text();
        return lines;
    };
    QTest::keyClick(edit.EEditor(), Qt::Key_B);
    EXPECT_EQ(shown(), (QStringList{"Berlin", "Bern", "bonn"}));
    QTest::keyClicks(edit.EEditor(), "er");
    EXPECT_EQ(shown(), (QStringList{"Berlin", "Bern"}));
    QTest::keyClick(edit.EEditor(), Qt::Key_X);
    EXPECT_EQ(edit.DropDownForm(), nullptr) << "nothing begins with berx";
    QTest::keyClick(edit.EEditor(), Qt::Key_Backspace);
    EXPECT_EQ(shown(), (QStringList{"Berlin", "Bern"}));
    // The keys still go to the editor, which passes them to the open list: Down moves from Berlin
    // to Bern and Return takes it, along with its key 2.
    QTest::keyClick(edit.EEditor(), Qt::Key_Down);
    QTest::keyClick(edit.EEditor(), Qt::Key_Return);
    EXPECT_EQ(edit.Text(), "Bern");
    EXPECT_EQ(edit.DropDownForm(), nullptr);
    EXPECT_EQ(edit.Core().GetNoFormatedText(), "2");

    // A list edit searches instead and opens nothing.
    TqzEdit list;
    list.Core().AllowedValues = {"Berlin", "Zagreb"};
    list.Core().DropDownStyle = ddsDropDownList;
    list.show();
    list.EEditor()->setFocus();
    QTest::keyClick(list.EEditor(), Qt::Key_Z);
    EXPECT_EQ(list.Text(), "Zagreb");
    EXPECT_EQ(list.DropDownForm(), nullptr);
}
