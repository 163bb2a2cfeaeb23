#pragma once

// The text-table codec: how one line of a delimited or fixed-width text file becomes field
// texts and typed values and back. The text dataset, the SQL bridge over text tables and
// the fuzz target share it, so every path reads and writes a line the same way.

#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "stream/qzComponent.h"

#include <QObject>
#include <QString>

#include <vector>

OF_DECLARE_EXCEPTION(ETxtException, Exception)

namespace TxtTypes {
Q_NAMESPACE

enum TTxtDataType {
    tdtString,
    tdtInteger,
    tdtFloat,
    tdtDate,
    tdtBool,
    tdtTime,
    tdtCurrency,
    tdtDateTime,
    tdtWideString, // the report library's: text like tdtString, read as a wide-string field
};
Q_ENUM_NS(TTxtDataType)

enum TTxtFileType { tftDelimiter, tftFixed };
Q_ENUM_NS(TTxtFileType)

enum TTxtFileOption { tfoHeader = 1, tfoTrimStrFields = 2, tfoSaveTableAfterPost = 4 };
Q_DECLARE_FLAGS(TTxtFileOptions, TTxtFileOption)
Q_FLAG_NS(TTxtFileOptions)

} // namespace TxtTypes
Q_DECLARE_OPERATORS_FOR_FLAGS(TxtTypes::TTxtFileOptions)

using namespace TxtTypes;

// One declared field of a text table: name, type and width in characters.
class TTxtField : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(TxtTypes::TTxtDataType DataType READ DataType WRITE SetDataType)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
public:
    using TCollectionItem::TCollectionItem;

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& value) { m_fieldName = value; }
    TTxtDataType DataType() const { return m_dataType; }
    void SetDataType(TTxtDataType value) { m_dataType = value; }
    // 16-bit unsigned as stored; other values are clipped.
    int Size() const { return m_size; }
    void SetSize(int value) { m_size = qBound(0, value, 65535); }
    // Where the field starts in the record and, in fixed files, the column from 0.
    int Offset() const { return m_offset; }
    void SetOffset(int value) { m_offset = value; }
    QString DisplayName() const;

private:
    QString m_fieldName;
    TTxtDataType m_dataType = tdtString;
    int m_size = 0;
    int m_offset = 0;
};

class TTxtFields : public TCollection {
    Q_OBJECT
public:
    using TCollection::TCollection;
    TTxtField* Add() { return static_cast<TTxtField*>(AddItem()); }
    TTxtField* Items(int index) const { return static_cast<TTxtField*>(Item(index)); }

protected:
    TCollectionItem* CreateItem() override { return new TTxtField(this); }
};

// The layout and formats a line is read and written with.
struct TTxtCodecField {
    QString Name;
    TTxtDataType Type = tdtString;
    int Size = 0;
    int Offset = 0;
};

class TTxtCodec {
public:
    TTxtFileType FileType = tftDelimiter;
    QChar Delimiter;
    bool CsvFormat = false;
    bool TrimStrings = false;
    QChar ThousandSeparator;
    QChar DecimalSeparator;
    QString FloatFormat = QStringLiteral("#0.00##");
    QString CurrencyFormat = QStringLiteral("#0.00##");
    QString DateFormat = QStringLiteral("dd.mm.yyyy");
    QString TimeFormat = QStringLiteral("hh:nn:ss");
    QString DateTimeFormat = QStringLiteral("dd.mm.yyyy hh:nn:ss");
    QString BoolTrue = QStringLiteral("T");
    QString BoolFalse = QStringLiteral("F");
    std::vector<TTxtCodecField> Fields;

    // The separators start as the system's.
    TTxtCodec();

    // Offsets from the Sizes; the record's width.
    int Layout();
    int RecordSize() const;

    // The field texts of a line as the record holds them: each cut to its Size; missing
    // fields empty; in fixed files trailing blanks of text fields dropped; with TrimStrings
    // text fields trimmed.
    void SplitLine(const QString& line, std::vector<QString>& texts) const;
    // A field text as a value; a text that does not convert (and an empty one) is Null.
    Variant TextToValue(int field, const QString& text) const;
    // A value as the field's text; Null and Empty give an empty text. A number, date or
    // Boolean whose text is longer than the field refuses with ETxtException (it would be
    // read back as another value); a longer text is cut to Size.
    QString ValueToText(int field, const Variant& value) const;
    // The line of the field texts. Delimited values are trimmed; with CsvFormat one holding a
    // double quote, a comma, the delimiter or a line break is written in double quotes.
    // Values the layout cannot hold (the delimiter or a line break without CsvFormat, a line
    // break in a fixed file) refuse with ETxtException, since the line would read back as
    // other fields.
    QString JoinLine(const std::vector<QString>& texts) const;

    // Convenience over the three above.
    void ReadValues(const QString& line, std::vector<Variant>& values) const;
    QString MakeLine(const std::vector<Variant>& values) const;

    // With CsvFormat, whether a line ends inside a quoted field, so that the record goes on
    // in the next line of the file.
    bool EndsInsideQuotes(const QString& line) const;

    static bool IsTextType(TTxtDataType type) { return type == tdtString || type == tdtWideString; }
    static bool IsNumberType(TTxtDataType type) {
        return type == tdtInteger || type == tdtFloat || type == tdtCurrency;
    }

private:
    QString NumberTextForReading(const QString& text) const;
    QString NumberTextForWriting(const QString& text) const;
};
