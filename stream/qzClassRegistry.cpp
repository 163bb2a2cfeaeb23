#include "qzClassRegistry.h"

#include <QHash>
#include <QMetaObject>
#include <QReadWriteLock>

#include <deque>

namespace {

// Entries stay where they are made, so that a reader may keep what it found while classes
// are registered; a class registered again gets a new entry and the old one stays.
struct TClassRegistry {
    QReadWriteLock lock;
    std::deque<TRegisteredClass> entries;
    QHash<QString, const TRegisteredClass*> byLowerName;
};

TClassRegistry& Classes() {
    static TClassRegistry registry;
    return registry;
}

} // namespace

void RegisterClass(const QMetaObject* meta, TComponentFactory create) {
    TClassRegistry& registry = Classes();
    QWriteLocker guard(&registry.lock);
    registry.entries.push_back(TRegisteredClass{meta, std::move(create)});
    registry.byLowerName.insert(QString::fromLatin1(meta->className()).toLower(),
                                &registry.entries.back());
}

const TRegisteredClass* FindClass(const QString& className) {
    TClassRegistry& registry = Classes();
    QReadLocker guard(&registry.lock);
    return registry.byLowerName.value(className.toLower());
}

TComponent* CreateComponent(const QString& className, QObject* owner) {
    const TRegisteredClass* entry = FindClass(className);
    return entry ? entry->Create(owner) : nullptr;
}
