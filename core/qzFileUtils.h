#pragma once

// Small facts about files and folders, the product's data folders, the shell's special
// folders (mapped to their XDG places).

#include "qzPaths.h"

#include <QString>

using TDateTime = double;

// Attribute bits of a directory entry, as the system's stored files know them. On Linux
// hidden means a dot-file and read-only means not writable by us.
enum : int {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
    faSymLink = 0x400,
};

struct TFileInfoRec {
    TDateTime Time = 0; // last write, local time
    qint64 Size = 0;
    int Attr = 0;
    QString Name; // without folder
};

// Identifiers of the shell's special folders.
enum : int {
    CSIDL_DESKTOP = 0x00,
    CSIDL_PERSONAL = 0x05,
    CSIDL_STARTUP = 0x07,
    CSIDL_MYMUSIC = 0x0d,
    CSIDL_MYVIDEO = 0x0e,
    CSIDL_DESKTOPDIRECTORY = 0x10,
    CSIDL_FONTS = 0x14,
    CSIDL_TEMPLATES = 0x15,
    CSIDL_APPDATA = 0x1a,
    CSIDL_LOCAL_APPDATA = 0x1c,
    CSIDL_INTERNET_CACHE = 0x20,
    CSIDL_COMMON_APPDATA = 0x23,
    CSIDL_WINDOWS = 0x24,
    CSIDL_SYSTEM = 0x25,
    CSIDL_PROGRAM_FILES = 0x26,
    CSIDL_MYPICTURES = 0x27,
    CSIDL_PROFILE = 0x28,
};

// A file mask of * and ? against a name, ignoring case; "*.*", "*" and an empty mask match
// every name.
bool MatchesMask(const QString& name, const QString& mask);

// The common application-data folder, Name and a trailing "/".
QString GetCommonAppDataPath(const QString& name);
// The folder of a special-folder identifier; empty when there is none here.
QString GetSpecialFolderPath(int folderId);

// There are no drives: True when the nearest existing folder on the way up from path can be
// listed and entered.
bool IsDriveReady(const QString& path);

// Fills info from the first entry matching path (its file part may hold * and ?, matched
// ignoring case); leaves info unchanged when nothing matches.
bool GetFileInfo(const QString& path, TFileInfoRec& info);
// The file name without folder and without its last extension ("b.tar.gz" gives "b.tar",
// ".profile" gives an empty text). Both "/" and "\" separate folders.
QString ExtractFileNameNoExt(const QString& path);
