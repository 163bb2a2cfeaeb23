#include "BTRVTables.h"

#include "BTRVFilter.h"

#include "core/qzFormat.h"
#include "platform/btrieve/BTRVAPI32.h"
#include "platform/btrieve/BTRVBytes.h"
#include "platform/btrieve/BTRVConst.h"
#include "platform/btrieve/BTRVKeyCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Btrv;

namespace {

constexpr int StatBufferSize = 1920;
constexpr int RecordBufferSize = 65535;
// Days from 1 January of year 1 to the dataset's day 0 (30 December 1899).
constexpr qint64 DaysToDayZero = 693593;
constexpr qint64 TicksPerDay = 864000000000LL;
constexpr quint32 IntegerNull = 0x80000001;
constexpr qint64 CurrencyNull = 9999999999990000LL;
const char TimeNull[4] = {0x63, 0x3B, 0x3B, 0x17};

QByteArray Bytes32(quint32 v) {
    QByteArray b(4, '\0');
    Put32(b.data(), v);
    return b;
}

// The ten letters of the Slovenian/Croatian/Serbian alphabet by code page.
const quint8 SvnLetters[3][10] = {
    {0x5E, 0x40, 0x5D, 0x7B, 0x7E, 0x60, 0x5C, 0x7C, 0x7D, 0x5B},
    {0xAC, 0xA6, 0x8F, 0xE7, 0x9F, 0xA7, 0xD1, 0xD0, 0x86, 0xE6},
    {0xC8, 0x8E, 0xC6, 0x9A, 0xE8, 0x9E, 0xD0, 0xF0, 0xE6, 0x8A},
};

bool IsSignedIntegerType(TBTRVDataType t) {
    return t == btTinyInt || t == btSmallInt || t == btInteger || t == btAutoInc ||
           t == btAutoIncSmall || t == btInt64 || t == btCurrency;
}

} // namespace

QString BTRVMessage(const TBTRVTable* table, const QString& text) {
    if (!table)
        return text;
    return QStringLiteral("%1: %2(%3).").arg(table->Name(), text, table->TableName());
}

TBTRVTable::TBTRVTable(QObject* owner)
    : TDataSet(owner), m_fields(this), m_indexes(this),
      m_extendedFilter(std::make_unique<TExtendedFilter>(this)) {}

TBTRVTable::~TBTRVTable() {
    if (m_cursorOpen) {
        char data[1] = {};
        quint16 length = 0;
        Call(opClose, data, length, 0);
        m_cursorOpen = false;
    }
    if (m_database)
        m_database->RemoveTable(this);
}

TBTRVDatabase* TBTRVTable::Database() const {
    return m_database;
}

void TBTRVTable::SetDatabase(TBTRVDatabase* database) {
    Close();
    if (m_database)
        m_database->RemoveTable(this);
    m_database = database;
    if (m_database)
        m_database->AddTable(this);
}

void TBTRVTable::SetTableName(const QString& name) {
    if (name == m_tableName)
        return;
    m_tableName = name;
    Close();
}

void TBTRVTable::SetOffsets(TFieldOffsets value) {
    m_offsets = value;
    if (value == foAuto)
        m_fields.ComputeOffsets();
}

void TBTRVTable::SetExclusive(bool value) {
    if (value == m_exclusive)
        return;
    Close();
    m_exclusive = value;
    if (value)
        SetReadOnly(false);
}

void TBTRVTable::SetOpenReadOnly(bool value) {
    if (value == ReadOnly())
        return;
    Close();
    SetReadOnly(value);
    if (value)
        m_exclusive = false;
}

// ---------------------------------------------------------------- engine calls

qint16 TBTRVTable::Call(int operation, void* data, quint16& length, int keyNumber) {
    TBTRVDatabase* db = m_database ? m_database.data() : TBTRVDatabase::DefaultDatabase();
    m_status = BtrvCallId(quint16(operation), m_positionBlock, data, length, m_keyBuffer,
                          qint8(keyNumber), db->ClientIdBlock());
    return m_status;
}

void TBTRVTable::RaiseError(const QString& text) const {
    throw EBTRVException(BTRVMessage(this, text));
}

void TBTRVTable::StatusError(const QString& text) {
    bool raise = true;
    if (OnStatusError)
        OnStatusError(*this, m_status, raise);
    if (raise)
        RaiseError(text);
}

void TBTRVTable::CheckStatus(int context) {
    Q_UNUSED(context);
    switch (m_status) {
    case stOk:
    case stKeyNotFound:
    case stInvalidPositioning:
    case stEndOfFile:
    case stInvalidRecordAddress:
    case stFileExists:
    case stFilterLimitReached:
        return;
    case stDataBufferTooShort:
        if (m_fileFlags & ffVarRecs) {
            m_status = stOk;
            return;
        }
        break;
    default:
        break;
    }
    StatusError(QStringLiteral("%1 (Status: %2 on %3)").arg(Name()).arg(m_status).arg(m_tableName));
}

int TBTRVTable::LockBias() const {
    if (m_lockFlags & tfMultiLock)
        return (m_lockFlags & tfWait) ? 300 : 400;
    if (m_lockFlags & tfSingleLock)
        return (m_lockFlags & tfWait) ? 100 : 200;
    return 0;
}

void TBTRVTable::SetLockFlags(TLockFlags value) {
    if (value & tfMultiLock)
        value &= ~tfSingleLock;
    m_lockFlags = value;
}

// ---------------------------------------------------------------- opening

void TBTRVTable::CheckVariableFields() {
    int a = 0;
    const TBTRVField* variable = nullptr;
    bool blobs = false;
    for (int i = 0; i < m_fields.Count(); ++i) {
        const TBTRVField& f = m_fields.Item(i);
        if (f.DataType() == btLVAR || f.DataType() == btNOTE) {
            if (variable)
                RaiseError(QStringLiteral("There can be only one btLVAR, btNote field in record"));
            variable = &f;
            continue;
        }
        blobs = blobs || f.DataType() == btBLOB || f.DataType() == btMemo;
        a = qMax(a, f.Offset() + f.Size());
    }
    if (!variable)
        return;
    if (blobs)
        RaiseError(QStringLiteral("Cannot mix btBLOB, btMemo with btLVAR, btNote"));
    if (variable->Offset() < a)
        RaiseError(QStringLiteral("btLVAR, btNote must be the last field in the record"));
    if (a + variable->Size() > 32761)
        RaiseError(QStringLiteral("btLVAR, btNote can be at most %1 bytes long").arg(32761 - a));
}

QString TBTRVTable::ResolveFileName() {
    TBTRVDatabase* db = m_database ? m_database.data() : TBTRVDatabase::DefaultDatabase();
    QString name = m_tableName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (m_structFromDDF && db->Connected()) {
        if (!db->DictionaryExists())
            RaiseError(
                QStringLiteral("Can't determine TableName from a database that does not exists"));
        return db->FileNameOf(m_tableName);
    }
    // Relative to the database folder, without touching the process's current folder.
    if (db->DictionaryExists())
        return QDir::cleanPath(QDir(db->FolderPath()).absoluteFilePath(name));
    return name;
}

