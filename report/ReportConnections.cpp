#include "ReportConnections.h"

#include "connections/ConnectionABS.h"
#include "connections/ConnectionADO.h"
#include "connections/ConnectionMDBXLS.h"
#include "connections/ConnectionTXT.h"
#include "connections/ConnectionXML.h"

#include <QHash>

namespace {

struct TReportKinds {
    QStringList names;
    QHash<QString, TReportConnectionFactory> factories; // by upper-case name
};

TReportKinds& Kinds() {
    static TReportKinds kinds;
    return kinds;
}

template <class T> void RegisterShared() {
    RegisterReportConnectionClass(QLatin1String(T::staticMetaObject.className()),
                                  [](QObject* owner) -> TConnection* { return new T(owner); });
}

} // namespace

void RegisterReportConnectionClass(const QString& className, TReportConnectionFactory create) {
    TReportKinds& kinds = Kinds();
    if (!kinds.factories.contains(className.toUpper()))
        kinds.names << className;
    kinds.factories.insert(className.toUpper(), std::move(create));
}

const QStringList& ReportConnectionKinds() {
    return Kinds().names;
}

TConnection* CreateReportConnection(const QString& className, QObject* owner) {
    const TReportConnectionFactory create = Kinds().factories.value(className.toUpper());
    if (!create)
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(className));
    return create(owner);
}

void RegisterReportConnections() {
    // The kinds the report shares with the flow programs; the report's own server kinds
    // come in between, in the order templates have always listed them.
    RegisterShared<TConnectionMDBXLS>();
    RegisterShared<TConnectionADO>();
    // The BDE kind is never registered: its engine is never present here.
    RegisterShared<TConnectionTXT>();
    RegisterShared<TConnectionXML>();
    RegisterShared<TConnectionABS>();
}
