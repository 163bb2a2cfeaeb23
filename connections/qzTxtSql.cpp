/*
 * Lets SQL statements read and change text tables by exposing each attached dataset as an SQLite
 * virtual table in an in-memory database. Attach registers a dataset and creates its table, and
 * SQLite then calls the module functions: Connect declares the columns, a cursor walks the live
 * slots of the line store, and Update writes lines back. A slot number serves as the rowid
 * throughout. Changes go into an undo list that the engine shares between its tables; Sync saves
 * the datasets named in it, and the rollback callbacks restore lines from it. Datasets open on
 * first use through Prepared and stay open until Close.
 */
#include "qzTxtSql.h"

#include "core/qzFormat.h"
#include "qzTxtDataset.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <cmath>
#include <set>

// ---------------------------------------------------------------- dates as SQL texts

QString TxtSqlDateTimeText(double value) {
    // A part that is zero is left out: 1.5 gives date and time, 1.0 the date alone, 0.5 gives
    // "12:00:00". Milliseconds appear only when they are not zero.
    int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
    const QString date = QStringLiteral("%1-%2-%3")
                             .arg(year, 4, 10, QLatin1Char('0'))
                             .arg(month, 2, 10, QLatin1Char('0'))
                             .arg(day, 2, 10, QLatin1Char('0'));
    QString time = QStringLiteral("%1:%2:%3")
                       .arg(hour, 2, 10, QLatin1Char('0'))
                       .arg(min, 2, 10, QLatin1Char('0'))
                       .arg(sec, 2, 10, QLatin1Char('0'));
    if (msec)
        time += QStringLiteral(".%1").arg(msec, 3, 10, QLatin1Char('0'));
    const bool hasDate = std::trunc(value) != 0;
    const bool hasTime = hour || min || sec || msec;
    if (hasDate && !hasTime)
        return date;
    if (!hasDate && hasTime)
        return time;
    // Reached when both parts are set or both are zero, so a value of 0 still gives a full date
    // and time and not an empty text.
    return date + QLatin1Char(' ') + time;
}

// The inverse of TxtSqlDateTimeText, also accepting "T" between date and time. On failure value is
// left untouched, so the caller can go on with the plain text.
bool TxtSqlTextToDateTime(const QString& text, double& value) {
    static const QRegularExpression form(QStringLiteral(
        R"(^(?:(\d{4})-(\d{2})-(\d{2}))?(?:(?:^|[ T])(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,3}))?)?$)"));
    const QRegularExpressionMatch m = form.match(text);
    // Both halves of the pattern are optional, so an empty text would match it and must be refused
    // separately.
    if (text.isEmpty() || !m.hasMatch())
        return false;
    TDateTime date = 0, time = 0;
    if (m.capturedLength(1) &&
        !TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), date))
        return false;
    // The fraction is padded on the right to three digits: ".5" becomes "500", so 500 ms and not
    // 5. Without a fraction the padding gives "000".
    if (m.capturedLength(4) &&
        !TryEncodeTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                       m.captured(7).leftJustified(3, QLatin1Char('0')).toInt(), time))
        return false;
    // The fraction of a date value counts away from zero, also before day 0: day -1 at 06:00 is
    // -1.25, not -0.75.
    value = date < 0 ? date - time : date + time;
    return true;
}

// ---------------------------------------------------------------- the module

