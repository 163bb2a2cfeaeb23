/*
 * Builds the editors for actions on processes, services, windows, the session, network drives,
 * mouse and keyboard. The constructors add fields to the frame of TFileActionEditForm, and some
 * fill their lists from the running system: processes and services while the form is built,
 * windows in a fill step. The exit form maps a check box and a text to one number, and the service
 * form keeps a list of display names in step with ServiceNames. Overridden steps call the base
 * version first. RegisterSystemAutomationEditors makes the forms known for their actions.
 */
#include "SystemAutomationEditors.h"

#include "actions/system/desktop/ActionFindWindow.h"
#include "core/qzExceptions.h"
#include "core/qzTranslate.h"
#include "flow/FlowAction.h"
#include "flow/FlowRegistry.h"
#include "flow/forms/FActionEdit.h"
#include "platform/processes/ProcessList.h"
#include "platform/services/ServiceManager.h"
#include "platform/x11/X11Desktop.h"
#include "ui/qzEditorChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

namespace {

const QString Parameters = QStringLiteral("Parameters");

// The sort is stable, so names that differ only in case, which compare as equal here, keep the
// order they came in.
void SortIgnoringCase(QStringList& list) {
    std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

} // namespace

TEditoShellrExecuteForm::TEditoShellrExecuteForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Shell execute action"), Parameters, parent) {
    AddText("ExecuteString", QStringLiteral("Execute string:"), true,
            QStringLiteral("Enter execute string."));
    AddText("Parameters", QStringLiteral("Parameters:"), true);
}

TEditorKillTaskForm::TEditorKillTaskForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Kill task action"), Parameters, parent) {
    // The field is an editable list, so a task that isn't running now can still be typed. The
    // entries are the processes found while the form is built and aren't refreshed later.
    auto* combo = static_cast<QComboBox*>(AddEditableList("TaskName", QStringLiteral("Task name:"),
                                                          false, QStringLiteral("Enter task name."))
                                              .Control);
    QStringList names;
    // Names aren't merged: two entries of the snapshot with the same ExeName give two equal lines
    // in the list.
    for (const TProcessEntry& p : ProcessSnapshot())
        names << p.ExeName;
    SortIgnoringCase(names);
    combo->addItems(names);
    // Undoes the automatic selection of the first entry, which would otherwise stand in the edit
    // line as if the user had chosen that task.
    combo->setCurrentIndex(-1);
}

TEditorReadVersionForm::TEditorReadVersionForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Read version action"), Parameters, parent) {
    AddFile("FileName", QStringLiteral("File name:"),
            QStringLiteral("Executable files (*.exe)|*.exe"))
        .Required = QStringLiteral("Enter file name.");
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"),
                    QStringLiteral("Select variable."));
}

TEditorExitWindowsForm::TEditorExitWindowsForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Exit windows action"), Parameters, parent) {
    AddChoice("ShutDownType", QStringLiteral("Action:"),
              {QStringLiteral("Shut down"), QStringLiteral("Restart"), QStringLiteral("Log off"),
               QStringLiteral("Stand by")},
              QStringLiteral("Select action."));
    // The check box and the time below have no field of their own. Together they show the single
    // property InactivityTime, where 0 means that the condition is off; the three overrides of
    // this form do the mapping.
    cbInactivity =
        new QCheckBox(TranslateText(QStringLiteral("Do it only if there is inactivity")));
    cbInactivity->setObjectName(QStringLiteral("cbInactivity"));
    AddWidgetRow(QString(), cbInactivity);
    eInactivityTime = new QLineEdit();
    eInactivityTime->setObjectName(QStringLiteral("eInactivityTime"));
    AddWidgetRow(QStringLiteral("Inactivity time (minutes):"), eInactivityTime);
}

