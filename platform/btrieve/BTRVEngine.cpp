#include "BTRVEngine.h"

#include "BTRVBytes.h"
#include "BTRVConst.h"
#include "BTRVKeyCodec.h"

#include "core/qzFileUtils.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Btrv {

namespace {

// Marks the SQLite files that are record files of ours ("OFBT").
constexpr int ApplicationId = 0x4F464254;
constexpr quint32 PositionMagic = 0x5442464F;
constexpr int StatHeaderSize = 16;
constexpr int SegmentEntrySize = 16;
constexpr int MaxKeys = 119;
constexpr int MaxRecordLength = 65535;

std::atomic<int> g_busyTimeout{10000};

// A record file's layout (record length, page size, flags and key segments) as Create
// received it and Stat gives it back.
struct TFileLayout {
    int RecordLength = 0;
    int PageSize = 4096;
    int Flags = 0;
    std::vector<TKeyLayout> Keys;
    QByteArray Entries; // the key segment entries, 16 bytes each

    bool VarRecs() const { return Flags & ffVarRecs; }
};

// Reads a layout from a Create request or from the copy a file keeps; false when it
// does not describe a valid file (with the status to answer).
bool ParseLayout(const char* data, int length, TFileLayout& layout, qint16& status) {
    status = stOk;
    if (length < StatHeaderSize) {
        status = stDataBufferTooShort;
        return false;
    }
    layout.RecordLength = Get16(data);
    layout.PageSize = Get16(data + 2);
    const int keyCount = quint8(data[4]);
    layout.Flags = Get16(data + 10);
    if (layout.RecordLength < 4 || keyCount > MaxKeys) {
        status = stInvalidRecordLength;
        return false;
    }
    int offset = StatHeaderSize;
    for (int k = 0; k < keyCount; ++k) {
        TKeyLayout key;
        key.Number = k;
        for (;;) {
            if (offset + SegmentEntrySize > length) {
                status = stDataBufferTooShort;
                return false;
            }
            const char* e = data + offset;
            TKeySegment s;
            s.Position = Get16(e);
            s.Length = Get16(e + 2);
            s.Flags = Get16(e + 4);
            s.Type = quint8(e[10]);
            s.NullValue = quint8(e[11]);
            s.KeyNumber = quint8(e[14]);
            s.Acs = quint8(e[15]);
            offset += SegmentEntrySize;
            if (s.Length == 0 || s.Length > 255 || s.Position < 1 ||
                int(s.Position) + s.Length - 1 > layout.RecordLength) {
                status = stInvalidKeyLength;
                return false;
            }
            key.Segments.push_back(s);
            if (key.Segments.size() > 119 || key.Length() > 255) {
                status = stInvalidKeyLength;
                return false;
            }
            if (!(s.Flags & kfSegmented))
                break;
        }
        if (layout.Flags & ffSpecifyKeyNums)
            key.Number = key.Segments.front().KeyNumber;
        for (const TKeyLayout& other : layout.Keys) {
            if (other.Number == key.Number) {
                status = stInvalidKeyNumber;
                return false;
            }
        }
        layout.Keys.push_back(std::move(key));
    }
    layout.Entries = QByteArray(data + StatHeaderSize, offset - StatHeaderSize);
    return true;
}

// The statements of one open file, prepared on first use and kept until the file closes:
// reading in key order runs the same few statements for every record.
class TStmtCache {
public:
    TStmtCache() = default;
    TStmtCache(const TStmtCache&) = delete;
    TStmtCache& operator=(const TStmtCache&) = delete;
    ~TStmtCache() { Clear(); }

    void Clear() {
        for (auto& item : m_items)
            sqlite3_finalize(item.second.Stmt);
        m_items.clear();
    }
    // The kept statement for a text, marked in use through busy; null when it is in use
    // further up the call (the caller then prepares one of its own) or cannot be prepared.
    sqlite3_stmt* Take(sqlite3* db, const char* sql, bool*& busy) {
        auto it = m_items.find(std::string_view(sql));
        if (it == m_items.end()) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
                SQLITE_OK) {
                sqlite3_finalize(stmt);
                return nullptr;
            }
            it = m_items.emplace(std::string(sql), TEntry{stmt, false}).first;
        }
        if (it->second.Busy)
            return nullptr;
        it->second.Busy = true;
        busy = &it->second.Busy;
        return it->second.Stmt;
    }

private:
    struct TEntry {
        sqlite3_stmt* Stmt;
        bool Busy;
    };
    std::map<std::string, TEntry, std::less<>> m_items;
};

// One open file: its own SQLite connection, its layout and the cursor.
struct TOpenFile {
    sqlite3* Db = nullptr;
    int LockFd = -1;
    QString FileName;
    TFileLayout Layout;
    bool ReadOnly = false;

    qint64 Position = 0;   // current record (0: none)
    QByteArray Record;     // its image, kept after a delete so that next and prior go on
    int KeyIndex = -1;     // index into Layout.Keys of the key the cursor moved on
    QByteArray KeyEncoded; // that key's ordered form for the current record

    TStmtCache Statements;
    // One call at a time per open file: the cursor and the kept statements are its state.
    std::mutex Lock;

    ~TOpenFile() {
        // Kept statements first: the connection closes only when none is left.
        Statements.Clear();
        if (Db)
            sqlite3_close_v2(Db);
        if (LockFd >= 0)
            ::close(LockFd);
    }
};

std::mutex g_filesLock;
std::map<quint32, std::shared_ptr<TOpenFile>> g_files;
quint32 g_nextHandle = 1;

std::shared_ptr<TOpenFile> FileOf(const void* positionBlock) {
    const char* p = static_cast<const char*>(positionBlock);
    if (Get32(p) != PositionMagic)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_filesLock);
    auto it = g_files.find(Get32(p + 4));
    return it == g_files.end() ? nullptr : it->second;
}

