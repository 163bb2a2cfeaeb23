// The edit's expressions, lookups, list search, links and stored settings.

#include "qzEditValidators.h"

#include "core/qzExceptions.h"
#include "core/qzIniUtils.h"
#include "expr/qzExpr.h"
#include "expr/qzExprFunctions.h"

#include <QDateTime>

#include <cmath>

namespace {

const QString SettingsSection = QStringLiteral("MainSettings");

// List searches compare ASCII letters without case and leave the others as they are.
QString AsciiUpper(const QString& s) {
    QString r = s;
    for (QChar& c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return r;
}

} // namespace

// Replaces a text such as "=2+3" by its value and selects it. False means that the text is no
// expression and was not touched. Errors of the expression are not caught here, and they leave the
// text as typed.
bool TEditCore::Evaluate() {
    if (!m_text.startsWith(QLatin1Char('=')))
        return false;
    TqzExprEnvironment environment;
    RegisterExprFunctions(&environment);
    TqzRPNExpr expr;
    expr.SetEnvironment(&environment);
    expr.SetDecimalSeparator(FormatSettings().DecimalSeparator);
    expr.SetExpression(m_text.mid(1));
    expr.Prepare();
    const Variant value = expr.GetValue();
    QString result;
    switch (m_inputType) {
    case itInteger:
        // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        result = QString::number(std::llround(value.ToDouble()));
        break;
    case itFloat:
    case itCurrency:
        result = DisplayMask().isEmpty() ? FloatToStr(value.ToDouble())
                                         : FormatFloat(DisplayMask(), value.ToDouble());
        break;
    default:
        break;
    }
    m_text = result;
    SelectAll();
    m_modified = m_text != m_oldText;
    return true;
}

// A line without a semicolon serves as key and caption at once. An unknown key empties the
// caption; an empty text does so only when a lookup timing is set, so a caption set by hand
// survives otherwise.
void TEditCore::DoDefaultLookup() {
    if (!m_text.isEmpty()) {
        QString caption;
        for (const QString& line : AllowedValues) {
            const int at = int(line.indexOf(QLatin1Char(';')));
            if ((at < 0 ? line : line.left(at)) == m_text) {
                caption = at < 0 ? line : line.mid(at + 1);
                break;
            }
        }
        LookupCaption = caption;
    } else if (LookupTiming != 0) {
        LookupCaption.clear();
    }
}

// Clears the last failure, which Validate would report as 7, then lets OnLookup or the list of
// allowed values supply the caption. OnRefresh comes last so that it finds the new caption.
void TEditCore::DoLookup(TLookupReason reason) {
    LookupResult = 0;
    bool defaultAction = !OnLookup;
    if (OnLookup)
        OnLookup(reason, LookupResult, defaultAction);
    if (defaultAction)
        DoDefaultLookup();
    if (OnRefresh)
        OnRefresh();
}

// Without ExtendedSearch the search begins behind the current item and wraps, so repeating a key
// walks through its matches: with Maribor current, "m" finds a later Murska and the next "m"
// returns to Maribor. With it, keys at most 500 ms apart add up to one prefix, searched from the
// top.
void TEditCore::SearchKey(QChar key) {
    const qint64 now = TickCount ? TickCount() : QDateTime::currentMSecsSinceEpoch();
    int start = 0;
    if (ExtendedSearch) {
        if (m_lastKeyPress >= 0 && now - m_lastKeyPress <= 500)
            m_searchText += key;
        else
            m_searchText = key;
    } else {
        m_searchText = key;
        start = ItemIndex() + 1;
    }
    m_lastKeyPress = now;
    const QStringList captions = CaptionList();
    const QString wanted = AsciiUpper(m_searchText);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = pass == 0 ? start : 0; i < captions.size(); ++i) {
            if (AsciiUpper(captions[i]).startsWith(wanted)) {
                SetItemIndex(i);
                if (OnSelect)
                    OnSelect();
                return;
            }
        }
        if (start == 0)
            break;
    }
    SelectAll();
}

QStringList TEditCore::QuickSelectItems() const {
    QStringList items;
    const QString typed = m_text.toUpper();
    for (const QString& caption : CaptionList())
        if (caption.toUpper().startsWith(typed))
            items << caption;
    return items;
}

void TEditCore::SetLink(TEditCore* target) {
    // Must come before the checks below, which would refuse the present target as already linked.
    if (target == m_link)
        return;
    if (target) {
        if (m_linkedBy)
            throw Exception(QStringLiteral("This edit is already linked by ") + m_linkedBy->Name +
                            QLatin1Char('.'));
        if (target->m_linkedBy)
            throw Exception(target->m_linkedBy->Name + QStringLiteral(" already links that edit."));
        if (target == this)
            throw Exception(Name + QStringLiteral(" already links that edit."));
    }
    // Nothing raises from here on, so a refused link leaves the old one whole. The old target is
    // released before m_link, the way to reach it, is overwritten.
    if (m_link)
        m_link->m_linkedBy = nullptr;
    m_link = target;
    if (target)
        target->m_linkedBy = this;
}

void TEditCore::UpdateLinkedState() {
    m_changeLinked = m_linkedBy && m_linkedBy->m_text == m_text;
}

void TEditCore::ChangeFollowers() {
    if (m_changeLinked && m_linkedBy && m_linkedBy->m_text != m_text) {
        // ChangeText keeps the follower from running its own Change, so it is not marked modified
        // and starts no lookup.
        m_linkedBy->ChangeText(m_text);
        if (m_linkedBy->OnRefresh)
            m_linkedBy->OnRefresh();
    }
    if (LookupTiming & ltOnChange)
        DoLookup(lrOnChange);
    // Without a MaxLength there is no last character, so each change counts as one.
    if ((LookupTiming & ltOnLastChar) && (MaxLength == 0 || m_text.size() >= MaxLength))
        DoLookup(lrOnLastChar);
}

// A pure list stores its position in CaptionList instead of the text, so the number means
// something only while the list and its sorting stay the same.
void TEditCore::SaveSettings(TqzIniFile& ini) const {
    if (DropDownStyle == ddsDropDownList) {
        ini.WriteString(SettingsSection, Name, QString::number(ItemIndex()));
        return;
    }
    ini.WriteString(SettingsSection, Name, m_text);
    ini.WriteString(SettingsSection, Name + QStringLiteral("_checked"),
                    Checked ? QStringLiteral("1") : QStringLiteral("0"));
}

// The present state is the default of each read, so a missing entry keeps it. In a list of plain
// lines, a stored text that matches no caption is ignored as well.
void TEditCore::LoadSettings(const TqzIniFile& ini) {
    if (AllowedValues.isEmpty()) {
        ChangeText(ini.ReadString(SettingsSection, Name, m_text));
        Checked = ini.ReadInteger(SettingsSection, Name + QStringLiteral("_checked"),
                                  Checked ? 1 : 0) != 0;
    } else if (DropDownStyle == ddsDropDownList) {
        SetItemIndex(ini.ReadInteger(SettingsSection, Name, ItemIndex()));
    } else if (!AllowedValues.first().contains(QLatin1Char(';'))) {
        const QString stored = ini.ReadString(SettingsSection, Name, m_text);
        const QStringList captions = CaptionList();
        for (int i = 0; i < captions.size(); ++i)
            if (captions[i].compare(stored, Qt::CaseInsensitive) == 0) {
                SetItemIndex(i);
                break;
            }
    } else {
        ChangeText(ini.ReadString(SettingsSection, Name, m_text));
    }
    if (OnRefresh)
        OnRefresh();
}
