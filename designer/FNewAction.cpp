/*
 * Lets the user pick one registered action from a filterable two-level tree. The constructor
 * copies each registry entry's answers into m_kinds, and FillTree rebuilds the tree from that
 * cache whenever the filter text changes. An action row carries its entry's address, through which
 * SelectedEntry finds the choice and SelectionChanged its hint. SelectNewAction runs the dialog
 * and returns the entry pointer, which comes from the registry and not from the form, so it does
 * not depend on the form's lifetime.
 */
#include "FNewAction.h"

#include "core/qzTranslate.h"
#include "flow/FlowAction.h"
#include "flow/FlowRegistry.h"
#include "flow/forms/DMFlow.h"
#include "ui/ImageList.h"
#include "ui/qzDialogButtons.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

constexpr int CategoryImage = 90;
// Set on action rows only; its absence on a category row is how EntryOf tells the two apart.
constexpr int EntryRole = Qt::UserRole;

} // namespace

TNewActionForm::TNewActionForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewActionForm"));
    setWindowTitle(QStringLiteral("New action"));
    resize(420, 480);
    auto* layout = new QVBoxLayout(this);
    auto* filterRow = new QHBoxLayout();
    auto* filterLabel = new QLabel(QStringLiteral("Filter:"), this);
    filterLabel->setObjectName(QStringLiteral("lblFilter"));
    eFilter = new QLineEdit(this);
    eFilter->setObjectName(QStringLiteral("eFilter"));
    filterLabel->setBuddy(eFilter);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(eFilter, 1);
    layout->addLayout(filterRow);

    eActions = new QTreeWidget(this);
    eActions->setObjectName(QStringLiteral("eActions"));
    eActions->setHeaderHidden(true);
    eActions->setColumnCount(1);
    eActions->setRootIsDecorated(true);
    eActions->setUniformRowHeights(true);
    eActions->setIconSize(QSize(16, 16));
    eActions->setStyleSheet(QStringLiteral("QTreeView::item { height: 20px; }"));
    layout->addWidget(eActions, 1);

    lblDescription = new QLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    lblDescription->setFrameShape(QFrame::StyledPanel);
    lblDescription->setMinimumHeight(48);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(lblDescription);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    AddOkCancelButtons(this, buttons, btnOk, btnCancel);
    layout->addLayout(buttons);

    // Each class answers its category, hint and picture from an instance; one per class is
    // made here and freed at once, not one per filter key.
    const TActionRegistry& registry = ActionRegistry();
    for (int i = 0; i < registry.Count(); ++i) {
        const TRegisteredFlowAction* entry = registry.Entry(i);
        std::unique_ptr<TFlowAction> sample(entry->Create());
        // An entry whose Create answers null is still listed, with an empty category, an empty
        // hint and image -1.
        m_kinds.append({registry.Caption(i), sample ? sample->GetCategory() : QString(),
                        sample ? sample->GetHint() : QString(),
                        sample ? sample->GetImageIndex() : -1, entry});
    }

    connect(eFilter, &QLineEdit::textChanged, this, &TNewActionForm::FillTree);
    connect(eActions, &QTreeWidget::currentItemChanged, this, &TNewActionForm::SelectionChanged);
    // A double click on a category row arrives here too; btnOkClick ignores it because such a row
    // has no entry.
    connect(eActions, &QTreeWidget::itemDoubleClicked, this, &TNewActionForm::btnOkClick);
    connect(btnOk, &QPushButton::clicked, this, &TNewActionForm::btnOkClick);
    // Lets eventFilter see the arrow keys typed in the filter, so the tree can be walked while the
    // focus stays in the edit.
    eFilter->installEventFilter(this);
    TranslateForm(this);
    // No textChanged has been raised yet, so the first fill is called directly; the empty filter
    // takes every kind.
    FillTree();
    eFilter->setFocus();
}

