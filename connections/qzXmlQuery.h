#pragma once

// The query dataset of the XML connection kinds: a query over tables read from XML files
// whose fields take the types the tables declare, since SQLite itself keeps only texts and
// numbers (dates are kept as ISO 8601 texts and read back as dates).

#include "ConnectionXML.h"
#include "qzSqlQuery.h"

#include <memory>
#include <vector>

// The declared columns of the tables, by lower-cased column name (a later table's column of
// the same name wins).
void AddXmlColumns(TXmlColumns& columns, const TXmlTable& table);
std::shared_ptr<TXmlColumns> XmlColumnsOf(const TXmlTables& tables);

class TXmlQuery : public TqzSqlQuery {
    Q_OBJECT
public:
    TXmlQuery(const QString& connectionName, std::shared_ptr<const TXmlColumns> columns,
              QObject* owner = nullptr);
    ~TXmlQuery() override;

protected:
    TFieldType FieldTypeOf(const QSqlField& field) const override;
    void InternalOpen() override;
    bool InternalFetch(std::vector<Variant>& row) override;

private:
    const TXmlColumn* ColumnOf(const QString& name) const;

    std::shared_ptr<const TXmlColumns> m_columns;
    std::vector<size_t> m_dateColumns;
};
