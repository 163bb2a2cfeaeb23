#pragma once

// A dataset held in memory only: fields from FieldDefs, records added with Append or
// Insert and Post. Closing it drops the records.

#include "qzDataSet.h"

class TqzMemDataset : public TDataSet {
    Q_OBJECT
public:
    explicit TqzMemDataset(QObject* owner = nullptr);
    void AddField(const QString& name, TFieldType type, int size = 0, bool required = false);
    // Appends and posts one record with these values, in field order.
    void AppendRecord(const QList<Variant>& values);
    // Removes every record, the dataset staying open.
    void EmptyTable();

protected:
    void InternalOpen() override {}
    void InternalClose() override {}
    bool InternalFetch(std::vector<Variant>&) override { return false; }
};
