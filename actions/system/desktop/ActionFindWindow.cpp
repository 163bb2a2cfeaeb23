#include "ActionFindWindow.h"

#include "flow/actions/ActionCommon.h"
#include "platform/x11/X11Desktop.h"

#include <QLocale>

namespace {

// Windows reads a caption into a buffer of 100 characters, the last one its end mark.
constexpr int CaptionLength = 99;

QChar AsciiUpper(QChar c) {
    return c >= QLatin1Char('a') && c <= QLatin1Char('z') ? QChar(c.unicode() - 32) : c;
}

} // namespace

QString MatchedCaption(const QString& caption) {
    return caption.left(CaptionLength);
}

bool CaptionMatches(const QString& caption, const QString& searchText, bool partial) {
    if (partial) {
        const QLocale locale;
        return locale.toUpper(caption).contains(locale.toUpper(searchText));
    }
    if (caption.size() != searchText.size())
        return false;
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (AsciiUpper(caption.at(i)) != AsciiUpper(searchText.at(i)))
            return false;
    return true;
}

TFindWindowAction::TFindWindowAction(QObject* owner) : TFlowAction(owner) {}

void TFindWindowAction::Execute() {
    m_found = 0;
    TFlowProject* project = GetProject();
    const QString text = project->ReplaceVariables(m_searchText);
    for (const TTopLevelWindow& w : TX11Desktop().TopLevelWindows()) {
        const QString caption = MatchedCaption(w.Caption);
        if (caption.isEmpty())
            continue;
        if (CaptionMatches(caption, text, m_partialSearch)) {
            m_found = w.Handle;
            break;
        }
    }
    ActionVariable(this, m_assignToVar)->SetValue(Variant(qint32(m_found)));
    LogExecuted(this,
                ActionText("Window %s %s.",
                           {text, QString::fromLatin1(m_found ? "exists" : "doesn't exist")}));
}

QString TFindWindowAction::GetCaption() const {
    return QStringLiteral("Find window");
}
QString TFindWindowAction::GetCategory() const {
    return QStringLiteral("Windows");
}
QString TFindWindowAction::GetHint() const {
    return QStringLiteral("Find window with this action.");
}
QString TFindWindowAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Search text: %s", {m_searchText}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}
