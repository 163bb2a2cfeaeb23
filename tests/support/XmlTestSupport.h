#pragma once

// What the tests of both XML connection kinds and of their import wizards build on: a table
// definition added in one call, a query's rows as text, and the wizard's tree items found by
// their labels.

#include "connections/ConnectionXML.h"

#include <QStringList>
#include <QTreeWidget>

#include <initializer_list>
#include <memory>

struct TXmlFieldSpec {
    const char* Name;
    TXmlDataType Type;
    int Size = 50;
};

inline TXmlTable& AddXmlTable(TXmlConnectionBase& connection, const QString& file,
                              const QString& table, const QString& root, const QString& record,
                              std::initializer_list<TXmlFieldSpec> fields) {
    TXmlTable& t = *connection.Tables()->Add();
    t.SetFileName(file);
    t.SetTableName(table);
    t.SetRoot(root);
    t.SetRecordNode(record);
    for (const TXmlFieldSpec& spec : fields) {
        TXmlField* f = t.Fields()->Add();
        f->SetFieldName(QString::fromLatin1(spec.Name));
        f->SetDataType(spec.Type);
        f->SetSize(spec.Size);
    }
    return t;
}

// Every row of a query, each value as text ("<null>" for NULL).
inline QList<QStringList> Rows(TConnection& connection, const QString& sql,
                               const TOrvaneParams& params = {}) {
    std::unique_ptr<TDataSet> query(connection.OpenQuery(nullptr, sql, params, false));
    query->Open();
    QList<QStringList> rows;
    for (query->First(); !query->Eof(); query->Next()) {
        QStringList row;
        for (int i = 0; i < query->FieldCount(); ++i) {
            const TField* field = query->Field(i);
            row << (field->IsNull() ? QStringLiteral("<null>") : field->AsString());
        }
        rows << row;
    }
    return rows;
}

inline QStringList Column(const QList<QStringList>& rows, int column = 0) {
    QStringList values;
    for (const QStringList& row : rows)
        values << row.value(column);
    return values;
}

// The tree item a path of labels names ("catalog/book"), among the top-level items first;
// nullptr when one is missing.
inline QTreeWidgetItem* TreeItemAt(QTreeWidget* tree, const QStringList& labels) {
    QTreeWidgetItem* found = nullptr;
    for (const QString& label : labels) {
        const int count = found ? found->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* item = found ? found->child(i) : tree->topLevelItem(i);
            if (item->text(0) == label)
                next = item;
        }
        if (!next)
            return nullptr;
        found = next;
    }
    return found;
}