void TBTRVTable::InternalOpen() {
    CheckVariableFields();
    FieldDefs().clear();
    m_fullFileName = ResolveFileName();
    TBTRVDatabase* db = m_database ? m_database.data() : TBTRVDatabase::DefaultDatabase();
    if (m_structFromDDF) {
        if (!db->DictionaryExists() || !db->DictionaryOpen())
            RaiseError(QStringLiteral("Can't init fields from DDF if database is not assigned"));
        db->LoadTableStructure(*this);
        m_offsets = foManual;
    }
    if (m_offsets == foAuto)
        m_fields.ComputeOffsets();
    for (int i = 0; i < m_fields.Count(); ++i) {
        const TBTRVField& f = m_fields.Item(i);
        TFieldDef def;
        def.Name = f.FieldName();
        def.DataType = BTRVDatasetType(f.DataType());
        if (f.DataType() == btString || f.DataType() == btZString || f.DataType() == btVarChar)
            def.Size = f.Size();
        else if (f.DataType() == btLString)
            def.Size = f.Size() - 1;
        def.Required = f.Flags() & ffRequired;
        FieldDefs().push_back(def);
    }
    if (!QFileInfo(m_fullFileName).isFile())
        RaiseError(QStringLiteral("File : \"%1\" doesn't exists").arg(m_fullFileName));
    if (m_fileOwner.size() > 8)
        RaiseError(QStringLiteral("Length of the FileOwner can't be more than 8 characters"));
    const QByteArray fileName = m_fullFileName.toLocal8Bit();
    if (fileName.size() >= 80)
        RaiseError(QStringLiteral("Length of the TableName can't be more than 79 characters"));
    QByteArray owner = m_fileOwner.toLatin1() + QByteArray(1, '\0');
    std::memset(m_keyBuffer, 0, sizeof m_keyBuffer);
    std::memcpy(m_keyBuffer, fileName.constData(), size_t(fileName.size()));
    quint16 length = quint16(owner.size());
    const int mode = m_exclusive ? -4 : (ReadOnly() ? -2 : 0);
    Call(opOpen, owner.data(), length, mode);
    CheckStatus(1);
    if (m_status != stOk)
        RaiseError(QStringLiteral("InternalOpen: Status %1").arg(m_status));
    m_cursorOpen = true;
    m_stat.clear();
    ReadFileStat();
    ComputeRecordLayout();
    IndexesFromKeyLayouts();
    m_fetchStarted = false;
    m_rangeOn = false;
    m_readAhead.clear();
    if ((m_fileFlags & ffKeyOnly) && m_indexes.Count() > 0)
        m_indexName = m_indexes.Item(0).Name();
    if (!m_indexName.isEmpty())
        m_indexName = m_indexes.IndexByName(m_indexName).Name();
    if (m_extendedFilter->Filter().isEmpty() || m_extendedDerived)
        DeriveExtendedFilter();
}

void TBTRVTable::ReadFileStat() {
    QByteArray buffer(StatBufferSize, '\0');
    quint16 length = quint16(buffer.size());
    Call(opStat, buffer.data(), length, -1);
    if (m_status == stDataBufferTooShort)
        m_status = stOk;
    CheckStatus(2);
    const int keys = quint8(buffer[4]);
    int entries = 0;
    int ended = 0;
    while (ended < keys && 16 + (entries + 1) * 16 <= buffer.size()) {
        const quint16 flags = Get16(buffer.constData() + 16 + entries * 16 + 4);
        ++entries;
        if (!(flags & kfSegmented))
            ++ended;
    }
    m_stat = buffer.left(16 + 16 * entries);
    m_fileFlags = Get16(buffer.constData() + 10);
    m_statRecordLength = Get16(buffer.constData());
}

void TBTRVTable::ComputeRecordLayout() {
    int length = m_statRecordLength;
    for (int i = 0; i < m_fields.Count(); ++i) {
        const TBTRVField& f = m_fields.Item(i);
        int needs = f.FieldLength();
        if (f.DataType() == btLVAR || f.DataType() == btNOTE) {
            length += 2;
            needs = 2;
        }
        if (length < f.Offset() + needs)
            throw EBTRVBadRecordDef(BTRVMessage(
                this, QStringLiteral("Bad record definition, a field's offset + size reaches "
                                     "beyond physical record definition")));
    }
    m_recordLength = length;
    m_defaultRecord = QByteArray(length, '\0');
    for (int i = 0; i < m_fields.Count(); ++i) {
        const TBTRVField& f = m_fields.Item(i);
        if (!f.TrueNull())
            continue;
        if (f.Offset() == 0 || f.Offset() > length)
            RaiseError(
                QStringLiteral("Offset of the field %1 is out of bounds").arg(f.FieldName()));
        m_defaultRecord[f.Offset() - 1] = 1;
    }
}

namespace {

TBTRVDataType TypeOfKeyEntry(quint8 type, int size) {
    switch (type) {
    case 1:
        return size == 1 ? btTinyInt : size == 2 ? btSmallInt : size == 4 ? btInteger : btString;
    case 2:
        return size == 4 ? btSingle : size == 8 ? btDouble : btString;
    case 3:
        return btDate;
    case 4:
        return btTime;
    case 5:
        return btBCD;
    case 7:
        return size == 1 ? btSmallBool : size == 2 ? btLongBool : btString;
    case 10:
        return btLString;
    case 11:
        return btZString;
    case 12:
        return btMemo;
    case 13:
        return btLVAR;
    case 14:
        return size == 1   ? btByte
               : size == 2 ? btWord
               : size == 4 ? btCardinal
               : size == 8 ? btInt64
                           : btString;
    case 15:
        return size == 2 ? btAutoIncSmall : size == 4 ? btAutoInc : btString;
    case 16:
        return btBit;
    case 19:
        return btCurrency;
    case 20:
        return btTimeStamp;
    case 21:
        return btBLOB;
    case 255:
        return btReal48;
    default:
        return btString;
    }
}

} // namespace

void TBTRVTable::FieldsFromKeyLayouts() {
    const int entries = (m_stat.size() - 16) / 16;
    if (entries == 0)
        return;
    auto filler = [&](int start, int size) {
        // A gap of more than four bytes becomes a text of its size (not a variable field,
        // which the next open would refuse).
        if (size == 1 || size > 4)
            m_fields.AddField(QStringLiteral("Field%1").arg(start), btString, size);
        else
            m_fields.AddField(QStringLiteral("Field%1").arg(start), btVarChar, size - 1);
        m_fields.Item(m_fields.Count() - 1).SetOffset(start);
    };
    int p = 0;
    while (p < m_statRecordLength) {
        int best = -1;
        for (int e = 0; e < entries; ++e) {
            const int position = Get16(m_stat.constData() + 16 + e * 16);
            if (position >= p + 1 &&
                (best < 0 || position < Get16(m_stat.constData() + 16 + best * 16)))
                best = e;
        }
        if (best < 0) {
            filler(p, m_statRecordLength - p);
            break;
        }
        const char* e = m_stat.constData() + 16 + best * 16;
        const int position = Get16(e);
        const int length = Get16(e + 2);
        if (position - 1 > p) {
            filler(p, position - 1 - p);
            p = position - 1;
        }
        TBTRVField& f = m_fields.Add();
        f.SetFieldName(QStringLiteral("Field%1").arg(p));
        f.SetDataType(TypeOfKeyEntry(quint8(e[10]), length));
        f.SetSize(length);
        f.SetOffset(p);
        p += qMax(1, f.Size());
    }
}

