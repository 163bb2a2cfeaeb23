#pragma once

// The run-time form of the Input action.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TInputActionForm : public QDialog {
    Q_OBJECT
public:
    explicit TInputActionForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* eValue = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