namespace {

// What SQLite holds for one table. Both pointers are borrowed: the engine owns the datasets, and
// Disconnect frees only this object.
struct TTxtVTab : sqlite3_vtab {
    TTxtSqlEngine* Engine = nullptr;
    TqzTxtDataset* DataSet = nullptr;
};

// A scan position. Slot is -1 until Filter starts the scan; Row holds the decoded values of Slot
// only while RowRead is true.
struct TTxtCursor : sqlite3_vtab_cursor {
    int Slot = -1;
    bool RowRead = false;
    std::vector<Variant> Row;
};

TTxtVTab& VTab(sqlite3_vtab* vtab) {
    return *static_cast<TTxtVTab*>(vtab);
}

// SQLite takes over zErrMsg and frees it with its own allocator, hence sqlite3_mprintf. A message
// still pending is freed first, and "%s" keeps percent signs in the text from being read as
// formats.
int Fail(sqlite3_vtab* vtab, const QString& message) {
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
    return SQLITE_ERROR;
}

// Runs a step of the module; no exception leaves into SQLite.
template <class F> int Guard(sqlite3_vtab* vtab, F&& step) {
    try {
        return step();
    } catch (const Exception& e) {
        return Fail(vtab, e.Message());
    } catch (const std::exception& e) {
        return Fail(vtab, QString::fromUtf8(e.what()));
    }
}

// Only the text types carry their size, as in TEXT(20). A type outside the list is declared as
// plain TEXT.
QString DeclType(const TTxtCodecField& f) {
    switch (f.Type) {
    case tdtString:
    case tdtWideString:
        return QStringLiteral("TEXT(%1)").arg(f.Size);
    case tdtInteger:
        return QStringLiteral("INTEGER");
    case tdtFloat:
        return QStringLiteral("REAL");
    case tdtCurrency:
        return QStringLiteral("CURRENCY");
    case tdtDate:
        return QStringLiteral("DATE");
    case tdtTime:
        return QStringLiteral("TIME");
    case tdtDateTime:
        return QStringLiteral("DATETIME");
    case tdtBool:
        return QStringLiteral("BOOLEAN");
    }
    return QStringLiteral("TEXT");
}

// Quotes inside the name are doubled, so a"b becomes "a""b" and field names with spaces or SQL
// keywords work too.
QString QuoteName(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Serves as both xCreate and xConnect, since the table has no storage of its own to create. The
// columns come from the declared TxtFields, so the dataset need not be open yet.
int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
            char** error) {
    auto* engine = static_cast<TTxtSqlEngine*>(aux);
    // SQLite puts the module, database and table names in argv[0] to argv[2]; argv[3] is the index
    // that Attach wrote into the CREATE statement.
    TqzTxtDataset* dataSet = argc > 3 ? engine->TableByIndex(atoi(argv[3])) : nullptr;
    if (!dataSet) {
        *error = sqlite3_mprintf("No text table for this name.");
        return SQLITE_ERROR;
    }
    QStringList columns;
    for (int i = 0; i < dataSet->TxtFields()->Count(); ++i) {
        const TTxtField* f = dataSet->TxtFields()->Items(i);
        TTxtCodecField field;
        field.Type = f->DataType();
        field.Size = f->Size();
        columns << QuoteName(f->FieldName()) + QLatin1Char(' ') + DeclType(field);
    }
    // SQLite ignores the table name here and takes only the columns. Their order is the order of
    // TxtFields, which Column and Update rely on when they index fields.
    const QByteArray schema =
        (QStringLiteral("CREATE TABLE x(") + columns.join(QLatin1String(", ")) + ')').toUtf8();
    const int rc = sqlite3_declare_vtab(db, schema.constData());
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    auto* vtab = new TTxtVTab;
    vtab->Engine = engine;
    vtab->DataSet = dataSet;
    *out = vtab;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* vtab) {
    delete static_cast<TTxtVTab*>(vtab);
    return SQLITE_OK;
}

// No constraint is claimed, so SQLite tests the WHERE clause itself on the rows it gets.
int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    // Every row is read from the line store; nothing to index.
    info->estimatedCost = 1e6;
    return SQLITE_OK;
}

int Open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
    return Guard(vtab, [&] {
        TTxtVTab& t = VTab(vtab);
        // The first scan opens the dataset; a failure to open it becomes the error of the
        // statement through Guard.
        t.Engine->Prepared(*t.DataSet);
        *out = new TTxtCursor;
        return SQLITE_OK;
    });
}

int CloseCursor(sqlite3_vtab_cursor* cursor) {
    delete static_cast<TTxtCursor*>(cursor);
    return SQLITE_OK;
}

TqzTxtDataset& DataSetOf(sqlite3_vtab_cursor* cursor) {
    return *VTab(cursor->pVtab).DataSet;
}

// Steps to the next live slot. With slots 0 and 2 live and 1 deleted, the scan goes from -1 to 0,
// to 2, and then to SlotCount, which Eof takes as the end.
void Advance(TTxtCursor& c, const TqzTxtDataset& ds) {
    ++c.Slot;
    while (c.Slot < ds.SlotCount() && !ds.SlotLive(c.Slot))
        ++c.Slot;
    c.RowRead = false;
}

int Filter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
    auto& c = *static_cast<TTxtCursor*>(cursor);
    // SQLite may call Filter again on the same cursor, for example in the inner loop of a join, so
    // the scan restarts from before the first slot.
    c.Slot = -1;
    Advance(c, DataSetOf(cursor));
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* cursor) {
    Advance(*static_cast<TTxtCursor*>(cursor), DataSetOf(cursor));
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* cursor) {
    return static_cast<TTxtCursor*>(cursor)->Slot >= DataSetOf(cursor).SlotCount();
}

