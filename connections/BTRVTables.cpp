/*
 * Runs a dataset over one Btrieve file, reading its records in key or physical order and narrowing
 * them by a key range or a filter the engine applies. Engine requests go through Call, which
 * shares the position block, key buffer and m_status, so a status must be judged before the next
 * call replaces it. Opening loads the file's statistics first, because the record layout and
 * indexes come from them. InternalFetch then takes a record from GetFirstRecord or GetNextRecord,
 * tests whether the scan is over and decodes the fields. A new key, range or filter discards the
 * read state, so fetching starts over.
 */
#include "BTRVTables.h"

#include "BTRVFilter.h"

#include "platform/btrieve/BTRVAPI32.h"
#include "platform/btrieve/BTRVBytes.h"
#include "platform/btrieve/BTRVConst.h"
#include "platform/btrieve/BTRVKeyCodec.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <limits>

using namespace Btrv;

namespace {

// A 16-byte header and 16 bytes for each key segment: room for 119 segments.
constexpr int StatBufferSize = 1920;
constexpr int RecordBufferSize = 65535;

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
    // Closed directly instead of through InternalClose, whose status check can throw, and before
    // leaving the database, whose client id the call uses.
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
    // The file was opened under the old database's client id, so it has to be closed before the
    // switch.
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

// Exclusive and read-only exclude each other: turning one on turns the other off, here and in
// SetOpenReadOnly. The open mode is chosen in InternalOpen, hence the close.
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
    // length is the buffer's size on the way in and the bytes returned on the way out. m_keyBuffer
    // also goes both ways: the engine reads the search key from it and writes the found record's
    // key back, so it must be filled right before a search.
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
    // The handler may clear raise; the caller then carries on with m_status still set, which is
    // why callers test it after CheckStatus.
    if (OnStatusError)
        OnStatusError(*this, m_status, raise);
    if (raise)
        RaiseError(text);
}

void TBTRVTable::CheckStatus(int context) {
    Q_UNUSED(context);
    switch (m_status) {
    // Ordinary outcomes: they stay in m_status for the caller to judge, so returning from here
    // doesn't mean the call succeeded.
    case stOk:
    case stKeyNotFound:
    case stInvalidPositioning:
    case stEndOfFile:
    case stInvalidRecordAddress:
    case stFileExists:
    case stFilterLimitReached:
        return;
    case stDataBufferTooShort:
        // With variable-length records a short buffer is expected. The part that arrived is used
        // as a success, and DecodeField reads longer texts through ReadChunk.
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

// Added to an operation code, since Btrieve takes the lock kind as hundreds on it. A single lock
// gives 100 with tfWait and 200 without; the multiple lock wins if both are set.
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
    // The end of the furthest field other than the variable one. Fixed fields ending at byte 40
    // allow the variable field to start at 40 but not at 39.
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
    // Three sources in turn: the dictionary's own entry when the structure comes from it, the
    // database folder for a relative name, or the name as given. An absolute name passes the
    // folder step unchanged.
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
        // Keeps ComputeOffsets below from replacing the offsets that came with the dictionary's
        // structure.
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
    // For an open, the key buffer carries the file name and the data buffer the owner name, both
    // zero-terminated. Clearing first supplies the file name's terminator.
    std::memset(m_keyBuffer, 0, sizeof m_keyBuffer);
    std::memcpy(m_keyBuffer, fileName.constData(), size_t(fileName.size()));
    quint16 length = quint16(owner.size());
    // Btrieve takes the open mode in the key number: -4 exclusive, -2 read-only, 0 normal.
    const int mode = m_exclusive ? -4 : (ReadOnly() ? -2 : 0);
    Call(opOpen, owner.data(), length, mode);
    CheckStatus(1);
    // CheckStatus lets some statuses pass and a handler can silence others, but nothing below
    // works on a file that didn't open.
    if (m_status != stOk)
        RaiseError(QStringLiteral("InternalOpen: Status %1").arg(m_status));
    // Set before the steps that can throw, so that the engine's file still gets closed if one of
    // them does.
    m_cursorOpen = true;
    m_stat.clear();
    // The order matters: the layout needs the record length from the statistics, and the indexes
    // need their key entries.
    ReadFileStat();
    ComputeRecordLayout();
    IndexesFromKeyLayouts();
    m_fetchStarted = false;
    m_rangeOn = false;
    m_readAhead.clear();
    // A key-only file has no data pages to step through, so it is read by its first index.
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
    // A key spans as many entries as it has segments, and the one without kfSegmented ends it. Two
    // keys, one of two segments, make 3 entries, and m_stat becomes 16 + 48 = 64 bytes; later
    // methods get the count back as (size - 16) / 16.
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
        // The variable text isn't part of the fixed length, but its two length bytes are added
        // here. With 40 fixed bytes and the field at offset 40, length becomes 42 and the check
        // just passes.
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
        // The indicator is the byte before the field, so offset 0 leaves no room for it. Setting
        // it to 1 makes the field null in the default record.
        if (f.Offset() == 0 || f.Offset() > length)
            RaiseError(
                QStringLiteral("Offset of the field %1 is out of bounds").arg(f.FieldName()));
        m_defaultRecord[f.Offset() - 1] = 1;
    }
}

