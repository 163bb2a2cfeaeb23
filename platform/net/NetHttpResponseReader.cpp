/*
 * Turns the bytes of a connection into one HTTP answer with a state machine. Feed cuts each piece
 * into lines or body bytes as m_state asks: lines go through TakeLine, body bytes straight back to
 * the caller. HeaderEnd picks the framing from the status and the fields, after which m_remaining
 * tells how much of a body or chunk of known size is still to come. When the connection ends,
 * Close decides whether the answer was whole. A reader serves one answer, since nothing sets its
 * state back after sDone.
 */
#include "NetHttpResponseReader.h"

#include "NetLineSocket.h"
#include "NetWait.h"
#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"

#include <algorithm>
#include <cctype>

namespace {

// A server cannot make the reader hold more than this of header and trailer lines.
constexpr qint64 MaxHeaderBytes = 4 * NetMaxLineLength;

// The base picks the digit test; a sign or a blank fails it, though toInt and toLongLong would
// take them. The cast to uchar keeps bytes above 127 from reaching the ctype functions as negative
// values.
bool AllDigits(const QByteArray& text, int base) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [base](char c) {
        return base == 16 ? std::isxdigit(uchar(c)) != 0 : std::isdigit(uchar(c)) != 0;
    });
}

} // namespace

TNetHttpResponseReader::TNetHttpResponseReader(bool headRequest) : m_headRequest(headRequest) {}

QByteArray TNetHttpResponseReader::Feed(const QByteArray& data) {
    if (!data.isEmpty())
        m_started = true;
    QByteArray body;
    qsizetype pos = 0;
    // Body bytes are handed on without a copy when the whole piece is body.
    const auto take = [&](qsizetype count) {
        if (pos == 0 && count == data.size())
            body = data;
        else
            body += QByteArrayView(data).sliced(pos, count);
        pos += count;
        m_bodyBytes += count;
    };
    while (pos < data.size()) {
        switch (m_state) {
        // Bytes past the end are dropped but remembered, so that KeepsConnection refuses a
        // connection whose next answer would start in the wrong place.
        case sDone:
            m_extra = true;
            return body;
        case sLength:
        case sChunkData: {
            // A body or chunk may span pieces: with 10 bytes remaining and 4 in this piece, 4 are
            // taken and 6 stay for the next Feed.
            const qsizetype count = qsizetype(std::min<qint64>(m_remaining, data.size() - pos));
            take(count);
            m_remaining -= count;
            if (m_remaining == 0)
                m_state = m_state == sLength ? sDone : sChunkEnd;
            break;
        }
        case sUntilClose:
            take(data.size() - pos);
            break;
        default: {
            const qsizetype end = data.indexOf('\n', pos);
            const qsizetype stop = end < 0 ? data.size() : end;
            if (m_pending.size() + (stop - pos) > NetMaxLineLength)
                Malformed("a line too long");
            m_pending += QByteArrayView(data).sliced(pos, stop - pos);
            if (end < 0)
                return body;
            pos = end + 1;
            // m_pending has to be empty before TakeLine, as the next line starts there. The CR is
            // looked for only in the joined line, because CR and LF may come in different pieces.
            QByteArray line = std::exchange(m_pending, QByteArray());
            if (line.endsWith('\r'))
                line.chop(1);
            TakeLine(line);
        }
        }
    }
    return body;
}

void TNetHttpResponseReader::TakeLine(const QByteArray& line) {
    // Chunk size and chunk end lines recur as long as the body lasts and would use up the total.
    // The lines of interim answers do count, and the 2 added for the line end makes blank lines
    // count as well.
    if (m_state != sChunkSize && m_state != sChunkEnd) {
        m_headerBytes += line.size() + 2;
        if (m_headerBytes > MaxHeaderBytes)
            Malformed("a header too long");
    }
    switch (m_state) {
    case sStatusLine:
        // A blank line before the status line is tolerated, as the protocol allows.
        if (!line.isEmpty())
            StatusLine(line);
        return;
    case sHeader:
        if (line.isEmpty()) {
            HeaderEnd();
        } else if (line.startsWith(' ') || line.startsWith('\t')) {
            // A folded line continues the field before it.
            if (m_fields.isEmpty())
                Malformed("a folded line without a field");
            m_fields.last().second += ' ' + line.trimmed();
        } else {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon);
            // A blank in the name is refused: "Content-Length : 5" would be stored under a name
            // that Header does not find, and the body would be framed without it.
            if (colon <= 0 || name.contains(' ') || name.contains('\t'))
                Malformed("a header line without a name");
            m_fields.append({name.toLower(), line.mid(colon + 1).trimmed()});
        }
        return;
    case sChunkSize:
        ChunkSize(line);
        return;
    case sChunkEnd:
        if (!line.isEmpty())
            Malformed("a chunk longer than its size");
        m_state = sChunkSize;
        return;
    case sTrailer:
        if (line.isEmpty())
            m_state = sDone;
        return;
    default:
        return;
    }
}

