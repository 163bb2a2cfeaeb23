/*
 * Holds the typing rules of the input types, working on a copy of the edit's text and selection
 * that GetValues fetches and SetValues returns. OnKeyDown comes first because it stores the
 * modifiers; OnKeyPress lets a key through, swaps it or clears it, and notes its kind in
 * m_charType; OnChange completes or reformats the text once the character is in it. OnExit gives
 * the final form. Validate looks first for a required value, then at the range, then at what the
 * type itself demands. The free functions read dates and times by mask and correct words.
 */
#include "qzEditValidators.h"

#include "core/qzExceptions.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

bool AutoCorrectCapsLock = false;
bool AutoCorrectSentenceCapital = false;
bool AutoCorrectTwoInitialCaps = false;
TDateTime DateCheckMin = 0;
TDateTime DateCheckMax = 0;

QString ValidateStatusText(int status) {
    switch (status) {
    case 1:
        return QStringLiteral("Field is required");
    case 2:
        return QStringLiteral("Integer expected");
    case 3:
        return QStringLiteral("Float expected");
    case 4:
        return QStringLiteral("Currency expected");
    case 5:
        return QStringLiteral("Date expected");
    case 6:
        return QStringLiteral("Time expected");
    case 7:
        return QStringLiteral("Lookup error");
    case 8:
        return QStringLiteral("Checked but empty");
    case 9:
        return QStringLiteral("Not between %s and %s");
    case 10:
        return QStringLiteral("Check date again");
    case 11:
        return QStringLiteral("File doesn't exists");
    case 12:
        return QStringLiteral("Folder doesn't exists");
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------
// Helpers

QString RemoveGroupingChars(const QString& s) {
    QString r = s;
    r.remove(FormatSettings().ThousandSeparator);
    return r;
}

// pos goes in as the caret and comes back as the start of the word: for "hello wor" and 9 the
// result is "wor" and pos becomes 6. Right behind a space the word is empty.
QString WordBefore(const QString& text, int& pos) {
    int start = std::clamp(pos, 0, int(text.size()));
    const int end = start;
    while (start > 0 && !text[start - 1].isSpace())
        --start;
    pos = start;
    return text.mid(start, end - start);
}

// Skips blanks to the left of pos; the start of the text or a full stop there counts, other end
// marks do not. In "One. two" position 5 is a start.
bool IsSentenceStart(const QString& s, int pos) {
    int i = pos - 1;
    while (i >= 0 && s[i].isSpace())
        --i;
    return i < 0 || s[i] == QLatin1Char('.');
}

QString ReplaceRange(const QString& s, const QString& replacement, int pos, int len) {
    return s.left(pos) + replacement + s.mid(pos + len);
}

bool CapitalizeWord(QString& word) {
    if (word.isEmpty() || !word[0].isLower())
        return false;
    word[0] = word[0].toUpper();
    return true;
}

// Turns "HEllo" into "Hello". The rest must be lower-case letters, which keeps "USA" as it is, and
// words under three characters are left alone.
bool FixTwoInitialCaps(QString& word) {
    if (word.size() < 3 || !word[0].isUpper() || !word[1].isUpper())
        return false;
    for (int i = 2; i < word.size(); ++i)
        if (!word[i].isLetter() || !word[i].isLower())
            return false;
    word[1] = word[1].toLower();
    return true;
}

QString MonthPrefix() {
    return QStringLiteral("01") + FormatSettings().DateSeparator;
}

// A single ampersand marks the shortcut letter of a caption and is dropped, a doubled one stands
// for itself: "&Save && close" gives "Save & close".
QString StripAmpersands(const QString& s) {
    QString r;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&')) {
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) {
                r += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        r += s[i];
    }
    return r;
}

namespace {

// The parts of a mask in their order: 'd', 'm', 'y' for dates, 'h', 'n', 's' for times.
QString PartOrder(const QString& mask, const QString& letters) {
    QString order;
    for (QChar c : mask.toLower())
        if (letters.contains(c) && !order.contains(c))
            order += c;
    return order;
}

// The numbers of a text split at separator (blanks around them allowed); empty on any other
// character.
QList<int> SplitNumbers(const QString& text, QChar separator) {
    QList<int> numbers;
    const QStringList parts = text.trimmed().split(separator);
    for (const QString& part : parts) {
        bool ok = false;
        const QString p = part.trimmed();
        const int n = p.toInt(&ok);
        // toInt would accept a sign, and "-5" must not pass as a day. Two separators in a row
        // leave an empty part, which fails too.
        if (!ok || p.isEmpty() || p.startsWith(QLatin1Char('+')) || p.startsWith(QLatin1Char('-')))
            return {};
        numbers << n;
    }
    return numbers;
}

} // namespace

// The text needs as many numbers as the mask has parts. With a slash as separator, "03/04/2024"
// read by "dd/mm/yyyy" is 3 April; a part the mask lacks keeps today's value.
bool TryStrToDateByMask(const QString& text, const QString& mask, TDateTime& value) {
    const QString order = PartOrder(mask, QStringLiteral("dmy"));
    const QList<int> numbers = SplitNumbers(text, FormatSettings().DateSeparator);
    if (order.isEmpty() || numbers.size() != order.size())
        return false;
    int year, month, day;
    DecodeDate(Date(), year, month, day);
    for (int i = 0; i < order.size(); ++i) {
        if (order[i] == QLatin1Char('d'))
            day = numbers[i];
        else if (order[i] == QLatin1Char('m'))
            month = numbers[i];
        else
            year = numbers[i];
    }
    return TryEncodeDate(year, month, day, value);
}

// Trailing parts may be missing and count as zero, so "8" read by "hh:nn" is 08:00, but more
// numbers than the mask has parts are refused.
bool TryStrToTimeByMask(const QString& text, const QString& mask, TDateTime& value) {
    const QString order = PartOrder(mask, QStringLiteral("hns"));
    const QList<int> numbers = SplitNumbers(text, FormatSettings().TimeSeparator);
    if (order.isEmpty() || numbers.isEmpty() || numbers.size() > order.size())
        return false;
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < numbers.size(); ++i)
        parts[QStringLiteral("hns").indexOf(order[i])] = numbers[i];
    return TryEncodeTime(parts[0], parts[1], parts[2], 0, value);
}

