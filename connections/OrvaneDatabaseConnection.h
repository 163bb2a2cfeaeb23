#pragma once

// TConnection: the base of every database connection kind. The database actions and the
// report queries own a connection, keep it inside their stored definition (the kind's class
// name, then its settings as "Connection.*" lines) and drive it only through the operations
// here. A kind registers with RegisterConnectionClass; it is created again by class name.

#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "qzDataSet.h"
#include "stream/qzComponent.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QWidget;
class TConnection;

OF_DECLARE_EXCEPTION(EClassNotFound, Exception)
OF_DECLARE_EXCEPTION(EInvalidCast, Exception)
OF_DECLARE_EXCEPTION(EAbstractError, Exception)

// One query parameter; the caller that passes a list owns it.
struct TOrvaneParam {
    QString ParamName;
    Variant ParamValue; // Empty until a caller sets it
};
using TOrvaneParams = QList<TOrvaneParam>;

enum TFilterOperator : quint8 {
    foEqual,
    foNotEqual,
    foBetween,
    foGreater,
    foGreaterOrEqual,
    foLess,
    foLessOrEqual,
    foLike,
};

// One filter condition for ApplyFilter.
struct TOrvaneFilterItem {
    QString FieldName;
    TFilterOperator FilterOperator = foEqual;
    TFieldType DataType = ftUnknown;
    Variant Value1; // the value, or the lower bound
    Variant Value2; // the upper bound of a range
};
using TOrvaneFilterItems = QList<TOrvaneFilterItem>;

enum TOrvaneDbException { oexUnknown, oexDuplicate };

// A kind's settings frame (connections/forms): it shows a connection's settings and takes
// them back. The engine layers see only this interface; the frame is a widget.
class IConnectionFrame {
public:
    virtual ~IConnectionFrame();
    virtual QWidget* Widget() = 0;
    virtual void ShowSettings(const TConnection& connection) = 0; // GetValues
    virtual void TakeSettings(TConnection& connection) = 0;       // SetValues
};
using TConnectionFrameFactory = std::function<IConnectionFrame*(TConnection& connection)>;

class TConnection : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Coded READ Coded WRITE SetCoded)
    Q_PROPERTY(QStringList SQL READ SQL WRITE SetSQL)
    Q_CLASSINFO("default:Coded", "false")