// A prepared statement: one of the open file's kept statements, reset and handed back at
// the end, or one of its own that finalizes itself.
class TStmt {
public:
    TStmt(sqlite3* db, const char* sql) { Prepare(db, sql); }
    TStmt(TOpenFile& file, const char* sql) {
        m_stmt = file.Statements.Take(file.Db, sql, m_busy);
        if (!m_stmt)
            Prepare(file.Db, sql);
    }
    TStmt(const TStmt&) = delete;
    TStmt& operator=(const TStmt&) = delete;
    ~TStmt() {
        if (m_busy) {
            // Reset ends the statement's read, so that the next call sees other writers' work.
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
            *m_busy = false;
        } else {
            sqlite3_finalize(m_stmt);
        }
    }
    bool Ok() const { return m_stmt != nullptr; }
    TStmt& Bind(int i, qint64 v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    TStmt& Bind(int i, const QByteArray& v) {
        sqlite3_bind_blob(m_stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    TStmt& Bind(int i, const QString& v) {
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(m_stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    qint64 Int(int i) const { return sqlite3_column_int64(m_stmt, i); }
    QByteArray Blob(int i) const {
        const void* p = sqlite3_column_blob(m_stmt, i);
        return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(m_stmt, i));
    }

private:
    void Prepare(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }

    sqlite3_stmt* m_stmt = nullptr;
    bool* m_busy = nullptr;
};

qint16 StatusOf(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return stFileInUse;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return stNotABtrieveFile;
    case SQLITE_READONLY:
        return stAccessDenied;
    default:
        return stIoError;
    }
}

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A write transaction: waits for another writer up to the busy timeout.
class TWrite {
public:
    explicit TWrite(TOpenFile& file) : m_file(file) {
        m_rc = TStmt(file, "BEGIN IMMEDIATE").Step();
        if (m_rc == SQLITE_DONE)
            m_rc = SQLITE_OK;
    }
    ~TWrite() {
        if (m_rc == SQLITE_OK && !m_done)
            Exec(m_file.Db, "ROLLBACK");
    }
    qint16 Begun() const { return m_rc == SQLITE_OK ? qint16(stOk) : StatusOf(m_rc); }
    qint16 Commit() {
        m_done = true;
        const int rc = TStmt(m_file, "COMMIT").Step();
        if (rc != SQLITE_DONE) {
            Exec(m_file.Db, "ROLLBACK");
            return StatusOf(rc);
        }
        return stOk;
    }

private:
    TOpenFile& m_file;
    int m_rc;
    bool m_done = false;
};

QString NameFromKeyBuffer(const void* keyBuffer) {
    const char* p = static_cast<const char*>(keyBuffer);
    int n = 0;
    while (n < 255 && p[n] != 0)
        ++n;
    return QString::fromLocal8Bit(p, n).trimmed();
}

// meta.spec holds the file's layout as Create received it (the column name is part of the
// stored format).
const char* SchemaSql = "CREATE TABLE meta(id INTEGER PRIMARY KEY CHECK(id = 1), spec BLOB NOT "
                        "NULL, owner TEXT NOT NULL DEFAULT '');"
                        "CREATE TABLE rec(pos INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB NOT "
                        "NULL);"
                        "CREATE TABLE keyidx(keyno INTEGER NOT NULL, k BLOB NOT NULL, pos "
                        "INTEGER NOT NULL, PRIMARY KEY(keyno, k, pos)) WITHOUT ROWID;";

// Create: the file is built in memory and written in one piece, so that a file that exists
// is replaced whole or not at all.
qint16 CreateFile(const char* data, quint32 length, const void* keyBuffer, qint8 keyNumber) {
    TFileLayout layout;
    qint16 status;
    if (!ParseLayout(data, int(length), layout, status))
        return status;
    const QString fileName = NameFromKeyBuffer(keyBuffer);
    if (fileName.isEmpty())
        return stInvalidFileName;
    if (keyNumber == -1 && QFileInfo::exists(fileName))
        return stFileExists;
    QByteArray header(data, StatHeaderSize);
    Put32(header.data() + 6, 0);
    const QByteArray stored = header + layout.Entries;

    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return stIoError;
    }
    bool ok = Exec(db, "PRAGMA application_id = 1330004564") && Exec(db, SchemaSql);
    if (ok) {
        TStmt ins(db, "INSERT INTO meta(id, spec) VALUES(1, ?)");
        ok = ins.Bind(1, stored).Step() == SQLITE_DONE;
    }
    QByteArray image;
    if (ok) {
        sqlite3_int64 size = 0;
        unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
        if (bytes) {
            image = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));
            sqlite3_free(bytes);
        }
        ok = !image.isEmpty();
    }
    sqlite3_close(db);
    static_assert(ApplicationId == 1330004564);
    if (!ok)
        return stIoError;
    // A WAL or journal of an older file by that name must not be applied to the new one.
    QFile::remove(fileName + "-wal");
    QFile::remove(fileName + "-shm");
    QFile::remove(fileName + "-journal");
    return SafeRewriteFile(fileName, image) ? qint16(stOk) : qint16(stIoError);
}

