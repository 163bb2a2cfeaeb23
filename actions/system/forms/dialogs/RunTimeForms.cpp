/*
 * Holds the frame, buttons and modal display common to the run-time dialogs. A form's constructor
 * calls SetUpRunTimeForm first and AddRunTimeButtons last; ShowRunTimeForm comes later, once the
 * caller has filled in the values.
 */
#include "RunTimeForms.h"

#include "core/qzTranslate.h"
#include "ui/qzWindowUtils.h"

#include <QDialog>
#include <QFont>
#include <QPushButton>

void SetUpRunTimeForm(QDialog* form, const char* name, const char* caption, int width, int height) {
    form->setObjectName(QString::fromLatin1(name));
    form->setWindowTitle(QString::fromLatin1(caption));
    // Replaces the whole set of window flags, leaving a title bar with a close button and no
    // resizable border.
    form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
    form->setFixedSize(width, height);
    form->setFont(QFont(QStringLiteral("Tahoma")));
}

void AddRunTimeButtons(QDialog* form, int top, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(QStringLiteral("OK"), form);
    ok->setObjectName(QStringLiteral("btnOk"));
    // Positions suit a form 484 wide: Cancel ends at 368 + 97 = 465, level with fields that start
    // at 24 and are 441 wide.
    ok->setGeometry(265, top, 97, 28);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, form, &QDialog::accept);
    cancel = new QPushButton(QStringLiteral("Cancel"), form);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(368, top, 97, 28);
    // Escape closes a dialog as Cancel does.
    QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
}

bool ShowRunTimeForm(QDialog* form) {
    // Captions are set in English when the form is built, so translation happens here, just before
    // it appears.
    TranslateForm(form);
    CenterWindow(form);
    return form->exec() == QDialog::Accepted;
}
