/*
 * Lets the user pick an action property, a variable or an expression in a modal dialog and returns
 * it as text with a kind number. SelectExpression is the way in: it builds the form with a bit
 * mask of pages, runs it and reads ResultKind and ResultText while the form still exists. The
 * trees are filled when the dialog is shown, from the project and the expression environment,
 * either of which may be null. The page that is current on OK decides which control supplies the
 * result. From the functions page the dialog opens itself again with a single page to insert a
 * property or variable into the expression.
 */
#include "FExprSelect.h"

#include "core/qzExceptions.h"
#include "core/qzTranslate.h"
#include "expr/qzExpr.h"
#include "flow/FlowProject.h"
#include "ui/qzDialogButtons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int ActionRole = Qt::UserRole + 1;

// The layout created here stays with the page; the constructor later fetches it through
// tbFunctions->layout() to put the expression panel below the tree. Editing is off so that a
// double click picks an item instead of renaming it.
QTreeWidget* MakeTree(QWidget* page, const char* name) {
    auto* tree = new QTreeWidget(page);
    tree->setObjectName(QString::fromLatin1(name));
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(tree, 1);
    return tree;
}

// Counts the ancestors: 0 for a top-level row, 1 for its children. A null item also gives 0, so
// callers testing for more than 0 need no separate null check.
int Level(const QTreeWidgetItem* item) {
    int level = 0;
    for (const QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

// Builds one node per action with its property names below it, then recurses into containers,
// whose child actions follow the container's own properties. A null parentNode means the top level
// of the tree. PropertyReference later joins these node texts, so what is shown here is also what
// ends up in the reference.
void AddActionNodes(QTreeWidgetItem* parentNode, QTreeWidget* tree, const TFlowObject* parent,
                    const QIcon& actionIcon, const QIcon& propertyIcon) {
    for (TFlowAction* action : parent->GetActionList()) {
        auto* node = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(tree);
        node->setText(0, action->DisplayName());
        node->setIcon(0, actionIcon);
        node->setData(0, ActionRole, true);
        QStringList names;
        const QMetaObject* meta = action->metaObject();
        // The count includes properties inherited from base classes, which is why objectName turns
        // up and has to be skipped.
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QString name = QString::fromLatin1(meta->property(i).name());
            // objectName stands for the component name, which is not a setting.
            if (name == QLatin1String("objectName") || name == QLatin1String("Name") ||
                name == QLatin1String("Tag"))
                continue;
            names << name;
        }
        // Meta-object order is declaration order, base class first; sorting without regard to case
        // makes a name easier to find.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        for (const QString& name : names) {
            auto* property = new QTreeWidgetItem(node);
            property->setText(0, name);
            property->setIcon(0, propertyIcon);
        }
        if (action->IsContainer())
            AddActionNodes(node, tree, action, actionIcon, propertyIcon);
    }
}

// Maps one letter of a function's parameter type string to a readable word, in either case: 'n'
// and 'N' both give "number". A letter outside the list gives "unknown" rather than an error.
QString ParamWord(QChar letter) {
    switch (letter.toUpper().unicode()) {
    case 'A':
        return TranslateText(QStringLiteral("data"));
    case 'B':
        return TranslateText(QStringLiteral("bool"));
    case 'D':
        return TranslateText(QStringLiteral("date"));
    case 'N':
        return TranslateText(QStringLiteral("number"));
    case 'S':
        return TranslateText(QStringLiteral("string"));
    default:
        return TranslateText(QStringLiteral("unknown"));
    }
}

} // namespace

