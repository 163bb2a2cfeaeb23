#pragma once

// Validators of editor input: on failure they focus the control, show the translated message
// in an error box and end the operation with the silent abort, so the editor stays open.

#include <QString>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;

void CheckComboSelected(QComboBox* combo, const QString& message);
void CheckComboText(QComboBox* combo, const QString& message);
void CheckEditText(QLineEdit* edit, const QString& message);
void CheckMemoText(QPlainTextEdit* memo, const QString& message);
void CheckMemoText(QTextEdit* memo, const QString& message);
void CheckEditNumber(QLineEdit* edit); // "Enter number." unless a 32-bit integer
