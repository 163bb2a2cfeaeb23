// The process, system, service and GUI-automation actions as classes: what they write to a
// project file, their class answers and registration, their descriptions and their script
// enumerations.

#include "actions/system/SystemTestSupport.h"
#include "actions/system/desktop/ActionExitWindows.h"
#include "actions/system/desktop/ActionFindWindow.h"
#include "actions/system/desktop/ActionKeyboard.h"
#include "actions/system/desktop/ActionMapNetworkDrive.h"
#include "actions/system/desktop/ActionMouseClick.h"
#include "actions/system/desktop/ActionMouseMove.h"
#include "actions/system/desktop/ActionService.h"
#include "actions/system/desktop/ActionShellExecute.h"
#include "flow/FlowRegistry.h"
#include "flow/script/FlowScript.h"
#include "stream/qzComponentStream.h"

#include <memory>

namespace {

// The lines an action writes after the base properties.
QStringList OwnLines(TFlowAction* action) {
    // Gives the base properties known values; their lines are filtered out below. This changes the
    // action passed in, so callers must not rely on its earlier name or enabled state.
    action->SetEnabled(true);
    action->SetDisplayName(QStringLiteral("A"));
    QStringList lines;
    WriteComponentToStrings(action, lines);
    QStringList own;
    for (const QString& line : lines) {
        // Trimming removes the indentation of the stream, so the prefixes match and callers can
        // compare bare lines.
        const QString t = line.trimmed();
        if (!t.startsWith(QLatin1String("object ")) && t != QLatin1String("end") &&
            !t.startsWith(QLatin1String("Enabled =")) &&
            !t.startsWith(QLatin1String("DisplayName =")) &&
            !t.startsWith(QLatin1String("BreakPoint =")))
            own << t;
    }
    return own;
}

// Pins the default form of each class. Empty text properties are left out, while enumerations,
// numbers and booleans are written even at their defaults, so a new TKillTaskAction adds no lines
// and a new TMouseMoveAction adds X = 0 and Y = 0.
TEST(SystemAutomationStored, NewActionsWriteTheirNonTextPropertiesInOrder) {
    RegisterSystemActions();
    const struct {
        const char* Class;
        QStringList Lines;
    } cases[] = {
        {"TShellExecuteAction", {}},
        {"TKillTaskAction", {}},
        {"TReadVersionAction", {}},
        {"TExitWindowsAction", {"ShutDownType = sdtShutDown", "InactivityTime = 0"}},
        {"TMapNetworkDriveAction", {"Reconnect = False"}},
        {"TAddBallonMessageAction", {}},
        {"TServiceAction", {"Operation = soStart"}},
        {"TFindWindowAction", {"PartialSearch = False"}},
        {"TMouseMoveAction", {"X = 0", "Y = 0"}},
        {"TMouseClickAction", {"Button = mbLeft"}},
        {"TKeyboardAction", {}},
    };
    for (const auto& c : cases) {
        // Created without an owner, so the unique_ptr has to free it.
        std::unique_ptr<TComponent> made(CreateComponent(c.Class, nullptr));
        auto* action = qobject_cast<TFlowAction*>(made.get());
        // The cast gives null for a class name that is not registered as well as for one that is
        // no action, and both stop the test here.
        ASSERT_TRUE(action) << c.Class;
        EXPECT_EQ(OwnLines(action), c.Lines) << c.Class;
    }
    // Text properties appear once they are set, and at their own place: ServiceName before
    // Operation, AssignToVar after it. The comparison is by list, so order counts.
    TServiceAction service;
    service.SetServiceName("cups");
    service.SetOperation(soQuery);
    service.SetAssignToVar("R");
    EXPECT_EQ(OwnLines(&service),
              (QStringList{"ServiceName = 'cups'", "Operation = soQuery", "AssignToVar = 'R'"}));
}

// Compares what each class answers about itself with its registry entry, which is looked up by
// caption. The texts are matched letter for letter, odd spellings included, so changing a caption,
// category or hint means changing this table too.
TEST(SystemAutomationRegistration, EveryClassKnownByNameAndListedUnderItsCaption) {
    RegisterSystemActions();
    const struct {
        const char* Class;
        const char* Caption;
        const char* Category;
        int Image;
        const char* Hint;
    } cases[] = {
        {"TShellExecuteAction", "Shell execute", "Windows", 4,
         "Shell execute string with parameters."},
        {"TKillTaskAction", "Kill task", "Windows", 62, "Kill task."},
        {"TReadVersionAction", "Read version", "Miscellaneous", 63, "Read version."},
        {"TExitWindowsAction", "Exit windows", "Flow control", 41,
         "Shut down, restart, log off or put computer into stand by mode with this action."},
        {"TMapNetworkDriveAction", "Map or reconnect network drive", "Windows", 36,
         "Maps or reconnects network drive."},
        {"TAddBallonMessageAction", "Add ballon message", "Miscellaneous", 102,
         "Add ballon message."},
        {"TServiceAction", "Services", "Windows", 3, "Start, stop, query service."},
        {"TFindWindowAction", "Find window", "Windows", 25, "Find window with this action."},
        {"TMouseMoveAction", "Mouse move", "GUI automation", 70, "Move mouse to selected position"},
        {"TMouseClickAction", "Mouse click", "GUI automation", 70, "Move click"},
        {"TKeyboardAction", "Send keys", "GUI automation", 71,
         "Send keys. Special charachters like this {INS}."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Class);
        std::unique_ptr<TComponent> made(CreateComponent(c.Class, nullptr));
        auto* action = qobject_cast<TFlowAction*>(made.get());
        ASSERT_TRUE(action);
        EXPECT_EQ(action->GetCaption(), QString::fromLatin1(c.Caption));
        EXPECT_EQ(action->GetCategory(), QString::fromLatin1(c.Category));
        EXPECT_EQ(action->GetImageIndex(), c.Image);
        EXPECT_EQ(action->GetHint(), QString::fromLatin1(c.Hint));
        const int index = ActionRegistry().IndexOf(QString::fromLatin1(c.Caption));
        // Guards the Entry call below, which needs a valid index.
        ASSERT_GE(index, 0);
        // Closes the circle: the entry found by caption must lead back to the class that gave the
        // caption, so a caption registered with the wrong class fails. The names are C strings,
        // hence the comparison by content.
        EXPECT_STREQ(ActionRegistry().Entry(index)->ActionClass->className(), c.Class);
    }
}

TEST(SystemAutomationDescriptions, ShowTheStoredValuesUnderTheBase) {
    // Returns what a class adds to the base description. The qualified call bypasses the override
    // to get the base text, whose length is then cut off the front, so this relies on the override
    // beginning with exactly that text.
    auto own = [](const TFlowAction& a) {
        return a.GetDescription().mid(a.TFlowAction::GetDescription().size());
    };
    TShellExecuteAction shell;
    shell.SetExecuteString("%Dir%a.odt");
    // Variables stay unexpanded in a description, and the Parameters line is missing as long as
    // there are none.
    EXPECT_EQ(own(shell), "\r\n\r\nExecute string: %Dir%a.odt");
    shell.SetParameters("-x");
    EXPECT_EQ(own(shell), "\r\n\r\nExecute string: %Dir%a.odt\r\nParameters: -x");

    TExitWindowsAction exit;
    // With an inactivity time of 0 the wait is not mentioned; 5 below adds "after 5 minute(s) of
    // inactivity", and going back to 0 drops it again.
    EXPECT_EQ(own(exit), "\r\n\r\nShutdown");
    exit.SetShutDownType(sdtRestart);
    exit.SetInactivityTime(5);
    EXPECT_EQ(own(exit), "\r\n\r\nRestart after 5 minute(s) of inactivity");
    exit.SetShutDownType(sdtStandBy);
    exit.SetInactivityTime(0);
    EXPECT_EQ(own(exit), "\r\n\r\nStandby");

    TMapNetworkDriveAction map;
    map.SetDrive("Z");
    // The drive letter was set but is not shown: this class adds nothing beyond the blank
    // separator.
    EXPECT_EQ(own(map), "\r\n\r\n");

    TServiceAction service;
    service.SetServiceName("cups");
    service.SetOperation(soStop);
    service.SetAssignToVar("R");
    // The operation appears as the word Stop, not under its enumeration name soStop.
    EXPECT_EQ(own(service), "\r\n\r\nService name: cups\r\nOperation: Stop\r\nAssign result to: R");

    TFindWindowAction find;
    find.SetSearchText("Editor");
    find.SetAssignToVar("H");
    EXPECT_EQ(own(find), "\r\n\r\nSearch text: Editor\r\nAssign result to: H");

    TMouseMoveAction move;
    move.SetX(10);
    move.SetY(-3);
    // Coordinates may be negative and keep their sign.
    EXPECT_EQ(own(move), "\r\n\r\nX 10\r\nY -3");
    TMouseClickAction click;
    click.SetButton(mbMiddle);
    EXPECT_EQ(own(click), "\r\n\r\nClick with Middle");
    TKeyboardAction keys;
    keys.SetText("abc{ENTER}");
    EXPECT_EQ(own(keys), "\r\n\r\nSend keybord abc{ENTER}");
}

// The script assigns each property by the bare name of a value, which compiles only if the
// enumerations are known to the script engine. The results are then read from the C++ objects.
TEST(SystemAutomationScript, EnumerationsAreDeclaredWithTheirValueNames) {
    RegisterSystemActions();
    InstallProjectScriptEngine();
    TFlowProject project;
    auto* exit = Add<TExitWindowsAction>(&project, "E");
    // All three actions are disabled, because the run is meant to execute the script alone and not
    // to shut down the machine, query a service or click.
    exit->SetEnabled(false);
    auto* service = Add<TServiceAction>(&project, "S");
    service->SetEnabled(false);
    auto* click = Add<TMouseClickAction>(&project, "C");
    click->SetEnabled(false);
    project.SetUseScript(true);
    // ActionByName is followed by a cast to the concrete class, through which the script reaches
    // the property of that class.
    project.SetScript(QStringList{
        "begin",
        "  TExitWindowsAction(ActiveProject.ActionByName('E')).ShutDownType := sdtStandBy;",
        "  TServiceAction(ActiveProject.ActionByName('S')).Operation := soQuery;",
        "  TMouseClickAction(ActiveProject.ActionByName('C')).Button := mbRight;", "end."});
    EXPECT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // The script factory is shared by the whole program, so it is taken out again for the tests
    // that follow.
    SetProjectScriptFactory(nullptr);
    // The three values differ from the defaults (sdtShutDown, soStart and mbLeft), so they can
    // only come from the script.
    EXPECT_EQ(exit->ShutDownType(), sdtStandBy);
    EXPECT_EQ(service->Operation(), soQuery);
    EXPECT_EQ(click->Button(), mbRight);
}

} // namespace
