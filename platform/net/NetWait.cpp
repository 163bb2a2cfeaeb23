/*
 * Waits by running a nested event loop in short turns: Until checks its condition, the abort
 * request and the idle clock, then enters the loop, which m_tick leaves every 50 ms and Wake at
 * once.
 */
#include "NetWait.h"

#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"

namespace {

// How often a wait looks at the abort request and the clock.
constexpr int PollInterval = 50;

} // namespace

TNetWait::TNetWait(TNetAbortRequested abortRequested, int timeoutMs)
    : m_abortRequested(std::move(abortRequested)), m_timeout(timeoutMs) {
    m_tick.setInterval(PollInterval);
    QObject::connect(&m_tick, &QTimer::timeout, &m_loop, &QEventLoop::quit);
    m_idle.start();
}

void TNetWait::Wake() {
    m_idle.restart();
    m_loop.quit();
}

void TNetWait::Until(const std::function<bool()>& done, const QString& timeoutText,
                     const std::function<void()>& cancel) {
    m_idle.restart();
    m_tick.start();
    while (!done()) {
        if (m_abortRequested && m_abortRequested()) {
            m_tick.stop();
            if (cancel)
                cancel();
            throw EAbort();
        }
        // During the wait only Wake resets the clock, not the tick, so this measures silence
        // rather than the whole wait; a limit of 0 or less turns it off.
        if (m_timeout > 0 && m_idle.elapsed() >= m_timeout) {
            m_tick.stop();
            if (cancel)
                cancel();
            throw Exception(timeoutText);
        }
        m_loop.exec();
    }
    m_tick.stop();
}

QString NetTimeoutText(int timeoutMs) {
    // Rounded up: 1500 ms is reported as 2 seconds.
    return TranslateFormat("The server did not answer within %d seconds.",
                           {(timeoutMs + 999) / 1000});
}

QString IncompleteTransferText(qint64 received, qint64 announced) {
    return TranslateFormat("Transfer incomplete: %d of %d bytes received.",
                           {Variant(received), Variant(announced)});
}
