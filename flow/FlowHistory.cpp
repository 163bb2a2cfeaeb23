#include "FlowHistory.h"

#include "FlowProject.h"
#include "core/qzFileUtils.h"
#include "core/qzInteraction.h"
#include "core/qzSQLite.h"
#include "core/qzTranslate.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {
// Writers of other threads and programs hold the file briefly; wait for them.
constexpr int BusyTimeoutMs = 10000;
} // namespace

QString HistoryDatabaseFileName() {
    return GetCommonAppDataPath(QStringLiteral("OrvaneFlow")) + QStringLiteral("OVLog.sqlite");
}

void OpenHistoryDatabase(TSQLiteDatabase& db, const QString& fileName) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    db.Open(fileName, true);
    // Run logs may hold anything a project handled: the user's alone (journal files take
    // the database's mode).
    MakeFilePrivate(fileName);
    db.SetBusyTimeout(BusyTimeoutMs);
    db.Execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS Projects ("
        "Id INTEGER PRIMARY KEY AUTOINCREMENT, ProjectName TEXT);"
        "CREATE TABLE IF NOT EXISTS History ("
        "Id INTEGER PRIMARY KEY AUTOINCREMENT, Project INTEGER, TriggeredBy TEXT, "
        "StartTime TEXT, EndTime TEXT, Status INTEGER, Log TEXT);"
        "CREATE TABLE IF NOT EXISTS Triggers (Trigger TEXT, VarName TEXT, VarValue TEXT);"));
}

int GetProjectId(TSQLiteDatabase& db, const QString& projectName, bool addIfMissing) {
    auto select = [&]() {
        TSQLiteStatement query(
            db, QStringLiteral("SELECT Id FROM Projects WHERE ProjectName = :ProjectName"));
        query.Bind(QStringLiteral(":ProjectName"), Variant(projectName));
        return query.Step() ? query.Column(0).ToInt() : 0;
    };
    if (!addIfMissing)
        return select();
    // The write lock is taken before the lookup, so no other connection can add the same
    // project between the lookup and the insert.
    TSQLiteTransaction transaction(db, true);
    int id = select();
    if (id == 0) {
        TSQLiteStatement insert(
            db, QStringLiteral("INSERT INTO Projects (ProjectName) VALUES (:ProjectName)"));
        insert.Bind(QStringLiteral(":ProjectName"), Variant(projectName));
        insert.Step();
        id = select();
    }
    transaction.Commit();
    return id;
}

int GetProjectId(const TFlowProject& project, bool addIfMissing) {
    TSQLiteDatabase db;
    OpenHistoryDatabase(db, HistoryDatabaseFileName());
    return GetProjectId(db, project.FileName(), addIfMissing);
}

namespace {

// Control characters as "\xHH": a NUL cuts the record for readers that take it as a C string,
// and the others garble it. Tabs and line breaks stay as they are.
QString ShownEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n') || u == 0x7F)
            out += QStringLiteral("\\x") +
                   QString::number(int(u), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace

QString HistoryLogText(const QList<TFlowMessage>& messages) {
    QString text;
    for (const TFlowMessage& message : messages) {
        switch (message.Type) {
        case mtOk:
        case mtActionExecuted:
            text += QStringLiteral("[OK]");
            break;
        case mtError:
        case mtActionError:
            text += QStringLiteral("[Error]");
            break;
        case mtInfo:
            text += QStringLiteral("[Info]");
            break;
        }
        text += ShownEscaped(message.Text) + QStringLiteral("\r\n");
    }
    return text;
}

QMutex& HistoryLock() {
    static QMutex lock;
    return lock;
}

void WriteHistory(TFlowProject& project, TRunResult result) {
    if (!project.History())
        return;
    TSQLiteDatabase db;
    OpenHistoryDatabase(db, HistoryDatabaseFileName());
    const int id = GetProjectId(db, project.FileName(), true);

    QMutexLocker lock(&HistoryLock());
    TSQLiteStatement insert(
        db, QStringLiteral("INSERT INTO History (Project,TriggeredBy,StartTime,EndTime,Status,Log) "
                           "VALUES (:Project,:TriggeredBy,:StartTime,:EndTime,:Status,:Log)"));
    insert.Bind(QStringLiteral(":Project"), Variant(id));
    insert.Bind(QStringLiteral(":TriggeredBy"), Variant(project.TriggeredBy()));
    insert.Bind(QStringLiteral(":StartTime"), Variant::FromDateTime(project.StartTime()));
    insert.Bind(QStringLiteral(":EndTime"), Variant::FromDateTime(project.EndTime()));
    insert.Bind(QStringLiteral(":Status"), Variant(int(result)));
    insert.Bind(QStringLiteral(":Log"),
                Variant(project.WriteLog() ? HistoryLogText(project.Messages()) : QString()));
    insert.Step();
}

void WriteHistoryReporting(TFlowProject& project, TRunResult result) {
    QString error;
    try {
        WriteHistory(project, result);
        return;
    } catch (const Exception& e) {
        error = e.Message();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    try {
        const QString text = TranslateText(QStringLiteral("WriteLog error: ")) + error;
        RunInMainThread([&text]() { ShowError(text); });
    } catch (...) {
        // The box is a courtesy; the run's end must go on whatever the host does with it.
    }
}
