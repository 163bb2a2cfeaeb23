/*
 * A list whose rows can be moved by dragging or by calls, shown as hints and edited in place. Both
 * ways of moving end in MoveItem, which tells the host through OnReorder. The mouse handlers drive
 * the hints, with m_hintItem holding the row now shown or -1. EditItem lays one reusable line edit
 * over the current row, and eventFilter ends that edit.
 */
#include "qzListBox.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolTip>

TqzListBox::TqzListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Without tracking, move events come only while a button is held, and hints would not follow
    // the pointer.
    setMouseTracking(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { HideHint(); });
}

void TqzListBox::SetDragDropReorder(bool value) {
    m_dragDropReorder = value;
    setDragEnabled(value);
    setAcceptDrops(value);
    setDragDropMode(value ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
}

void TqzListBox::focusInEvent(QFocusEvent* event) {
    // Taken at each gain of focus, so a base colour changed in the meantime is the one restored.
    m_oldColor = palette().color(QPalette::Base);
    QPalette p = palette();
    p.setColor(QPalette::Base, ColorOnFocus);
    setPalette(p);
    QListWidget::focusInEvent(event);
}

void TqzListBox::focusOutEvent(QFocusEvent* event) {
    if (m_oldColor.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::Base, m_oldColor);
        setPalette(p);
    }
    QListWidget::focusOutEvent(event);
}

// The target is the row's final index, because the item is taken out before it is inserted: in A B
// C D a move from 0 to 2 gives B C A D. Rows out of range or equal change nothing and do not call
// OnReorder.
void TqzListBox::MoveItem(int from, int to) {
    if (from < 0 || to < 0 || from >= count() || to >= count() || from == to)
        return;
    QListWidgetItem* item = takeItem(from);
    insertItem(to, item);
    clearSelection();
    setCurrentRow(to);
    if (OnReorder)
        OnReorder(from, to);
}

void TqzListBox::MoveItemUp() {
    if (currentRow() > 0)
        MoveItem(currentRow(), currentRow() - 1);
}

void TqzListBox::MoveItemDown() {
    if (currentRow() >= 0 && currentRow() < count() - 1)
        MoveItem(currentRow(), currentRow() + 1);
}

QString TqzListBox::HintFor(int index) const {
    if (index < 0 || index >= count())
        return {};
    QString text = item(index)->text();
    // The host may replace the text before it is measured; an empty result means no hint.
    if (OnGetHintText)
        OnGetHintText(index, text);
    const QFontMetrics fm(font());
    // Text that fits needs no hint. With a viewport of 200 and a space 4 wide, a text of 196 gives
    // none and one of 197 does.
    if (!AlwaysShowHint &&
        fm.horizontalAdvance(text) <= viewport()->width() - fm.horizontalAdvance(QLatin1Char(' ')))
        return {};
    return text;
}

void TqzListBox::ShowHint(int index) {
    // Stops the hint from being shown anew at each small move within its row.
    if (index == m_hintItem)
        return;
    const QString text = HintFor(index);
    if (text.isEmpty()) {
        HideHint();
        return;
    }
    m_hintItem = index;
    const QRect r = visualItemRect(item(index));
    QToolTip::showText(viewport()->mapToGlobal(r.topLeft() + QPoint(-1, -3)), text, this);
}

void TqzListBox::HideHint() {
    m_hintItem = -1;
    QToolTip::hideText();
}

void TqzListBox::mouseMoveEvent(QMouseEvent* event) {
    if (HintForLongStrings) {
        const int row = indexAt(event->position().toPoint()).row();
        // The row pressed last gets no hint while the pointer stays on it.
        if (row >= 0 && row != m_selectedItem)
            ShowHint(row);
        else if (row < 0)
            HideHint();
    }
    QListWidget::mouseMoveEvent(event);
}

void TqzListBox::mousePressEvent(QMouseEvent* event) {
    HideHint();
    m_selectedItem = indexAt(event->position().toPoint()).row();
    QListWidget::mousePressEvent(event);
}

void TqzListBox::leaveEvent(QEvent* event) {
    HideHint();
    if (OnMouseLeave)
        OnMouseLeave();
    QListWidget::leaveEvent(event);
}

void TqzListBox::dragMoveEvent(QDragMoveEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int row = indexAt(pos).row();
    if (!m_dragDropReorder || event->source() != this || row < 0 || row == currentRow()) {
        event->ignore();
        return;
    }
    // Near an edge the list scrolls a line so that far lines can be reached.
    if (pos.y() > viewport()->height() - 10)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    else if (pos.y() < 10 && verticalScrollBar()->value() > 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    event->acceptProposedAction();
}

void TqzListBox::dropEvent(QDropEvent* event) {
    const int row = indexAt(event->position().toPoint()).row();
    // With the action set to ignore, the view does not remove the dragged row itself after the
    // drop; MoveItem alone changes the list.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (m_dragDropReorder && event->source() == this && row >= 0)
        MoveItem(currentRow(), row);
}

void TqzListBox::EditItem() {
    const int row = currentRow();
    if (row < 0)
        return;
    if (!m_edit) {
        m_edit = new QLineEdit(viewport());
        m_edit->setFrame(true);
        m_edit->installEventFilter(this);
    }
    // Kept apart from the current row, which may change before the edit ends.
    m_editRow = row;
    m_edit->setGeometry(visualItemRect(item(row)));
    m_edit->setText(item(row)->text());
    m_edit->show();
    m_edit->setFocus();
}

bool TqzListBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The list may have become shorter during the edit, so the row is checked again.
                if (m_editRow >= 0 && m_editRow < count())
                    item(m_editRow)->setText(m_edit->text());
                m_edit->hide();
                setFocus();
                return true;
            }
            if (key == Qt::Key_Escape) {
                m_edit->hide();
                setFocus();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Losing the focus drops the typed text; only Return or Enter stores it, and does so
            // before hiding the edit.
            m_edit->hide();
        }
    }
    return QListWidget::eventFilter(watched, event);
}
