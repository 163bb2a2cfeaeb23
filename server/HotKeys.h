#pragma once

// The quick-run hot key's service: registers system-wide key combinations (values of
// HotKeyValueOfText) and reports their presses. The window takes it from its host, so tests
// give it a fake and the program the X11 key grabs.

#include <QtGlobal>

#include <functional>
#include <memory>

class TX11HotKeys;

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

// True when no other program holds the combination on the display $DISPLAY names (a grab of
// our own, let go at once); raises EX11Error when there is no display.
bool HotKeyIsFree(quint32 value);

// The hot keys as X11 key grabs on the display $DISPLAY names.
class TX11HotKeyService : public IHotKeyService {
public:
    // Raises EX11Error when there is no display.
    TX11HotKeyService();
    ~TX11HotKeyService() override;
    // Tries the grab on a connection of its own: another program's grab refuses it.
    bool IsFree(quint32 value) override;
    bool Register(quint32 value) override;
    void Unregister(quint32 value) override;

private:
    std::unique_ptr<TX11HotKeys> m_keys;
};