void TEditorExitWindowsForm::LoadFromAction() {
    TFileActionEditForm::LoadFromAction();
    // A stored 15 ticks the box and shows "15"; 0, a negative number or a value that isn't a
    // number leaves the box clear and the text empty.
    const int minutes = Action()->property("InactivityTime").toInt();
    cbInactivity->setChecked(minutes > 0);
    eInactivityTime->setText(minutes > 0 ? QString::number(minutes) : QString());
}

void TEditorExitWindowsForm::ValidateInput() {
    TFileActionEditForm::ValidateInput();
    // With the box clear the time isn't used, so whatever text is left in it must not keep the
    // user from finishing.
    if (!cbInactivity->isChecked())
        return;
    // The check for an empty text comes before the check for a number, so an empty field is met
    // with the message that asks for a time.
    CheckEditText(eInactivityTime, QStringLiteral("Enter inactivity time."));
    CheckEditNumber(eInactivityTime);
}

void TEditorExitWindowsForm::SaveToAction() {
    TFileActionEditForm::SaveToAction();
    // The check box decides: with "15" still in the field but the box clear, 0 is stored, and the
    // next load shows the condition as off.
    Action()->setProperty("InactivityTime",
                          cbInactivity->isChecked() ? eInactivityTime->text().toInt() : 0);
}

TEditorMapNetworkDriveForm::TEditorMapNetworkDriveForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Map network drive action"), Parameters, parent) {
    // Holds the drive to a single character, so it is entered as "Z" and not as "Z:".
    static_cast<QLineEdit*>(
        AddText("Drive", QStringLiteral("Drive:"), false, QStringLiteral("Enter drive.")).Control)
        ->setMaxLength(1);
    AddText("Folder", QStringLiteral("Folder:"), false, QStringLiteral("Enter folder."));
    AddCheck("Reconnect", QStringLiteral("Reconnect"));
    AddText("UserName", QStringLiteral("User name:"));
    // The echo mode hides the characters on the screen only; text() of the edit still returns what
    // was typed.
    static_cast<QLineEdit*>(AddText("Password", QStringLiteral("Password:")).Control)
        ->setEchoMode(QLineEdit::Password);
}

TEditorAddBallonMessageForm::TEditorAddBallonMessageForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Add ballon message action"), Parameters, parent) {
    AddText("Msg", QStringLiteral("Message:"), true, QStringLiteral("Enter message."));
}

// Offers a service in two ways: the upper list shows display names, and picking one writes the
// matching service name into the text below, where a name can also be typed. The text is the field
// named "ServiceName"; the list is only an aid for filling it.
TEditorServiceForm::TEditorServiceForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Service action"), Parameters, parent) {
    eServiceName = new QComboBox();
    eServiceName->setObjectName(QStringLiteral("eServiceName"));
    AddWidgetRow(QStringLiteral("Service name:"), eServiceName);
    auto* service = static_cast<QLineEdit*>(
        AddText("ServiceName", QStringLiteral("Service:"), true, QStringLiteral("Enter service."))
            .Control);
    AddChoice("Operation", QStringLiteral("Operation:"),
              {QStringLiteral("Start"), QStringLiteral("Stop"), QStringLiteral("Query")},
              QStringLiteral("Select operation."));
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"),
                    QStringLiteral("Select variable."));

    // One manager for the list, closed again at once.
    QStringList displayNames;
    {
        // When the connection fails both lists stay empty, and the form still opens with a name to
        // be typed.
        TServiceManager manager;
        if (manager.Connect(QString(), QString(), SC_MANAGER_ALL_ACCESS))
            manager.GetServiceNames(&displayNames, &ServiceNames);
        manager.Disconnect();
    }
    // Entry i of this list belongs to ServiceNames.at(i). Sorting or filtering one of the two
    // alone would make a pick fill in the wrong service.
    eServiceName->addItems(displayNames);
    eServiceName->setCurrentIndex(-1);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // selecting an entry in LoadFromAction never writes over the service text. The range test
    // covers an index with no name behind it.
    connect(eServiceName, &QComboBox::activated, this, [this, service](int index) {
        if (index >= 0 && index < ServiceNames.size())
            service->setText(ServiceNames.at(index));
    });
}

