/*
 * Keeps a tree widget and a TMenuItem hierarchy in step while the user adds, deletes and selects
 * items. TMenuItemsProperty::Edit opens the window and remembers it in OpenDesigner; each tree
 * node carries a pointer to its item, which ItemOf reads back. Additions go through NewItem, which
 * makes item and node together, and deletions remove both. The designer interface may be null, and
 * is then simply not told of changes.
 */
#include "qzMenuDesigner.h"

#include <QAction>
#include <QCloseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The QPointer turns null by itself when the form is deleted, so Current never returns a dead
// window.
QPointer<TMenuDesignerForm>& OpenDesigner() {
    static QPointer<TMenuDesignerForm> designer;
    return designer;
}

// Removes the first ampersand only: "&File" shows as "File" and "Save && Exit" as "Save & Exit".
QString NodeText(const QString& caption) {
    QString s = caption;
    const int amp = s.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        s.remove(amp, 1);
    return s;
}

constexpr int ItemRole = Qt::UserRole + 1;
} // namespace

// Leaves the parent's list first, so that no pointer to the dead item stays there.
TMenuItem::~TMenuItem() {
    if (m_parent)
        m_parent->m_items.removeAll(this);
    // an item takes its sub-items with it, as menus do
    const QList<TMenuItem*> children = m_items;
    // The loop runs over a copy, and each child's parent is cleared before the delete; otherwise
    // the child's destructor would reach back into this item's list.
    m_items.clear();
    for (TMenuItem* child : children) {
        child->m_parent = nullptr;
        delete child;
    }
}

// An item sits in one list at most: it leaves its old parent before it joins the new one. QObject
// ownership does not change here.
void TMenuItem::Add(TMenuItem* item) {
    if (item->m_parent)
        item->m_parent->Remove(item);
    item->m_parent = this;
    m_items.append(item);
}

// Only unlinks the item; deleting it is left to the caller or its owner.
void TMenuItem::Remove(TMenuItem* item) {
    m_items.removeAll(item);
    item->m_parent = nullptr;
}

TMenu::TMenu(QObject* owner) : TComponent(owner), m_items(new TMenuItem(this)) {}

void TMenuItemsProperty::Edit() {
    auto* menu = qobject_cast<TMenu*>(GetComponent(0));
    if (!menu)
        return;
    // The previous designer goes before the new one is made, which keeps it to one window.
    // Deleting a null pointer when none is open does nothing.
    delete OpenDesigner().data();
    auto* form = new TMenuDesignerForm(menu, Designer());
    OpenDesigner() = form;
    if (Designer())
        Designer()->EditorOpened(form);
    form->show();
}

TMenuDesignerForm::TMenuDesignerForm(TMenu* menu, IPropEditorDesigner* designer)
    : Menu(menu), Designer(designer) {
    setWindowTitle((menu->parent() ? menu->parent()->objectName() : QString()) + QLatin1Char('.') +
                   menu->objectName());
    Tree = new QTreeWidget(this);
    Tree->setHeaderHidden(true);
    Tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto addAction = [this](const QString& text, const QKeySequence& key,
                            void (TMenuDesignerForm::*run)()) {
        auto* a = new QAction(text, Tree);
        a->setShortcut(key);
        // The keys work only while the tree itself has the focus, so Delete or Insert typed
        // elsewhere is not caught.
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, run);
        Tree->addAction(a);
    };
    addAction(QStringLiteral("New menu"), QKeySequence(Qt::Key_Insert),
              &TMenuDesignerForm::NewMenu);
    addAction(QStringLiteral("New submenu"), QKeySequence(Qt::SHIFT | Qt::Key_Insert),
              &TMenuDesignerForm::NewSubmenu);
    addAction(QStringLiteral("Delete"), QKeySequence(Qt::Key_Delete),
              &TMenuDesignerForm::DeleteItem);
    connect(Tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
        if (this->Designer && ItemOf(node))
            this->Designer->SelectObject(ItemOf(node));
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tree);
    resize(260, 320);
    for (int i = 0; i < menu->Items()->Count(); ++i)
        AddNodes(nullptr, menu->Items()->Items(i));
    Tree->expandAll();
    // removing the edited menu closes its designer
    connect(menu, &QObject::destroyed, this, &QWidget::close);
}