void SetResult(sqlite3_context* ctx, const Variant& v) {
    switch (v.Type()) {
    case TVarType::Empty:
    case TVarType::Null:
        sqlite3_result_null(ctx);
        break;
    case TVarType::Boolean:
        sqlite3_result_int(ctx, v.ToBool() ? 1 : 0);
        break;
    case TVarType::Integer:
    case TVarType::Int64:
        sqlite3_result_int64(ctx, v.ToInt64());
        break;
    case TVarType::Double:
    case TVarType::Currency:
        sqlite3_result_double(ctx, v.ToDouble());
        break;
    case TVarType::Date: {
        const QByteArray text = TxtSqlDateTimeText(v.ToDateTime()).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the array dies at
        // the end of this block.
        sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray text = v.ToString().toUtf8();
        sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

int Column(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int index) {
    // Returning without setting a result is the signal that makes sqlite3_value_nochange true for
    // this column in Update.
    if (sqlite3_vtab_nochange(ctx))
        return SQLITE_OK; // an UPDATE that leaves this column as it is
    return Guard(cursor->pVtab, [&] {
        auto& c = *static_cast<TTxtCursor*>(cursor);
        const TqzTxtDataset& ds = DataSetOf(cursor);
        // The whole line is decoded on the first column asked for and reused for the others, until
        // Advance clears RowRead.
        if (!c.RowRead) {
            ds.Codec().ReadValues(ds.SlotText(c.Slot), c.Row);
            c.RowRead = true;
        }
        SetResult(ctx, c.Row.at(size_t(index)));
        return SQLITE_OK;
    });
}

int Rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = static_cast<TTxtCursor*>(cursor)->Slot;
    return SQLITE_OK;
}

// Converts an SQL value for a field of the given type. Integers become booleans for a boolean
// field, and date texts become dates; a text that does not parse as a date is passed on as text.
Variant ValueOf(sqlite3_value* value, TTxtDataType type) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return Variant::Null();
    case SQLITE_INTEGER:
        if (type == tdtBool)
            return Variant(sqlite3_value_int64(value) != 0);
        return Variant(qint64(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        return Variant(sqlite3_value_double(value));
    default: {
        const QString text = QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
        double date = 0;
        if ((type == tdtDate || type == tdtTime || type == tdtDateTime) &&
            TxtSqlTextToDateTime(text, date))
            return Variant::FromDateTime(date);
        return Variant(text);
    }
    }
}

// SQLite's argument count and values select the operation: one argument deletes, a NULL argv[0]
// inserts, anything else updates. argv[0] is the old rowid, argv[1] the new one, and the fields
// follow from argv[2], so a table with two fields gets four arguments.
int Update(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
    return Guard(vtab, [&] {
        TTxtVTab& t = VTab(vtab);
        TqzTxtDataset& ds = t.Engine->Prepared(*t.DataSet);
        if (ds.ReadOnly())
            throw ETxtException(QStringLiteral("Table is read-only."));
        const TTxtCodec& codec = ds.Codec();
        const size_t fieldCount = codec.Fields.size();
        if (argc == 1) {
            const int slot = int(sqlite3_value_int64(argv[0]));
            // SlotBytes returns a reference into the store, so the bytes are copied before the
            // slot is deleted.
            const QByteArray previous = ds.SlotBytes(slot);
            ds.DeleteSlot(slot);
            // Recorded after the store has accepted the change, so a step that throws earlier
            // leaves no undo entry.
            t.Engine->Changed(ds, slot, previous, true, false);
            return SQLITE_OK;
        }
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            // The rowid is the slot number that AppendSlot hands out, so an INSERT can not choose
            // it.
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                throw ETxtException(QStringLiteral("The rowid of a text table can not be set."));
            std::vector<Variant> values(fieldCount);
            for (size_t i = 0; i < fieldCount; ++i)
                values[i] = ValueOf(argv[2 + i], codec.Fields[i].Type);
            const int slot = ds.AppendSlot(codec.MakeLine(values));
            t.Engine->Changed(ds, slot, QByteArray(), false, true);
            *rowid = slot;
            return SQLITE_OK;
        }
        const int slot = int(sqlite3_value_int64(argv[0]));
        if (sqlite3_value_int64(argv[1]) != slot)
            throw ETxtException(QStringLiteral("The rowid of a text table can not be changed."));
        const QString oldLine = ds.SlotText(slot);
        std::vector<QString> texts;
        codec.SplitLine(oldLine, texts);
        // Only the fields the statement changed get a new text; the others stay as read.
        bool changed = false;
        for (size_t i = 0; i < fieldCount; ++i) {
            if (sqlite3_value_nochange(argv[2 + i]))
                continue;
            const Variant value = ValueOf(argv[2 + i], codec.Fields[i].Type);
            const QString text = codec.ValueToText(int(i), value);
            // The old text goes through the same decoding and formatting as the new value, so only
            // real differences count. With the format "#0.00##", a stored "1.5" set to 1.5
            // compares "1.50" with "1.50" and keeps its text in the file.
            const Variant old = codec.TextToValue(int(i), texts[i]);
            // Compared separately, because a null and a value can come out as the same text.
            bool same = value.IsNull() == old.IsNull();
            try {
                same = same && text == codec.ValueToText(int(i), old);
            } catch (const Exception&) {
                same = false; // the old text would not even be written back as it is
            }
            if (!same) {
                texts[i] = text;
                changed = true;
            }
        }
        // Returning before Changed also leaves no undo entry, so this row alone does not cause the
        // file to be saved.
        if (!changed)
            return SQLITE_OK; // the line keeps its text
        const QString line = codec.JoinLine(texts);
        const QByteArray previous = ds.SlotBytes(slot);
        ds.ReplaceSlot(slot, line);
        t.Engine->Changed(ds, slot, previous, true, false);
        return SQLITE_OK;
    });
}

TTxtSqlEngine& EngineOf(sqlite3_vtab* vtab) {
    return *VTab(vtab).Engine;
}

int Begin(sqlite3_vtab* vtab) {
    EngineOf(vtab).Begin();
    return SQLITE_OK;
}

// Saving happens here and not in Commit because this is the last step at which an error still
// makes SQLite abandon the commit.
int Sync(sqlite3_vtab* vtab) {
    return Guard(vtab, [&] {
        EngineOf(vtab).SaveChanged();
        return SQLITE_OK;
    });
}

int Commit(sqlite3_vtab* vtab) {
    EngineOf(vtab).Commit();
    return SQLITE_OK;
}

int Rollback(sqlite3_vtab* vtab) {
    EngineOf(vtab).Rollback(0);
    return SQLITE_OK;
}

// A mark is the undo list's length when the savepoint was set. The resize drops marks deeper than
// n and fills gaps below it: marks [2] with n = 2 and five undo entries become [2, 5, 5].
int Savepoint(sqlite3_vtab* vtab, int n) {
    auto& engine = EngineOf(vtab);
    engine.Savepoints().resize(size_t(n) + 1, engine.UndoSize());
    engine.Savepoints()[size_t(n)] = engine.UndoSize();
    return SQLITE_OK;
}

// Drops mark n and the deeper ones but keeps the undo entries, which an outer savepoint may still
// need. Without the size test, resize could lengthen the list with zero marks.
int Release(sqlite3_vtab* vtab, int n) {
    auto& points = EngineOf(vtab).Savepoints();
    if (size_t(n) < points.size())
        points.resize(size_t(n));
    return SQLITE_OK;
}

int RollbackTo(sqlite3_vtab* vtab, int n) {
    auto& engine = EngineOf(vtab);
    // With marks [2, 5] and seven undo entries, rolling back to 1 undoes the last two and leaves
    // five.
    if (size_t(n) < engine.Savepoints().size())
        engine.Rollback(engine.Savepoints()[size_t(n)]);
    return SQLITE_OK;
}

int Rename(sqlite3_vtab* vtab, const char*) {
    return Fail(vtab, QStringLiteral("A text table can not be renamed."));
}

sqlite3_module MakeModule() {
    sqlite3_module m{};
    // SQLite looks at the three savepoint callbacks only from module version 2 on.
    m.iVersion = 2;
    m.xCreate = Connect;
    m.xConnect = Connect;
    m.xBestIndex = BestIndex;
    m.xDisconnect = Disconnect;
    m.xDestroy = Disconnect; // dropping a table leaves its file alone
    m.xOpen = Open;
    m.xClose = CloseCursor;
    m.xFilter = Filter;
    m.xNext = Next;
    m.xEof = Eof;
    m.xColumn = Column;
    m.xRowid = Rowid;
    m.xUpdate = Update;
    m.xBegin = Begin;
    m.xSync = Sync;
    m.xCommit = Commit;
    m.xRollback = Rollback;
    m.xRename = Rename;
    m.xSavepoint = Savepoint;
    m.xRelease = Release;
    m.xRollbackTo = RollbackTo;
    return m;
}

// SQLite keeps the pointer to the module instead of a copy, so it must outlive the connection.
const sqlite3_module TxtModule = MakeModule();

} // namespace

