#pragma once

// System-wide hot keys through key grabs on the X root window, where Windows registers hot
// keys: a grabbed combination reaches only this program, whatever window has the focus. A
// hot key is a text such as "Ctrl+Alt+H" (modifiers Ctrl, Alt, Shift and Win, then one key)
// and is known by its value.

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

struct _XDisplay;
class QSocketNotifier;

// The value of a hot-key text; 0 when the text is no hot key (no key, or an unknown modifier
// or key name).
quint32 HotKeyValueOfText(const QString& text);

class TX11HotKeys : public QObject {
    Q_OBJECT
public:
    // Opens the display $DISPLAY names; raises EX11Error when there is none.
    explicit TX11HotKeys(QObject* parent = nullptr);
    ~TX11HotKeys() override;

    // Grabs the combination; False when the value is 0, its key is not on the keyboard, or
    // another program holds it.
    bool Register(quint32 value);
    void Unregister(quint32 value);

Q_SIGNALS:
    void Pressed(quint32 value);

private:
    struct TGrab {
        int KeyCode = 0;
        unsigned int Modifiers = 0;
    };
    void ReadEvents();
    void Grab(const TGrab& grab, bool on);

    _XDisplay* m_display = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<quint32, TGrab> m_grabs;
};
