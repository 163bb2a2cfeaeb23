/*
 * Lays out the fixed-size dialog for entering one line of text. The "Input:" label is a
 * placeholder that ShowInput replaces with the action's prompt, and the same caller fills eValue
 * before showing the form and reads it afterwards.
 */
#include "FInputForm.h"

#include "RunTimeForms.h"

#include <QLabel>
#include <QLineEdit>

TInputActionForm::TInputActionForm(QWidget* parent) : QDialog(parent) {
    SetUpRunTimeForm(this, "InputActionForm", "Input", 484, 120);
    Label1 = new QLabel(QStringLiteral("Input:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(24, 18);
    eValue = new QLineEdit(this);
    eValue->setObjectName(QStringLiteral("eValue"));
    eValue->setGeometry(24, 40, 441, 24);
    AddRunTimeButtons(this, 78, btnOk, btnCancel);
}