TSelectForm::TSelectForm(TFlowProject* project, TqzExprEnvironment* environment, int pages,
                         QWidget* parent)
    : QDialog(parent), m_project(project), m_environment(environment), m_pages(pages) {
    setObjectName(QStringLiteral("SelectForm"));
    setWindowTitle(QStringLiteral("Select"));
    setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
    setMinimumSize(420, 500);
    resize(412, 499);

    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 100px; }"));
    layout->addWidget(PageControl1, 1);

    // The three pages are built whatever the mask says, because FillPages and the result methods
    // use their trees and the expression field without checking for null.
    tbProperty = new QWidget();
    tbProperty->setObjectName(QStringLiteral("tbProperty"));
    PropertyTree = MakeTree(tbProperty, "PropertyTree");
    tbVariable = new QWidget();
    tbVariable->setObjectName(QStringLiteral("tbVariable"));
    VariablesTree = MakeTree(tbVariable, "VariablesTree");
    tbFunctions = new QWidget();
    tbFunctions->setObjectName(QStringLiteral("tbFunctions"));
    FunctionsTree = MakeTree(tbFunctions, "FunctionsTree");

    // The functions page's bottom panel.
    auto* panel1 = new QWidget(tbFunctions);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto* p1 = new QVBoxLayout(panel1);
    auto* hint = new QLabel(QStringLiteral("Click on the function to get description. Double "
                                           "click on the function to get it into expression "
                                           "field."),
                            panel1);
    hint->setWordWrap(true);
    p1->addWidget(hint);
    p1->addWidget(new QLabel(QStringLiteral("Description:"), panel1));
    lblFuncDesc = new QLabel(QStringLiteral("..."), panel1);
    lblFuncDesc->setObjectName(QStringLiteral("lblFuncDesc"));
    lblFuncDesc->setWordWrap(true);
    p1->addWidget(lblFuncDesc);
    p1->addWidget(new QLabel(QStringLiteral("Expression:"), panel1));
    eExpression = new QLineEdit(panel1);
    eExpression->setObjectName(QStringLiteral("eExpression"));
    p1->addWidget(eExpression);
    auto* buttons = new QHBoxLayout();
    btnVariable = new QPushButton(QStringLiteral("Variable"), panel1);
    btnVariable->setObjectName(QStringLiteral("btnVariable"));
    btnDataField = new QPushButton(QStringLiteral("Property"), panel1);
    btnDataField->setObjectName(QStringLiteral("btnDataField"));
    btnTest = new QPushButton(QStringLiteral("Test"), panel1);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    for (QPushButton* b : {btnVariable, btnDataField, btnTest}) {
        // Buttons in a QDialog are auto-default unless told otherwise, so Enter in the expression
        // field could press one of these.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    p1->addLayout(buttons);
    auto* result = new QHBoxLayout();
    result->addWidget(new QLabel(QStringLiteral("Test result:"), panel1));
    Label3 = new QLabel(QStringLiteral("..."), panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    result->addWidget(Label3, 1);
    p1->addLayout(result);
    tbFunctions->layout()->addWidget(panel1);

    // The mask is tested bit by bit, so a combined value gives several tabs, in this fixed order.
    if (pages & spProperty)
        PageControl1->addTab(tbProperty, QStringLiteral("Property"));
    if (pages & spVariable)
        PageControl1->addTab(tbVariable, QStringLiteral("Variable"));
    if (pages & spFunctions)
        PageControl1->addTab(tbFunctions, QStringLiteral("Functions"));
    // Pages not shown still belong to the form, so that they are freed with it.
    for (QWidget* page : {tbProperty, tbVariable, tbFunctions})
        if (PageControl1->indexOf(page) < 0) {
            page->setParent(this);
            page->hide();
        }

    auto* panel2 = new QHBoxLayout();
    panel2->addStretch(1);
    AddOkCancelButtons(this, panel2, btnOk, btnCancel);
    // Starts disabled; a selection below the top level, or a change of the expression text,
    // enables it.
    btnOk->setEnabled(false);
    layout->addLayout(panel2);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnTest, &QPushButton::clicked, this, &TSelectForm::btnTestClick);
    connect(btnVariable, &QPushButton::clicked, this, &TSelectForm::btnVariableClick);
    connect(btnDataField, &QPushButton::clicked, this, &TSelectForm::btnDataFieldClick);
    // The functions page has no tree for UpdateOk to judge, so a text change is what enables OK
    // there. This also fires when SelectExpression presets a non-empty expression, which can then
    // be accepted unchanged.
    connect(eExpression, &QLineEdit::textChanged, this, [this] { btnOk->setEnabled(true); });
    connect(FunctionsTree, &QTreeWidget::currentItemChanged, this,
            &TSelectForm::FunctionsTreeChange);
    connect(FunctionsTree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { FunctionsTreeDblClick(item); });
    // Both trees follow the same rule for OK and for a double click: a top-level row, being an
    // action or a group heading, is not accepted as a result.
    for (QTreeWidget* tree : {PropertyTree, VariablesTree}) {
        connect(tree, &QTreeWidget::currentItemChanged, this, &TSelectForm::UpdateOk);
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
            if (Level(item) > 0)
                accept();
        });
    }
    // Connected after the tabs were added and btnOk was created. Adding the first tab emits
    // currentChanged, and UpdateOk would then use a button that does not exist yet.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TSelectForm::UpdateOk);

    TranslateForm(this);
}

// Filling happens on show, so the trees reflect the project and environment at that moment.
// Showing the form again refills them and drops the selection.
void TSelectForm::showEvent(QShowEvent* event) {
    FillPages();
    QDialog::showEvent(event);
}

