/*
 * Keeps the text, selection and typing state of one edit and leaves what differs by input type to
 * a validator. A key enters at TypeKey, where GetValues copies text and selection into the
 * validator, its hooks may alter them or drop the key, and SetValues copies them back;
 * ApplyTypedChar then puts the character in, and Change reformats the result and tells the linked
 * edit and the lookups. The SetAs methods go through ChangeText, which skips those reactions.
 * Validate turns what the validator finds into a status and a message.
 */
#include "qzEditValidators.h"

#include "core/qzExceptions.h"
#include "core/qzInteraction.h"

#include <algorithm>
#include <cmath>

TEditCore::TEditCore() {
    SetInputType(itString);
}

// Clears the pointers on both ends of a link, so that no neighbour is left pointing at a destroyed
// edit, whichever is deleted first.
TEditCore::~TEditCore() {
    if (m_link)
        m_link->m_linkedBy = nullptr;
    if (m_linkedBy)
        m_linkedBy->m_link = nullptr;
}

// The old validator is destroyed here and its DisplayMask, MinValue and MaxValue go with it, so
// set the type before the mask and the bounds.
void TEditCore::SetInputType(TInputType type) {
    m_inputType = type;
    switch (type) {
    case itString:
        m_validator = std::make_unique<TStringValidator>(*this);
        break;
    case itInteger:
        m_validator = std::make_unique<TIntegerValidator>(*this);
        break;
    case itFloat:
        m_validator = std::make_unique<TFloatValidator>(*this);
        break;
    case itCurrency:
        m_validator = std::make_unique<TCurrencyValidator>(*this);
        break;
    case itDate:
        m_validator = std::make_unique<TDateValidator>(*this);
        break;
    case itTime:
        m_validator = std::make_unique<TTimeValidator>(*this);
        break;
    case itMonth:
        m_validator = std::make_unique<TMonthValidator>(*this);
        break;
    case itFile:
        m_validator = std::make_unique<TFileValidator>(*this);
        break;
    case itFolder:
        m_validator = std::make_unique<TFolderValidator>(*this);
        break;
    }
}

void TEditCore::SetDisplayMask(const QString& mask) {
    if (!mask.isEmpty())
        m_validator->DisplayMask = mask;
}

void TEditCore::SetSelection(int start, int length) {
    m_selStart = std::clamp(start, 0, int(m_text.size()));
    m_selLength = std::clamp(length, 0, int(m_text.size()) - m_selStart);
}

// Replaces the text without calling Change: nothing is marked modified or checked, no lookup runs
// and no linked edit follows.
void TEditCore::ChangeText(const QString& text) {
    m_text = text;
    SetSelection(int(text.size()), 0);
}

// Unlike ChangeText this counts as a change. m_reformat is cleared first so that the validator
// leaves the given text as it is.
void TEditCore::SetText(const QString& text) {
    m_text = text;
    SetSelection(int(text.size()), 0);
    m_reformat = false;
    Change();
}

void TEditCore::Beep() {
    ++m_beeps;
    if (OnBeep)
        OnBeep();
}

void TEditCore::Change() {
    // The flag is up while a validator works on the text; a change reported in that time must not
    // start the reformatting again from inside itself.
    if (m_internalChanging)
        return;
    m_modified = true;
    if (CheckVisible)
        Checked = true;
    if (m_reformat) {
        m_internalChanging = true;
        m_validator->GetValues();
        m_validator->OnChange();
        m_validator->SetValues();
        m_internalChanging = false;
    }
    ChangeFollowers();
}

void TEditCore::ApplyTypedChar(QChar ch) {
    if (ch == KeyBackspace) {
        if (m_selLength > 0) {
            m_text.remove(m_selStart, m_selLength);
        } else if (m_selStart > 0) {
            m_text.remove(m_selStart - 1, 1);
            --m_selStart;
        } else {
            return;
        }
    } else {
        // Selected characters are about to be replaced, so they do not count: with MaxLength 5, a
        // text of 5 with 2 selected counts as 3 and the key is taken.
        if (MaxLength > 0 && m_text.size() - m_selLength >= MaxLength)
            return;
        QChar c = ch;
        if (Options & eoUpperCase)
            c = c.toUpper();
        else if (Options & eoLowerCase)
            c = c.toLower();
        m_text.replace(m_selStart, m_selLength, c);
        ++m_selStart;
    }
    m_selLength = 0;
    Change();
}