namespace {

// The engine's type code alone doesn't settle the field type; for several codes the length picks
// the variant, and a length that fits none falls back to btString. Code 1 with length 4 is
// btInteger, with length 3 btString.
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
    // p is the first byte not yet covered, counted from 0, while key positions count from 1. For a
    // 20-byte record with one key at position 5, length 4, the loop fills bytes 0 to 3, makes the
    // key's field at 4 and fills 8 to 19.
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
        // Numbers are explicit in the entry when the file says so, otherwise counted by keys, not
        // by segments. CurrentKeyLayout counts the same way and must stay in step.
        const int number = (m_fileFlags & ffSpecifyKeyNums) ? quint8(e[14]) : keyOrdinal;
        if (!(flags & kfSegmented))
            ++keyOrdinal;
        const QString name = m_indexes.IndexNameOf(number);
        const TBTRVField* match = nullptr;
        for (int f = 0; f < m_fields.Count(); ++f) {
            // Stops at the first field starting at or after the segment, so the fields must be in
            // offset order. A segment that starts inside a field gets no match and is left out of
            // the index: position 5 with fields at 1 and 9 stops at 9.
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
    // A file already closed counts as closed. m_cursorOpen is cleared only after the check, so
    // after a raised failure the table still knows that the file is open.
    if (m_status != stOk && m_status != stFileNotOpen)
        CheckStatus(3);
    m_cursorOpen = false;
    m_rangeOn = false;
    m_stat.clear();
}

// ---------------------------------------------------------------- reading

int TBTRVTable::CurrentKeyNumber() const {
    // -1 means no index, which the reading methods take as physical order.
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
    // The engine takes the record's position from the first four bytes of the buffer and
    // overwrites them with the record.
    Put32(m_buffer.data(), quint32(position));
    quint16 length = quint16(m_buffer.size());
    Call(opGetDirect, m_buffer.data(), length, CurrentKeyNumber());
    CheckStatus(5);
    m_buffer.truncate(length);
    return m_status == stOk;
}

QByteArray TBTRVTable::ReadChunk(qint32 position, quint32 offset, quint32 length) {
    QByteArray result;
    // Reads in pieces, each starting where the last reply ended: for 1500 bytes at offset 42, a
    // first reply of 1000 is followed by a request for 500 at 1042. A piece that fails or comes
    // back empty ends the loop, so the result can be shorter than asked.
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
        // These statuses get one more try; the length is set back first because the call can
        // change it.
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
        // Segments without a given value are filled so that the range covers them as a whole. With
        // 5 to 5 on a key of two segments, the start is (5, lowest) and the end (5, highest); an
        // exclusive range turns both round, so the search begins behind every 5.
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
        // The record just found hasn't been tested by the filter yet, so the extended read begins
        // with it.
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
        // The engine may give up a call after rejecting many records without finding one; the scan
        // then goes on from there until a record or the end turns up.
        while (records == 0) {
            // Each record comes with 6 bytes of size and position, so a 94-byte record takes 100
            // bytes of the buffer. A record larger than the buffer still asks for one.
            m_extendedFilter->SetRecordsPerCall(qMax(1, MaxCallBuffer / (m_recordLength + 6)));
            QByteArray request = m_extendedFilter->Descriptor(m_recordLength);
            request.resize(MaxCallBuffer);
            // UC starts with the current record, EG with the one after it. Only the first call may
            // start with the current one, or later calls would return it again.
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
            // Each item is a size, a position and the image; the test against length stops at the
            // part really returned.
            for (int i = 0; i < count && at + 6 <= length; ++i) {
                const int size = Get16(request.constData() + at);
                const qint32 position = qint32(Get32(request.constData() + at + 2));
                m_readAhead.emplace_back(position, request.mid(at + 6, size));
                at += 6 + size;
            }
            records = count;
            // The end may come along with records: they are queued first and handed out before the
            // end is reported.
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
    // Kept from the reply, because the engine's own position may already be on a later record.
    m_fetchedPosition = position;
    return m_status = stOk;
}

bool TBTRVTable::InternalFetch(std::vector<Variant>& row) {
    m_fetchedPosition = 0;
    const qint16 st = m_fetchStarted ? GetNextRecord() : GetFirstRecord();
    m_fetchStarted = true;
    if (st == stEndOfFile || st == stInvalidPositioning || st != stOk)
        return false;
    // Keys arrive in order, so the first one past the end finishes the scan.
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
    // The tag is the record's position in the file, by which SearchKey finds its row again.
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
    // The range values belong to the old key's segments.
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
    // Needs the same fields in the same order, ignoring case: "City;Name" doesn't select an index
    // on Name, City. Without a match the current index stays.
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
            // A scratch record just long enough for this field, so that EncodeField can write at
            // the field's usual offset, indicator included.
            QByteArray image(f.Offset() + f.FieldLength() + 1, '\0');
            const TBTRVDataType t = f.DataType();
            if (t == btReal48 || t == btBit || IsBTRVLargeType(t))
                RaiseError(QStringLiteral("FillKeyBuffer on unsupported data type %1")
                               .arg(BTRVDataTypeName(t)));
            EncodeField(f, values[s], image);
            key.append(image.mid(f.Offset(), size));
            continue;
        }
        // A descending segment runs from high to low, so its last value in key order is the
        // lowest.
        const bool high = (segment.Flags & kfDescending) ? !maximum : maximum;
        QByteArray extreme(size, high ? '\xFF' : '\0');
        const TBTRVDataType t = f.DataType();
        if (IsSignedIntegerType(t)) {
            extreme.fill(high ? '\xFF' : '\0');
            // The sign is in the last byte: four bytes give 00 00 00 80 as the lowest and FF FF FF
            // 7F as the highest.
            extreme[size - 1] = high ? '\x7F' : '\x80';
        } else if (t == btSingle || t == btDouble) {
            // All bits set would be no number in floating point, so the extremes are the largest
            // finite values.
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
    // Missing later segments get their lowest value. FindNearest then lands on the first record
    // with the given leading values, if there is one, while FindKey wants that lowest value in
    // them.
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
    // Walks row by row from the first, so a far record costs as many reads. It isn't reached if a
    // range or filter leaves it out, and the result is then false.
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
    // A range and an extended filter aren't combined: with a range on, GetFirstRecord starts
    // without the filter.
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
    // Works with the filling of the end key: an inclusive end of 9 is (9, highest), which every 9
    // passes; an exclusive one is (9, lowest), which none does.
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
    // Start and end are the same values, so just the rows matching the master's remain. They are
    // matched by order to the segments of the current index, not by name.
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
    // Marks the text as the program's own, so that later filter changes don't replace it; an
    // emptied one is derived again.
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
