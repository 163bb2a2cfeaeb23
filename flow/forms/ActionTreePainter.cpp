/*
 * Draws the marker, enabled and status cells by hand and leaves the name cell, and rows without an
 * action, to the standard delegate. Each paint looks up its action afresh through the row's name
 * cell, so the delegate keeps no state about rows.
 */
#include "ActionTreePainter.h"

#include "flow/FlowProject.h"

#include <QApplication>
#include <QPainter>

TActionCellPainter::TActionCellPainter(QWidget* view, std::function<const TFlowProject*()> project)
    : QStyledItemDelegate(view), m_view(view), m_project(std::move(project)) {}

// The pointer travels as void*, so the model must store it converted from TFlowAction*; the cast
// back adjusts nothing. An invalid index or a cell without data gives null.
TFlowAction* TActionCellPainter::ActionOf(const QModelIndex& index) {
    return static_cast<TFlowAction*>(
        index.siblingAtColumn(colName).data(Qt::UserRole).value<void*>());
}

void TActionCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    TFlowAction* action = ActionOf(index);
    if (!action || index.column() == colName) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect cell = option.rect;
    // The painter is shared with other cells, so the brush, pen and antialiasing set below must be
    // undone by the restore at the end.
    painter->save();
    switch (index.column()) {
    case colMarker: {
        painter->fillRect(cell, QColor(0xC0, 0xC0, 0xC0));
        const TFlowProject* project = m_project ? m_project() : nullptr;
        painter->setRenderHint(QPainter::Antialiasing);
        // Leaves about 3 pixels around the mark: a cell of 24 by 20 at the origin gives size 14
        // and a top left corner at (4, 2).
        const int size = qMin(cell.width(), cell.height()) - 6;
        const QRect mark(cell.center().x() - size / 2, cell.center().y() - size / 2, size, size);
        if (action->BreakPoint()) {
            painter->setBrush(Qt::red);
            painter->setPen(Qt::darkRed);
            painter->drawEllipse(mark);
        }
        // Drawn after the red disc, so the arrow stays visible when the run is paused on a
        // breakpoint.
        if (project && project->Busy() && project->DebugState() == dcPaused &&
            project->PausedAt() == action) {
            const QPolygon arrow({QPoint(mark.left(), mark.top()),
                                  QPoint(mark.right(), mark.center().y()),
                                  QPoint(mark.left(), mark.bottom())});
            painter->setBrush(Qt::green);
            painter->setPen(Qt::darkGreen);
            painter->drawPolygon(arrow);
        }
        break;
    }
    case colEnabled: {
        QStyleOptionButton box;
        const int size = 14;
        box.rect = QRect(cell.center().x() - size / 2, cell.center().y() - size / 2, size, size);
        box.state =
            QStyle::State_Enabled | (action->Enabled() ? QStyle::State_On : QStyle::State_Off);
        QStyle* style = m_view ? m_view->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, m_view);
        break;
    }
    case colStatus:
        action->PaintStatus(painter, cell);
        break;
    }
    painter->restore();
}
