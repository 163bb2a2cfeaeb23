#pragma once

// The version resource of a Windows program file, read by our own PE reader: Windows
// programs built by the build actions keep their version there. Any other file (a Linux
// program, a text) has none and reads as empty.

#include <QByteArray>
#include <QString>

class TFileVersionInfo {
public:
    TFileVersionInfo() = default;
    // Reads the file's version resource; a missing file or resource leaves everything
    // empty or 0. Never raises.
    void Load(const QString& fileName);

    QString CompanyName;
    QString FileDescription;
    QString InternalName;
    QString LegalCopyright;
    QString OriginalFilename;
    QString ProductName;
    QString ProductVersion;
    quint16 Major = 0;
    quint16 Minor = 0;
    quint16 Release = 0;
    quint16 Build = 0;
};

// The first `count` numbers (up to 4) of the file version joined by "."; "0.0.0.0" for a
// file without version (count 4); empty for count 0 or less.
QString GetFileVersion(const QString& fileName, int count);

// The raw version block (VS_VERSIONINFO) of a PE file, empty when there is none.
QByteArray ReadVersionResource(const QString& fileName);
