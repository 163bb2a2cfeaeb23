#pragma once

// The classes a stored file can name: every streamable class is known by its class name so
// that the reader can create it. Actions, connection kinds, triggers and report classes each
// register here from their own library; the registry knows none of them.

#include <QString>

#include <functional>

class QMetaObject;
class QObject;
class TComponent;

using TComponentFactory = std::function<TComponent*(QObject* owner)>;

struct TRegisteredClass {
    const QMetaObject* Meta = nullptr;
    TComponentFactory Create;
};

// Makes a class known by its class name; a second registration of a name replaces the first.
void RegisterClass(const QMetaObject* meta, TComponentFactory create);
template <class T> void RegisterClass() {
    RegisterClass(&T::staticMetaObject, [](QObject* owner) -> TComponent* { return new T(owner); });
}
// Names compare ignoring case, as the stored files' class names do.
const TRegisteredClass* FindClass(const QString& className);
// A new object of the named class, or nullptr when the name is not registered.
TComponent* CreateComponent(const QString& className, QObject* owner);
