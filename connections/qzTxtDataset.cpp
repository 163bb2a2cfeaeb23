/*
 * Presents a delimited or fixed-width text file, or a table held in memory, as a dataset. Opening
 * sets up the codec and then either streams the file one way or loads its records into m_lines as
 * UTF-8, where a position in the list is called a slot. Fetching decodes a slot into a row and
 * notes the record's id with it, so that posting and deleting find the slot again; SaveTable
 * writes the whole list out. In m_lines a null entry is a deleted line and an empty one a blank
 * line, so a deletion does not shift the slots after it.
 */
#include "qzTxtDataset.h"

#include "core/qzFileUtils.h"
#include "core/qzStringUtils.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <numeric>

namespace {

TFieldType FieldTypeOf(TTxtDataType type) {
    switch (type) {
    case tdtString:
        return ftString;
    case tdtInteger:
        return ftInteger;
    case tdtFloat:
        return ftFloat;
    case tdtDate:
        return ftDate;
    case tdtBool:
        return ftBoolean;
    case tdtTime:
        return ftTime;
    case tdtCurrency:
        return ftCurrency;
    case tdtDateTime:
        return ftDateTime;
    case tdtWideString:
        return ftWideString;
    }
    throw ETxtException(QStringLiteral("Can not convert %1 into TFieldType.").arg(int(type)));
}

// One line of the file without its end; false at the end of the file.
bool ReadPhysicalLine(QFile& file, QByteArray& line, bool& hadCR, bool& hadEnd) {
    line = file.readLine();
    // A blank line still comes back with its "\n", so an empty array means that nothing more could
    // be read.
    if (line.isEmpty())
        return false;
    hadEnd = line.endsWith('\n');
    if (hadEnd)
        line.chop(1);
    hadCR = line.endsWith('\r');
    if (hadCR)
        line.chop(1); // also a lone CR that ends the file
    // CR is reported only as part of CR LF, since it decides which line end is put back when lines
    // are joined or saved.
    hadCR = hadCR && hadEnd;
    return true;
}

// How the file's bytes are text. Both ways of reading need it before their first record, so
// it is decided on the whole file: a leading byte-order mark makes it UTF-8; otherwise one
// byte that is not part of valid UTF-8 anywhere makes it 8-bit text. The file is read in
// blocks, so memory stays small also for a one-way read.
void ScanEncoding(QFile& file, bool& byteOrderMark, bool& eightBit) {
    static const QByteArray mark("\xEF\xBB\xBF");
    byteOrderMark = file.peek(mark.size()) == mark;
    eightBit = false;
    if (byteOrderMark)
        return;
    QByteArray pending;
    for (;;) {
        // Up to three bytes of a block wait in pending for the next one. The empty block at the
        // end of the file holds nothing back, so a sequence broken off there is checked too and
        // makes the file 8-bit.
        const QByteArray block = file.read(1 << 20);
        pending += block;
        qsizetype cut = pending.size();
        // A sequence cut by the block's end waits for the rest of its bytes.
        for (qsizetype back = 1; !block.isEmpty() && back <= 3 && back <= pending.size(); ++back) {
            // Walks back over continuation bytes to the lead byte. With E2 82 at the end, back is
            // 2 at E2, which starts a sequence of three, so both bytes wait; a complete sequence
            // or an ASCII byte leaves nothing waiting.
            const uchar b = uchar(pending[pending.size() - back]);
            if (b < 0x80)
                break;
            if (b >= 0xC0) {
                if ((b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2) > back)
                    cut = pending.size() - back;
                break;
            }
        }
        if (!QByteArrayView(pending.constData(), cut).isValidUtf8()) {
            eightBit = true;
            return;
        }
        if (block.isEmpty())
            return;
        pending.remove(0, cut);
    }
}

} // namespace

