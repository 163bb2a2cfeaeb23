// What each action writes to a project file, and the registration of every class.

#include "ActionTestSupport.h"
#include "flow/FlowRegistry.h"
#include "flow/actions/ActionBranch.h"
#include "flow/actions/ActionErrors.h"
#include "flow/actions/ActionFunctions.h"
#include "flow/actions/ActionIni.h"
#include "flow/actions/ActionLoops.h"
#include "flow/actions/ActionProject.h"
#include "flow/actions/ActionStackQueue.h"
#include "flow/actions/ActionVariables.h"
#include "flow/actions/FlowActions.h"
#include "stream/qzComponentStream.h"

#include <memory>

namespace {

// The lines an action writes after the base properties (Enabled, DisplayName, BreakPoint).
QStringList OwnLines(TFlowAction* action) {
    // Sets two of the base properties to fixed values; their lines are dropped again below.
    action->SetEnabled(true);
    action->SetDisplayName(QStringLiteral("A"));
    QStringList lines;
    WriteComponentToStrings(action, lines);
    QStringList own;
    for (const QString& line : lines) {
        // Removes the indentation, so the tables can list bare "Name = value" lines.
        const QString t = line.trimmed();
        // "end" must match the whole line and in this case: "EndValue = 0" belongs to the action
        // and is kept. In the same way "BreakPoint =" does not catch "BreakLoop = False".
        if (t.startsWith(QLatin1String("object ")) || t == QLatin1String("end") ||
            t.startsWith(QLatin1String("Enabled =")) ||
            t.startsWith(QLatin1String("DisplayName =")) ||
            t.startsWith(QLatin1String("BreakPoint =")))
            continue;
        // Keeps the written order, so the expected lists also fix the order of the properties.
        own << t;
    }
    return own;
}

// One action and what it should write. The caller owns the object that make returns, and lines
// must be in the order of the file.
struct StoredCase {
    const char* name;
    std::function<TFlowAction*()> make;
    QStringList lines;
};

class StoredProperties : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredProperties, WritesOnlyStoredPropertiesThatDifferFromDefaults) {
    // The action has no parent to delete it, so the pointer does.
    const std::unique_ptr<TFlowAction> action(GetParam().make());
    EXPECT_EQ(OwnLines(action.get()), GetParam().lines);
}

// Turns a setup function for one action class into a factory without that type, so that rows for
// different classes fit one table. Without a setup the action stays as constructed.
template <class T> std::function<TFlowAction*()> Make(std::function<void(T*)> setup = {}) {
    // The setup is captured by value because the factory runs long after this call has returned.
    return [setup]() -> TFlowAction* {
        auto* a = new T();
        // Calling an empty std::function would throw, and rows for new actions pass none.
        if (setup)
            setup(a);
        return a;
    };
}

