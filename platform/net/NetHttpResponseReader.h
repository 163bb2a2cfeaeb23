#pragma once

// Reads one HTTP/1.x answer from the bytes a connection delivers, in pieces as they come: the
// status line and the header, then the body as its framing says (Content-Length, chunked, or
// up to the close). The body is whole only when the framing says so: the length reached, the
// last chunk read, or, for a body without either, the close itself. A close anywhere else
// cuts the answer and fails, as does a malformed answer.

#include <QByteArray>
#include <QList>
#include <QPair>

class TNetHttpResponseReader {
public:
    // headRequest: the answer to HEAD, which has no body whatever its header announces.
    explicit TNetHttpResponseReader(bool headRequest = false);

    // Takes the next bytes received and returns the body bytes they complete (none before the
    // header is whole). Raises on a malformed answer.
    QByteArray Feed(const QByteArray& data);
    // The connection closed: ends a body delimited by the close, raises for a cut answer.
    void Close();

    bool HeaderDone() const { return m_state > sHeader; }
    bool Done() const { return m_state == sDone; }
    // Nothing of the answer came yet.
    bool Empty() const { return m_started == false; }
    int Status() const { return m_status; }
    QByteArray Reason() const { return m_reason; }
    // The value of a header field (its name in any case); several fields of one name are
    // joined by commas.
    QByteArray Header(const QByteArray& name) const;
    // The connection may carry the next request: HTTP/1.1 or a kept-alive 1.0 answer with
    // a framed body and nothing received past it.
    bool KeepsConnection() const;
    qint64 BodyBytes() const { return m_bodyBytes; }

private:
    enum TState {
        sStatusLine,
        sHeader,
        sLength,
        sChunkSize,
        sChunkData,
        sChunkEnd,
        sTrailer,
        sUntilClose,
        sDone
    };
    void TakeLine(const QByteArray& line);
    void StatusLine(const QByteArray& line);
    void HeaderEnd();
    void ChunkSize(const QByteArray& line);
    [[noreturn]] void Malformed(const char* why) const;

    bool m_headRequest;
    TState m_state = sStatusLine;
    bool m_started = false;
    QByteArray m_pending; // bytes of a line not yet ended
    qint64 m_headerBytes = 0;
    int m_minorVersion = 1;
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_fields; // names in lower case
    qint64 m_length = -1;                          // the Content-Length when it frames the body
    qint64 m_remaining = 0;                        // of the body or of the current chunk
    qint64 m_bodyBytes = 0;
    bool m_extra = false; // bytes came after the end of the answer
};