// Reads records: with csv quoting, a record whose last field is still inside its quotes
// goes on in the next line, the line break kept as it was. A record longer than any record
// the layout can write is a broken quote, not a record: its lines stay apart.
class TTxtRecordSource {
public:
    // The limit is in bytes while maxChars counts QString units, each of which takes at most three
    // bytes in UTF-8. The file and the codec are held by reference and must outlive the reader.
    TTxtRecordSource(QFile& file, const TTxtCodec& codec, int maxChars)
        : m_file(file), m_codec(codec), m_maxBytes(qsizetype(maxChars) * 3 + 16) {}

    bool Read(QByteArray& record) {
        TPhysical first;
        if (!Next(first))
            return false;
        // The first line that has an end decides LineEnd() for the whole file; later lines are not
        // looked at.
        if (!m_sawEnd && first.End) {
            m_sawEnd = true;
            m_firstCR = first.CR;
        }
        if (!m_codec.CsvFormat || !first.Text.contains('"')) {
            record = std::move(first.Text);
            return true;
        }
        std::vector<TPhysical> parts;
        QByteArray joined = first.Text;
        parts.push_back(std::move(first));
        // The joined text is scanned from its start at each step, because whether a quote opens or
        // closes depends on everything before it. A last line without an end has nothing to go on
        // with.
        while (parts.back().End && m_codec.EndsInsideQuotes(QString::fromUtf8(joined))) {
            TPhysical next;
            if (!Next(next))
                break;
            if (joined.size() + next.Text.size() + 2 > m_maxBytes) {
                // The lines go back last first, which restores their order in front of the
                // backlog. If A opens a quote, B fits and C exceeds the limit, A is returned alone
                // and the backlog holds B and C; the next Read starts with B.
                m_backlog.push_front(std::move(next));
                for (size_t i = parts.size() - 1; i > 0; --i)
                    m_backlog.push_front(std::move(parts[i]));
                record = std::move(parts[0].Text);
                return true;
            }
            joined += parts.back().CR ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
            joined += next.Text;
            parts.push_back(std::move(next));
        }
        record = std::move(joined);
        return true;
    }

    // The line end of the file: that of its first line; none read gives CR LF.
    QByteArray LineEnd() const {
        return m_sawEnd && !m_firstCR ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
    }

private:
    struct TPhysical {
        QByteArray Text;
        bool CR = false;
        bool End = false;
    };
    bool Next(TPhysical& line) {
        if (!m_backlog.empty()) {
            line = std::move(m_backlog.front());
            m_backlog.pop_front();
            return true;
        }
        return ReadPhysicalLine(m_file, line.Text, line.CR, line.End);
    }

    QFile& m_file;
    const TTxtCodec& m_codec;
    qsizetype m_maxBytes;
    // Lines given back by Read; Next takes them before it goes on in the file.
    std::deque<TPhysical> m_backlog;
    bool m_sawEnd = false;
    bool m_firstCR = true;
};

TqzTxtDataset::TqzTxtDataset(QObject* owner) : TDataSet(owner), m_txtFields(new TTxtFields(this)) {
    // A collection takes no parent of its own: the dataset frees it as its child.
    m_txtFields->setParent(this);
}

TqzTxtDataset::~TqzTxtDataset() {
    // Closing has to happen here: once the base class destructor runs, virtual calls no longer
    // reach this class's InternalClose, and changes would not be saved.
    try {
        Close();
    } catch (...) {
        // A failed save at destruction cannot be reported to anyone.
    }
}

void TqzTxtDataset::SetReadOnly(bool value) {
    if (Active())
        throw ETxtException(QStringLiteral("Cannot perform this operation on an open dataset"));
    TDataSet::SetReadOnly(value);
}

// While the table is open its header is kept in m_header and so is not in this list.
QStringList TqzTxtDataset::Lines() const {
    QStringList list;
    list.reserve(m_liveLines);
    for (const QByteArray& line : m_lines)
        if (!line.isNull())
            list << QString::fromUtf8(line);
    return list;
}

