#pragma once

// The typing behaviour of the edit control, one validator per input type, and the
// window-less editor they work on (TEditCore): text, selection, options, allowed values,
// the routing of each key through the validator, completion on exit, checks and the
// unformatted value. The widget (qzEdit.h) only forwards its keys and focus changes here,
// so every rule can be driven and checked without a window.
//
// All numbers and dates go through the process-wide format settings of core: a mask's "/"
// is the date separator, ":" the time separator, "," digit grouping and "." the decimal
// point of those settings.

#include "core/Variant.h"
#include "core/qzFormat.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

enum TInputType {
    itString,
    itInteger,
    itFloat,
    itCurrency,
    itDate,
    itTime,
    itMonth,
    itFile,
    itFolder
};

enum TEditOption {
    eoRequired = 1 << 0,
    eoAlphaNumOnly = 1 << 1,
    eoAlphaOnly = 1 << 2,
    eoNumbersOnly = 1 << 3,
    eoNoSpaces = 1 << 4,
    eoFillZero = 1 << 5,
    eoFillSpace = 1 << 6,
    eoUpperCase = 1 << 7,
    eoLowerCase = 1 << 8,
    eoPassword = 1 << 9,
    eoLookupInEdit = 1 << 10,
    eoNoGridDropDown = 1 << 11,
};
using TEditOptions = int;

enum TCharType { ctNone, ctNumber, ctSpace, ctDateSeparator, ctTimeSeparator, ctDecimalSeparator };

// Characters of the key-press step; Backspace arrives as a character, as it does there.
constexpr QChar KeyBackspace = QChar(8);
constexpr QChar KeyEnter = QChar(13);
constexpr QChar KeyEscape = QChar(27);

// The key codes the key-down step looks at (Qt's codes).
enum TEditKey : int { vkNone = 0, vkEnter, vkDelete, vkUp, vkDown, vkF5, vkSpace, vkOther };

// Library-wide switches of the edit control; a host may set them.
extern bool AutoCorrectCapsLock;
extern bool AutoCorrectSentenceCapital;
extern bool AutoCorrectTwoInitialCaps;
// Dates outside these (0 = no bound) ask the user for confirmation when validated.
extern TDateTime DateCheckMin;
extern TDateTime DateCheckMax;

// The texts of the status codes of Validate (0 gives an empty text).
QString ValidateStatusText(int status);

// Helpers of the validators.
QString RemoveGroupingChars(const QString& s);
QString WordBefore(const QString& text, int& pos); // pos: caret in, word start out (0-based)
bool IsSentenceStart(const QString& s, int pos);
QString ReplaceRange(const QString& s, const QString& replacement, int pos, int len);
bool CapitalizeWord(QString& word);
bool FixTwoInitialCaps(QString& word);
QString MonthPrefix();
QString StripAmpersands(const QString& s);
// A date or time read by the order of the parts in a display mask, the separator being the
// one of the format settings: what a validator writes with its mask it reads back with the
// same mask, whatever the locale's own date order is.
bool TryStrToDateByMask(const QString& text, const QString& mask, TDateTime& value);
bool TryStrToTimeByMask(const QString& text, const QString& mask, TDateTime& value);

enum TDropDownStyle { ddsDropDown, ddsDropDownList };
enum TLookupTimingFlag { ltOnChange = 1 << 0, ltOnExit = 1 << 1, ltOnLastChar = 1 << 2 };
using TLookupTiming = int;
enum TLookupReason { lrUnknown, lrOnChange, lrOnExit, lrOnLastChar, lrOnLoaded, lrUser };

class TEditCore;
class TqzIniFile;

class TValidator {
public:
    explicit TValidator(TEditCore& edit);
    virtual ~TValidator() = default;

    TEditCore& Edit() const { return m_edit; }
    QString MinValue;
    QString MaxValue;
    QString DisplayMask;

    // The working copy: loaded from the editor, written back only where it differs.
    void GetValues();
    void SetValues();
    // Used by the editor's own operations, which first copy the editor's text in.
    void SetText(const QString& text) { m_text = text; }

    virtual void OnKeyDown(int& key, Qt::KeyboardModifiers shift);
    virtual void OnKeyPress(QChar& key);
    virtual void OnKeyUp(int&, Qt::KeyboardModifiers) {}
    virtual void OnChange() {}
    virtual void OnExit();
    virtual int Validate();
    virtual int ValidateMinMax() { return 0; }
    virtual QString GetFormatedText() { return m_text; }
    virtual QString GetNoFormatedText() { return m_text; }

protected:
    // Clears the key unless Ctrl is held, with a beep when asked.
    void RejectKey(QChar& key, bool beep = true);
    int BaseValidate();

    TEditCore& m_edit;
    TCharType m_charType = ctNone;
    Qt::KeyboardModifiers m_shift;
    int m_selStart = 0;
    int m_selLength = 0;
    QString m_text;
};

class TStringValidator : public TValidator {
public:
    using TValidator::TValidator;
    void OnKeyPress(QChar& key) override;
    void OnExit() override;

private:
    void AutoCorrect();
};

