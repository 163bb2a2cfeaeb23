#pragma once

// The quick-run hot key's service: registers system-wide key combinations (values of
// HotKeyValueOfText) and reports their presses. The window takes it from its host, so tests
// give it a fake and the program the X11 key grabs.

#include <QtGlobal>

#include <functional>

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