// ---------------------------------------------------------------------------------------
// TValidator

TValidator::TValidator(TEditCore& edit) : m_edit(edit) {}

void TValidator::GetValues() {
    m_selStart = m_edit.m_selStart;
    m_selLength = m_edit.m_selLength;
    m_text = m_edit.m_text;
}

void TValidator::SetValues() {
    if (m_edit.m_text != m_text)
        m_edit.m_text = m_text;
    // The selection goes last because SetSelection clamps it to the length of the text just
    // stored.
    m_edit.SetSelection(m_selStart, m_selLength);
}

// With Ctrl held the key stays, so that shortcuts still get through. m_shift comes from the last
// OnKeyDown.
void TValidator::RejectKey(QChar& key, bool beep) {
    if (m_shift & Qt::ControlModifier)
        return;
    key = QChar();
    if (beep)
        m_edit.Beep();
}

void TValidator::OnKeyDown(int& key, Qt::KeyboardModifiers shift) {
    m_shift = shift;
    if (key == vkEnter)
        OnExit();
}

void TValidator::OnKeyPress(QChar& key) {
    const ushort c = key.unicode();
    // OnChange of the date and time types reads this to tell a typed digit or space from other
    // changes. Only ASCII digits count as numbers.
    m_charType = key.isDigit() && c < 128 ? ctNumber : c == ' ' ? ctSpace : ctNone;
    if (c < 32)
        return;
    const TEditOptions o = m_edit.Options;
    const bool asciiLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    static const QString extraLetters = QStringLiteral("ŠŽšžČč");
    const bool letter = asciiLetter || extraLetters.contains(key);
    const bool digit = c >= '0' && c <= '9';
    // Each option that is set can refuse the key by itself, so options narrow one another. Control
    // characters have returned above, which keeps Backspace working.
    if (((o & eoAlphaNumOnly) && !(letter || digit || c == '-' || c == '.' || c == '_')) ||
        ((o & eoAlphaOnly) && !letter) || ((o & eoNumbersOnly) && !digit) ||
        ((o & eoNoSpaces) && c == ' '))
        key = QChar();
}

int TValidator::BaseValidate() {
    if ((m_edit.Options & eoRequired) && m_edit.Text().isEmpty())
        return 1;
    return ValidateMinMax();
}

