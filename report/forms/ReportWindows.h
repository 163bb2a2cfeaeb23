#pragma once

// What the report library needs of the windowing system: an application that can show windows
// when there is a display, and the windows its reports open (the preview, the scripts'
// progress window) made known to the report engine.

class QCoreApplication;

// A QApplication when a display is there (DISPLAY or WAYLAND_DISPLAY, and no platform chosen
// that has none), else a QGuiApplication on the offscreen platform. Never destroyed.
QCoreApplication* CreateReportApplication(int& argc, char** argv);
// True when windows can be shown: a QApplication on a platform with a screen to show them.
bool ReportWindowsAvailable();
// The preview window and the progress window for the reports of this process; once is enough.
void InstallReportWindows();
