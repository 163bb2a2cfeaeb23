#pragma once

// A dataset over one Btrieve file (docs/datasets.md): fields from its definitions or from the
// data dictionary, records read in the order of the selected key (or in physical order),
// key searches, ranges and master-detail links, editing with large fields, and the extended
// filter that lets the engine skip records that cannot pass.

#include "BTRVDatabase.h"
#include "BTRVFields.h"
#include "BTRVIndex.h"
#include "qzDataSet.h"

#include <QByteArray>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

class TExtendedFilter;
namespace Btrv {
struct TKeyLayout;
}

enum TFieldOffsets { foAuto, foManual };
enum TConvertStrings { csNoConvert, csConvertOEM, csConvertSVN };
enum TCodePage { cp437, cp852, cp1250 };
enum TZStringOption { soUseZString = 1, soCorrectDDFReading = 2, soCorrectDDFWriting = 4 };
using TZStringOptions = int;

// The table's message form: "Name: text(TableName)."
QString BTRVMessage(const TBTRVTable* table, const QString& text);

class TBTRVTable : public TDataSet {
    Q_OBJECT
public:
    using TConvertCPEvent = std::function<QString(TBTRVTable&, bool toOEM, const QString& s)>;
    using TStatusErrorEvent = std::function<void(TBTRVTable&, qint16 status, bool& raise)>;

    explicit TBTRVTable(QObject* owner = nullptr);
    ~TBTRVTable() override;

    TBTRVDatabase* Database() const;
    void SetDatabase(TBTRVDatabase* database);
    QString TableName() const { return m_tableName; }
    void SetTableName(const QString& name);
    bool StructFromDDF() const { return m_structFromDDF; }
    void SetStructFromDDF(bool value) { m_structFromDDF = value; }
    TBTRVFields& BTRVFields() { return m_fields; }
    TBTRVIndexes& IndexDefs() { return m_indexes; }
    TFieldOffsets Offsets() const { return m_offsets; }
    void SetOffsets(TFieldOffsets value);
    QString FileOwner() const { return m_fileOwner; }
    void SetFileOwner(const QString& value) { m_fileOwner = value; }
    bool Exclusive() const { return m_exclusive; }
    void SetExclusive(bool value);
    void SetOpenReadOnly(bool value);
    quint16 FileFlags() const { return m_fileFlags; }
    TConvertStrings ConvertStrings() const { return m_convertStrings; }
    void SetConvertStrings(TConvertStrings value) { m_convertStrings = value; }
    TCodePage CPData() const { return m_cpData; }
    void SetCPData(TCodePage value) { m_cpData = value; }
    TCodePage CPPresentation() const { return m_cpPresentation; }
    void SetCPPresentation(TCodePage value) { m_cpPresentation = value; }
    // The design state: the table is being set up in the designer, where renaming a field
    // renames the key segments on it too.
    bool Designing() const { return m_designing; }
    void SetDesigning(bool value) { m_designing = value; }
    TZStringOptions ZStringOptions() const { return m_zStringOptions; }
    void SetZStringOptions(TZStringOptions value) { m_zStringOptions = value; }
    TConvertCPEvent OnConvertCP;
    TStatusErrorEvent OnStatusError;

    // ---- keys
    QString IndexName() const { return m_indexName; }
    void SetIndexName(const QString& name);
    QString IndexFieldNames() const;
    void SetIndexFieldNames(const QString& names);
    bool KeyExclusive() const { return m_keyExclusive; }
    void SetKeyExclusive(bool value);
    TLockFlags LockFlags() const { return m_lockFlags; }
    void SetLockFlags(TLockFlags value);
    int LockBias() const;
    // Get Equal / Get Greater or Equal on the current key with the first values given.
    bool FindKey(const QList<Variant>& values);
    bool FindNearest(const QList<Variant>& values);
    // Records whose key lies between the two (each over the values given) only.
    void SetRange(const QList<Variant>& startValues, const QList<Variant>& endValues);
    void CancelRange();
    bool RangeActive() const { return m_rangeOn; }
    // The master's fields, in order, limit this table's current key.
    void SetMasterSource(TDataSet* master, const QString& masterFields);

    // ---- the extended filter
    QString ExtendedFilter() const;
    void SetExtendedFilter(const QString& text);
    TExtendedFilter& ExtendedFilterObject() { return *m_extendedFilter; }

