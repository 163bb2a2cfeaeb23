#pragma once

// The designer's action tree as a model over the project itself: a row is an action, its
// children are the rows of the action's child list, in that list's order. Nothing is copied,
// so the tree and the project cannot disagree; every change of the structure goes through
// this model, which changes the child lists and tells the views.

#include "flow/FlowAction.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>

class TFlowProject;

class TActionTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Columns in the order shown: the gutter of marks, the name, the enabled box, the status.
    enum : int { colMarker, colName, colEnabled, colStatus, colCount };
    // Where a drop lands relative to its target row.
    enum TDropPlace { dpAbove, dpBelow, dpOnto };

    explicit TActionTreeModel(QObject* parent = nullptr);

    TFlowProject* Project() const { return m_project; }
    // Shows another project (nullptr: none); the model never owns it.
    void SetProject(TFlowProject* project);

    TFlowAction* ActionAt(const QModelIndex& index) const;
    QModelIndex IndexOf(const TFlowObject* action, int column = colName) const;
    // The parent of a row's action: the project for a top-level row.
    TFlowObject* ParentOf(const QModelIndex& index) const;

    // Structure changes; each keeps the views in step.
    void Insert(TFlowObject* parent, int position, TFlowAction* action);
    // Takes the action out of its parent; the caller owns it afterwards.
    void Remove(TFlowAction* action);
    // Moves the actions, in their order, to position in parent (their places counted before
    // they leave). Views keep their expanded and selected rows.
    void Move(const QList<TFlowAction*>& actions, TFlowObject* parent, int position);
    // The drop rules of the tree: onto a container (appended to its children), above or below
    // any row; never onto or into a moved action itself. False: nothing was changed.
    bool CanDrop(const QList<TFlowAction*>& actions, TFlowAction* target, TDropPlace place) const;
    bool Drop(const QList<TFlowAction*>& actions, TFlowAction* target, TDropPlace place);
    // Of a selection, the actions that are not inside another selected one, in tree order.
    static QList<TFlowAction*> Outermost(const QList<TFlowAction*>& actions);

    // Repaints a row (its text, marks and status may have changed).
    void Refresh(const TFlowAction* action);
    void RefreshAll();

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

Q_SIGNALS:
    // A drop moved these actions; the window selects them and marks the project modified.
    void ActionsDropped(const QList<TFlowAction*>& actions);

private:
    int RowOf(const TFlowObject* action) const;
    // The dragged actions of a drag that started in this model; empty for any other data.
    QList<TFlowAction*> DraggedActions(const QMimeData* data) const;
    // Turns a view's drop (row in parent, or onto parent when row is -1) into target and place.
    bool DropTarget(int row, const QModelIndex& parent, TFlowAction*& target,
                    TDropPlace& place) const;

    TFlowProject* m_project = nullptr;
    // Row numbers of parents, filled on demand and forgotten at every change of the structure
    // (finding a parent's row in a long list is a search).
    mutable QHash<const TFlowObject*, int> m_rows;
};