int TValidator::Validate() {
    return BaseValidate();
}

// Pads on the left: with eoFillZero, FillLength 5 turns "42" into "00042". With both options set
// the zeros win, since no room is left for blanks.
void TValidator::OnExit() {
    const int fill = m_edit.FillLength;
    if (fill == 0)
        return;
    if ((m_edit.Options & eoFillZero) && m_text.size() < fill)
        m_text = QString(fill - m_text.size(), QLatin1Char('0')) + m_text;
    if ((m_edit.Options & eoFillSpace) && m_text.size() < fill)
        m_text = QString(fill - m_text.size(), QLatin1Char(' ')) + m_text;
}

// ---------------------------------------------------------------------------------------
// Text

void TStringValidator::OnKeyPress(QChar& key) {
    TValidator::OnKeyPress(key);
    // The space ends a word and is not in the text yet, so the caret still stands right behind
    // that word.
    if (key == QLatin1Char(' '))
        AutoCorrect();
}

void TStringValidator::OnExit() {
    AutoCorrect();
    TValidator::OnExit();
}

void TStringValidator::AutoCorrect() {
    int pos = m_selStart;
    const QString word = WordBefore(m_text, pos);
    if (word.isEmpty())
        return;
    QString fixed = word;
    // Caps Lock cannot be read or switched from here; the switch is honoured by the widget.
    if (AutoCorrectSentenceCapital && IsSentenceStart(m_text, pos))
        CapitalizeWord(fixed);
    if (AutoCorrectTwoInitialCaps)
        FixTwoInitialCaps(fixed);
    // The corrected word is as long as the typed one, so the caret needs no move.
    if (fixed != word)
        m_text = ReplaceRange(m_text, fixed, pos, int(word.size()));
}

// ---------------------------------------------------------------------------------------
// Numbers

bool TNumberValidator::AcceptMinus() const {
    // A selection of the whole text will be replaced, so a minus in it does not block a new one.
    const bool allSelected = m_selLength > 0 && m_selLength >= m_text.size();
    return m_selStart == 0 && (!m_text.contains(QLatin1Char('-')) || allSelected);
}

void TIntegerValidator::OnKeyPress(QChar& key) {
    TValidator::OnKeyPress(key);
    // An equals sign must get in, as Evaluate looks for it at the front; once IsExpression holds,
    // the other keys pass as well.
    if (key.isNull() || IsExpression() || key == QLatin1Char('=') || key == KeyBackspace ||
        m_charType == ctNumber || (key == QLatin1Char('-') && AcceptMinus()) || key.unicode() < 32)
        return;
    RejectKey(key);
}

// Reads the plain value, so a list is judged by its key or line number and not by its caption. A
// bound that is not a number makes the check fail with 9.
int TIntegerValidator::ValidateMinMax() {
    const QString text = m_edit.GetNoFormatedText();
    if (text.isEmpty() || (MinValue.isEmpty() && MaxValue.isEmpty()))
        return 0;
    qint64 v, bound;
    if (!TryStrToInt64(text, v))
        return 9;
    if (!MinValue.isEmpty() && (!TryStrToInt64(MinValue, bound) || v < bound))
        return 9;
    if (!MaxValue.isEmpty() && (!TryStrToInt64(MaxValue, bound) || v > bound))
        return 9;
    return 0;
}

int TIntegerValidator::Validate() {
    if (const int r = BaseValidate())
        return r;
    const QString text = m_edit.GetNoFormatedText();
    qint64 v;
    return !text.isEmpty() && !TryStrToInt64(text, v) ? 2 : 0;
}

// A list of plain lines stands for numbers: in Red, Green, Blue the text "green" gives 1 and an
// unknown text -1. The count follows AllowedValues, not the sorted captions. Lists of key;caption
// lines are resolved by TEditCore::GetNoFormatedText.
QString TIntegerValidator::GetNoFormatedText() {
    const QStringList& lines = m_edit.AllowedValues;
    if (lines.isEmpty() || lines.first().contains(QLatin1Char(';')))
        return m_text;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].compare(m_text, Qt::CaseInsensitive) == 0)
            return QString::number(i);
    return QStringLiteral("-1");
}

TFloatValidator::TFloatValidator(TEditCore& edit) : TNumberValidator(edit) {
    DisplayMask = QStringLiteral("###,###,###,##0.00##");
}

