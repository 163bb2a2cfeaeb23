#pragma once

// The grids' view of a dataset: rows are the records that pass its filter, columns its
// fields. Reading a cell does not move the dataset's cursor. The model resets when the
// dataset opens, closes, posts, deletes or changes its filter. Rows come as the view asks
// for them (canFetchMore/fetchMore), a page at a time, so a large result shows at once; the
// count of every record comes from TDataSet::CountWithoutReading where the source gives it.

#include <QAbstractTableModel>
#include <QPointer>

class TDataSet;

class TDataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetTableModel(TDataSet* dataSet, QObject* parent = nullptr);

    // Rows read from the source at a time.
    static constexpr int PageRows = 256;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex& parent = QModelIndex()) override;

private:
    // The rows the dataset has read, a first page read if it has fewer.
    int ReadRows();

    QPointer<TDataSet> m_dataSet;
    int m_rows = 0;         // rows the view knows of
    bool m_counted = false; // m_rows is every row (counted without reading them)
};
