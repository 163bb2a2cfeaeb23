/*
 * Execute turns the chosen capture mode into a rectangle on the X11 screen, grabs it, copies the
 * pixels into a QImage and writes that, encoded for the destination. In the active-window mode the
 * program's own windows may have to step aside first, which a scope object does and undoes through
 * the project's Synchronize. That object lives until Execute ends, so the windows come back after
 * the file is written or after an exception.
 */
#include "ActionCaptureImage.h"

#include "PictureFiles.h"
#include "flow/actions/ActionCommon.h"
#include "platform/x11/X11Capture.h"

#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QWindow>

#include <cstring>
#include <unistd.h>

namespace {

// This program's visible windows, minimised while the window behind them is taken and put
// back afterwards (in the main thread, however the capture ends).
class TMinimisedWindows {
public:
    explicit TMinimisedWindows(TFlowProject* project) : m_project(project) {}
    ~TMinimisedWindows() {
        if (m_windows.isEmpty())
            return;
        // The catch-all is needed because a destructor must not let an exception out; that would
        // end the program.
        try {
            m_project->Synchronize([this] {
                for (const QPointer<QWindow>& w : m_windows)
                    if (w)
                        w->showNormal();
            });
        } catch (...) {
            // Putting the windows back is best effort; the capture's own result stands.
        }
    }
    TMinimisedWindows(const TMinimisedWindows&) = delete;
    TMinimisedWindows& operator=(const TMinimisedWindows&) = delete;

    void Minimise() {
        m_project->Synchronize([this] {
            // Without a GUI application there are no windows to list.
            if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                return;
            for (QWindow* w : QGuiApplication::topLevelWindows())
                if (w->isVisible() && w->windowState() != Qt::WindowMinimized) {
                    m_windows << w;
                    w->showMinimized();
                }
        });
    }

private:
    TFlowProject* m_project;
    // Filled in the main thread by Minimise and read by the destructor, so both rely on
    // Synchronize returning only after its lambda has run. A QPointer reads null once its window
    // is destroyed.
    QList<QPointer<QWindow>> m_windows;
};

} // namespace

TCaptureImageAction::TCaptureImageAction(QObject* owner) : TFlowAction(owner) {}

void TCaptureImageAction::Execute() {
    TFlowProject* project = GetProject();
    const QString destination = project->ReplaceVariables(m_destination);
    const QByteArray format = CaptureFormatOf(destination);

    TX11Screen screen;
    // Declared after screen, so it is destroyed first, while the X11 object still exists.
    TMinimisedWindows minimised(project);
    QRect rect;
    switch (m_captureMode) {
    case cmScreen:
        rect = screen.ScreenRect();
        break;
    case cmActiveWindow: {
        quint32 window = screen.ActiveWindow();
        LogExecuted(this, ActionText("%d.", {qint64(window)}));
        if (window && screen.WindowProcess(window) == qint64(::getpid())) {
            // The program's own window is in front: the one behind it is meant.
            minimised.Minimise();
            // Gives the window manager a second to hide the windows and activate the next one
            // before asking again.
            QThread::msleep(1000);
            window = screen.ActiveWindow();
            LogExecuted(this, ActionText("%d.", {qint64(window)}));
        }
        if (!window)
            throw Exception(ActionText("No window is active."));
        rect = screen.OuterRect(window);
        break;
    }
    case cmArea:
        rect = QRect(m_x, m_y, m_w, m_h);
        break;
    }
    // Catches an area whose width or height was left at 0.
    if (rect.width() <= 0 || rect.height() <= 0)
        throw Exception(ActionText("Nothing to capture (%d x %d).", {rect.width(), rect.height()}));

    const TScreenPixels pixels = screen.Grab(rect);
    QImage picture(pixels.Width, pixels.Height, QImage::Format_RGB32);
    // The grabbed rows lie packed at width * 4 bytes, so row 2 of a 100-pixel-wide grab starts at
    // byte 800; qsizetype keeps the offset from overflowing an int.
    for (int y = 0; y < pixels.Height; ++y)
        std::memcpy(picture.scanLine(y),
                    pixels.Pixels.constData() + qsizetype(y) * pixels.Width * 4,
                    size_t(pixels.Width) * 4);
    WritePictureFile(destination, EncodeWithQt(picture, format, destination));
    LogExecuted(this, ActionText("%s image captured.", {m_destination}));
}

QString TCaptureImageAction::GetCaption() const {
    return QStringLiteral("Capture image");
}
QString TCaptureImageAction::GetCategory() const {
    return QStringLiteral("Images");
}
QString TCaptureImageAction::GetHint() const {
    return QStringLiteral("Capture image and save it to destination.");
}
QString TCaptureImageAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Capture image and save to %s", {m_destination})});
}

TComponent::TStoredRule TCaptureImageAction::IsStored(const char* propertyName) const {
    // The area numbers are stored only when the mode uses them. Names are compared as text, and
    // other properties follow the base class.
    static const char* const area[] = {"CaptureX", "CaptureY", "CaptureW", "CaptureH"};
    for (const char* name : area)
        if (std::strcmp(propertyName, name) == 0)
            return m_captureMode == cmArea ? TStoredRule::Yes : TStoredRule::No;
    return TFlowAction::IsStored(propertyName);
}