// ---------------------------------------------------------------- engine

TTxtSqlEngine::TTxtSqlEngine() {
    m_db.Open(QStringLiteral(":memory:"));
    // The engine passes itself as the module's client data, which Connect receives as aux; it must
    // therefore stay at this address while the database is open. The module has to exist before
    // Attach can use it.
    if (sqlite3_create_module(m_db.Handle(), "orvane_txt", &TxtModule, this) != SQLITE_OK)
        m_db.RaiseError();
}

// Close throws when a table could not be closed, and a destructor must not. A caller that wants to
// see the failure calls Close first.
TTxtSqlEngine::~TTxtSqlEngine() {
    try {
        Close();
    } catch (...) {
        // Nobody is left to tell.
    }
}

void TTxtSqlEngine::Attach(const QString& alias, std::unique_ptr<TqzTxtDataset> dataSet) {
    const int index = int(m_tables.size());
    // The dataset enters the list before the CREATE statement runs, because SQLite calls Connect
    // during it and Connect looks the dataset up by this index. The third dataset attached gets
    // orvane_txt(2).
    m_tables.emplace_back(alias, std::move(dataSet));
    m_db.Execute(QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING orvane_txt(%2)")
                     .arg(QuoteName(alias))
                     .arg(index));
}

// Ignores case, as SQL names do, and returns the first match or null.
TqzTxtDataset* TTxtSqlEngine::DataSet(const QString& alias) const {
    for (const auto& [name, ds] : m_tables)
        if (name.compare(alias, Qt::CaseInsensitive) == 0)
            return ds.get();
    return nullptr;
}