qint16 OpenFile(void* positionBlock, const char* owner, quint32 ownerLength, const void* keyBuffer,
                qint8 mode) {
    const QString fileName = NameFromKeyBuffer(keyBuffer);
    if (fileName.isEmpty())
        return stInvalidFileName;
    if (!QFileInfo(fileName).isFile())
        return stFileNotFound;
    auto file = std::make_shared<TOpenFile>();
    file->FileName = fileName;
    file->ReadOnly = mode == -2;
    const QByteArray path = QFile::encodeName(fileName);

    // Exclusive opens keep everyone else out, between processes too.
    file->LockFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (file->LockFd < 0)
        return stFileNotFound;
    if (::flock(file->LockFd, (mode == -4 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return stIncompatibleMode;

    const int flags = file->ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(path.constData(), &file->Db, flags, nullptr) != SQLITE_OK)
        return stFileNotFound;
    sqlite3_busy_timeout(file->Db, g_busyTimeout.load());
    // A record file comes from outside: its schema runs nothing of its own, and damaged pages
    // are reported rather than trusted.
    sqlite3_db_config(file->Db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(file->Db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    Exec(file->Db, "PRAGMA cell_size_check = ON");
    {
        TStmt app(file->Db, "PRAGMA application_id");
        if (app.Step() != SQLITE_ROW || app.Int(0) != ApplicationId)
            return stNotABtrieveFile;
        TStmt extra(file->Db, "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', "
                              "'view') OR (type = 'table' AND name NOT IN ('meta', 'rec', "
                              "'keyidx', 'sqlite_sequence'))");
        if (extra.Step() != SQLITE_ROW || extra.Int(0) != 0)
            return stNotABtrieveFile;
    }
    if (!file->ReadOnly) {
        // The write-ahead log lets readers of other processes go on while one writes.
        Exec(file->Db, "PRAGMA journal_mode = WAL");
        Exec(file->Db, "PRAGMA synchronous = NORMAL");
    }
    TStmt meta(file->Db, "SELECT spec, owner FROM meta WHERE id = 1");
    if (!meta.Ok() || meta.Step() != SQLITE_ROW)
        return stNotABtrieveFile;
    const QByteArray stored = meta.Blob(0);
    qint16 status;
    if (!ParseLayout(stored.constData(), int(stored.size()), file->Layout, status))
        return stNotABtrieveFile;
    const QByteArray fileOwner = meta.Blob(1);
    if (!fileOwner.isEmpty()) {
        QByteArray given =
            owner ? QByteArray(owner, int(qMin<quint32>(ownerLength, 9))) : QByteArray();
        const int zero = given.indexOf('\0');
        if (zero >= 0)
            given.truncate(zero);
        if (given != fileOwner)
            return stInvalidOwner;
    }
    std::lock_guard<std::mutex> guard(g_filesLock);
    const quint32 handle = g_nextHandle++;
    g_files[handle] = file;
    char* p = static_cast<char*>(positionBlock);
    std::memset(p, 0, PositionBlockSize);
    Put32(p, PositionMagic);
    Put32(p + 4, handle);
    return stOk;
}

qint16 CloseFile(void* positionBlock) {
    char* p = static_cast<char*>(positionBlock);
    std::lock_guard<std::mutex> guard(g_filesLock);
    auto it = Get32(p) == PositionMagic ? g_files.find(Get32(p + 4)) : g_files.end();
    if (it == g_files.end())
        return stFileNotOpen;
    g_files.erase(it);
    std::memset(p, 0, 8);
    return stOk;
}

int KeyIndexOf(const TOpenFile& file, int keyNumber) {
    for (size_t i = 0; i < file.Layout.Keys.size(); ++i) {
        if (file.Layout.Keys[i].Number == keyNumber)
            return int(i);
    }
    return -1;
}

// The record at a position, or nothing.
std::optional<QByteArray> ReadRecord(TOpenFile& file, qint64 pos, int* rc = nullptr) {
    TStmt st(file, "SELECT data FROM rec WHERE pos = ?");
    const int r = st.Bind(1, pos).Step();
    if (rc)
        *rc = r;
    if (r != SQLITE_ROW)
        return std::nullopt;
    return st.Blob(0);
}

qint64 RecordCount(TOpenFile& file) {
    TStmt st(file, "SELECT count(*) FROM rec");
    return st.Step() == SQLITE_ROW ? st.Int(0) : 0;
}

// The record becomes current (for the key the caller moves on), and is handed back in the
// data buffer, with its key in the key buffer.
qint16 Deliver(TOpenFile& file, qint64 pos, const QByteArray& record, int keyIndex,
               void* dataBuffer, quint32* dataLength, void* keyBuffer) {
    file.Position = pos;
    file.Record = record;
    file.KeyIndex = keyIndex;
    if (keyIndex >= 0) {
        const TKeyLayout& key = file.Layout.Keys[size_t(keyIndex)];
        const QByteArray image = KeyImage(key, record.constData(), int(record.size()));
        file.KeyEncoded = EncodeKey(key, image);
        if (keyBuffer)
            std::memcpy(keyBuffer, image.constData(), size_t(qMin<qsizetype>(image.size(), 255)));
    }
    const quint32 capacity = *dataLength;
    const quint32 n = quint32(qMin<qsizetype>(record.size(), capacity));
    std::memcpy(dataBuffer, record.constData(), n);
    *dataLength = n;
    return n < quint32(record.size()) ? qint16(stDataBufferTooShort) : qint16(stOk);
}

// One row of the key table by an SQL condition on it.
std::optional<std::pair<qint64, QByteArray>> KeyRow(TOpenFile& file, const char* sql, int keyNo,
                                                    const QByteArray* k, qint64 pos,
                                                    int* rc = nullptr) {
    TStmt st(file, sql);
    st.Bind(1, keyNo);
    if (k)
        st.Bind(2, *k);
    if (pos >= 0)
        st.Bind(3, pos);
    const int r = st.Step();
    if (rc)
        *rc = r;
    if (r != SQLITE_ROW)
        return std::nullopt;
    return std::make_pair(st.Int(0), st.Blob(1));
}

// Moves along a key: the record that follows (or precedes) the current one.
std::optional<qint64> NextOnKey(TOpenFile& file, int keyIndex, bool forward) {
    const TKeyLayout& key = file.Layout.Keys[size_t(keyIndex)];
    QByteArray current = file.KeyEncoded;
    if (file.KeyIndex != keyIndex) {
        const QByteArray image = KeyImage(key, file.Record.constData(), int(file.Record.size()));
        current = EncodeKey(key, image);
    }
    const char* sql = forward ? "SELECT pos, k FROM keyidx WHERE keyno = ?1 AND (k > ?2 OR (k = "
                                "?2 AND pos > ?3)) ORDER BY k, pos LIMIT 1"
                              : "SELECT pos, k FROM keyidx WHERE keyno = ?1 AND (k < ?2 OR (k = "
                                "?2 AND pos < ?3)) ORDER BY k DESC, pos DESC LIMIT 1";
    auto row = KeyRow(file, sql, key.Number, &current, file.Position);
    if (!row)
        return std::nullopt;
    return row->first;
}

std::optional<qint64> NextPhysical(TOpenFile& file, bool forward) {
    TStmt st(file, forward ? "SELECT pos FROM rec WHERE pos > ? ORDER BY pos LIMIT 1"
                           : "SELECT pos FROM rec WHERE pos < ? ORDER BY pos DESC LIMIT 1");
    if (st.Bind(1, file.Position).Step() != SQLITE_ROW)
        return std::nullopt;
    return st.Int(0);
}

std::optional<qint64> EndPhysical(TOpenFile& file, bool first) {
    TStmt st(file, first ? "SELECT pos FROM rec ORDER BY pos LIMIT 1"
                         : "SELECT pos FROM rec ORDER BY pos DESC LIMIT 1");
    if (st.Step() != SQLITE_ROW)
        return std::nullopt;
    return st.Int(0);
}

qint16 DeliverPosition(TOpenFile& file, qint64 pos, int keyIndex, void* dataBuffer,
                       quint32* dataLength, void* keyBuffer) {
    int rc = 0;
    auto record = ReadRecord(file, pos, &rc);
    if (!record)
        return rc == SQLITE_DONE ? qint16(stInvalidRecordAddress) : StatusOf(rc);
    return Deliver(file, pos, *record, keyIndex, dataBuffer, dataLength, keyBuffer);
}

qint16 KeyGet(TOpenFile& file, int op, void* dataBuffer, quint32* dataLength, void* keyBuffer,
              int keyIndex) {
    const TKeyLayout& key = file.Layout.Keys[size_t(keyIndex)];
    const int keyNo = key.Number;
    if (op == opGetNext || op == opGetPrevious) {
        if (file.Position == 0)
            return stInvalidPositioning;
        auto pos = NextOnKey(file, keyIndex, op == opGetNext);
        if (!pos)
            return stEndOfFile;
        return DeliverPosition(file, *pos, keyIndex, dataBuffer, dataLength, keyBuffer);
    }
    QByteArray wanted;
    if (op != opGetFirst && op != opGetLast) {
        const QByteArray image(static_cast<const char*>(keyBuffer), key.Length());
        wanted = EncodeKey(key, image);
    }
    const char* sql = nullptr;
    switch (op) {
    case opGetEqual:
        sql = "SELECT pos, k FROM keyidx WHERE keyno = ?1 AND k = ?2 ORDER BY pos LIMIT 1";
        break;
    case opGetGreater:
        sql = "SELECT pos, k FROM keyidx WHERE keyno = ?1 AND k > ?2 ORDER BY k, pos LIMIT 1";
        break;
    case opGetGreaterOrEqual:
        sql = "SELECT pos, k FROM keyidx WHERE keyno = ?1 AND k >= ?2 ORDER BY k, pos LIMIT 1";
        break;
    case opGetLess:
        sql = "SELECT pos, k FROM keyidx WHERE keyno = ?1 AND k < ?2 ORDER BY k DESC, pos DESC "
              "LIMIT 1";
        break;
    case opGetLessOrEqual:
        sql = "SELECT pos, k FROM keyidx WHERE keyno = ?1 AND k <= ?2 ORDER BY k DESC, pos "
              "DESC LIMIT 1";
        break;
    case opGetFirst:
        sql = "SELECT pos, k FROM keyidx WHERE keyno = ?1 ORDER BY k, pos LIMIT 1";
        break;
    default:
        sql = "SELECT pos, k FROM keyidx WHERE keyno = ?1 ORDER BY k DESC, pos DESC LIMIT 1";
        break;
    }
    int rc = 0;
    auto row = KeyRow(file, sql, keyNo, wanted.isNull() ? nullptr : &wanted, -1, &rc);
    if (!row) {
        if (rc != SQLITE_DONE)
            return StatusOf(rc);
        return op == opGetEqual ? qint16(stKeyNotFound) : qint16(stEndOfFile);
    }
    return DeliverPosition(file, row->first, keyIndex, dataBuffer, dataLength, keyBuffer);
}

// Fills auto-increment segments that are zero with one more than the highest value.
void FillAutoIncrement(TOpenFile& file, QByteArray& record) {
    for (const TKeyLayout& key : file.Layout.Keys) {
        for (const TKeySegment& s : key.Segments) {
            if (!(s.Flags & kfExtended) || s.Type != ktAutoIncrement ||
                (s.Length != 2 && s.Length != 4) || key.Segments.size() != 1)
                continue;
            char* p = record.data() + s.Position - 1;
            bool zero = true;
            for (int i = 0; i < s.Length; ++i)
                zero = zero && p[i] == 0;
            if (!zero)
                continue;
            qint64 highest = 0;
            auto row =
                KeyRow(file, "SELECT pos, k FROM keyidx WHERE keyno = ?1 ORDER BY k DESC LIMIT 1",
                       key.Number, nullptr, -1);
            if (row) {
                auto last = ReadRecord(file, row->first);
                if (last && last->size() >= s.Position - 1 + s.Length) {
                    const char* q = last->constData() + s.Position - 1;
                    highest = s.Length == 2 ? qint16(Get16(q)) : qint32(Get32(q));
                }
            }
            const qint64 next = highest + 1;
            if (s.Length == 2)
                Put16(p, quint16(next));
            else
                Put32(p, quint32(next));
        }
    }
}

struct TKeyRow {
    int KeyNo;
    QByteArray Encoded;
};

// The key rows of a record; a null key leaves the record out of that key.
std::vector<TKeyRow> KeyRowsOf(const TOpenFile& file, const QByteArray& record) {
    std::vector<TKeyRow> rows;
    for (const TKeyLayout& key : file.Layout.Keys) {
        const QByteArray image = KeyImage(key, record.constData(), int(record.size()));
        if (image.isEmpty() || KeyIsNull(key, image))
            continue;
        rows.push_back({key.Number, EncodeKey(key, image)});
    }
    return rows;
}

// Checks the unique keys and writes the key rows of a record; status 5 on a duplicate.
qint16 WriteKeys(TOpenFile& file, qint64 pos, const std::vector<TKeyRow>& rows) {
    for (const TKeyRow& row : rows) {
        const TKeyLayout& key = file.Layout.Keys[size_t(KeyIndexOf(file, row.KeyNo))];
        if (!key.Duplicates()) {
            TStmt st(file, "SELECT pos FROM keyidx WHERE keyno = ? AND k = ? AND pos <> ?");
            const int rc = st.Bind(1, row.KeyNo).Bind(2, row.Encoded).Bind(3, pos).Step();
            if (rc == SQLITE_ROW)
                return stDuplicateKey;
            if (rc != SQLITE_DONE)
                return StatusOf(rc);
        }
        TStmt ins(file, "INSERT INTO keyidx(keyno, k, pos) VALUES(?, ?, ?)");
        const int rc = ins.Bind(1, row.KeyNo).Bind(2, row.Encoded).Bind(3, pos).Step();
        if (rc != SQLITE_DONE)
            return StatusOf(rc);
    }
    return stOk;
}

qint16 InsertRecord(TOpenFile& file, void* dataBuffer, quint32* dataLength, void* keyBuffer,
                    int keyIndex) {
    if (file.ReadOnly)
        return stAccessDenied;
    if (*dataLength < quint32(file.Layout.RecordLength))
        return stDataBufferTooShort;
    if (*dataLength > quint32(file.Layout.RecordLength) && !file.Layout.VarRecs())
        return stInvalidRecordLength;
    if (*dataLength > quint32(MaxRecordLength))
        return stInvalidRecordLength;
    QByteArray record(static_cast<const char*>(dataBuffer), qsizetype(*dataLength));
    TWrite write(file);
    if (qint16 st = write.Begun())
        return st;
    FillAutoIncrement(file, record);
    TStmt ins(file, "INSERT INTO rec(data) VALUES(?)");
    int rc = ins.Bind(1, record).Step();
    if (rc != SQLITE_DONE)
        return StatusOf(rc);
    const qint64 pos = sqlite3_last_insert_rowid(file.Db);
    if (pos > 0x7FFFFFFF)
        return stIoError;
    if (qint16 st = WriteKeys(file, pos, KeyRowsOf(file, record)))
        return st;
    if (qint16 st = write.Commit())
        return st;
    std::memcpy(dataBuffer, record.constData(), size_t(record.size()));
    quint32 length = quint32(record.size());
    return Deliver(file, pos, record, keyIndex, dataBuffer, &length, keyBuffer);
}

// Writes a changed image of the current record, keys included.
qint16 RewriteCurrent(TOpenFile& file, const QByteArray& record, int keyIndex, void* keyBuffer) {
    TWrite write(file);
    if (qint16 st = write.Begun())
        return st;
    int rc = 0;
    auto old = ReadRecord(file, file.Position, &rc);
    if (!old)
        return rc == SQLITE_DONE ? qint16(stInvalidPositioning) : StatusOf(rc);
    const std::vector<TKeyRow> oldRows = KeyRowsOf(file, *old);
    const std::vector<TKeyRow> newRows = KeyRowsOf(file, record);
    for (const TKeyLayout& key : file.Layout.Keys) {
        if (key.Modifiable())
            continue;
        const QByteArray a = KeyImage(key, old->constData(), int(old->size()));
        const QByteArray b = KeyImage(key, record.constData(), int(record.size()));
        if (a != b)
            return stKeyNotModifiable;
    }
    TStmt del(file, "DELETE FROM keyidx WHERE pos = ?");
    if ((rc = del.Bind(1, file.Position).Step()) != SQLITE_DONE)
        return StatusOf(rc);
    if (qint16 st = WriteKeys(file, file.Position, newRows))
        return st;
    TStmt upd(file, "UPDATE rec SET data = ? WHERE pos = ?");
    if ((rc = upd.Bind(1, record).Bind(2, file.Position).Step()) != SQLITE_DONE)
        return StatusOf(rc);
    if (qint16 st = write.Commit())
        return st;
    (void)oldRows;
    file.Record = record;
    if (keyIndex >= 0) {
        const TKeyLayout& key = file.Layout.Keys[size_t(keyIndex)];
        const QByteArray image = KeyImage(key, record.constData(), int(record.size()));
        file.KeyIndex = keyIndex;
        file.KeyEncoded = EncodeKey(key, image);
        if (keyBuffer)
            std::memcpy(keyBuffer, image.constData(), size_t(qMin<qsizetype>(image.size(), 255)));
    }
    return stOk;
}

qint16 UpdateRecord(TOpenFile& file, const void* dataBuffer, quint32 dataLength, void* keyBuffer,
                    int keyIndex) {
    if (file.ReadOnly)
        return stAccessDenied;
    if (file.Position == 0)
        return stInvalidPositioning;
    if (dataLength < quint32(file.Layout.RecordLength))
        return stDataBufferTooShort;
    if ((dataLength > quint32(file.Layout.RecordLength) && !file.Layout.VarRecs()) ||
        dataLength > quint32(MaxRecordLength))
        return stInvalidRecordLength;
    const QByteArray record(static_cast<const char*>(dataBuffer), qsizetype(dataLength));
    return RewriteCurrent(file, record, keyIndex, keyBuffer);
}

qint16 DeleteRecord(TOpenFile& file) {
    if (file.ReadOnly)
        return stAccessDenied;
    if (file.Position == 0)
        return stInvalidPositioning;
    TWrite write(file);
    if (qint16 st = write.Begun())
        return st;
    TStmt del(file, "DELETE FROM rec WHERE pos = ?");
    int rc = del.Bind(1, file.Position).Step();
    if (rc != SQLITE_DONE)
        return StatusOf(rc);
    if (sqlite3_changes(file.Db) == 0)
        return stInvalidPositioning;
    TStmt keys(file, "DELETE FROM keyidx WHERE pos = ?");
    if ((rc = keys.Bind(1, file.Position).Step()) != SQLITE_DONE)
        return StatusOf(rc);
    // The cursor keeps the deleted record's place, so that next and prior go on from there.
    return write.Commit();
}

qint16 Stat(TOpenFile& file, void* dataBuffer, quint32* dataLength) {
    const quint32 needed = quint32(StatHeaderSize + file.Layout.Entries.size());
    if (*dataLength < needed)
        return stDataBufferTooShort;
    char* p = static_cast<char*>(dataBuffer);
    std::memset(p, 0, StatHeaderSize);
    Put16(p, quint16(file.Layout.RecordLength));
    Put16(p + 2, quint16(file.Layout.PageSize));
    p[4] = char(file.Layout.Keys.size());
    Put32(p + 6, quint32(RecordCount(file)));
    Put16(p + 10, quint16(file.Layout.Flags));
    std::memcpy(p + StatHeaderSize, file.Layout.Entries.constData(),
                size_t(file.Layout.Entries.size()));
    *dataLength = needed;
    return stOk;
}

// Get Direct/Chunk: pieces of the record at a position.
qint16 GetChunks(TOpenFile& file, void* dataBuffer, quint32* dataLength, int keyIndex) {
    const char* req = static_cast<const char*>(dataBuffer);
    if (*dataLength < 12)
        return stDataBufferTooShort;
    const qint64 pos = Get32(req);
    const quint32 sub = Get32(req + 4);
    const quint32 count = Get32(req + 8);
    if ((sub & 0x7FFFFFFF) > 1 || count == 0 || count > 1024 || 12 + count * 12 > *dataLength)
        return stIncorrectDescriptor;
    int rc = 0;
    auto record = ReadRecord(file, pos, &rc);
    if (!record)
        return rc == SQLITE_DONE ? qint16(stInvalidRecordAddress) : StatusOf(rc);
    QByteArray out;
    for (quint32 i = 0; i < count; ++i) {
        const char* e = req + 12 + i * 12;
        const quint32 offset = Get32(e);
        const quint32 length = Get32(e + 4);
        if (offset > quint32(record->size()))
            return stChunkOffsetTooBig;
        const quint32 n = qMin<quint32>(length, quint32(record->size()) - offset);
        out.append(record->constData() + offset, qsizetype(n));
    }
    const quint32 capacity = *dataLength;
    file.Position = pos;
    file.Record = *record;
    file.KeyIndex = -1;
    if (keyIndex >= 0 && keyIndex < int(file.Layout.Keys.size())) {
        const TKeyLayout& key = file.Layout.Keys[size_t(keyIndex)];
        file.KeyIndex = keyIndex;
        file.KeyEncoded = EncodeKey(key, KeyImage(key, record->constData(), int(record->size())));
    }
    const quint32 n = quint32(qMin<qsizetype>(out.size(), capacity));
    std::memcpy(dataBuffer, out.constData(), n);
    *dataLength = n;
    return n < quint32(out.size()) ? qint16(stDataBufferTooShort) : qint16(stOk);
}

// Update Chunk: pieces written into the current record, or the record cut at an offset.
qint16 UpdateChunks(TOpenFile& file, const void* dataBuffer, quint32 dataLength, void* keyBuffer,
                    int keyIndex) {
    if (file.ReadOnly)
        return stAccessDenied;
    if (file.Position == 0)
        return stInvalidPositioning;
    const char* req = static_cast<const char*>(dataBuffer);
    if (dataLength < 8)
        return stDataBufferTooShort;
    int rc = 0;
    auto current = ReadRecord(file, file.Position, &rc);
    if (!current)
        return rc == SQLITE_DONE ? qint16(stInvalidPositioning) : StatusOf(rc);
    QByteArray record = *current;
    const quint32 sub = Get32(req);
    if (sub == 0x80000004) {
        const quint32 offset = Get32(req + 4);
        if (offset < quint32(file.Layout.RecordLength) || offset > quint32(record.size()))
            return stChunkOffsetTooBig;
        record.truncate(qsizetype(offset));
        return RewriteCurrent(file, record, keyIndex, keyBuffer);
    }
    if (sub != 0x80000000 || dataLength < 8)
        return stIncorrectDescriptor;
    const quint32 count = Get32(req + 4);
    if (count == 0 || count > 1024 || 8 + quint64(count) * 12 > dataLength)
        return stIncorrectDescriptor;
    quint64 dataOffset = 8 + quint64(count) * 12;
    for (quint32 i = 0; i < count; ++i) {
        const char* e = req + 8 + i * 12;
        const quint32 offset = Get32(e);
        const quint32 length = Get32(e + 4);
        if (dataOffset + length > dataLength)
            return stDataBufferTooShort;
        if (offset > quint32(record.size()))
            return stChunkOffsetTooBig;
        const quint64 end = quint64(offset) + length;
        if (end > quint64(MaxRecordLength) ||
            (end > quint64(file.Layout.RecordLength) && !file.Layout.VarRecs()))
            return stInvalidRecordLength;
        if (end > quint64(record.size()))
            record.resize(qsizetype(end));
        std::memcpy(record.data() + offset, req + dataOffset, length);
        dataOffset += length;
    }
    return RewriteCurrent(file, record, keyIndex, keyBuffer);
}

// ---- extended get and step

struct TTerm {
    quint8 Type;
    quint16 Length;
    quint16 Offset;
    quint8 Comparison;
    quint8 Connector;
    QByteArray Value;
};

struct TExtendedRequest {
    bool UseCurrent = false;
    quint16 MaxRejects = 0;
    std::vector<TTerm> Terms;
    quint16 RecordCount = 0;
    std::vector<std::pair<quint16, quint16>> Extract; // length, offset
};

bool ParseExtended(const char* p, quint32 capacity, TExtendedRequest& r) {
    if (capacity < 8)
        return false;
    const quint16 length = Get16(p);
    if (length < 16 || length > capacity)
        return false;
    if (p[2] == 'U' && p[3] == 'C')
        r.UseCurrent = true;
    else if (!(p[2] == 'E' && p[3] == 'G'))
        return false;
    r.MaxRejects = Get16(p + 4);
    const int terms = Get16(p + 6);
    quint32 at = 8;
    for (int i = 0; i < terms; ++i) {
        if (at + 7 > length)
            return false;
        TTerm t;
        t.Type = quint8(p[at]);
        t.Length = Get16(p + at + 1);
        t.Offset = Get16(p + at + 3);
        t.Comparison = quint8(p[at + 5]);
        t.Connector = quint8(p[at + 6]);
        at += 7;
        const quint32 valueLength = (t.Comparison & 64) ? 2 : t.Length;
        if (t.Length == 0 || at + valueLength > length)
            return false;
        const int op = t.Comparison & 7;
        if (op < 1 || op > 6)
            return false;
        t.Value = QByteArray(p + at, qsizetype(valueLength));
        at += valueLength;
        r.Terms.push_back(std::move(t));
    }
    if (at + 4 > length)
        return false;
    r.RecordCount = Get16(p + at);
    const int fields = Get16(p + at + 2);
    at += 4;
    if (fields == 0 || at + quint32(fields) * 4 > length)
        return false;
    for (int i = 0; i < fields; ++i) {
        r.Extract.push_back({Get16(p + at), Get16(p + at + 2)});
        at += 4;
    }
    return true;
}

bool TermHolds(const TTerm& t, const QByteArray& record) {
    if (int(t.Offset) + t.Length > record.size())
        return false;
    TKeySegment seg;
    seg.Flags = kfExtended | ((t.Comparison & 128) ? kfCaseInsensitive : 0);
    seg.Type = t.Type;
    seg.Length = t.Length;
    const QByteArray a = EncodeSegment(seg, record.constData() + t.Offset, t.Length);
    QByteArray b;
    if (t.Comparison & 64) {
        const int other = Get16(t.Value.constData());
        if (other + t.Length > record.size())
            return false;
        b = EncodeSegment(seg, record.constData() + other, t.Length);
    } else {
        b = EncodeSegment(seg, t.Value.constData(), t.Length);
    }
    const int c = std::memcmp(a.constData(), b.constData(), size_t(qMin(a.size(), b.size())));
    switch (t.Comparison & 7) {
    case 1:
        return c == 0;
    case 2:
        return c > 0;
    case 3:
        return c < 0;
    case 4:
        return c != 0;
    case 5:
        return c >= 0;
    default:
        return c <= 0;
    }
}

// Terms joined by AND bind tighter than those joined by OR.
bool RecordPasses(const TExtendedRequest& r, const QByteArray& record) {
    if (r.Terms.empty())
        return true;
    bool any = false;
    bool group = true;
    for (const TTerm& t : r.Terms) {
        group = group && TermHolds(t, record);
        if (t.Connector != 1) { // OR or the last term ends a group
            any = any || group;
            group = true;
        }
    }
    return any;
}

qint16 Extended(TOpenFile& file, int op, void* dataBuffer, quint32* dataLength, void* keyBuffer,
                int keyIndex) {
    TExtendedRequest r;
    if (!ParseExtended(static_cast<const char*>(dataBuffer), *dataLength, r))
        return stIncorrectDescriptor;
    if (file.Position == 0)
        return stInvalidPositioning;
    const bool forward = op == opGetNextExtended || op == opStepNextExtended;
    const bool onKey = op == opGetNextExtended || op == opGetPreviousExtended;
    quint32 extractLength = 0;
    for (const auto& e : r.Extract)
        extractLength += e.first;
    QByteArray reply(2, '\0');
    int count = 0;
    int rejects = 0;
    qint16 status = stOk;
    bool first = true;
    for (;;) {
        if (count >= r.RecordCount && r.RecordCount > 0)
            break;
        qint64 pos = 0;
        if (first && r.UseCurrent) {
            pos = file.Position;
        } else {
            auto next = onKey ? NextOnKey(file, keyIndex, forward) : NextPhysical(file, forward);
            if (!next) {
                status = stEndOfFile;
                break;
            }
            pos = *next;
        }
        first = false;
        int rc = 0;
        auto record = ReadRecord(file, pos, &rc);
        if (!record) {
            if (rc != SQLITE_DONE)
                return StatusOf(rc);
            if (pos == file.Position) // the current record is gone: go on from its place
                continue;
            return stLostPosition;
        }
        file.Position = pos;
        file.Record = *record;
        if (onKey) {
            const TKeyLayout& key = file.Layout.Keys[size_t(keyIndex)];
            file.KeyIndex = keyIndex;
            file.KeyEncoded =
                EncodeKey(key, KeyImage(key, record->constData(), int(record->size())));
        }
        if (!RecordPasses(r, *record)) {
            ++rejects;
            if (r.MaxRejects > 0 && rejects >= r.MaxRejects) {
                status = stRejectCountReached;
                break;
            }
            continue;
        }
        QByteArray part;
        for (const auto& e : r.Extract) {
            QByteArray piece(e.first, '\0');
            if (e.second < record->size())
                std::memcpy(piece.data(), record->constData() + e.second,
                            size_t(qMin<qsizetype>(e.first, record->size() - e.second)));
            part.append(piece);
        }
        if (quint32(reply.size()) + 6 + extractLength > *dataLength) {
            status = count == 0 ? qint16(stDataBufferTooShort) : qint16(stOk);
            break;
        }
        char head[6];
        Put16(head, quint16(part.size()));
        Put32(head + 2, quint32(pos));
        reply.append(head, 6);
        reply.append(part);
        ++count;
    }
    Put16(reply.data(), quint16(count));
    std::memcpy(dataBuffer, reply.constData(), size_t(reply.size()));
    *dataLength = quint32(reply.size());
    if (onKey && keyBuffer && file.KeyIndex == keyIndex) {
        const TKeyLayout& key = file.Layout.Keys[size_t(keyIndex)];
        const QByteArray image = KeyImage(key, file.Record.constData(), int(file.Record.size()));
        std::memcpy(keyBuffer, image.constData(), size_t(qMin<qsizetype>(image.size(), 255)));
    }
    return status;
}

// ---- percentages

qint16 FindPercentage(TOpenFile& file, void* dataBuffer, quint32* dataLength, const void* keyBuffer,
                      int keyIndex) {
    if (*dataLength < 4)
        return stDataBufferTooShort;
    const qint64 total = RecordCount(file);
    if (total == 0)
        return stEndOfFile;
    qint64 below = 0;
    if (keyIndex < 0) {
        const qint64 pos = Get32(static_cast<const char*>(dataBuffer));
        TStmt st(file, "SELECT count(*) FROM rec WHERE pos < ?");
        if (st.Bind(1, pos).Step() != SQLITE_ROW)
            return stIoError;
        below = st.Int(0);
    } else {
        const TKeyLayout& key = file.Layout.Keys[size_t(keyIndex)];
        const QByteArray k =
            EncodeKey(key, QByteArray(static_cast<const char*>(keyBuffer), key.Length()));
        TStmt st(file, "SELECT count(*) FROM keyidx WHERE keyno = ? AND k < ?");
        if (st.Bind(1, key.Number).Bind(2, k).Step() != SQLITE_ROW)
            return stIoError;
        below = st.Int(0);
    }
    const quint32 percent = quint32(qMin<qint64>(10000, below * 10000 / total));
    Put32(static_cast<char*>(dataBuffer), percent);
    *dataLength = 4;
    return stOk;
}

qint16 GetByPercentage(TOpenFile& file, void* dataBuffer, quint32* dataLength, void* keyBuffer,
                       int keyIndex) {
    if (*dataLength < 4)
        return stDataBufferTooShort;
    const quint32 percent = Get16(static_cast<const char*>(dataBuffer));
    if (percent > 10000)
        return stInvalidRecordAddress;
    const qint64 total = RecordCount(file);
    if (total == 0)
        return stEndOfFile;
    const qint64 rank = qMin<qint64>(total - 1, qint64(percent) * total / 10000);
    TStmt st(file, keyIndex < 0 ? "SELECT pos FROM rec ORDER BY pos LIMIT 1 OFFSET ?2"
                                : "SELECT pos FROM keyidx WHERE keyno = ?1 ORDER BY k, pos LIMIT 1 "
                                  "OFFSET ?2");
    if (keyIndex >= 0)
        st.Bind(1, file.Layout.Keys[size_t(keyIndex)].Number);
    st.Bind(2, rank);
    if (st.Step() != SQLITE_ROW)
        return stEndOfFile;
    return DeliverPosition(file, st.Int(0), keyIndex, dataBuffer, dataLength, keyBuffer);
}

// The operation without its lock bias (record locks are not kept by this engine).
int BaseOperation(int operation) {
    if (operation >= 100 && operation < 500)
        return operation % 100;
    return operation;
}

qint16 Dispatch(int op, void* positionBlock, void* dataBuffer, quint32* dataLength, void* keyBuffer,
                qint8 keyNumber) {
    if (op == opCreate)
        return CreateFile(static_cast<const char*>(dataBuffer), *dataLength, keyBuffer, keyNumber);
    if (op == opOpen)
        return OpenFile(positionBlock, static_cast<const char*>(dataBuffer), *dataLength, keyBuffer,
                        keyNumber);
    if (op == opStop) {
        std::lock_guard<std::mutex> guard(g_filesLock);
        g_files.clear();
        return stOk;
    }
    if (op == opClose)
        return CloseFile(positionBlock);
    std::shared_ptr<TOpenFile> file = FileOf(positionBlock);
    if (!file)
        return stFileNotOpen;
    std::lock_guard<std::mutex> fileGuard(file->Lock);

    // Operations that work on a key check its number; the others may pass any.
    const bool keyed = (op >= opGetEqual && op <= opGetLast) || op == opGetNextExtended ||
                       op == opGetPreviousExtended;
    int keyIndex = -1;
    if (keyNumber >= 0)
        keyIndex = KeyIndexOf(*file, keyNumber);
    if (keyed && keyIndex < 0)
        return stInvalidKeyNumber;

    switch (op) {
    case opInsert:
        return InsertRecord(*file, dataBuffer, dataLength, keyBuffer, keyIndex);
    case opUpdate:
        return UpdateRecord(*file, dataBuffer, *dataLength, keyBuffer, keyIndex);
    case opDelete:
        return DeleteRecord(*file);
    case opStat:
        return Stat(*file, dataBuffer, dataLength);
    case opGetPosition:
        if (file->Position == 0)
            return stInvalidPositioning;
        if (*dataLength < 4)
            return stDataBufferTooShort;
        Put32(static_cast<char*>(dataBuffer), quint32(file->Position));
        *dataLength = 4;
        return stOk;
    case opGetDirect: {
        if (keyNumber == -2)
            return GetChunks(*file, dataBuffer, dataLength, file->KeyIndex);
        if (*dataLength < 4)
            return stDataBufferTooShort;
        const qint64 pos = Get32(static_cast<const char*>(dataBuffer));
        return DeliverPosition(*file, pos, keyIndex, dataBuffer, dataLength, keyBuffer);
    }
    case opUpdateChunk:
        return UpdateChunks(*file, dataBuffer, *dataLength, keyBuffer, file->KeyIndex);
    case opStepFirst:
    case opStepLast: {
        auto pos = EndPhysical(*file, op == opStepFirst);
        if (!pos)
            return stEndOfFile;
        return DeliverPosition(*file, *pos, -1, dataBuffer, dataLength, nullptr);
    }
    case opStepNext:
    case opStepPrevious: {
        if (file->Position == 0)
            return stInvalidPositioning;
        auto pos = NextPhysical(*file, op == opStepNext);
        if (!pos)
            return stEndOfFile;
        return DeliverPosition(*file, *pos, -1, dataBuffer, dataLength, nullptr);
    }
    case opGetNextExtended:
    case opGetPreviousExtended:
    case opStepNextExtended:
    case opStepPreviousExtended:
        return Extended(*file, op, dataBuffer, dataLength, keyBuffer, keyIndex);
    case opFindPercentage:
        return FindPercentage(*file, dataBuffer, dataLength, keyBuffer, keyIndex);
    case opGetByPercentage:
        return GetByPercentage(*file, dataBuffer, dataLength, keyBuffer, keyIndex);
    default:
        if (op >= opGetEqual && op <= opGetLast)
            return KeyGet(*file, op, dataBuffer, dataLength, keyBuffer, keyIndex);
        return stInvalidOperation;
    }
}

} // namespace

qint16 EngineCall(quint16 operation, void* positionBlock, void* dataBuffer, quint32* dataLength,
                  void* keyBuffer, quint8 keyLength, qint8 keyNumber, const void* clientId) {
    Q_UNUSED(keyLength);
    Q_UNUSED(clientId);
    if (!positionBlock || !dataBuffer || !keyBuffer || !dataLength)
        return stInvalidOperation;
    return Dispatch(BaseOperation(operation), positionBlock, dataBuffer, dataLength, keyBuffer,
                    keyNumber);
}

void SetEngineBusyTimeout(int milliseconds) {
    g_busyTimeout = milliseconds;
}

int EngineBusyTimeout() {
    return g_busyTimeout;
}

int EngineOpenFileCount() {
    std::lock_guard<std::mutex> guard(g_filesLock);
    return int(g_files.size());
}

} // namespace Btrv