    qint16 Status() const { return m_status; }
    QByteArray ConvertCodePage(bool toOEM, const QByteArray& text);
    // Packed decimals, the value in ten-thousandths.
    static QByteArray EncodeBcd(qint64 value, int size, int decimals);
    static qint64 DecodeBcd(const QByteArray& bytes, int decimals);

    // The record image length (fixed part plus the length words of variable fields).
    int RecordLength() const { return m_recordLength; }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool InternalFetch(std::vector<Variant>& row) override;
    bool CanWrite() const override { return !ReadOnly(); }
    void InternalPost(const std::vector<Variant>* oldRow, std::vector<Variant>& newRow) override;
    void InternalDelete(const std::vector<Variant>& row) override;
    void FilterChanged() override;

private:
    friend class TBTRVDatabase;
    friend class TExtendedFilter;

    qint16 Call(int operation, void* data, quint16& length, int keyNumber);
    void CheckStatus(int context);
    [[noreturn]] void RaiseError(const QString& text) const;
    void StatusError(const QString& text);
    void CheckVariableFields();
    QString ResolveFileName();
    void ReadFileStat();
    void ComputeRecordLayout();
    void IndexesFromKeyLayouts();
    void FieldsFromKeyLayouts();
    int CurrentKeyNumber() const;
    qint32 GetPosition();
    bool ReadRecordAt(qint32 position);
    QByteArray ReadChunk(qint32 position, quint32 offset, quint32 length);
    Variant DecodeField(const TBTRVField& field, const QByteArray& image, qint32 position);
    void EncodeField(const TBTRVField& field, const Variant& value, QByteArray& image);
    QString TextFromFile(const QByteArray& bytes);
    QByteArray TextToFile(const QString& text);
    QByteArray KeyBuffer(const std::vector<Variant>& values, int lastIndex, bool maximum);
    bool SearchKey(int operation, const QList<Variant>& values);
    bool InRange(const QByteArray& record);
    // The current key's segments as the file's layout gives them (none without a key).
    void CurrentKeyLayout(Btrv::TKeyLayout& layout) const;
    qint16 GetFirstRecord();
    qint16 GetNextRecord();
    qint16 ExtendedNext(bool useCurrent);
    void DeriveExtendedFilter();
    void Restart();
    void MasterChanged();
    bool HasLargeFields() const;
    QByteArray LargeFieldBytes(const TBTRVField& field, const Variant& value);
    void PostRecord(bool inserting, QByteArray& image, const std::vector<int>& changedLarge,
                    const std::vector<QByteArray>& largeValues);
    void UpdateFixedPart(const QByteArray& image);
    void WriteChunks(quint32 offset, const QByteArray& referenceOrLength, quint32 dataOffset,
                     const QByteArray& piece);

    QPointer<TBTRVDatabase> m_database;
    QString m_tableName;
    bool m_structFromDDF = false;
    TBTRVFields m_fields;
    TBTRVIndexes m_indexes;
    TFieldOffsets m_offsets = foAuto;
    QString m_fileOwner;
    bool m_exclusive = false;
    quint16 m_fileFlags = 0;
    TConvertStrings m_convertStrings = csNoConvert;
    TCodePage m_cpData = cp852;
    TCodePage m_cpPresentation = cp1250;
    TZStringOptions m_zStringOptions = 0;
    bool m_designing = false;
    QString m_indexName;
    bool m_keyExclusive = false;
    TLockFlags m_lockFlags = 0;

    char m_positionBlock[128] = {};
    char m_keyBuffer[256] = {};
    qint16 m_status = 0;
    bool m_cursorOpen = false;
    QByteArray m_stat;
    int m_recordLength = 0;
    int m_statRecordLength = 0;
    QString m_fullFileName;
    QByteArray m_defaultRecord;
    QByteArray m_buffer; // the last record read, whole
    bool m_fetchStarted = false;
    bool m_rangeOn = false;
    std::vector<Variant> m_rangeStart, m_rangeEnd;
    QByteArray m_rangeEndKey;
    std::deque<std::pair<qint32, QByteArray>> m_readAhead;
    bool m_readAheadEnd = false;
    qint32 m_fetchedPosition = 0; // of a record taken from the read-ahead list
    std::unique_ptr<TExtendedFilter> m_extendedFilter;
    bool m_extendedDerived = false; // the text came from the dataset filter
    QPointer<TDataSet> m_master;
    QString m_masterFields;
    QMetaObject::Connection m_masterScroll, m_masterChange;
};