// The rows show three kinds of property: those written only when they differ from the default,
// such as Expression; those written even at the default, such as "Interval = 0"; and those not
// written at all, such as BreakLoop of the while loop.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredProperties,
    ::testing::Values(
        StoredCase{"IfNewWritesNothing", Make<TIfAction>(), {}},
        StoredCase{"SwitchExpressionOnly",
                   Make<TSwitchAction>([](TSwitchAction* a) { a->SetExpression("1"); }),
                   {"Expression = '1'"}},
        StoredCase{"CaseValueAsText",
                   Make<TCaseAction>([](TCaseAction* a) { a->SetValue(Variant("02")); }),
                   {"Value = '02'"}},
        StoredCase{"ForNewWritesEndAndBreak",
                   Make<TForLoopAction>(),
                   {"EndValue = 0", "BreakLoop = False"}},
        StoredCase{"ForAllSet",
                   Make<TForLoopAction>([](TForLoopAction* a) {
                       // StartValue, Step and AssignToVar get lines only because they are set
                       // here; a new loop writes just EndValue and BreakLoop.
                       a->SetStartValue(2);
                       a->SetEndValue(9);
                       a->SetStep(3);
                       a->SetAssignToVar("I");
                   }),
                   {"StartValue = 2", "EndValue = 9", "Step = 3", "AssignToVar = 'I'",
                    "BreakLoop = False"}},
        StoredCase{"WhileBreakNotStored",
                   Make<TWhileLoopAction>([](TWhileLoopAction* a) {
                       a->SetExpression("x");
                       // Set to true and still absent from the expected lines, unlike BreakLoop of
                       // the for loop, which is written even when false.
                       a->SetBreakLoop(true);
                   }),
                   {"Expression = 'x'"}},
        StoredCase{"SleepIntervalAlways", Make<TSleepAction>(), {"Interval = 0"}},
        StoredCase{"RandomRangeAlways", Make<TRandomAction>(), {"Range = 0"}},
        StoredCase{"ExportLogFlagAlways", Make<TExportLogAction>(), {"ExportVariables = False"}},
        StoredCase{"ReadIniModeAlways", Make<TReadVarFromIniAction>(), {"ReadMode = irString"}},
        StoredCase{"ReadIniDefaultByMode",
                   Make<TReadVarFromIniAction>([](TReadVarFromIniAction* a) {
                       a->SetReadMode(irInteger);
                       // An integer variant is written without quotes; a text one, like the '02'
                       // of the Case row, has them and keeps its leading zero.
                       a->SetDefaultValue(Variant(5));
                   }),
                   {"ReadMode = irInteger", "DefaultValue = 5"}},
        StoredCase{"WriteIniVariableNotStored",
                   Make<TWriteVarToIniAction>([](TWriteVarToIniAction* a) {
                       a->SetFileName("f.ini");
                       // Stored under the name Value. The name Variable is still read from a file,
                       // as the test after this table shows, but not written.
                       a->SetValue("v");
                   }),
                   {"FileName = 'f.ini'", "Value = 'v'"}},
        StoredCase{"IniIteratorModeAlways", Make<TIniIteratorAction>(), {"Mode = imSections"}},
        StoredCase{"DefineListTypeAlways", Make<TDefineStackQueueAction>(), {"ListType = ltStack"}},
        StoredCase{"CallFunction",
                   Make<TCallFunctionAction>([](TCallFunctionAction* a) {
                       a->SetFunctionName("F");
                       a->SetAssignToVar("R");
                   }),
                   {"FunctionName = 'F'", "AssignToVar = 'R'"}},
        StoredCase{"SaveProject",
                   Make<TSaveProjectAction>([](TSaveProjectAction* a) {
                       // The marker is stored as typed and not expanded. No slash follows it
                       // because ProjectDir already ends with one.
                       a->SetDestination("%ProjectDir%x.ovproj");
                   }),
                   {"Destination = '%ProjectDir%x.ovproj'"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The table above runs as Table/StoredProperties, so this plain test forms a suite of its own
// under the same name.
TEST(StoredProperties, OlderWriteIniFile_VariableLineLoadsIntoValue) {
    // The text below names its action by class, so the class has to be known before it is read.
    RegisterFlowActions();
    TFlowProject project;
    ReadComponentFromText(&project, QStringLiteral("object TFlowProject\r\n"
                                                   "  object TWriteVarToIniAction\r\n"
                                                   "    Enabled = True\r\n"
                                                   "    DisplayName = 'W'\r\n"
                                                   "    Variable = '%X%'\r\n"
                                                   "  end\r\n"
                                                   "end\r\n"));
    // The name searched for is the DisplayName from the text. A missing action and one of another
    // class both end as null here, so one assertion covers both.
    auto* write = qobject_cast<TWriteVarToIniAction*>(project.ActionByName(QStringLiteral("W")));
    ASSERT_TRUE(write);
    // The old line ends up in Value with its marker unexpanded, since nothing has run yet.
    EXPECT_EQ(write->Value(), QStringLiteral("%X%"));
}

// What one class must report about itself. The class name is used to create the object, the
// caption to find its registry entry.
struct ClassCase {
    const char* className;
    const char* caption;
    const char* category;
    int image;
};

// The test below starts from these rows, so a new action class is covered once it has a row here.
// Captions have to be unique, because the registry is searched by them.
const ClassCase ClassCases[] = {
    {"TIfAction", "If", "Flow control", 7},
    {"TElseAction", "Else", "Flow control", 18},
    {"TSwitchAction", "Switch", "Flow control", 7},
    {"TCaseAction", "Case", "Flow control", 57},
    {"TGroupAction", "Group", "Flow control", 0},
    {"TForLoopAction", "For loop", "Flow control", 24},
    {"TWhileLoopAction", "While loop", "Flow control", 24},
    {"TVariableIteratorAction", "Variable iterator", "Iterators", 86},
    {"TBreakAction", "Break", "Flow control", 15},
    {"TSleepAction", "Sleep", "Miscellaneous", 6},
    {"TTryAction", "Try", "Error handling", 80},
    {"TCatchAction", "Catch", "Error handling", 81},
    {"TFinallyAction", "Finally", "Error handling", 82},
    {"TRaiseExceptionAction", "Raise exception", "Error handling", 1},
    {"TAbortAction", "Abort", "Error handling", 1},
    {"TStopAction", "Stop", "Flow control", 16},
    {"TExportLogAction", "Export log", "Miscellaneous", 83},
    {"TExpressionAction", "Expression", "Miscellaneous", 4},
    {"TRandomAction", "Random", "Generators", 79},
    {"TGUIDAction", "GUID", "Generators", 79},
    {"TDefineVariableAction", "Define variable", "Variables", 85},
    {"TIsVariableDefinedAction", "Is variable defined", "Variables", 85},
    {"TResetVariableAction", "Reset variable", "Variables", 95},
    {"TReadVarFromIniAction", "Read from ini file", "Ini", 12},
    {"TWriteVarToIniAction", "Write to ini file", "Ini", 13},
    {"TReadVarsFromIniAction", "Read variables from ini", "Variables", 12},
    {"TSaveVarsToIniAction", "Save variables to ini", "Variables", 13},
    {"TIniIteratorAction", "Ini file iterator", "Iterators", 34},
    {"TDefineStackQueueAction", "Define stack/queue", "Stack and Queue", 87},
    {"TStackQueuePushAction", "Stack/Queue push", "Stack and Queue", 88},
    {"TStackQueuePopAction", "Stack/Queue pop", "Stack and Queue", 89},
    {"TStackQueueCountAction", "Stack/Queue count", "Stack and Queue", 97},
    {"TFunctionAction", "Function", "Miscellaneous", 101},
    {"TReturnAction", "Return", "Miscellaneous", 100},
    {"TCallFunctionAction", "Call function", "Miscellaneous", 101},
    {"TRunScriptFunctionAction", "Run script function", "Miscellaneous", 11},
    {"TExecuteProjectAction", "Execute project", "Miscellaneous", 11},
    {"TSaveProjectAction", "Save OrvaneFlow project", "Miscellaneous", 96},
};

TEST(Registration, EveryClassKnownByNameAndListedUnderItsCaption) {
    RegisterFlowActions();
    for (const ClassCase& c : ClassCases) {
        // Adds the class name to a failure message, which would otherwise not tell which row was
        // being checked.
        SCOPED_TRACE(c.className);
        // Created without an owner, so the pointer has to delete it.
        const std::unique_ptr<TComponent> made(CreateComponent(c.className, nullptr));
        auto* action = qobject_cast<TFlowAction*>(made.get());
        // Ends the whole test at the first class that cannot be created, since the checks below
        // use the pointer.
        ASSERT_TRUE(action);
        // A class without its own Q_OBJECT macro would report the name of its base class here.
        EXPECT_STREQ(action->metaObject()->className(), c.className);
        EXPECT_EQ(action->GetCaption(), QString::fromLatin1(c.caption));
        EXPECT_EQ(action->GetCategory(), QString::fromLatin1(c.category));
        EXPECT_EQ(action->GetImageIndex(), c.image);
        EXPECT_FALSE(action->GetHint().isEmpty());
        const int index = ActionRegistry().IndexOf(QString::fromLatin1(c.caption));
        // Must hold before the entry is fetched with this index.
        ASSERT_GE(index, 0);
        // Ties the two lookups together: the entry found by caption has to create the same class
        // as the one found by name.
        EXPECT_STREQ(ActionRegistry().Entry(index)->ActionClass->className(), c.className);
    }
}

} // namespace
