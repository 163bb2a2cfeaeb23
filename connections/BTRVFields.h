#pragma once

// The fields of a Btrieve record (a file carries no names or types of its own): their types,
// sizes and offsets, and how each maps to a dataset field.

#include "core/qzExceptions.h"
#include "qzDataSet.h"

#include <QString>

#include <memory>
#include <vector>

OF_DECLARE_EXCEPTION(EBTRVException, Exception)
OF_DECLARE_EXCEPTION(EBTRVBadRecordDef, EBTRVException)

enum TBTRVDataType : quint8 {
    btTinyInt,
    btSmallInt,
    btInteger,
    btWord,
    btCardinal,
    btSingle,
    btReal48,
    btDouble,
    btString,
    btLString,
    btZString,
    btDate,
    btTime,
    btTimeStamp,
    btAutoInc,
    btCurrency,
    btBit,
    btBLOB,
    btMemo,
    btByte,
    btInt64,
    btBCD,
    btAutoIncSmall,
    btLVAR,
    btNOTE,
    btSmallBool,
    btLongBool,
    btVarChar,
};

QString BTRVDataTypeName(TBTRVDataType type);
// The Btrieve type code filter terms carry.
quint8 BTRVEngineCode(TBTRVDataType type);
// The dataset field type that represents it.
TFieldType BTRVDatasetType(TBTRVDataType type);
bool IsBTRVTextType(TBTRVDataType type);  // string, lstring, zstring, varchar
bool IsBTRVLargeType(TBTRVDataType type); // BLOB, memo, LVAR, NOTE

enum TBTRVFieldFlag { ffReadOnly = 1, ffRequired = 2, ffTrueNull = 4, ffCaseInsensitive = 8 };
using TBTRVFieldFlags = int;

class TBTRVFields;

class TBTRVField {
public:
    explicit TBTRVField(TBTRVFields* owner) : m_owner(owner) {}

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    TBTRVDataType DataType() const { return m_dataType; }
    // Sets the type's default size (BCD keeps its size).
    void SetDataType(TBTRVDataType type);
    int Size() const { return m_size; }
    // Out of the type's range: the nearest end, with a warning; fixed-size types ignore it.
    void SetSize(int size);
    int Offset() const { return m_offset; }
    void SetOffset(int offset) { m_offset = offset; }
    quint8 OffsetBit() const { return m_offsetBit; }
    void SetOffsetBit(quint8 mask) { m_offsetBit = mask; }
    quint8 Decimals() const { return m_decimals; }
    void SetDecimals(quint8 value) { m_decimals = value; }
    TBTRVFieldFlags Flags() const { return m_flags; }
    void SetFlags(TBTRVFieldFlags flags);
    bool TrueNull() const { return m_flags & ffTrueNull; }
    void SetTrueNull(bool value);

    // Bytes the value takes: Size, one more for a varchar.
    int FieldLength() const { return m_size + (m_dataType == btVarChar ? 1 : 0); }
    // 1-based position of the field's key bytes (the null indicator first when it has one).
    int KeyPosition() const { return TrueNull() ? m_offset : m_offset + 1; }
    void Assign(const TBTRVField& other);

private:
    TBTRVFields* m_owner;
    QString m_fieldName;
    TBTRVDataType m_dataType = btVarChar;
    int m_size = 1;
    int m_offset = 0;
    quint8 m_offsetBit = 0;
    quint8 m_decimals = 0;
    TBTRVFieldFlags m_flags = 0;
};

class TBTRVFields {
public:
    explicit TBTRVFields(class TBTRVTable* table = nullptr) : m_table(table) {}
    TBTRVFields(const TBTRVFields&) = delete;
    TBTRVFields& operator=(const TBTRVFields&) = delete;

    int Count() const { return int(m_items.size()); }
    TBTRVField& Item(int index) const { return *m_items.at(size_t(index)); }
    // A new item placed after the previous one.
    TBTRVField& Add();
    TBTRVField& AddField(const QString& name, TBTRVDataType type);
    TBTRVField& AddField(const QString& name, TBTRVDataType type, int size);
    TBTRVField* FindField(const QString& name) const;
    // Raises EBTRVException "... Field X doesn't exists ..." when missing.
    TBTRVField& FieldByName(const QString& name) const;
    void Clear() { m_items.clear(); }
    void Assign(const TBTRVFields& other);
    // Offsets computed in order: a null indicator byte before each TrueNull field.
    void ComputeOffsets();
    const TBTRVTable* Table() const { return m_table; }

private:
    friend class TBTRVField;
    TBTRVTable* m_table;
    std::vector<std::unique_ptr<TBTRVField>> m_items;
};