void TBTRVTable::IndexesFromKeyLayouts() {
    m_indexes.Clear();
    if (m_fields.Count() == 0)
        FieldsFromKeyLayouts();
    const int entries = (m_stat.size() - 16) / 16;
    int keyOrdinal = 0;
    for (int i = 0; i < entries; ++i) {
        const char* e = m_stat.constData() + 16 + i * 16;
        const int position = Get16(e);
        const quint16 flags = Get16(e + 4);
        const int number = (m_fileFlags & ffSpecifyKeyNums) ? quint8(e[14]) : keyOrdinal;
        if (!(flags & kfSegmented))
            ++keyOrdinal;
        const QString name = m_indexes.IndexNameOf(number);
        const TBTRVField* match = nullptr;
        for (int f = 0; f < m_fields.Count(); ++f) {
            if (m_fields.Item(f).KeyPosition() >= position) {
                match = &m_fields.Item(f);
                break;
            }
        }
        if (match && match->KeyPosition() == position)
            m_indexes.AddIndexSegment(name, number, quint8(e[15]), quint8(e[11]),
                                      match->FieldName(), flags);
    }
}

void TBTRVTable::InternalClose() {
    m_readAhead.clear();
    if (!m_cursorOpen)
        return;
    char data[1] = {};
    quint16 length = 0;
    Call(opClose, data, length, 0);
    if (m_status != stOk && m_status != stFileNotOpen)
        CheckStatus(3);
    m_cursorOpen = false;
    m_rangeOn = false;
    m_stat.clear();
}

// ---------------------------------------------------------------- texts

QByteArray TBTRVTable::ConvertCodePage(bool toOEM, const QByteArray& text) {
    if (text.isEmpty())
        return text;
    if (OnConvertCP)
        return OnConvertCP(*this, toOEM, QString::fromLatin1(text)).toLatin1();
    switch (m_convertStrings) {
    case csConvertOEM: {
        // Between the program's 8-bit set (Latin-1 here) and the OEM set (code page 437).
        if (toOEM) {
            QStringEncoder encoder("IBM437");
            if (encoder.isValid())
                return QByteArray(encoder(QString::fromLatin1(text)));
        } else {
            QStringDecoder decoder("IBM437");
            if (decoder.isValid())
                return QString(decoder(text)).toLatin1();
        }
        return text;
    }
    case csConvertSVN: {
        const quint8* from = SvnLetters[toOEM ? m_cpPresentation : m_cpData];
        const quint8* to = SvnLetters[toOEM ? m_cpData : m_cpPresentation];
        QByteArray out = text;
        for (char& c : out) {
            for (int i = 0; i < 10; ++i) {
                if (quint8(c) == from[i]) {
                    c = char(to[i]);
                    break;
                }
            }
        }
        return out;
    }
    default:
        return text;
    }
}

QString TBTRVTable::TextFromFile(const QByteArray& bytes) {
    return QString::fromLatin1(ConvertCodePage(false, bytes));
}

QByteArray TBTRVTable::TextToFile(const QString& text) {
    return ConvertCodePage(true, text.toLatin1());
}

// ---------------------------------------------------------------- packed decimals

QByteArray TBTRVTable::EncodeBcd(qint64 value, int size, int decimals) {
    for (int d = 4; d < decimals; ++d)
        value *= 10;
    for (int d = decimals; d < 4; ++d)
        value /= 10;
    const bool negative = value < 0;
    quint64 magnitude = negative ? quint64(-value) : quint64(value);
    QByteArray out(size, '\0');
    if (size == 0)
        return out;
    out[size - 1] = char(((magnitude % 10) << 4) | (negative ? 0x0D : 0x0F));
    magnitude /= 10;
    for (int i = size - 2; i >= 0; --i) {
        const int low = int(magnitude % 10);
        magnitude /= 10;
        const int high = int(magnitude % 10);
        magnitude /= 10;
        out[i] = char((high << 4) | low);
    }
    return out;
}

qint64 TBTRVTable::DecodeBcd(const QByteArray& bytes, int decimals) {
    qint64 value = 0;
    const int size = int(bytes.size());
    for (int i = 0; i < size; ++i) {
        const quint8 b = quint8(bytes[i]);
        value = value * 10 + (b >> 4);
        if (i < size - 1)
            value = value * 10 + (b & 0x0F);
    }
    for (int d = decimals; d < 4; ++d)
        value *= 10;
    for (int d = 4; d < decimals; ++d)
        value /= 10;
    if (size > 0 && (quint8(bytes[size - 1]) & 0x0F) == 0x0D)
        value = -value;
    return value;
}

// ---------------------------------------------------------------- field values

