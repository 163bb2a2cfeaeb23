/*
 * Passes key registrations to an X11 grab object and its presses to OnPressed, and tests whether a
 * combination is free by a short-lived grab.
 */
#include "HotKeys.h"

#include "platform/x11/X11HotKeys.h"

TX11HotKeyService::TX11HotKeyService() : m_keys(std::make_unique<TX11HotKeys>()) {
    QObject::connect(m_keys.get(), &TX11HotKeys::Pressed, [this](quint32 value) {
        // Calling an unset std::function would throw, so presses without a handler are dropped.
        if (OnPressed)
            OnPressed(value);
    });
}

TX11HotKeyService::~TX11HotKeyService() = default;

bool HotKeyIsFree(quint32 value) {
    TX11HotKeys probe; // closing its connection lets its grab go
    return probe.Register(value);
}

bool TX11HotKeyService::IsFree(quint32 value) {
    return HotKeyIsFree(value);
}

bool TX11HotKeyService::Register(quint32 value) {
    return m_keys->Register(value);
}

void TX11HotKeyService::Unregister(quint32 value) {
    m_keys->Unregister(value);
}
