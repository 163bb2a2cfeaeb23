#pragma once

// The one dataset abstraction behind every connection kind, table file, database action,
// report dataset and grid (docs/datasets.md): fields with the class library's field types,
// states, navigation, bookmarks, editing, filters, calculated fields, Locate and Lookup,
// named parameters. The base keeps the records it has read in a compact store
// (qzRowStore.h) and moves over it, the current record decoded; a kind only opens its source,
// describes its fields and hands over rows one by one (and writes changed rows back where it can).

#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "qzRowStore.h"
#include "stream/qzComponent.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

OF_DECLARE_EXCEPTION(EDatabaseError, Exception)

// The class library's field types, in its order (stored bytes such as a filter item's
// DataType are these ordinals).
enum TFieldType : quint8 {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
};

bool IsTextFieldType(TFieldType type);   // fixed and variable text, wide text, memos
bool IsNumberFieldType(TFieldType type); // integers, auto-increment, float, currency, BCD
bool IsDateFieldType(TFieldType type);   // date, time, date and time, time stamp

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };
enum TFieldKind { fkData, fkCalculated };

// Filter options of the class library.
enum TFilterOptionFlag { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = int;
enum TLocateOptionFlag { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;

struct TFieldDef {
    QString Name;
    TFieldType DataType = ftString;
    int Size = 0; // characters for text fields, else 0
    bool Required = false;
    TFieldKind Kind = fkData;
};

class TDataSet;

class TField {
public:
    TField(TDataSet* dataSet, const TFieldDef& def, int index);

    TDataSet* DataSet() const { return m_dataSet; }
    const QString& FieldName() const { return m_def.Name; }
    TFieldType DataType() const { return m_def.DataType; }
    int Size() const { return m_def.Size; }
    bool Required() const { return m_def.Required; }
    TFieldKind FieldKind() const { return m_def.Kind; }
    bool Calculated() const { return m_def.Kind == fkCalculated; }
    // Position among the dataset's fields.
    int Index() const { return m_index; }

    // The value of the current record (of the record under test while a filter runs).
    const Variant& Value() const;
    // Converted to the field's type; writing needs the dataset in edit or insert state
    // (or, for a calculated field, in the calculation of the fields).
    void SetValue(const Variant& value);
    bool IsNull() const;
    void Clear() { SetValue(Variant::Null()); }

    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    void SetAsString(const QString& value) { SetValue(Variant(value)); }
    void SetAsInteger(int value) { SetValue(Variant(value)); }

private:
    TDataSet* m_dataSet;
    TFieldDef m_def;
    int m_index;
};

// A named parameter of a dataset; names match ignoring case.
struct TParam {
    QString Name;
    Variant Value; // Empty until a caller gives one
    bool Assigned() const { return !Value.IsEmpty(); }
};

class TParams {
public:
    int Count() const { return int(m_items.size()); }
    TParam& Item(int index) { return m_items.at(size_t(index)); }
    const TParam& Item(int index) const { return m_items.at(size_t(index)); }
    TParam* FindParam(const QString& name);
    // Raises "Parameter 'X' not found" when there is none.
    TParam& ParamByName(const QString& name);
    // Adds the name unless a parameter of that name is there already.
    TParam& Add(const QString& name);
    void Clear() { m_items.clear(); }
    // Keeps the values of parameters that stay.
    void Rebuild(const QStringList& names);

private:
    std::vector<TParam> m_items;
};

// What identifies a record for GotoBookmark; empty when there is no current record.
using TBookmark = qint64;
constexpr TBookmark NoBookmark = -1;

class TqzDBFilter;

class TDataSet : public TComponent {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TDataSet&)>;
    using TFilterRecordEvent = std::function<bool(TDataSet&)>; // true: the record passes

    explicit TDataSet(QObject* owner = nullptr);
    ~TDataSet() override;

    TDataSetState State() const { return m_state; }
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool value) { value ? Open() : Close(); }
    void Open();
    // Cancels a pending edit or insert; closing a closed dataset does nothing.
    void Close();

    // The data fields used at the next open (a kind fills them while it opens; a memory
    // dataset takes them from its owner), and the calculated fields that follow them.
    std::vector<TFieldDef>& FieldDefs() { return m_fieldDefs; }
    void AddCalcField(const QString& name, TFieldType type, int size = 0);
    int FieldCount() const { return int(m_fields.size()); }
    TField* Field(int index) const { return m_fields.at(size_t(index)).get(); }
    TField* FindField(const QString& name) const;   // ignoring case; nullptr if none
    TField* FieldByName(const QString& name) const; // raises "Field 'X' not found"
    QStringList FieldNames() const;