// Each tree is cleared first, so a repeated call does not double the rows. A null project leaves
// the property and variable trees empty, and a null environment does the same for the functions.
void TSelectForm::FillPages() {
    const QIcon groupIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon itemIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon actionIcon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);

    PropertyTree->clear();
    if (m_project)
        AddActionNodes(nullptr, PropertyTree, m_project, actionIcon, itemIcon);

    VariablesTree->clear();
    if (m_project) {
        const QStringList roots = {TranslateText(QStringLiteral("Project")),
                                   TranslateText(QStringLiteral("System"))};
        // The loop index is both the position in roots and the bit of the scope mask: 0 asks for
        // mask 1 under "Project", 1 asks for mask 2 under "System". Reordering roots would put
        // names under the wrong heading.
        for (int bit = 0; bit < 2; ++bit) {
            auto* root = new QTreeWidgetItem(VariablesTree, {roots[bit]});
            root->setIcon(0, groupIcon);
            QStringList names;
            m_project->GetVariableNames(names, nullptr, 1 << bit, false);
            for (const QString& name : names)
                new QTreeWidgetItem(root, {name});
        }
        VariablesTree->expandAll();
    }

    FunctionsTree->clear();
    if (m_environment) {
        QList<QTreeWidgetItem*> roots;
        // These headings are created up front, which fixes their order and shows them even when no
        // function belongs to them.
        for (const char* group : {"Math", "String", "Date & Time", "Convert", "Logical"}) {
            auto* root =
                new QTreeWidgetItem(FunctionsTree, {TranslateText(QString::fromLatin1(group))});
            root->setIcon(0, groupIcon);
            roots << root;
        }
        for (const QString& name : m_environment->FunctionNames()) {
            const TRPNFunction* info = m_environment->FunctionInfo(name);
            const QString group = info ? info->Group() : QString();
            QTreeWidgetItem* root = nullptr;
            for (QTreeWidgetItem* r : roots)
                if (r->text(0).compare(group, Qt::CaseInsensitive) == 0)
                    root = r;
            // A group without a heading gets one on first use. Adding it to roots lets later
            // functions of that group find it instead of creating another.
            if (!root) {
                root = new QTreeWidgetItem(FunctionsTree, {group});
                root->setIcon(0, groupIcon);
                roots << root;
            }
            auto* node = new QTreeWidgetItem(root, {info ? info->FunctionName() : name});
            node->setIcon(0, itemIcon);
        }
    }
    // Refilling leaves no current item, so OK has to be worked out again for the page being shown.
    UpdateOk();
}

// Returns null for the functions page, whose result comes from the expression field; UpdateOk
// relies on this to leave the button alone there.
QTreeWidget* TSelectForm::ActiveTree() const {
    QWidget* page = PageControl1->currentWidget();
    if (page == tbProperty)
        return PropertyTree;
    if (page == tbVariable)
        return VariablesTree;
    return nullptr;
}

void TSelectForm::UpdateOk() {
    if (QTreeWidget* tree = ActiveTree())
        btnOk->setEnabled(tree->currentItem() && Level(tree->currentItem()) > 0);
}

// Gives 0 for a property, 1 for a variable and 2 for an expression. ResultText switches on the
// same numbers, and SelectExpression passes them to its caller as kind.
int TSelectForm::ResultKind() const {
    QWidget* page = PageControl1->currentWidget();
    if (page == tbProperty)
        return 0;
    if (page == tbVariable)
        return 1;
    return 2;
}

QString TSelectForm::ResultText() const {
    switch (ResultKind()) {
    case 0:
        return PropertyReference(PropertyTree->currentItem());
    case 1:
        // A heading such as "Project" is no variable, so it yields an empty text, as does having
        // no selection.
        return VariablesTree->currentItem() && Level(VariablesTree->currentItem()) > 0
                   ? VariablesTree->currentItem()->text(0)
                   : QString();
    default:
        return eExpression->text();
    }
}

// Walks from the item up to the root, putting each parent's text in front. For FileName below Copy
// below Loop, the text grows from "FileName" to "Copy.FileName" to "Loop.Copy.FileName", and the
// result is "[Loop.Copy.FileName]".
QString TSelectForm::PropertyReference(const QTreeWidgetItem* item) {
    if (!item)
        return QString();
    QString text = item->text(0);
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        text = p->text(0) + QLatin1Char('.') + text;
    return QLatin1Char('[') + text + QLatin1Char(']');
}