void TqzTxtDataset::LoadFormStrings(const QStringList& strings) {
    m_lines.clear();
    m_lines.reserve(size_t(strings.size()));
    for (const QString& line : strings) {
        QByteArray bytes = line.toUtf8();
        // A null QString converts to a null array, which would count as a deleted line.
        // ReplaceSlot and AppendSlot take the same step.
        if (bytes.isNull())
            bytes = QByteArray("");
        m_lines.push_back(std::move(bytes));
    }
    m_liveLines = int(m_lines.size());
    if (Active())
        StoreChanged();
}

void TqzTxtDataset::PrepareCodec() {
    m_codec.Fields.clear();
    m_codec.TrimStrings = m_options.testFlag(tfoTrimStrFields);
    for (int i = 0; i < m_txtFields->Count(); ++i) {
        const TTxtField* f = m_txtFields->Items(i);
        TTxtCodecField field;
        field.Name = f->FieldName();
        field.Type = f->DataType();
        field.Size = f->Size();
        m_codec.Fields.push_back(field);
    }
    const int recordSize = m_codec.Layout();
    for (int i = 0; i < m_txtFields->Count(); ++i)
        m_txtFields->Items(i)->SetOffset(m_codec.Fields[size_t(i)].Offset);
    // Room for a delimited record in which each character is a doubled quote and each field adds
    // two quotes and a delimiter. Fields of Size 10 and 5 give 2 * 15 + 3 * 2 + 2 = 38 characters,
    // which TTxtRecordSource turns into a limit of 38 * 3 + 16 = 130 bytes.
    m_maxRecordChars = 2 * recordSize + 3 * int(m_codec.Fields.size()) + 2;
    std::vector<TFieldDef>& defs = FieldDefs();
    defs.clear();
    for (const TTxtCodecField& f : m_codec.Fields) {
        TFieldDef def;
        def.Name = f.Name;
        def.DataType = FieldTypeOf(f.Type);
        def.Size = TTxtCodec::IsTextType(f.Type) ? f.Size : 0;
        defs.push_back(def);
    }
}

void TqzTxtDataset::LoadFile() {
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ETxtException(
            QStringLiteral("Cannot open file \"%1\". %2").arg(m_fileName, file.errorString()));
    // The scan moves the file position, so the seek after it is needed. StoreRecord depends on the
    // two flags set here.
    ScanEncoding(file, m_byteOrderMark, m_eightBit);
    file.seek(0);
    TTxtRecordSource reader(file, m_codec, m_maxRecordChars);
    m_lines.clear();
    QByteArray record;
    bool first = true;
    while (reader.Read(record)) {
        if (record.isNull())
            record = QByteArray("");
        StoreRecord(record, first);
        first = false;
        m_lines.push_back(std::move(record));
        record = QByteArray();
    }
    m_lineEnd = reader.LineEnd();
    m_liveLines = int(m_lines.size());
}

void TqzTxtDataset::StoreRecord(QByteArray& record, bool first) const {
    // Left in, the three bytes of the mark would become part of the first field; SaveTable writes
    // them back. A file with the mark is not taken for 8-bit text, so at most one of the two steps
    // applies.
    if (first && m_byteOrderMark)
        record.remove(0, 3);
    if (m_eightBit)
        record = AnsiToString(record).toUtf8();
}

void TqzTxtDataset::CheckEncodable(const QString& line) const {
    // ReplaceSlot and AppendSlot call this before they touch m_lines, so a refused text leaves the
    // store as it was.
    QByteArray bytes;
    if (m_eightBit && !StringToAnsi(line, bytes))
        throw ETxtException(
            QStringLiteral("The text \"%1\" cannot be written to the 8-bit text file \"%2\"")
                .arg(line, m_fileName));
}

QByteArray TqzTxtDataset::FileBytes(const QByteArray& line) const {
    if (!m_eightBit)
        return line;
    QByteArray bytes;
    StringToAnsi(QString::fromUtf8(line), bytes); // every stored line was checked
    return bytes;
}

