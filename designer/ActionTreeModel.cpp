/*
 * Presents a project's tree of actions to Qt views and carries out moves made by dragging. An
 * index carries the pointer to its action, and the project is the invisible root, which views know
 * as the invalid index. RowOf caches row numbers in m_rows, so whatever changes a child list must
 * clear that cache before an index is built again. A drag passes from mimeData through
 * DraggedActions and DropTarget to Drop, which filters with Outermost, checks with CanDrop and
 * lets Move change the lists. Insert, Remove and Move wrap their changes in the signals views
 * need.
 */
#include "ActionTreeModel.h"

#include "flow/FlowProject.h"
#include "flow/forms/DMFlow.h"
#include "ui/ImageList.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QSet>
#include <QWidget>

#include <functional>

namespace {

// Drags carry pointers, so they are only good inside the process that made them.
const char DragMimeType[] = "application/x-orvaneflow-actions";

qint64 ProcessToken() {
    return QCoreApplication::applicationPid();
}

// A node counts as inside itself, which lets CanDrop refuse the moved action as well as everything
// below it.
bool IsInside(const TFlowObject* node, const TFlowAction* ancestor) {
    for (const TFlowObject* n = node; n; n = n->Parent())
        if (n == ancestor)
            return true;
    return false;
}

} // namespace

TActionTreeModel::TActionTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void TActionTreeModel::SetProject(TFlowProject* project) {
    beginResetModel();
    m_project = project;
    // The cached rows belong to the old project and must go before views ask again at
    // endResetModel.
    m_rows.clear();
    endResetModel();
}

TFlowAction* TActionTreeModel::ActionAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TFlowAction*>(index.internalPointer()) : nullptr;
}

TFlowObject* TActionTreeModel::ParentOf(const QModelIndex& index) const {
    TFlowAction* action = ActionAt(index);
    return action ? action->Parent() : m_project;
}

// Gives -1 for an action without a parent or not found in its parent's list; IndexOf turns that
// into an invalid index.
int TActionTreeModel::RowOf(const TFlowObject* action) const {
    auto it = m_rows.constFind(action);
    if (it != m_rows.constEnd())
        return *it;
    const TFlowObject* parent = action->Parent();
    if (!parent)
        return -1;
    // One pass over the siblings remembers every one of them.
    const QList<TFlowAction*>& siblings = parent->GetActionList();
    int found = -1;
    for (int i = 0; i < siblings.size(); ++i) {
        m_rows.insert(siblings.at(i), i);
        if (siblings.at(i) == action)
            found = i;
    }
    return found;
}

QModelIndex TActionTreeModel::IndexOf(const TFlowObject* action, int column) const {
    // The project has no row of its own, so callers that pass it as a parent get the invalid index
    // that Qt takes for the root.
    if (!action || action == m_project || !m_project)
        return {};
    const int row = RowOf(action);
    if (row < 0)
        return {};
    return createIndex(row, column, const_cast<TFlowObject*>(action));
}

QModelIndex TActionTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const TFlowObject* node =
        parent.isValid() ? static_cast<TFlowObject*>(ActionAt(parent)) : m_project;
    if (!node || row < 0 || column < 0 || column >= colCount || row >= node->GetActionList().size())
        return {};
    return createIndex(row, column, node->GetActionList().at(row));
}

QModelIndex TActionTreeModel::parent(const QModelIndex& index) const {
    TFlowAction* action = ActionAt(index);
    if (!action || action->Parent() == m_project)
        return {};
    // Children hang under column 0 only, in step with rowCount, which reports no rows below the
    // other columns.
    return IndexOf(action->Parent(), 0);
}

int TActionTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const TFlowObject* node =
        parent.isValid() ? static_cast<TFlowObject*>(ActionAt(parent)) : m_project;
    return node ? int(node->GetActionList().size()) : 0;
}

int TActionTreeModel::columnCount(const QModelIndex&) const {
    return colCount;
}

