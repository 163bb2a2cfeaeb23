/*
 * Checks how an edit completes and filters typed text, finishes it on Exit, validates it with
 * numbered statuses and converts it to and from values. Results depend on the global
 * FormatSettings and on the current date, so a TPinnedLocale replaces the first for the length of
 * a test and MakeEdit gives the edit a fixed clock. The locale is declared before the edit, so
 * that the edit is created, used and destroyed under it. Long tables hold the cases;
 * Validate(true) returns the status silently, while Validate(false) also goes through the recorder
 * that stands in for the user.
 */
#include "core/qzExceptions.h"
#include "report/controls/qzEditValidators.h"
#include "support/RecordingInteraction.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

enum TLocale { lcEnglish, lcGerman, lcAmerican };

// Sets the separators and the date order that these tests depend on; other fields keep the
// defaults of TFormatSettings. English and American differ in nothing but the order of day and
// month, which makes the pair useful for finding dates read with the wrong mask.
TFormatSettings LocaleSettings(TLocale locale) {
    TFormatSettings s;
    switch (locale) {
    case lcEnglish:
        s.DecimalSeparator = '.';
        s.ThousandSeparator = ',';
        s.DateSeparator = '/';
        s.TimeSeparator = ':';
        s.ShortDateFormat = "dd/mm/yyyy";
        break;
    case lcGerman:
        s.DecimalSeparator = ',';
        s.ThousandSeparator = '.';
        s.DateSeparator = '.';
        s.TimeSeparator = ':';
        s.ShortDateFormat = "dd.mm.yyyy";
        break;
    case lcAmerican: // month before day
        s.DecimalSeparator = '.';
        s.ThousandSeparator = ',';
        s.DateSeparator = '/';
        s.TimeSeparator = ':';
        s.ShortDateFormat = "mm/dd/yyyy";
        break;
    }
    return s;
}

// Swaps the global format settings for one locale and puts the old ones back when it goes out of
// scope, also when a failed ASSERT leaves the test early. Without that, one test's separators
// would carry over into the next.
class TPinnedLocale {
public:
    // The old settings are copied in the initialiser list, before the body overwrites them through
    // the reference that FormatSettings returns.
    explicit TPinnedLocale(TLocale locale) : m_saved(FormatSettings()) {
        FormatSettings() = LocaleSettings(locale);
    }
    ~TPinnedLocale() { FormatSettings() = m_saved; }

private:
    TFormatSettings m_saved;
};

// 18 December 2026, half past ten in the morning.
TDateTime PinnedNow(int hour = 10, int minute = 30) {
    return EncodeDate(2026, 12, 18) + EncodeTime(hour, minute, 0, 0);
}

// The clock holds its own copy of the time, so parts the user leaves out are filled from the same
// moment throughout: with the default, 14 becomes 14/12/2026 in a date edit and 09 becomes 09:30
// in a time edit.
std::unique_ptr<TEditCore> MakeEdit(TInputType type, TDateTime now = PinnedNow()) {
    auto edit = std::make_unique<TEditCore>();
    edit->Name = "Edit1";
    edit->Clock = [now] { return now; };
    edit->SetInputType(type);
    edit->Enter();
    return edit;
}

struct TTypingCase {
    // Becomes part of the test's name, so it must be unique within the table.
    const char* name;
    TLocale locale;
    TInputType type;
    const char* start; // text before typing, caret at its end
    const char* keys;  // '\b' is Backspace
    const char* text;
    // Counted from 0. With a selLength of 0 this is simply the caret.
    int selStart;
    int selLength;
    // Number of keys refused with a beep during the typing.
    int beeps;
};

class EditTyping : public ::testing::TestWithParam<TTypingCase> {};

TEST_P(EditTyping, KeysGiveTextAndCaret) {
    const TTypingCase& c = GetParam();
    TPinnedLocale locale(c.locale);
    auto edit = MakeEdit(c.type);
    // Puts the starting text in place without key presses, so the beeps and completions seen below
    // come from the typed keys alone.
    edit->ChangeText(QString::fromUtf8(c.start));
    edit->TypeText(QString::fromUtf8(c.keys));
    EXPECT_EQ(edit->Text(), QString::fromUtf8(c.text));
    // The mask adds text around the caret, which must stay behind the last typed digit: after 1234
    // the text is 1,234.00 and the caret is at 5, counting the added comma. The decimal key then
    // moves it to 6 and selects the two zeros, so that the next digit replaces them.
    EXPECT_EQ(edit->SelStart(), c.selStart);
    // The completed part of a date stays selected so that further typing overwrites it: 14 gives
    // 14/12/2026 with 7 characters selected from position 3, and 1403 gives 14/03/2026 with the
    // year's 4 selected from position 6.
    EXPECT_EQ(edit->SelLength(), c.selLength);
    EXPECT_EQ(edit->Beeps(), c.beeps);
}

