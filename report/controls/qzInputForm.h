#pragma once

// A report's input form: its text read into the form controls, the values moved between the
// controls and the report's variables, the checks before the report runs, and (where there
// is a display) a window that shows the controls. A program without a display never shows
// it: the variables keep the values the caller set.

#include "OrvaneReportCtrls.h"

#include <QDialog>
#include <QStringList>

#include <map>
#include <memory>

class QToolButton;
class TEditLookup;
class TqzrVariables;
class TOrvaneReport;

class TInputForm {
public:
    // Reads a form text; problems with single properties or classes are collected in
    // Problems() and the rest is read. Grammar errors raise EParserError.
    explicit TInputForm(const QStringList& formText);
    ~TInputForm();

    TForm* Form() const { return m_form.get(); }
    QStringList Problems() const { return m_problems; }
    // Every control of the form, parents before their children, in text order.
    QList<ToqControl*> Controls() const;
    QList<IOrvaneEditor*> Editors() const;
    ToqControl* FindControl(const QString& name) const;

    void LoadFromVariables(TqzrVariables& variables);
    // Checks every control in order (the first failure shows its error and aborts), then
    // says once, in one message, which controls are bound to variables the report lacks.
    void ValidateInput(const TqzrVariables& variables);
    void SaveToVariables(TqzrVariables& variables);
    // The controls bound to a variable the report does not have, as "Control (Variable)".
    QStringList UnboundControls(const TqzrVariables& variables) const;
    // The control whose check failed last, for whoever shows the form to focus it.
    QString FailedControl() const { return m_failed; }

private:
    std::unique_ptr<TForm> m_form;
    QStringList m_problems;
    QString m_failed;
};

// The window of an input form: one widget per control at its stored place, and OK and
// Cancel. OK moves the widgets' values into the controls and checks them; a failed check
// keeps the window open.
class TInputFormDialog : public QDialog {
    Q_OBJECT
public:
    TInputFormDialog(TInputForm& form, QWidget* parent = nullptr);
    ~TInputFormDialog() override;
    // The widget made for a control, for tests and hosts.
    QWidget* WidgetOf(const QString& controlName) const;
    // Moves what the widgets show into the controls.
    void WidgetsToControls();
    void ControlsToWidgets();
    void accept() override;
    // Each edit's lookup label shows the looked-up value of the edit's text.
    void UpdateLookupLabels();
    // The "..." button of an edit with ButtonVisible, or nullptr.
    QToolButton* ButtonOf(const QString& editName) const;
    // The button of an edit: the calendar for a date, else "Find record".
    void EditButtonClick(ToqEdit& edit);

    TqzrVariables* Variables = nullptr;
    // The report whose queries the edits look values up in (Ctrl+F); none: no lookups.
    TOrvaneReport* Report = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void UpdateLookupLabel(ToqEdit& edit);
    void FindRecord(ToqEdit& edit);
    void PlaceButton(QWidget* line);

    TInputForm& m_form;
    QHash<QString, QWidget*> m_widgets;
    QHash<QWidget*, QToolButton*> m_buttons;
    std::map<QString, std::unique_ptr<TEditLookup>> m_lookups;
    QStringList m_failedLookups;
};

// True when the process can show windows (a GUI application on a real display).
bool HasDisplay();
// Shows the report's input form, when it has one and there is a display: loads the variables
// into it, and on OK checks and stores them. False when the user cancelled; true otherwise
// (also without a form or a display, the variables left as the caller set them).
bool ShowReportInputForm(TOrvaneReport& report, QWidget* parent = nullptr);