void TEditorServiceForm::LoadFromAction() {
    TFileActionEditForm::LoadFromAction();
    const QString stored = Action()->property("ServiceName").toString();
    // A name that isn't in the list gives -1, which shows no entry. The comparison counts case, so
    // a name stored in other case than the system's also selects nothing.
    eServiceName->setCurrentIndex(int(ServiceNames.indexOf(stored)));
}

TEditorFindWindowForm::TEditorFindWindowForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Find window action"), Parameters, parent) {
    auto* windows =
        static_cast<QComboBox*>(AddEditableList("SearchText", QStringLiteral("Search text:"), true,
                                                QStringLiteral("Define window to find"))
                                    .Control);
    AddCheck("PartialSearch", QStringLiteral("Partial"));
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"), QStringLiteral("Select variable"));
    // The windows are read in a fill step instead of directly in the constructor. The step empties
    // the list before filling it, so running it again replaces the entries and doesn't add them
    // twice.
    AddFillStep([windows] {
        windows->clear();
        QList<TTopLevelWindow> found;
        try {
            found = TX11Desktop().TopLevelWindows();
        } catch (const Exception&) {
            // No display: the list stays empty and the caption can still be typed.
        }
        // Sorts by the caption as the window has it, before MatchedCaption turns it into the text
        // shown.
        std::stable_sort(found.begin(), found.end(),
                         [](const TTopLevelWindow& a, const TTopLevelWindow& b) {
                             return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
                         });
        for (const TTopLevelWindow& w : found) {
            // The entry shows the result of MatchedCaption, not the raw caption, and a window for
            // which that is empty is left out. The window handle travels along as the entry's
            // data.
            const QString caption = MatchedCaption(w.Caption);
            if (!caption.isEmpty())
                windows->addItem(caption, QVariant::fromValue(w.Handle));
        }
    });
}

TEditorMouseMoveForm::TEditorMouseMoveForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Mouse move action"), Parameters, parent) {
    AddNumber("X", QStringLiteral("X:"));
    AddNumber("Y", QStringLiteral("Y:"));
}

