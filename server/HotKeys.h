#pragma once

// System-wide hot keys as the server's quick-run key uses them: a text such as "Ctrl+Alt+S"
// names a value (modifiers in the high word, the key in the low word), and a service
// registers values and reports their presses.

#include <QString>

#include <functional>

enum THotKeyModifier : quint32 { hkAlt = 1, hkControl = 2, hkShift = 4, hkWin = 8 };

// The value of a hot-key text: modifiers Ctrl, Alt, Shift and Win (ignoring case, joined with
// "+") and one key: a letter, a digit or F1 to F24. 0 when the text names no hot key.
quint32 TextToHotKey(const QString& text);
// The text of a value, in the order Ctrl, Alt, Shift, Win; empty for 0.
QString HotKeyToText(quint32 value);

class IHotKeyService {
public:
    virtual ~IHotKeyService() = default;
    // True when no other program holds the combination.
    virtual bool IsFree(quint32 value) = 0;
    virtual bool Register(quint32 value) = 0;
    virtual void Unregister(quint32 value) = 0;
    // Called on the main thread with the value of a registered combination that was pressed.
    std::function<void(quint32)> OnPressed;
};
