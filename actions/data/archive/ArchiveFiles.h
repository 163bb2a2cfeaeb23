#pragma once

// Reading and writing archives for the archive actions, over libarchive: zip writing (built
// beside the old archive and put in its place only when complete), and listing and extracting
// zip, 7-Zip and RAR archives without ever writing outside the target folder.

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// Called with the work done and the whole (in bytes, or any unit both share); it may raise the
// silent abort to end the work.
using TArchiveProgress = std::function<void(qint64 done, qint64 total)>;

struct TArchiveSource {
    QString File;      // the file on disk
    QString EntryName; // its name in the archive, folders separated by "/"
};

// Writes a zip archive of the files. With freshen, the entries of the existing archive are
// kept except those that a file of the list replaces (same name). A password encrypts every
// entry (traditional zip encryption, which every unzip program reads). The archive is built
// in a temporary file beside the target and renamed over it only when complete, so a failure
// leaves the old archive as it was. Raises with libarchive's or the system's message. Returns
// the number of files added from the list.
int WriteZipArchive(const QString& fileName, const QList<TArchiveSource>& files,
                    const QString& password, bool freshen, const TArchiveProgress& progress);

struct TArchiveEntry {
    QString Name; // as stored, folders separated by "/"
    qint64 Size = 0;
    bool IsFolder = false;
};

// The entries of an archive (any format libarchive reads) in stored order. Raises on a
// damaged archive.
QList<TArchiveEntry> ListArchive(const QString& fileName, const QString& password);

struct TExtractOptions {
    QString Password;
    bool KeepFolders = true;                    // else every file lands in the folder itself
    std::function<bool(const QString&)> Accept; // entry name -> extract it (all when unset)
    TArchiveProgress Progress;                  // archive bytes read of the archive's size
};

// Extracts the accepted file entries into folder (created when missing), overwriting files of
// the same name; a symbolic link already standing where a file goes is replaced, never
// followed. An entry with an absolute name, a ".." step, or a link that points outside the
// folder fails the extraction with a message naming it; so do a damaged archive, a missing or
// wrong password and a file that cannot be written. Returns the number of files extracted.
int ExtractArchive(const QString& fileName, const QString& folder, const TExtractOptions& options);

// The zip entries of fileName whose names hold a backslash and that were made on a host other
// than DOS or Windows, where a backslash is part of the name: the name with slashes for
// backslashes (as libarchive reports it) -> the stored name. Empty for anything but a readable
// zip.
QHash<QString, QString> ZipBackslashNames(const QString& fileName);
