#pragma once

// Drive letters on Linux: a letter stands for a folder, $ORVANEFLOW_DRIVES/<LETTER> (by
// default "OrvaneFlow/drives/<LETTER>" below the XDG data home). Mapping a network drive
// mounts the share (\\server\share) at that folder with the CIFS mount helper, where Windows
// adds a network connection. The helper program is $ORVANEFLOW_MOUNT_CIFS, else "mount.cifs";
// mounting needs the right to mount (root, or a "user" entry in /etc/fstab for the folder).

#include <QList>
#include <QString>

// One line of a mount table in the form of /proc/self/mountinfo.
struct TMountEntry {
    QString Id; // the mount's id, unique while it is mounted
    QString MountPoint;
    QString Source; // what is mounted: a device, a share, or a pseudo file system's name
};

// The entries of the table in its order; none when it cannot be read.
QList<TMountEntry> ReadMountTable(const QString& fileName);

class TDriveMap {
public:
    // mountTable stands in for /proc/self/mountinfo in tests.
    explicit TDriveMap(const QString& mountTable = QStringLiteral("/proc/self/mountinfo"));

    static QString DrivesRoot();
    // The folder that stands for the letter (upper-cased); empty for anything but one letter.
    static QString DriveFolder(const QString& letter);
    // \\server\share (or //server/share) as the mount helper takes it: //server/share.
    static QString ShareSource(const QString& share);

    // What is mounted at folder ("//server/share"), empty when nothing is.
    QString MountedSource(const QString& folder) const;
    // True when the letter's folder is a mount point, or a link to a folder that can be
    // read (a local drive's stand-in).
    bool IsReady(const QString& letter) const;

    // Mounts share at the letter's folder, creating the folder. The password reaches the
    // helper through a private credentials file, never its command line. False with the
    // reason in error: a bad letter, a letter already mapped to another share, or the
    // helper's own message.
    bool Map(const QString& letter, const QString& share, const QString& userName,
             const QString& password, QString* error) const;

private:
    QString m_mountTable;
};
