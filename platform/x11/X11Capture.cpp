#include "X11Capture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace {

int PassOverXErrors(Display*, XErrorEvent*) {
    return 0;
}

// The first `count` 32-bit values of a window property (XA_CARDINAL or XA_WINDOW); empty when
// the window does not have it.
QList<unsigned long> Property(Display* d, Window w, const char* name, Atom type, long count) {
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    QList<unsigned long> values;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, count, False, type, &actualType,
                           &format, &items, &after, &data) == Success &&
        data) {
        if (actualType == type && format == 32)
            for (unsigned long i = 0; i < items; ++i)
                values << reinterpret_cast<unsigned long*>(data)[i];
        XFree(data);
    }
    return values;
}

// Where a mask's lowest bit is and how many bits it has, to pull a channel out of a pixel.
struct TChannel {
    int Shift = 0;
    unsigned long Max = 0;
    explicit TChannel(unsigned long mask) {
        if (!mask)
            return;
        while (!(mask & 1)) {
            mask >>= 1;
            ++Shift;
        }
        Max = mask;
    }
    int Value(unsigned long pixel) const {
        return Max ? int((((pixel >> Shift) & Max) * 255 + Max / 2) / Max) : 0;
    }
};

} // namespace

TX11Screen::TX11Screen() {
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        throw EX11Error(QStringLiteral("No X display: DISPLAY is not set."));
    // Xlib's default handler would end the process when a window goes away while it is read.
    XSetErrorHandler(PassOverXErrors);
    m_display = XOpenDisplay(name.constData());
    if (!m_display)
        throw EX11Error(
            QStringLiteral("Cannot open the X display \"%1\".").arg(QString::fromLocal8Bit(name)));
}

TX11Screen::~TX11Screen() {
    if (m_display)
        XCloseDisplay(m_display);
}

QRect TX11Screen::ScreenRect() const {
    const int screen = DefaultScreen(m_display);
    return QRect(0, 0, DisplayWidth(m_display, screen), DisplayHeight(m_display, screen));
}

quint32 TX11Screen::ActiveWindow() const {
    const QList<unsigned long> active =
        Property(m_display, DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
    if (!active.isEmpty() && active.first() != 0)
        return quint32(active.first());
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(m_display))
        return 0;
    // The focus may rest on a child; the top-level window below the root is the one meant.
    Window window = focus;
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return quint32(window);
        window = parent;
    }
}

qint64 TX11Screen::WindowProcess(quint32 window) const {
    const QList<unsigned long> pid = Property(m_display, window, "_NET_WM_PID", XA_CARDINAL, 1);
    return pid.isEmpty() ? -1 : qint64(pid.first());
}

QRect TX11Screen::OuterRect(quint32 window) const {
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(m_display, window, &attributes))
        return QRect();
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    QRect rect(x - attributes.border_width, y - attributes.border_width,
               attributes.width + 2 * attributes.border_width,
               attributes.height + 2 * attributes.border_width);
    // left, right, top, bottom
    const QList<unsigned long> frame =
        Property(m_display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (frame.size() == 4)
        rect.adjust(-int(frame[0]), -int(frame[2]), int(frame[1]), int(frame[3]));
    return rect;
}

TScreenPixels TX11Screen::Grab(const QRect& rect) const {
    TScreenPixels out;
    out.Width = qMax(0, rect.width());
    out.Height = qMax(0, rect.height());
    out.Pixels = QByteArray(qsizetype(out.Width) * out.Height * 4, '\0');
    auto* pixels = reinterpret_cast<quint32*>(out.Pixels.data());
    std::fill(pixels, pixels + qsizetype(out.Width) * out.Height, 0xff000000u);
    const QRect visible = rect.intersected(ScreenRect());
    if (visible.isEmpty())
        return out;
    XImage* image =
        XGetImage(m_display, DefaultRootWindow(m_display), visible.x(), visible.y(),
                  unsigned(visible.width()), unsigned(visible.height()), AllPlanes, ZPixmap);
    if (!image)
        throw EX11Error(QStringLiteral("The X display did not give the screen's pixels."));
    const TChannel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 &&
                        image->green_mask == 0xff00 && image->blue_mask == 0xff &&
                        image->byte_order == LSBFirst;
    for (int y = 0; y < visible.height(); ++y) {
        quint32* row =
            pixels + qsizetype(visible.y() - rect.y() + y) * out.Width + (visible.x() - rect.x());
        if (direct) {
            const auto* src = reinterpret_cast<const quint32*>(
                image->data + qsizetype(y) * image->bytes_per_line);
            for (int x = 0; x < visible.width(); ++x)
                row[x] = 0xff000000u | src[x];
            continue;
        }
        for (int x = 0; x < visible.width(); ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            row[x] = 0xff000000u | quint32(red.Value(p)) << 16 | quint32(green.Value(p)) << 8 |
                     quint32(blue.Value(p));
        }
    }
    XDestroyImage(image);
    return out;
}
