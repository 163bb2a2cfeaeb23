#pragma once

// Reading an XML file into one in-memory table of the XML connection kind. The document is
// read as a stream (QXmlStreamReader), so memory holds the table's rows and never a
// document tree. Entity declarations are refused as soon as the document type is read:
// nothing of an entity is ever expanded.

#include "core/qzExceptions.h"

#include <QString>

class QIODevice;
class QSqlDatabase;
class QXmlStreamReader;
class TXmlTable;
class TXmlField;

// A document that is not well-formed, or that the system refuses to read.
OF_DECLARE_EXCEPTION(EXmlError, Exception)

// Applies the system's rule for outside XML to the reader's current token: raises
// EXmlError when the token is a document type declaring entities.
void CheckXmlToken(QXmlStreamReader& reader);
// The reader's error with its line and column, or the empty text when it has none.
QString XmlReaderError(const QXmlStreamReader& reader);

// An identifier quoted for SQLite ("a""b").
QString QuoteSqlIdentifier(const QString& name);
// The SQLite column type of a declared field; texts never get a numeric affinity.
QString XmlColumnType(const TXmlField& field);
// The statement that creates the table of its declared fields, identifiers quoted.
QString XmlCreateTableSQL(const TXmlTable& table);

// Creates the table in db and appends a row per record of source, all in one transaction:
// on any failure nothing of the table stays, and the error names the table (and the field,
// for a value that does not convert). sourceName is used in messages.
void LoadXmlTable(QSqlDatabase& db, const TXmlTable& table, QIODevice& source,
                  const QString& sourceName);
// Whether db holds a table of that name (ignoring case, as SQLite compares names).
bool XmlTableExists(QSqlDatabase& db, const QString& tableName);
// Loads the table from its file in folder (which ends with a path delimiter) unless db
// already holds a table of its name, whose rows then stay as they are; true when it loaded.
// The file name must name a file of the folder itself.
bool LoadXmlTableOnce(QSqlDatabase& db, const QString& folder, const TXmlTable& table);