public:
    using TOnModifyString = std::function<void(TConnection& sender, QString& text)>;
    using TOnImportRecordError = std::function<void(const QString& message)>;

    explicit TConnection(QObject* owner = nullptr);
    ~TConnection() override;

    // ---- settings
    bool Coded() const { return m_coded; }
    void SetCoded(bool value) { m_coded = value; }
    QStringList SQL() const { return m_sql; }
    void SetSQL(const QStringList& lines) { m_sql = lines; }
    bool Active() const { return GetActive(); }
    QObject* Owner() const { return m_owner; }
    void SetOwner(QObject* owner) { m_owner = owner; }
    bool ValidateSelect() const { return m_validateSelect; }
    void SetValidateSelect(bool value) { m_validateSelect = value; }
    // The report library's preview of a table: the base GetSelectSQL gives "SELECT * FROM "
    // and the table, without reading its fields. The report library sets it on the
    // connections it opens; kinds with a preview of their own keep theirs. Not stored.
    bool PreviewSelectsAll() const { return m_previewSelectsAll; }
    void SetPreviewSelectsAll(bool value) { m_previewSelectsAll = value; }
    TOnModifyString OnModifyString;
    TOnImportRecordError OnImportRecordError;

    TStoredRule IsStored(const char* propertyName) const override;

    // Copies the settings of a connection of the same kind (Coded included); any other
    // source fails with "Cannot assign a X to a Y." and copies nothing.
    virtual void Assign(const TConnection& source);

    // ---- the kind's operations
    virtual QString GetFieldSQL(const TField& field) const;
    void SetValues(IConnectionFrame& frame) { frame.TakeSettings(*this); }
    void GetValues(IConnectionFrame& frame) const { frame.ShowSettings(*this); }
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void GetTables(QStringList& list) = 0;
    virtual void GetFields(const QString& table, QStringList& list) = 0;
    virtual void ProcessParameters(const QString& sql, TOrvaneParams& list) = 0;
    virtual void GetInfo(QStringList& list) const = 0;
    virtual void StartTransaction() {}
    virtual void Commit() {}
    virtual void Rollback() {}
    virtual void ApplyFilter(TDataSet& dataSet, const QString& sql, const TOrvaneParams& params,
                             const TOrvaneFilterItems& filters) = 0;
    virtual void ApplyParameters(TDataSet& dataSet, const TOrvaneParams& params);
    virtual bool GetActive() const = 0;
    // A new settings frame of the kind (from the frame registry), or nullptr where the
    // program has no windows; the caller places and frees it.
    virtual IConnectionFrame* CreateEditFrame();
    // A query dataset for a SELECT text, not yet opened; owned by owner, or by the caller.
    virtual TDataSet* OpenQuery(QObject* owner, const QString& sql, const TOrvaneParams& params,
                                bool uniDirectional) = 0;
    // The report library's shortcut: opens the connection when it is not active, then a
    // query of the SELECT text with no owner, no parameters and both ways, opened.
    std::unique_ptr<TDataSet> OpenSimpleQuery(const QString& sql);
    virtual int ExecuteQuery(const QString& sql, const TOrvaneParams& params) = 0;
    virtual int ExecuteQuery(TDataSet& query, const TOrvaneParams& params) = 0;
    virtual TDataSet* OpenTable(QObject* owner, const QString& table) = 0;
    virtual bool SupportsSQL() const = 0;
    virtual bool SupportsTable() const = 0;
    virtual bool SupportsFilter() const = 0;
    virtual bool SupportsTransaction() const = 0;
    virtual bool SupportsGetStruct() const { return false; }
    virtual bool InTransaction() const { return false; }
    virtual Variant Find(const QString& sql, const QString& keyField, const QString& resultField,
                         const TOrvaneParams& params) = 0;
    virtual int Import(TDataSet& source, const QString& table, const QString& fields,
                       const QString& keyFields, const QString& mode);
    virtual QString GetCreateTableFromDataset(const QString& table, TDataSet& dataSet) const;
    virtual TOrvaneDbException TranslateException(const std::exception&) const {
        return oexUnknown;
    }
    virtual bool ReadOnly() const { return false; }
    virtual QString GetSelectSQL(const QString& table);
    virtual QString GetDropSQL(const QString& table);
    virtual QString GetDeleteSQL(const QString& table);
    virtual QString GetUpdateSQL(const QString& table);
    virtual QString GetInsertSQL(const QString& table);
    virtual QString GetSelectAllSQL(const QString& table);
    virtual QString GetCreateTable(const QString&) { return QString(); }
    virtual QString GetParameters() const = 0;
    // The kind's display name, shown in place of its class name.
    virtual QString ConnectionName() const = 0;
    virtual bool ThreadReady() const { return true; }
    // How the kind's SQL writes text literals, so that a value placed in one stays a value.
    struct TTextQuotes {
        bool DoubleQuotes = false; // "..." is a text, not a name
        bool Backslash = false;    // a backslash escapes the next character in a text
        bool EscapePrefix = false; // E'...' is a text with backslash escapes
    };
    virtual TTextQuotes TextQuotes() const { return {}; }

    // ---- shared by every kind
    // A guard against running a change by mistake where rows are expected: it looks only at
    // the first word and is no protection against hostile SQL. Values reach statements as
    // parameters, never as text.
    void CheckSelect(const QString& sql) const;
    static QString BuildSQLFromFilter(const TOrvaneFilterItems& filters);
    // "AND " when the SQL text has a WHERE of its own (as a whole word), else "WHERE ": what
    // a condition appended to it starts with.
    static QString ConditionKeyword(const QString& sql);
    static QString ReplaceWildCard(const QString& text);
    QString ModifyString(const QString& text);
    // Table names read once through GetTables and kept; the field names of one of them, read
    // once per table through GetFields, or nullptr when the table is not listed.
    const QStringList& RuntimeTables();
    const QStringList* RuntimeFields(const QString& table);
    // The loop behind Import: copies source records (from the current one on) into dest and
    // answers how many were inserted, updated or deleted. A record that fails is cancelled,
    // told to OnImportRecordError and counted in ImportFailedCount, not in the answer; with
    // no handler assigned, failures end the import with an error that counts them.
    int ImportFailedCount() const { return m_importFailed; }
    int ImportDataset(TDataSet& source, TDataSet& dest, const QString& fields,
                      const QString& keyFields, const QString& mode);

    // Sets the filter parameters of ApplyFilter on a dataset's parameters; text values have
    // "*" turned into "%" unless a kind takes them as they are.
    static void SetFilterParams(TDataSet& dataSet, const TOrvaneFilterItems& filters,
                                bool replaceWildCards = true);

protected:
    // ApplyFilter's common part: closes query, gives it sql narrowed by the filters' condition
    // through setSql (each kind's query class takes its text its own way), binds the filter
    // values and params, and opens it. Each call starts from sql, so conditions never pile up.
    void ReopenFiltered(TDataSet& query, const std::function<void(const QStringList&)>& setSql,
                        const QString& sql, const TOrvaneParams& params,
                        const TOrvaneFilterItems& filters, bool replaceWildCards = true);
    // The field list of the base preview: the table's fields, or "*" when they cannot be read.
    QString GetSelectFields(const QString& table);
    [[noreturn]] void AssignError(const TConnection& source) const;

private:
    struct TRuntimeTable {
        QString Name;
        std::unique_ptr<QStringList> Fields;
    };
    std::unique_ptr<std::vector<TRuntimeTable>> m_runtimeTables;
    QStringList m_runtimeTableNames;
    bool m_coded = false;
    QStringList m_sql;
    QObject* m_owner = nullptr;
    bool m_validateSelect = true;
    bool m_previewSelectsAll = false;
    int m_importFailed = 0;
};

// The login prompt that a kind's Open shows when no password is stored, through the host's
// interaction service (a dialog, the console, or nobody: then False). True when the user
// confirmed; the texts then hold the answers. A kind ends its Open with the silent abort on
// False.
bool PromptLogin(QString& userName, QString& password, bool userNameEnabled, bool passwordEnabled);

// ---- the kinds registry

template <class T> void RegisterConnectionClass();
void RegisterConnectionClassByMeta(const QMetaObject* meta,
                                   std::function<TConnection*(QObject*)> create);
// Every registered kind's class name once, in registration order.
const QStringList& ConnectionKinds();
// A new connection of the named kind; an unknown name fails with "Class X not found".
TConnection* CreateConnection(const QString& className, QObject* owner = nullptr);
// The settings frame of a kind, registered by the windowed programs.
void RegisterConnectionFrame(const QString& className, TConnectionFrameFactory factory);
TConnectionFrameFactory FindConnectionFrame(const QString& className);

template <class T> void RegisterConnectionClass() {
    RegisterConnectionClassByMeta(&T::staticMetaObject,
                                  [](QObject* owner) -> TConnection* { return new T(owner); });
}
