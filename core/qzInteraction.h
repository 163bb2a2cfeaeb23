#pragma once

// Everything that talks to a person goes through one service that the host installs:
// message boxes, questions, input prompts, the clipboard. The GUI host installs a Qt one,
// the console runner a terminal one, the trigger server the unattended one, which logs
// and answers the default without ever blocking.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

enum class TDialogKind { Error, Info, Warning, Question };
enum class TDialogButtons { Ok, OkCancel, YesNo, YesNoCancel };

// Modal results of the class library.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

class IInteractionService {
public:
    virtual ~IInteractionService();

    virtual void ShowMessage(TDialogKind kind, const QString& caption, const QString& text) = 0;
    // The reports of one task at once (such as every problem found reading one file): a
    // windowed service shows them in one box, as a list; by default each is shown in turn.
    virtual void ShowMessages(TDialogKind kind, const QString& caption, const QStringList& texts);
    // Returns the modal result of the button chosen; defaultResult when nobody can answer.
    virtual int Ask(TDialogKind kind, const QString& caption, const QString& text,
                    TDialogButtons buttons, int defaultResult) = 0;
    // True when the user confirmed; value holds the preset on entry and the answer on exit.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                            bool password = false) = 0;
    // The login prompt of database connections: true when the user confirmed, and then the
    // two texts hold the answers; otherwise they stay as they were. A disabled text is shown
    // but cannot be changed. By default nobody answers: false.
    virtual bool PromptLogin(QString& userName, QString& password, bool userNameEnabled,
                             bool passwordEnabled);
    virtual QString ClipboardText() = 0;
    virtual void SetClipboardText(const QString& text) = 0;
    // False for hosts that nobody watches (the trigger server, remote runs).
    virtual bool IsInteractive() const = 0;
};

// The installed service; the unattended one until a host installs its own.
IInteractionService& Interaction();
// Installs a service for the rest of the process (or until replaced); returns the old one.
std::unique_ptr<IInteractionService> SetInteraction(std::unique_ptr<IInteractionService> service);

// Runs fn in the main thread and waits for it; called directly when the caller is the main
// thread or no application object exists. An exception thrown by fn is carried back and
// raised again in the caller's thread, so none crosses the event loop.
void RunInMainThread(const std::function<void()>& fn);
bool IsMainThread();

// Terminal: messages to standard output (errors to standard error), answers from standard
// input; end of input answers the default.
class TConsoleInteraction : public IInteractionService {
public:
    void ShowMessage(TDialogKind kind, const QString& caption, const QString& text) override;
    int Ask(TDialogKind kind, const QString& caption, const QString& text, TDialogButtons buttons,
            int defaultResult) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                    bool password) override;
    // Asks for each enabled text in turn; end of input cancels.
    bool PromptLogin(QString& userName, QString& password, bool userNameEnabled,
                     bool passwordEnabled) override;
    QString ClipboardText() override { return m_clipboard; }
    void SetClipboardText(const QString& text) override { m_clipboard = text; }
    bool IsInteractive() const override { return true; }

private:
    QString m_clipboard; // no display to share a clipboard with
};

// Nobody watches: messages are handed to the log sink, questions get their default at once.
class TUnattendedInteraction : public IInteractionService {
public:
    using TLogSink = std::function<void(const QString& line)>;
    explicit TUnattendedInteraction(TLogSink sink = {});

    void ShowMessage(TDialogKind kind, const QString& caption, const QString& text) override;
    int Ask(TDialogKind kind, const QString& caption, const QString& text, TDialogButtons buttons,
            int defaultResult) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                    bool password) override;
    QString ClipboardText() override { return m_clipboard; }
    void SetClipboardText(const QString& text) override { m_clipboard = text; }
    bool IsInteractive() const override { return false; }

private:
    TLogSink m_sink;
    QString m_clipboard;
};

// The one-line boxes every program uses, with their fixed captions "Error", "Info", "Warning"
// and "Question", through the installed service. Callers pass texts already translated.
[[noreturn]] void ShowErrorAbort(const QString& text); // then the silent abort
void ShowError(const QString& text);
void ShowErrors(const QStringList& texts); // one task's errors, shown together
// Runs a command of a window: a silent abort ends it quietly, any other failure is shown as
// an error, and nothing escapes into the event loop.
void RunShowingErrors(const std::function<void()>& command);
void ShowInfo(const QString& text);
void ShowWarning(const QString& text);
bool AskOkCancel(const QString& text);   // True for OK; unattended: False
bool AskYesNo(const QString& text);      // True for Yes; unattended: False
int AskYesNoCancel(const QString& text); // mrYes, mrNo or mrCancel; unattended: mrCancel