TEditorMouseClickForm::TEditorMouseClickForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Mouse click action"), Parameters, parent) {
    AddChoice("Button", QStringLiteral("Button:"),
              {QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Middle")});
}

TEditorKeyboardForm::TEditorKeyboardForm(QWidget* parent)
    : TFileActionEditForm(QStringLiteral("Keyboard action"), Parameters, parent) {
    auto* text = static_cast<QLineEdit*>(AddText("Text", QStringLiteral("Text:"), true).Control);
    // The "..." button stands beside the text.
    auto* row = new QWidget();
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    // The layout hands back the item that held the text.
    delete DetailsPage()->findChild<QFormLayout*>()->replaceWidget(text, row);
    // The text must leave the form layout before it joins the row. replaceWidget looks the text up
    // in the form layout and puts the row in its place, keeping the label; it neither deletes the
    // text nor moves it to a new parent, which is done here.
    text->setParent(row);
    rowLayout->addWidget(text, 1);
    btnSpecialChars = new QPushButton(QStringLiteral("..."), row);
    btnSpecialChars->setObjectName(QStringLiteral("btnSpecialChars"));
    btnSpecialChars->setFixedWidth(30);
    // In a dialog a push button is an automatic default button, which Enter can trigger. Turning
    // that off keeps Enter in the text from opening the key menu.
    btnSpecialChars->setAutoDefault(false);
    rowLayout->addWidget(btnSpecialChars);

    KeyMenu = new QMenu(this);
    // Adds a menu entry that types keys into the text. The lambda holds its own copy of keys
    // because it runs long after this constructor has returned, and text as the context object
    // ends the connection when the edit is destroyed.
    auto entry = [text](QMenu* menu, const QString& caption, const QString& keys) {
        connect(menu->addAction(caption), &QAction::triggered, text, [text, keys] {
            text->insert(keys); // at the caret, over any selection
        });
    };
    // The captions are translated for the menu, but the key codes go into the text exactly as
    // written here. The plus key also has a code in braces, "{+}".
    const struct {
        const char* Caption;
        const char* Keys;
    } keys[] = {{"Enter", "{ENTER}"},
                {"Escape", "{ESCAPE}"},
                {"Tab", "{TAB}"},
                {"Backspace", "{BKSP}"},
                {"Delete", "{DELETE}"},
                {"Insert", "{INS}"},
                {"+", "{+}"},
                {"Caps lock", "{CAPSLOCK}"},
                {"Num lock", "{NUMLOCK}"}};
    for (const auto& k : keys)
        entry(KeyMenu, TranslateText(QString::fromLatin1(k.Caption)), QString::fromLatin1(k.Keys));
    QMenu* functionKeys = KeyMenu->addMenu(TranslateText(QStringLiteral("Function keys")));
    // Runs from caption "F1" with code "{F1}" to "F12" with "{F12}"; these captions are the same
    // in any language and aren't translated.
    for (int i = 1; i <= 12; ++i)
        entry(functionKeys, QStringLiteral("F%1").arg(i), QStringLiteral("{F%1}").arg(i));
    QMenu* moveKeys = KeyMenu->addMenu(TranslateText(QStringLiteral("Move keys")));
    // The row of null pointers marks a separator between the arrow keys and the Home to Page down
    // group. The loop has to test for it before it makes texts from the row.
    const struct {
        const char* Caption;
        const char* Keys;
    } moves[] = {{"Left", "{LEFT}"}, {"Right", "{RIGHT}"},  {"Up", "{UP}"},
                 {"Down", "{DOWN}"}, {nullptr, nullptr},    {"Home", "{HOME}"},
                 {"End", "{END}"},   {"Page up", "{PGUP}"}, {"Page down", "{PGDN}"}};
    for (const auto& m : moves) {
        if (!m.Caption)
            moveKeys->addSeparator();
        else
            entry(moveKeys, TranslateText(QString::fromLatin1(m.Caption)),
                  QString::fromLatin1(m.Keys));
    }
    // The menu opens at the lower left corner of the button, converted because popup expects
    // screen coordinates. popup returns at once while the menu is still open, so the menu is a
    // member owned by the form and not a local object.
    connect(btnSpecialChars, &QPushButton::clicked, this, [this] {
        KeyMenu->popup(btnSpecialChars->mapToGlobal(btnSpecialChars->rect().bottomLeft()));
    });
}

// Holds one row for each form of this file and is called from RegisterSystemEditors. A form
// without a row here isn't tied to its action by this function.
void RegisterSystemAutomationEditors() {
    static const struct {
        const char* Action;
        const QMetaObject* Editor;
    } pairs[] = {
        {"TShellExecuteAction", &TEditoShellrExecuteForm::staticMetaObject},
        {"TKillTaskAction", &TEditorKillTaskForm::staticMetaObject},
        {"TReadVersionAction", &TEditorReadVersionForm::staticMetaObject},
        {"TExitWindowsAction", &TEditorExitWindowsForm::staticMetaObject},
        {"TMapNetworkDriveAction", &TEditorMapNetworkDriveForm::staticMetaObject},
        {"TAddBallonMessageAction", &TEditorAddBallonMessageForm::staticMetaObject},
        {"TServiceAction", &TEditorServiceForm::staticMetaObject},
        {"TFindWindowAction", &TEditorFindWindowForm::staticMetaObject},
        {"TMouseMoveAction", &TEditorMouseMoveForm::staticMetaObject},
        {"TMouseClickAction", &TEditorMouseClickForm::staticMetaObject},
        {"TKeyboardAction", &TEditorKeyboardForm::staticMetaObject},
    };
    for (const auto& p : pairs)
        RegisterActionEditor(p.Action, p.Editor);
}
