#pragma once

// The classes a stored file can name: every streamable class is known by its class name so
// that the reader can create it, and every action class is also listed in the action
// registry, sorted by caption, from which the designer offers new actions and through which
// the project script learns the action classes.

#include <QList>
#include <QString>

#include <functional>

class QMetaObject;
class QObject;
class TComponent;
class TFlowAction;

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

// An entry of the action registry.
class TRegisteredFlowAction {
public:
    TRegisteredFlowAction(const QMetaObject* actionClass, TComponentFactory create)
        : ActionClass(actionClass), m_create(std::move(create)) {}
    const QMetaObject* ActionClass;
    TFlowAction* Create() const;

private:
    TComponentFactory m_create;
};

// The process-wide list of action captions, sorted ignoring case (locale-aware), each with
// its entry. Filled once at start-up, read-only afterwards.
class TActionRegistry {
public:
    int Count() const { return int(m_entries.size()); }
    QString Caption(int index) const { return m_entries.at(index).first; }
    const TRegisteredFlowAction* Entry(int index) const { return m_entries.at(index).second; }
    // -1 when no entry has this caption (ignoring case).
    int IndexOf(const QString& caption) const;
    // False, and nothing added, when the caption is already present.
    bool Add(const QString& caption, const TRegisteredFlowAction* entry);

private:
    QList<QPair<QString, const TRegisteredFlowAction*>> m_entries; // entries live for the process
};

TActionRegistry& ActionRegistry();

// Registers the class by name and adds its caption (as its instance answers it now) to the
// action registry; a caption already present leaves the class out of the registry silently.
void RegisterAction(const QMetaObject* actionClass, TComponentFactory create);
template <class T> void RegisterAction() {
    RegisterAction(&T::staticMetaObject,
                   [](QObject* owner) -> TComponent* { return new T(owner); });
}

// The start-up registration of every action class in its fixed order, with the connection
// kinds and the picture kinds at their places. Later calls do nothing.
void RegisterActions();
// The database connection kinds in their fixed order.
void RegisterConnections();