QVariant TActionTreeModel::data(const QModelIndex& index, int role) const {
    TFlowAction* action = ActionAt(index);
    if (!action)
        return {};
    // The painters of the other columns find the row's action here.
    if (role == Qt::UserRole)
        return QVariant::fromValue<void*>(action);
    if (index.column() != colName)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        QString text = action->DisplayName();
        if (!action->Description().isEmpty())
            text += QStringLiteral(" - ") + action->Description();
        return text;
    }
    case Qt::DecorationRole:
        return GetActionImages()->Icon(action->GetImageIndex());
    case Qt::ToolTipRole:
        return action->GetDescription();
    default:
        return {};
    }
}

QVariant TActionTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case colName:
        return QStringLiteral("Name");
    case colEnabled:
        return QStringLiteral("Enabled");
    case colStatus:
        return QStringLiteral("Status");
    default:
        return QString();
    }
}

Qt::ItemFlags TActionTreeModel::flags(const QModelIndex& index) const {
    TFlowAction* action = ActionAt(index);
    if (!action)
        return Qt::ItemIsDropEnabled; // the top level takes drops above and below its rows
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (action->IsContainer())
        f |= Qt::ItemIsDropEnabled;
    return f;
}

void TActionTreeModel::Insert(TFlowObject* parent, int position, TFlowAction* action) {
    const int count = int(parent->GetActionList().size());
    // A position past the end becomes the end: with 3 children, 9 becomes 3. beginInsertRows must
    // announce the same number that InsertAction gets.
    position = qBound(0, position, count);
    const QModelIndex parentIndex = IndexOf(parent, 0);
    beginInsertRows(parentIndex, position, position);
    parent->InsertAction(position, action);
    // Cleared between the change and endInsertRows, because views may ask for indexes during that
    // call and would get the old rows.
    m_rows.clear();
    endInsertRows();
}

void TActionTreeModel::Remove(TFlowAction* action) {
    TFlowObject* parent = action->Parent();
    if (!parent)
        return;
    const int row = RowOf(action);
    beginRemoveRows(IndexOf(parent, 0), row, row);
    parent->RemoveAction(action);
    m_rows.clear();
    endRemoveRows();
}

