#pragma once

// The two small dialogs of the watches page: choosing a variable to watch, and changing a
// watched variable's current value.

#include <QDialog>

class QComboBox;
class QLineEdit;
class TFlowProject;

class TAddEditWatchForm : public QDialog {
    Q_OBJECT
public:
    // The list holds the project's variables, then the system variables.
    TAddEditWatchForm(const TFlowProject* project, QWidget* parent = nullptr);
    QString VariableName() const;

    QComboBox* eVariable;
};

class TVariableValueForm : public QDialog {
    Q_OBJECT
public:
    TVariableValueForm(const QString& name, const QString& value, QWidget* parent = nullptr);
    QString Value() const;

    QLineEdit* eValue;
};