void TFloatValidator::OnKeyPress(QChar& key) {
    TValidator::OnKeyPress(key);
    if (key.isNull() || IsExpression() || key == QLatin1Char('=') || key == KeyBackspace ||
        m_charType == ctNumber || key.unicode() < 32)
        return;
    if (key == QLatin1Char('-')) {
        if (!AcceptMinus())
            RejectKey(key);
        return;
    }
    const QChar decimal = FormatSettings().DecimalSeparator;
    if (key != decimal) {
        RejectKey(key);
        return;
    }
    m_charType = ctDecimalSeparator;
    // An empty or fully selected text becomes zero with two decimals first, so that there is a
    // separator to jump to.
    if (m_text.isEmpty() || (m_selStart == 0 && m_selLength >= m_text.size()))
        m_text = QStringLiteral("0") + decimal + QStringLiteral("00");
    // When the text has its separator already, the key moves the caret instead of typing: in
    // "12.34" the caret goes to 3 and "34" is selected, ready to be overwritten.
    const int at = int(m_text.indexOf(decimal));
    if (at >= 0) {
        m_selStart = at + 1;
        m_selLength = int(m_text.size()) - at - 1;
        key = QChar();
    }
}

namespace {

bool IsSignificant(QChar c) {
    return c == KeyBackspace || c == QLatin1Char('*') || c == QLatin1Char('+') ||
           c == QLatin1Char('-') || c == QLatin1Char('/') || c == QLatin1Char('=') ||
           (c.isDigit() && c.unicode() < 128) || c == FormatSettings().DecimalSeparator;
}

} // namespace

// Reformats after a typed character and keeps the caret behind the same digit by counting the
// significant characters to its left. Where the comma groups, "1,2345" with the caret at the end
// has five of them; the new text "12,345.00" gets the caret behind its fifth, at 6.
void TFloatValidator::OnChange() {
    if (IsExpression() || m_text.isEmpty())
        return;
    const QChar decimal = FormatSettings().DecimalSeparator;
    int significant = 0;
    for (int i = 0; i < std::min<int>(m_selStart, int(m_text.size())); ++i)
        if (IsSignificant(m_text[i]))
            ++significant;
    QString stripped;
    for (QChar c : m_text)
        if ((c.isDigit() && c.unicode() < 128) || c == QLatin1Char('-') || c == decimal)
            stripped += c;
    QString mask = DisplayMask;
    const int sep = int(stripped.indexOf(decimal));
    // As many decimals are kept as were typed: "1.5" is formatted with one, where the full mask
    // would add a second while the user is still typing.
    if (sep >= 0) {
        const int point = int(mask.indexOf(QLatin1Char('.')));
        const int decimals = int(stripped.size()) - sep - 1;
        mask = (point >= 0 ? mask.left(point + 1) : mask + QLatin1Char('.')) +
               QString(decimals, QLatin1Char('0'));
    }
    double value;
    if (!TryStrToFloat(stripped, value))
        return;
    QString formatted = FormatFloat(mask, value);
    // On the way to -0.5 the value is still zero and its sign can get lost in formatting, so the
    // minus is put back.
    if (stripped.contains(QLatin1Char('-')) && !formatted.contains(QLatin1Char('-')))
        formatted.prepend(QLatin1Char('-'));
    m_text = formatted;
    int caret = 0;
    for (int counted = 0; caret < m_text.size() && counted < significant; ++caret)
        if (IsSignificant(m_text[caret]))
            ++counted;
    m_selStart = caret;
    m_selLength = 0;
}

void TFloatValidator::OnExit() {
    try {
        m_text = GetFormatedText();
    } catch (const Exception&) {
    }
}

QString TFloatValidator::GetFormatedText() {
    double v;
    if (IsExpression() || !TryStrToFloat(m_text, v))
        return m_text;
    return FormatFloat(DisplayMask, v);
}

// Takes the group characters out before reading, so an amount that is already grouped is read and
// formatted afresh.
QString TCurrencyValidator::GetFormatedText() {
    double v;
    if (IsExpression() || !TryStrToFloat(RemoveGroupingChars(m_text), v))
        return m_text;
    return FormatFloat(DisplayMask, v);
}

QString TFloatValidator::GetNoFormatedText() {
    return RemoveGroupingChars(m_text);
}

