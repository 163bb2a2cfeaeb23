/*
 * Turns the interaction service's calls into windows. Messages and questions map the service's
 * neutral kinds and button sets to the message box's own enums and end in MessageBoxShow. The text
 * query and the clipboard calls do their Qt work inside RunInMainThread and bring results back
 * through captured locals, which relies on that call blocking until the lambda has run.
 */
#include "qzGuiInteraction.h"

#include "FLoginPrompt.h"
#include "qzMsgBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>

namespace {

TMsgBoxImages ImageOf(TDialogKind kind) {
    switch (kind) {
    case TDialogKind::Error:
        return mbiError;
    case TDialogKind::Warning:
        return mbiWarning;
    case TDialogKind::Question:
        return mbiQuestion;
    case TDialogKind::Info:
        break;
    }
    // Info leaves the switch by break, so a value without a case of its own also gets the info
    // picture.
    return mbiInfo;
}

TMsgBoxButtons ButtonsOf(TDialogButtons buttons) {
    switch (buttons) {
    case TDialogButtons::OkCancel:
        return mbbOKCancel;
    case TDialogButtons::YesNo:
        return mbbYesNo;
    case TDialogButtons::YesNoCancel:
        return mbbYesNoCancel;
    case TDialogButtons::Ok:
        break;
    }
    return mbbOK;
}

} // namespace

void TGuiInteraction::ShowMessage(TDialogKind kind, const QString& caption, const QString& text) {
    MessageBoxShow(text, caption, mbbOK, ImageOf(kind));
}

void TGuiInteraction::ShowMessages(TDialogKind kind, const QString& caption,
                                   const QStringList& texts) {
    // An empty list shows no box at all.
    if (!texts.isEmpty())
        ShowMessage(kind, caption, texts.join(QLatin1Char('\n')));
}

int TGuiInteraction::Ask(TDialogKind kind, const QString& caption, const QString& text,
                         TDialogButtons buttons, int defaultResult) {
    const int result = MessageBoxShow(text, caption, ButtonsOf(buttons), ImageOf(kind));
    // Closing the box by its window button gives mrCancel, not mrNone, so the default does not
    // replace it and even a Yes/No question can return mrCancel.
    return result == mrNone ? defaultResult : result;
}

bool TGuiInteraction::InputQuery(const QString& caption, const QString& prompt, QString& value,
                                 bool password) {
    bool accepted = false;
    QString answer = value;
    RunInMainThread([&]() {
        QInputDialog dialog;
        dialog.setObjectName(QStringLiteral("InputQuery"));
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(value);
        dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
        if (dialog.exec() == QDialog::Accepted) {
            accepted = true;
            answer = dialog.textValue();
        }
    });
    // The answer is copied back on acceptance alone, so a cancelled query leaves the caller's
    // value as it was.
    if (accepted)
        value = answer;
    return accepted;
}

bool TGuiInteraction::PromptLogin(QString& userName, QString& password, bool userNameEnabled,
                                  bool passwordEnabled) {
    return ShowLoginPrompt(userName, password, userNameEnabled, passwordEnabled);
}

QString TGuiInteraction::ClipboardText() {
    QString text;
    RunInMainThread([&]() { text = QGuiApplication::clipboard()->text(); });
    return text;
}

void TGuiInteraction::SetClipboardText(const QString& text) {
    RunInMainThread([&]() { QGuiApplication::clipboard()->setText(text); });
}