// Plus and minus step a date by a day and a month edit by a month, and both roll over: 31/12/2026
// becomes 01/01/2027, and 01/03/2024 goes back to the leap day 29/02/2024. A time steps by an hour
// but stops at the ends of the day, so 23:30 and 00:30 stay as they are, without a beep. Decimals
// typed by the user are not filled up while typing: 12.5 stays 12.5 until Exit.
const TTypingCase TypingCases[] = {
    {"Float_OneDigit", lcEnglish, itFloat, "", "1", "1.00", 1, 0, 0},
    {"Float_TwoDigits", lcEnglish, itFloat, "", "12", "12.00", 2, 0, 0},
    {"Float_ThreeDigits", lcEnglish, itFloat, "", "123", "123.00", 3, 0, 0},
    {"Float_FourDigitsGroup", lcEnglish, itFloat, "", "1234", "1,234.00", 5, 0, 0},
    {"Float_DecimalKeySelectsDecimals", lcEnglish, itFloat, "", "1234.", "1,234.00", 6, 2, 0},
    {"Float_DecimalKeyInEmpty", lcEnglish, itFloat, "", ".", "0.00", 2, 2, 0},
    {"Float_TypedDecimalsStay", lcEnglish, itFloat, "", "12.5", "12.5", 4, 0, 0},
    {"Float_MinusInMiddleRejected", lcEnglish, itFloat, "", "5-", "5.00", 1, 0, 1},
    {"Float_LeadingMinus", lcEnglish, itFloat, "", "-5", "-5.00", 2, 0, 0},
    {"Float_LetterRejected", lcEnglish, itFloat, "", "1x", "1.00", 1, 0, 1},
    {"Float_BackspaceKeepsMask", lcEnglish, itFloat, "", "123\b", "12.00", 2, 0, 0},
    {"Float_ExpressionLeftAlone", lcEnglish, itFloat, "", "=2*3", "=2*3", 4, 0, 0},
    {"Integer_LetterRejected", lcEnglish, itInteger, "", "1a2", "12", 2, 0, 1},
    {"Integer_SecondMinusRejected", lcEnglish, itInteger, "", "-1-", "-1", 2, 0, 1},
    {"Date_DayGivesWholeDate", lcEnglish, itDate, "", "14", "14/12/2026", 3, 7, 0},
    {"Date_DayAndMonth", lcEnglish, itDate, "", "1403", "14/03/2026", 6, 4, 0},
    {"Date_WholeDate", lcEnglish, itDate, "", "14032027", "14/03/2027", 10, 0, 0},
    {"Date_SpaceIsToday", lcEnglish, itDate, "", " ", "18/12/2026", 3, 7, 0},
    {"Date_SeparatorKeyEndsDay", lcEnglish, itDate, "", "5.", "05/12/2026", 3, 7, 0},
    {"Date_SeparatorAtStartRejected", lcEnglish, itDate, "", "/", "", 0, 0, 1},
    {"Date_LetterRejected", lcEnglish, itDate, "", "1x", "1", 1, 0, 1},
    {"Date_PlusOnYearEnd", lcEnglish, itDate, "31/12/2026", "+", "01/01/2027", 10, 0, 0},
    {"Date_MinusOnMonthStart", lcEnglish, itDate, "01/03/2024", "-", "29/02/2024", 10, 0, 0},
    {"Time_HourAndMinute", lcEnglish, itTime, "", "2345", "23:45", 5, 0, 0},
    {"Time_HourSelectsMinutes", lcEnglish, itTime, "", "09", "09:30", 3, 2, 0},
    {"Time_PlusAtHalfPastEleven", lcEnglish, itTime, "23:30", "+", "23:30", 5, 0, 0},
    {"Time_MinusAtHalfPastMidnight", lcEnglish, itTime, "00:30", "-", "00:30", 5, 0, 0},
    {"Time_PlusStepsAnHour", lcEnglish, itTime, "08:15", "+", "09:15", 5, 0, 0},
    {"Month_TwoDigits", lcEnglish, itMonth, "", "03", "03/2026", 3, 4, 0},
    {"Month_MinusOnJanuary", lcEnglish, itMonth, "01/2026", "-", "12/2025", 7, 0, 0},
    {"Month_PlusOnDecember", lcEnglish, itMonth, "12/2026", "+", "01/2027", 7, 0, 0},
    {"German_FloatGroupsWithDot", lcGerman, itFloat, "", "1234", "1.234,00", 5, 0, 0},
    {"German_FloatDecimals", lcGerman, itFloat, "", "1234,5", "1.234,5", 7, 0, 0},
    {"German_DotIsNoDecimal", lcGerman, itFloat, "", "1.", "1,00", 1, 0, 1},
    {"German_DateDayAndMonth", lcGerman, itDate, "", "1403", "14.03.2026", 6, 4, 0},
    {"German_DateSlashKeyIsSeparator", lcGerman, itDate, "", "7/", "07.12.2026", 3, 7, 0},
};

