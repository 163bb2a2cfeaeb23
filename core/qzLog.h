#pragma once

// The process-wide diagnostic log: one text file to which any thread appends dated lines
// "time;group;text", switched on by the section "Log" of the program INI. Separate from the
// run messages and the history database.

#include <QString>
#include <QStringList>

#include <functional>

class TqzLog {
public:
    TqzLog();
    TqzLog(const TqzLog&) = delete;
    TqzLog& operator=(const TqzLog&) = delete;

    // Configures the log from the section "Log" of the program INI (GetIniFileName).
    void Auto();
    // Continues in the first free numbered file beside FileName: name0001.ext, name0002.ext...
    void NewSession();

    // Appends one line when enabled, the group is admitted and level is at least DetailLevel.
    // Returns False when the line could not be written; a failing log never raises into the
    // operation that was logging.
    bool Write(const QString& group, const QString& text, int msgLevel);
    bool Write(const QString& group, const QString& text) { return Write(group, text, 0); }
    bool Write(const QString& text) { return Write(QString(), text, 0); }

    // The line as Write would append it (without its line end).
    QString FormatLine(const QString& group, const QString& text) const;
    bool IsGroupAdmitted(const QString& group) const;

    // Settings; set at start-up before threads log.
    bool Enabled = false;
    QString FileName;
    QStringList ValidGroups; // empty: every group
    QString DateFormat = QStringLiteral("dd.mm.yyyy hh:nn:ss");
    int DetailLevel = 0;
};

// The one log of the process, created on first use.
TqzLog& Log();

// A sink for the unattended interaction service that writes its lines to the file log under
// the given group, falling back to standard error when the log is off.
std::function<void(const QString&)> FileLogSink(const QString& group);
