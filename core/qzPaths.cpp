#include "qzPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

QString IncludeTrailingPathDelimiter(const QString& path) {
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString GetExeFileName() {
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!exe.isEmpty() || !QCoreApplication::instance())
        return exe;
    return QCoreApplication::applicationFilePath();
}

QString GetExePath() {
    const QString exe = GetExeFileName();
    if (!exe.isEmpty())
        return IncludeTrailingPathDelimiter(QFileInfo(exe).absolutePath());
    return IncludeTrailingPathDelimiter(QDir::currentPath());
}

QString GetTempDir() {
    return IncludeTrailingPathDelimiter(QDir::tempPath());
}

QString UserAppDataRoot() {
    const QString env = qEnvironmentVariable("ORVANEFLOW_USER_APPDATA");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString CommonAppDataRoot() {
    const QString env = qEnvironmentVariable("ORVANEFLOW_COMMON_APPDATA");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    if (access("/var/lib", W_OK) == 0)
        return QStringLiteral("/var/lib");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString SpecialFolderWindows() {
    return QStringLiteral("/usr");
}

QString SpecialFolderSystem() {
    return QStringLiteral("/usr/bin");
}

QString CurrentUserName() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString env = qEnvironmentVariable("USER");
    return env.isEmpty() ? QStringLiteral("Unknown") : env;
}