// Fields with a null indicator take null from it alone; the sentinels below apply only to
// fields without one, whose files other programs write with them.
Variant TBTRVTable::DecodeField(const TBTRVField& f, const QByteArray& image, qint32 position) {
    const int offset = f.Offset();
    if (f.TrueNull() && offset > 0 && offset <= image.size() && image[offset - 1] == 1)
        return Variant::Null();
    const TBTRVDataType type = f.DataType();
    if (IsBTRVLargeType(type)) {
        QByteArray data;
        if (type == btLVAR || type == btNOTE) {
            if (offset + 2 > image.size())
                return Variant::Null();
            const quint32 size = Get16(image.constData() + offset);
            if (quint32(offset) + 2 + size <= quint32(image.size()))
                data = image.mid(offset + 2, size);
            else
                data = ReadChunk(position, quint32(offset) + 2, size);
        } else {
            if (offset + 8 > image.size())
                return Variant::Null();
            const quint32 size = Get32(image.constData() + offset);
            const quint32 at = Get32(image.constData() + offset + 4);
            if (size == 0)
                return f.TrueNull() ? Variant(QString()) : Variant::Null();
            if (quint64(at) + size <= quint64(image.size()))
                data = image.mid(at, size);
            else
                data = ReadChunk(position, at, size);
        }
        if (type == btNOTE || type == btMemo)
            return Variant(TextFromFile(data));
        return Variant(QString::fromLatin1(data));
    }
    if (offset + f.FieldLength() > image.size())
        return Variant::Null();
    const char* p = image.constData() + offset;
    const int size = f.Size();
    bool allZero = true;
    for (int i = 0; i < size; ++i)
        allZero = allZero && p[i] == 0;
    const bool sentinels = !f.TrueNull();
    switch (type) {
    case btTinyInt:
        return Variant(int(qint8(p[0])));
    case btSmallInt:
        return Variant(int(qint16(Get16(p))));
    case btAutoIncSmall:
        return Variant(int(qint16(Get16(p))));
    case btInteger:
    case btAutoInc:
        if (sentinels && Get32(p) == IntegerNull)
            return Variant::Null();
        return Variant(int(qint32(Get32(p))));
    case btCardinal:
        if (sentinels && Get32(p) == IntegerNull)
            return Variant::Null();
        return Variant(qint64(Get32(p)));
    case btWord:
        if (sentinels && Get16(p) == 0xFFFF)
            return Variant::Null();
        return Variant(int(Get16(p)));
    case btByte:
        return Variant(int(quint8(p[0])));
    case btInt64: {
        qint64 v;
        std::memcpy(&v, p, 8);
        return Variant(v);
    }
    case btSingle: {
        if (sentinels && Get32(p) == 0x80800001)
            return Variant::Null();
        float v;
        std::memcpy(&v, p, 4);
        return Variant(double(v));
    }
    case btDouble: {
        double v;
        std::memcpy(&v, p, 8);
        if (sentinels && v == -1e308)
            return Variant::Null();
        return Variant(v);
    }
    case btReal48: {
        static const char RealNull[6] = {1, 0, 0, 0, 0, char(0x80)};
        if (sentinels && std::memcmp(p, RealNull, 6) == 0)
            return Variant::Null();
        const quint8 exponent = quint8(p[0]);
        if (exponent == 0)
            return Variant(0.0);
        double mantissa = 1.0;
        double scale = 0.5;
        for (int i = 5; i >= 1; --i) {
            const int bits = (i == 5) ? 7 : 8;
            for (int b = bits - 1; b >= 0; --b) {
                if (quint8(p[i]) & (1 << b))
                    mantissa += scale;
                scale /= 2;
            }
        }
        double v = std::ldexp(mantissa, exponent - 129);
        if (quint8(p[5]) & 0x80)
            v = -v;
        return Variant(v);
    }
    case btCurrency: {
        qint64 v;
        std::memcpy(&v, p, 8);
        if (sentinels && v == CurrencyNull)
            return Variant::Null();
        return Variant::FromCurrency(v);
    }
    case btString: {
        if (allZero)
            return Variant::Null();
        QByteArray t(p, size);
        const int zero = t.indexOf('\0');
        if (zero >= 0)
            t.truncate(zero);
        while (t.endsWith(' '))
            t.chop(1);
        return Variant(TextFromFile(t));
    }
    case btLString: {
        if (allZero)
            return Variant::Null();
        const int n = qMin(int(quint8(p[0])), size - 1);
        return Variant(TextFromFile(QByteArray(p + 1, n)));
    }
    case btZString:
    case btVarChar: {
        if (allZero)
            return Variant::Null();
        QByteArray t(p, size);
        const int zero = t.indexOf('\0');
        if (zero >= 0)
            t.truncate(zero);
        return Variant(TextFromFile(t));
    }
    case btDate: {
        if (allZero)
            return Variant::Null();
        TDateTime d;
        if (!TryEncodeDate(int(Get16(p + 2)), quint8(p[1]), quint8(p[0]), d))
            return Variant::Null();
        return Variant::FromDateTime(d);
    }
    case btTime: {
        // Four zero bytes are midnight; "no value" is 23:59:59.99 without a null indicator.
        if (sentinels && std::memcmp(p, TimeNull, 4) == 0)
            return Variant::Null();
        TDateTime t;
        if (!TryEncodeTime(quint8(p[3]), quint8(p[2]), quint8(p[1]), quint8(p[0]) * 10, t))
            return Variant::Null();
        return Variant::FromDateTime(t);
    }
    case btTimeStamp: {
        quint64 v;
        std::memcpy(&v, p, 8);
        if (v == 0)
            return Variant::Null();
        const qint64 ms = qint64(v / 10000);
        const qint64 days = ms / 86400000;
        const double dt = double(days - DaysToDayZero) + double(ms % 86400000) / 86400000.0;
        return Variant::FromDateTime(dt);
    }
    case btBit:
        return Variant(bool(quint8(p[0]) & f.OffsetBit()));
    case btBCD:
        return Variant(double(DecodeBcd(QByteArray(p, size), f.Decimals())) / 10000.0);
    case btSmallBool:
    case btLongBool:
        return Variant(p[0] != 0);
    default:
        return Variant::Null();
    }
}

void TBTRVTable::EncodeField(const TBTRVField& f, const Variant& value, QByteArray& image) {
    const TBTRVDataType type = f.DataType();
    if (IsBTRVLargeType(type))
        return;
    const int offset = f.Offset();
    if (offset + f.FieldLength() > image.size())
        RaiseError(QStringLiteral("Field %1 doesn't fit the record").arg(f.FieldName()));
    const bool isNull = value.IsEmptyOrNull();
    if (f.TrueNull())
        image[offset - 1] = char(isNull ? 1 : 0);
    char* p = image.data() + offset;
    const int size = f.Size();
    // A field with a null indicator keeps zero bytes for no value.
    const bool sentinels = !f.TrueNull();
    switch (type) {
    case btWord:
        Put16(p, isNull ? (sentinels ? 0xFFFF : 0) : quint16(value.ToInt()));
        return;
    case btSingle: {
        if (isNull) {
            Put32(p, sentinels ? 0x80800001 : 0);
            return;
        }
        const float v = float(value.ToDouble());
        std::memcpy(p, &v, 4);
        return;
    }
    case btDouble: {
        const double v = isNull ? (sentinels ? -1e308 : 0.0) : value.ToDouble();
        std::memcpy(p, &v, 8);
        return;
    }
    case btReal48: {
        std::memset(p, 0, 6);
        if (isNull) {
            if (sentinels) {
                p[0] = 1;
                p[5] = char(0x80);
            }
            return;
        }
        double v = value.ToDouble();
        if (v == 0)
            return;
        const bool negative = v < 0;
        int exponent = 0;
        double m = std::frexp(std::fabs(v), &exponent); // m in [0.5, 1)
        m = m * 2 - 1;                                  // the fraction after the hidden 1
        --exponent;
        if (exponent + 129 < 1 || exponent + 129 > 255)
            RaiseError(QStringLiteral("Value out of range for %1").arg(f.FieldName()));
        p[0] = char(exponent + 129);
        for (int i = 5; i >= 1; --i) {
            const int bits = (i == 5) ? 7 : 8;
            for (int b = bits - 1; b >= 0; --b) {
                m *= 2;
                if (m >= 1) {
                    p[i] = char(quint8(p[i]) | (1 << b));
                    m -= 1;
                }
            }
        }
        if (negative)
            p[5] = char(quint8(p[5]) | 0x80);
        return;
    }
    case btString: {
        std::memset(p, ' ', size_t(size));
        if (!isNull) {
            const QByteArray t = TextToFile(value.ToString());
            std::memcpy(p, t.constData(), size_t(qMin<qsizetype>(t.size(), size)));
        }
        return;
    }
    case btZString:
    case btVarChar: {
        std::memset(p, 0, size_t(f.FieldLength()));
        if (!isNull) {
            const QByteArray t = TextToFile(value.ToString());
            // A zero-terminated text keeps room for its terminator.
            const int room = type == btZString ? size - 1 : size;
            std::memcpy(p, t.constData(), size_t(qMax(0, int(qMin<qsizetype>(t.size(), room)))));
        }
        return;
    }
    case btLString: {
        std::memset(p, 0, size_t(size));
        if (!isNull) {
            const QByteArray t = TextToFile(value.ToString());
            // The length byte counts at most the room after it.
            const int n = int(qMin<qsizetype>(t.size(), size - 1));
            p[0] = char(n);
            std::memcpy(p + 1, t.constData(), size_t(n));
        }
        return;
    }
    case btDate: {
        std::memset(p, 0, 4);
        if (isNull)
            return;
        const TDateTime d = value.ToDateTime();
        if (std::floor(d) == 0 && !value.IsDate())
            return;
        int y, m, day;
        DecodeDate(d, y, m, day);
        p[0] = char(day);
        p[1] = char(m);
        Put16(p + 2, quint16(y));
        return;
    }
    case btTime: {
        if (isNull) {
            if (sentinels)
                std::memcpy(p, TimeNull, 4);
            else
                std::memset(p, 0, 4);
            return;
        }
        int h, mi, s, ms;
        DecodeTime(value.ToDateTime(), h, mi, s, ms);
        p[0] = char(ms / 10);
        p[1] = char(s);
        p[2] = char(mi);
        p[3] = char(h);
        return;
    }
    case btTimeStamp: {
        quint64 v = 0;
        if (!isNull) {
            const TDateTime dt = value.ToDateTime();
            const qint64 days = qint64(std::floor(dt));
            const qint64 ms = qint64(std::llround((dt - double(days)) * 86400000.0));
            v = quint64((days + DaysToDayZero) * TicksPerDay + ms * 10000);
        }
        std::memcpy(p, &v, 8);
        return;
    }
    case btCurrency: {
        const qint64 v = isNull ? (sentinels ? CurrencyNull : 0) : value.ToCurrency();
        std::memcpy(p, &v, 8);
        return;
    }
    case btBit:
        if (!isNull && value.ToBool())
            p[0] = char(quint8(p[0]) | f.OffsetBit());
        else
            p[0] = char(quint8(p[0]) & ~f.OffsetBit());
        return;
    case btBCD: {
        const qint64 v = isNull ? 0 : qint64(std::llround(value.ToDouble() * 10000.0));
        const QByteArray packed = EncodeBcd(v, size, f.Decimals());
        std::memcpy(p, packed.constData(), size_t(size));
        return;
    }
    case btSmallBool:
    case btLongBool:
        std::memset(p, (!isNull && value.ToBool()) ? 0xFF : 0, size_t(size));
        return;
    default: {
        // The integers: their first Size bytes.
        std::memset(p, 0, size_t(size));
        if (isNull) {
            if (size == 4 && sentinels && type != btAutoInc)
                Put32(p, IntegerNull);
            return;
        }
        const qint64 v = value.ToInt64();
        std::memcpy(p, &v, size_t(qMin(size, 8)));
        return;
    }
    }
}