// Matches the filter as a case-blind substring of the caption alone, not of the category. With the
// captions "Send mail" and "Read file", the filter "MAIL" keeps the first, and only its category
// gets a row.
void TNewActionForm::FillTree() {
    const QString filter = eFilter->text().toUpper();
    // Pointers into m_kinds, valid because that list is filled in the constructor and not changed
    // afterwards.
    QList<const TKind*> taken;
    for (const TKind& kind : m_kinds)
        if (filter.isEmpty() || kind.Caption.toUpper().contains(filter))
            taken << &kind;

    // Categories first appear where their first action does; both levels are then sorted by
    // exact character codes.
    QStringList categories;
    for (const TKind* kind : taken)
        if (!categories.contains(kind->Category))
            categories << kind->Category;
    std::sort(categories.begin(), categories.end());
    // By character code "Zip" (Z is 90) comes before "archive" (a is 97). The stable sort keeps
    // equal captions in registry order.
    std::stable_sort(taken.begin(), taken.end(),
                     [](const TKind* a, const TKind* b) { return a->Caption < b->Caption; });

    TImageList* images = GetActionImages();
    eActions->setUpdatesEnabled(false);
    // Clearing the tree would otherwise raise currentItemChanged in the middle of the refill. The
    // blocker lasts until the method returns, which is why SelectionChanged is called by hand at
    // the end.
    const QSignalBlocker blocker(eActions);
    eActions->clear();
    for (const QString& category : categories) {
        auto* categoryRow = new QTreeWidgetItem(eActions, {category});
        categoryRow->setIcon(0, images->Icon(CategoryImage));
        // The list is already sorted by caption, so picking out one category's kinds in passing
        // keeps its rows sorted.
        for (const TKind* kind : taken) {
            if (kind->Category != category)
                continue;
            auto* row = new QTreeWidgetItem(categoryRow, {kind->Caption});
            row->setIcon(0, images->Icon(kind->ImageIndex));
            // The address travels as a quintptr, and EntryOf must read it back as the same type.
            row->setData(0, EntryRole, QVariant::fromValue(quintptr(kind->Entry)));
        }
    }
    eActions->expandAll();
    eActions->setUpdatesEnabled(true);
    // The selection went with the old rows.
    SelectionChanged();
}

// A row without EntryRole data yields an invalid variant, which converts to 0 and so to a null
// entry. A null row gives null as well.
const TRegisteredFlowAction* TNewActionForm::EntryOf(const QTreeWidgetItem* row) {
    return row ? reinterpret_cast<const TRegisteredFlowAction*>(
                     row->data(0, EntryRole).value<quintptr>())
               : nullptr;
}

const TRegisteredFlowAction* TNewActionForm::SelectedEntry() const {
    return EntryOf(eActions->currentItem());
}

// Looks the hint up by entry address, since captions may repeat. A category row or an empty
// selection leaves the hint empty and so clears the label.
void TNewActionForm::SelectionChanged() {
    const TRegisteredFlowAction* entry = SelectedEntry();
    QString hint;
    for (const TKind& kind : m_kinds)
        if (entry && kind.Entry == entry)
            hint = kind.Hint;
    lblDescription->setText(hint);
}

// Null is an ordinary argument: eventFilter passes it when the tree is empty or the current row is
// already the first or last one. The selection then stays as it is.
void TNewActionForm::SelectRow(QTreeWidgetItem* row) {
    if (!row)
        return;
    eActions->setCurrentItem(row);
    eActions->scrollToItem(row);
}

bool TNewActionForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == eFilter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // After a refill there is no current row, so the first Up or Down lands on the first
            // category and the next Down on its first action. The steps follow the visible rows,
            // categories included.
            QTreeWidgetItem* current = eActions->currentItem();
            if (!current)
                SelectRow(eActions->topLevelItem(0));
            else
                SelectRow(key == Qt::Key_Up ? eActions->itemAbove(current)
                                            : eActions->itemBelow(current));
            // Reports the key as handled even when no row could be selected, so the edit does not
            // act on it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TNewActionForm::btnOkClick() {
    if (SelectedEntry())
        accept();
}

// The selection is read while the form still exists. btnOkClick accepts only with an action row
// selected, so it never closes the dialog with a null entry.
const TRegisteredFlowAction* SelectNewAction(QWidget* parent) {
    TNewActionForm form(parent);
    return form.exec() == QDialog::Accepted ? form.SelectedEntry() : nullptr;
}
