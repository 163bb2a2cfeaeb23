/*
 * Maps drive letters to folders and mounts network shares on them through an external helper
 * program. The mount table is the one record of what is mapped: MountedSource reads it anew at
 * each call and no state is kept between calls, so mounts made or removed by other programs are
 * noticed too. Map first looks there for the letter's folder, then writes the credentials, runs
 * the helper and waits for it. IsReady answers from the same table, or from a link placed at the
 * folder.
 */
#include "DriveMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <unistd.h>

namespace {

// A mount helper waiting for an unreachable server must not hold the run forever.
constexpr int MountTimeoutMs = 60000;

// mountinfo escapes blanks, tabs, new lines and backslashes in octal.
QString Unescaped(const QByteArray& field) {
    // "\040" is read as octal 40, which is 32, a blank. Decoded bytes are not looked at again, so
    // "\134040" becomes a backslash followed by "040". A backslash without three octal digits
    // behind it is copied as it stands.
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field.at(i);
    }
    return QString::fromLocal8Bit(out);
}

// The mount table holds absolute paths without a trailing slash, so a folder needs the same form
// to compare equal. Links in the path are not resolved.
QString Normalized(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

TDriveMap::TDriveMap(const QString& mountTable) : m_mountTable(mountTable) {}

QString TDriveMap::DrivesRoot() {
    const QString configured = qEnvironmentVariable("ORVANEFLOW_DRIVES");
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/OrvaneFlow/drives");
}

QString TDriveMap::DriveFolder(const QString& letter) {
    // Letting through a single letter and nothing else keeps text such as ".." or "a/b" from
    // leading out of the drives folder.
    if (letter.size() != 1 || !letter.at(0).isLetter())
        return QString();
    return DrivesRoot() + QLatin1Char('/') + letter.toUpper();
}

QString TDriveMap::ShareSource(const QString& share) {
    QString source = share.trimmed();
    source.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "\\srv\data\" ends as "//srv/data". The size check keeps the two leading slashes when
    // nothing else is left.
    while (source.endsWith(QLatin1Char('/')) && source.size() > 2)
        source.chop(1);
    return source;
}

QList<TMountEntry> ReadMountTable(const QString& fileName) {
    QList<TMountEntry> entries;
    QFile table(fileName);
    if (!table.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // A varying number of optional fields stands before the lone "-", so the source is counted
        // from there. In "36 35 98:0 / /mnt/a rw - ext4 /dev/sdb1 rw" the dash is field 6 and the
        // source field 8, while the mount point is always field 4. Lines too short for this, like
        // the empty one at the end, are skipped.
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 2 >= fields.size())
            continue;
        entries.append({QString::fromLatin1(fields.at(0)), Unescaped(fields.at(4)),
                        Unescaped(fields.at(dash + 2))});
    }
    return entries;
}

QString TDriveMap::MountedSource(const QString& folder) const {
    const QString wanted = Normalized(folder);
    QString source;
    // Later lines are mounted over earlier ones: the last mount at the folder counts.
    for (const TMountEntry& entry : ReadMountTable(m_mountTable))
        if (entry.MountPoint == wanted)
            source = entry.Source;
    return source;
}

bool TDriveMap::IsReady(const QString& letter) const {
    const QString folder = DriveFolder(letter);
    if (folder.isEmpty())
        return false;
    if (!MountedSource(folder).isEmpty())
        return true;
    const QFileInfo info(folder);
    // A plain folder is not enough: Map creates the folder before mounting and leaves it behind
    // when the mount fails.
    return info.isSymLink() && info.isDir() && info.isReadable() && info.isExecutable();
}

bool TDriveMap::Map(const QString& letter, const QString& share, const QString& userName,
                    const QString& password, QString* error) const {
    QString reason;
    // Callers may pass null for error; the texts then go to a local string.
    if (!error)
        error = &reason;
    const QString folder = DriveFolder(letter);
    if (folder.isEmpty()) {
        *error = QStringLiteral("\"%1\" is no drive letter.").arg(letter);
        return false;
    }
    const QString source = ShareSource(share);
    const QString mounted = MountedSource(folder);
    if (!mounted.isEmpty()) {
        // Share names do not differ by case, so "//SRV/Data" matches "//srv/data". The helper is
        // not run in this case, and the name and password go unchecked.
        if (mounted.compare(source, Qt::CaseInsensitive) == 0)
            return true;
        *error =
            QStringLiteral("Drive %1: is already mapped to %2.").arg(letter.toUpper(), mounted);
        return false;
    }
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot create the folder %1.").arg(folder);
        return false;
    }
    // The credentials file holds one setting a line: a line break would smuggle in another.
    if (userName.contains(QLatin1Char('\n')) || userName.contains(QLatin1Char('\r')) ||
        password.contains(QLatin1Char('\n')) || password.contains(QLatin1Char('\r'))) {
        *error = QStringLiteral("The user name or the password holds a line break.");
        return false;
    }
    // The credentials file is created private (0600) and removed when this returns.
    QTemporaryFile credentials(QDir::tempPath() + QStringLiteral("/orvaneflow-cred-XXXXXX"));
    if (!credentials.open()) {
        *error = QStringLiteral("Cannot write the credentials: %1").arg(credentials.errorString());
        return false;
    }
    credentials.write("username=" + userName.toUtf8() + "\npassword=" + password.toUtf8() + "\n");
    // The helper opens the file by its name, so the text must have left Qt's buffer before the
    // helper starts.
    credentials.flush();
    // Without uid and gid the mounted files would normally belong to root instead of the user
    // running the program.
    QString options = QStringLiteral("credentials=%1,uid=%2,gid=%3")
                          .arg(credentials.fileName())
                          .arg(getuid())
                          .arg(getgid());
    const QString configured = qEnvironmentVariable("ORVANEFLOW_MOUNT_CIFS");
    QProcess helper;
    helper.setProgram(configured.isEmpty() ? QStringLiteral("mount.cifs") : configured);
    // Arguments go over as a list without a shell, so blanks or quotes in a share name need no
    // escaping.
    helper.setArguments({source, folder, QStringLiteral("-o"), options});
    helper.start();
    if (!helper.waitForStarted()) {
        *error = QStringLiteral("%1: %2").arg(helper.program(), helper.errorString());
        return false;
    }
    if (!helper.waitForFinished(MountTimeoutMs)) {
        helper.kill();
        // Waits for the killed helper to be gone before the credentials file and the process
        // object are destroyed.
        helper.waitForFinished();
        *error = QStringLiteral("%1 did not answer.").arg(helper.program());
        return false;
    }
    // The exit code means something after a normal exit only, so a crash is tested for first.
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) {
        QString message = QString::fromLocal8Bit(helper.readAllStandardError()).trimmed();
        if (message.isEmpty())
            message = QStringLiteral("%1 failed with exit code %2.")
                          .arg(helper.program())
                          .arg(helper.exitCode());
        *error = message;
        return false;
    }
    return true;
}
