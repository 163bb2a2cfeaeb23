// Posting and deleting records, large fields written in one call or in chunks.

#include "BTRVTables.h"

#include "platform/btrieve/BTRVBytes.h"
#include "platform/btrieve/BTRVConst.h"

using namespace Btrv;

namespace {

QByteArray Bytes32(quint32 v) {
    QByteArray b(4, '\0');
    Put32(b.data(), v);
    return b;
}

} // namespace

// ---------------------------------------------------------------- editing

bool TBTRVTable::HasLargeFields() const {
    for (int i = 0; i < m_fields.Count(); ++i) {
        if (IsBTRVLargeType(m_fields.Item(i).DataType()))
            return true;
    }
    return false;
}

// Empty and null values both give no bytes, which PostRecord stores as length 0. Memo and note
// text is converted for the file; other large types carry one byte per character, so only
// characters up to U+00FF have a byte of their own.
QByteArray TBTRVTable::LargeFieldBytes(const TBTRVField& field, const Variant& value) {
    if (value.IsEmptyOrNull())
        return QByteArray();
    if (field.DataType() == btMemo || field.DataType() == btNOTE)
        return TextToFile(value.ToString());
    return value.ToString().toLatin1();
}

void TBTRVTable::UpdateFixedPart(const QByteArray& image) {
    // Subfunction, count, then offset, length and a third number left 0 make 20 bytes; the
    // record's fixed part follows. A record length of 100 gives a request of 120 bytes. It applies
    // to the engine's current record, so the caller must have read or inserted that record just
    // before.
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
    // The 32 bytes are two numbers and two groups of three; bytes 16 and 28, the third number of
    // each group, stay 0. Sending reference and data in one call keeps the stored length in step
    // with the data written so far.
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
    // Four ways follow: one plain call for a table without large fields, the fixed part alone when
    // no large field changed, the whole record in one call when it fits, and chunks otherwise.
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
        // The engine may have filled in values in the buffer it was given, so the caller's image
        // is taken back from there, without the large data behind the fixed part.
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
                    // A reference is a size followed by an offset in the record. With no content
                    // yet, the size is 0 and the offset is the end of the fixed part.
                    Put32(image.data() + f.Offset(), 0);
                    Put32(image.data() + f.Offset() + 4, quint32(dataLength));
                } else if (f.DataType() == btLVAR || f.DataType() == btNOTE) {
                    Put16(image.data() + f.Offset(), 0);
                }
            }
            QByteArray buffer = image;
            issue(opInsert, buffer, dataLength);
        } else {
            // The image still holds the references read from the record, and the large data behind
            // the fixed part is not touched.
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
        // Two bytes for the length word and two for the zero bytes that close the data.
        if (f.DataType() == btLVAR || f.DataType() == btNOTE)
            total += 4;
    }
    auto setNull = [&](const TBTRVField& f, qsizetype size) {
        // The byte just before such a field is its null flag: 1 for no content, 0 otherwise.
        if (f.TrueNull())
            image[f.Offset() - 1] = char(size == 0 ? 1 : 0);
    };
    if (dataLength + total < MaxCallBuffer) {
        QByteArray buffer = image;
        // r is where the next large value starts. With a fixed part of 100 bytes and blobs of 10
        // and 20 bytes, the references become (10, 100) and (20, 110), and 130 bytes are sent.
        quint32 r = quint32(dataLength);
        for (int i = 0; i < m_fields.Count(); ++i) {
            const TBTRVField& f = m_fields.Item(i);
            const QByteArray& data = largeValues[size_t(i)];
            if (f.DataType() == btLVAR || f.DataType() == btNOTE) {
                setNull(f, data.size());
                // This type keeps its data right behind its length word, so the buffer is cut
                // there first. At offset 96 with 5 bytes of data it goes to 98, then 103, then 105
                // with the closing zeros.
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
            // setNull writes to image, but buffer was copied from it earlier, so the flag has to
            // be carried over.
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
        // Only the fixed part goes in now; the insert makes the new record current, which the
        // chunk calls below rely on.
        QByteArray buffer = image;
        issue(opInsert, buffer, dataLength);
    } else {
        UpdateFixedPart(image);
    }
    try {
        // The second pass starts again at the end of the fixed part and goes through the fields in
        // the same order, moving r past each value as it is written.
        r = quint32(dataLength);
        for (int i = 0; i < m_fields.Count(); ++i) {
            const TBTRVField& f = m_fields.Item(i);
            if (!IsBTRVLargeType(f.DataType()))
                continue;
            const QByteArray& data = largeValues[size_t(i)];
            const bool lvar = f.DataType() == btLVAR || f.DataType() == btNOTE;
            const quint32 dataStart = lvar ? quint32(f.Offset() + 2) : r;
            // A piece and its header must fit one call: 32 bytes of request plus a 2-byte length
            // word make 34, plus an 8-byte reference 40.
            const int limit = lvar ? qMin(MaxCallBuffer - 34, f.Size() - 4) : MaxCallBuffer - 40;
            qsizetype written = 0;
            // Each header states the size reached so far, not the final one. If the limit were
            // 60000, a blob of 100000 bytes at offset 100 would go out as 60000 bytes at 100 with
            // reference (60000, 100), then 40000 at 60100 with (100000, 100). An empty value
            // writes no piece.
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
                // The closing zero bytes go in a chunk of their own. For offset 96 and 5 bytes of
                // data they land at 103 and r becomes 105, as in the single call above.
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
        // Ends the record at r, so that the tail of a longer earlier value does not stay behind
        // the new data.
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
            // The status of this delete is not looked at; the error that led here is the one
            // passed on.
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
        // An update starts from the record as the file holds it now, so bytes of unchanged fields
        // and the large fields' references are carried over. An insert starts from the default
        // record instead.
        if (!ReadRecordAt(qint32(CurrentRecordTag())))
            RaiseError(QStringLiteral("Record not found"));
        whole = m_buffer;
        image = m_buffer.left(m_recordLength);
        // A stored record may be shorter than the fixed part; the zeros let fields be encoded at
        // their full offsets.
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
            // Unchanged large fields get their old content here, because PostRecord writes all of
            // them as soon as one has changed.
            largeValues[size_t(i)] =
                LargeFieldBytes(f, inserting || changed ? value : (*oldRow)[size_t(i)]);
            continue;
        }
        if (inserting || changed)
            EncodeField(f, value, image);
    }
    Q_UNUSED(whole);
    PostRecord(inserting, image, changedLarge, largeValues);
    // Asked for after posting, when the posted record is the current one. The tag is how a later
    // update or delete finds it again.
    const qint32 position = GetPosition();
    SetRecordTag(position);
    // Values the engine filled (auto-increment) come back.
    for (int i = 0; i < m_fields.Count() && i < int(newRow.size()); ++i) {
        const TBTRVField& f = m_fields.Item(i);
        // For a large field the image has only a length or reference, while newRow already holds
        // the content.
        if (!IsBTRVLargeType(f.DataType()))
            newRow[size_t(i)] = DecodeField(f, image, position);
    }
}

void TBTRVTable::InternalDelete(const std::vector<Variant>& row) {
    Q_UNUSED(row);
    const qint32 position = qint32(CurrentRecordTag());
    char data[4] = {};
    // Get Direct expects the record's position in the first four bytes of the data buffer.
    Put32(data, quint32(position));
    quint16 length = 4;
    Call(opGetDirect, data, length, CurrentKeyNumber());
    // Four bytes rarely hold a record, so this status is expected: the engine has still made the
    // record current, which is what the delete below needs.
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
