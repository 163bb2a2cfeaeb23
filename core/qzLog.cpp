#include "qzLog.h"

#include "qzFileUtils.h"
#include "qzFormat.h"
#include "qzIniUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace {

QMutex& LogLock() {
    static QMutex lock;
    return lock;
}

} // namespace

TqzLog::TqzLog() = default;

TqzLog& Log() {
    static TqzLog log;
    return log;
}

void TqzLog::Auto() {
    const QString ini = GetIniFileName();
    const QString section = QStringLiteral("Log");
    Enabled =
        ReadIniString(ini, section, QStringLiteral("Enabled"), QString()) == QLatin1String("1");
    const QFileInfo exe(GetExeFileName());
    const QString defaultName =
        exe.absolutePath() + QLatin1Char('/') + exe.completeBaseName() + QStringLiteral(".log");
    FileName = ReadIniString(ini, section, QStringLiteral("FileName"), defaultName);
    if (ReadIniString(ini, section, QStringLiteral("Sessions"), QString()) == QLatin1String("1"))
        NewSession();
    const QString groups = ReadIniString(ini, section, QStringLiteral("EnabledGroups"), QString());
    for (const QString& group : groups.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ValidGroups.append(group);
}

void TqzLog::NewSession() {
    const QFileInfo fi(FileName);
    const QString folder = fi.path() + QLatin1Char('/');
    const QString name = fi.completeBaseName();
    const QString ext = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    for (int n = 1;; ++n) {
        const QString candidate =
            folder + name + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')) + ext;
        if (!QFileInfo::exists(candidate)) {
            FileName = candidate;
            return;
        }
    }
}

bool TqzLog::IsGroupAdmitted(const QString& group) const {
    return group.isEmpty() || ValidGroups.isEmpty() ||
           ValidGroups.contains(group, Qt::CaseInsensitive);
}

QString TqzLog::FormatLine(const QString& group, const QString& text) const {
    return FormatDateTime(DateFormat, Now()) + QLatin1Char(';') + group + QLatin1Char(';') + text;
}

bool TqzLog::Write(const QString& group, const QString& text, int msgLevel) {
    if (!Enabled || !IsGroupAdmitted(group) || msgLevel < DetailLevel)
        return true;
    const QByteArray line = (FormatLine(group, text) + QStringLiteral("\r\n")).toUtf8();
    QMutexLocker locker(&LogLock());
    // Opened and closed for every line, so that other programs can read or share the file.
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool ok = file.write(line) == line.size();
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

std::function<void(const QString&)> FileLogSink(const QString& group) {
    return [group](const QString& line) {
        TqzLog& log = Log();
        if (log.Enabled && log.Write(group, line))
            return;
        const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    };
}
