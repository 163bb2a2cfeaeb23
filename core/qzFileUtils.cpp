#include "qzFileUtils.h"

#include "qzFormat.h"
#include "qzInteraction.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

QString StandardFolder(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location);
}

bool IsHiddenName(const QString& name) {
    return name.startsWith(QLatin1Char('.'));
}

int AttributesOf(const QFileInfo& fi) {
    int attr = 0;
    if (fi.isDir())
        attr |= faDirectory;
    else
        attr |= faArchive;
    if (IsHiddenName(fi.fileName()))
        attr |= faHidden;
    if (!fi.isWritable())
        attr |= faReadOnly;
    if (fi.isSymLink())
        attr |= faSymLink;
    return attr;
}

} // namespace

bool MatchesMask(const QString& fileName, const QString& fileMask) {
    if (fileMask.isEmpty() || fileMask == QLatin1String("*") || fileMask == QLatin1String("*.*"))
        return true;
    const QString name = fileName.toCaseFolded();
    const QString mask = fileMask.toCaseFolded();
    // Classic two-pointer glob match: a star remembers where to resume, so the time is bounded
    // by name length times mask length whatever the number of stars.
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == QLatin1Char('?') || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

QString GetCommonAppDataPath(const QString& name) {
    QString n = name;
    while (n.startsWith(QLatin1Char('/')) || n.startsWith(QLatin1Char('\\')))
        n.remove(0, 1);
    while (n.endsWith(QLatin1Char('/')) || n.endsWith(QLatin1Char('\\')))
        n.chop(1);
    return IncludeTrailingPathDelimiter(CommonAppDataRoot()) +
           (n.isEmpty() ? QString() : n + QLatin1Char('/'));
}

QString GetSpecialFolderPath(int folderId) {
    switch (folderId) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return StandardFolder(QStandardPaths::DesktopLocation);
    case CSIDL_PERSONAL:
        return StandardFolder(QStandardPaths::DocumentsLocation);
    case CSIDL_MYMUSIC:
        return StandardFolder(QStandardPaths::MusicLocation);
    case CSIDL_MYVIDEO:
        return StandardFolder(QStandardPaths::MoviesLocation);
    case CSIDL_MYPICTURES:
        return StandardFolder(QStandardPaths::PicturesLocation);
    case CSIDL_FONTS:
        return StandardFolder(QStandardPaths::GenericDataLocation) + "/fonts";
    case CSIDL_TEMPLATES:
        return QDir::homePath() + QStringLiteral("/Templates");
    case CSIDL_STARTUP:
        return UserAppDataRoot() + QStringLiteral("/autostart");
    case CSIDL_APPDATA:
        return UserAppDataRoot();
    case CSIDL_LOCAL_APPDATA:
        return StandardFolder(QStandardPaths::GenericDataLocation);
    case CSIDL_INTERNET_CACHE:
        return StandardFolder(QStandardPaths::GenericCacheLocation);
    case CSIDL_COMMON_APPDATA:
        return CommonAppDataRoot();
    // The system's own folders; add-on software stands for Program Files.
    case CSIDL_WINDOWS:
        return SpecialFolderWindows();
    case CSIDL_SYSTEM:
        return SpecialFolderSystem();
    case CSIDL_PROGRAM_FILES:
        return QStringLiteral("/opt");
    case CSIDL_PROFILE:
        return QDir::homePath();
    default:
        return QString();
    }
}

bool IsDriveReady(const QString& path) {
    if (path.isEmpty())
        return false;
    QString p = QDir::cleanPath(QDir::fromNativeSeparators(path));
    QFileInfo fi(p);
    while (!fi.exists()) {
        const QString parent = fi.absolutePath();
        if (parent == fi.absoluteFilePath())
            return false;
        fi.setFile(parent);
    }
    const QString folder = fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath();
    const QByteArray native = QFile::encodeName(folder);
    return ::access(native.constData(), R_OK | X_OK) == 0;
}

bool GetFileInfo(const QString& path, TFileInfoRec& info) {
    const QString p = QDir::fromNativeSeparators(path);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    const QString folder =
        slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : p.left(slash));
    const QString mask = p.mid(slash + 1);
    if (mask.isEmpty())
        return false;
    QFileInfo found;
    if (!mask.contains(QLatin1Char('*')) && !mask.contains(QLatin1Char('?'))) {
        found.setFile(p);
        if (!found.exists() && !found.isSymLink())
            return false;
    } else {
        QDirIterator it(folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        bool any = false;
        while (it.hasNext()) {
            it.next();
            if (MatchesMask(it.fileName(), mask)) {
                found = it.fileInfo();
                any = true;
                break;
            }
        }
        if (!any)
            return false;
    }
    info.Time = QDateTimeToDateTime(found.lastModified());
    info.Size = found.isDir() ? 0 : found.size();
    info.Attr = AttributesOf(found);
    info.Name = found.fileName();
    return true;
}

QString ExtractFileNameNoExt(const QString& path) {
    const qsizetype sep =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(sep + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}