// Runs the test once for each row and names it after the row, as in
// Table/EditTyping.KeysGiveTextAndCaret/Float_OneDigit, so a failure points straight at its case.
INSTANTIATE_TEST_SUITE_P(Table, EditTyping, ::testing::ValuesIn(TypingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EditTyping, CtrlHeldRejectsNothing) {
    TPinnedLocale locale(lcEnglish);
    auto edit = MakeEdit(itInteger);
    edit->TypeText("5");
    // A minus after a digit is normally refused with a beep. With Ctrl down the key filter stands
    // aside, so the character goes in.
    edit->TypeKey(vkOther, '-', Qt::ControlModifier);
    EXPECT_EQ(edit->Text(), "5-");
    EXPECT_EQ(edit->Beeps(), 0);
}

// The filters differ in what they let through. The letter filter takes letters beyond ASCII such
// as Š but drops the digit and the underscore, while the letter-and-digit filter also keeps minus,
// underscore and full stop. Upper case changes keys and drops none.
TEST(EditTyping, OptionsFilterKeys) {
    TPinnedLocale locale(lcEnglish);
    struct TCase {
        TEditOptions options;
        const char* keys;
        const char* text;
    } cases[] = {
        {eoNumbersOnly, "a1 b2", "12"},
        {eoAlphaOnly, "a1Š_z", "aŠz"},
        {eoAlphaNumOnly, "a-1_.!?", "a-1_."},
        {eoNoSpaces, "a b", "ab"},
        {eoUpperCase, "ab", "AB"},
    };
    for (const TCase& c : cases) {
        auto edit = MakeEdit(itString);
        edit->Options = c.options;
        edit->TypeText(QString::fromUtf8(c.keys));
        EXPECT_EQ(edit->Text(), QString::fromUtf8(c.text)) << c.keys;
        EXPECT_EQ(edit->Beeps(), 0) << c.keys; // the option filter clears keys silently
    }
}

// Exit tells an untouched edit from one the user emptied: with no key pressed an empty float
// becomes 0.00, but after a key it stays empty. Filling pads on the left up to FillLength, 42 to
// 00042 with a length of 5, and never cuts, so abcd keeps its four characters with a length of 2.
// A date that cannot be read is left as typed.
TEST(EditExit, CompletesTheText) {
    TPinnedLocale locale(lcEnglish);
    struct TCase {
        TInputType type;
        TEditOptions options;
        int fill;
        const char* text;
        bool typed;
        const char* after;
    } cases[] = {
        {itFloat, 0, 0, "", false, "0.00"},
        {itFloat, 0, 0, "2.5", true, "2.50"},
        {itFloat, 0, 0, "", true, ""},
        {itInteger, eoFillZero, 5, "42", true, "00042"},
        {itString, eoFillSpace, 4, "ab", true, "  ab"},
        {itString, eoFillZero, 2, "abcd", true, "abcd"},
        {itDate, 0, 0, "5/3/2026", true, "05/03/2026"},
        {itDate, 0, 0, "not a date", true, "not a date"},
    };
    for (const TCase& c : cases) {
        auto edit = MakeEdit(c.type);
        edit->Options = c.options;
        edit->FillLength = c.fill;
        edit->ChangeText(c.text);
        // ChangeText does not count as typing, so a key without a character is sent to mark the
        // edit as touched while leaving its text alone.
        if (c.typed)
            edit->TypeKey(vkOther, QChar()); // a key went down, as when the user typed
        edit->Exit();
        EXPECT_EQ(edit->Text(), QString::fromUtf8(c.after)) << c.text;
    }
}

TEST(EditExit, EmptyCurrencyShowsPlainZero) {
    TPinnedLocale locale(lcEnglish);
    auto edit = MakeEdit(itCurrency);
    edit->Exit();
    // The expected text is built by CurrToStr, since an untouched currency edit gets the plain
    // zero and not one written with its display mask.
    EXPECT_EQ(edit->Text(), CurrToStr(0));
    EXPECT_EQ(edit->AsCurrency(), 0);
}

TEST(EditValidate, StatusByKindAndText) {
    TPinnedLocale locale(lcEnglish);
    // The folder and the file in it must exist while the table runs, as the file and folder cases
    // look at the disk. The folder is deleted when the test ends.
    QTemporaryDir dir;
    const QString file = dir.filePath("there.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    struct TCase {
        TInputType type;
        TEditOptions options;
        QString text;
        // Bounds are given as text in the edit's own format, and an empty one sets no limit. They
        // are inclusive: with 1 to 10, the text 10 passes and 11 gives 9. A bound that cannot be
        // read, such as x for an integer, also gives 9.
        QString min, max;
        // Text that cannot be converted gives a number that depends on the type: 2 integer, 3
        // float, 4 currency, 5 date or month, 6 time. An empty text passes unless eoRequired is
        // set.
        int status;
    } cases[] = {
        {itString, eoRequired, "", "", "", 1},
        {itString, eoRequired, "x", "", "", 0},
        {itInteger, 0, "12a", "", "", 2},
        {itInteger, 0, "", "", "", 0},
        {itInteger, 0, "11", "1", "10", 9},
        {itInteger, 0, "10", "1", "10", 0},
        {itInteger, 0, "5", "x", "", 9},
        {itInteger, 0, "abc", "1", "", 9}, // a bound is checked before the conversion
        {itFloat, 0, "1.2.3", "", "", 3},
        {itFloat, 0, "1,234.50", "", "", 0},
        {itFloat, 0, "-0.5", "0", "", 9},
        {itCurrency, 0, "12.5x", "", "", 4},
        {itDate, 0, "31/02/2026", "", "", 5},
        {itDate, 0, "15/06/2026", "01/01/2026", "31/05/2026", 9},
        {itDate, 0, "15/05/2026", "01/01/2026", "31/05/2026", 0},
        {itMonth, 0, "13/2026", "", "", 5},
        {itMonth, 0, "02/2026", "03/2026", "", 9},
        {itTime, 0, "25:00", "", "", 6},
        {itTime, 0, "07:45", "08:00", "", 9},
        {itFile, 0, dir.filePath("missing.txt"), "", "", 11},
        {itFile, 0, file, "", "", 0},
        {itFolder, 0, dir.filePath("nowhere"), "", "", 12},
        {itFolder, 0, dir.path(), "", "", 0},
    };
    for (const TCase& c : cases) {
        auto edit = MakeEdit(c.type);
        edit->Options = c.options;
        edit->Validator().MinValue = c.min;
        edit->Validator().MaxValue = c.max;
        edit->ChangeText(c.text);
        EXPECT_EQ(edit->Validate(true), c.status) << int(c.type) << " " << c.text.toStdString();
        // The status stays readable after the call. Here it equals the result, but after a warning
        // the two can differ.
        EXPECT_EQ(edit->Status(), c.status);
    }
}

TEST(EditValidate, CheckBoxAndLookupResult) {
    TPinnedLocale locale(lcEnglish);
    auto edit = MakeEdit(itInteger);
    edit->CheckVisible = true;
    edit->ChangeText("abc");
    EXPECT_EQ(edit->Validate(true), 0) << "an unticked box skips the checks";
    edit->Checked = true;
    EXPECT_EQ(edit->Validate(true), 2);
    // A ticked box makes the field required even without eoRequired, and the empty text has a
    // status of its own, 8 instead of 1.
    edit->ChangeText("");
    EXPECT_EQ(edit->Validate(true), 8);
    // The text is still empty and the box still ticked, yet the result is 7: a failed lookup is
    // reported ahead of the empty field.
    edit->LookupResult = 3;
    EXPECT_EQ(edit->Validate(true), 7);
}

TEST(EditValidate, ErrorMessageNamesTheField) {
    TPinnedLocale locale(lcEnglish);
    TInstalledRecorder recorder;
    auto edit = MakeEdit(itString);
    edit->Options = eoRequired;
    // The ampersand marks the shortcut letter of the label and must not appear in the message,
    // which names the field Customer.
    edit->LabelCaption = "&Customer";
    EXPECT_EQ(edit->Validate(false), 1);
    ASSERT_EQ(recorder.service->shown.size(), 1);
    EXPECT_TRUE(
        recorder.service->shown[0].endsWith("Error 1 in field Customer. Field is required."))
        << recorder.service->shown[0].toStdString();
    // Emptied so that the last check sees nothing but what the silent call might have shown.
    recorder.service->shown.clear();
    EXPECT_EQ(edit->Validate(true), 1);
    EXPECT_TRUE(recorder.service->shown.isEmpty());
}

// Status 999 is a warning that the user may overrule. The handler sets it on each call; Yes turns
// the result into 0 while Status still tells that a warning was raised, and No returns 999 itself.
TEST(EditValidate, WarningOverruledByYes) {
    TPinnedLocale locale(lcEnglish);
    TInstalledRecorder recorder;
    recorder.service->answer = mrYes;
    auto edit = MakeEdit(itString);
    edit->OnValidate = [](int& status, QString& text) {
        status = 999;
        text = "Unusual";
    };
    EXPECT_EQ(edit->Validate(false), 0);
    EXPECT_EQ(edit->Status(), 999);
    recorder.service->answer = mrNo;
    EXPECT_EQ(edit->Validate(false), 999);
    EXPECT_EQ(edit->Validate(true), 0) << "a silent check lets a warning pass";
}

// Without keys the value of a list edit is the item's index from 0, so green, matched without
// regard to case, gives 1 and an unknown text gives -1. With "key;caption" entries the value is
// the key, so BLUE gives B.
TEST(EditValues, AllowedValuesGiveKeysAndIndexes) {
    TPinnedLocale locale(lcEnglish);
    auto plain = MakeEdit(itInteger);
    plain->AllowedValues = QStringList{"Red", "Green", "Blue"};
    plain->ChangeText("green");
    EXPECT_EQ(plain->GetNoFormatedText(), "1");
    EXPECT_EQ(plain->AsInteger(), 1);
    plain->ChangeText("Black");
    EXPECT_EQ(plain->GetNoFormatedText(), "-1");

    auto keyed = MakeEdit(itString);
    keyed->AllowedValues = QStringList{"R;Red", "G;Green", "B;Blue"};
    keyed->ChangeText("BLUE");
    EXPECT_EQ(keyed->GetNoFormatedText(), "B");
    EXPECT_EQ(keyed->ItemIndex(), 2);
    keyed->TypeKey(vkUp, QChar());
    EXPECT_EQ(keyed->Text(), "Green");
    keyed->TypeKey(vkDown, QChar());
    keyed->TypeKey(vkDown, QChar()); // not past the end
    EXPECT_EQ(keyed->Text(), "Blue");
    // Sorting changes the order of the captions handed out; the entries were given as Red, Green,
    // Blue.
    keyed->AllowedValuesSorted = true;
    EXPECT_EQ(keyed->CaptionList(), (QStringList{"Blue", "Green", "Red"}));
}

TEST(EditValues, ReadersRaiseWithTheFieldName) {
    TPinnedLocale locale(lcEnglish);
    auto edit = MakeEdit(itInteger);
    edit->ChangeText("x");
    // Caught by hand because the message is checked too: it must name the edit so that the user
    // can tell which field is wrong.
    try {
        edit->AsInteger();
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "TqzCustomEdit.GetAsInteger: V polju Edit1 ni veljavna številka.");
    }
    edit->SetInputType(itDate);
    EXPECT_THROW(edit->AsDate(), EConvertError);
}

