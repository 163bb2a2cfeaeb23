#include "qzDataSetModel.h"

#include "qzDataSet.h"

TDataSetTableModel::TDataSetTableModel(TDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet) {
    connect(dataSet, &TDataSet::DataChanged, this, [this]() {
        beginResetModel();
        endResetModel();
    });
}

int TDataSetTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_dataSet || !m_dataSet->Active())
        return 0;
    return std::max(m_dataSet->RecordCount(), 0);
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
