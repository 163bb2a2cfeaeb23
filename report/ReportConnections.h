#pragma once

// The connection kinds a report template can name. Templates store a kind by its class name;
// the report library's own server kinds carry the same names as the flow programs' kinds
// (TConnectionMySQL, ...) but store other settings, so the report keeps a registry of its own
// beside the flow programs' one.

#include "connections/OrvaneDatabaseConnection.h"

#include <QStringList>

#include <functional>

class QObject;

using TReportConnectionFactory = std::function<TConnection*(QObject* owner)>;

// Registers (or replaces) the kind named className.
void RegisterReportConnectionClass(const QString& className, TReportConnectionFactory create);
// Every registered kind's class name once, in registration order.
const QStringList& ReportConnectionKinds();
// A new connection of the named kind; an unknown name fails with "Class X not found".
TConnection* CreateReportConnection(const QString& className, QObject* owner = nullptr);

// The class name a template stores for a connection: its C++ class name without a namespace
// (the report's own kinds live in the namespace Report beside the flow programs' kinds).
QString ReportConnectionClassName(const TConnection& connection);

// A connection's file or folder name: its macros expanded, and a relative name taken against
// the template's folder (what %ReportFolder% stands for), so the process's current folder
// never decides which database a report reads.
QString ReportFileName(TConnection& connection, const QString& name);

// Registers the kinds a template may use, in their fixed order. Safe to call more than once.
void RegisterReportConnections();
