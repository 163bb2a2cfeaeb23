#include "qzClassRegistry.h"

#include <QHash>
#include <QMetaObject>
#include <QReadWriteLock>

namespace {

struct TClassRegistry {
    QReadWriteLock lock;
    QHash<QString, TRegisteredClass> byLowerName;
};

TClassRegistry& Classes() {
    static TClassRegistry registry;
    return registry;
}

} // namespace

void RegisterClass(const QMetaObject* meta, TComponentFactory create) {
    TClassRegistry& registry = Classes();
    QWriteLocker guard(&registry.lock);
    registry.byLowerName.insert(QString::fromLatin1(meta->className()).toLower(),
                                TRegisteredClass{meta, std::move(create)});
}

const TRegisteredClass* FindClass(const QString& className) {
    TClassRegistry& registry = Classes();
    QReadLocker guard(&registry.lock);
    const auto it = registry.byLowerName.constFind(className.toLower());
    // Entries are never removed, only replaced before any reading starts.
    return it == registry.byLowerName.constEnd() ? nullptr : &it.value();
}

TComponent* CreateComponent(const QString& className, QObject* owner) {
    const TRegisteredClass* entry = FindClass(className);
    return entry ? entry->Create(owner) : nullptr;
}
