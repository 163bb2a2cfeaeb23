#pragma once

// The login dialog of database connections: a user name and a password, OK and Cancel.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TLoginPrompt : public QDialog {
    Q_OBJECT
public:
    explicit TLoginPrompt(QWidget* parent = nullptr);

    QLabel* lblUserName;
    QLineEdit* eUserName;
    QLabel* lblPassword;
    QLineEdit* ePassword;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

// Shows the dialog modally in the main thread; true on OK, with both texts written back.
bool ShowLoginPrompt(QString& userName, QString& password, bool userNameEnabled,
                     bool passwordEnabled);