void TActionTreeModel::Move(const QList<TFlowAction*>& actions, TFlowObject* parent, int position) {
    if (actions.isEmpty())
        return;
    // One layout change for the whole move: views map their expanded, selected and current
    // rows by action, so a move of many rows costs one pass, not one per row.
    Q_EMIT layoutAboutToBeChanged();
    // Read after the signal, since views may save further persistent indexes while handling it.
    // Action and column are noted because the row numbers inside these indexes are about to go
    // stale.
    const QModelIndexList before = persistentIndexList();
    QList<QPair<TFlowObject*, int>> keep;
    keep.reserve(before.size());
    for (const QModelIndex& i : before)
        keep.append({ActionAt(i), i.column()});

    // Places before the target position that the moved actions free shift it.
    int insertAt = position;
    // Moving A and C to position 3 in A B C D: both lie before 3, so insertAt becomes 1; the
    // removal leaves B D and the result is B A C D. All rows have to be counted before the first
    // removal shifts them.
    for (TFlowAction* a : actions)
        if (a->Parent() == parent && RowOf(a) < position)
            --insertAt;
    for (TFlowAction* a : actions) {
        a->Parent()->RemoveAction(a);
        m_rows.clear();
    }
    insertAt = qBound(0, insertAt, int(parent->GetActionList().size()));
    for (TFlowAction* a : actions)
        parent->InsertAction(insertAt++, a);
    m_rows.clear();

    QModelIndexList after;
    after.reserve(keep.size());
    // Pairs each old index with the new place of the same action, in the same order, as
    // changePersistentIndexList matches the two lists by position. The cache had to be cleared
    // first, or IndexOf would answer with old rows.
    for (const auto& k : keep)
        after.append(IndexOf(k.first, k.second));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

QList<TFlowAction*> TActionTreeModel::Outermost(const QList<TFlowAction*>& actions) {
    // One walk up from each action: a selection of many rows stays linear.
    const QSet<const TFlowObject*> chosen(actions.begin(), actions.end());
    QSet<const TFlowObject*> taken;
    QList<TFlowAction*> result;
    // Keeps the given order and drops repeats: from A, a child of A, B and A again it returns A
    // and B. Moving the child as well would take it out of A.
    for (TFlowAction* a : actions) {
        bool inner = false;
        for (const TFlowObject* n = a->Parent(); n && !inner; n = n->Parent())
            inner = chosen.contains(n);
        if (!inner && !taken.contains(a)) {
            taken.insert(a);
            result.append(a);
        }
    }
    return result;
}

bool TActionTreeModel::CanDrop(const QList<TFlowAction*>& actions, TFlowAction* target,
                               TDropPlace place) const {
    if (actions.isEmpty() || !m_project)
        return false;
    if (target && place == dpOnto && !target->IsContainer())
        return false;
    // Where the moved rows would land: onto a container means into it, else beside target.
    const TFlowObject* landing = !target ? m_project : place == dpOnto ? target : target->Parent();
    // Landing inside a moved action would cut that branch off from the tree. Dropping beside a
    // moved action passes, because landing is then its parent.
    for (TFlowAction* a : actions) {
        if (a == target && place == dpOnto)
            return false;
        if (IsInside(landing, a))
            return false;
    }
    return true;
}

bool TActionTreeModel::Drop(const QList<TFlowAction*>& dragged, TFlowAction* target,
                            TDropPlace place) {
    const QList<TFlowAction*> actions = Outermost(dragged);
    if (!CanDrop(actions, target, place))
        return false;
    if (!target) {
        Move(actions, m_project, int(m_project->GetActionList().size()));
    } else if (place == dpOnto) {
        Move(actions, target, int(target->GetActionList().size()));
    } else {
        // Beside a target that is itself moved: its place is kept by the first row left.
        TFlowObject* parent = target->Parent();
        // Counted while the dragged actions are still in place, as Move expects: dragging A below
        // B in A B C gives 2, which Move lowers to 1, so the order becomes B A C.
        int position = RowOf(target) + (place == dpBelow ? 1 : 0);
        Move(actions, parent, position);
    }
    // Sent after the move is complete, so a receiver sees the new order; it is sent also when the
    // rows end up where they were.
    Q_EMIT ActionsDropped(actions);
    return true;
}

QStringList TActionTreeModel::mimeTypes() const {
    return {QString::fromLatin1(DragMimeType)};
}

QMimeData* TActionTreeModel::mimeData(const QModelIndexList& indexes) const {
    QList<TFlowAction*> actions;
    // The selection can hold one index per cell, so a row may come several times; its action is
    // taken once.
    for (const QModelIndex& i : indexes)
        if (TFlowAction* a = ActionAt(i); a && !actions.contains(a))
            actions.append(a);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // DraggedActions reads token, project, count and pointers back in this order, so both must
    // change together. The project pointer makes a drag worthless once another project is shown.
    out << ProcessToken() << qint64(reinterpret_cast<quintptr>(m_project))
        << qint32(actions.size());
    for (TFlowAction* a : actions)
        out << qint64(reinterpret_cast<quintptr>(a));
    auto* data = new QMimeData();
    data->setData(QString::fromLatin1(DragMimeType), bytes);
    return data;
}

QList<TFlowAction*> TActionTreeModel::DraggedActions(const QMimeData* data) const {
    QList<TFlowAction*> actions;
    if (!data || !m_project || !data->hasFormat(QString::fromLatin1(DragMimeType)))
        return actions;
    QDataStream in(data->data(QString::fromLatin1(DragMimeType)));
    qint64 token = 0, project = 0;
    qint32 count = 0;
    in >> token >> project >> count;
    if (in.status() != QDataStream::Ok || token != ProcessToken() ||
        project != qint64(reinterpret_cast<quintptr>(m_project)) || count < 0)
        return actions;
    // A pointer is never taken on trust: only actions still in this project's tree count.
    QSet<quintptr> inTree;
    // Addresses are compared as plain numbers, so a pointer to an action that has left the tree is
    // not followed. A std::function is used because the lambda calls itself.
    std::function<void(const TFlowObject*)> collect = [&](const TFlowObject* node) {
        for (TFlowAction* a : node->GetActionList()) {
            inTree.insert(reinterpret_cast<quintptr>(a));
            collect(a);
        }
    };
    collect(m_project);
    for (qint32 i = 0; i < count; ++i) {
        qint64 pointer = 0;
        in >> pointer;
        // One unknown or missing entry rejects the whole drag, so a move is never done in part.
        if (in.status() != QDataStream::Ok || !inTree.contains(quintptr(pointer)))
            return {};
        actions.append(reinterpret_cast<TFlowAction*>(quintptr(pointer)));
    }
    return actions;
}

bool TActionTreeModel::DropTarget(int row, const QModelIndex& parent, TFlowAction*& target,
                                  TDropPlace& place) const {
    TFlowObject* node = parent.isValid() ? static_cast<TFlowObject*>(ActionAt(parent)) : m_project;
    if (!node)
        return false;
    const QList<TFlowAction*>& children = node->GetActionList();
    if (row < 0) {
        // Onto the parent row itself (onto the empty area below the rows: the top level's end).
        if (!parent.isValid()) {
            target = children.isEmpty() ? nullptr : children.last();
            place = dpBelow;
        } else {
            target = ActionAt(parent);
            place = dpOnto;
        }
        return true;
    }
    // Here row is the number of a gap: with 3 children, row 1 means above the second child and row
    // 3 means below the last.
    if (row < children.size()) {
        target = children.at(row);
        place = dpAbove;
    } else if (!children.isEmpty()) {
        target = children.last();
        place = dpBelow;
    } else {
        // Into an empty container: onto it.
        target = ActionAt(parent);
        // If parent is invalid, the project itself is empty and target is null; CanDrop and Drop
        // then take the top level whatever place says.
        place = dpOnto;
    }
    return true;
}

bool TActionTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                       const QModelIndex& parent) const {
    if (action != Qt::MoveAction)
        return false;
    // Goes through the same steps as dropMimeData, so a place shown as allowed while hovering is
    // one the drop accepts. Outermost is applied here because CanDrop does not do it itself, while
    // Drop does.
    const QList<TFlowAction*> actions = DraggedActions(data);
    TFlowAction* target = nullptr;
    TDropPlace place = dpBelow;
    return !actions.isEmpty() && DropTarget(row, parent, target, place) &&
           CanDrop(Outermost(actions), target, place);
}

bool TActionTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                    const QModelIndex& parent) {
    if (action != Qt::MoveAction)
        return false;
    const QList<TFlowAction*> actions = DraggedActions(data);
    TFlowAction* target = nullptr;
    TDropPlace place = dpBelow;
    if (actions.isEmpty() || !DropTarget(row, parent, target, place))
        return false;
    // The move is done here; the view must not remove the dragged rows afterwards (this
    // model has no removeRows, so its attempt changes nothing).
    return Drop(actions, target, place);
}

void TActionTreeModel::Refresh(const TFlowAction* action) {
    const QModelIndex first = IndexOf(action, 0);
    if (first.isValid())
        Q_EMIT dataChanged(first, first.siblingAtColumn(colCount - 1));
}

void TActionTreeModel::RefreshAll() {
    // Repainting is the views' business; a layout-free signal over the top level suffices
    // for the visible rows, as every cell reads its action when painted.
    const int rows = rowCount();
    // With no rows both corner indexes would be invalid, so nothing is sent.
    if (rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows - 1, colCount - 1));
}
