#pragma once

// Where things are on this machine: the program folder, the settings folders and the
// Linux stand-ins for the special folders the system variables name.

#include <QString>

// The running program's own file (not the current folder: programs may be started from
// anywhere) and its folder with a trailing separator.
QString GetExeFileName();
QString GetExePath();
// The system's temporary folder with a trailing separator.
QString GetTempDir();
QString IncludeTrailingPathDelimiter(const QString& path);
// The user's application-data folder: $ORVANEFLOW_USER_APPDATA, else the XDG config home.
QString UserAppDataRoot();
// The common application-data folder: $ORVANEFLOW_COMMON_APPDATA, else /var/lib when
// writable, else the XDG data home.
QString CommonAppDataRoot();
// Stand-ins for the Windows folder and the system folder: "/usr" and "/usr/bin".
QString SpecialFolderWindows();
QString SpecialFolderSystem();
// The login name, or "Unknown".
QString CurrentUserName();
