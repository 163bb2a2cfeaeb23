#pragma once

// The designer's look for a newer version of itself: two worker threads that fetch a page and
// download a file, and the notice band of the main window that offers what they found. The
// threads never show a message; a failure only ends them. Each frees itself once its OnDone
// has run on the main thread.

#include <QFrame>
#include <QThread>

#include <functional>

class QLabel;
class QProgressBar;
class QToolButton;

class TCheckNewVersionThread : public QThread {
    Q_OBJECT
public:
    using TCheckEvent = std::function<void(TCheckNewVersionThread* thread, bool& newVersion)>;
    using TNotifyEvent = std::function<void(TCheckNewVersionThread* thread)>;

    // Created suspended: start() sets it going.
    explicit TCheckNewVersionThread(QObject* parent = nullptr);

    QString URL;
    QString Page;
    bool NewVersion = false;
    QString ErrorText;
    // Decides from Page, on the worker thread: it may only compute.
    TCheckEvent OnCheck;
    // On the main thread at the end, also after a failure.
    TNotifyEvent OnDone;

protected:
    void run() override;
};

class TDownloadThread : public QThread {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TDownloadThread* thread)>;

    explicit TDownloadThread(QObject* parent = nullptr);

    QString URL;
    QString FileName;
    qint64 Progress = 0;
    qint64 ProgressMax = 0;
    QString ErrorText;
    TNotifyEvent OnProgress; // main thread, for every progress report
    TNotifyEvent OnDone;     // main thread, at the end

protected:
    void run() override;
};

// The designer's decision: the page names a version ("Orvane Flow (" version ")") that differs
// from ownVersion in any way, older ones included.
bool VersionChecked(const QString& page, const QString& ownVersion);

// The designer's own version, four numbers joined by ".".
QString DesignerVersion();

// Settings of the designer (user INI, section "Settings"): "VersionPage", the page whose text
// names the current version, and "DownloadAddress", the new version's zip file. An empty value
// switches that step off.
QString VersionPageAddress();
QString DownloadAddress();

// The notice band at the top of the main window (hidden until a check finds a new version).
class TNewVersionBand : public QFrame {
    Q_OBJECT
public:
    explicit TNewVersionBand(QWidget* parent = nullptr);

    // Starts the check of pageAddress against ownVersion; the band shows when it finds a
    // different version. Nothing when the address is empty.
    void StartCheck(const QString& pageAddress = VersionPageAddress(),
                    const QString& ownVersion = DesignerVersion());
    // The click on the text: a save dialog ("SaveZipDialog") for the zip file, then the
    // download of downloadAddress into it.
    void lblNewVersionClick();
    void StartDownload(const QString& fileName, const QString& downloadAddress = DownloadAddress());

    QLabel* lblNewVersion = nullptr;
    QLabel* imgNewVersion = nullptr;
    QToolButton* btnClose = nullptr;
    QProgressBar* pbDownload = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