    // ---- navigation (over the records that pass the filter)
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty();
    // Reads every record that the source still holds; -1 for a one-way dataset.
    int RecordCount();
    // 1-based position among the records that pass; 0 when there is no current record.
    int RecNo();
    void SetRecNo(int value);

    TBookmark GetBookmark() const;
    void GotoBookmark(TBookmark bookmark); // raises "Record not found" when it is gone
    bool BookmarkValid(TBookmark bookmark) const;

    // ---- editing
    bool CanModify() const { return !m_readOnly && !m_uniDirectional && CanWrite(); }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    void Edit();
    void Insert(); // before the current record
    void Append(); // after the last one
    void Post();
    void Cancel();
    void Delete();
    // Posts a pending edit or insert.
    void CheckBrowseMode();

    // ---- filters: a filter text (TqzDBFilter's language) and an event, both while Filtered
    QString Filter() const { return m_filterText; }
    void SetFilter(const QString& text);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool value);
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    void SetFilterOptions(TFilterOptions options);
    TFilterRecordEvent OnFilterRecord;
    // Call after changing what OnFilterRecord decides: moves to the first passing record.
    void Refilter();

    // ---- search
    // KeyFields separated by ";"; KeyValues one value, or an array for several fields.
    bool Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options);
    // The result fields' values (an array for several) of the record that matches exactly;
    // Null when none does. The current record stays.
    Variant Lookup(const QString& keyFields, const Variant& keyValues, const QString& resultFields);

    // ---- parameters and options
    TParams& Params() { return m_params; }
    TParam& ParamByName(const QString& name) { return m_params.ParamByName(name); }
    // One way: records are read once, front to back, and not kept; nothing can be edited.
    bool UniDirectional() const { return m_uniDirectional; }
    void SetUniDirectional(bool value);

    // ---- events, each before or after its change; a "before" event may raise to refuse it
    TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TNotifyEvent OnNewRecord, OnCalcFields;

    // ---- for adapters (the table model): a passing record by 0-based position, read
    // without moving the cursor; calculated fields are calculated for it.
    Variant ValueAt(int row, int field);
    // For views that show records as they are read: the passing records read so far (every
    // one once the source is at its end), whether the source may hold more, and reading up
    // to count more from it (the number of passing records among them). A one-way dataset
    // has none to show.
    int FetchedCount();
    bool CanFetchMore() const;
    int FetchMore(int count);
    // The number of passing records where it is known without reading them: read already,
    // or counted by the source itself (no filter of the dataset's own in the way); -1 when not.
    int CountWithoutReading();
    // Whether CountWithoutReading answers without asking the source.
    bool CountAtHand() const;
    // For a view that must not wait while the source counts: the count taken on another
    // thread, on a connection of its own (-1 when it fails there). Empty where
    // CountWithoutReading answers at once, or where only this dataset's own connection sees
    // what it reads (a memory database, a transaction in progress).
    std::function<int()> DetachedCounter();

    // Used by TField.
    const Variant& CurrentValue(int field) const;
    void SetCurrentValue(int field, const Variant& value);

signals:
    // After open, close, post, delete, cancel of an insert, and a change of the filter.
    void DataChanged();
    // After the cursor moved.
    void Scrolled();

