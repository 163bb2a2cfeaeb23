#include "BTRVFields.h"

#include "BTRVTables.h"

#include "core/qzInteraction.h"

namespace {

struct TTypeInfo {
    const char* Name;
    int DefaultSize; // -1: unchanged
    int MinSize;     // 0 with MaxSize 0: no range
    int MaxSize;
    TFieldType DatasetType;
    quint8 EngineCode;
};

const TTypeInfo TypeInfo[] = {
    {"btTinyInt", 1, 0, 0, ftSmallint, 1},
    {"btSmallInt", 2, 0, 0, ftSmallint, 1},
    {"btInteger", 4, 0, 0, ftInteger, 1},
    {"btWord", 2, 0, 0, ftWord, 14},
    {"btCardinal", 4, 0, 0, ftLargeint, 14},
    {"btSingle", 4, 0, 0, ftFloat, 2},
    {"btReal48", 6, 0, 0, ftFloat, 255},
    {"btDouble", 8, 0, 0, ftFloat, 2},
    {"btString", 1, 1, 255, ftString, 0},
    {"btLString", 2, 2, 256, ftString, 10},
    {"btZString", 1, 1, 255, ftString, 11},
    {"btDate", 4, 0, 0, ftDate, 3},
    {"btTime", 4, 0, 0, ftTime, 4},
    {"btTimeStamp", 8, 0, 0, ftDateTime, 20},
    {"btAutoInc", 4, 0, 0, ftAutoInc, 15},
    {"btCurrency", 8, 0, 0, ftCurrency, 19},
    {"btBit", 1, 0, 0, ftBoolean, 16},
    {"btBLOB", 8, 0, 0, ftBlob, 21},
    {"btMemo", 8, 0, 0, ftMemo, 21},
    {"btByte", 1, 0, 0, ftWord, 0},
    {"btInt64", 8, 0, 0, ftLargeint, 14},
    {"btBCD", -1, 0, 64, ftFloat, 5},
    {"btAutoIncSmall", 2, 0, 0, ftAutoInc, 15},
    {"btLVAR", 1024, 5, 32761, ftBlob, 13},
    {"btNOTE", 1024, 5, 32761, ftMemo, 12},
    {"btSmallBool", 1, 0, 0, ftBoolean, 7},
    {"btLongBool", 2, 0, 0, ftBoolean, 7},
    {"btVarChar", 1, 1, 254, ftString, 11},
};

const TTypeInfo& Info(TBTRVDataType type) {
    return TypeInfo[type <= btVarChar ? type : btVarChar];
}

} // namespace

QString BTRVDataTypeName(TBTRVDataType type) {
    return QString::fromLatin1(Info(type).Name);
}

quint8 BTRVEngineCode(TBTRVDataType type) {
    return Info(type).EngineCode;
}

TFieldType BTRVDatasetType(TBTRVDataType type) {
    return Info(type).DatasetType;
}

bool IsBTRVTextType(TBTRVDataType type) {
    return type == btString || type == btLString || type == btZString || type == btVarChar;
}

bool IsBTRVLargeType(TBTRVDataType type) {
    return type == btBLOB || type == btMemo || type == btLVAR || type == btNOTE;
}

void TBTRVField::SetFieldName(const QString& name) {
    // While the table is designed, its keys follow the field to its new name.
    TBTRVTable* table = m_owner ? m_owner->m_table : nullptr;
    if (table && table->Designing() && !m_fieldName.isEmpty()) {
        for (int i = 0; i < table->IndexDefs().Count(); ++i)
            table->IndexDefs().Item(i).RenameSegmentField(m_fieldName, name);
    }
    m_fieldName = name;
}

void TBTRVField::SetDataType(TBTRVDataType type) {
    m_dataType = type;
    if (Info(type).DefaultSize >= 0)
        m_size = Info(type).DefaultSize;
}

void TBTRVField::SetSize(int size) {
    const TTypeInfo& info = Info(m_dataType);
    if (info.MaxSize == 0)
        return;
    int value = size;
    if (value < info.MinSize)
        value = info.MinSize;
    else if (value > info.MaxSize)
        value = info.MaxSize;
    if (value != size) {
        Interaction().ShowMessage(TDialogKind::Warning, QStringLiteral("TBTRVTable"),
                                  QStringLiteral("%1: size not in %2..%3, changed to %4.")
                                      .arg(m_fieldName)
                                      .arg(info.MinSize)
                                      .arg(info.MaxSize)
                                      .arg(value));
    }
    m_size = value;
}

void TBTRVField::SetFlags(TBTRVFieldFlags flags) {
    // Auto-increment and bit fields have no null indicator.
    if (m_dataType == btAutoInc || m_dataType == btBit || m_dataType == btAutoIncSmall)
        flags &= ~ffTrueNull;
    m_flags = flags;
}

void TBTRVField::SetTrueNull(bool value) {
    SetFlags(value ? (m_flags | ffTrueNull) : (m_flags & ~ffTrueNull));
}

void TBTRVField::Assign(const TBTRVField& other) {
    m_fieldName = other.m_fieldName;
    m_dataType = other.m_dataType;
    m_size = other.m_size;
    m_offset = other.m_offset;
    m_offsetBit = other.m_offsetBit;
    m_decimals = other.m_decimals;
    m_flags = other.m_flags;
}

TBTRVField& TBTRVFields::Add() {
    auto field = std::make_unique<TBTRVField>(this);
    if (!m_items.empty()) {
        const TBTRVField& previous = *m_items.back();
        field->SetOffset(previous.Offset() + previous.FieldLength());
    }
    m_items.push_back(std::move(field));
    return *m_items.back();
}

TBTRVField& TBTRVFields::AddField(const QString& name, TBTRVDataType type) {
    TBTRVField& f = Add();
    f.SetFieldName(name);
    f.SetDataType(type);
    return f;
}

TBTRVField& TBTRVFields::AddField(const QString& name, TBTRVDataType type, int size) {
    TBTRVField& f = AddField(name, type);
    f.SetSize(size);
    return f;
}

TBTRVField* TBTRVFields::FindField(const QString& name) const {
    for (const auto& f : m_items) {
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

TBTRVField& TBTRVFields::FieldByName(const QString& name) const {
    if (TBTRVField* f = FindField(name))
        return *f;
    throw EBTRVException(BTRVMessage(m_table, QStringLiteral("Field %1 doesn't exists").arg(name)));
}

void TBTRVFields::Assign(const TBTRVFields& other) {
    m_items.clear();
    for (const auto& f : other.m_items) {
        auto copy = std::make_unique<TBTRVField>(this);
        copy->Assign(*f);
        m_items.push_back(std::move(copy));
    }
}

void TBTRVFields::ComputeOffsets() {
    int position = 0;
    for (const auto& f : m_items) {
        if (f->TrueNull())
            ++position;
        f->SetOffset(position);
        position += f->FieldLength();
    }
}
