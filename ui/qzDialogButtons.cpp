/*
 * Creates both buttons as children of the dialog and returns them through the reference
 * parameters, overwriting what those pointers held, so the caller can connect or adjust each one
 * after the call.
 */
#include "qzDialogButtons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

void AddOkCancelButtons(QDialog* dialog, QBoxLayout* row, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // OK stays the button that Enter presses, wherever the focus is.
    cancel->setAutoDefault(false);
    row->addWidget(ok);
    row->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}