int TFloatValidator::ValidateMinMax() {
    const QString text = RemoveGroupingChars(m_edit.Text());
    if (text.isEmpty() || (MinValue.isEmpty() && MaxValue.isEmpty()))
        return 0;
    double v, bound;
    if (!TryStrToFloat(text, v))
        return 9;
    if (!MinValue.isEmpty() && (!TryStrToFloat(MinValue, bound) || v < bound))
        return 9;
    if (!MaxValue.isEmpty() && (!TryStrToFloat(MaxValue, bound) || v > bound))
        return 9;
    return 0;
}

int TFloatValidator::Validate() {
    if (const int r = BaseValidate())
        return r;
    const QString text = RemoveGroupingChars(m_edit.Text());
    double v;
    return !text.isEmpty() && !TryStrToFloat(text, v) ? ConversionStatus() : 0;
}

// ---------------------------------------------------------------------------------------
// Date, month, time

TPartsValidator::TPartsValidator(TEditCore& edit) : TValidator(edit) {}

bool TPartsValidator::SeparatorKey(QChar key) const {
    return key == QLatin1Char(',') || key == QLatin1Char('.') || key == QLatin1Char('/') ||
           key == Separator();
}

void TPartsValidator::OnKeyPress(QChar& key) {
    TValidator::OnKeyPress(key);
    if (key.isNull() || key == KeyBackspace || key.unicode() < 32 || m_charType != ctNone)
        return;
    if (key == QLatin1Char('+') || key == QLatin1Char('-')) {
        // A step reads the parts from the editor's text (today's when it has none).
        Step(key == QLatin1Char('+') ? 1 : -1);
        key = QChar();
        return;
    }
    // Comma, dot and slash all stand for the separator and are replaced by the local one. It is
    // taken only behind some other character, never first or twice in a row, and only up to
    // MaxSeparators.
    if (SeparatorKey(key)) {
        const int count = int(m_text.count(Separator()));
        if (m_selStart > 0 && m_text[m_selStart - 1] != Separator() && count < MaxSeparators()) {
            key = Separator();
            m_charType = ctDateSeparator;
            return;
        }
    }
    RejectKey(key);
}

// Writes the stored parts as text and selects from the given part to the end, so that the next
// digits replace it: part 1 of "dd/mm/yyyy" starts at 3 with length 7. Positions come from the
// mask, which must therefore be as long as the text it yields. Parts that cannot be encoded leave
// the text untouched.
bool TPartsValidator::Rebuild(int selectPart) {
    TDateTime v;
    if (!Encode(v))
        return false;
    m_text = FormatDateTime(DisplayMask, v);
    const int at =
        selectPart < 0 ? -1 : int(DisplayMask.indexOf(QLatin1String(PartMask(selectPart))));
    if (at < 0) {
        m_selStart = int(DisplayMask.size());
        m_selLength = 0;
    } else {
        m_selStart = at;
        m_selLength = int(DisplayMask.size()) - at;
    }
    return true;
}

// Completes the text while it is typed. With slashes and May 2024 as the stored parts, the second
// digit of "12" adds a slash, and the branch for a trailing separator then stores day 12 and
// writes "12/05/2024" with "05/2024" selected. Typing "03" next gives "12/03/2024" with the year
// selected.
void TPartsValidator::OnChange() {
    if (m_text.isEmpty())
        return;
    const QChar sep = Separator();
    const int caret = std::clamp(m_selStart, 0, int(m_text.size()));
    QString upToCaret = m_text.left(caret);
    const int sepsBefore = int(upToCaret.count(sep));
    if (m_charType == ctNumber && upToCaret.size() >= 2 && upToCaret.back().isDigit() &&
        upToCaret[upToCaret.size() - 2].isDigit() && sepsBefore < MaxSeparators()) {
        m_text = upToCaret + sep;
        // These positions fit two-digit parts, and they stay in force when the Rebuild below
        // refuses the number, as for day 45.
        m_selStart = sepsBefore == 0 ? 3 : 6;
        m_selLength = 0;
    } else if (m_charType == ctSpace) {
        // A space stands for the current value of the part at the caret, and a space in an empty
        // field for the current value of all parts. Rebuild writes the text anew, which also
        // removes the space.
        const bool onlySpace = m_text == QLatin1String(" ");
        if (sepsBefore == 0) {
            TakeNow(0);
            if (onlySpace) {
                TakeNow(1);
                TakeNow(2);
            }
            Rebuild(1);
        } else if (sepsBefore == 1 && MaxSeparators() >= 1) {
            TakeNow(1);
            Rebuild(2);
        } else if (sepsBefore == 2) {
            TakeNow(2);
            Rebuild(-1);
        }
    }
    if (m_text.endsWith(sep)) {
        const QString body = m_text.left(m_text.size() - 1);
        const int seps = int(body.count(sep));
        bool ok = false;
        if (seps == 0) {
            const int n = body.trimmed().toInt(&ok);
            if (ok && SetPart(0, n))
                Rebuild(1);
        } else if (seps == 1 && MaxSeparators() == 2) {
            const int n = body.mid(body.indexOf(sep) + 1).trimmed().toInt(&ok);
            if (ok && SetPart(1, n))
                Rebuild(2);
        }
    }
    m_charType = ctNone;
}