void TNetHttpResponseReader::StatusLine(const QByteArray& line) {
    // "HTTP/1.x nnn reason", the reason possibly empty.
    const QByteArray code = line.mid(9, 3);
    // The length is tested before the single characters are read. In "HTTP/1.1 404 Not Found" the
    // minor version stands at 7, the code at 9 to 11 and the reason from 13.
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || !std::isdigit(uchar(line[7])) ||
        line[8] != ' ' || !AllDigits(code, 10) || (line.size() > 12 && line[12] != ' '))
        Malformed("no status line");
    m_minorVersion = line[7] - '0';
    m_status = code.toInt();
    if (m_status < 100)
        Malformed("no status line");
    m_reason = line.mid(13);
    m_state = sHeader;
}

void TNetHttpResponseReader::HeaderEnd() {
    // An interim answer (100 Continue): the final one follows.
    if (m_status < 200 && m_status != 101) {
        // Fields of the interim answer must not be joined with those of the final one.
        m_fields.clear();
        m_state = sStatusLine;
        return;
    }
    if (m_headRequest || m_status < 200 || m_status == 204 || m_status == 304) {
        m_state = sDone;
        return;
    }
    // Looked at before Content-Length, so a coding wins when both are present and the length is
    // ignored.
    const QByteArray coding = Header("transfer-encoding");
    if (!coding.isEmpty()) {
        // A transfer coding other than chunked last can only end with the close.
        m_state =
            coding.split(',').last().trimmed().toLower() == "chunked" ? sChunkSize : sUntilClose;
        return;
    }
    const QByteArray length = Header("content-length");
    if (length.isEmpty()) {
        m_state = sUntilClose;
        return;
    }
    // The same length may come more than once; two lengths leave the body's end unknown.
    for (const QByteArray& part : length.split(',')) {
        // "5, 5" gives 5 while "5, 6" raises. A number of at most 18 digits fits qint64 without
        // overflow.
        const QByteArray digits = part.trimmed();
        if (digits.size() > 18 || !AllDigits(digits, 10) ||
            (m_length >= 0 && digits.toLongLong() != m_length))
            Malformed("an invalid Content-Length");
        m_length = digits.toLongLong();
    }
    m_remaining = m_length;
    // A length of 0 ends here, since no body byte will come to move the state on.
    m_state = m_length == 0 ? sDone : sLength;
}

void TNetHttpResponseReader::ChunkSize(const QByteArray& line) {
    // The size in hex, possibly followed by extensions after ';'.
    const qsizetype extensions = line.indexOf(';');
    const QByteArray size = (extensions < 0 ? line : line.left(extensions)).trimmed();
    // "1A;x=y" gives 26. At most 15 hex digits are 60 bits, which fit the signed m_remaining.
    if (size.size() > 15 || !AllDigits(size, 16))
        Malformed("an invalid chunk size");
    m_remaining = size.toLongLong(nullptr, 16);
    m_state = m_remaining == 0 ? sTrailer : sChunkData;
}

void TNetHttpResponseReader::Close() {
    switch (m_state) {
    case sDone:
        return;
    case sUntilClose:
        m_state = sDone;
        m_extra = true; // the connection is gone with it
        return;
    // With bytes already received, even a blank line or an interim answer, the close counts as one
    // inside the header.
    case sStatusLine:
        if (!m_started)
            throw Exception(TranslateFormat("The server closed the connection without an answer."));
        [[fallthrough]];
    case sHeader:
        throw Exception(
            TranslateFormat("The server closed the connection inside the answer's header."));
    case sLength:
        throw Exception(IncompleteTransferText(m_bodyBytes, m_length));
    default:
        throw Exception(TranslateFormat(
            "Transfer incomplete: %d bytes received, the connection closed before the last chunk.",
            {Variant(m_bodyBytes)}));
    }
}

QByteArray TNetHttpResponseReader::Header(const QByteArray& name) const {
    const QByteArray key = name.toLower();
    QByteArray value;
    for (const auto& field : m_fields)
        if (field.first == key)
            value += (value.isEmpty() ? QByteArray() : QByteArrayLiteral(", ")) + field.second;
    return value;
}

bool TNetHttpResponseReader::KeepsConnection() const {
    // A body ended by the close sets m_extra in Close, so it fails here. Below, HTTP/1.1 keeps the
    // connection unless told "close", while 1.0 needs "keep-alive".
    if (m_state != sDone || m_extra)
        return false;
    const QList<QByteArray> tokens = Header("connection").toLower().split(',');
    auto has = [&tokens](const char* token) {
        return std::any_of(tokens.begin(), tokens.end(),
                           [token](const QByteArray& t) { return t.trimmed() == token; });
    };
    return !has("close") && (m_minorVersion >= 1 || has("keep-alive"));
}

void TNetHttpResponseReader::Malformed(const char* why) const {
    throw Exception(TranslateFormat("The server's answer is not valid HTTP: %s.",
                                    {Variant(QString::fromLatin1(why))}));
}
