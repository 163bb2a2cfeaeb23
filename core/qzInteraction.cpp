/*
 * Passes messages, questions and input prompts to one installed service, so that callers need not
 * know whether a user is there to answer. The Show and Ask functions go through Interaction(), and
 * SetInteraction exchanges the service behind it; until then an unattended one is in place that
 * logs and answers with the default. The console service reads answers from standard input and
 * takes its end as the default or a cancel. Calls run in the thread that makes them; code that
 * needs the main thread wraps them in RunInMainThread.
 */
#include "qzInteraction.h"

#include "qzExceptions.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QThread>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

IInteractionService::~IInteractionService() = default;

void IInteractionService::ShowMessages(TDialogKind kind, const QString& caption,
                                       const QStringList& texts) {
    for (const QString& text : texts)
        ShowMessage(kind, caption, text);
}

namespace {

std::unique_ptr<IInteractionService>& InstalledService() {
    // Created at first use and not left null by SetInteraction, which is why Interaction() can
    // dereference it without a test.
    static std::unique_ptr<IInteractionService> service =
        std::make_unique<TUnattendedInteraction>();
    return service;
}

QString DialogKindName(TDialogKind kind) {
    switch (kind) {
    case TDialogKind::Error:
        return QStringLiteral("Error");
    case TDialogKind::Info:
        return QStringLiteral("Info");
    case TDialogKind::Warning:
        return QStringLiteral("Warning");
    case TDialogKind::Question:
        return QStringLiteral("Question");
    }
    return QString();
}

QString ButtonsHint(TDialogButtons buttons) {
    switch (buttons) {
    case TDialogButtons::Ok:
        return QStringLiteral("[O]K");
    case TDialogButtons::OkCancel:
        return QStringLiteral("[O]K/[C]ancel");
    case TDialogButtons::YesNo:
        return QStringLiteral("[Y]es/[N]o");
    case TDialogButtons::YesNoCancel:
        return QStringLiteral("[Y]es/[N]o/[C]ancel");
    }
    return QString();
}

int AnswerFromText(const QString& answer, TDialogButtons buttons) {
    const QString a = answer.trimmed().toLower();
    if (a.isEmpty())
        return mrNone;
    // Only the first letter counts, and only if its button is offered: " No thanks" gives mrNo for
    // YesNo but mrNone for OkCancel. mrNone means no usable answer and makes the console's Ask
    // repeat the question.
    const QChar c = a.at(0);
    const bool hasYesNo =
        buttons == TDialogButtons::YesNo || buttons == TDialogButtons::YesNoCancel;
    const bool hasOk = buttons == TDialogButtons::Ok || buttons == TDialogButtons::OkCancel;
    const bool hasCancel =
        buttons == TDialogButtons::OkCancel || buttons == TDialogButtons::YesNoCancel;
    if (hasYesNo && c == QLatin1Char('y'))
        return mrYes;
    if (hasYesNo && c == QLatin1Char('n'))
        return mrNo;
    if (hasOk && c == QLatin1Char('o'))
        return mrOk;
    if (hasCancel && c == QLatin1Char('c'))
        return mrCancel;
    return mrNone;
}

bool ReadLine(QString& line) {
    std::string s;
    // False means the end of input; an empty line is a true result with empty text. The callers
    // treat the two differently.
    if (!std::getline(std::cin, s))
        return false;
    if (!s.empty() && s.back() == '\r')
        s.pop_back();
    line = QString::fromLocal8Bit(s.data(), qsizetype(s.size()));
    return true;
}

} // namespace

IInteractionService& Interaction() {
    return *InstalledService();
}

std::unique_ptr<IInteractionService> SetInteraction(std::unique_ptr<IInteractionService> service) {
    // Moved out first, as the assignment would destroy it. The caller gets it back and can install
    // it again later.
    std::unique_ptr<IInteractionService> old = std::move(InstalledService());
    InstalledService() = service ? std::move(service) : std::make_unique<TUnattendedInteraction>();
    return old;
}

bool IsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object any thread counts as the main one, and RunInMainThread then
    // calls directly.
    return !app || QThread::currentThread() == app->thread();
}

