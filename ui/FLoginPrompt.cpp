/*
 * Asks for a user name and password in a modal dialog and reports whether OK was pressed.
 * ShowLoginPrompt passes a lambda to RunInMainThread; the lambda creates, fills and runs the
 * dialog and leaves the answers in local variables, from which the caller's strings are then set.
 */
#include "FLoginPrompt.h"

#include "core/qzInteraction.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TLoginPrompt::TLoginPrompt(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LoginPrompt"));
    setWindowTitle(QStringLiteral("Login"));
    lblUserName = new QLabel(QStringLiteral("User name:"), this);
    eUserName = new QLineEdit(this);
    eUserName->setObjectName(QStringLiteral("eUserName"));
    lblUserName->setBuddy(eUserName);
    lblPassword = new QLabel(QStringLiteral("Password:"), this);
    ePassword = new QLineEdit(this);
    ePassword->setObjectName(QStringLiteral("ePassword"));
    // Only the display is masked; text() still returns what was typed.
    ePassword->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(ePassword);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Neither button checks the fields, so empty texts are accepted too.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(lblUserName, 0, 0);
    grid->addWidget(eUserName, 0, 1);
    grid->addWidget(lblPassword, 1, 0);
    grid->addWidget(ePassword, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // A fixed dialog frame: the size follows the contents and cannot be changed.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool ShowLoginPrompt(QString& userName, QString& password, bool userNameEnabled,
                     bool passwordEnabled) {
    bool accepted = false;
    // The dialog works on copies, so a cancel leaves the caller's strings untouched.
    QString user = userName, pass = password;
    RunInMainThread([&]() {
        // Without an active window the parent is null and the dialog stands on its own.
        TLoginPrompt dialog(QApplication::activeWindow());
        dialog.eUserName->setText(user);
        dialog.ePassword->setText(pass);
        // A disabled field still shows its text, and OK hands that text back unchanged.
        dialog.lblUserName->setEnabled(userNameEnabled);
        dialog.eUserName->setEnabled(userNameEnabled);
        dialog.lblPassword->setEnabled(passwordEnabled);
        dialog.ePassword->setEnabled(passwordEnabled);
        if (dialog.exec() == QDialog::Accepted) {
            accepted = true;
            // The texts have to be taken here, because the dialog is destroyed at the end of the
            // lambda.
            user = dialog.eUserName->text();
            pass = dialog.ePassword->text();
        }
    });
    if (accepted) {
        userName = user;
        password = pass;
    }
    return accepted;
}
