/*
 * Looks for another version of the program on a web page and, when there is one, offers its
 * download in a band. StartCheck hands the address and callbacks to a worker thread, which fetches
 * the page, lets OnCheck compare the versions there and reports through OnDone on the main thread,
 * where the band is shown. A click on the band asks for a file name and starts the second worker,
 * which writes the file and reports its progress and end in the same way. The callbacks and input
 * fields must be set before start(), as run() reads them without a lock.
 */
#include "qzCheckVersion.h"

#include "core/qzFileUtils.h"
#include "core/qzIniUtils.h"
#include "core/qzTranslate.h"
#include "flow/forms/FAbout.h"
#include "platform/shell/ShellOpen.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>

#include <climits>

namespace {

const QString VersionMarker = QStringLiteral("Orvane Flow (");

// A server that stops answering ends the thread rather than keeping it forever.
constexpr int TransferTimeoutMs = 60000;

QNetworkRequest Request(const QString& url) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/4.0"));
    // The limit is on silence, not on the whole transfer: a slow download may take longer than a
    // minute as long as data keeps coming.
    request.setTransferTimeout(TransferTimeoutMs);
    return request;
}

// Runs fn on the main thread and waits for it, as the threads report there; nothing thrown
// there comes back across the event loop.
void OnMainThread(const std::function<void()>& fn) {
    if (!fn)
        return;
    // Capturing fn by reference holds because both ways of calling return only after guarded has
    // run.
    auto guarded = [&fn] {
        try {
            fn();
        } catch (...) {
        }
    };
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking call queued to the caller's own thread would wait for itself forever, so on the
    // main thread fn runs directly.
    if (!app || QThread::currentThread() == app->thread())
        guarded();
    else
        QMetaObject::invokeMethod(app, guarded, Qt::BlockingQueuedConnection);
}

QString SettingsIni() {
    return GetUserIniFileName(QStringLiteral("OrvaneFlow"));
}

} // namespace

// --- Threads ------------------------------------------------------------------------------

TCheckNewVersionThread::TCheckNewVersionThread(QObject* parent) : QThread(parent) {
    // The object frees itself after run() ends, so whoever started it must not use the pointer
    // later on.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TCheckNewVersionThread::run() {
    NewVersion = false;
    {
        // The manager is made inside run() so that it belongs to the worker thread; the thread
        // object itself belongs to the thread that created it.
        QNetworkAccessManager client;
        QNetworkReply* reply = client.get(Request(URL));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The reply needs an event loop to make progress. If it had already finished, the signal
        // to quit would not come again and the loop would not end.
        if (!reply->isFinished())
            loop.exec();
        if (reply->error() != QNetworkReply::NoError) {
            ErrorText = reply->errorString();
        } else {
            Page = QString::fromUtf8(reply->readAll());
            // After a failed fetch OnCheck is not called, so NewVersion stays false and OnDone
            // still runs.
            if (OnCheck)
                OnCheck(this, NewVersion);
        }
        delete reply;
    }
    OnMainThread([this] {
        if (OnDone)
            OnDone(this);
    });
}

TDownloadThread::TDownloadThread(QObject* parent) : QThread(parent) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TDownloadThread::run() {
    ErrorText.clear();
    {
        // The file takes its name only when it is complete: a failed download leaves
        // whatever was there before.
        TSafeFileWriter out(FileName);
        if (!out.Open()) {
            ErrorText = out.ErrorString();
        } else {
            QNetworkAccessManager client;
            QNetworkReply* reply = client.get(Request(URL));
            bool writeFailed = false;
            auto save = [&] {
                // Once a write has failed nothing more is written. abort() makes the reply finish,
                // which ends the loop below.
                if (!writeFailed && !out.Write(reply->readAll())) {
                    writeFailed = true;
                    reply->abort();
                }
            };
            // The reply is the context object because it lives in the worker thread, so the slot
            // runs here. With the thread object as context the call would be queued to the thread
            // that owns it.
            connect(reply, &QNetworkReply::readyRead, reply, save);
            connect(reply, &QNetworkReply::downloadProgress, reply,
                    [this](qint64 done, qint64 total) {
                        Progress = done;
                        ProgressMax = total;
                        // The worker waits while OnProgress runs, so Progress and ProgressMax do
                        // not change while it reads them.
                        OnMainThread([this] {
                            if (OnProgress)
                                OnProgress(this);
                        });
                    });
            QEventLoop loop;
            connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            if (!reply->isFinished())
                loop.exec();
            // Takes whatever arrived after the last readyRead; it must come before the error
            // checks, as this write can fail too.
            save();
            // The write failure is asked about first, since the abort it caused also leaves an
            // error in the reply that would hide the real reason. Commit is reached only when both
            // writing and transfer succeeded.
            if (writeFailed)
                ErrorText = out.ErrorString();
            else if (reply->error() != QNetworkReply::NoError)
                ErrorText = reply->errorString();
            else if (!out.Commit())
                ErrorText = out.ErrorString();
            if (!ErrorText.isEmpty())
                out.Cancel();
            delete reply;
        }
    }
    // This stands outside the block above, so the writer is already closed down when OnDone opens
    // the file.
    OnMainThread([this] {
        if (OnDone)
            OnDone(this);
    });
}

