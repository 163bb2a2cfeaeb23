#include "X11HotKeys.h"

#include "KeyText.h"
#include "X11Desktop.h"

#include <QSocketNotifier>
#include <QStringList>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

enum : quint32 { hkShift = 1, hkCtrl = 2, hkAlt = 4, hkWin = 8 };
constexpr int ModifierShift = 24;
constexpr quint32 KeyBits = 0xFFFFFF;
// Keysyms of Unicode characters keep their code point below this marker.
constexpr quint32 UnicodeMarker = 0x800000;

quint32 KeySymOfKeyText(const QString& key) {
    if (key.size() == 1)
        return KeySymOfChar(key.at(0).toLower());
    if (const quint32 named = KeySymOfName(key))
        return named;
    return quint32(XStringToKeysym(key.toLatin1().constData()));
}

quint32 KeySymOfValue(quint32 value) {
    const quint32 code = value & KeyBits;
    return code & UnicodeMarker ? 0x01000000 | (code & ~UnicodeMarker) : code;
}

// Lock and NumLock change nothing about a hot key: each combination is grabbed with and
// without them.
const unsigned int IgnoredModifiers[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned int HotKeyModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

bool g_grabFailed = false;
int NoteGrabError(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess)
        g_grabFailed = true;
    return 0;
}

} // namespace

quint32 HotKeyValueOfText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('+'));
    quint32 modifiers = 0;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QString name = parts.at(i).trimmed().toLower();
        if (name == QLatin1String("ctrl") || name == QLatin1String("control"))
            modifiers |= hkCtrl;
        else if (name == QLatin1String("alt"))
            modifiers |= hkAlt;
        else if (name == QLatin1String("shift"))
            modifiers |= hkShift;
        else if (name == QLatin1String("win"))
            modifiers |= hkWin;
        else
            return 0;
    }
    const QString key = parts.last().trimmed();
    if (key.isEmpty())
        return 0;
    const quint32 keySym = KeySymOfKeyText(key);
    quint32 code = 0;
    if (keySym == 0 || keySym == NoSymbol)
        return 0;
    if (keySym < UnicodeMarker)
        code = keySym;
    else if ((keySym & 0xFF000000) == 0x01000000)
        code = UnicodeMarker | (keySym & 0xFFFFFF);
    else
        return 0;
    return modifiers << ModifierShift | code;
}

TX11HotKeys::TX11HotKeys(QObject* parent) : QObject(parent) {
    if (qEnvironmentVariable("DISPLAY").isEmpty())
        throw EX11Error(QStringLiteral("No X display: DISPLAY is not set."));
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        throw EX11Error(
            QStringLiteral("Cannot open the X display %1.").arg(qEnvironmentVariable("DISPLAY")));
    m_notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TX11HotKeys::ReadEvents);
}

TX11HotKeys::~TX11HotKeys() {
    m_notifier.reset();
    // Closing the connection releases its grabs.
    XCloseDisplay(m_display);
}

void TX11HotKeys::Grab(const TGrab& grab, bool on) {
    const Window root = DefaultRootWindow(m_display);
    for (unsigned int extra : IgnoredModifiers) {
        if (on)
            XGrabKey(m_display, grab.KeyCode, grab.Modifiers | extra, root, False, GrabModeAsync,
                     GrabModeAsync);
        else
            XUngrabKey(m_display, grab.KeyCode, grab.Modifiers | extra, root);
    }
}

bool TX11HotKeys::Register(quint32 value) {
    if (value == 0 || m_grabs.contains(value))
        return value != 0;
    TGrab grab;
    grab.KeyCode = XKeysymToKeycode(m_display, KeySymOfValue(value));
    if (grab.KeyCode == 0)
        return false;
    const quint32 modifiers = value >> ModifierShift;
    if (modifiers & hkShift)
        grab.Modifiers |= ShiftMask;
    if (modifiers & hkCtrl)
        grab.Modifiers |= ControlMask;
    if (modifiers & hkAlt)
        grab.Modifiers |= Mod1Mask;
    if (modifiers & hkWin)
        grab.Modifiers |= Mod4Mask;
    // A combination another program grabbed answers BadAccess, which only a round trip shows.
    XSync(m_display, False);
    g_grabFailed = false;
    auto* previous = XSetErrorHandler(NoteGrabError);
    Grab(grab, true);
    XSync(m_display, False);
    const bool failed = g_grabFailed;
    if (failed) {
        Grab(grab, false);
        XSync(m_display, False);
    }
    XSetErrorHandler(previous);
    if (failed)
        return false;
    m_grabs.insert(value, grab);
    return true;
}

void TX11HotKeys::Unregister(quint32 value) {
    const auto it = m_grabs.find(value);
    if (it == m_grabs.end())
        return;
    Grab(it.value(), false);
    XFlush(m_display);
    m_grabs.erase(it);
}

void TX11HotKeys::ReadEvents() {
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != KeyPress)
            continue;
        const unsigned int state = event.xkey.state & HotKeyModifiers;
        for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it)
            if (it->KeyCode == int(event.xkey.keycode) && it->Modifiers == state) {
                Q_EMIT Pressed(it.key());
                break;
            }
    }
}