// Corrections are made to finished words, so every case ends with a space. A full stop starts a
// new sentence and a comma does not. Two capitals are mended when a small letter follows, THe to
// The, while a word of capitals such as TV is left alone.
TEST(EditAutoCorrect, SentenceCapitalOnlyWhenSwitchedOn) {
    TPinnedLocale locale(lcEnglish);
    struct TCase {
        bool sentence;
        bool initials;
        const char* keys;
        const char* text;
    } cases[] = {
        {false, false, "end. word ", "end. word "},
        {true, false, "end. word ", "End. Word "},
        {true, false, "x, word ", "X, word "},
        {true, false, "one word ", "One word "},
        {false, true, "THe ", "The "},
        {false, true, "TV ", "TV "},
    };
    for (const TCase& c : cases) {
        // These switches are global, so every case sets both, and they are turned off after the
        // loop to keep later tests unaffected.
        AutoCorrectSentenceCapital = c.sentence;
        AutoCorrectTwoInitialCaps = c.initials;
        auto edit = MakeEdit(itString);
        edit->TypeText(c.keys);
        EXPECT_EQ(edit->Text(), c.text) << c.keys;
    }
    AutoCorrectSentenceCapital = false;
    AutoCorrectTwoInitialCaps = false;
}

// A date or month edit reads its text with the mask it writes it with: under a locale whose
// own order is month first, 03/04/2026 typed as day 3 of April stays the 3rd of April, and a
// day above 12 is no error.
// A read that fails counts as no date, so that every wrong read shows.
TDateTime Read(const std::function<TDateTime()>& read) {
    // The value -1 matches none of the dates expected below, so a failed read shows up as an
    // ordinary mismatch and the loop goes on to the next locale. Other exceptions pass through.
    try {
        return read();
    } catch (const EConvertError&) {
        return -1;
    }
}

