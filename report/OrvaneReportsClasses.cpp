/*
 * Runs a report's own queries and feeds their results to the report as datasets. OpenDatasets
 * makes one dataset per query and opens the query with every report variable as a parameter; a
 * later variable change reopens the open queries whose SQL uses it. Connection settings keep their
 * %ReportFolder% macro and are expanded through a hook when a connection asks for it. LOOKUP
 * borrows a query's settings and SQL but reads through a temporary connection. Results must be
 * freed before their connections, and report datasets before the queries they point to.
 */
#include "OrvaneReportsClasses.h"

#include "ReportConnections.h"
#include "stream/qzClassRegistry.h"
#include "stream/qzComponentStream.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace {

// Holds just the last report constructed. QPointer turns null when that report is destroyed, and
// an earlier report doesn't take its place.
QPointer<TOrvaneReport>& CurrentReport() {
    static QPointer<TOrvaneReport> report;
    return report;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Setting texts of a connection pass through the report's macro expansion; the report is
// looked up at each call, so a connection that outlives its report expands nothing.
TConnection::TOnModifyString ModifyStringHook(QPointer<TOrvaneReport> report) {
    // With no captured report, or one already destroyed, the current library report is used; with
    // neither, the text stays as it is.
    return [report](TConnection&, QString& text) {
        const TOrvaneReport* target = report ? report.data() : CurrentLibraryReport();
        if (target)
            target->ModifyString(text);
    };
}

// LOOKUP(table, key field, result field, key value): the result field of the row of the
// named query whose key field equals the key value, read through a connection of its own.
class TLookupFunction : public TRPNFunction {
public:
    using TRPNFunction::TRPNFunction;
    QString FunctionName() const override { return QStringLiteral("LOOKUP"); }
    QString ParamTypes() const override { return QStringLiteral("SSSA"); }
    QString Group() const override { return QStringLiteral("Database"); }
    QString ParamNames() const override {
        return QStringLiteral("lookup table;lookup key field;lookup result field;lookup key "
                              "value");
    }
    QString Description() const override {
        return QStringLiteral("Returns the value of the result field of the row whose key "
                              "field equals the key value.");
    }
    Variant Calc() override {
        auto* env = dynamic_cast<TqzReportExprEnvironment*>(Owner()->Environment());
        TOrvaneReport* report = env ? qobject_cast<TOrvaneReport*>(env->Report()) : nullptr;
        if (!report)
            report = CurrentLibraryReport();
        const QString table = m_params[0].ToString();
        if (!report)
            throw EReportError(QStringLiteral("Can't find query with name %1.").arg(table));
        const TReportQuery* query = report->Queries()->QueryByName(table);
        if (!query->Connection())
            throw EReportError(QStringLiteral("Query %1 has no connection.").arg(table));
        const QString keyField = m_params[1].ToString();
        // The kind by the name the query registered it under: a kind's class may carry
        // another name than the one templates store.
        std::unique_ptr<TConnection> connection(CreateReportConnection(query->ConnectionType()));
        // The hook must be in place before Open, which may already expand the settings: the XML
        // kind looks for its folder there.
        connection->OnModifyString = ModifyStringHook(report);
        connection->Assign(*query->Connection());
        connection->Open();
        // The parameter carries the key field's name because Find may compare the field with a
        // parameter of that name. In the XML kind, key field id and key value 7 give a condition
        // on id with :id, and 7 is bound to it.
        const TOrvaneParams params{TOrvaneParam{keyField, m_params[3]}};
        return connection->Find(query->SQLText(), keyField, m_params[2].ToString(), params);
    }
};

} // namespace

TOrvaneReport* CurrentLibraryReport() {
    return CurrentReport().data();
}

// ---------------------------------------------------------------- queries

TReportQuery::~TReportQuery() {
    // The result reads through the connection: it goes first.
    m_dataset.reset();
    m_connection.reset();
}

TOrvaneReport* TReportQuery::Report() const {
    auto* queries = qobject_cast<TReportQueries*>(Collection());
    return queries ? queries->Report() : nullptr;
}

