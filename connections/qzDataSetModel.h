#pragma once

// The grids' view of a dataset: rows are the records that pass its filter, columns its
// fields. Reading a cell does not move the dataset's cursor. The model resets when the
// dataset opens, closes, posts, deletes or changes its filter.

#include <QAbstractTableModel>
#include <QPointer>

class TDataSet;

class TDataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetTableModel(TDataSet* dataSet, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QPointer<TDataSet> m_dataSet;
};