protected:
    // The kind's part. InternalOpen fills FieldDefs (unless the kind keeps its own) and
    // prepares reading; InternalFetch hands over the next row of the source (false at its
    // end) and raises when reading fails; the dataset stays usable with what it has read.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool InternalFetch(std::vector<Variant>& row) = 0;
    // Whether the kind can write at all; and how: oldRow is null for a new record. The
    // default keeps changes in the cache only (a memory dataset).
    virtual bool CanWrite() const { return true; }
    virtual void InternalPost(const std::vector<Variant>* oldRow, std::vector<Variant>& newRow);
    virtual void InternalDelete(const std::vector<Variant>& row);
    // Called when Filter, Filtered or FilterOptions changes, before the records are filtered
    // again: a kind that reads only what passes rereads from its source here.
    virtual void FilterChanged() {}
    // How many records the source holds, counted by the source without handing them over;
    // -1 where it cannot tell. May raise; the answer is then taken as -1.
    virtual int SourceRecordCount() { return -1; }
    // SourceRecordCount's answer as a function that any thread may run (it owns all it uses);
    // empty where the kind cannot count away from its own connection.
    virtual std::function<int()> DetachedSourceCounter() { return {}; }
    // Raises EDatabaseError with the dataset's name in front, as the class library does.
    [[noreturn]] void DatabaseError(const QString& message) const;

    // Empties the cache and rereads from the source (the kind's source was reset).
    void ResetCache();
    // A kind's own mark for the record it hands over in InternalFetch or writes in
    // InternalPost (a physical position, say), kept with the record; CurrentRecordTag gives
    // the mark of the record being edited or deleted.
    void SetRecordTag(qint64 tag) { m_pendingTag = tag; }
    qint64 CurrentRecordTag() const;
    int DataFieldCount() const { return m_dataFields; }
    // The id (bookmark) the record being fetched, or the record being inserted, will get.
    TBookmark NextRecordId() const { return m_nextId; }

private:
    struct TRecord {
        qint64 Id;
        const char* Row = nullptr; // the data fields in m_store; one-way: none (see m_row)
        qint64 Tag = 0;            // the kind's mark (SetRecordTag)
    };
    using TValues = std::vector<Variant>; // data fields, then calculated fields

    void CheckActive() const;
    void CheckBidirectional() const;
    bool FetchOne();
    bool EnsureRecord(int index); // fetches until index exists
    void FetchAll();
    bool Passes(int index);
    void CalculateFields(TValues& values);
    // The current record's values, decoded from the store when it changed.
    TValues& CurrentRow() const;
    // A record's values: the current one's, or decoded into a second buffer that the next
    // call for another record reuses.
    TValues& RowValues(int index);
    void Decode(const char* row, TValues& into) const;
    void ForgetRows();
    void SetCurrent(int index, bool eof, bool bof);
    int NextPassing(int from);  // first passing index >= from, or -1
    int PriorPassing(int from); // last passing index <= from, or -1
    void BeginScroll();
    void EndScroll();
    void StartNewRecord(int position);
    void CreateFields();
    void UpdateFilter();
    bool FilterActive() const;
    const std::vector<int>& Visible();      // every passing record, the source read to its end
    const std::vector<int>& VisibleSoFar(); // the passing ones among those read
    bool RecordMatches(TValues& row, const std::vector<int>& fields,
                       const std::vector<Variant>& values, TLocateOptions options);
    void ParseKeys(const QString& keyFields, const Variant& keyValues, std::vector<int>& fields,
                   std::vector<Variant>& values) const;

    TDataSetState m_state = dsInactive;
    std::vector<TFieldDef> m_fieldDefs;
    std::vector<TFieldDef> m_calcDefs;
    std::vector<int> m_visible; // passing record indexes, while a filter is active
    bool m_visibleDirty = true;
    int m_visibleScanned = 0; // records already tested for m_visible
    int m_sourceCount = -2;   // SourceRecordCount's answer; -2 until asked
    TValues m_scratch;        // the row being read
    std::vector<std::unique_ptr<TField>> m_fields;
    int m_dataFields = 0;
    std::vector<TRecord, TLargeAllocator<TRecord>> m_records;
    TRowStore m_store;
    // The current record decoded (one-way: the record itself), and the row it came from;
    // a row's address in the store is its identity until the store is cleared.
    mutable TValues m_row;
    mutable const char* m_rowOf = nullptr;
    // Another record decoded (or the one just read), for filters, searches and adapters.
    mutable TValues m_probe;
    mutable const char* m_probeOf = nullptr;
    qint64 m_nextId = 1;
    qint64 m_discarded = 0; // one-way: records read and dropped before m_records[0]
    bool m_sourceDone = false;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    TValues m_editBuffer;         // the record being edited or inserted
    int m_insertAt = -1;          // where an inserted record goes
    TValues* m_testRow = nullptr; // the record a filter or a calculation reads, when set
    bool m_readOnly = false;
    bool m_uniDirectional = false;
    QString m_filterText;
    bool m_filtered = false;
    TFilterOptions m_filterOptions = 0;
    std::unique_ptr<TqzDBFilter> m_filter;
    TParams m_params;
    Variant m_nullValue = Variant::Null();
    qint64 m_pendingTag = 0;
};
