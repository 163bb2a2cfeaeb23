// The expression builder: its pages, what OK hands back, and Test.

#include "FormsTestSupport.h"
#include "flow/FlowExprEnvironment.h"
#include "flow/forms/FExprSelect.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Searches all levels of the tree for the exact text in the first column and returns the first
// hit, or null. The same text can occur under several parents, so it suits only names that are
// unique in the tree.
QTreeWidgetItem* FindNode(QTreeWidget* tree, const QString& text) {
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// A small project for the pages: Group1 holding Copy1, Copy2 beside the group, and one variable X.
// Tests rely on this nesting and on X being 5.
struct TProjectFixture {
    TFlowProject Project;
    TProjectFixture() {
        auto* group = AddAction<TFormsTestGroup>(&Project, "Group1");
        AddAction<TFormsTestAction>(group, "Copy1");
        AddAction<TFormsTestAction>(&Project, "Copy2");
        TFlowVariable* x = Project.Variables()->Add();
        x->SetVariableName(QStringLiteral("X"));
        x->SetValue(Variant(5));
        // Fills the variables listed under the "System" root, where VariablePage_RootsAndSelection
        // expects more than five.
        Project.BuildSystemVariables();
    }
};

TEST(SelectForm, DefineExpression_TestShowsErrorInRedThenValue_OkReturnsLine) {
    TProjectFixture f;
    QString shownCaption, shownLine, errorText, errorStyle, valueText, valueStyle;
    // Set up before SelectExpression, which blocks until the dialog closes. The lambda plays the
    // user and copies the label texts out, because the checks run after the dialog is done.
    WhenModalOpens([&](QWidget* w) {
        auto* form = qobject_cast<TSelectForm*>(w);
        ASSERT_NE(form, nullptr);
        shownCaption = form->windowTitle();
        shownLine = form->eExpression->text();
        // The line is still "1+", which lacks its right operand, so this first Test must put an
        // error into Label3.
        form->btnTest->click();
        errorText = form->Label3->text();
        errorStyle = form->Label3->styleSheet();
        form->eExpression->setText(QStringLiteral("X*2"));
        form->btnTest->click();
        valueText = form->Label3->text();
        valueStyle = form->Label3->styleSheet();
        form->btnOk->click();
    });
    // Goes in as the line to edit and comes back as the result. The -1 in kind is no valid answer,
    // so an unset kind would be noticed.
    QString text = QStringLiteral("1+");
    int kind = -1;
    ASSERT_TRUE(SelectExpression(spFunctions, text, kind, &f.Project, FlowExprEnvironment()));
    EXPECT_EQ(shownCaption, QStringLiteral("Define expression"));
    EXPECT_EQ(shownLine, QStringLiteral("1+"));
    EXPECT_FALSE(errorText.isEmpty());
    EXPECT_NE(errorText, QStringLiteral("..."));
    EXPECT_TRUE(errorStyle.contains(QStringLiteral("red")));
    EXPECT_EQ(valueText, QStringLiteral("10"));
    // The red of the failed test must not stay once an expression evaluates.
    EXPECT_FALSE(valueStyle.contains(QStringLiteral("red")));
    // Kind tells the page the result came from: 0 property, 1 variable, 2 function page.
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(text, QStringLiteral("X*2"));
}

TEST(SelectForm, FunctionsPage_OkUntouched_ReturnsIncomingText) {
    // OK works with no click or edit beforehand, since this page returns the expression line as it
    // stands. The page also needs no project: null is passed.
    WhenModalOpens([](QWidget* w) { qobject_cast<TSelectForm*>(w)->btnOk->click(); });
    QString text = QStringLiteral("UPPER('a')");
    int kind = -1;
    ASSERT_TRUE(SelectExpression(spFunctions, text, kind, nullptr, FlowExprEnvironment()));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(text, QStringLiteral("UPPER('a')"));
}

TEST(SelectForm, Cancel_ReturnsFalseAndEmptyText) {
    WhenModalOpens([](QWidget* w) { qobject_cast<TSelectForm*>(w)->btnCancel->click(); });
    QString text = QStringLiteral("keep?");
    int kind = -1;
    EXPECT_FALSE(SelectExpression(spFunctions, text, kind, nullptr, FlowExprEnvironment()));
    // Cancel empties the text instead of restoring it; a caller that wants the old expression must
    // keep a copy.
    EXPECT_EQ(text, QString());
}

TEST(SelectForm, PropertyPage_ReferenceOfNestedProperty_RootKeepsOkOff) {
    TProjectFixture f;
    // Starts as true so that the check fails if the callback never gets this far.
    bool okOnRoot = true;
    QString caption;
    WhenModalOpens([&](QWidget* w) {
        auto* form = qobject_cast<TSelectForm*>(w);
        caption = form->windowTitle();
        form->PropertyTree->setCurrentItem(FindNode(form->PropertyTree, "Group1"));
        okOnRoot = form->btnOk->isEnabled();
        QTreeWidgetItem* copy1 = FindNode(form->PropertyTree, "Copy1");
        ASSERT_NE(copy1, nullptr);
        QTreeWidgetItem* fileName = nullptr;
        // Copy1 and Copy2 are of one class, so "FileName" occurs twice in the tree; only Copy1's
        // own children are searched.
        for (int i = 0; i < copy1->childCount(); ++i)
            if (copy1->child(i)->text(0) == QLatin1String("FileName"))
                fileName = copy1->child(i);
        ASSERT_NE(fileName, nullptr);
        form->PropertyTree->setCurrentItem(fileName);
        form->btnOk->click();
    });
    QString text;
    int kind = -1;
    ASSERT_TRUE(SelectExpression(spProperty, text, kind, &f.Project, FlowExprEnvironment()));
    EXPECT_EQ(caption, QStringLiteral("Select property"));
    EXPECT_FALSE(okOnRoot);
    EXPECT_EQ(kind, 0);
    // The reference names the containers from the outside in, without the project itself, and is
    // put in brackets.
    EXPECT_EQ(text, QStringLiteral("[Group1.Copy1.FileName]"));
}

TEST(SelectForm, PropertyPage_PropertiesSortedWithoutObjectName) {
    TProjectFixture f;
    // Used without SelectExpression and its modal loop, so the pages have to be filled by hand.
    TSelectForm form(&f.Project, FlowExprEnvironment(), spProperty);
    form.FillPages();
    QTreeWidgetItem* copy2 = FindNode(form.PropertyTree, "Copy2");
    ASSERT_NE(copy2, nullptr);
    QStringList names;
    for (int i = 0; i < copy2->childCount(); ++i)
        names << copy2->child(i)->text(0);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);
    EXPECT_TRUE(names.contains(QStringLiteral("DisplayName")));
    EXPECT_TRUE(names.contains(QStringLiteral("FileName")));
    // objectName is a property that QObject gives every descendant; the page leaves it out.
    EXPECT_FALSE(names.contains(QStringLiteral("objectName")));
    // A container's children follow its properties.
    QTreeWidgetItem* group = FindNode(form.PropertyTree, "Group1");
    EXPECT_EQ(group->child(group->childCount() - 1)->text(0), QStringLiteral("Copy1"));
}