// ---------------------------------------------------------------- reading

int TBTRVTable::CurrentKeyNumber() const {
    if (m_indexName.isEmpty())
        return -1;
    const TBTRVIndex* index = m_indexes.FindIndex(m_indexName);
    return index ? index->Number() : -1;
}

qint32 TBTRVTable::GetPosition() {
    char data[4] = {};
    quint16 length = 4;
    Call(opGetPosition, data, length, CurrentKeyNumber());
    if (m_status == stInvalidPositioning)
        return 0;
    CheckStatus(4);
    return qint32(Get32(data));
}

bool TBTRVTable::ReadRecordAt(qint32 position) {
    m_buffer = QByteArray(RecordBufferSize, '\0');
    Put32(m_buffer.data(), quint32(position));
    quint16 length = quint16(m_buffer.size());
    Call(opGetDirect, m_buffer.data(), length, CurrentKeyNumber());
    CheckStatus(5);
    m_buffer.truncate(length);
    return m_status == stOk;
}

QByteArray TBTRVTable::ReadChunk(qint32 position, quint32 offset, quint32 length) {
    QByteArray result;
    while (quint32(result.size()) < length) {
        const quint32 piece = qMin<quint32>(length - quint32(result.size()), MaxCallBuffer);
        QByteArray request(MaxCallBuffer, '\0');
        Put32(request.data(), quint32(position));
        Put32(request.data() + 4, 0x80000000);
        Put32(request.data() + 8, 1);
        Put32(request.data() + 12, offset + quint32(result.size()));
        Put32(request.data() + 16, piece);
        quint16 n = quint16(request.size());
        Call(opGetDirect, request.data(), n, -2);
        if (m_status == stDataBufferTooShort || m_status == stInvalidRecordAddress) {
            n = quint16(request.size());
            Call(opGetDirect, request.data(), n, -2);
        }
        CheckStatus(6);
        if (m_status != stOk || n == 0)
            break;
        result.append(request.constData(), n);
    }
    return result;
}

qint16 TBTRVTable::GetFirstRecord() {
    m_readAhead.clear();
    m_readAheadEnd = false;
    m_buffer = QByteArray(RecordBufferSize, '\0');
    quint16 length = quint16(m_buffer.size());
    const int key = CurrentKeyNumber();
    if (m_rangeOn) {
        m_rangeEndKey = KeyBuffer(m_rangeEnd, int(m_rangeEnd.size()) - 1, !m_keyExclusive);
        const QByteArray start =
            KeyBuffer(m_rangeStart, int(m_rangeStart.size()) - 1, m_keyExclusive);
        std::memset(m_keyBuffer, 0, sizeof m_keyBuffer);
        std::memcpy(m_keyBuffer, start.constData(), size_t(qMin<qsizetype>(start.size(), 255)));
        Call((m_keyExclusive ? opGetGreater : opGetGreaterOrEqual) + LockBias(), m_buffer.data(),
             length, key);
    } else {
        const bool extended = Filtered() && !m_extendedFilter->Filter().isEmpty();
        // A filtered scan starts at the first key its terms allow.
        const std::vector<Variant> start =
            extended && key >= 0 ? m_extendedFilter->KeyStartVariants(IndexFieldNames())
                                 : std::vector<Variant>();
        if (!start.empty()) {
            const QByteArray keyBytes = KeyBuffer(start, int(start.size()) - 1, false);
            std::memset(m_keyBuffer, 0, sizeof m_keyBuffer);
            std::memcpy(m_keyBuffer, keyBytes.constData(),
                        size_t(qMin<qsizetype>(keyBytes.size(), 255)));
            Call(opGetGreaterOrEqual + LockBias(), m_buffer.data(), length, key);
        } else {
            Call((key < 0 ? opStepFirst : opGetFirst) + LockBias(), m_buffer.data(), length, key);
        }
        if (m_status == stOk && extended)
            return ExtendedNext(true);
    }
    CheckStatus(7);
    m_buffer.truncate(length);
    return m_status;
}

qint16 TBTRVTable::GetNextRecord() {
    if (!m_readAhead.empty() || m_readAheadEnd)
        return ExtendedNext(false);
    if (Filtered() && !m_extendedFilter->Filter().isEmpty())
        return ExtendedNext(false);
    m_buffer = QByteArray(RecordBufferSize, '\0');
    quint16 length = quint16(m_buffer.size());
    const int key = CurrentKeyNumber();
    Call((key < 0 ? opStepNext : opGetNext) + LockBias(), m_buffer.data(), length, key);
    CheckStatus(8);
    m_buffer.truncate(length);
    return m_status;
}

// Records the engine selects with the extended filter, several per call.
qint16 TBTRVTable::ExtendedNext(bool useCurrent) {
    if (m_readAhead.empty()) {
        if (m_readAheadEnd)
            return m_status = stEndOfFile;
        const int key = CurrentKeyNumber();
        int records = 0;
        while (records == 0) {
            m_extendedFilter->SetRecordsPerCall(qMax(1, MaxCallBuffer / (m_recordLength + 6)));
            QByteArray request = m_extendedFilter->Descriptor(m_recordLength);
            request.resize(MaxCallBuffer);
            request[2] = useCurrent ? 'U' : 'E';
            request[3] = useCurrent ? 'C' : 'G';
            useCurrent = false;
            quint16 length = quint16(request.size());
            Call((key < 0 ? opStepNextExtended : opGetNextExtended) + LockBias(), request.data(),
                 length, key);
            if (m_status != stOk && m_status != stEndOfFile && m_status != stFilterLimitReached &&
                m_status != stRejectCountReached) {
                CheckStatus(9);
                return m_status;
            }
            const qint16 callStatus = m_status;
            const int count = Get16(request.constData());
            int at = 2;
            for (int i = 0; i < count && at + 6 <= length; ++i) {
                const int size = Get16(request.constData() + at);
                const qint32 position = qint32(Get32(request.constData() + at + 2));
                m_readAhead.emplace_back(position, request.mid(at + 6, size));
                at += 6 + size;
            }
            records = count;
            if (callStatus == stEndOfFile || callStatus == stFilterLimitReached) {
                m_readAheadEnd = true;
                break;
            }
        }
        if (m_readAhead.empty())
            return m_status = stEndOfFile;
    }
    auto [position, bytes] = m_readAhead.front();
    m_readAhead.pop_front();
    m_buffer = bytes;
    m_fetchedPosition = position;
    return m_status = stOk;
}

