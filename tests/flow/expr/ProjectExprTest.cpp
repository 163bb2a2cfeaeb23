// The project's expressions: %Name% expansion, project and system variables, conditions of
// actions in a run, and bracketed property references of actions.

#include "expr/qzExpr.h"
#include "flow/FlowProject.h"
#include "flow/ProjectThread.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// Checks how a project evaluates expression text by comparing the result's text, its type and the
// exact error messages. Small action classes supply properties to read and count their executions,
// while helpers fill a project with named actions and variables. The condition test prepares and
// starts a run, waits until the project is idle and only then reads counters, statuses and
// messages; the other tests call CalcExpression without a run. The global format settings are
// shared, so the fixture resets them before each test.
class TExprTestAction : public TFlowAction {
    Q_OBJECT
    Q_PROPERTY(QString Target READ Target WRITE SetTarget)
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(TCopyMode Mode READ Mode WRITE SetMode)
public:
    // The values count from 0, so cmMirror is 2. A reference to Mode yields that number as an
    // Integer, which makes the order of these names part of what the tests expect.
    enum TCopyMode { cmCopy, cmMove, cmMirror };
    Q_ENUM(TCopyMode)

    using TFlowAction::TFlowAction;
    QString Target() const { return m_target; }
    void SetTarget(const QString& v) { m_target = v; }
    int Count() const { return m_count; }
    void SetCount(int v) { m_count = v; }
    double Ratio() const { return m_ratio; }
    void SetRatio(double v) { m_ratio = v; }
    TCopyMode Mode() const { return m_mode; }
    void SetMode(TCopyMode v) { m_mode = v; }

    int Runs = 0;
    void Execute() override { ++Runs; }
    QString GetCaption() const override { return QStringLiteral("Expr test"); }

private:
    QString m_target;
    int m_count = 0;
    double m_ratio = 0;
    TCopyMode m_mode = cmCopy;
};

// Adds only a caption to the container and serves to nest an action one level down, for paths such
// as Group1.Copy2.
class TExprTestGroup : public TFlowActionContainer {
    Q_OBJECT
public:
    using TFlowActionContainer::TFlowActionContainer;
    QString GetCaption() const override { return QStringLiteral("Group"); }
};

