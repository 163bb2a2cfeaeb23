/*
 * Holds one mutex-guarded list of script declarations, where a class is recognised by its
 * meta-object's address and declaring it again replaces its properties in place.
 */
#include "FlowScriptClasses.h"

#include <QMutex>

namespace {

QMutex& Lock() {
    static QMutex lock;
    return lock;
}

QList<TActionScriptClass>& Classes() {
    static QList<TActionScriptClass> classes;
    return classes;
}

} // namespace

void DeclareActionScriptClass(const QMetaObject* meta, const QStringList& properties) {
    QMutexLocker lock(&Lock());
    for (TActionScriptClass& c : Classes())
        if (c.Meta == meta) {
            c.Properties = properties;
            return;
        }
    Classes().append({meta, properties});
}

// Returns a copy, so callers can iterate it without holding the lock.
QList<TActionScriptClass> ActionScriptClasses() {
    QMutexLocker lock(&Lock());
    return Classes();
}
