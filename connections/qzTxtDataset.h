#pragma once

// TqzTxtDataset: an editable dataset whose records are the lines of a text file, delimited
// or at fixed columns, with the fields declared in TxtFields. The lines are held in memory
// while the dataset is open; a line keeps its bytes until its record is changed, so saving
// rewrites only what changed. A one-way dataset reads the file as a stream instead and keeps
// only the current line.

#include "qzDataSet.h"
#include "qzTxtCodec.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QFile;
class TTxtRecordSource;

class TqzTxtDataset : public TDataSet {
    Q_OBJECT
    Q_PROPERTY(bool AutoSave READ AutoSave WRITE SetAutoSave)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(TTxtFields* TxtFields READ TxtFields)
    Q_PROPERTY(TxtTypes::TTxtFileType FileType READ FileType WRITE SetFileType)
    Q_PROPERTY(QString Delimiter READ DelimiterText WRITE SetDelimiterText)
    Q_PROPERTY(TxtTypes::TTxtFileOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(bool IsMemory READ IsMemory WRITE SetIsMemory)
    Q_PROPERTY(bool CsvFormat READ CsvFormat WRITE SetCsvFormat)
    Q_PROPERTY(QString ThousandSeparator READ ThousandSeparatorText WRITE SetThousandSeparatorText)
    Q_PROPERTY(QString DecimalSeparator READ DecimalSeparatorText WRITE SetDecimalSeparatorText)
    Q_PROPERTY(QString FloatFormat READ FloatFormat WRITE SetFloatFormat)
    Q_PROPERTY(QString CurrencyFormat READ CurrencyFormat WRITE SetCurrencyFormat)
    Q_PROPERTY(QString DateFormat READ DateFormat WRITE SetDateFormat)
    Q_PROPERTY(QString TimeFormat READ TimeFormat WRITE SetTimeFormat)
    Q_PROPERTY(QString DateTimeFormat READ DateTimeFormat WRITE SetDateTimeFormat)
    Q_PROPERTY(QString EmptyDate READ EmptyDate WRITE SetEmptyDate)
    Q_PROPERTY(QString EmptyTime READ EmptyTime WRITE SetEmptyTime)
    Q_PROPERTY(QString BoolTrue READ BoolTrue WRITE SetBoolTrue)
    Q_PROPERTY(QString BoolFalse READ BoolFalse WRITE SetBoolFalse)
    Q_CLASSINFO("default:AutoSave", "false")
    Q_CLASSINFO("default:ReadOnly", "false")
    Q_CLASSINFO("default:FileType", "tftDelimiter")
    Q_CLASSINFO("default:IsMemory", "false")
    Q_CLASSINFO("default:CsvFormat", "false")
    Q_CLASSINFO("default:FloatFormat", "#0.00##")
    Q_CLASSINFO("default:CurrencyFormat", "#0.00##")
    Q_CLASSINFO("default:DateFormat", "dd.mm.yyyy")
    Q_CLASSINFO("default:TimeFormat", "hh:nn:ss")
    Q_CLASSINFO("default:DateTimeFormat", "dd.mm.yyyy hh:nn:ss")
    Q_CLASSINFO("default:BoolTrue", "T")
    Q_CLASSINFO("default:BoolFalse", "F")
public:
    // Field, its declaration and its text, which the handler may rewrite.
    using TOnFieldDataCorrect = std::function<void(TField& field, TTxtField& txtField, QString&)>;

    explicit TqzTxtDataset(QObject* owner = nullptr);
    ~TqzTxtDataset() override;

    bool AutoSave() const { return m_autoSave; }
    void SetAutoSave(bool value) { m_autoSave = value; }
    bool ReadOnly() const { return TDataSet::ReadOnly(); }
    void SetReadOnly(bool value); // only while closed
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& value) { m_fileName = value; }
    TTxtFields* TxtFields() const { return m_txtFields; }
    TTxtFileType FileType() const { return m_codec.FileType; }
    void SetFileType(TTxtFileType value) { m_codec.FileType = value; }
    QChar Delimiter() const { return m_codec.Delimiter; }
    void SetDelimiter(QChar value) { m_codec.Delimiter = value; }
    TTxtFileOptions Options() const { return m_options; }
    void SetOptions(TTxtFileOptions value) { m_options = value; }
    bool IsMemory() const { return m_isMemory; }
    void SetIsMemory(bool value) { m_isMemory = value; }
    bool CsvFormat() const { return m_codec.CsvFormat; }
    void SetCsvFormat(bool value) { m_codec.CsvFormat = value; }
    QChar ThousandSeparator() const { return m_codec.ThousandSeparator; }
    void SetThousandSeparator(QChar value) { m_codec.ThousandSeparator = value; }
    QChar DecimalSeparator() const { return m_codec.DecimalSeparator; }
    void SetDecimalSeparator(QChar value) { m_codec.DecimalSeparator = value; }
    QString FloatFormat() const { return m_codec.FloatFormat; }
    void SetFloatFormat(const QString& value) { m_codec.FloatFormat = value; }
    QString CurrencyFormat() const { return m_codec.CurrencyFormat; }
    void SetCurrencyFormat(const QString& value) { m_codec.CurrencyFormat = value; }
    QString DateFormat() const { return m_codec.DateFormat; }
    void SetDateFormat(const QString& value) { m_codec.DateFormat = value; }
    QString TimeFormat() const { return m_codec.TimeFormat; }
    void SetTimeFormat(const QString& value) { m_codec.TimeFormat = value; }
    QString DateTimeFormat() const { return m_codec.DateTimeFormat; }
    void SetDateTimeFormat(const QString& value) { m_codec.DateTimeFormat = value; }
    QString EmptyDate() const { return m_emptyDate; }
    void SetEmptyDate(const QString& value) { m_emptyDate = value; }
    QString EmptyTime() const { return m_emptyTime; }
    void SetEmptyTime(const QString& value) { m_emptyTime = value; }
    QString BoolTrue() const { return m_codec.BoolTrue; }
    void SetBoolTrue(const QString& value) { m_codec.BoolTrue = value; }
    QString BoolFalse() const { return m_codec.BoolFalse; }
    void SetBoolFalse(const QString& value) { m_codec.BoolFalse = value; }

