// The project tree and the project's variables, outside any run.

#include "TestActions.h"
#include "core/qzTranslate.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// A language that knows a few texts by their English wording, as language files do.
class TFrenchEngine : public TqzTranslateEngine {
public:
    // Ignores the numeric id and looks the text up by its English wording. A text that is not in
    // the table comes back unchanged, so untranslated parts stay readable.
    void Translate(qint32, const QString& def, QString& result) override {
        static const QHash<QString, QString> table = {
            {"Name: %s", "Nom : %s"},
            {"Description: %s", "Description : %s"},
            {"Variable with name %s doesn't exists.", "La variable %s n'existe pas."},
        };
        result = table.value(def, def);
    }
};

// The texts are the language files' keys, and a value holding "%s" or "%1" stays as it is.
TEST(Texts, DescriptionAndMissingVariable_AreTranslatedByTheirKeys) {
    TqzTranslate translator;
    TFrenchEngine engine;
    // The engine is a local object handed over by address, so it has to stay alive as long as the
    // translator uses it.
    translator.SetTranslateEngine(&engine);
    translator.SetState(tsTranslate);
    translator.SetIsGlobal(true);
    TFlowProject project;
    // Placeholders inside the values are the point here. If the name were inserted first and the
    // result formatted again, this %1 would be taken for a placeholder and replaced.
    auto* a = Add<TTestAction>(&project, "Copy %1");
    a->SetDescription(QStringLiteral("Copies 50%s of %1"));
    // "Test action" has no entry in the table and stays English, while the two labels are
    // translated around untouched values.
    EXPECT_EQ(a->GetDescription(), QStringLiteral("Test action\r\n\r\nNom : Copy %1\r\n"
                                                  "Description : Copies 50%s of %1"));
    try {
        project.VariableByName(QStringLiteral("N%s"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // The name goes in after the translation is looked up. Building the English sentence first
        // would give a text that no key matches.
        EXPECT_EQ(e.Message(), QStringLiteral("La variable N%s n'existe pas."));
    }
    // Takes the translator out of global use before it goes out of scope, so later tests get the
    // English texts again.
    translator.SetIsGlobal(false);
}

TEST(Tree, ActionByName_DescendsOnlyIntoContainersIgnoringCase) {
    TFlowProject project;
    auto* group = Add<TTestContainer>(&project, "Group1");
    auto* nested = Add<TTestAction>(group, "Copy1");
    auto* plain = Add<TTestAction>(&project, "Plain");
    // Built by hand, because it goes under an action that is not a container.
    auto* hidden = new TTestAction;
    hidden->SetDisplayName(QStringLiteral("Hidden"));
    plain->AddAction(hidden); // children of a non-container are not searched
    EXPECT_EQ(project.ActionByName(QStringLiteral("COPY1")), nested);
    EXPECT_EQ(project.ActionByName(QStringLiteral("group1")), group);
    // The child is really there, but the search does not look below Plain, so the result is null
    // and no exception is raised.
    EXPECT_EQ(project.ActionByName(QStringLiteral("Hidden")), nullptr);
    EXPECT_EQ(project.ActionByName(QStringLiteral("nothing")), nullptr);
}

TEST(Tree, ActionByName_PreOrderFindsParentBeforeChildOfSameName) {
    TFlowProject project;
    auto* group = Add<TTestContainer>(&project, "Same");
    Add<TTestAction>(group, "same");
    // Both names match once case is ignored. The parent is tested before its children, so the
    // group is the one returned.
    EXPECT_EQ(project.ActionByName(QStringLiteral("SAME")), group);
}

TEST(Tree, ActionsCount_ZeroForNonContainerEvenWithChildren) {
    TFlowProject project;
    auto* plain = Add<TTestAction>(&project, "Plain");
    plain->AddAction(new TTestAction);
    auto* group = Add<TTestContainer>(&project, "Group");
    Add<TTestAction>(group, "A");
    Add<TTestAction>(group, "B");
    // Counts direct children only: Plain and Group make 2, and the two actions inside Group are
    // not added.
    EXPECT_EQ(project.ActionsCount(), 2);
    EXPECT_EQ(plain->ActionsCount(), 0);
    EXPECT_EQ(group->ActionsCount(), 2);
}

TEST(Tree, SiblingsAndParents) {
    TFlowProject project;
    auto* a = Add<TTestAction>(&project, "A");
    auto* group = Add<TTestContainer>(&project, "G");
    auto* b = Add<TTestAction>(group, "B");
    EXPECT_EQ(a->NextAction(), group);
    EXPECT_EQ(group->PreviousAction(), a);
    // Both ends of the sibling list give null; there is no wrap-around and no step up to the
    // parent's level.
    EXPECT_EQ(group->NextAction(), nullptr);
    EXPECT_EQ(a->PreviousAction(), nullptr);
    EXPECT_EQ(b->ParentAction(), group);
    // A top-level action sits directly under the project, which is not an action, so its parent
    // action is null. GetProject still finds the project from any depth.
    EXPECT_EQ(a->ParentAction(), nullptr);
    EXPECT_EQ(b->GetProject(), &project);
}

TEST(Tree, InsertRemoveAndDestroy_KeepTreeConsistent) {
    TFlowProject project;
    auto* a = Add<TTestAction>(&project, "A");
    auto* c = Add<TTestAction>(&project, "C");
    auto* b = new TTestAction;
    // The index is the position the new action takes, so 1 places it between A and C and moves C
    // along.
    project.InsertAction(1, b);
    EXPECT_EQ(project.GetActionList(), (QList<TFlowAction*>{a, b, c}));
    project.RemoveAction(b);
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(project.ActionsCount(), 2);
    delete b; // removed actions belong to the caller
    delete a; // freeing an action detaches it
    // Deleting A also took it out of the list, so no dangling pointer remains. Only C is left.
    EXPECT_EQ(project.GetActionList(), QList<TFlowAction*>{c});
    // An index past the end raises an error and does not return null.
    EXPECT_THROW(project.GetAction(5), EListError);
}

TEST(Tree, GetProject_Detached_Raises) {
    // On the stack and without a parent, so the search for a project has nowhere to go. The result
    // is an exception, so callers that may hold a detached action must be ready for it.
    TTestAction action;
    try {
        action.GetProject();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Action is not in a project."));
    }
}

TEST(Tree, GetDescription_ExactLayout) {
    TTestAction action;
    action.SetDisplayName(QStringLiteral("Copy1"));
    // Without a description the text ends right after the name. The line break belongs to the
    // description part and appears only together with it.
    EXPECT_EQ(action.GetDescription(), QStringLiteral("Test action\r\n\r\nName: Copy1"));
    action.SetDescription(QStringLiteral("copies"));
    EXPECT_EQ(action.GetDescription(),
              QStringLiteral("Test action\r\n\r\nName: Copy1\r\nDescription: copies"));
}

TEST(Tree, NewAction_StartsDisabledAndNotRun) {
    TTestAction action;
    // Disabled until someone switches it on, so code that creates actions directly must not assume
    // they will run.
    EXPECT_FALSE(action.Enabled());
    EXPECT_EQ(action.Status(), asNotRun);
    EXPECT_TRUE(action.Comment().isEmpty());
    EXPECT_EQ(action.GetCategory(), QStringLiteral("Miscellaneous"));
}

TEST(Tree, Reset_ClearsDebuggerFlagsAndStatusRecursively) {
    TFlowProject project;
    auto* loop = Add<TTestIterator>(&project, "Loop");
    // Nested below a container, so the checks also show that the reset goes down the tree.
    auto* child = Add<TTestAction>(loop, "Child");
    child->SetSkipRequest(true);
    child->SetStepInto(true);
    child->SetCursorTarget(true);
    project.SetSynchronous(true);
    // Preparing a run clears the flags left from earlier debugging. Anything meant for the next
    // run, such as a cursor target, has to be set after this call.
    project.PrepareRun();
    EXPECT_FALSE(child->SkipRequest());
    EXPECT_FALSE(child->StepInto());
    EXPECT_FALSE(child->CursorTarget());
    EXPECT_EQ(child->Status(), asNotRun);
}

// ---------------------------------------------------------------- variables

TFlowVariable* AddVar(TFlowVariables* vars, const QString& name, const Variant& value) {
    TFlowVariable* v = vars->Add();
    v->SetVariableName(name);
    // The default and the current value are stored apart. Setting both to the same value lets a
    // later reset return to it after the current value has changed.
    v->SetDefaultValue(value);
    v->SetValue(value);
    return v;
}

TEST(Variables, ReplaceVariables_Table) {
    // Puts number and date formats back to their defaults, so that 2.5 is written with a point
    // whatever settings were in force before.
    FormatSettings() = TFormatSettings();
    TFlowProject project;
    AddVar(project.Variables(), QStringLiteral("Name"), Variant("World"));
    AddVar(project.Variables(), QStringLiteral("Nothing"), Variant::Null());
    AddVar(project.Variables(), QStringLiteral("Unset"), Variant());
    AddVar(project.Variables(), QStringLiteral("Num"), Variant(2.5));
    AddVar(project.Variables(), QStringLiteral("Flag"), Variant(true));
    // The value of this variable is itself a reference. "%ToRuntime%" first becomes "%Late%", and
    // the following run-time pass turns that into "late value". ToSystem stops at "%Mode%" because
    // the system pass is already over.
    AddVar(project.Variables(), QStringLiteral("ToRuntime"), Variant("%Late%"));
    AddVar(project.Variables(), QStringLiteral("ToSystem"), Variant("%Mode%"));
    AddVar(project.RuntimeVariables(), QStringLiteral("Late"), Variant("late value"));
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"no percent: Name", "no percent: Name"},
        {"Hello %Name%!", "Hello World!"},
        {"%Name%%Name%", "WorldWorld"},
        {"%name%", "%name%"}, // the search is case-sensitive
        {"[%Nothing%]", "[]"},
        {"[%Unset%]", "[]"},
        {"%Num% %Flag%", "2.5 True"},
        {"%Missing% stays", "%Missing% stays"},
        {"%ProjectDir%", ""},
        {"%Mode%", "GUI"},
        {"%ToRuntime%", "late value"}, // run-time variables come in a later pass
        {"%ToSystem%", "%Mode%"},      // system variables were replaced in the first pass
        {"100%", "100%"},
    };
    // A name that is not found stays in the text with its percent signs, and so does a lone
    // percent. A variable that exists but is null or unset is replaced by nothing, and ProjectDir
    // is empty too while the project has no file name.
    for (const Case& c : cases)
        EXPECT_EQ(project.ReplaceVariables(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected))
            << c.text;
}