void TqzTxtDataset::InternalOpen() {
    // This comes first because the readers below use the codec's layout and m_maxRecordChars.
    PrepareCodec();
    m_hasHeader = false;
    m_header.clear();
    m_recordSlots.clear();
    m_fetchSlot = 0;
    // The reader refers to the file in m_stream, so it is destroyed first, here and in
    // InternalClose.
    m_streamReader.reset();
    m_stream.reset();
    if (!m_isMemory && !QFileInfo(m_fileName).isFile())
        throw ETxtException(QStringLiteral("TqzTxtDataset.InternalOpen: File : \"%1\" doesn't "
                                           "exists.")
                                .arg(m_fileName));
    // A set m_stream later tells InternalFetch to read from the file; m_lines stays empty and no
    // slots are noted.
    if (UniDirectional() && !m_isMemory) {
        // One way: the file is streamed, a record at a time.
        m_lines.clear();
        m_liveLines = 0;
        m_stream = std::make_unique<QFile>(m_fileName);
        if (!m_stream->open(QIODevice::ReadOnly))
            throw ETxtException(QStringLiteral("Cannot open file \"%1\". %2")
                                    .arg(m_fileName, m_stream->errorString()));
        ScanEncoding(*m_stream, m_byteOrderMark, m_eightBit);
        m_stream->seek(0);
        m_streamReader = std::make_unique<TTxtRecordSource>(*m_stream, m_codec, m_maxRecordChars);
        // Only the first record of the file can carry the byte-order mark; if there is a header,
        // it is that record.
        m_streamFirst = true;
        // The header is the first record, read as the loaded table reads it.
        if (m_options.testFlag(tfoHeader) && m_streamReader->Read(m_header)) {
            StoreRecord(m_header, true);
            m_streamFirst = false;
            m_hasHeader = true;
        }
        return;
    }
    if (!m_isMemory) {
        LoadFile();
    } else {
        // A memory table starts with its lines in order, deleted ones gone.
        std::erase_if(m_lines, [](const QByteArray& l) { return l.isNull(); });
        m_liveLines = int(m_lines.size());
    }
    // With the header taken out, slot 0 is the first record. An empty file leaves m_hasHeader
    // false, and SaveTable then makes a header of the field names.
    if (m_options.testFlag(tfoHeader) && !m_lines.empty()) {
        m_header = m_lines.front();
        m_hasHeader = true;
        m_lines.erase(m_lines.begin());
        --m_liveLines;
    }
}

void TqzTxtDataset::InternalClose() {
    // Saving comes before the clean-up, as it needs the header and the lines as they stand.
    if (m_autoSave && m_changed)
        SaveTable();
    m_streamReader.reset();
    m_stream.reset();
    m_recordSlots.clear();
    m_fetchSlot = 0;
    if (m_isMemory && m_hasHeader) {
        // The header goes back in front, so that the next open takes it apart again.
        m_lines.insert(m_lines.begin(), m_header);
        ++m_liveLines;
        m_hasHeader = false;
    }
}

void TqzTxtDataset::DecodeRow(const QString& line, std::vector<Variant>& row) {
    std::vector<QString> texts;
    m_codec.SplitLine(line, texts);
    row.resize(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        // The handler is called with the text before it is converted; Boolean fields are not
        // offered to it.
        if (OnGetFieldDataCorrect && m_codec.Fields[i].Type != tdtBool && int(i) < FieldCount())
            OnGetFieldDataCorrect(*Field(int(i)), *m_txtFields->Items(int(i)), texts[i]);
        row[i] = m_codec.TextToValue(int(i), texts[i]);
    }
}

QString TqzTxtDataset::EncodeRow(const std::vector<Variant>& row) {
    std::vector<QString> texts(m_codec.Fields.size());
    for (size_t i = 0; i < texts.size() && i < row.size(); ++i) {
        texts[i] = m_codec.ValueToText(int(i), row[i]);
        // Here the handler runs after ValueToText has checked the width, and for Boolean fields
        // too. JoinLine still follows: it cuts the text in a fixed file and quotes or refuses it
        // in a delimited one.
        if (OnSetFieldDataCorrect && int(i) < FieldCount())
            OnSetFieldDataCorrect(*Field(int(i)), *m_txtFields->Items(int(i)), texts[i]);
    }
    return m_codec.JoinLine(texts);
}

