/*
 * Keeps a QListWidget and a TCollection in step: row i of the list stands for item i of the
 * collection, and the commands change the collection first and then the matching row, so no refill
 * is needed. Forms enter a shared list on construction and leave it on destruction, which is how
 * Edit finds a window to reuse. Changes are reported to the designer, and a click or the
 * activation of the window tells it which item to select.
 */
#include "qzCollectionEditor.h"

#include "stream/qzComponent.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
QList<QPointer<TCollectionEditorForm>>& Editors() {
    static QList<QPointer<TCollectionEditorForm>> editors;
    return editors;
}
} // namespace

void TCollectionProperty::Edit() {
    QObject* component = GetComponent(0);
    // The match is by component alone; the property name is not compared. A form that is hidden
    // but still exists is found too, and show() brings it back.
    for (TCollectionEditorForm* open : TCollectionEditorForm::OpenEditors())
        if (open->FComponent == component) {
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
    // A value that is not a TCollection gives null here; the form then opens with an empty list
    // and its commands return at once.
    auto* collection = qobject_cast<TCollection*>(GetObjectValueAt(0));
    auto* form = new TCollectionEditorForm(component, GetName(), Designer(), collection);
    if (Designer())
        Designer()->EditorOpened(form);
    form->show();
}

TCollectionEditorForm::TCollectionEditorForm(QObject* component, const QString& propertyName,
                                             IPropEditorDesigner* designer, TCollection* collection)
    : FComponent(component), FProperty(propertyName), FCollection(collection), FDesigner(designer) {
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Editing ") + (component ? component->objectName() : QString()) +
                   QLatin1Char('.') + propertyName);
    auto* tools = new QToolBar(this);
    AddAction = tools->addAction(QStringLiteral("Add"), this, &TCollectionEditorForm::AddItem);
    DeleteAction =
        tools->addAction(QStringLiteral("Delete"), this, &TCollectionEditorForm::DeleteItem);
    UpAction = tools->addAction(QStringLiteral("Up"), this, &TCollectionEditorForm::MoveUp);
    DownAction = tools->addAction(QStringLiteral("Down"), this, &TCollectionEditorForm::MoveDown);
    m_list = new QListWidget(this);
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (FDesigner && FCollection)
            FDesigner->SelectItem(FCollection->Item(m_list->row(item)));
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tools);
    layout->addWidget(m_list);
    resize(240, 300);
    // removing the component closes its editor
    if (component)
        connect(component, &QObject::destroyed, this, &QWidget::close);
    Editors().append(this);
    // Comes last because it needs the list and, through UpdateButtons, the actions created above.
    FillItems();
}

TCollectionEditorForm::~TCollectionEditorForm() {
    Editors().removeAll(this);
}

QList<TCollectionEditorForm*> TCollectionEditorForm::OpenEditors() {
    QList<TCollectionEditorForm*> list;
    for (const auto& e : Editors())
        if (e)
            list << e.data();
    return list;
}

QString TCollectionEditorForm::DisplayName(const TCollectionItem* item) {
    // The first property with a non-empty text wins. A property the item does not have reads as an
    // empty text, so the search moves on and ends at the class name.
    for (const char* name : {"DisplayName", "Name", "Caption"}) {
        const QString text = item->property(name).toString();
        if (!text.isEmpty())
            return text;
    }
    return QString::fromLatin1(item->metaObject()->className());
}

void TCollectionEditorForm::FillItems() {
    m_list->clear();
    if (FCollection)
        for (int i = 0; i < FCollection->Count(); ++i)
            m_list->addItem(DisplayName(FCollection->Item(i)));
    UpdateButtons();
}

void TCollectionEditorForm::RefreshItems() {
    const int row = m_list->currentRow();
    FillItems();
    // Clearing the list lost the current row; it is set again unless the collection has become too
    // short for it.
    if (row >= 0 && row < m_list->count())
        m_list->setCurrentRow(row);
}

void TCollectionEditorForm::Change() {
    if (!FCollection)
        return;
    // Rewrites the texts in place, so the current row stays. The double bound covers a list and a
    // collection whose lengths differ for the moment.
    for (int i = 0; i < m_list->count() && i < FCollection->Count(); ++i)
        m_list->item(i)->setText(DisplayName(FCollection->Item(i)));
}

void TCollectionEditorForm::UpdateButtons() {
    // Up and Down stay enabled on the first and last row too; the slots check the row themselves.
    const bool any = FCollection && FCollection->Count() > 0;
    DeleteAction->setEnabled(any);
    UpAction->setEnabled(any);
    DownAction->setEnabled(any);
}

void TCollectionEditorForm::AddItem() {
    if (!FCollection)
        return;
    TCollectionItem* item = FCollection->AddItem();
    m_list->addItem(DisplayName(item));
    m_list->setCurrentRow(m_list->count() - 1);
    UpdateButtons();
    if (FDesigner)
        FDesigner->NotifyModified();
}

void TCollectionEditorForm::DeleteItem() {
    const int row = m_list->currentRow();
    if (!FCollection || row < 0 || row >= FCollection->Count())
        return;
    FCollection->Delete(row);
    // takeItem hands the row over to the caller, so it has to be deleted here.
    delete m_list->takeItem(row);
    UpdateButtons();
    if (FDesigner)
        FDesigner->NotifyModified();
}

void TCollectionEditorForm::MoveUp() {
    const int row = m_list->currentRow();
    if (!FCollection || row <= 0 || row >= FCollection->Count())
        return;
    FCollection->Move(row, row - 1);
    m_list->insertItem(row - 1, m_list->takeItem(row));
    m_list->setCurrentRow(row - 1);
    if (FDesigner)
        FDesigner->NotifyModified();
}

void TCollectionEditorForm::MoveDown() {
    const int row = m_list->currentRow();
    if (!FCollection || row < 0 || row >= FCollection->Count() - 1)
        return;
    FCollection->Move(row, row + 1);
    // The row is taken out before the insertion, so the index counts in the shortened list: moving
    // A down in A, B, C leaves B, C, and inserting at 1 gives B, A, C.
    m_list->insertItem(row + 1, m_list->takeItem(row));
    m_list->setCurrentRow(row + 1);
    if (FDesigner)
        FDesigner->NotifyModified();
}

void TCollectionEditorForm::closeEvent(QCloseEvent* event) {
    // When the form closes because the component was destroyed, FComponent is already null and
    // nothing is selected.
    if (FDesigner && FComponent)
        FDesigner->SelectObject(FComponent);
    QWidget::closeEvent(event);
}

void TCollectionEditorForm::changeEvent(QEvent* event) {
    // ActivationChange arrives on losing the focus as well; isActiveWindow() keeps the gain, when
    // the designer may meanwhile have another object selected.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && FDesigner && FCollection) {
        const int row = m_list->currentRow();
        if (row >= 0 && row < FCollection->Count())
            FDesigner->SelectItem(FCollection->Item(row));
    }
    QWidget::changeEvent(event);
}

bool TCollectionEditorForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Insert) {
            AddItem();
            return true;
        }
        if (key == Qt::Key_Delete) {
            DeleteItem();
            return true;
        }
    }
    return TqzEditorForm::eventFilter(watched, event);
}