TEST(Variables, SystemVariables_NamesOrderAndValues) {
    TFlowProject project;
    QStringList names;
    // The flag 2 asks for system names alone, and null may be passed when the variable objects are
    // not wanted.
    project.GetVariableNames(names, nullptr, 2, false);
    EXPECT_EQ(names, (QStringList{"ProjectDir", "OrvaneFlowDir", "WindowsDir", "SystemDir",
                                  "AppDataDir", "TempDir", "CurrentUser", "ComputerName", "Debug",
                                  "Mode", "Date", "Time"}));
    // Asks again on each call, so changes made to the project between the checks below show up in
    // the values.
    auto value = [&](const char* name) {
        return project.SystemVariables()->FindByName(QString::fromLatin1(name))->GetValue();
    };
    // The path need not exist. ProjectDir is taken from the text of the file name and keeps its
    // closing slash.
    project.SetFileName(QDir::tempPath() + QStringLiteral("/x/p.ovproj"));
    EXPECT_EQ(value("ProjectDir").ToString(), QDir::tempPath() + QStringLiteral("/x/"));
    EXPECT_TRUE(value("OrvaneFlowDir").ToString().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(value("TempDir").ToString().endsWith(QLatin1Char('/')));
    // Unlike the other folders checked here, this one has no closing slash, so a path built from
    // it must add one.
    EXPECT_EQ(value("AppDataDir").ToString(), TestScratchDir() + QStringLiteral("/user"));
    project.SetRunMode(rmCMD);
    EXPECT_EQ(value("Mode").ToString(), QStringLiteral("CMD"));
    project.SetRunMode(rmRemote);
    EXPECT_EQ(value("Mode").ToString(), QStringLiteral("REMOTE"));
    EXPECT_FALSE(value("Debug").ToBool());
    project.SetDebugging(true);
    EXPECT_TRUE(value("Debug").ToBool());
    EXPECT_EQ(value("Date").Type(), TVarType::Date);
    EXPECT_EQ(value("Date").ToDateTime(), ::Date());
    // A time without a date is a fraction of a day, so it stays below 1.0; noon would be 0.5.
    EXPECT_LT(value("Time").ToDateTime(), 1.0);
    EXPECT_TRUE(project.SystemVariables()->FindByName(QStringLiteral("Date"))->IsSystem());
}

TEST(Variables, ProjectVariableNamedDate_FoundButPercentDateStaysSystem) {
    TFlowProject project;
    AddVar(project.Variables(), QStringLiteral("Date"), Variant("mine"));
    EXPECT_EQ(project.FindVariable(QStringLiteral("date"))->GetValue().ToString(),
              QStringLiteral("mine"));
    // System values are put in first, so no "%Date%" is left when the project's variables get
    // their turn. A direct lookup skips system variables and finds the project's own.
    EXPECT_EQ(project.ReplaceVariables(QStringLiteral("%Date%")), DateToStr(::Date()));
}

TEST(Variables, FindVariable_RuntimeFirstSystemNever) {
    TFlowProject project;
    AddVar(project.Variables(), QStringLiteral("X"), Variant(1));
    EXPECT_EQ(project.FindVariable(QStringLiteral("x"))->GetValue().ToInt(), 1);
    // The run-time variable hides the project's variable of the same name, case ignored. The first
    // one still exists but is no longer reached through FindVariable.
    AddVar(project.RuntimeVariables(), QStringLiteral("x"), Variant(2));
    EXPECT_EQ(project.FindVariable(QStringLiteral("X"))->GetValue().ToInt(), 2);
    EXPECT_EQ(project.FindVariable(QStringLiteral("Mode")), nullptr);
    try {
        project.VariableByName(QStringLiteral("Mode"));
        // FindVariable reports an absent name with null, VariableByName with an exception, so
        // reaching this line is a failure.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Variable with name Mode doesn't exists."));
    }
}

TEST(Variables, ResetVariables_KeepsPersistentAndPromptedAndEmptiesRuntime) {
    TFlowProject project;
    TFlowVariable* plain = AddVar(project.Variables(), QStringLiteral("Plain"), Variant(1));
    TFlowVariable* prompted = AddVar(project.Variables(), QStringLiteral("Asked"), Variant(1));
    prompted->SetPrompt(true);
    // Built without AddVar, so no default is set.
    TFlowVariable* kept = project.Variables()->Add();
    kept->SetVariableName(QStringLiteral("Kept"));
    kept->SetPersistent(true);
    kept->SetValue(Variant(1));
    AddVar(project.RuntimeVariables(), QStringLiteral("R"), Variant(1));
    // All three move from 1 to 9. After the reset only Plain is back at 1, because a prompted or
    // persistent value is meant to outlast it.
    plain->SetValue(Variant(9));
    prompted->SetValue(Variant(9));
    kept->SetValue(Variant(9));
    project.ResetVariables();
    EXPECT_EQ(plain->GetValue().ToInt(), 1);
    EXPECT_EQ(prompted->GetValue().ToInt(), 9);
    EXPECT_EQ(kept->GetValue().ToInt(), 9);
    // Run-time variables are removed altogether, not set back, so pointers to them must not be
    // used after a reset.
    EXPECT_EQ(project.RuntimeVariables()->Count(), 0);
}

TEST(Variables, GetVariableNames_FlagsAndSeparator) {
    TFlowProject project;
    AddVar(project.Variables(), QStringLiteral("A"), Variant(1));
    QStringList names;
    QList<TFlowVariable*> objects;
    // With no flag set only the separator is left, so it is added even when there is nothing to
    // separate.
    project.GetVariableNames(names, &objects, 0, true);
    EXPECT_EQ(names, QStringList{"-"});
    project.GetVariableNames(names, &objects, 1, true);
    // The list is filled anew on every call; otherwise the separator from the first call would
    // still stand in front.
    EXPECT_EQ(names, (QStringList{"A", "-"}));
    EXPECT_EQ(objects.first()->VariableName(), QStringLiteral("A"));
    project.GetVariableNames(names, &objects, 3, true);
    // Flags 1 and 2 together: one project variable, one separator and the twelve system names.
    EXPECT_EQ(names.size(), 1 + 1 + 12);
}

TEST(Messages, LogWithoutAction_SourceIsProject) {
    TFlowProject project;
    project.Log(nullptr, QStringLiteral("one"), mtInfo);
    project.Log(nullptr, QStringLiteral("two"), mtError);
    // AddMessage names Script as the source, while Log without an action names the project.
    project.AddMessage(mtOk, QStringLiteral("three"));
    const QList<TFlowMessage> m = project.Messages();
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(m[0].Text, QStringLiteral("Project: one"));
    EXPECT_EQ(m[1].Text, QStringLiteral("Project: two"));
    EXPECT_EQ(m[1].Type, mtError);
    EXPECT_EQ(m[2].Text, QStringLiteral("Script: three"));
}

TEST(Project, GetDisplayName_FallsBackToFileNameWithoutExtension) {
    TFlowProject project;
    EXPECT_EQ(project.GetDisplayName(), QString());
    project.SetFileName(QStringLiteral("/a/b/My.Project.ovproj"));
    // Only the last extension is removed, so a dot within the name survives.
    EXPECT_EQ(project.GetDisplayName(), QStringLiteral("My.Project"));
    project.SetDisplayName(QStringLiteral("Shown"));
    // A name set explicitly wins over the one taken from the file.
    EXPECT_EQ(project.GetDisplayName(), QStringLiteral("Shown"));
}

} // namespace