bool TqzTxtDataset::InternalFetch(std::vector<Variant>& row) {
    if (m_stream) {
        QByteArray record;
        if (!m_streamReader->Read(record))
            return false;
        StoreRecord(record, m_streamFirst);
        m_streamFirst = false;
        DecodeRow(QString::fromUtf8(record), row);
        return true;
    }
    while (m_fetchSlot < int(m_lines.size()) && m_lines[size_t(m_fetchSlot)].isNull())
        ++m_fetchSlot;
    if (m_fetchSlot >= int(m_lines.size()))
        return false;
    const int slot = m_fetchSlot++;
    DecodeRow(QString::fromUtf8(m_lines[size_t(slot)]), row);
    // The pairs have to be appended with ascending ids, because SlotOfRecord finds them by binary
    // search.
    m_recordSlots.emplace_back(NextRecordId(), slot);
    return true;
}

int TqzTxtDataset::SlotOfRecord(TBookmark id) const {
    const auto it = std::lower_bound(
        m_recordSlots.begin(), m_recordSlots.end(), id,
        [](const std::pair<TBookmark, int>& entry, TBookmark key) { return entry.first < key; });
    // The search stops at the first id not below the one asked for: among 1, 2 and 5, a search for
    // 3 stops at 5, so equality has to be tested.
    if (it == m_recordSlots.end() || it->first != id)
        throw ETxtException(QStringLiteral("GetRecord: Invalid record"));
    return it->second;
}

void TqzTxtDataset::InternalPost(const std::vector<Variant>* oldRow, std::vector<Variant>& newRow) {
    // Encoding comes first, since it may throw and nothing has been changed yet. wasChanged and
    // previous keep what the undo below puts back.
    const QString line = EncodeRow(newRow);
    const bool wasChanged = m_changed;
    int slot = -1;
    QByteArray previous;
    if (oldRow) {
        slot = SlotOfRecord(GetBookmark());
        previous = m_lines[size_t(slot)];
        ReplaceSlot(slot, line);
    } else {
        slot = AppendSlot(line);
    }
    try {
        if (m_options.testFlag(tfoSaveTableAfterPost))
            SaveTable();
    } catch (...) {
        // The record stays in its edit state and the store as it was, so a retry is clean.
        if (oldRow) {
            m_lines[size_t(slot)] = previous;
        } else {
            m_lines.pop_back();
            --m_liveLines;
        }
        m_changed = wasChanged;
        throw;
    }
    // The id is noted only once the save went through, so a failed insert leaves no pair for a
    // slot that is gone.
    if (!oldRow)
        m_recordSlots.emplace_back(NextRecordId(), slot);
    // The cache shows what the file now holds (texts cut, numbers formatted).
    DecodeRow(line, newRow);
}

void TqzTxtDataset::InternalDelete(const std::vector<Variant>&) {
    // The current bookmark names the record, not the row passed in. Its pair stays in
    // m_recordSlots and then points at a null line.
    const int slot = SlotOfRecord(GetBookmark());
    const QByteArray previous = m_lines[size_t(slot)];
    const bool wasChanged = m_changed;
    DeleteSlot(slot);
    try {
        if (m_options.testFlag(tfoSaveTableAfterPost))
            SaveTable();
    } catch (...) {
        m_lines[size_t(slot)] = previous;
        ++m_liveLines;
        m_changed = wasChanged;
        throw;
    }
}

void TqzTxtDataset::ReplaceSlot(int slot, const QString& line) {
    CheckEncodable(line);
    QByteArray bytes = line.toUtf8();
    if (bytes.isNull())
        bytes = QByteArray("");
    // m_liveLines is not touched, so the slot has to be a live one; at() throws for a slot out of
    // range.
    m_lines.at(size_t(slot)) = std::move(bytes);
    m_changed = true;
}

