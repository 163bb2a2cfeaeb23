#pragma once

// What every network action does while it waits for a peer: it runs the calling thread's
// events (the run thread's or, in a synchronous run, the main thread's) in short steps, so that
// the run's abort request ends the wait at once and a peer that stays silent longer than
// the time limit fails the action instead of holding the run for ever.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <functional>

// Answers whether the run asked to stop; an empty one never does.
using TNetAbortRequested = std::function<bool()>;

// Milliseconds a network action waits for a sign of life of its peer (a connection made, bytes
// in or out) before it gives up.
inline constexpr int DefaultNetTimeout = 60000;

class TNetWait {
public:
    TNetWait(TNetAbortRequested abortRequested, int timeoutMs);

    // The peer did something: the idle clock starts again and a running wait looks at once.
    void Wake();
    // Runs events until done() holds. Raises the silent abort on the run's abort request
    // (after calling cancel, when given) and fails with timeoutText after timeoutMs without a
    // Wake (cancel called first as well).
    void Until(const std::function<bool()>& done, const QString& timeoutText,
               const std::function<void()>& cancel = {});

    int Timeout() const { return m_timeout; }

private:
    TNetAbortRequested m_abortRequested;
    int m_timeout;
    QEventLoop m_loop;
    QTimer m_tick;
    QElapsedTimer m_idle;
};

// "The server did not answer within %d seconds." filled with the time limit.
QString NetTimeoutText(int timeoutMs);
// The failure of a transfer that ended before the size the server announced.
QString IncompleteTransferText(qint64 received, qint64 announced);