void TReportQuery::SetConnectionType(const QString& value) {
    m_connectionType = value;
    // The old result reads through the old connection, so it is freed first. If the kind is
    // unknown, the creation below throws with the new type name already stored and no connection
    // held.
    m_dataset.reset();
    m_connection.reset();
    if (value.isEmpty())
        return;
    m_connection.reset(CreateReportConnection(value));
    m_connection->SetOwner(this);
    TOrvaneReport* report = Report();
    m_connection->OnModifyString = ModifyStringHook(report ? report : CurrentLibraryReport());
}

void TReportQuery::Open() {
    // Dropping the old result first means that a failed reopening leaves no outdated rows behind.
    m_dataset.reset();
    if (!m_connection)
        throw EReportError(QStringLiteral("Query %1 has no connection.").arg(m_name));
    // A query without SQL of its own takes over the SQL kept in its connection, and from then on
    // holds it as its own.
    if (SQLText().isEmpty() && !m_connection->SQL().join(QString()).isEmpty())
        m_sql = m_connection->SQL();
    if (!m_connection->Active())
        m_connection->Open();
    TOrvaneParams params;
    if (const TOrvaneReport* report = Report()) {
        const TqzrVariables* variables = report->Variables();
        for (int i = 0; i < variables->Count(); ++i)
            params << TOrvaneParam{variables->Items(i)->Name(), variables->Items(i)->Value()};
    }
    m_dataset.reset(m_connection->OpenQuery(nullptr, SQLText(), params, false));
    m_dataset->Open();
}

bool TReportQuery::UsesVariable(const QString& variableName) const {
    return SQLText().contains(QLatin1Char(':') + variableName, Qt::CaseSensitive);
}

// A query that was never opened, or whose last opening failed, has no active dataset and is left
// alone here.
void TReportQuery::RequeryIfUses(const QString& variableName) {
    if (m_dataset && m_dataset->Active() && UsesVariable(variableName))
        Open();
}

TReportQueries::TReportQueries(TOrvaneReport* report) : TCollection(report), m_report(report) {}

TReportQuery* TReportQueries::FindQuery(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameName(Items(i)->Name(), name))
            return Items(i);
    return nullptr;
}

TReportQuery* TReportQueries::QueryByName(const QString& name) const {
    TReportQuery* query = FindQuery(name);
    if (!query)
        throw EReportError(QStringLiteral("Can't find query with name %1.").arg(name));
    return query;
}

// Assigning a collection to itself must stop before Clear, which would destroy the source. The
// connection type is set before the settings because that call creates the connection they are
// copied into. Open results aren't copied, so each copy has to be opened itself.
void TReportQueries::AssignQueries(const TReportQueries& other) {
    if (&other == this)
        return;
    Clear();
    for (int i = 0; i < other.Count(); ++i) {
        const TReportQuery* source = other.Items(i);
        TReportQuery* query = Add();
        query->SetName(source->Name());
        query->SetConnectionType(source->ConnectionType());
        if (query->Connection() && source->Connection())
            query->Connection()->Assign(*source->Connection());
        query->SetSQL(source->SQL());
    }
}

// ---------------------------------------------------------------- the library report

namespace {

// The library's classes are known before the first library report builds its expression
// environment.
QObject* LibraryLoaded(QObject* owner) {
    RegisterOrvaneReportClasses();
    return owner;
}

} // namespace

TOrvaneReport::TOrvaneReport(QObject* owner)
    : TqzrReport(LibraryLoaded(owner)), m_queries(std::make_unique<TReportQueries>(this)) {
    CurrentReport() = this;
}

TOrvaneReport::~TOrvaneReport() {
    // Query datasets read the queries' results: they go before the queries.
    RemoveAllDatasets();
    // Datasets still parented to the report are deleted by hand: left to QObject's destructor,
    // they would go only after m_queries. findChildren returns a separate list, so deleting while
    // walking it is fine.
    qDeleteAll(findChildren<TqzrDataset*>(QString(), Qt::FindDirectChildrenOnly));
    m_queries.reset();
}