// Shared by the number kinds: "=" starts an expression that the edit computes on Enter.
class TNumberValidator : public TValidator {
public:
    using TValidator::TValidator;

protected:
    bool IsExpression() const { return m_text.startsWith(QLatin1Char('=')); }
    bool AcceptMinus() const;
};

class TIntegerValidator : public TNumberValidator {
public:
    using TNumberValidator::TNumberValidator;
    void OnKeyPress(QChar& key) override;
    int Validate() override;
    int ValidateMinMax() override;
    QString GetNoFormatedText() override;
};

class TFloatValidator : public TNumberValidator {
public:
    explicit TFloatValidator(TEditCore& edit);
    void OnKeyPress(QChar& key) override;
    void OnChange() override;
    void OnExit() override;
    int Validate() override;
    int ValidateMinMax() override;
    QString GetFormatedText() override;
    QString GetNoFormatedText() override;

protected:
    virtual int ConversionStatus() const { return 3; }
};

class TCurrencyValidator : public TFloatValidator {
public:
    using TFloatValidator::TFloatValidator;
    QString GetFormatedText() override;

protected:
    int ConversionStatus() const override { return 4; }
};

// Date, month and time: parts typed one after another with automatic separators.
class TPartsValidator : public TValidator {
public:
    explicit TPartsValidator(TEditCore& edit);
    void OnKeyPress(QChar& key) override;
    void OnChange() override;
    void OnExit() override;
    int Validate() override;
    int ValidateMinMax() override;
    QString GetFormatedText() override;

    // Reads a text of this kind into a value; false when it does not convert.
    virtual bool TryRead(const QString& text, TDateTime& value) const = 0;

protected:
    virtual QChar Separator() const = 0;
    virtual int MaxSeparators() const = 0;
    virtual void Step(int direction) = 0;
    virtual void TakeNow(int part) = 0; // part 0, 1, 2 from today or now
    virtual bool SetPart(int part, int value) = 0;
    virtual bool Encode(TDateTime& value) const = 0;
    virtual int ConversionStatus() const = 0;
    virtual const char* PartMask(int part) const = 0; // the mask letters of part 0, 1, 2
    // Stored parts formatted with the mask; false (and nothing changed) when they are no
    // valid value.
    bool Rebuild(int selectPart);
    bool SeparatorKey(QChar key) const;
};

class TDateValidator : public TPartsValidator {
public:
    explicit TDateValidator(TEditCore& edit);
    bool TryRead(const QString& text, TDateTime& value) const override;

protected:
    QChar Separator() const override;
    int MaxSeparators() const override { return 2; }
    void Step(int direction) override;
    void TakeNow(int part) override;
    bool SetPart(int part, int value) override;
    bool Encode(TDateTime& value) const override;
    int ConversionStatus() const override { return 5; }
    const char* PartMask(int part) const override;

    int m_day, m_month, m_year;
};

class TMonthValidator : public TDateValidator {
public:
    explicit TMonthValidator(TEditCore& edit);
    bool TryRead(const QString& text, TDateTime& value) const override;

protected:
    int MaxSeparators() const override { return 1; }
    void Step(int direction) override;
    void TakeNow(int part) override;
    bool SetPart(int part, int value) override;
    const char* PartMask(int part) const override;
};

class TTimeValidator : public TPartsValidator {
public:
    explicit TTimeValidator(TEditCore& edit);
    bool TryRead(const QString& text, TDateTime& value) const override;

protected:
    QChar Separator() const override;
    int MaxSeparators() const override { return 2; }
    void Step(int direction) override;
    void TakeNow(int part) override;
    bool SetPart(int part, int value) override;
    bool Encode(TDateTime& value) const override;
    int ConversionStatus() const override { return 6; }
    const char* PartMask(int part) const override;

    int m_hour, m_min, m_sec;
};

class TFileValidator : public TValidator {
public:
    using TValidator::TValidator;
    int Validate() override;
};

class TFolderValidator : public TValidator {
public:
    using TValidator::TValidator;
    int Validate() override;
};

// The edit control without its window: what the inner editor and the panel keep, and the
// routing of keys, changes, focus and checks through the validator.
class TEditCore {
public:
    TEditCore();
    ~TEditCore();

    QString Name;
    QString LabelCaption;
    bool LabelVisible = true;
    TEditOptions Options = 0;
    int FillLength = 0;
    int MaxLength = 0;
    bool ReadOnly = false;
    bool CheckVisible = false;
    bool Checked = false;
    int LookupResult = 0;
    QStringList AllowedValues;
    bool AllowedValuesSorted = false;
    // Where the tick count of the stored parts' "today" comes from; tests pin it.
    std::function<TDateTime()> Clock = [] { return Now(); };
    std::function<void()> OnBeep;
    // May set a status and its text; 0 leaves the result as it is.
    std::function<void(int& status, QString& errorText)> OnValidate;

