#pragma once

// The run-time form of the Select action.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class TSelectActionForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectActionForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QComboBox* eValues = nullptr; // pick-only
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