void TEditCore::DeleteSelectionOrNext() {
    if (m_selLength > 0)
        m_text.remove(m_selStart, m_selLength);
    else if (m_selStart < m_text.size())
        m_text.remove(m_selStart, 1);
    else
        return;
    m_selLength = 0;
    Change();
}

// Runs one key through two stages, key down with the key code and then key press with the
// character; a null ch ends after the first. The order matters, because the validator stores the
// modifiers in the first stage and RejectKey needs them in the second.
void TEditCore::TypeKey(int key, QChar ch, Qt::KeyboardModifiers shift) {
    // Key down.
    m_enterEvaluated = key == vkEnter && !ReadOnly && Evaluate();
    m_validator->GetValues();
    m_validator->OnKeyDown(key, shift);
    m_reformat = key != vkDelete;
    m_internalChanging = true;
    m_validator->SetValues();
    m_internalChanging = false;
    m_userChange = true;
    // Taken before the key alters the text: ChangeFollowers copies the new text to the linked edit
    // only when both held the same one up to now.
    UpdateLinkedState();
    if (!AllowedValues.isEmpty() && (key == vkUp || key == vkDown)) {
        // With no matching item ItemIndex is -1, so Down gives 0 and picks the first item, while
        // Up gives -2 and changes nothing.
        const int index = ItemIndex() + (key == vkUp ? -1 : 1);
        if (index >= 0 && index < AllowedValues.size())
            SetItemIndex(index);
        return;
    }
    if (key == vkEnter) {
        // The focus moves on, or stays on a computed result; the character never reaches
        // the text.
        if (m_enterEvaluated)
            SelectAll();
        return;
    }
    if (key == vkDelete) {
        if (!ReadOnly)
            DeleteSelectionOrNext();
        return;
    }
    if (ch.isNull() || ReadOnly)
        return;
    // Key press.
    if (ch == KeyEscape) {
        m_text = m_oldText;
        SelectAll();
        return;
    }
    // In a pure list the character is a search key and is not inserted, so the text stays one of
    // the captions.
    if (DropDownStyle == ddsDropDownList && !AllowedValues.isEmpty()) {
        if (ch.isPrint())
            SearchKey(ch);
        return;
    }
    m_internalChanging = true;
    m_validator->GetValues();
    m_validator->OnKeyPress(ch);
    // Backspace is left unformatted: in a date, "12/0" would shrink to "12/" and the validator's
    // OnChange would at once complete it to a full date again.
    m_reformat = ch != KeyBackspace;
    m_validator->SetValues();
    m_internalChanging = false;
    // The validator may have changed the text itself and dropped the key, as a date step does;
    // ApplyTypedChar is then skipped and the flag has to be set here.
    m_modified = m_text != m_oldText;
    if (!ch.isNull())
        ApplyTypedChar(ch);
}

void TEditCore::TypeText(const QString& chars) {
    for (QChar c : chars)
        TypeKey(vkOther, c);
}

// Marks the start of an editing session: Escape restores the text stored here and m_modified is
// judged against it, so call this before the first TypeKey.
void TEditCore::Enter() {
    m_modified = false;
    m_oldText = m_text;
    m_userChange = false;
}

// Formatting comes first, then the lookup, then the zero, so the lookup sees the formatted text
// but still finds an empty field empty.
void TEditCore::Exit() {
    if (!ReadOnly) {
        m_internalChanging = true;
        m_validator->GetValues();
        m_validator->OnExit();
        m_validator->SetValues();
        m_internalChanging = false;
    }
    if (LookupTiming & ltOnExit)
        DoLookup(lrOnExit);
    // An amount or number left empty without typing shows zero.
    if ((m_inputType == itCurrency || m_inputType == itFloat) && m_text.isEmpty() &&
        !m_userChange && !ReadOnly) {
        if (m_inputType == itCurrency)
            SetAsCurrency(0);
        else
            SetAsFloat(0);
    }
}

int TEditCore::EditorValidate() {
    m_validator->SetText(m_text);
    return m_validator->Validate();
}

QString TEditCore::GetFormatedText() {
    m_validator->SetText(m_text);
    return m_validator->GetFormatedText();
}

QString TEditCore::PanelNoFormatedText() {
    m_validator->SetText(m_text);
    return m_validator->GetNoFormatedText();
}

