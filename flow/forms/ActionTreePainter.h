#pragma once

// The cells of the action trees (designer and windowed runner) that are drawn rather than
// shown as text: the gutter with the breakpoint and current-action marks, the enabled box and
// the status. Columns in the order marker, name, enabled, status; every cell finds its
// action under Qt::UserRole of the name column.

#include <QStyledItemDelegate>

#include <functional>

class TFlowAction;
class TFlowProject;

class TActionCellPainter : public QStyledItemDelegate {
public:
    enum : int { colMarker, colName, colEnabled, colStatus };

    // project: the project shown, asked at every paint (it changes with New and Open).
    TActionCellPainter(QWidget* view, std::function<const TFlowProject*()> project);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    static TFlowAction* ActionOf(const QModelIndex& index);

private:
    QWidget* m_view;
    std::function<const TFlowProject*()> m_project;
};
