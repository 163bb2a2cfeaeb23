#pragma once

// The history database: every finished run of a project with History set is recorded in
// "OVLog.sqlite" (folder "OrvaneFlow" of the common application-data folder) that all flow
// programs share. Times are stored as ISO 8601 local-time text so that they sort in time
// order.

#include "FlowTypes.h"

#include <QList>
#include <QString>

class QMutex;
class TFlowProject;
class TSQLiteDatabase;
struct TFlowMessage;

// The shared database file: <common application data>/OrvaneFlow/OVLog.sqlite.
QString HistoryDatabaseFileName();

// Opens the database, creating its folder, the file and the tables "Projects", "History"
// and "Triggers" when they are missing (no installer makes them here).
void OpenHistoryDatabase(TSQLiteDatabase& db, const QString& fileName);

// The Id of the project's "Projects" row (ProjectName = the project's FileName); with
// addIfMissing a missing row is added, without it the answer is 0. Lookup and insert run in
// one write transaction, so two first runs at the same moment add one row.
int GetProjectId(TSQLiteDatabase& db, const QString& projectName, bool addIfMissing);
int GetProjectId(const TFlowProject& project, bool addIfMissing);

// The "Log" column: one line per message, prefixed "[OK]", "[Error]" or "[Info]", each
// ended by CR LF.
QString HistoryLogText(const QList<TFlowMessage>& messages);

// The process-wide lock around history inserts.
QMutex& HistoryLock();

// Records one run (nothing when the project's History is off); raises on failure.
void WriteHistory(TFlowProject& project, TRunResult result);

// The run thread's step: WriteHistory, a failure shown as "WriteLog error: " and the
// message in an error box in the host's main thread. Never raises.
void WriteHistoryReporting(TFlowProject& project, TRunResult result);