bool TBTRVTable::InternalFetch(std::vector<Variant>& row) {
    m_fetchedPosition = 0;
    const qint16 st = m_fetchStarted ? GetNextRecord() : GetFirstRecord();
    m_fetchStarted = true;
    if (st == stEndOfFile || st == stInvalidPositioning || st != stOk)
        return false;
    if (m_rangeOn && !InRange(m_buffer)) {
        m_status = stEndOfFile;
        return false;
    }
    // Past the last key the terms allow, no later record can pass.
    if (Filtered() && CurrentKeyNumber() >= 0 && !m_extendedFilter->Filter().isEmpty() &&
        m_extendedFilter->BeyondLastMatch(IndexFieldNames(), m_buffer)) {
        m_readAhead.clear();
        m_readAheadEnd = true;
        m_status = stEndOfFile;
        return false;
    }
    const qint32 position = m_fetchedPosition ? m_fetchedPosition : GetPosition();
    SetRecordTag(position);
    const QByteArray image = m_buffer;
    for (int i = 0; i < m_fields.Count() && i < int(row.size()); ++i)
        row[size_t(i)] = DecodeField(m_fields.Item(i), image, position);
    return true;
}

void TBTRVTable::Restart() {
    m_fetchStarted = false;
    m_readAhead.clear();
    m_readAheadEnd = false;
    if (!Active())
        return;
    ResetCache();
    First();
}

// ---------------------------------------------------------------- keys

void TBTRVTable::SetIndexName(const QString& name) {
    if (name == m_indexName && Active())
        return;
    m_rangeOn = false;
    if (!name.isEmpty() && (Active() || m_indexes.Count() > 0))
        m_indexName = m_indexes.IndexByName(name).Name();
    else
        m_indexName = name;
    Restart();
}

QString TBTRVTable::IndexFieldNames() const {
    const TBTRVIndex* index = m_indexes.FindIndex(m_indexName);
    return index ? index->Fields() : QString();
}

void TBTRVTable::SetIndexFieldNames(const QString& names) {
    const QStringList wanted = names.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (int i = 0; i < m_indexes.Count(); ++i) {
        const TBTRVIndex& index = m_indexes.Item(i);
        if (int(index.Segments().size()) != wanted.size())
            continue;
        bool same = true;
        for (int s = 0; s < wanted.size() && same; ++s)
            same = index.Segments()[size_t(s)].Field.compare(wanted[s].trimmed(),
                                                             Qt::CaseInsensitive) == 0;
        if (same) {
            SetIndexName(index.Name());
            return;
        }
    }
}

void TBTRVTable::SetKeyExclusive(bool value) {
    m_keyExclusive = value;
    if (m_rangeOn)
        Restart();
}

// The key buffer of the current key: the values given for the first segments, then the
// lowest (or, with maximum, the highest) value of each later segment's type.
QByteArray TBTRVTable::KeyBuffer(const std::vector<Variant>& values, int lastIndex, bool maximum) {
    const TBTRVIndex* index = m_indexes.FindIndex(m_indexName);
    if (!index)
        RaiseError(QStringLiteral("IndexName not assigned"));
    QByteArray key;
    for (size_t s = 0; s < index->Segments().size(); ++s) {
        const TBTRVSegment& segment = index->Segments()[s];
        const TBTRVField& f = m_fields.FieldByName(segment.Field);
        const int size = f.Size();
        if (f.TrueNull())
            key.append('\0');
        if (int(s) <= lastIndex && s < values.size()) {
            QByteArray image(f.Offset() + f.FieldLength() + 1, '\0');
            const TBTRVDataType t = f.DataType();
            if (t == btReal48 || t == btBit || IsBTRVLargeType(t))
                RaiseError(QStringLiteral("FillKeyBuffer on unsupported data type %1")
                               .arg(BTRVDataTypeName(t)));
            EncodeField(f, values[s], image);
            key.append(image.mid(f.Offset(), size));
            continue;
        }
        const bool high = (segment.Flags & kfDescending) ? !maximum : maximum;
        QByteArray extreme(size, high ? '\xFF' : '\0');
        const TBTRVDataType t = f.DataType();
        if (IsSignedIntegerType(t)) {
            extreme.fill(high ? '\xFF' : '\0');
            extreme[size - 1] = high ? '\x7F' : '\x80';
        } else if (t == btSingle || t == btDouble) {
            if (t == btSingle) {
                const float v =
                    high ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
                std::memcpy(extreme.data(), &v, 4);
            } else {
                const double v =
                    high ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
                std::memcpy(extreme.data(), &v, 8);
            }
        }
        key.append(extreme);
    }
    return key;
}

bool TBTRVTable::SearchKey(int operation, const QList<Variant>& values) {
    if (CurrentKeyNumber() < 0)
        RaiseError(QStringLiteral("IndexName not assigned"));
    CheckBrowseMode();
    std::vector<Variant> v(values.begin(), values.end());
    const QByteArray key = KeyBuffer(v, int(v.size()) - 1, false);
    std::memset(m_keyBuffer, 0, sizeof m_keyBuffer);
    std::memcpy(m_keyBuffer, key.constData(), size_t(qMin<qsizetype>(key.size(), 255)));
    QByteArray buffer(RecordBufferSize, '\0');
    quint16 length = quint16(buffer.size());
    Call(operation + LockBias(), buffer.data(), length, CurrentKeyNumber());
    CheckStatus(10);
    if (m_status != stOk)
        return false;
    // The dataset moves to the record found, with the records before and after it on the
    // key around it.
    const qint32 position = GetPosition();
    Restart();
    while (!Eof() && CurrentRecordTag() != position)
        Next();
    return !Eof() && CurrentRecordTag() == position;
}

bool TBTRVTable::FindKey(const QList<Variant>& values) {
    return SearchKey(opGetEqual, values);
}

bool TBTRVTable::FindNearest(const QList<Variant>& values) {
    return SearchKey(opGetGreaterOrEqual, values);
}

void TBTRVTable::SetRange(const QList<Variant>& startValues, const QList<Variant>& endValues) {
    if (CurrentKeyNumber() < 0)
        RaiseError(QStringLiteral("IndexName not assigned"));
    CheckBrowseMode();
    m_extendedFilter->SetFilter(QString());
    m_rangeStart.assign(startValues.begin(), startValues.end());
    m_rangeEnd.assign(endValues.begin(), endValues.end());
    m_rangeOn = true;
    m_rangeEndKey = KeyBuffer(m_rangeEnd, int(m_rangeEnd.size()) - 1, !m_keyExclusive);
    Restart();
}

