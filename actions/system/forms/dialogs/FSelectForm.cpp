/*
 * Lays out the fixed-size dialog for picking one value from a drop-down list. It starts with an
 * empty list and a placeholder label; ShowSelect supplies the prompt, the entries and the
 * preselected one.
 */
#include "FSelectForm.h"

#include "RunTimeForms.h"

#include <QComboBox>
#include <QLabel>

TSelectActionForm::TSelectActionForm(QWidget* parent) : QDialog(parent) {
    SetUpRunTimeForm(this, "SelectActionForm", "Select", 484, 120);
    Label1 = new QLabel(QStringLiteral("Select:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(24, 18);
    eValues = new QComboBox(this);
    eValues->setObjectName(QStringLiteral("eValues"));
    eValues->setEditable(false);
    eValues->setGeometry(24, 40, 441, 24);
    AddRunTimeButtons(this, 78, btnOk, btnCancel);
}
