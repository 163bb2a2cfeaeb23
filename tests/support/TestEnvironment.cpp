/*
 * Changes process environment variables for a scope; TXvfbDisplay uses a TScopedEnv to point
 * DISPLAY at its own server.
 */
#include "TestEnvironment.h"

#include "TestSupport.h"

#include <QProcess>

TScopedEnv::TScopedEnv(const char* name, const QString& value)
    : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toLocal8Bit());
}

TScopedEnv::~TScopedEnv() {
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

TXvfbDisplay::TXvfbDisplay() : m_server(std::make_unique<QProcess>()) {
    m_display = StartXvfb(*m_server);
    if (!m_display.isEmpty())
        m_env = std::make_unique<TScopedEnv>("DISPLAY", m_display);
}

TXvfbDisplay::~TXvfbDisplay() {
    // DISPLAY is restored first, so it no longer names the server when that is killed.
    m_env.reset();
    m_server->kill();
    m_server->waitForFinished(5000);
}
