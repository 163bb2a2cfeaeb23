#pragma once

// The action registry: every action class is listed by caption, sorted ignoring case, from
// which the designer offers new actions and through which the project script learns the
// action classes. Each library of actions registers its own classes at start-up; the
// registry keeps one fixed order of all action classes, so that which class owns a caption
// shared by two never depends on which library registered first.

#include "stream/qzClassRegistry.h"

#include <QList>
#include <QPair>
#include <QString>

class TFlowAction;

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
    // Adds the caption; when it is already present, the class that stands earlier in the
    // fixed order keeps it (between two classes outside the order, the first added). False
    // when the entry was left out.
    bool Add(const QString& caption, const TRegisteredFlowAction* entry);

private:
    QList<QPair<QString, const TRegisteredFlowAction*>> m_entries; // entries live for the process
};

TActionRegistry& ActionRegistry();

// The place of an action class in the fixed order of every action class of the system
// (class names compare exactly); classes outside it come after all others.
int ActionClassRank(const char* className);

// Registers the class by name and adds its caption (as its instance answers it now) to the
// action registry; a caption already owned by a class earlier in the fixed order leaves the
// class out of the registry silently.
void RegisterAction(const QMetaObject* actionClass, TComponentFactory create);
template <class T> void RegisterAction() {
    RegisterAction(&T::staticMetaObject,
                   [](QObject* owner) -> TComponent* { return new T(owner); });
}