void TBTRVTable::CancelRange() {
    if (!m_rangeOn)
        return;
    m_rangeOn = false;
    Restart();
}

// Whether a record read in key order is still below the range's end (the key compared in
// its ordered form, so every key type collates as the engine orders it).
bool TBTRVTable::InRange(const QByteArray& record) {
    TKeyLayout layout;
    CurrentKeyLayout(layout);
    if (layout.Segments.empty())
        return true;
    const QByteArray recordKey =
        EncodeKey(layout, KeyImage(layout, record.constData(), int(record.size())));
    const QByteArray endKey = EncodeKey(layout, m_rangeEndKey);
    const int c = std::memcmp(recordKey.constData(), endKey.constData(),
                              size_t(qMin(recordKey.size(), endKey.size())));
    return m_keyExclusive ? c < 0 : c <= 0;
}

void TBTRVTable::CurrentKeyLayout(TKeyLayout& layout) const {
    const int keyNumber = CurrentKeyNumber();
    if (keyNumber < 0)
        return;
    const int entries = (m_stat.size() - 16) / 16;
    int ordinal = 0;
    for (int i = 0; i < entries; ++i) {
        const char* e = m_stat.constData() + 16 + i * 16;
        const quint16 flags = Get16(e + 4);
        const int number = (m_fileFlags & ffSpecifyKeyNums) ? quint8(e[14]) : ordinal;
        if (number == keyNumber) {
            TKeySegment s;
            s.Position = Get16(e);
            s.Length = Get16(e + 2);
            s.Flags = flags;
            s.Type = quint8(e[10]);
            layout.Segments.push_back(s);
        }
        if (!(flags & kfSegmented))
            ++ordinal;
    }
}

void TBTRVTable::SetMasterSource(TDataSet* master, const QString& masterFields) {
    if (master == this)
        throw EDatabaseError(QStringLiteral("Circular data link"));
    if (m_master) {
        disconnect(m_masterScroll);
        disconnect(m_masterChange);
    }
    m_master = master;
    m_masterFields = masterFields;
    if (!master) {
        CancelRange();
        return;
    }
    m_masterScroll = connect(master, &TDataSet::Scrolled, this, [this] { MasterChanged(); });
    m_masterChange = connect(master, &TDataSet::DataChanged, this, [this] { MasterChanged(); });
    MasterChanged();
}