void RunInMainThread(const std::function<void()>& fn) {
    // A blocking queued call to one's own thread would wait for itself forever.
    if (IsMainThread()) {
        fn();
        return;
    }
    // The exception is caught in the main thread, since it must not pass through the event loop,
    // and raised again in the caller. Capturing by reference works because the caller waits until
    // the call is done; this needs a main thread that processes events.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&]() {
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void TConsoleInteraction::ShowMessage(TDialogKind kind, const QString& caption,
                                      const QString& text) {
    const QString title = caption.isEmpty() ? DialogKindName(kind) : caption;
    const QByteArray line = (title + QStringLiteral(": ") + text + QLatin1Char('\n')).toLocal8Bit();
    // Both streams may end on one terminal, so earlier output goes out first.
    std::fflush(stdout);
    std::FILE* out = kind == TDialogKind::Error ? stderr : stdout;
    std::fwrite(line.constData(), 1, size_t(line.size()), out);
    std::fflush(out);
}

int TConsoleInteraction::Ask(TDialogKind kind, const QString& caption, const QString& text,
                             TDialogButtons buttons, int defaultResult) {
    const QString title = caption.isEmpty() ? DialogKindName(kind) : caption;
    // An empty or unknown answer asks again and does not pick the default. The end of input
    // returns it, or the loop would never finish.
    for (;;) {
        const QByteArray prompt = (title + QStringLiteral(": ") + text + QLatin1Char(' ') +
                                   ButtonsHint(buttons) + QStringLiteral(" "))
                                      .toLocal8Bit();
        std::fwrite(prompt.constData(), 1, size_t(prompt.size()), stdout);
        std::fflush(stdout);
        QString line;
        if (!ReadLine(line)) {
            std::fputc('\n', stdout);
            return defaultResult;
        }
        const int answer = AnswerFromText(line, buttons);
        if (answer != mrNone)
            return answer;
    }
}

bool TConsoleInteraction::InputQuery(const QString& caption, const QString& prompt, QString& value,
                                     bool password) {
    QString text = caption.isEmpty() ? prompt : caption + QStringLiteral(" - ") + prompt;
    // A password's preset is never shown.
    if (!value.isEmpty() && !password)
        text += QStringLiteral(" [") + value + QLatin1Char(']');
    const QByteArray out = (text + QStringLiteral(": ")).toLocal8Bit();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
    QString line;
    if (!ReadLine(line))
        return false;
    // An empty line accepts the preset, a password's too, though it is not shown.
    if (!line.isEmpty())
        value = line;
    return true;
}

bool IInteractionService::PromptLogin(QString&, QString&, bool, bool) {
    return false;
}

bool TConsoleInteraction::PromptLogin(QString& userName, QString& password, bool userNameEnabled,
                                      bool passwordEnabled) {
    // Worked on as copies, so that a cancel at the password leaves the caller's user name
    // unchanged as well. A disabled field is not asked for and keeps its value; with both disabled
    // the result is true at once.
    QString user = userName;
    QString pass = password;
    if (userNameEnabled &&
        !InputQuery(QStringLiteral("Login"), QStringLiteral("User name:"), user, false))
        return false;
    if (passwordEnabled &&
        !InputQuery(QStringLiteral("Login"), QStringLiteral("Password:"), pass, true))
        return false;
    userName = user;
    password = pass;
    return true;
}

TUnattendedInteraction::TUnattendedInteraction(TLogSink sink) : m_sink(std::move(sink)) {}

void TUnattendedInteraction::ShowMessage(TDialogKind kind, const QString& caption,
                                         const QString& text) {
    const QString line =
        (caption.isEmpty() ? DialogKindName(kind) : caption) + QStringLiteral(": ") + text;
    if (m_sink) {
        m_sink(line);
    } else {
        const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    }
}

int TUnattendedInteraction::Ask(TDialogKind kind, const QString& caption, const QString& text,
                                TDialogButtons, int defaultResult) {
    // The question is logged, so the log shows what was answered by default.
    ShowMessage(kind, caption, text);
    return defaultResult;
}

bool TUnattendedInteraction::InputQuery(const QString&, const QString&, QString&, bool) {
    return false;
}

void ShowErrorAbort(const QString& text) {
    ShowError(text);
    Abort();
}

void ShowError(const QString& text) {
    Interaction().ShowMessage(TDialogKind::Error, QStringLiteral("Error"), text);
}

void RunShowingErrors(const std::function<void()>& command) {
    // EAbort ends the command without a message. The handlers stand from narrow to wide, as the
    // first match is taken; something thrown that is neither an Exception nor a std::exception
    // passes on to the caller.
    try {
        command();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowError(e.Message());
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
}

void ShowErrors(const QStringList& texts) {
    Interaction().ShowMessages(TDialogKind::Error, QStringLiteral("Error"), texts);
}

void ShowInfo(const QString& text) {
    Interaction().ShowMessage(TDialogKind::Info, QStringLiteral("Info"), text);
}

void ShowWarning(const QString& text) {
    Interaction().ShowMessage(TDialogKind::Warning, QStringLiteral("Warning"), text);
}

bool AskOkCancel(const QString& text) {
    // Cancel is the default, so the end of input or an unattended run counts as a refusal;
    // AskYesNo does the same with No.
    return Interaction().Ask(TDialogKind::Question, QStringLiteral("Question"), text,
                             TDialogButtons::OkCancel, mrCancel) == mrOk;
}

bool AskYesNo(const QString& text) {
    return Interaction().Ask(TDialogKind::Question, QStringLiteral("Question"), text,
                             TDialogButtons::YesNo, mrNo) == mrYes;
}

int AskYesNoCancel(const QString& text) {
    return Interaction().Ask(TDialogKind::Question, QStringLiteral("Question"), text,
                             TDialogButtons::YesNoCancel, mrCancel);
}
