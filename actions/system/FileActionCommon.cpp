#include "FileActionCommon.h"

#include <QFile>

#include <cstring>
#include <sys/stat.h>

QString FsPath(const QString& text) {
    QString path = text;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

qsizetype LastDelimiter(const QString& text) {
    return std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
}

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace {

bool StatPath(const QString& path, struct stat& st) {
    if (path.isEmpty())
        return false;
    return ::stat(QFile::encodeName(FsPath(path)).constData(), &st) == 0;
}

} // namespace

bool IsExistingFile(const QString& path) {
    struct stat st;
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool IsExistingFolder(const QString& path) {
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}