TqzTxtDataset* TTxtSqlEngine::TableByIndex(int index) const {
    if (index < 0 || index >= int(m_tables.size()))
        return nullptr;
    return m_tables[size_t(index)].second.get();
}

// Opens the dataset when it is first needed. The check on m_closed keeps a late statement from
// reopening a dataset that Close has already closed.
TqzTxtDataset& TTxtSqlEngine::Prepared(TqzTxtDataset& dataSet) {
    if (m_closed)
        throw ETxtException(QStringLiteral("The connection is closed."));
    if (!dataSet.Active())
        dataSet.Open();
    return dataSet;
}

void TTxtSqlEngine::Changed(TqzTxtDataset& dataSet, int slot, const QByteArray& previous,
                            bool wasLive, bool appended) {
    // An appended slot had no earlier line, so its entry holds a null array, which RestoreSlot
    // turns into a dead slot. Null matters here: an empty line would be a live record.
    m_undo.push_back(TUndo{&dataSet, slot, appended ? QByteArray() : previous, wasLive});
}

void TTxtSqlEngine::Begin() {
    m_undo.clear();
    m_savepoints.clear();
}

void TTxtSqlEngine::SaveChanged() {
    std::set<TqzTxtDataset*> saved;
    for (const TUndo& u : m_undo)
        if (saved.insert(u.DataSet).second) {
            u.DataSet->SaveTable();
            u.DataSet->StoreChanged();
        }
}

void TTxtSqlEngine::Commit() {
    m_undo.clear();
    m_savepoints.clear();
}

// Goes from the newest entry to the oldest, since a slot may occur more than once. For a line
// changed from "a" to "b" to "c" it restores "b" and then "a"; the other order would end at "b".
void TTxtSqlEngine::Rollback(size_t toMark) {
    while (m_undo.size() > toMark) {
        const TUndo& u = m_undo.back();
        u.DataSet->RestoreSlot(u.Slot, u.Previous);
        m_undo.pop_back();
    }
    if (toMark == 0)
        m_savepoints.clear();
}

void TTxtSqlEngine::Close() {
    if (m_closed)
        return;
    // Set before the tables close, so a second call, including the destructor's, does nothing even
    // when this one throws.
    m_closed = true;
    // Each table saves what was posted and not yet saved.
    std::unique_ptr<Exception> failure;
    for (auto& [name, ds] : m_tables) {
        try {
            ds->Close();
        } catch (const Exception& e) {
            // One failing table does not keep the others from closing. The first message is kept
            // and thrown after the loop.
            if (!failure)
                failure = std::make_unique<Exception>(e.Message());
        }
    }
    if (failure)
        throw ETxtException(failure->Message());
}
