/*
 * Edits a project's variables as rows of a list. The constructor fills the rows and hides each
 * variable's data type in its row; adding, editing, deleting, sorting and moving then work on the
 * rows. After OK, EditProjectVariables calls ListToProject, which writes the rows into the project
 * and puts the data types back. Rows and variables are matched by index, both when the list is
 * filled and when it is written back, so the two must have the same order at those moments.
 */
#include "FProjectVariables.h"

#include "ui/qzWindowUtils.h"

#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "flow/FlowProjectFile.h"
#include "flow/forms/FEditVariable.h"
#include "ui/qzDialogButtons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The kind of value a row's variable declares; the list has no column for it.
constexpr int DataTypeRole = Qt::UserRole;

QPushButton* AddButton(QWidget* parent, QVBoxLayout* layout, const char* name,
                       const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default, so without this Enter could press one of the
    // list's buttons.
    button->setAutoDefault(false);
    layout->addWidget(button);
    return button;
}

} // namespace

TProjectVariablesForm::TProjectVariablesForm(TFlowProject* project, QWidget* parent)
    : QDialog(parent), m_project(project) {
    setObjectName(QStringLiteral("ProjectVariablesForm"));
    setWindowTitle(QStringLiteral("Project variables"));
    resize(560, 340);
    auto* layout = new QHBoxLayout(this);
    eVariables = new QTreeWidget(this);
    eVariables->setObjectName(QStringLiteral("eVariables"));
    SetupVariablesListView(eVariables);
    eVariables->setHeaderLabels({QStringLiteral("Variable name"), QStringLiteral("Default value"),
                                 QStringLiteral("Persistent"), QStringLiteral("Prompt"),
                                 QStringLiteral("Password")});
    eVariables->setSelectionBehavior(QAbstractItemView::SelectRows);
    eVariables->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are not edited in place; a double click opens the edit dialog through btnEditClick
    // instead.
    eVariables->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(eVariables, 1);
    auto* buttons = new QVBoxLayout();
    btnAdd = AddButton(this, buttons, "btnAdd", "Add");
    btnEdit = AddButton(this, buttons, "btnEdit", "Edit");
    btnDelete = AddButton(this, buttons, "btnDelete", "Delete");
    btnSort = AddButton(this, buttons, "btnSort", "Sort");
    buttons->addStretch(1);
    AddOkCancelButtons(this, buttons, btnOk, btnCancel);
    layout->addLayout(buttons);

    connect(btnAdd, &QPushButton::clicked, this, &TProjectVariablesForm::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TProjectVariablesForm::btnEditClick);
    connect(eVariables, &QTreeWidget::itemDoubleClicked, this,
            &TProjectVariablesForm::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TProjectVariablesForm::btnDeleteClick);
    connect(btnSort, &QPushButton::clicked, this, &TProjectVariablesForm::btnSortClick);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    eVariables->installEventFilter(this);
    TranslateForm(this);

    VariablesToListView(project->Variables(), eVariables);
    // Relies on VariablesToListView making one top-level row per variable, in the order of the
    // project's list. The type is stored in the item itself, so it follows the row through later
    // sorts and moves.
    for (int i = 0; i < eVariables->topLevelItemCount(); ++i)
        eVariables->topLevelItem(i)->setData(0, DataTypeRole,
                                             int(project->Variables()->GetItem(i)->DataType()));
    FitColumnsToText(eVariables);
}

// The false stands for a new variable; btnEditClick passes true, and only when there is a current
// row to edit.
void TProjectVariablesForm::btnAddClick() {
    EditVariableItem(false, eVariables, m_project, this);
}

void TProjectVariablesForm::btnEditClick() {
    if (eVariables->currentItem())
        EditVariableItem(true, eVariables, m_project, this);
}

void TProjectVariablesForm::btnDeleteClick() {
    QTreeWidgetItem* row = eVariables->currentItem();
    if (!row)
        return;
    // The pattern is translated before the name goes in, so the lookup sees a fixed text and the
    // name stays untouched. Deleting the item takes it out of the tree, while the project keeps
    // its variable until ListToProject runs.
    if (AskYesNo(TranslateText(QStringLiteral("Delete variable %s?"))
                     .replace(QStringLiteral("%s"), row->text(0))))
        delete row;
}

// Whole items change places, so each row keeps its hidden data type.
void TProjectVariablesForm::btnSortClick() {
    eVariables->sortItems(0, Qt::AscendingOrder);
}

void TProjectVariablesForm::MoveSelected(int step) {
    QTreeWidgetItem* row = eVariables->currentItem();
    if (!row)
        return;
    const int from = eVariables->indexOfTopLevelItem(row);
    const int to = from + step;
    // With three rows, moving row 2 down gives 3, which is not below the count, so nothing
    // happens. A negative from would mean that the row is not at the top level.
    if (from < 0 || to < 0 || to >= eVariables->topLevelItemCount())
        return;
    // After the row is taken out, inserting at the target index needs no correction: moving A down
    // in A, B, C leaves B, C, and inserting at 1 gives B, A, C.
    eVariables->takeTopLevelItem(from);
    eVariables->insertTopLevelItem(to, row);
    // Taking the row out made another one current; restoring it lets repeated key presses keep
    // moving the same variable.
    eVariables->setCurrentItem(row);
}

bool TProjectVariablesForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == eVariables && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Exactly Ctrl: with Shift or Alt as well the keys keep their own meaning.
        const bool ctrlOnly = (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
        if (ctrlOnly && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            MoveSelected(key->key() == Qt::Key_Up ? -1 : 1);
            // Swallowed even when the row is already at an end, so the tree does not also react to
            // the key.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TProjectVariablesForm::ListToProject() {
    TFlowVariables* variables = m_project->Variables();
    // Has to run first: the loop below adjusts the variables that this call has written.
    ListViewToVariables(variables, eVariables);
    // A variable keeps the kind of value it declares, and its default stays of that kind; the
    // list shows neither.
    for (int i = 0; i < eVariables->topLevelItemCount() && i < variables->Count(); ++i) {
        // A row that carries no type is skipped, and its variable stays as ListViewToVariables
        // left it.
        const QVariant type = eVariables->topLevelItem(i)->data(0, DataTypeRole);
        if (!type.isValid())
            continue;
        TFlowVariable* v = variables->GetItem(i);
        // The type is set before the default because the conversion below reads it back from the
        // variable. For vdtAny there is no kind to convert to, so the default stays as written.
        v->SetDataType(TVariableDataType(type.toInt()));
        if (v->DataType() != vdtAny)
            v->SetDefaultValue(
                ValueOfDataType(VariableRowValue(eVariables->topLevelItem(i)), v->DataType()));
    }
}

bool EditProjectVariables(TFlowProject* project, QWidget* parent) {
    TProjectVariablesForm form(project, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.ListToProject();
    return true;
}
