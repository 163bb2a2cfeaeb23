/*
 * Answers a Qt view from the records the dataset has read so far, fetching each cell through
 * ValueAt and keeping no values here. m_rows is the row count the view has been told of; after
 * construction it changes only between begin and end calls, at a reset on DataChanged or an insert
 * in fetchMore. The dataset may be further ahead in the meantime.
 */
#include "qzDataSetModel.h"

#include "qzDataSet.h"

TDataSetTableModel::TDataSetTableModel(TDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet) {
    m_rows = ReadRows();
    connect(dataSet, &TDataSet::DataChanged, this, [this]() {
        beginResetModel();
        m_rows = ReadRows();
        endResetModel();
    });
}

int TDataSetTableModel::ReadRows() {
    if (!m_dataSet || !m_dataSet->Active())
        return 0;
    // With 100 records read, up to 256 more are asked for, so the first page can reach 356 rows.
    if (m_dataSet->FetchedCount() < PageRows)
        m_dataSet->FetchMore(PageRows);
    return m_dataSet->FetchedCount();
}

int TDataSetTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_dataSet || !m_dataSet->Active())
        return 0;
    return m_rows;
}

bool TDataSetTableModel::canFetchMore(const QModelIndex& parent) const {
    if (parent.isValid() || !m_dataSet || !m_dataSet->Active())
        return false;
    // Records the dataset read on its own (its cursor moved on) count too.
    return m_dataSet->CanFetchMore() || m_dataSet->FetchedCount() > m_rows;
}

void TDataSetTableModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    m_dataSet->FetchMore(PageRows);
    const int rows = m_dataSet->FetchedCount();
    // With 256 rows known and 300 already read by the cursor, a full unfiltered page makes 556,
    // and rows 256 to 555 are announced. Without new passing records there is no range to
    // announce.
    if (rows <= m_rows)
        return;
    beginInsertRows(QModelIndex(), m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
}

int TDataSetTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_dataSet || !m_dataSet->Active())
        return 0;
    return m_dataSet->FieldCount();
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_dataSet || !m_dataSet->Active())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const Variant value = m_dataSet->ValueAt(index.row(), index.column());
    // Null becomes an invalid QVariant, which a view shows as an empty cell.
    if (value.IsEmptyOrNull())
        return QVariant();
    return role == Qt::DisplayRole ? QVariant(value.ToString()) : value.ToQVariant();
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !m_dataSet || !m_dataSet->Active())
        return QVariant();
    if (orientation == Qt::Horizontal && section >= 0 && section < m_dataSet->FieldCount())
        return m_dataSet->Field(section)->FieldName();
    return section + 1;
}
