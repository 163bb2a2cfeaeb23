/*
 * Fills a dataset without a source: AddField extends the definitions the next open uses, and
 * AppendRecord drives the base's insert and post.
 */
#include "qzMemDataset.h"

TqzMemDataset::TqzMemDataset(QObject* owner) : TDataSet(owner) {}

void TqzMemDataset::AddField(const QString& name, TFieldType type, int size, bool required) {
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    FieldDefs().push_back(def);
}

void TqzMemDataset::AppendRecord(const QList<Variant>& values) {
    Append();
    try {
        for (int i = 0; i < values.size() && i < DataFieldCount(); ++i)
            Field(i)->SetValue(values[i]);
        Post();
    } catch (...) {
        // Drops the half-filled record, so a failed append leaves no insert pending.
        Cancel();
        throw;
    }
}

void TqzMemDataset::EmptyTable() {
    if (!Active())
        return;
    // A pending edit ends before its record goes.
    Cancel();
    ResetCache();
    emit DataChanged();
}
