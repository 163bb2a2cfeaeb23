#pragma once

// What the dialog actions share: the console prompts of the console runner, the list of
// values of Select and Check list, and the run-time forms of the window programs, which live
// in the forms library above this one and are installed there.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TFlowAction;
class TFlowVariable;

// The run-time forms of the dialog actions. Every call runs in the main thread; each answers
// false when the person cancelled or closed the form.
class IDialogActionForms {
public:
    virtual ~IDialogActionForms();
    // False when this process cannot show a window (no display).
    virtual bool CanShow() const = 0;
    // value: the preset on entry, the answer on exit.
    virtual bool ShowInput(const QString& prompt, QString& value) = 0;
    virtual bool ShowSelect(const QString& prompt, const QStringList& values, QString& value) = 0;
    // value: the checked values, each followed by ";".
    virtual bool ShowCheckList(const QString& prompt, const QStringList& values,
                               QString& value) = 0;
    // folder: where the browser starts on entry, the chosen folder on exit.
    virtual bool BrowseForFolder(QString& folder) = 0;
    // filter in the stored form ("Text files (*.txt)|*.txt"); result: the chosen file, or
    // with multiSelect every chosen file followed by ";".
    virtual bool PromptForFile(const QString& filter, bool saveDialog, bool multiSelect,
                               QString& result) = 0;
};

// Installed by the forms library when a program with windows starts the engine.
void SetDialogActionForms(std::unique_ptr<IDialogActionForms> forms);
// The installed forms after checking that a window can be shown; fails with a message that
// says why not.
IDialogActionForms& RequireDialogActionForms();
// Fails the same way when no window can be shown (for actions that use the message boxes).
void RequireDisplay();

// The console conventions: a line ends with CR LF, a prompt has no line break and is
// flushed, an answer is one line of standard input.
void ConsoleWriteLine(const QString& text);
void ConsoleWritePrompt(const QString& text);
// False at the end of input (answer empty then).
bool ConsoleReadLine(QString& answer);

// Runs a dialog action by its project's run mode: on the console the console step; in a
// window program the window step in the main thread while the run thread waits (after
// checking that a window can be shown, unless it needs none); in remote and service runs,
// where nobody is there to answer, the unattended step (by default nothing: the variable
// keeps its value).
void RunDialogByMode(TFlowAction* action, const std::function<void()>& onConsole,
                     const std::function<void()>& inWindow,
                     const std::function<void()>& unattended = {}, bool needsDisplay = true);

// Puts a dialog's answer into its variable and logs "<value> assigned to <name>." (a password
// variable's value masked).
void AssignAnswer(TFlowAction* action, const QString& name, TFlowVariable* variable,
                  const QString& value);

// The stored values joined, expanded as a whole and split into lines again, so that one
// %Name% may give several values.
QStringList ExpandedValues(const TFlowAction* action, const QStringList& values);

// The numbered lines of the console forms of Select and Check list: "1=a", "2=b", ...
void ConsoleWriteValues(const QStringList& values);