TEST(EditDates, WrittenAndReadWithTheSameMask) {
    for (TLocale l : {lcEnglish, lcGerman, lcAmerican}) {
        TPinnedLocale locale(l);
        auto date = MakeEdit(itDate);
        // The year is left out and comes from the clock, giving 3 April 2026. Read month first,
        // the same text would be 4 March, which is how a wrong mask would show.
        date->TypeText("0304");
        EXPECT_EQ(Read([&] { return date->AsDate(); }), EncodeDate(2026, 4, 3)) << int(l);
        date->ChangeText("");
        // Day 14 cannot be a month, so here a month-first read would fail outright, either in
        // Validate or in AsDate.
        date->TypeText("14032026");
        date->Exit();
        EXPECT_EQ(date->Validate(true), 0) << int(l);
        EXPECT_EQ(Read([&] { return date->AsDate(); }), EncodeDate(2026, 3, 14)) << int(l);
        date->ChangeText("");
        // On an empty date edit plus starts from the clock's day, 18 December, and steps to the
        // 19th.
        date->TypeText("+");
        EXPECT_EQ(Read([&] { return date->AsDate(); }), EncodeDate(2026, 12, 19)) << int(l);

        auto month = MakeEdit(itMonth);
        month->TypeText("03");
        EXPECT_EQ(Read([&] { return month->AsMonth(); }), EncodeDate(2026, 3, 1)) << int(l);
        // Typing 03 left the year selected, yet plus still steps the month, from 03/2026 to
        // 04/2026. A month is read back as its first day.
        month->TypeText("+");
        EXPECT_EQ(Read([&] { return month->AsMonth(); }), EncodeDate(2026, 4, 1)) << int(l);

        // From here the values go in through the setters instead of keys, so the writing and the
        // reading must agree on the mask in both directions. The dates include a leap day and a
        // 31st.
        month->SetAsMonth(EncodeDate(2025, 11, 1));
        EXPECT_EQ(Read([&] { return month->AsMonth(); }), EncodeDate(2025, 11, 1)) << int(l);
        date->SetAsDate(EncodeDate(2024, 2, 29));
        EXPECT_EQ(Read([&] { return date->AsDate(); }), EncodeDate(2024, 2, 29)) << int(l);
        date->SetAsVariant(Variant::FromDateTime(EncodeDate(2023, 1, 31)));
        EXPECT_EQ(Read([&] { return date->AsVariant().ToDateTime(); }), EncodeDate(2023, 1, 31))
            << int(l);
    }
}

} // namespace
