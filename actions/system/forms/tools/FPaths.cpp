/*
 * Splits a ";" string into list lines, lets the user change them through a single edit box, and
 * joins them again when the dialog is accepted. Execute runs the whole cycle: SetPaths, exec, then
 * Paths. Moving to a line copies it into the box, and changing the box enables the buttons that
 * write it back to the list. m_filling is raised while the code itself changes the list, so that
 * those changes don't reach ListBox1Click and overwrite the box.
 */
#include "FPaths.h"

#include "core/qzStringUtils.h"
#include "core/qzTranslate.h"
#include "flow/forms/DMFlow.h"
#include "ui/qzWindowUtils.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TDirectoriesForm::TDirectoriesForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DirectoriesForm"));
    setWindowTitle(TranslateText(QStringLiteral("Directories")));
    auto* layout = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(this);
    layout->addWidget(GroupBox1);
    auto* grid = new QGridLayout(GroupBox1);
    ListBox1 = new QListWidget(GroupBox1);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    grid->addWidget(ListBox1, 0, 0, 1, 4);
    ePath = new QLineEdit(GroupBox1);
    ePath->setObjectName(QStringLiteral("ePath"));
    AttachEditorsPopup(ePath);
    grid->addWidget(ePath, 1, 0, 1, 3);
    btnBrowse = new QPushButton(QStringLiteral("..."), GroupBox1);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setAutoDefault(false);
    grid->addWidget(btnBrowse, 1, 3);
    // These three buttons start disabled and are switched on by the handlers once there is a text
    // or a line to act on. Auto-default is off so that Enter still goes to OK after one of them
    // had the focus.
    auto makeButton = [this, grid](const char* name, const char* caption, int column) {
        auto* b = new QPushButton(TranslateText(QString::fromLatin1(caption)), GroupBox1);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->setEnabled(false);
        grid->addWidget(b, 2, column);
        return b;
    };
    btnReplace = makeButton("btnReplace", "Replace", 0);
    btnAdd = makeButton("btnAdd", "Add", 1);
    btnDelete = makeButton("btnDelete", "Delete", 2);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnOk = new QPushButton(TranslateText(QStringLiteral("OK")), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(TranslateText(QStringLiteral("Cancel")), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // The signal also fires for setCurrentRow and for rows added or removed in code, hence the
    // m_filling test.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] {
        if (!m_filling)
            ListBox1Click();
    });
    connect(ePath, &QLineEdit::textChanged, this, &TDirectoriesForm::ePathChange);
    connect(btnBrowse, &QPushButton::clicked, this, &TDirectoriesForm::btnBrowseClick);
    connect(btnAdd, &QPushButton::clicked, this, &TDirectoriesForm::btnAddClick);
    connect(btnReplace, &QPushButton::clicked, this, &TDirectoriesForm::btnReplaceClick);
    connect(btnDelete, &QPushButton::clicked, this, &TDirectoriesForm::btnDeleteClick);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Both tests are needed: a list widget can have a current row that isn't selected.
bool TDirectoriesForm::HasSelection() const {
    return ListBox1->currentRow() >= 0 && !ListBox1->selectedItems().isEmpty();
}

void TDirectoriesForm::SetPaths(const QString& paths) {
    m_filling = true;
    ListBox1->clear();
    const int n = ItemCount(paths, QLatin1Char(';'));
    for (int i = 0; i < n; ++i)
        ListBox1->addItem(ItemAt(paths, QLatin1Char(';'), i));
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    m_filling = false;
    // Set by hand, because the handler that normally does this was held back by m_filling.
    btnDelete->setEnabled(HasSelection());
}

QString TDirectoriesForm::Paths() const {
    QStringList lines;
    for (int i = 0; i < ListBox1->count(); ++i)
        lines << ListBox1->item(i)->text();
    return lines.join(QLatin1Char(';'));
}

bool TDirectoriesForm::Execute(QWidget* parent, QString& paths) {
    TDirectoriesForm form(parent);
    form.SetPaths(paths);
    CenterWindow(&form);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Reached only after OK, so a cancelled dialog leaves the caller's string untouched.
    paths = form.Paths();
    return true;
}

void TDirectoriesForm::ListBox1Click() {
    const bool selected = HasSelection();
    // This must come before the buttons are set: setText can fire textChanged, and ePathChange
    // would then enable Add and Replace for a text that was merely copied from the list.
    ePath->setText(selected ? ListBox1->currentItem()->text() : QString());
    btnReplace->setEnabled(false);
    btnAdd->setEnabled(false);
    btnDelete->setEnabled(selected);
}

// Runs for typed text and for a folder put in by btnBrowseClick alike, so both can be added at
// once.
void TDirectoriesForm::ePathChange() {
    btnAdd->setEnabled(true);
    btnReplace->setEnabled(HasSelection());
}

void TDirectoriesForm::btnBrowseClick() {
    ePath->setText(SelectFolder(ePath->text()));
}

void TDirectoriesForm::btnAddClick() {
    m_filling = true;
    ListBox1->addItem(ePath->text());
    ListBox1->setCurrentRow(ListBox1->count() - 1);
    m_filling = false;
    btnDelete->setEnabled(true);
}

void TDirectoriesForm::btnReplaceClick() {
    if (HasSelection())
        ListBox1->currentItem()->setText(ePath->text());
}

void TDirectoriesForm::btnDeleteClick() {
    if (!HasSelection())
        return;
    m_filling = true;
    // takeItem hands the item over to the caller, so it has to be deleted here. Removing the
    // current row can make a neighbour current, which the next line undoes.
    delete ListBox1->takeItem(ListBox1->currentRow());
    ListBox1->setCurrentRow(-1);
    m_filling = false;
    // Nothing is selected any more: nothing to delete or replace.
    btnDelete->setEnabled(false);
    btnReplace->setEnabled(false);
}