    // Lookups: when they run, what the handler answers (a non-zero result fails validation;
    // defaultAction left true looks the text up among the allowed values' keys).
    TLookupTiming LookupTiming = 0;
    QString LookupCaption;
    std::function<void(TLookupReason reason, int& lookupResult, bool& defaultAction)> OnLookup;
    // With allowed values, ddsDropDownList makes typed keys search the list.
    TDropDownStyle DropDownStyle = ddsDropDown;
    // The search collects the keys typed within 500 ms of each other.
    bool ExtendedSearch = true;
    std::function<qint64()> TickCount; // milliseconds; tests pin it
    std::function<void()> OnSelect;
    // The text or the lookup caption changed from outside a key of this edit (a link, a
    // lookup): the widget shows it again.
    std::function<void()> OnRefresh;

    TInputType InputType() const { return m_inputType; }
    void SetInputType(TInputType type); // a new validator with the kind's default mask
    TValidator& Validator() const { return *m_validator; }
    QString DisplayMask() const { return m_validator->DisplayMask; }
    void SetDisplayMask(const QString& mask); // an empty mask is ignored

    QString Text() const { return m_text; }
    int SelStart() const { return m_selStart; }
    int SelLength() const { return m_selLength; }
    void SetSelection(int start, int length);
    void SelectAll() { SetSelection(0, int(m_text.size())); }
    // Sets the text with all change handling suppressed.
    void ChangeText(const QString& text);
    // The text as a program sets it: change handling runs, as for a typed change.
    void SetText(const QString& text);
    bool Modified() const { return m_modified; }
    int Status() const { return m_status; }
    QString ErrorText() const { return m_errorText; }
    int Beeps() const { return m_beeps; }

    // One key as the editor receives it: key down, then (for a key with a character) key
    // press, the text change the key makes and the change handling.
    void TypeKey(int key, QChar ch, Qt::KeyboardModifiers shift = Qt::NoModifier);
    void TypeText(const QString& chars); // each character as TypeKey(vkOther, c)
    void Enter();                        // focus in
    void Exit();                         // focus out

    int Validate(bool silent);
    // A text beginning with "=" is computed: whole numbers rounded, numbers formatted with
    // the mask, other kinds emptied. True when it was; expression errors raise.
    bool Evaluate();
    // The last Enter computed an expression: the focus stays.
    bool EnterEvaluated() const { return m_enterEvaluated; }
    void DoLookup(TLookupReason reason);
    void DoDefaultLookup();
    // A key typed into a ddsDropDownList edit: selects the first caption that begins with
    // the search text.
    void SearchKey(QChar key);

    // Links: this edit reads its Checked from the edit it links to, and that edit's typed
    // changes are copied here while both hold the same text. Raises on a conflicting link.
    TEditCore* Link() const { return m_link; }
    void SetLink(TEditCore* target);
    TEditCore* LinkedEdit() const { return m_linkedBy; }
    bool IsChecked() const { return m_link ? m_link->Checked : Checked; }
    // Notes whether the linking edit holds this edit's text (before a key or a click).
    void UpdateLinkedState();

    // The value in the section "MainSettings" under Name (and Name + "_checked").
    void SaveSettings(TqzIniFile& ini) const;
    void LoadSettings(const TqzIniFile& ini);

    QString GetFormatedText();
    QString GetNoFormatedText();
    int EditorValidate();

    // Allowed values: "key;caption" lines or plain values.
    QStringList CaptionList() const;
    // The captions that begin with the text, ignoring case (all of them for an empty text):
    // the quick-select list shown while typing into a ddsDropDown edit.
    QStringList QuickSelectItems() const;
    int ItemIndex() const;
    void SetItemIndex(int index);

    // Typed conversions; the readers raise EConvertError with the control's texts.
    qint64 AsInteger() const;
    double AsFloat() const;
    qint64 AsCurrency() const; // scaled by 10,000
    TDateTime AsDate() const;
    TDateTime AsTime() const;
    TDateTime AsMonth() const;
    void SetAsInteger(qint64 value);
    void SetAsFloat(double value);
    void SetAsCurrency(qint64 scaled);
    void SetAsDate(TDateTime value);
    void SetAsTime(TDateTime value);
    void SetAsMonth(TDateTime value);
    Variant AsVariant() const;
    void SetAsVariant(const Variant& value);
    bool IsEmpty() const { return m_text.trimmed().isEmpty(); }

    void Beep();

private:
    friend class TValidator;
    void Change();
    void ChangeFollowers();
    void ApplyTypedChar(QChar ch);
    void DeleteSelectionOrNext();
    QString PanelNoFormatedText();

    TInputType m_inputType = itString;
    std::unique_ptr<TValidator> m_validator;
    QString m_text;
    int m_selStart = 0;
    int m_selLength = 0;
    QString m_oldText;
    bool m_modified = false;
    bool m_reformat = false;
    bool m_internalChanging = false;
    bool m_userChange = false;
    int m_status = 0;
    QString m_errorText;
    int m_beeps = 0;
    bool m_enterEvaluated = false;
    TEditCore* m_link = nullptr;
    TEditCore* m_linkedBy = nullptr;
    bool m_changeLinked = false;
    qint64 m_lastKeyPress = -1;
    QString m_searchText;
};