void TPartsValidator::OnExit() {
    try {
        m_text = GetFormatedText();
    } catch (const Exception&) {
    }
}

// A text that cannot be read is returned as typed, which leaves it for Validate to report.
QString TPartsValidator::GetFormatedText() {
    TDateTime v;
    if (!TryRead(m_text, v))
        return m_text;
    return FormatDateTime(DisplayMask, v);
}

int TPartsValidator::ValidateMinMax() {
    const QString text = m_edit.Text();
    if (text.isEmpty() || (MinValue.isEmpty() && MaxValue.isEmpty()))
        return 0;
    TDateTime v, bound;
    if (!TryRead(text, v))
        return 9;
    if (!MinValue.isEmpty() && (!TryRead(MinValue, bound) || v < bound))
        return 9;
    if (!MaxValue.isEmpty() && (!TryRead(MaxValue, bound) || v > bound))
        return 9;
    return 0;
}

int TPartsValidator::Validate() {
    if (const int r = BaseValidate())
        return r;
    TDateTime v;
    return !m_edit.Text().isEmpty() && !TryRead(m_edit.Text(), v) ? ConversionStatus() : 0;
}

TDateValidator::TDateValidator(TEditCore& edit) : TPartsValidator(edit) {
    DisplayMask = QStringLiteral("dd/mm/yyyy");
    DecodeDate(edit.Clock(), m_year, m_month, m_day);
}

QChar TDateValidator::Separator() const {
    return FormatSettings().DateSeparator;
}

bool TDateValidator::TryRead(const QString& text, TDateTime& value) const {
    return TryStrToDateByMask(text, DisplayMask, value);
}

const char* TDateValidator::PartMask(int part) const {
    static const char* const parts[] = {"dd", "mm", "yyyy"};
    return parts[part];
}

void TDateValidator::TakeNow(int part) {
    int y, m, d;
    DecodeDate(m_edit.Clock(), y, m, d);
    if (part == 0)
        m_day = d;
    else if (part == 1)
        m_month = m;
    else if (part == 2)
        m_year = y;
}

bool TDateValidator::SetPart(int part, int value) {
    if (part == 0)
        m_day = value;
    else if (part == 1)
        m_month = value;
    else if (part == 2)
        m_year = value;
    return part <= 2;
}

bool TDateValidator::Encode(TDateTime& value) const {
    return TryEncodeDate(m_year, m_month, m_day, value);
}

void TDateValidator::Step(int direction) {
    TDateTime v;
    if (!TryRead(m_edit.Text(), v))
        v = std::trunc(m_edit.Clock());
    // Adding one to a date moves it by a whole day, so month and year ends need no care: 31
    // January goes to 1 February.
    DecodeDate(v + direction, m_year, m_month, m_day);
    // Rebuild puts the caret at the end; the old selection is put back so that repeated steps keep
    // their place.
    const int start = m_selStart, length = m_selLength;
    Rebuild(-1);
    m_selStart = start;
    m_selLength = length;
}

TMonthValidator::TMonthValidator(TEditCore& edit) : TDateValidator(edit) {
    DisplayMask = QStringLiteral("mm/yyyy");
    // The inherited constructor took today's day, and a 31 would make a month such as June
    // impossible to encode.
    m_day = 1;
}