TEST(SelectForm, VariablePage_RootsAndSelection) {
    TProjectFixture f;
    bool okOnRoot = true;
    WhenModalOpens([&](QWidget* w) {
        auto* form = qobject_cast<TSelectForm*>(w);
        ASSERT_EQ(form->VariablesTree->topLevelItemCount(), 2);
        EXPECT_EQ(form->VariablesTree->topLevelItem(0)->text(0), QStringLiteral("Project"));
        EXPECT_EQ(form->VariablesTree->topLevelItem(1)->text(0), QStringLiteral("System"));
        EXPECT_GT(form->VariablesTree->topLevelItem(1)->childCount(), 5);
        form->VariablesTree->setCurrentItem(form->VariablesTree->topLevelItem(0));
        okOnRoot = form->btnOk->isEnabled();
        form->VariablesTree->setCurrentItem(form->VariablesTree->topLevelItem(0)->child(0));
        form->btnOk->click();
    });
    QString text;
    int kind = -1;
    ASSERT_TRUE(SelectExpression(spVariable, text, kind, &f.Project, FlowExprEnvironment()));
    EXPECT_FALSE(okOnRoot);
    EXPECT_EQ(kind, 1);
    // A variable is returned as its bare name, without the brackets of a property reference.
    EXPECT_EQ(text, QStringLiteral("X"));
}

TEST(SelectForm, FunctionsPage_GroupsSignaturesAndDoubleClick) {
    TqzExprEnvironment* env = FlowExprEnvironment();
    TSelectForm form(nullptr, env, spFunctions);
    form.FillPages();
    QStringList roots;
    for (int i = 0; i < form.FunctionsTree->topLevelItemCount(); ++i)
        roots << form.FunctionsTree->topLevelItem(i)->text(0);
    ASSERT_GE(roots.size(), 5);
    // Further groups may follow, so only the first five and their order are fixed.
    EXPECT_EQ(roots.mid(0, 5), (QStringList{"Math", "String", "Date & Time", "Convert",
                                            "Logical"}));
    int functions = 0;
    for (int i = 0; i < form.FunctionsTree->topLevelItemCount(); ++i)
        functions += form.FunctionsTree->topLevelItem(i)->childCount();
    // A function left out of the tree or listed under two groups would change the sum.
    EXPECT_EQ(functions, env->FunctionNames().size());

    // Signatures follow the parameter names, else one word per parameter letter.
    for (const QString& name : env->FunctionNames()) {
        const TRPNFunction* info = env->FunctionInfo(name);
        const QString sig = TSelectForm::FunctionSignature(env, name);
        // For parameter letters without names only the separators are checked: three letters give
        // two semicolons.
        if (!info->ParamNames().isEmpty())
            EXPECT_EQ(sig, name + '(' + info->ParamNames() + ')');
        else if (info->ParamTypes().isEmpty())
            EXPECT_EQ(sig, name);
        else
            EXPECT_EQ(sig.count(';'), info->ParamTypes().size() - 1) << sig.toStdString();
    }

    // DATE has no parameters: double-clicking inserts its bare name at the caret.
    QTreeWidgetItem* date = FindNode(form.FunctionsTree, "DATE");
    ASSERT_NE(date, nullptr);
    form.eExpression->setText(QStringLiteral("1+"));
    // setText leaves the caret behind "1+", so the inserted name lands at the end.
    form.FunctionsTreeDblClick(date);
    EXPECT_EQ(form.eExpression->text(), QStringLiteral("1+DATE"));
    form.FunctionsTree->setCurrentItem(date);
    EXPECT_TRUE(form.lblFuncDesc->text().startsWith(QStringLiteral("DATE")));
    form.FunctionsTree->setCurrentItem(form.FunctionsTree->topLevelItem(0));
    EXPECT_EQ(form.lblFuncDesc->text(), QString());
}

} // namespace
