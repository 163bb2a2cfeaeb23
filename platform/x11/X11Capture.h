#pragma once

// Pictures of the X screen, where Windows copies from the desktop's device context: the
// screen's size, the window that has the focus with its outer rectangle, and the pixels of a
// rectangle of the screen.

#include "X11Desktop.h"

#include <QByteArray>
#include <QRect>

struct TScreenPixels {
    int Width = 0;
    int Height = 0;
    // Rows top first, one 32-bit 0xffRRGGBB value a pixel (QImage's RGB32); parts of the
    // rectangle outside the screen are black.
    QByteArray Pixels;
};

class TX11Screen {
public:
    // Opens the display $DISPLAY names; raises EX11Error when there is none.
    TX11Screen();
    ~TX11Screen();
    TX11Screen(const TX11Screen&) = delete;
    TX11Screen& operator=(const TX11Screen&) = delete;

    // The default screen's rectangle, at (0, 0).
    QRect ScreenRect() const;
    // The window that is active (the window manager's _NET_ACTIVE_WINDOW, else the one with
    // the keyboard focus); 0 when there is none.
    quint32 ActiveWindow() const;
    // The process that shows the window (_NET_WM_PID); -1 when it does not say.
    qint64 WindowProcess(quint32 window) const;
    // The window's rectangle on the screen with the window manager's frame around it.
    QRect OuterRect(quint32 window) const;
    TScreenPixels Grab(const QRect& rect) const;

private:
    _XDisplay* m_display = nullptr;
};