bool TMonthValidator::TryRead(const QString& text, TDateTime& value) const {
    return TryStrToDateByMask(MonthPrefix() + text, QStringLiteral("dd/") + DisplayMask, value);
}

const char* TMonthValidator::PartMask(int part) const {
    // The question mark is not found in the default mask, so Rebuild(2) leaves the caret at the
    // end.
    static const char* const parts[] = {"mm", "yyyy", "?"};
    return parts[part];
}

void TMonthValidator::TakeNow(int part) {
    int y, m, d;
    DecodeDate(m_edit.Clock(), y, m, d);
    if (part == 0)
        m_month = m;
    else if (part == 1)
        m_year = y;
    m_day = 1;
}

bool TMonthValidator::SetPart(int part, int value) {
    if (part == 0)
        m_month = value;
    else if (part == 1)
        m_year = value;
    m_day = 1;
    return part <= 1;
}

void TMonthValidator::Step(int direction) {
    TDateTime v;
    int y, m, d;
    DecodeDate(TryRead(m_edit.Text(), v) ? v : m_edit.Clock(), y, m, d);
    m += direction;
    // A step is one month, so one correction is enough: December 2024 plus one gives month 13,
    // which becomes January 2025.
    if (m > 12) {
        m = 1;
        ++y;
    } else if (m < 1) {
        m = 12;
        --y;
    }
    m_year = y;
    m_month = m;
    m_day = 1;
    const int start = m_selStart, length = m_selLength;
    Rebuild(-1);
    m_selStart = start;
    m_selLength = length;
}

TTimeValidator::TTimeValidator(TEditCore& edit) : TPartsValidator(edit) {
    DisplayMask = QStringLiteral("hh:nn");
    int ms;
    DecodeTime(edit.Clock(), m_hour, m_min, m_sec, ms);
}

QChar TTimeValidator::Separator() const {
    return FormatSettings().TimeSeparator;
}

bool TTimeValidator::TryRead(const QString& text, TDateTime& value) const {
    return TryStrToTimeByMask(text, DisplayMask, value);
}

const char* TTimeValidator::PartMask(int part) const {
    static const char* const parts[] = {"hh", "nn", "ss"};
    return parts[part];
}

void TTimeValidator::TakeNow(int part) {
    int h, m, s, ms;
    DecodeTime(m_edit.Clock(), h, m, s, ms);
    if (part == 0)
        m_hour = h;
    else if (part == 1)
        m_min = m;
    else if (part == 2)
        m_sec = s;
}

bool TTimeValidator::SetPart(int part, int value) {
    if (part == 0)
        m_hour = value;
    else if (part == 1)
        m_min = value;
    else if (part == 2)
        m_sec = value;
    return part <= 2;
}

bool TTimeValidator::Encode(TDateTime& value) const {
    return TryEncodeTime(m_hour, m_min, m_sec, 0, value);
}

void TTimeValidator::Step(int direction) {
    TDateTime v;
    if (!TryRead(m_edit.Text(), v))
        v = m_edit.Clock() - std::trunc(m_edit.Clock());
    // A day counts as 1, so an hour is 1/24: 10:15 moves to 11:15.
    const TDateTime moved = v + direction / 24.0;
    // Only a time of the same day: an hour past 23:30 or before 00:30 leaves it as it is.
    if (!(moved > 0 && moved < 1))
        return;
    int ms;
    // A sum of fractions can fall just short of the full second and would decode as 11:14:59; the
    // added 1e-9 of a day, under a tenth of a millisecond, lifts it over.
    DecodeTime(moved + 1e-9, m_hour, m_min, m_sec, ms);
    const int start = m_selStart, length = m_selLength;
    Rebuild(-1);
    m_selStart = start;
    m_selLength = length;
}

// ---------------------------------------------------------------------------------------
// Files and folders

int TFileValidator::Validate() {
    if (const int r = BaseValidate())
        return r;
    const QString text = m_edit.Text();
    // isFile is false for a folder as well as for a missing path. An empty text passes here,
    // because eoRequired is what demands one.
    return !text.isEmpty() && !QFileInfo(text).isFile() ? 11 : 0;
}

int TFolderValidator::Validate() {
    if (const int r = BaseValidate())
        return r;
    const QString text = m_edit.Text();
    return !text.isEmpty() && !QFileInfo(text).isDir() ? 12 : 0;
}