int TqzTxtDataset::AppendSlot(const QString& line) {
    CheckEncodable(line);
    QByteArray bytes = line.toUtf8();
    if (bytes.isNull())
        bytes = QByteArray("");
    m_lines.push_back(std::move(bytes));
    ++m_liveLines;
    m_changed = true;
    return int(m_lines.size()) - 1;
}

void TqzTxtDataset::DeleteSlot(int slot) {
    QByteArray& line = m_lines.at(size_t(slot));
    // A second delete of the same slot changes nothing, so m_liveLines goes down once for a line.
    if (line.isNull())
        return;
    line = QByteArray();
    --m_liveLines;
    m_changed = true;
}

void TqzTxtDataset::RestoreSlot(int slot, const QByteArray& bytes) {
    QByteArray& line = m_lines.at(size_t(slot));
    // Each side counts 1 for a live line: bringing back a deleted one gives 1 - 0 = 1, setting a
    // live one to null gives 0 - 1 = -1. m_changed is left to the caller.
    m_liveLines += int(!bytes.isNull()) - int(!line.isNull());
    line = bytes;
}

void TqzTxtDataset::StoreChanged() {
    // The cache and the pairs go together, since ids of dropped records must not lead to slots
    // with other contents. Fetching starts again at slot 0.
    ResetCache();
    m_recordSlots.clear();
    m_fetchSlot = 0;
}

void TqzTxtDataset::SaveTable() {
    // Returns without an error, and m_changed stays as it was.
    if (ReadOnly() || m_fileName.isEmpty())
        return;
    QByteArray header = m_header;
    bool writeHeader = m_hasHeader;
    if (!writeHeader && m_options.testFlag(tfoHeader)) {
        // A table that had no header line yet gets one of its field names, so that its first
        // record is not taken for the header when it is read again.
        std::vector<QString> names;
        for (const TTxtCodecField& f : m_codec.Fields)
            names.push_back(f.Name);
        // With every field a string, a fixed file gets its names left-aligned over number columns
        // too. JoinLine cuts them to the field there: "Customer" with Size 4 becomes "Cust".
        TTxtCodec headerCodec = m_codec;
        for (TTxtCodecField& f : headerCodec.Fields)
            f.Type = tdtString;
        header = headerCodec.JoinLine(names).toUtf8();
        writeHeader = true;
        m_header = header;
        m_hasHeader = Active();
    }
    TSafeFileWriter writer(m_fileName);
    bool ok = writer.Open();
    QByteArray buffer;
    auto flush = [&](bool force) {
        // Lines gather to about 1 MiB before a write. After a failure ok stays false, so nothing
        // more is written and the error is thrown once at the end.
        if (ok && (force || buffer.size() >= (1 << 20))) {
            ok = writer.Write(buffer);
            buffer.clear();
        }
    };
    // The reader takes a CR before LF for part of the line end, so a line whose own text ends
    // in CR (read from CR CR LF, or CRs that end the file) is ended with CR LF also in a file
    // of LF line ends: with LF alone it would read back without its CR.
    auto add = [&](const QByteArray& line) {
        buffer += FileBytes(line);
        buffer += line.endsWith('\r') ? QByteArrayLiteral("\r\n") : m_lineEnd;
    };
    if (m_byteOrderMark)
        buffer += QByteArrayLiteral("\xEF\xBB\xBF");
    if (writeHeader)
        add(header);
    for (const QByteArray& line : m_lines) {
        if (line.isNull())
            continue;
        add(line);
        flush(false);
    }
    flush(true);
    // A failure of Open, Write or Commit ends here, before m_changed is cleared, so unsaved
    // changes still count as unsaved.
    if (!ok || !writer.Commit())
        throw ETxtException(
            QStringLiteral("Cannot write file \"%1\". %2").arg(m_fileName, writer.ErrorString()));
    m_changed = false;
}

void TqzTxtDataset::EmptyTable() {
    m_lines.clear();
    m_liveLines = 0;
    m_changed = true;
    if (Active())
        StoreChanged();
}

