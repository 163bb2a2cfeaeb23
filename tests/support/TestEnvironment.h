#pragma once

// Scoped changes of the test process's environment: one variable, or a throw-away X display
// that $DISPLAY names.

#include <QByteArray>
#include <QString>

#include <memory>

class QProcess;

// Sets (or, with a null value, removes) an environment variable until the scope ends, then
// puts the old value (or its absence) back.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const QString& value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// A throw-away X server that $DISPLAY names for the scope; Display() is empty when it did not
// start.
class TXvfbDisplay {
public:
    TXvfbDisplay();
    ~TXvfbDisplay();
    QString Display() const { return m_display; }

private:
    std::unique_ptr<QProcess> m_server;
    QString m_display;
    std::unique_ptr<TScopedEnv> m_env;
};