// Prefers the declared parameter names and falls back to words made from the type letters: letters
// "SN" give "name(string;number)" before translation. An unknown function, or one with neither
// names nor letters, comes back as the bare name without parentheses.
QString TSelectForm::FunctionSignature(TqzExprEnvironment* environment, const QString& name) {
    const TRPNFunction* info = environment ? environment->FunctionInfo(name) : nullptr;
    if (!info)
        return name;
    const QString paramNames = info->ParamNames();
    if (!paramNames.isEmpty())
        return name + QLatin1Char('(') + paramNames + QLatin1Char(')');
    const QString letters = info->ParamTypes();
    if (letters.isEmpty())
        return name;
    QStringList words;
    for (QChar letter : letters)
        words << ParamWord(letter);
    return name + QLatin1Char('(') + words.join(QLatin1Char(';')) + QLatin1Char(')');
}

void TSelectForm::FunctionsTreeChange() {
    QTreeWidgetItem* item = FunctionsTree->currentItem();
    // The current item can be null, for instance after the tree is cleared, and a group heading
    // has no description; both empty the label.
    if (!item || Level(item) == 0) {
        lblFuncDesc->clear();
        return;
    }
    const QString name = item->text(0);
    QString text = FunctionSignature(m_environment, name);
    const TRPNFunction* info = m_environment ? m_environment->FunctionInfo(name) : nullptr;
    if (info && !info->Description().isEmpty())
        text += QStringLiteral(" - ") + info->Description();
    lblFuncDesc->setText(text);
}

void TSelectForm::FunctionsTreeDblClick(QTreeWidgetItem* item) {
    if (!item || Level(item) == 0)
        return;
    // Inserts the whole signature, so the parameter names or type words land in the expression as
    // placeholders for the user to overwrite.
    InsertIntoExpression(FunctionSignature(m_environment, item->text(0)));
}

void TSelectForm::InsertIntoExpression(const QString& text) {
    eExpression->insert(text); // replaces the selection, or goes in at the caret
    eExpression->setFocus();
}

// Evaluates the expression as typed, using a local evaluator so that nothing carries over from an
// earlier test. The project's variables are loaded before Prepare and GetValue, so the expression
// can refer to them. Without a project it runs with the environment alone.
void TSelectForm::btnTestClick() {
    TqzRPNExpr expr;
    try {
        expr.SetEnvironment(m_environment);
        expr.SetExpression(eExpression->text());
        if (m_project)
            m_project->LoadExprVariables(&expr);
        expr.Prepare();
        const Variant value = expr.GetValue();
        // Clears the red left by an earlier failed test before the new result is shown.
        Label3->setStyleSheet(QString());
        Label3->setText(value.ToString());
    } catch (const Exception& e) {
        // Shown in the label only; the click ends quietly.
        Label3->setStyleSheet(QStringLiteral("color: red;"));
        Label3->setText(e.Message());
    }
}

void TSelectForm::btnVariableClick() {
    QString text;
    int kind = 0;
    // The nested dialog has a single page, so kind needs no look. The name goes in at the caret as
    // it stands, while btnDataFieldClick inserts a bracketed reference.
    if (SelectExpression(spVariable, text, kind, m_project, m_environment, this))
        InsertIntoExpression(text);
}

void TSelectForm::btnDataFieldClick() {
    QString text;
    int kind = 0;
    if (SelectExpression(spProperty, text, kind, m_project, m_environment, this))
        InsertIntoExpression(text);
}

// text is both input and output: with the functions page alone it presets the expression,
// otherwise its old content is ignored. The titles compare the whole mask, so a combination of
// pages keeps the form's general title.
bool SelectExpression(int pages, QString& text, int& kind, TFlowProject* project,
                      TqzExprEnvironment* environment, QWidget* parent) {
    TSelectForm form(project, environment, pages, parent);
    if (pages == spProperty)
        form.setWindowTitle(TranslateText(QStringLiteral("Select property")));
    else if (pages == spVariable)
        form.setWindowTitle(TranslateText(QStringLiteral("Select variable")));
    else if (pages == spFunctions) {
        form.setWindowTitle(TranslateText(QStringLiteral("Define expression")));
        form.eExpression->setText(text);
    }
    // Cleared after the preset has been copied into the form and before exec(), so a cancelled
    // dialog leaves the caller with an empty text and an unchanged kind. A caller that needs the
    // old expression after Cancel must keep its own copy.
    text.clear();
    if (form.exec() != QDialog::Accepted)
        return false;
    kind = form.ResultKind();
    text = form.ResultText();
    return true;
}