    // Characters as stored texts: one character, or empty for none.
    QString DelimiterText() const { return CharText(m_codec.Delimiter); }
    void SetDelimiterText(const QString& value) { m_codec.Delimiter = TextChar(value); }
    QString ThousandSeparatorText() const { return CharText(m_codec.ThousandSeparator); }
    void SetThousandSeparatorText(const QString& v) { m_codec.ThousandSeparator = TextChar(v); }
    QString DecimalSeparatorText() const { return CharText(m_codec.DecimalSeparator); }
    void SetDecimalSeparatorText(const QString& v) { m_codec.DecimalSeparator = TextChar(v); }

    TOnFieldDataCorrect OnGetFieldDataCorrect;
    TOnFieldDataCorrect OnSetFieldDataCorrect;

    // The records' lines (without their line ends).
    QStringList Lines() const;
    // Replaces the lines with a copy of the given ones; a memory dataset's owner fills it so
    // before opening.
    void LoadFormStrings(const QStringList& strings);
    QString Header() const { return QString::fromUtf8(m_header); }
    bool Modified() const { return m_changed; }

    // Writes the header (when there is one) and every record line to FileName through a
    // temporary file; nothing when read-only. Clears the changed flag.
    void SaveTable();
    // Removes every line (the report library's in-memory tables).
    void EmptyTable();
    // The search of Locate begun at the current record.
    bool LocateNext(const QString& keyFields, const Variant& keyValues, TLocateOptions options);
    // Sorts the lines by the fields (";"-separated), then goes to the first record; equal keys
    // keep their order.
    void Sort(const QString& sortFields, bool desc);

    // ---- the line store, for the SQL bridge over text tables. Slots are numbered from 0 and
    // keep their numbers until the dataset is opened again; a deleted slot stays dead.
    const TTxtCodec& Codec() const { return m_codec; }
    int SlotCount() const { return int(m_lines.size()); }
    bool SlotLive(int slot) const { return !m_lines[size_t(slot)].isNull(); }
    QString SlotText(int slot) const { return QString::fromUtf8(m_lines[size_t(slot)]); }
    const QByteArray& SlotBytes(int slot) const { return m_lines[size_t(slot)]; }
    // Puts a slot back as it was (a null array: dead), for a statement that failed.
    void RestoreSlot(int slot, const QByteArray& bytes);
    void ReplaceSlot(int slot, const QString& line);
    int AppendSlot(const QString& line);
    void DeleteSlot(int slot);
    // After the store changed underneath: the dataset rereads its records.
    void StoreChanged();

    static QString CharText(QChar c) { return c.isNull() ? QString() : QString(c); }
    static QChar TextChar(const QString& s) { return s.isEmpty() ? QChar() : s[0]; }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool InternalFetch(std::vector<Variant>& row) override;
    bool CanWrite() const override { return true; }
    void InternalPost(const std::vector<Variant>* oldRow, std::vector<Variant>& newRow) override;
    void InternalDelete(const std::vector<Variant>& row) override;

private:
    void LoadFile();
    // A record as read from the file, as the dataset holds it: without the file's byte-order
    // mark (first record) and as UTF-8.
    void StoreRecord(QByteArray& record, bool first) const;
    void PrepareCodec();
    void DecodeRow(const QString& line, std::vector<Variant>& row);
    QString EncodeRow(const std::vector<Variant>& row);
    int SlotOfRecord(TBookmark id) const;
    bool ReadStreamRecord(QByteArray& record);
    void PostSaveCheck();

    TTxtCodec m_codec;
    TTxtFields* m_txtFields;
    bool m_autoSave = false;
    QString m_fileName;
    TTxtFileOptions m_options;
    bool m_isMemory = false;
    QString m_emptyDate;
    QString m_emptyTime;

    // Checks that the file's encoding can hold a line before it is stored.
    void CheckEncodable(const QString& line) const;
    // The bytes of a stored line (UTF-8 here) as the file holds them.
    QByteArray FileBytes(const QByteArray& line) const;

    // A file that is not valid UTF-8 is 8-bit text (read and written back so); a UTF-8 file
    // keeps its byte-order mark.
    bool m_eightBit = false;
    bool m_byteOrderMark = false;
    // The record lines as read (held as UTF-8); a null array marks a deleted slot.
    std::vector<QByteArray> m_lines;
    int m_liveLines = 0;
    QByteArray m_header;
    bool m_hasHeader = false;
    QByteArray m_lineEnd = QByteArrayLiteral("\r\n");
    bool m_changed = false;
    // Which slot each cached record came from, in record-id order.
    std::vector<std::pair<TBookmark, int>> m_recordSlots;
    int m_fetchSlot = 0;
    // One-way reading streams the file.
    std::unique_ptr<QFile> m_stream;
    std::unique_ptr<TTxtRecordSource> m_streamReader;
    int m_maxRecordChars = 0;
    bool m_streamFirst = false; // the next streamed record is the file's first
};