bool TqzTxtDataset::LocateNext(const QString& keyFields, const Variant& keyValues,
                               TLocateOptions options) {
    CheckBrowseMode();
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    std::vector<TField*> fields;
    for (const QString& name : names)
        fields.push_back(FieldByName(name.trimmed()));
    std::vector<QString> keys;
    for (size_t i = 0; i < fields.size(); ++i) {
        // A single value is compared with every named field; with an array each field takes its
        // own item, and a field without one is looked for as Null. Null becomes an empty text,
        // which with loPartialKey matches any text.
        const Variant key = keyValues.IsArray()
                                ? (int(i) < keyValues.ToArray().size() ? keyValues.ToArray()[int(i)]
                                                                       : Variant::Null())
                                : keyValues;
        keys.push_back(key.IsEmptyOrNull() ? QString() : key.ToString());
    }
    const Qt::CaseSensitivity cs =
        (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const TBookmark start = GetBookmark();
    // The current record is tested first. The check of RecNo leaves the loop on the last record,
    // before Next would step past it.
    for (; !Eof(); Next()) {
        bool match = true;
        for (size_t i = 0; i < fields.size() && match; ++i) {
            const QString text = fields[i]->AsString();
            match = (options & loPartialKey) ? text.startsWith(keys[i], cs)
                                             : text.compare(keys[i], cs) == 0;
        }
        if (match)
            return true;
        if (RecNo() == RecordCount())
            break;
    }
    if (start != NoBookmark)
        GotoBookmark(start);
    return false;
}

void TqzTxtDataset::Sort(const QString& sortFields, bool desc) {
    if (!Active())
        throw ETxtException(QStringLiteral("Dataset must be opened for read/write to perform "
                                           "sort."));
    if (ReadOnly())
        throw ETxtException(QStringLiteral("Dataset must be opened for read/write to perform "
                                           "sort."));
    CheckBrowseMode();
    std::vector<int> keys;
    for (const QString& name : sortFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        keys.push_back(FieldByName(name.trimmed())->Index());
    std::erase_if(m_lines, [](const QByteArray& l) { return l.isNull(); });
    std::vector<std::vector<Variant>> values(m_lines.size());
    // Each line is decoded once here rather than at every comparison, and without the
    // OnGetFieldDataCorrect handler.
    for (size_t i = 0; i < m_lines.size(); ++i)
        m_codec.ReadValues(QString::fromUtf8(m_lines[i]), values[i]);
    QCollator collator;
    auto compare = [&](const Variant& a, const Variant& b) {
        // Null sorts before any value: with only a Null the result is 0 - 1 = -1, with both Null
        // it is 0. Descending order puts Null last.
        if (a.IsEmptyOrNull() || b.IsEmptyOrNull())
            return int(!a.IsEmptyOrNull()) - int(!b.IsEmptyOrNull());
        if (a.IsString() || b.IsString())
            return collator.compare(a.ToString(), b.ToString());
        const double x = a.ToDouble(), y = b.ToDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    };
    std::vector<size_t> order(m_lines.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Positions are sorted, not lines, so that values and m_lines stay in step during the sort.
    // Equal records keep their order in both directions: the keys 2, 1, 2 give the positions 0, 2,
    // 1 when descending.
    std::stable_sort(order.begin(), order.end(), [&](size_t l, size_t r) {
        for (int k : keys) {
            const int c = compare(values[l][size_t(k)], values[r][size_t(k)]);
            if (c != 0)
                return desc ? c > 0 : c < 0;
        }
        return false;
    });
    std::vector<QByteArray> sorted;
    sorted.reserve(order.size());
    for (size_t i : order)
        sorted.push_back(std::move(m_lines[i]));
    m_lines = std::move(sorted);
    m_liveLines = int(m_lines.size());
    // The slots now hold other lines, so the pairs of ids and slots are dropped before First moves
    // to the start.
    StoreChanged();
    First();
}
