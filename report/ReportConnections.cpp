#include "ReportConnections.h"

#include "ConnectionUniInterbase.h"
#include "ConnectionUniMSSQL.h"
#include "ConnectionUniMySQL.h"
#include "ConnectionUniOracle.h"
#include "ConnectionUniPostgre.h"
#include "ConnectionUniSQLite.h"
#include "ConnectionXML2.h"
#include "ReportCodedKinds.h"
#include "connections/ConnectionMDBXLS.h"
#include "connections/ConnectionTXT.h"

#include <QDir>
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

// A class name without its namespace: the report's own kinds carry the flow programs' names.
QString WithoutNamespace(const QMetaObject& meta) {
    const QString name = QLatin1String(meta.className());
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

template <class T> void RegisterShared() {
    RegisterReportConnectionClass(WithoutNamespace(T::staticMetaObject),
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

QString ReportConnectionClassName(const TConnection& connection) {
    return WithoutNamespace(*connection.metaObject());
}

void RegisterReportConnections() {
    // The report's own kinds stand between the ones it shares with the flow programs, in the
    // order templates have always listed them; its ADO and Absolute Database kinds code what
    // they store with the report coder, and its XML kind keeps its tables where UseMemory says.
    RegisterShared<TConnectionMDBXLS>();
    RegisterShared<Report::TConnectionADO>();
    // The BDE kind is never registered: its engine is never present here.
    RegisterShared<TConnectionTXT>();
    RegisterShared<Report::TConnectionMySQL>();
    RegisterShared<Report::TConnectionSQLite>();
    RegisterShared<Report::TConnectionInterbase>();
    RegisterShared<Report::TConnectionXML>();
    RegisterShared<Report::TConnectionABS>();
    RegisterShared<Report::TConnectionMSSQL>();
    RegisterShared<Report::TConnectionOracle>();
    RegisterShared<Report::TConnectionPostgre>();
}

QString ReportFileName(TConnection& connection, const QString& name) {
    const QString expanded = connection.ModifyString(name);
    if (expanded.isEmpty() || expanded == QLatin1String(":memory:") ||
        QDir::isAbsolutePath(expanded))
        return expanded;
    const QString macro = QStringLiteral("%ReportFolder%");
    const QString folder = connection.ModifyString(macro);
    // A connection outside any report has no template folder to go by.
    if (folder == macro)
        return expanded;
    return QDir::cleanPath(QDir(folder).filePath(expanded));
}