namespace {

// Enabling is explicit because the run and the [Copy1.Enabled] case count on it. The name must be
// set since property references look actions up by it.
template <class T> T* AddAction(TFlowObject* parent, const char* name) {
    auto* action = new T();
    action->SetDisplayName(QString::fromUtf8(name));
    action->SetEnabled(true);
    parent->AddAction(action);
    return action;
}

void AddVariable(TFlowProject& project, const char* name, const Variant& value) {
    TFlowVariable* v = project.Variables()->Add();
    v->SetVariableName(QString::fromUtf8(name));
    v->SetDefaultValue(value); // what a run starts from
    v->SetValue(value);
}

// Turns a thrown Exception into its message, so that error texts can be compared like results. An
// expression that unexpectedly succeeds gives the marker text, which matches no expected message.
// Other exception types pass through to the test framework.
QString ErrorOf(TFlowProject& project, const char* text) {
    try {
        project.CalcExpression(QString::fromUtf8(text));
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

class ProjectExprTest : public ::testing::Test {
protected:
    // The settings are global, so a change left by another test could alter how a number such as
    // 0.5 is written.
    void SetUp() override { FormatSettings() = TFormatSettings(); }
};

// Covers names found directly and names expanded between percent signs. Expansion works on the
// text first: with Amount at 5, %Amount% + 1 is evaluated as 5 + 1, and the quotes around %Name%
// make the inserted abc a string literal. UPPER(name) finds Name, so case does not matter.
TEST_F(ProjectExprTest, CalcExpression_ProjectThenSystemVariables) {
    TFlowProject project;
    AddVariable(project, "Amount", Variant(5));
    AddVariable(project, "Name", Variant(QStringLiteral("abc")));
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"Amount * 2", "10"},     {"%Amount% + 1", "6"},
        {"UPPER(name)", "ABC"},   {"'%Name%' + '!'", "abc!"},
        {"Mode = 'GUI'", "True"}, {"Amount + COUNT(1)", "5"}, // COUNT is always the function
        {"Debug", "False"},       {"(Amount > 1) AND (Name = 'abc')", "True"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(project.CalcExpression(QString::fromUtf8(c.text)).ToString(),
                  QString::fromUtf8(c.result))
            << c.text;
    // A project variable shadows a system variable inside an expression, while %Mode% is
    // expanded from the system variable first.
    AddVariable(project, "Mode", Variant(QStringLiteral("mine")));
    EXPECT_EQ(project.CalcExpression(QStringLiteral("Mode")).ToString(), QStringLiteral("mine"));
    EXPECT_EQ(project.CalcExpression(QStringLiteral("'%Mode%'")).ToString(), QStringLiteral("GUI"));
    // The function DATE hides the system variable Date.
    EXPECT_EQ(ErrorOf(project, "Date"), QStringLiteral("Token >(< expected but >EOF< found in "
                                                       "expression >Date< at position 4."));
}

// %Row% is replaced by 3 before parsing, which leaves 3 * 2. The bare name is not looked up among
// the runtime variables, so the parser knows no Row.
TEST_F(ProjectExprTest, RuntimeVariables_OnlyThroughPercentReferences) {
    TFlowProject project;
    TFlowVariable* v = project.RuntimeVariables()->Add();
    v->SetVariableName(QStringLiteral("Row"));
    v->SetValue(Variant(3));
    EXPECT_EQ(project.CalcExpression(QStringLiteral("%Row% * 2")).ToString(), QStringLiteral("6"));
    EXPECT_EQ(ErrorOf(project, "Row * 2"),
              QStringLiteral("Unknown ident >Row< in expression >Row * 2<."));
}

TEST_F(ProjectExprTest, Conditions_DecideWhetherActionsRun) {
    TFlowProject project;
    AddVariable(project, "Amount", Variant(5));
    auto* yes = AddAction<TExprTestAction>(&project, "Yes");
    yes->SetExecuteCondition(QStringLiteral("(Amount > 1) AND (%Amount% < 10)"));
    auto* no = AddAction<TExprTestAction>(&project, "No");
    no->SetExecuteCondition(
        QStringLiteral("Amount = 1 AND Amount = 5")); // Amount = (1 AND Amount) = 5
    auto* broken = AddAction<TExprTestAction>(&project, "Broken");
    broken->SetExecuteCondition(QStringLiteral("Amount >"));
    project.SetSynchronous(true);
    project.PrepareRun();
    project.Start();
    // Counters and statuses are read only once the project is no longer busy. The wait gives up at
    // the limit, and the check then fails.
    EXPECT_TRUE(WaitUntil([&] { return !project.Busy(); }, 10000));
    EXPECT_EQ(yes->Runs, 1);
    EXPECT_EQ(yes->Status(), asSuccess);
    EXPECT_EQ(no->Runs, 0);
    EXPECT_EQ(no->Status(), asSkipped);
    EXPECT_EQ(broken->Runs, 0);
    EXPECT_EQ(project.LastResult(), rrError);
    ASSERT_NE(project.RunThread(), nullptr);
    // The condition has 8 characters, so position 8 is its end, where the right-hand operand is
    // lacking.
    EXPECT_EQ(project.RunThread()->ErrorMessage(),
              QStringLiteral("Unexpected token >EOF< in expression >Amount >< at position 8."));
    // The run's messages say which condition failed and why, not only that the run did.
    QStringList texts;
    for (const TFlowMessage& m : project.Messages())
        texts << m.Text;
    EXPECT_TRUE(texts.contains(
        QStringLiteral("Broken: Unexpected token >EOF< in expression >Amount >< at position 8.")))
        << texts.join('\n').toStdString();
    EXPECT_EQ(broken->Status(), asError);
}

// A reference may start with Project, leave it out, follow a path through a container or give just
// the name of a nested action: Copy2 is inside Group1, yet [Copy2.Count] finds its 9. A plain
// reference to Count is an Integer, while multiplying 7 by 2 gives the Double 14.
TEST_F(ProjectExprTest, PropertyReferences_ReadActionsOfTheProject) {
    TFlowProject project;
    auto* copy1 = AddAction<TExprTestAction>(&project, "Copy1");
    copy1->SetTarget(QStringLiteral("/tmp/out"));
    copy1->SetCount(7);
    copy1->SetRatio(0.5);
    copy1->SetMode(TExprTestAction::cmMirror);
    auto* group = AddAction<TExprTestGroup>(&project, "Group1");
    auto* copy2 = AddAction<TExprTestAction>(group, "Copy2");
    copy2->SetCount(9);
    const struct {
        const char* text;
        TVarType type;
        const char* result;
    } cases[] = {
        {"[Project.Copy1.Target]", TVarType::String, "/tmp/out"},
        {"[Copy1.Target] + '/x'", TVarType::String, "/tmp/out/x"},
        {"[Copy1.count] * 2", TVarType::Double, "14"},
        {"[Copy1.Ratio]", TVarType::Double, "0.5"},
        {"[Copy1.Mode]", TVarType::Integer, "2"},
        {"[Copy1.Enabled]", TVarType::Boolean, "True"},
        {"[Project.Group1.Copy2.Count]", TVarType::Integer, "9"},
        {"[Group1.Copy2.Count]", TVarType::Integer, "9"},
        {"[Copy2.Count]", TVarType::Integer, "9"},
    };
    for (const auto& c : cases) {
        const Variant v = project.CalcExpression(QString::fromUtf8(c.text));
        // The type is compared as well, because an Integer 9 and a Double 9 would both read 9 as
        // text.
        EXPECT_EQ(v.Type(), c.type) << c.text;
        EXPECT_EQ(v.ToString(), QString::fromUtf8(c.result)) << c.text;
    }
    EXPECT_EQ(ErrorOf(project, "[Project.Nothing.Count]"),
              QStringLiteral("Can't find DataField Project.Nothing.Count."));
    EXPECT_EQ(ErrorOf(project, "[Copy1.NoSuchProperty]"),
              QStringLiteral("Can't find DataField Copy1.NoSuchProperty."));
    // Another project's expression does not see these actions.
    TFlowProject other;
    EXPECT_EQ(ErrorOf(other, "[Copy1.Count]"), QStringLiteral("Can't find DataField Copy1.Count."));
}

} // namespace

#include "ProjectExprTest.moc"
