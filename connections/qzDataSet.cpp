/*
 * Keeps the records of a dataset in memory and moves a current position over them. Rows come from
 * a derived kind through InternalFetch, one at a time and no sooner than a move, count or search
 * needs them; a two-way dataset packs them into m_store, a one-way dataset holds just the latest
 * decoded row. A field reads through CurrentValue, which picks the row under test, the edit buffer
 * or the decoded current row, so filter and calculation handlers use the same TField objects as
 * ordinary callers. Edits gather in m_editBuffer until Post hands them to the kind and then stores
 * them. Open must come first, since it builds the fields and the filter that the other operations
 * rely on.
 */
#include "qzDataSet.h"

#include "core/VariantOps.h"
#include "qzDBFilter.h"

#include <algorithm>

// Memo types count as text too, so RecordMatches compares them as strings and ConvertForField
// turns whatever is assigned to them into a string.
bool IsTextFieldType(TFieldType type) {
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

bool IsNumberFieldType(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

bool IsDateFieldType(TFieldType type) {
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

namespace {

// A value as the field's type keeps it.
Variant ConvertForField(TFieldType type, const Variant& value) {
    // Unassigned and null both become Null, so a conversion below is not run on a missing value.
    // SetValue is the one caller: rows from InternalFetch are stored with the types the kind gave
    // them.
    if (value.IsEmptyOrNull())
        return Variant::Null();
    if (IsTextFieldType(type))
        return value.IsString() ? value : Variant(value.ToString());
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return Variant(value.ToInt());
    case ftLargeint:
        return Variant(value.ToInt64());
    case ftBoolean:
        return Variant(value.ToBool());
    case ftFloat:
    case ftBCD:
    case ftFMTBcd:
        return Variant(value.ToDouble());
    case ftCurrency:
        return Variant::FromCurrency(value.ToCurrency());
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return Variant::FromDateTime(value.ToDateTime());
    default:
        return value;
    }
}

} // namespace

// ---------------------------------------------------------------- TField

TField::TField(TDataSet* dataSet, const TFieldDef& def, int index)
    : m_dataSet(dataSet), m_def(def), m_index(index) {}

// The reference points into a row buffer that later scrolls, fetches or posts overwrite, so copy
// the value before moving the dataset.
const Variant& TField::Value() const {
    return m_dataSet->CurrentValue(m_index);
}

// Converts first and lets SetCurrentValue check the state, so a value that fails to convert leaves
// the edit buffer as it was.
void TField::SetValue(const Variant& value) {
    m_dataSet->SetCurrentValue(m_index, ConvertForField(m_def.DataType, value));
}

bool TField::IsNull() const {
    return Value().IsEmptyOrNull();
}

QString TField::AsString() const {
    const Variant& v = Value();
    return v.IsEmptyOrNull() ? QString() : v.ToString();
}

// Null reads as 0 here, and the other typed getters likewise give an empty string, 0.0 or false.
// Use IsNull where a missing value must be told from a real zero.
int TField::AsInteger() const {
    const Variant& v = Value();
    return v.IsEmptyOrNull() ? 0 : v.ToInt();
}

qint64 TField::AsLargeInt() const {
    const Variant& v = Value();
    return v.IsEmptyOrNull() ? 0 : v.ToInt64();
}

double TField::AsFloat() const {
    const Variant& v = Value();
    return v.IsEmptyOrNull() ? 0.0 : v.ToDouble();
}

bool TField::AsBoolean() const {
    const Variant& v = Value();
    return v.IsEmptyOrNull() ? false : v.ToBool();
}

TDateTime TField::AsDateTime() const {
    const Variant& v = Value();
    return v.IsEmptyOrNull() ? 0.0 : v.ToDateTime();
}

// ---------------------------------------------------------------- TParams

TParam* TParams::FindParam(const QString& name) {
    // Names are unique ignoring case, so an exact match is the one; callers mostly spell a
    // name as the statement does, and the exact compare is much cheaper per row.
    for (TParam& p : m_items)
        if (p.Name == name)
            return &p;
    for (TParam& p : m_items)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

TParam& TParams::ParamByName(const QString& name) {
    if (TParam* p = FindParam(name))
        return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

// Returns the existing parameter, value included, when the name is known in any case. The
// reference points into a vector, so the next Add of a new name or a Rebuild can invalidate it.
TParam& TParams::Add(const QString& name) {
    if (TParam* p = FindParam(name))
        return *p;
    m_items.push_back(TParam{name, Variant()});
    return m_items.back();
}

// Takes over the parameter list of a new statement while keeping values already set. Names that
// differ just in case collapse into the first: with ID=5 held, the names id, Name, ID give id=5
// and an unassigned Name.
void TParams::Rebuild(const QStringList& names) {
    std::vector<TParam> items;
    for (const QString& name : names) {
        const bool seen = std::any_of(items.begin(), items.end(), [&](const TParam& p) {
            return p.Name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (seen)
            continue;
        // Looks in the old m_items, which is why the new list is built aside and moved in at the
        // end.
        const TParam* old = FindParam(name);
        items.push_back(TParam{name, old ? old->Value : Variant()});
    }
    m_items = std::move(items);
}

// ---------------------------------------------------------------- TDataSet

TDataSet::TDataSet(QObject* owner) : TComponent(owner) {}

// Defined here because destroying m_filter needs the complete TqzDBFilter type.
TDataSet::~TDataSet() = default;

// Throws on every path, so callers such as FieldByName need no return after it. A dataset named
// Orders reports "Orders: Field 'X' not found"; an unnamed one gives the bare message.
void TDataSet::DatabaseError(const QString& message) const {
    throw EDatabaseError(Name().isEmpty() ? message : Name() + QStringLiteral(": ") + message);
}

void TDataSet::CheckActive() const {
    if (m_state == dsInactive)
        DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckBidirectional() const {
    if (m_uniDirectional)
        DatabaseError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
}

// Only records the definition. The field itself appears when CreateFields next runs, so a call on
// an open dataset shows no effect until it is reopened.
void TDataSet::AddCalcField(const QString& name, TFieldType type, int size) {
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Kind = fkCalculated;
    m_calcDefs.push_back(def);
}

// Data fields come first and calculated ones after them, and m_dataFields marks the border: three
// source columns and one calculated field give m_dataFields = 3 and index 3 for the calculated
// one. Every test of an index against m_dataFields depends on this order. Earlier TField pointers
// die here.
void TDataSet::CreateFields() {
    m_fields.clear();
    int index = 0;
    for (TFieldDef def : m_fieldDefs) {
        def.Kind = fkData;
        m_fields.push_back(std::make_unique<TField>(this, def, index++));
    }
    m_dataFields = index;
    for (const TFieldDef& def : m_calcDefs)
        m_fields.push_back(std::make_unique<TField>(this, def, index++));
}

// The two modes keep rows in different places, m_store or m_row alone, so the mode must not change
// while rows are held.
void TDataSet::SetUniDirectional(bool value) {
    if (Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_uniDirectional = value;
}

void TDataSet::Open() {
    if (Active())
        return;
    if (BeforeOpen)
        BeforeOpen(*this);
    try {
        // Runs before CreateFields so that field definitions it fills in are picked up.
        InternalOpen();
        CreateFields();
    } catch (...) {
        // InternalClose also runs after an InternalOpen that failed halfway, so a kind must be
        // able to close what it only partly opened. The state is still dsInactive at this point.
        InternalClose();
        m_fields.clear();
        throw;
    }
    ForgetRows();
    m_discarded = 0;
    m_sourceDone = false;
    m_current = -1;
    m_eof = m_bof = true;
    m_visibleDirty = true;
    m_sourceCount = -2;
    m_state = dsBrowse;
    // Must follow CreateFields and precede the first NextPassing, because Passes evaluates
    // m_filter against the new fields.
    UpdateFilter();
    try {
        // The first record (with a one-way dataset the only one kept) becomes current.
        const int first = NextPassing(0);
        SetCurrent(first, first < 0, true);
    } catch (...) {
        // When reading the first record fails, the dataset stays open without a current record.
        // Listeners are told, the error goes on to the caller and AfterOpen is not called.
        emit DataChanged();
        throw;
    }
    if (AfterOpen)
        AfterOpen(*this);
    emit DataChanged();
}

void TDataSet::Close() {
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(*this);
    // Pending changes are dropped, not posted, unless BeforeClose has posted them.
    if (m_state == dsEdit || m_state == dsInsert)
        m_state = dsBrowse;
    InternalClose();
    m_state = dsInactive;
    ForgetRows();
    m_editBuffer.clear();
    m_fields.clear();
    m_current = -1;
    m_eof = m_bof = true;
    // Parsed filter items hold TField pointers, and those fields have just been destroyed.
    if (m_filter)
        m_filter->ClearFilter();
    if (AfterClose)
        AfterClose(*this);
    emit DataChanged();
}

qint64 TDataSet::CurrentRecordTag() const {
    return m_current >= 0 && m_current < int(m_records.size()) ? m_records[size_t(m_current)].Tag
                                                               : 0;
}

// The row pointers in m_records, m_rowOf and m_probeOf all lead into m_store, so they have to go
// together with it. A stale m_rowOf could equal the address of a later row and pass off old values
// as that row's.
void TDataSet::ForgetRows() {
    m_records.clear();
    m_store.Clear();
    m_row.clear();
    m_probe.clear();
    m_rowOf = m_probeOf = nullptr;
}

// Returns the reading state to that of a fresh Open, but keeps the fields and the dataset state.
// No record is current afterwards until the caller moves, and no signal is sent.
void TDataSet::ResetCache() {
    ForgetRows();
    m_discarded = 0;
    m_sourceDone = false;
    m_current = -1;
    m_eof = m_bof = true;
    m_visibleDirty = true;
    m_sourceCount = -2;
}

TField* TDataSet::FindField(const QString& name) const {
    for (const auto& f : m_fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const {
    if (TField* f = FindField(name))
        return f;
    DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

QStringList TDataSet::FieldNames() const {
    QStringList names;
    for (const auto& f : m_fields)
        names << f->FieldName();
    return names;
}

// ---- reading

bool TDataSet::FetchOne() {
    // Once the source has ended or failed it is not asked again until ResetCache or a new Open
    // clears the flag.
    if (m_sourceDone)
        return false;
    // A kind may leave a field untouched: it reads as unassigned, not as the last row's.
    m_scratch.resize(size_t(m_dataFields));
    if (!m_uniDirectional)
        for (Variant& v : m_scratch)
            v = Variant();
    bool got = false;
    try {
        got = InternalFetch(m_scratch);
    } catch (...) {
        // What was read stays; the source is not asked again.
        m_sourceDone = true;
        m_visibleDirty = true;
        m_sourceCount = -2;
        throw;
    }
    if (!got) {
        m_sourceDone = true;
        return false;
    }
    if (m_uniDirectional) {
        // The one record kept is the decoded row itself; nothing goes into the store.
        if (m_records.empty()) {
            m_records.push_back(TRecord{m_nextId++});
        } else {
            ++m_discarded;
            // A new Id for the reused slot makes a bookmark taken on the previous row invalid.
            m_records[0].Id = m_nextId++;
        }
        m_records[0].Tag = m_pendingTag;
        std::swap(m_row, m_scratch);
        m_row.resize(m_fields.size());
        // The held record has no packed row, so a null m_rowOf matches its Row and CurrentRow
        // returns m_row without decoding.
        m_rowOf = nullptr;
        return true;
    }
    const char* row = m_store.Add(m_scratch.data(), m_dataFields);
    m_records.push_back(TRecord{m_nextId++, row, m_pendingTag});
    // The values just read are that record decoded: the next scroll takes them as they are.
    std::swap(m_probe, m_scratch);
    // The swapped-in row has data values only; it is widened and its calculated part cleared
    // before it can serve as a full row.
    m_probe.resize(m_fields.size());
    for (size_t i = size_t(m_dataFields); i < m_probe.size(); ++i)
        m_probe[i] = Variant();
    m_probeOf = row;
    return true;
}

// Reads just far enough for the index to exist: with 10 records held, index 12 fetches three more.
// False means the source ended first; an error while fetching passes through.
bool TDataSet::EnsureRecord(int index) {
    while (index >= int(m_records.size()))
        if (!FetchOne())
            return false;
    return true;
}

void TDataSet::FetchAll() {
    while (FetchOne()) {
    }
}

bool TDataSet::FilterActive() const {
    return m_filtered && (!m_filterText.isEmpty() || OnFilterRecord);
}

// A record passes when both the filter text and OnFilterRecord accept it; the handler is not
// called for a record the text rejects. Calculated fields are filled in first so that either test
// can use them.
bool TDataSet::Passes(int index) {
    if (!FilterActive())
        return true;
    TValues& values = RowValues(index);
    CalculateFields(values);
    // For the length of the test, m_testRow makes field reads return this row instead of the
    // current one. The old pointer is put back by the destructor, also when a test throws, so
    // nested tests unwind correctly.
    TValues* previous = m_testRow;
    m_testRow = &values;
    struct Restore {
        TValues*& slot;
        TValues* value;
        ~Restore() { slot = value; }
    } restore{m_testRow, previous};
    if (!m_filterText.isEmpty() && !m_filter->Evaluate())
        return false;
    if (OnFilterRecord && !OnFilterRecord(*this))
        return false;
    return true;
}

void TDataSet::CalculateFields(TValues& values) {
    if (m_calcDefs.empty() || !OnCalcFields)
        return;
    // Cleared to Null beforehand, so a field the handler does not assign is null instead of
    // keeping the result of an earlier run.
    for (size_t i = size_t(m_dataFields); i < values.size(); ++i)
        values[i] = Variant::Null();
    const TDataSetState state = m_state;
    TValues* previous = m_testRow;
    // This state lets SetCurrentValue write calculated fields, and m_testRow sends those writes to
    // the given row. Both are restored even if OnCalcFields throws.
    m_state = dsCalcFields;
    m_testRow = &values;
    struct Restore {
        TDataSet* ds;
        TDataSetState state;
        TValues* values;
        ~Restore() {
            ds->m_state = state;
            ds->m_testRow = values;
        }
    } restore{this, state, previous};
    OnCalcFields(*this);
}

// Returns the stored values of the current record, even during an edit, and needs m_current to be
// valid.
TDataSet::TValues& TDataSet::CurrentRow() const {
    const char* row = m_records[size_t(m_current)].Row;
    if (row == m_rowOf)
        return m_row;
    // A scroll usually lands on the row just fetched or tested. Swapping takes it over without
    // decoding, and the former current row stays cached in m_probe, which also helps a step back.
    if (row == m_probeOf) {
        std::swap(m_row, m_probe);
        std::swap(m_rowOf, m_probeOf);
        return m_row;
    }
    Decode(row, m_row);
    m_rowOf = row;
    return m_row;
}

void TDataSet::Decode(const char* row, TValues& into) const {
    into.resize(m_fields.size());
    m_store.Read(row, m_dataFields, into.data());
    for (size_t i = size_t(m_dataFields); i < into.size(); ++i)
        into[i] = Variant(); // calculated when asked for
}

// Decodes into m_probe so that scanning other records does not push the current row out of m_row.
// The reference holds until another row is fetched or decoded.
TDataSet::TValues& TDataSet::RowValues(int index) {
    const char* row = m_records[size_t(index)].Row;
    if (row == m_rowOf)
        return m_row;
    if (row != m_probeOf) {
        Decode(row, m_probe);
        m_probeOf = row;
    }
    return m_probe;
}

// Finds the first passing record at or after from, fetching as needed, or returns -1. On a one-way
// dataset the answer is 0 or -1, since the single slot is refilled until a row passes.
int TDataSet::NextPassing(int from) {
    if (m_uniDirectional) {
        // Only forward: from is always past the record held.
        while (FetchOne())
            if (Passes(0))
                return 0;
        return -1;
    }
    for (int i = std::max(from, 0);; ++i) {
        if (!EnsureRecord(i))
            return -1;
        if (Passes(i))
            return i;
    }
}

// Works on fetched records alone, so a caller that wants the true last record must call FetchAll
// first, as Last does.
int TDataSet::PriorPassing(int from) {
    for (int i = std::min(from, int(m_records.size()) - 1); i >= 0; --i)
        if (Passes(i))
            return i;
    return -1;
}

void TDataSet::SetCurrent(int index, bool eof, bool bof) {
    m_current = index;
    m_eof = eof;
    m_bof = bof;
    // Calculated fields are worked out on each arrival, because Decode leaves them unassigned.
    if (index >= 0)
        CalculateFields(CurrentRow());
}

// Posts a pending edit before the move. If the post fails, its exception stops the scroll and the
// dataset stays in edit with its values.
void TDataSet::BeginScroll() {
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(*this);
}

void TDataSet::EndScroll() {
    if (AfterScroll)
        AfterScroll(*this);
    emit Scrolled();
}

const Variant& TDataSet::CurrentValue(int field) const {
    // The test row comes before the edit buffer: a filter or calculation running during an edit
    // must see the record it is judging, not the one being typed.
    if (m_testRow)
        return (*m_testRow)[size_t(field)];
    if (m_state == dsEdit || m_state == dsInsert)
        return m_editBuffer[size_t(field)];
    if (m_current < 0 || m_current >= int(m_records.size()))
        return m_nullValue;
    return CurrentRow()[size_t(field)];
}

void TDataSet::SetCurrentValue(int field, const Variant& value) {
    const bool calculated = field >= m_dataFields;
    // A calculation handler may set calculated fields only; an attempt to write a data field
    // raises the usual state error.
    if (m_state == dsCalcFields) {
        if (!calculated || !m_testRow)
            DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
        (*m_testRow)[size_t(field)] = value;
        return;
    }
    if (m_state != dsEdit && m_state != dsInsert)
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    m_editBuffer[size_t(field)] = value;
}

// ---- navigation

void TDataSet::First() {
    CheckActive();
    if (m_uniDirectional && (m_discarded > 0 || !m_bof))
        CheckBidirectional();
    BeginScroll();
    const int first = NextPassing(0);
    SetCurrent(first, first < 0, true);
    EndScroll();
}

void TDataSet::Last() {
    CheckActive();
    CheckBidirectional();
    BeginScroll();
    FetchAll();
    const int last = PriorPassing(int(m_records.size()) - 1);
    SetCurrent(last, true, last < 0);
    EndScroll();
}

void TDataSet::Next() {
    CheckActive();
    if (m_eof)
        return;
    BeginScroll();
    // Uses m_current after BeginScroll, because posting an inserted record there changes it. When
    // nothing follows, the position stays on the last record and just m_eof is set.
    const int next = NextPassing(m_current + 1);
    if (next < 0)
        m_eof = true;
    else
        SetCurrent(next, false, false);
    EndScroll();
}

void TDataSet::Prior() {
    CheckActive();
    CheckBidirectional();
    if (m_bof)
        return;
    BeginScroll();
    const int prior = PriorPassing(m_current - 1);
    if (prior < 0)
        m_bof = true;
    else
        SetCurrent(prior, false, false);
    EndScroll();
}

// Returns the steps really made, negative when going back. From index 1 of 3 records, MoveBy(5)
// steps to index 2, then the next call only sets Eof and is not counted, so the result is 1.
int TDataSet::MoveBy(int distance) {
    int moved = 0;
    while (distance > 0 && !Eof()) {
        const int before = m_current;
        Next();
        // On a one-way dataset m_current stays 0 after a successful step, so the Eof test is what
        // counts it.
        if (m_current != before || !Eof())
            ++moved;
        --distance;
    }
    while (distance < 0 && !Bof()) {
        const int before = m_current;
        Prior();
        if (m_current != before || !Bof())
            --moved;
        ++distance;
    }
    return moved;
}

bool TDataSet::IsEmpty() {
    CheckActive();
    // With an active filter this means that no record passed, not that the source has no rows.
    return m_current < 0 && m_state != dsInsert;
}

const std::vector<int>& TDataSet::Visible() {
    FetchAll();
    return VisibleSoFar();
}

// Tests just the records added since the last call: after 100 were scanned and 50 more fetched, 50
// tests run. m_visibleDirty forces a full rescan. The indexes come out ascending, which RecNo
// needs for its binary search.
const std::vector<int>& TDataSet::VisibleSoFar() {
    if (m_visibleDirty) {
        m_visible.clear();
        m_visibleScanned = 0;
        m_visibleDirty = false;
    }
    for (; m_visibleScanned < int(m_records.size()); ++m_visibleScanned)
        if (Passes(m_visibleScanned))
            m_visible.push_back(m_visibleScanned);
    return m_visible;
}

int TDataSet::FetchedCount() {
    if (!Active() || m_uniDirectional)
        return 0;
    return FilterActive() ? int(VisibleSoFar().size()) : int(m_records.size());
}

// Returns -1 when the count is not known without reading rows. An active filter gives -1 until the
// source is exhausted, because the source's own count would include rejected rows.
int TDataSet::CountWithoutReading() {
    if (!Active() || m_uniDirectional)
        return -1;
    if (m_sourceDone)
        return FetchedCount();
    if (FilterActive())
        return -1;
    // -2 means not asked yet and -1 means asked without an answer, so a source that fails to count
    // is not asked again until a change resets the value.
    if (m_sourceCount == -2) {
        try {
            m_sourceCount = SourceRecordCount();
        } catch (const std::exception&) {
            m_sourceCount = -1;
        }
    }
    return m_sourceCount;
}

// True exactly when CountWithoutReading can answer without calling SourceRecordCount, even if that
// answer is -1.
bool TDataSet::CountAtHand() const {
    return !Active() || m_uniDirectional || m_sourceDone || FilterActive() || m_sourceCount != -2;
}

// An empty function means there is nothing to run: the answer is at hand, or the source failed to
// supply a counter.
std::function<int()> TDataSet::DetachedCounter() {
    if (CountAtHand())
        return {};
    try {
        return DetachedSourceCounter();
    } catch (const std::exception&) {
        return {};
    }
}

bool TDataSet::CanFetchMore() const {
    return Active() && !m_uniDirectional && !m_sourceDone;
}

// Reads up to count rows but returns how many of them are visible: 50 rows of which 10 pass the
// filter give 10. Zero therefore does not mean the end; ask CanFetchMore for that.
int TDataSet::FetchMore(int count) {
    if (!CanFetchMore())
        return 0;
    const int before = FetchedCount();
    for (int i = 0; i < count && FetchOne(); ++i) {
    }
    return FetchedCount() - before;
}

// Reads the source to its end, which can be slow; CountWithoutReading avoids that.
int TDataSet::RecordCount() {
    CheckActive();
    if (m_uniDirectional)
        return -1;
    if (!FilterActive()) {
        FetchAll();
        return int(m_records.size());
    }
    return int(Visible().size());
}

int TDataSet::RecNo() {
    CheckActive();
    if (m_current < 0 || m_state == dsInsert)
        return 0;
    // m_discarded counts the rows replaced in the single slot, including those a filter rejected,
    // so this numbers the rows read, not the rows that passed.
    if (m_uniDirectional)
        return int(m_discarded) + 1;
    if (!FilterActive())
        return m_current + 1;
    const std::vector<int>& visible = Visible();
    const auto it = std::lower_bound(visible.begin(), visible.end(), m_current);
    // With visible indexes 0, 2 and 5 and current index 2 the result is 2. A current record that
    // no longer passes, for instance after an edit, gives 0.
    return it != visible.end() && *it == m_current ? int(it - visible.begin()) + 1 : 0;
}

void TDataSet::SetRecNo(int value) {
    CheckActive();
    CheckBidirectional();
    int index = value - 1;
    if (FilterActive()) {
        const std::vector<int>& visible = Visible();
        if (value < 1 || value > int(visible.size()))
            return;
        index = visible[size_t(value - 1)];
    } else if (value < 1 || !EnsureRecord(index)) {
        return;
    }
    BeginScroll();
    SetCurrent(index, false, false);
    EndScroll();
}

// Hands out the record's Id instead of its index, so a bookmark survives inserts and deletes
// elsewhere and an edit of the record itself.
TBookmark TDataSet::GetBookmark() const {
    if (m_current < 0 || m_current >= int(m_records.size()))
        return NoBookmark;
    return m_records[size_t(m_current)].Id;
}

bool TDataSet::BookmarkValid(TBookmark bookmark) const {
    return std::any_of(m_records.begin(), m_records.end(),
                       [&](const TRecord& r) { return r.Id == bookmark; });
}

void TDataSet::GotoBookmark(TBookmark bookmark) {
    CheckActive();
    CheckBidirectional();
    const auto it = std::find_if(m_records.begin(), m_records.end(),
                                 [&](const TRecord& r) { return r.Id == bookmark; });
    if (it == m_records.end())
        DatabaseError(QStringLiteral("Record not found"));
    BeginScroll();
    SetCurrent(int(it - m_records.begin()), false, false);
    EndScroll();
}

// ---- editing

void TDataSet::InternalPost(const std::vector<Variant>*, std::vector<Variant>&) {}

void TDataSet::InternalDelete(const std::vector<Variant>&) {}

// On an empty dataset this starts an insert instead. Calling it again during an edit or insert
// changes nothing.
void TDataSet::Edit() {
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (!CanModify())
        DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    if (m_current < 0) {
        Insert();
        return;
    }
    if (BeforeEdit)
        BeforeEdit(*this);
    // Works on a copy, calculated values included, so Cancel only has to throw the buffer away.
    m_editBuffer = CurrentRow();
    m_state = dsEdit;
    if (AfterEdit)
        AfterEdit(*this);
}

void TDataSet::StartNewRecord(int position) {
    if (!CanModify())
        DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    if (BeforeInsert)
        BeforeInsert(*this);
    m_editBuffer.assign(m_fields.size(), Variant::Null());
    // Just remembered here; m_records and m_current stay unchanged until Post, which is why Cancel
    // needs no repair of the position. -1 stands for the end.
    m_insertAt = position;
    // Set before OnNewRecord so that the handler can assign default values through the fields.
    m_state = dsInsert;
    if (OnNewRecord)
        OnNewRecord(*this);
    if (AfterInsert)
        AfterInsert(*this);
}

void TDataSet::Insert() {
    CheckActive();
    CheckBrowseMode();
    StartNewRecord(m_current < 0 ? 0 : m_current);
}

void TDataSet::Append() {
    CheckActive();
    CheckBrowseMode();
    if (CanModify())
        FetchAll();
    StartNewRecord(-1);
}

void TDataSet::Post() {
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    // Runs before the required-field check, so the handler can still fill in missing values.
    if (BeforePost)
        BeforePost(*this);
    for (int i = 0; i < m_dataFields; ++i) {
        const TField& f = *m_fields[size_t(i)];
        if (f.Required() && m_editBuffer[size_t(i)].IsEmptyOrNull())
            DatabaseError(QStringLiteral("Field '%1' must have a value").arg(f.FieldName()));
    }
    // The kind writes the data fields only; the state stays when it fails, so the caller
    // can correct the values or cancel.
    std::vector<Variant> data(m_editBuffer.begin(), m_editBuffer.begin() + m_dataFields);
    if (m_state == dsEdit) {
        // CurrentRow ignores the edit buffer, so this gives the kind the values from before the
        // edit. A null old pointer is what marks an insert.
        const TValues& old = CurrentRow();
        const std::vector<Variant> oldData(old.begin(), old.begin() + m_dataFields);
        InternalPost(&oldData, data);
    } else {
        InternalPost(nullptr, data);
    }
    // The kind may change data, and its values replace those typed in. It must keep the length at
    // m_dataFields, or the copy would run into the calculated fields or beyond the buffer.
    std::copy(data.begin(), data.end(), m_editBuffer.begin());
    // The changed record is stored anew; its old bytes stay unused until the store is cleared.
    const char* row = m_store.Add(m_editBuffer.data(), m_dataFields);
    if (m_state == dsEdit) {
        m_records[size_t(m_current)].Row = row;
    } else {
        // With 10 records, position -1 gives index 10. Position 3 puts the new record at index 3
        // and shifts the old one there to 4.
        const int at = m_insertAt < 0 || m_insertAt > int(m_records.size()) ? int(m_records.size())
                                                                            : m_insertAt;
        m_records.insert(m_records.begin() + at, TRecord{m_nextId++, row, m_pendingTag});
        m_current = at;
    }
    // The buffer already holds the decoded record, so it becomes the cached current row and
    // CurrentRow need not read it back from the store.
    m_row = std::move(m_editBuffer);
    m_rowOf = row;
    m_editBuffer.clear();
    m_state = dsBrowse;
    m_eof = m_bof = false;
    m_visibleDirty = true;
    m_sourceCount = -2;
    CalculateFields(CurrentRow());
    if (AfterPost)
        AfterPost(*this);
    emit DataChanged();
}

// After a cancelled insert the record that was current before it is current again.
void TDataSet::Cancel() {
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    if (BeforeCancel)
        BeforeCancel(*this);
    m_state = dsBrowse;
    m_editBuffer.clear();
    if (AfterCancel)
        AfterCancel(*this);
    emit DataChanged();
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        Post();
}

void TDataSet::Delete() {
    CheckActive();
    // An unposted new record is not in m_records yet, so deleting it is the same as cancelling it.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_current < 0)
        DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!CanModify())
        DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    // A pending edit is posted first, so InternalDelete receives the values the source now holds.
    CheckBrowseMode();
    if (BeforeDelete)
        BeforeDelete(*this);
    const int index = m_current;
    {
        const TValues& values = CurrentRow();
        const std::vector<Variant> data(values.begin(), values.begin() + m_dataFields);
        // Runs before the record is erased, so a failure here leaves the list and the position as
        // they were.
        InternalDelete(data);
    }
    m_records.erase(m_records.begin() + index);
    m_visibleDirty = true;
    m_sourceCount = -2;
    // The following record has moved into the freed place: after deleting index 2 the old index 3
    // is tested as 2. If none passes from there on, the nearest earlier one becomes current with
    // Eof set.
    const int next = NextPassing(index);
    if (next >= 0) {
        SetCurrent(next, false, false);
    } else {
        const int prior = PriorPassing(index - 1);
        SetCurrent(prior, true, prior < 0);
    }
    if (AfterDelete)
        AfterDelete(*this);
    emit DataChanged();
}

// ---- filters

void TDataSet::UpdateFilter() {
    if (!m_filter)
        m_filter = std::make_unique<TqzDBFilter>(this);
    // Fields are made anew at each open: the parsed items must not keep the old ones.
    m_filter->SetFilter(m_filterText);
    m_filter->SetOptions(m_filterOptions);
    m_visibleDirty = true;
    m_sourceCount = -2;
}

// Moves to the first passing record, which also posts a pending edit. A one-way dataset cannot go
// back, so the new filter takes effect with the next rows fetched.
void TDataSet::Refilter() {
    UpdateFilter();
    if (Active()) {
        if (!m_uniDirectional)
            First();
        emit DataChanged();
    }
}

void TDataSet::SetFilter(const QString& text) {
    m_filterText = text;
    FilterChanged();
    Refilter();
}

void TDataSet::SetFiltered(bool value) {
    m_filtered = value;
    FilterChanged();
    Refilter();
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
    m_filterOptions = options;
    FilterChanged();
    Refilter();
}

// ---- search

void TDataSet::ParseKeys(const QString& keyFields, const Variant& keyValues,
                         std::vector<int>& fields, std::vector<Variant>& values) const {
    // The field list is split at semicolons and blanks around names are ignored. "ID; Name" needs
    // an array of two values, whereas a single name takes keyValues as it is.
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& name : names)
        fields.push_back(FieldByName(name.trimmed())->Index());
    if (fields.size() == 1) {
        values.push_back(keyValues);
    } else {
        if (!keyValues.IsArray() || keyValues.ToArray().size() != qsizetype(fields.size()))
            DatabaseError(QStringLiteral("Invalid number of key values"));
        for (const Variant& v : keyValues.ToArray())
            values.push_back(v);
    }
}

bool TDataSet::RecordMatches(TValues& row, const std::vector<int>& fields,
                             const std::vector<Variant>& values, TLocateOptions options) {
    // Makes calculated fields usable as search keys and, in Lookup, as results.
    CalculateFields(row);
    for (size_t k = 0; k < fields.size(); ++k) {
        const Variant& have = row[size_t(fields[k])];
        const Variant& want = values[k];
        // Null matches null and nothing else, and such a key skips the comparison below.
        if (have.IsEmptyOrNull() || want.IsEmptyOrNull()) {
            if (have.IsEmptyOrNull() != want.IsEmptyOrNull())
                return false;
            continue;
        }
        const TFieldType type = m_fields[size_t(fields[k])]->DataType();
        if (IsTextFieldType(type) || have.IsString()) {
            const QString a = have.ToString();
            const QString b = want.ToString();
            const Qt::CaseSensitivity cs =
                options & loCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
            // With both options set, the key "ber" finds "Berlin"; with neither, the whole text
            // must be equal. Partial matching has no effect on keys compared as numbers or dates.
            if (options & loPartialKey ? !a.startsWith(b, cs) : a.compare(b, cs) != 0)
                return false;
            continue;
        }
        try {
            if (VarCompareValues(have, want) != 0)
                return false;
        } catch (const Exception&) {
            return false; // a key that does not convert matches nothing
        }
    }
    return true;
}

bool TDataSet::Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckActive();
    CheckBidirectional();
    // Posts first, because an inserted record would shift the indexes during the search.
    CheckBrowseMode();
    std::vector<int> fields;
    std::vector<Variant> values;
    ParseKeys(keyFields, keyValues, fields, values);
    // Searches from the first record, whatever the current one is, and fetches as it goes. A miss
    // reads the whole source and leaves the position unchanged.
    for (int i = 0;; ++i) {
        if (!EnsureRecord(i))
            return false;
        if (!Passes(i) || !RecordMatches(RowValues(i), fields, values, options))
            continue;
        BeginScroll();
        SetCurrent(i, false, false);
        EndScroll();
        return true;
    }
}

// Finds values without moving, posting or raising scroll events. It compares stored rows, so an
// edit in progress is not seen. The match is on full, case-sensitive keys; no match gives Null,
// one result field its plain value and several a list in the order requested.
Variant TDataSet::Lookup(const QString& keyFields, const Variant& keyValues,
                         const QString& resultFields) {
    CheckActive();
    CheckBidirectional();
    std::vector<int> fields;
    std::vector<Variant> values;
    ParseKeys(keyFields, keyValues, fields, values);
    std::vector<int> results;
    for (const QString& name : resultFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        results.push_back(FieldByName(name.trimmed())->Index());
    for (int i = 0;; ++i) {
        if (!EnsureRecord(i))
            return Variant::Null();
        if (!Passes(i))
            continue;
        TValues& row = RowValues(i);
        if (!RecordMatches(row, fields, values, 0))
            continue;
        if (results.size() == 1)
            return row[size_t(results[0])];
        QList<Variant> items;
        for (int r : results)
            items << row[size_t(r)];
        return Variant(items);
    }
}

// Reads any cell without moving the current record. The row counts visible records from 0, and a
// position out of range gives an unassigned Variant. With an active filter the whole source is
// read, otherwise just as far as the row.
Variant TDataSet::ValueAt(int row, int field) {
    CheckActive();
    if (m_uniDirectional || row < 0 || field < 0 || field >= FieldCount())
        return Variant();
    int index = row;
    if (FilterActive()) {
        const std::vector<int>& visible = Visible();
        if (row >= int(visible.size()))
            return Variant();
        index = visible[size_t(row)];
    } else if (!EnsureRecord(row)) {
        return Variant();
    }
    // Shows the record being edited with its unposted values. A record being inserted has no row
    // here until it is posted.
    if ((m_state == dsEdit) && index == m_current)
        return m_editBuffer[size_t(field)];
    TValues& values = RowValues(index);
    if (field >= m_dataFields)
        CalculateFields(values);
    return values[size_t(field)];
}
