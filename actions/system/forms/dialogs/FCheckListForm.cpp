/*
 * Lays out a fixed-size dialog with a list of tickable items and converts between the ticks and a
 * text of values. SetValues must come before SetCheckedValues, which ticks items already in the
 * list; GetCheckedValues reads the result back.
 */
#include "FCheckListForm.h"

#include "RunTimeForms.h"
#include "actions/system/dialogs/ActionCheckList.h"

#include <QLabel>
#include <QListWidget>

TCheckListActionForm::TCheckListActionForm(QWidget* parent) : QDialog(parent) {
    SetUpRunTimeForm(this, "CheckListActionForm", "Select", 484, 276);
    Label1 = new QLabel(QStringLiteral("Select:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(24, 18);
    eValues = new QListWidget(this);
    eValues->setObjectName(QStringLiteral("eValues"));
    eValues->setGeometry(24, 40, 441, 177);
    AddRunTimeButtons(this, 230, btnOk, btnCancel);
}

void TCheckListActionForm::SetValues(const QStringList& values) {
    eValues->clear();
    for (const QString& value : values) {
        // Passing the list to the constructor appends the item and gives the list ownership, so
        // clear() deletes it later.
        auto* item = new QListWidgetItem(value, eValues);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box once it has a check state, so even the unticked state must be
        // set explicitly.
        item->setCheckState(Qt::Unchecked);
    }
}

QString TCheckListActionForm::GetCheckedValues() const {
    QStringList values;
    // Runs parallel to values, index by index. With A, B and C listed and A and C ticked, the
    // result is "A;C;".
    QList<bool> checked;
    for (int i = 0; i < eValues->count(); ++i) {
        values << eValues->item(i)->text();
        checked << (eValues->item(i)->checkState() == Qt::Checked);
    }
    return CheckedValuesText(values, checked);
}

void TCheckListActionForm::SetCheckedValues(const QString& text) {
    QStringList values;
    for (int i = 0; i < eValues->count(); ++i)
        values << eValues->item(i)->text();
    // The answer must have one entry per item, as the loop below indexes it by row. That loop adds
    // ticks and never removes one, so it relies on SetValues having left every item unticked.
    const QList<bool> checked = CheckedByText(values, text);
    for (int i = 0; i < eValues->count(); ++i)
        if (checked.at(i))
            eValues->item(i)->setCheckState(Qt::Checked);
}