// Turns a caption back into its key when the lines have the form key;caption: with "1;Red" the
// text "red" gives "1". The first line decides the form for the whole list, and a caption that is
// not found gives an empty text.
QString TEditCore::GetNoFormatedText() {
    const QString plain = PanelNoFormatedText();
    if (AllowedValues.isEmpty() || !AllowedValues.first().contains(QLatin1Char(';')))
        return plain;
    for (const QString& line : AllowedValues) {
        const int at = int(line.indexOf(QLatin1Char(';')));
        const QString caption = at < 0 ? line : line.mid(at + 1);
        if (caption.toUpper() == plain.toUpper())
            return at < 0 ? line : line.left(at);
    }
    return {};
}

int TEditCore::Validate(bool silent) {
    int result = 0;
    m_errorText.clear();
    const bool checked = IsChecked();
    // An edit with a check box or a link is examined only while it is checked; one with neither is
    // always examined.
    if ((CheckVisible && checked) || (m_link && checked) || (!m_link && !CheckVisible)) {
        result = EditorValidate();
        if (result == 0 && (CheckVisible || m_link) && checked && m_text.isEmpty())
            result = 8;
        if (LookupResult != 0)
            result = 7;
    }
    if (result == 0 && OnValidate)
        OnValidate(result, m_errorText);
    // A date outside DateCheckMin and DateCheckMax is doubtful rather than wrong, so the user
    // decides; a silent call cannot ask and accepts it. A bound of 0 is off. The cast holds
    // because SetInputType pairs itDate with TDateValidator.
    if (result == 0 && !silent && m_inputType == itDate && !m_text.isEmpty()) {
        TDateTime v;
        if (static_cast<TDateValidator&>(*m_validator).TryRead(m_text, v) &&
            ((DateCheckMin != 0 && v < DateCheckMin) || (DateCheckMax != 0 && v > DateCheckMax)) &&
            !AskYesNo(QStringLiteral("Are you sure you have entered the right date? Application "
                                     "thinks %1 is not entered correctly.")
                          .arg(m_text)))
            result = 10;
    }
    m_status = result;
    if (result == 0)
        return 0;
    if (m_errorText.isEmpty())
        m_errorText = result == 9 ? QStringLiteral("Not between %1 and %2")
                                        .arg(m_validator->MinValue, m_validator->MaxValue)
                                  : ValidateStatusText(result);
    // Status 999 is a warning: a silent call lets it pass as 0 and a loud one asks the user, while
    // m_status keeps 999.
    if (silent)
        return result == 999 ? 0 : result;
    const QString field = LabelVisible ? StripAmpersands(LabelCaption) : Name;
    const QString message =
        QStringLiteral("Error %1 in field %2. %3.").arg(result).arg(field, m_errorText);
    if (result == 999)
        return AskYesNo(message + QStringLiteral("\r\nVseeno nadaljujem?")) ? 0 : result;
    ShowError(message);
    return result;
}

// Item indexes count in this list. With AllowedValuesSorted its order can differ from that of
// AllowedValues, so do not use such an index on AllowedValues directly.
QStringList TEditCore::CaptionList() const {
    QStringList captions;
    for (const QString& line : AllowedValues) {
        const int at = int(line.indexOf(QLatin1Char(';')));
        captions << (at < 0 ? line : line.mid(at + 1));
    }
    if (AllowedValuesSorted)
        captions.sort(Qt::CaseInsensitive);
    return captions;
}