void TBTRVTable::MasterChanged() {
    if (!m_master || !Active() || !m_master->Active())
        return;
    QList<Variant> values;
    for (const QString& name : m_masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        values << m_master->FieldByName(name.trimmed())->Value();
    SetRange(values, values);
}

// ---------------------------------------------------------------- the extended filter

QString TBTRVTable::ExtendedFilter() const {
    return m_extendedFilter->Filter();
}

void TBTRVTable::SetExtendedFilter(const QString& text) {
    m_extendedFilter->SetOptions(FilterOptions());
    m_extendedFilter->SetFilter(text);
    m_extendedDerived = false;
    if (text.isEmpty() && Active())
        DeriveExtendedFilter();
    if (Filtered() && Active()) {
        CheckBrowseMode();
        Restart();
    }
}

void TBTRVTable::DeriveExtendedFilter() {
    m_extendedFilter->AnalyzeFilter(Filter(), FilterOptions());
    m_extendedDerived = true;
}

void TBTRVTable::FilterChanged() {
    if (!Active())
        return;
    CheckBrowseMode();
    // A text of the table's own stays; one derived from the old filter follows the new one.
    if (m_extendedDerived || m_extendedFilter->Filter().isEmpty())
        DeriveExtendedFilter();
    else
        m_extendedFilter->SetOptions(FilterOptions());
    // The records read so far were chosen by the engine under the old terms.
    m_fetchStarted = false;
    m_readAhead.clear();
    m_readAheadEnd = false;
    ResetCache();
}

// ---------------------------------------------------------------- editing

bool TBTRVTable::HasLargeFields() const {
    for (int i = 0; i < m_fields.Count(); ++i) {
        if (IsBTRVLargeType(m_fields.Item(i).DataType()))
            return true;
    }
    return false;
}

QByteArray TBTRVTable::LargeFieldBytes(const TBTRVField& field, const Variant& value) {
    if (value.IsEmptyOrNull())
        return QByteArray();
    if (field.DataType() == btMemo || field.DataType() == btNOTE)
        return TextToFile(value.ToString());
    return value.ToString().toLatin1();
}

void TBTRVTable::UpdateFixedPart(const QByteArray& image) {
    QByteArray request(20, '\0');
    Put32(request.data(), 0x80000000);
    Put32(request.data() + 4, 1);
    Put32(request.data() + 8, 0);
    Put32(request.data() + 12, quint32(m_recordLength));
    request += image.left(m_recordLength);
    quint16 length = quint16(request.size());
    Call(opUpdateChunk, request.data(), length, -2);
    CheckStatus(11);
}

// One Update Chunk of two pieces: the field's reference (or length word) and a piece of its
// data.
void TBTRVTable::WriteChunks(quint32 offset, const QByteArray& referenceOrLength,
                             quint32 dataOffset, const QByteArray& piece) {
    // Layout: subfunction, count, (offset, length, 0), (offset, length, 0), data...
    QByteArray fixed(32, '\0');
    Put32(fixed.data(), 0x80000000);
    Put32(fixed.data() + 4, 2);
    Put32(fixed.data() + 8, offset);
    Put32(fixed.data() + 12, quint32(referenceOrLength.size()));
    Put32(fixed.data() + 20, dataOffset);
    Put32(fixed.data() + 24, quint32(piece.size()));
    fixed += referenceOrLength;
    fixed += piece;
    quint16 length = quint16(fixed.size());
    Call(opUpdateChunk, fixed.data(), length, -2);
    CheckStatus(12);
    if (m_status != stOk)
        RaiseError(QStringLiteral("Update Chunk: Status %1").arg(m_status));
}

void TBTRVTable::PostRecord(bool inserting, QByteArray& image, const std::vector<int>& changedLarge,
                            const std::vector<QByteArray>& largeValues) {
    const int dataLength = m_recordLength;
    auto issue = [&](int op, QByteArray& buffer, int length) {
        quint16 n = quint16(length);
        Call(op, buffer.data(), n, CurrentKeyNumber());
        CheckStatus(13);
        if (m_status != stOk)
            RaiseError(
                QStringLiteral("%1: Status %2")
                    .arg(op == opInsert ? QStringLiteral("Insert") : QStringLiteral("Update"))
                    .arg(m_status));
        image = buffer.left(dataLength);
    };
    if (!HasLargeFields()) {
        QByteArray buffer = image;
        issue(inserting ? opInsert : opUpdate, buffer, dataLength);
        return;
    }
    if (changedLarge.empty()) {
        if (inserting) {
            for (int i = 0; i < m_fields.Count(); ++i) {
                const TBTRVField& f = m_fields.Item(i);
                if (f.DataType() == btBLOB || f.DataType() == btMemo) {
                    Put32(image.data() + f.Offset(), 0);
                    Put32(image.data() + f.Offset() + 4, quint32(dataLength));
                } else if (f.DataType() == btLVAR || f.DataType() == btNOTE) {
                    Put16(image.data() + f.Offset(), 0);
                }
            }
            QByteArray buffer = image;
            issue(opInsert, buffer, dataLength);
        } else {
            UpdateFixedPart(image);
        }
        return;
    }
    // Every large field is written: the changed ones with their new content, the others with
    // what they hold.
    qint64 total = 0;
    for (int i = 0; i < m_fields.Count(); ++i) {
        const TBTRVField& f = m_fields.Item(i);
        if (!IsBTRVLargeType(f.DataType()))
            continue;
        total += largeValues[size_t(i)].size();
        if (f.DataType() == btLVAR || f.DataType() == btNOTE)
            total += 4;
    }
    auto setNull = [&](const TBTRVField& f, qsizetype size) {
        if (f.TrueNull())
            image[f.Offset() - 1] = char(size == 0 ? 1 : 0);
    };
    if (dataLength + total < MaxCallBuffer) {
        QByteArray buffer = image;
        quint32 r = quint32(dataLength);
        for (int i = 0; i < m_fields.Count(); ++i) {
            const TBTRVField& f = m_fields.Item(i);
            const QByteArray& data = largeValues[size_t(i)];
            if (f.DataType() == btLVAR || f.DataType() == btNOTE) {
                setNull(f, data.size());
                buffer.resize(f.Offset() + 2);
                Put16(buffer.data() + f.Offset(), quint16(data.size()));
                buffer += data;
                buffer += QByteArray(2, '\0');
                r = quint32(buffer.size());
            } else if (f.DataType() == btBLOB || f.DataType() == btMemo) {
                setNull(f, data.size());
                Put32(buffer.data() + f.Offset(), quint32(data.size()));
                Put32(buffer.data() + f.Offset() + 4, r);
                buffer += data;
                r += quint32(data.size());
            }
            if (f.TrueNull())
                buffer[f.Offset() - 1] = image[f.Offset() - 1];
        }
        issue(inserting ? opInsert : opUpdate, buffer, int(r));
        return;
    }
    // In chunks: the fixed part with the new references first, then each field's data.
    quint32 r = quint32(dataLength);
    for (int i = 0; i < m_fields.Count(); ++i) {
        const TBTRVField& f = m_fields.Item(i);
        const QByteArray& data = largeValues[size_t(i)];
        if (f.DataType() == btBLOB || f.DataType() == btMemo) {
            setNull(f, data.size());
            Put32(image.data() + f.Offset(), quint32(data.size()));
            Put32(image.data() + f.Offset() + 4, r);
            r += quint32(data.size());
        } else if (f.DataType() == btLVAR || f.DataType() == btNOTE) {
            setNull(f, data.size());
            Put16(image.data() + f.Offset(), quint16(data.size()));
        }
    }
    if (inserting) {
        QByteArray buffer = image;
        issue(opInsert, buffer, dataLength);
    } else {
        UpdateFixedPart(image);
    }
    try {
        r = quint32(dataLength);
        for (int i = 0; i < m_fields.Count(); ++i) {
            const TBTRVField& f = m_fields.Item(i);
            if (!IsBTRVLargeType(f.DataType()))
                continue;
            const QByteArray& data = largeValues[size_t(i)];
            const bool lvar = f.DataType() == btLVAR || f.DataType() == btNOTE;
            const quint32 dataStart = lvar ? quint32(f.Offset() + 2) : r;
            const int limit = lvar ? qMin(MaxCallBuffer - 34, f.Size() - 4) : MaxCallBuffer - 40;
            qsizetype written = 0;
            while (written < data.size()) {
                const QByteArray piece = data.mid(written, limit);
                QByteArray header;
                if (lvar) {
                    header = QByteArray(2, '\0');
                    Put16(header.data(), quint16(written + piece.size()));
                } else {
                    header = Bytes32(quint32(written + piece.size())) + Bytes32(r);
                }
                WriteChunks(quint32(f.Offset()), header, dataStart + quint32(written), piece);
                written += piece.size();
            }
            if (lvar) {
                const quint32 end = dataStart + quint32(data.size());
                QByteArray request(20, '\0');
                Put32(request.data(), 0x80000000);
                Put32(request.data() + 4, 1);
                Put32(request.data() + 8, end);
                Put32(request.data() + 12, 2);
                request += QByteArray(2, '\0');
                quint16 n = quint16(request.size());
                Call(opUpdateChunk, request.data(), n, -2);
                CheckStatus(14);
                r = end + 2;
            } else {
                r += quint32(data.size());
            }
        }
        QByteArray cut(8, '\0');
        Put32(cut.data(), 0x80000004);
        Put32(cut.data() + 4, r);
        quint16 n = quint16(cut.size());
        Call(opUpdateChunk, cut.data(), n, -2);
        CheckStatus(15);
    } catch (...) {
        // A record inserted whose large fields could not follow is taken out again, so that
        // posting once more does not leave two.
        if (inserting) {
            char data[1] = {};
            quint16 n = 0;
            Call(opDelete, data, n, CurrentKeyNumber());
        }
        throw;
    }
}

void TBTRVTable::InternalPost(const std::vector<Variant>* oldRow, std::vector<Variant>& newRow) {
    const bool inserting = oldRow == nullptr;
    QByteArray image = m_defaultRecord;
    QByteArray whole;
    if (!inserting) {
        if (!ReadRecordAt(qint32(CurrentRecordTag())))
            RaiseError(QStringLiteral("Record not found"));
        whole = m_buffer;
        image = m_buffer.left(m_recordLength);
        if (image.size() < m_recordLength)
            image.append(QByteArray(m_recordLength - image.size(), '\0'));
    }
    std::vector<int> changedLarge;
    std::vector<QByteArray> largeValues(size_t(m_fields.Count()));
    for (int i = 0; i < m_fields.Count() && i < int(newRow.size()); ++i) {
        const TBTRVField& f = m_fields.Item(i);
        const Variant& value = newRow[size_t(i)];
        const bool changed =
            inserting ? !value.IsEmptyOrNull() : !value.IsIdentical((*oldRow)[size_t(i)]);
        if (IsBTRVLargeType(f.DataType())) {
            if (changed)
                changedLarge.push_back(i);
            largeValues[size_t(i)] =
                LargeFieldBytes(f, inserting || changed ? value : (*oldRow)[size_t(i)]);
            continue;
        }
        if (inserting || changed)
            EncodeField(f, value, image);
    }
    Q_UNUSED(whole);
    PostRecord(inserting, image, changedLarge, largeValues);
    const qint32 position = GetPosition();
    SetRecordTag(position);
    // Values the engine filled (auto-increment) come back.
    for (int i = 0; i < m_fields.Count() && i < int(newRow.size()); ++i) {
        const TBTRVField& f = m_fields.Item(i);
        if (!IsBTRVLargeType(f.DataType()))
            newRow[size_t(i)] = DecodeField(f, image, position);
    }
}

void TBTRVTable::InternalDelete(const std::vector<Variant>& row) {
    Q_UNUSED(row);
    const qint32 position = qint32(CurrentRecordTag());
    char data[4] = {};
    Put32(data, quint32(position));
    quint16 length = 4;
    Call(opGetDirect, data, length, CurrentKeyNumber());
    if (m_status == stDataBufferTooShort)
        m_status = stOk;
    CheckStatus(16);
    char none[1] = {};
    length = 0;
    Call(opDelete, none, length, CurrentKeyNumber());
    CheckStatus(17);
    if (m_status != stOk)
        RaiseError(QStringLiteral("Delete: Status %1").arg(m_status));
}
