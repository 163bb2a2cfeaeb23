#pragma once

// The run-time form of the Check list action.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class TCheckListActionForm : public QDialog {
    Q_OBJECT
public:
    explicit TCheckListActionForm(QWidget* parent = nullptr);

    // The text of every checked item in list order, each followed by ";".
    QString GetCheckedValues() const;
    // Checks, for each part of text split at ";", the first item equal to it ignoring case.
    void SetCheckedValues(const QString& text);
    void SetValues(const QStringList& values);

    QLabel* Label1 = nullptr;
    QListWidget* eValues = nullptr; // items with check boxes
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