// --- The designer's side ------------------------------------------------------------------

bool VersionChecked(const QString& page, const QString& ownVersion) {
    const qsizetype start = page.indexOf(VersionMarker);
    if (start < 0)
        return false;
    const qsizetype from = start + VersionMarker.size();
    const qsizetype end = page.indexOf(QLatin1Char(')'), from);
    if (end < 0)
        return false;
    return page.mid(from, end - from) != ownVersion;
}

QString DesignerVersion() {
    return QStringLiteral(OF_VERSION_TEXT);
}

QString VersionPageAddress() {
    return ReadIniString(SettingsIni(), QStringLiteral("Settings"), QStringLiteral("VersionPage"),
                         ProductWebPage());
}

QString DownloadAddress() {
    return ReadIniString(SettingsIni(), QStringLiteral("Settings"),
                         QStringLiteral("DownloadAddress"),
                         ProductWebPage() + QStringLiteral("OrvaneFlow.zip"));
}

TNewVersionBand::TNewVersionBand(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("pNewVersion"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    setPalette(palette);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 3, 3);
    imgNewVersion = new QLabel(this);
    imgNewVersion->setObjectName(QStringLiteral("imgNewVersion"));
    imgNewVersion->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16));
    lblNewVersion =
        new QLabel(QStringLiteral("New version available. Click here to download."), this);
    lblNewVersion->setObjectName(QStringLiteral("lblNewVersion"));
    QPalette navy = lblNewVersion->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    lblNewVersion->setPalette(navy);
    lblNewVersion->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release.
    lblNewVersion->installEventFilter(this);
    pbDownload = new QProgressBar(this);
    pbDownload->setObjectName(QStringLiteral("pbDownload"));
    pbDownload->setVisible(false);
    btnClose = new QToolButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoRaise(true);
    btnClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    // Closing only hides the band; a running download goes on.
    connect(btnClose, &QToolButton::clicked, this, &QWidget::hide);
    layout->addWidget(imgNewVersion);
    layout->addWidget(lblNewVersion);
    layout->addWidget(pbDownload, 1);
    layout->addStretch(0);
    layout->addWidget(btnClose);
    setVisible(false);
}

bool TNewVersionBand::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblNewVersion && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lblNewVersionClick();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TNewVersionBand::StartCheck(const QString& pageAddress, const QString& ownVersion) {
    if (pageAddress.isEmpty())
        return;
    auto* thread = new TCheckNewVersionThread();
    thread->URL = pageAddress;
    // ownVersion is captured by value because the check runs after StartCheck has returned.
    thread->OnCheck = [ownVersion](TCheckNewVersionThread* t, bool& newVersion) {
        newVersion = VersionChecked(t->Page, ownVersion);
    };
    // The thread outlives nothing it does not guard: the band may be gone when it ends.
    QPointer<TNewVersionBand> band(this);
    thread->OnDone = [band](TCheckNewVersionThread* t) {
        // OnDone runs on the main thread, where widgets are destroyed, so the band cannot vanish
        // between this test and the call.
        if (band && t->NewVersion)
            band->show();
    };
    thread->start();
}

void TNewVersionBand::lblNewVersionClick() {
    QFileDialog dialog(window());
    dialog.setObjectName(QStringLiteral("SaveZipDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(TranslateText(QStringLiteral("Zip files (*.zip)")));
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    StartDownload(dialog.selectedFiles().first());
}

void TNewVersionBand::StartDownload(const QString& fileName, const QString& downloadAddress) {
    if (downloadAddress.isEmpty())
        return;
    lblNewVersion->setText(TranslateText(QStringLiteral("Downloading...")));
    auto* thread = new TDownloadThread();
    thread->URL = downloadAddress;
    thread->FileName = fileName;
    QPointer<TNewVersionBand> band(this);
    thread->OnProgress = [band](TDownloadThread* t) {
        if (!band)
            return;
        // The bar counts in kilobytes when bytes would not fit it.
        const bool large = t->ProgressMax > INT_MAX;
        // An unknown size is reported as -1 and becomes 0; a bar with a range of 0 to 0 shows
        // itself as busy.
        const qint64 max = t->ProgressMax > 0 ? t->ProgressMax : 0;
        // A total of 3221225472 bytes is above INT_MAX and becomes 3145728 kilobytes. The maximum
        // is set before the value because the bar ignores a value outside its range.
        band->pbDownload->setMaximum(int(large ? max / 1024 : max));
        band->pbDownload->setValue(int(large ? t->Progress / 1024 : qMin(t->Progress, max)));
        band->pbDownload->setVisible(true);
    };
    thread->OnDone = [band](TDownloadThread* t) {
        if (!band || !t->ErrorText.isEmpty())
            return;
        band->pbDownload->setVisible(false);
        band->hide();
        ShellOpen(t->FileName, QString(), nullptr);
    };
    thread->start();
}