TComponent::TStoredRule TOrvaneReport::IsStored(const char* propertyName) const {
    if (qstrcmp(propertyName, "ReportName") == 0)
        return TStoredRule::No;
    return TqzrReport::IsStored(propertyName);
}

void TOrvaneReport::Loaded() {
    TqzrReport::Loaded();
    UpdateMemTables();
}

// An error while reopening goes straight to the caller, unlike in OpenDatasets, and the queries
// after it aren't reopened.
void TOrvaneReport::VariableChanged(TqzrVariable* variable) {
    for (int i = 0; i < m_queries->Count(); ++i)
        m_queries->Items(i)->RequeryIfUses(variable->Name());
}

void TOrvaneReport::ModifyString(QString& s) const {
    if (!s.contains(QLatin1String("%ReportFolder%")))
        return;
    // For a report file /data/sales/a.tpl, "%ReportFolder%/shop.db" becomes "/data/sales/shop.db".
    // The macro is matched with exact case.
    const QString folder = FileName().isEmpty()
                               ? QDir::currentPath()
                               : QFileInfo(FileName()).absoluteDir().absolutePath();
    s.replace(QLatin1String("%ReportFolder%"), folder, Qt::CaseSensitive);
}

void TOrvaneReport::OpenDatasets() {
    // Counting down keeps the indexes still to visit valid when a deleted dataset leaves the list.
    // Memory datasets stay, since they don't come from queries.
    for (int i = DatasetCount() - 1; i >= 0; --i)
        if (!qobject_cast<TqzrMemDataset*>(Datasets(i)))
            delete Datasets(i);
    for (int i = 0; i < m_queries->Count(); ++i) {
        TReportQuery* query = m_queries->Items(i);
        auto* dataset = new TqzrOrvaneReportDataset(this);
        dataset->SetName(query->Name());
        dataset->SetQuery(query);
        // The dataset joins the report before its query opens, so a failed query still has one
        // under its name. It asks the query for the result at each call and so follows later
        // reopenings.
        AddDataset(dataset);
        try {
            query->Open();
        } catch (const EAbort&) {
            // An abort isn't reported as a dataset error: it leaves the method at once, and the
            // remaining queries get no dataset.
            throw;
        } catch (const std::exception&) {
            ReportError(QStringLiteral("Can't open dataset ") + query->Name() +
                            QStringLiteral("\r\n") + CurrentExceptionMessage(),
                        false);
        }
    }
}

void TOrvaneReport::CheckVariables() {
    for (int i = 0; i < Variables()->Count(); ++i) {
        const TqzrVariable* variable = Variables()->Items(i);
        if (variable->Dataset().isEmpty())
            continue;
        // Say variable City is bound to dataset Towns, whose SQL contains ":City": a change of
        // City would reopen the very data City is bound to. A bound name that matches no query
        // ends the check with QueryByName's error.
        if (m_queries->QueryByName(variable->Dataset())->UsesVariable(variable->Name()))
            ReportError(QStringLiteral("Variable %1 uses dataset %2 and is also used in that "
                                       "dataset.")
                            .arg(variable->Name(), variable->Dataset()),
                        true);
    }
}

// ---------------------------------------------------------------- templates

void LoadTemplate(TOrvaneReport* report, const QStringList& lines) {
    // The callback answers false to every problem, so none is passed over.
    ReadComponentFromStrings(report, lines, [](const QString&) { return false; });
}

QStringList WriteTemplate(TOrvaneReport* report) {
    QStringList lines;
    WriteComponentToStrings(report, lines);
    return lines;
}

void RegisterOrvaneReportClasses() {
    static std::once_flag once;
    // Threads that arrive together wait until the first has finished registering. If registering
    // throws, the next call tries again.
    std::call_once(once, [] {
        RegisterClass<TOrvaneReport>();
        // Each expression environment passed to the hook gets its own registration of LOOKUP.
        SetRegisterReportFunctionsHook([](TqzExprEnvironment* environment) {
            environment->RegisterFunction<TLookupFunction>();
        });
    });
}