TMenuDesignerForm::~TMenuDesignerForm() = default;

TMenuDesignerForm* TMenuDesignerForm::Current() {
    return OpenDesigner().data();
}

void TMenuDesignerForm::AddNodes(QTreeWidgetItem* parentNode, TMenuItem* item) {
    auto* node = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(Tree);
    node->setText(0, NodeText(item->Caption()));
    // Stored as QObject*, the same type ItemOf asks the variant for; a different pointer type here
    // would have to be changed there too.
    node->setData(0, ItemRole, QVariant::fromValue<QObject*>(item));
    for (int i = 0; i < item->Count(); ++i)
        AddNodes(node, item->Items(i));
}

TMenuItem* TMenuDesignerForm::ItemOf(QTreeWidgetItem* node) const {
    return node ? qobject_cast<TMenuItem*>(node->data(0, ItemRole).value<QObject*>()) : nullptr;
}

TMenuItem* TMenuDesignerForm::NewItem(TMenuItem* parent, QTreeWidgetItem* parentNode) {
    // The new item belongs to the menu's own owner, or to the menu when it has none. Parent only
    // lists it.
    auto* item = new TMenuItem(Menu->parent() ? Menu->parent() : Menu.data());
    item->SetCaption(QStringLiteral("Menu item"));
    if (Designer)
        item->SetName(Designer->UniqueName(QStringLiteral("MenuItem")));
    parent->Add(item);
    if (Designer)
        Designer->NotifyComponentsChanged();
    auto* node = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(Tree);
    node->setText(0, QStringLiteral("MenuItem"));
    node->setData(0, ItemRole, QVariant::fromValue<QObject*>(item));
    Tree->setCurrentItem(node);
    return item;
}

void TMenuDesignerForm::NewMenu() {
    if (!Menu)
        return;
    QTreeWidgetItem* selected = Tree->currentItem();
    TMenuItem* item = ItemOf(selected);
    // A top-level item's parent is the menu's root, which has no node; selected->parent() is then
    // null and NewItem adds a top-level node, so both sides agree.
    if (item && item->Parent())
        NewItem(item->Parent(), selected->parent());
    else
        NewItem(Menu->Items(), nullptr);
}

void TMenuDesignerForm::NewSubmenu() {
    QTreeWidgetItem* selected = Tree->currentItem();
    TMenuItem* item = ItemOf(selected);
    if (!Menu || !item)
        return;
    NewItem(item, selected);
    selected->setExpanded(true);
}

void TMenuDesignerForm::DeleteItem() {
    QTreeWidgetItem* selected = Tree->currentItem();
    if (!selected)
        return;
    // The item goes first because ItemOf reads it from the node. Its destructor deletes the
    // sub-items, and deleting the node deletes the child nodes, so both trees lose the same
    // branch.
    delete ItemOf(selected);
    delete selected;
    if (Designer)
        Designer->NotifyComponentsChanged();
}

// Refreshes captions only; nodes are neither added nor removed. The stack visits the nodes in no
// useful order, which is fine as each is updated on its own.
void TMenuDesignerForm::Change() {
    if (!isVisible())
        return;
    QList<QTreeWidgetItem*> stack;
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        stack << Tree->topLevelItem(i);
    while (!stack.isEmpty()) {
        QTreeWidgetItem* node = stack.takeLast();
        if (TMenuItem* item = ItemOf(node))
            node->setText(0, NodeText(item->Caption()));
        for (int i = 0; i < node->childCount(); ++i)
            stack << node->child(i);
    }
}

void TMenuDesignerForm::showEvent(QShowEvent* event) {
    TqzEditorForm::showEvent(event);
    // Gives the keyboard commands a starting node when nothing is selected yet.
    if (Tree->topLevelItemCount() > 0 && !Tree->currentItem())
        Tree->setCurrentItem(Tree->topLevelItem(0));
}

void TMenuDesignerForm::closeEvent(QCloseEvent* event) {
    if (Designer)
        Designer->EditorClosed();
    TqzEditorForm::closeEvent(event);
}
