#include "qzXmlQuery.h"

#include "core/qzSQLite.h"

#include <QSqlField>

void AddXmlColumns(TXmlColumns& columns, const TXmlTable& table) {
    for (int f = 0; f < table.Fields()->Count(); ++f) {
        const TXmlField& field = *table.Fields()->GetItem(f);
        columns.insert(field.FieldName().toLower(), {field.DataType(), field.Size()});
    }
}

std::shared_ptr<TXmlColumns> XmlColumnsOf(const TXmlTables& tables) {
    auto columns = std::make_shared<TXmlColumns>();
    for (int i = 0; i < tables.Count(); ++i)
        AddXmlColumns(*columns, *tables.GetItem(i));
    return columns;
}

TXmlQuery::TXmlQuery(const QString& connectionName, std::shared_ptr<const TXmlColumns> columns,
                     QObject* owner)
    : TqzSqlQuery(connectionName, owner), m_columns(std::move(columns)) {}

TXmlQuery::~TXmlQuery() {
    Close();
}

const TXmlColumn* TXmlQuery::ColumnOf(const QString& name) const {
    if (!m_columns)
        return nullptr;
    auto it = m_columns->constFind(name.toLower());
    return it == m_columns->constEnd() ? nullptr : &*it;
}

TFieldType TXmlQuery::FieldTypeOf(const QSqlField& field) const {
    const TXmlColumn* column = ColumnOf(field.name());
    if (!column)
        return TqzSqlQuery::FieldTypeOf(field);
    switch (column->DataType) {
    case xdtString:
        return ftWideString;
    case xdtInteger:
    case xdtBool:
        return ftInteger;
    case xdtFloat:
        return ftFloat;
    case xdtCurrency:
        return ftCurrency;
    case xdtDate:
        return ftDate;
    case xdtTime:
        return ftTime;
    case xdtDateTime:
        return ftDateTime;
    case xdtMemo:
        return ftWideMemo;
    }
    return ftWideString;
}

void TXmlQuery::InternalOpen() {
    TqzSqlQuery::InternalOpen();
    m_dateColumns.clear();
    for (size_t i = 0; i < FieldDefs().size(); ++i) {
        TFieldDef& def = FieldDefs()[i];
        const TXmlColumn* column = ColumnOf(def.Name);
        if (!column)
            continue;
        if (column->DataType == xdtString)
            def.Size = column->Size;
        if (column->DataType == xdtDate || column->DataType == xdtTime ||
            column->DataType == xdtDateTime)
            m_dateColumns.push_back(i);
    }
}

bool TXmlQuery::InternalFetch(std::vector<Variant>& row) {
    if (!TqzSqlQuery::InternalFetch(row))
        return false;
    // Dates are kept as ISO texts; anything else in such a column stays as it is.
    for (size_t i : m_dateColumns) {
        if (!row[i].IsString())
            continue;
        TDateTime value = 0;
        if (SQLiteTextToDateTime(row[i].ToString(), value))
            row[i] = Variant::FromDateTime(value);
    }
    return true;
}
