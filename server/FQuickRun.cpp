/*
 * Shows the triggers whose display names contain the typed text and fires the chosen one. The
 * first show restores the window's placement and fills the list, and each change of the text
 * rebuilds it. Keys of both controls pass through the event filter to HandleKey, and Enter or a
 * double-click ends in RunSelected, which closes the window. TriggerList has to be set before the
 * window is shown, as a null one leaves the list empty.
 */
#include "FQuickRun.h"

#include "FNewTrigger.h"
#include "FlowServerClasses.h"
#include "core/qzExceptions.h"
#include "core/qzIniUtils.h"
#include "core/qzInteraction.h"
#include "core/qzLog.h"
#include "core/qzTranslate.h"
#include "ui/qzWindowUtils.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

constexpr int TriggerRole = Qt::UserRole;

QString UserIni() {
    return GetUserIniFileName(QStringLiteral("OrvaneFlow"));
}

} // namespace

TQuickRunForm::TQuickRunForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("QuickRunForm"));
    setWindowTitle(QStringLiteral("OrvaneFlow Quick Run"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Deletion is deferred until control returns to the event loop, so RunSelected can still
    // return after its close(). The form has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    layout->addWidget(Edit1);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setUniformItemSizes(true);
    ListBox1->setItemDelegate(new TFilteredItemDelegate(Edit1, ListBox1));
    layout->addWidget(ListBox1, 1);
    resize(334, 206);

    for (QObject* control : {static_cast<QObject*>(Edit1), static_cast<QObject*>(ListBox1)})
        control->installEventFilter(this);
    connect(Edit1, &QLineEdit::textChanged, this, &TQuickRunForm::FillList);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TQuickRunForm::RunSelected);
    TranslateForm(this);
}

void TQuickRunForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A hidden window can be shown again; the flag keeps a later show from moving it back to the
    // stored placement.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TQuickRunForm::FormShow() {
    LoadFormPlacement(this, UserIni());
    FillList();
    Edit1->setFocus();
}

void TQuickRunForm::closeEvent(QCloseEvent* event) {
    SaveFormPlacement(this, UserIni());
    QDialog::closeEvent(event);
}

void TQuickRunForm::FillList() {
    ListBox1->clear();
    if (!TriggerList)
        return;
    const QString filter = Edit1->text().toUpper();
    // Held over the whole loop, because an index checked against Count must still be valid in
    // GetTrigger.
    QMutexLocker guard(&TriggerList->Lock());
    for (int i = 0; i < TriggerList->Count(); ++i) {
        TFlowTrigger* trigger = TriggerList->GetTrigger(i);
        const QString name = trigger->DisplayName();
        if (!filter.isEmpty() && !name.toUpper().contains(filter))
            continue;
        QString text = name;
        if (!trigger->Description().isEmpty())
            text += QStringLiteral(" - ") + trigger->Description();
        // Passing the list as parent appends the item and gives the list ownership, so clear()
        // deletes it.
        auto* item = new QListWidgetItem(text, ListBox1);
        item->setSizeHint(QSize(0, 22));
        item->setData(TriggerRole, QVariant::fromValue(static_cast<QObject*>(trigger)));
        item->setData(TFilteredItemDelegate::ImageRole, trigger->GetImageIndex());
        // The filter is tested against the name alone, so the bold match must not be looked for in
        // the description that follows it.
        item->setData(TFilteredItemDelegate::MatchTextRole, name);
    }
    // Enter directly after typing then runs the first match.
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
}

TFlowTrigger* TQuickRunForm::SelectedTrigger() const {
    QListWidgetItem* item = ListBox1->currentItem();
    // The current item of a list can be unselected, and such an entry must not run.
    if (!item || !item->isSelected())
        return nullptr;
    return qobject_cast<TFlowTrigger*>(item->data(TriggerRole).value<QObject*>());
}

void TQuickRunForm::RunSelected() {
    TFlowTrigger* trigger = SelectedTrigger();
    if (!trigger)
        return;
    Log().Write(QStringLiteral("OrvaneFlow"),
                QStringLiteral("Run trigger %1.").arg(trigger->DisplayName()));
    try {
        TTriggerThread* thread = trigger->CreateThread();
        thread->SetSuffix(QString());
        trigger->Fire(thread);
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
    close();
}

bool TQuickRunForm::HandleKey(QObject* source, int key) {
    Log().Write(QStringLiteral("OrvaneFlow"),
                QStringLiteral("QuickRunForm key %1 pressed").arg(key));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        RunSelected();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (source == Edit1 && ListBox1->count() > 0) {
            // The row stops at both ends: with 5 entries, Up from row 0 gives -1 and stays at 0,
            // Down from row 4 gives 5 and stays at 4.
            const int row = ListBox1->currentRow() + (key == Qt::Key_Up ? -1 : 1);
            ListBox1->setCurrentRow(qBound(0, row, ListBox1->count() - 1));
            return true;
        }
        // Left unhandled, an arrow key pressed in the list moves its selection in the usual way.
        return false;
    default:
        return false;
    }
}

bool TQuickRunForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == Edit1 || watched == ListBox1))
        return HandleKey(watched, static_cast<QKeyEvent*>(event)->key()) ||
               QDialog::eventFilter(watched, event);
    return QDialog::eventFilter(watched, event);
}
