/*
 * Each check tests one control and returns quietly when the input will do; otherwise it passes the
 * control and its message to one shared helper.
 */
#include "qzEditorChecks.h"

#include "core/qzFormat.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

void Fail(QWidget* control, const QString& message) {
    // Focus moves before the message because the abort ends the call there; a hidden or disabled
    // control is skipped, but the message still appears.
    if (control && control->isEnabled() && control->isVisible())
        control->setFocus();
    ShowErrorAbort(TranslateText(message));
}

} // namespace

void CheckComboSelected(QComboBox* combo, const QString& message) {
    if (combo->currentIndex() < 0)
        Fail(combo, message);
}

void CheckComboText(QComboBox* combo, const QString& message) {
    if (combo->currentText().isEmpty())
        Fail(combo, message);
}

// The text is not trimmed, so a single blank counts as filled in.
void CheckEditText(QLineEdit* edit, const QString& message) {
    if (edit->text().isEmpty())
        Fail(edit, message);
}

void CheckMemoText(QPlainTextEdit* memo, const QString& message) {
    if (memo->toPlainText().isEmpty())
        Fail(memo, message);
}

void CheckMemoText(QTextEdit* memo, const QString& message) {
    if (memo->toPlainText().isEmpty())
        Fail(memo, message);
}

void CheckEditNumber(QLineEdit* edit) {
    int value = 0;
    if (!TryStrToInt(edit->text(), value))
        Fail(edit, QStringLiteral("Enter number."));
}