int TEditCore::ItemIndex() const {
    const QStringList captions = CaptionList();
    for (int i = 0; i < captions.size(); ++i)
        if (captions[i].compare(m_text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TEditCore::SetItemIndex(int index) {
    const QStringList captions = CaptionList();
    if (index < 0 || index >= captions.size())
        return;
    m_text = captions[index];
    SelectAll();
}

// ---------------------------------------------------------------------------------------
// Conversions

namespace {

[[noreturn]] void RaiseRead(const char* head, const QString& name, const char* tail) {
    throw EConvertError(QString::fromUtf8(head) + name + QString::fromUtf8(tail));
}

} // namespace

qint64 TEditCore::AsInteger() const {
    auto& self = const_cast<TEditCore&>(*this);
    qint64 v;
    if (!TryStrToInt64(self.GetNoFormatedText(), v))
        RaiseRead("TqzCustomEdit.GetAsInteger: V polju ", Name, " ni veljavna številka.");
    return v;
}

double TEditCore::AsFloat() const {
    auto& self = const_cast<TEditCore&>(*this);
    double v;
    if (!TryStrToFloat(self.GetNoFormatedText(), v))
        RaiseRead("TEditEditor.GetAsFloat: V polju ", Name, " ni veljavna številka.");
    return v;
}

qint64 TEditCore::AsCurrency() const {
    auto& self = const_cast<TEditCore&>(*this);
    double v;
    if (!TryStrToFloat(self.GetNoFormatedText(), v))
        RaiseRead("TEditEditor.GetAsCurrency: V polju ", Name, " ni veljaven znesek.");
    // The result counts ten-thousandths: 12.5 gives 125000. Rounding keeps a product just below a
    // whole number from losing a unit.
    return qint64(std::llround(v * 10000.0));
}

// Dates and months are read with the mask they are written with, so that the text of one
// locale's order never reads as another date.
TDateTime TEditCore::AsDate() const {
    TDateTime v;
    const QString mask = m_inputType == itDate ? DisplayMask() : QStringLiteral("dd/mm/yyyy");
    if (!TryStrToDateByMask(m_text, mask, v))
        RaiseRead("TEditEditor.GetAsDateTime: V polju ", Name, " ni veljaven datum.");
    return v;
}

TDateTime TEditCore::AsTime() const {
    TDateTime v;
    // SetAsTime writes no seconds for other input types, and this mask still reads its text,
    // because missing trailing parts count as zero.
    const QString mask = m_inputType == itTime ? DisplayMask() : QStringLiteral("hh:nn:ss");
    if (!TryStrToTimeByMask(m_text, mask, v))
        RaiseRead("TEditEditor.GetAsDateTime: V polju ", Name, " ni veljaven čas.");
    return v;
}

TDateTime TEditCore::AsMonth() const {
    TDateTime v;
    const QString mask = m_inputType == itMonth ? DisplayMask() : QStringLiteral("mm/yyyy");
    // A month alone is no date, so the first day is put in front: with a dot as separator,
    // "03.2024" is read as "01.03.2024" and gives 1 March.
    if (!TryStrToDateByMask(MonthPrefix() + m_text, QStringLiteral("dd/") + mask, v))
        RaiseRead("TEditEditor.GetAsDateTime: V polju ", Name, " ni veljaven datum.");
    return v;
}

void TEditCore::SetAsInteger(qint64 value) {
    // The plain number has to be in place before GetFormatedText reads it, and it stays when
    // formatting raises.
    ChangeText(QString::number(value));
    try {
        ChangeText(GetFormatedText());
    } catch (const Exception&) {
    }
}

void TEditCore::SetAsFloat(double value) {
    ChangeText(FloatToStr(value));
    try {
        ChangeText(GetFormatedText());
    } catch (const Exception&) {
    }
}

void TEditCore::SetAsCurrency(qint64 scaled) {
    ChangeText(CurrToStr(scaled));
}

void TEditCore::SetAsDate(TDateTime value) {
    ChangeText(FormatDateTime(m_inputType == itDate ? DisplayMask() : QStringLiteral("dd/mm/yyyy"),
                              value));
}

void TEditCore::SetAsTime(TDateTime value) {
    ChangeText(
        FormatDateTime(m_inputType == itTime ? DisplayMask() : QStringLiteral("hh:nn"), value));
}

void TEditCore::SetAsMonth(TDateTime value) {
    ChangeText(
        FormatDateTime(m_inputType == itMonth ? DisplayMask() : QStringLiteral("mm/yyyy"), value));
}

Variant TEditCore::AsVariant() const {
    switch (m_inputType) {
    case itInteger:
        return Variant(AsInteger());
    case itFloat:
        return Variant(AsFloat());
    case itCurrency:
        return Variant::FromCurrency(AsCurrency());
    case itDate:
        return Variant::FromDateTime(AsDate());
    case itTime:
        return Variant::FromDateTime(AsTime());
    default:
        return Variant(m_text);
    }
}

void TEditCore::SetAsVariant(const Variant& value) {
    switch (m_inputType) {
    case itInteger:
        SetAsInteger(value.ToInt64());
        break;
    case itFloat:
        SetAsFloat(value.ToDouble());
        break;
    case itCurrency:
        SetAsCurrency(value.ToCurrency());
        break;
    case itDate:
        SetAsDate(value.ToDateTime());
        break;
    case itTime:
        SetAsTime(value.ToDateTime());
        break;
    default:
        ChangeText(value.ToString());
        try {
            ChangeText(GetFormatedText());
        } catch (const Exception&) {
        }
        break;
    }
}
