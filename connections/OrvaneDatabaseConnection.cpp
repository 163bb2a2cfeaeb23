/*
 * Supplies what the database connection kinds share: default SQL texts, filter conditions, cached
 * table and field names, record import, and the registry that creates a kind by class name.
 * ReopenFiltered carries a filter through in two matching halves: BuildSQLFromFilter writes
 * parameter names into the text, and SetFilterParams then looks the same names up on the dataset.
 * GetFields, which a kind implements, feeds the field lists of the SELECT, UPDATE and INSERT texts
 * as well as the field cache. A kind or its settings frame must be registered before
 * CreateConnection or CreateEditFrame can find it by class name.
 */
#include "OrvaneDatabaseConnection.h"

#include "core/qzInteraction.h"
#include "stream/qzClassRegistry.h"

#include <QHash>
#include <QRegularExpression>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Built on the first call, so a kind registered while another unit's statics are being initialised
// finds the list ready. FrameFactories works the same way.
QStringList& KindsList() {
    static QStringList kinds;
    return kinds;
}

QHash<QString, TConnectionFrameFactory>& FrameFactories() {
    static QHash<QString, TConnectionFrameFactory> factories;
    return factories;
}

// Blank entries are dropped, so "A, ,B" gives two names with B at position 1. ImportDataset pairs
// names with source fields by these positions.
QStringList SplitNames(const QString& list) {
    QStringList names;
    for (const QString& part : list.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

} // namespace

IConnectionFrame::~IConnectionFrame() = default;

TConnection::TConnection(QObject* owner) : TComponent(owner) {}

TConnection::~TConnection() = default;

TComponent::TStoredRule TConnection::IsStored(const char* propertyName) const {
    // The SQL lines stay out of the stored definition whatever they hold; the base class decides
    // for the other properties.
    if (qstrcmp(propertyName, "SQL") == 0)
        return TStoredRule::No;
    return TComponent::IsStored(propertyName);
}

void TConnection::AssignError(const TConnection& source) const {
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2.")
                            .arg(QLatin1String(source.metaObject()->className()),
                                 QLatin1String(metaObject()->className())));
}

// The classes must be identical: a connection of a derived class is refused too, because the
// meta-objects are compared by address. The check comes before the first write, so a refused
// source leaves this connection as it was.
void TConnection::Assign(const TConnection& source) {
    if (source.metaObject() != metaObject())
        AssignError(source);
    // The stored settings, through their getters and setters (coded passwords included).
    const TStreamClassInfo& info = StreamClassInfo(metaObject());
    // Only declared properties travel. The two handlers, the owner and the ValidateSelect and
    // PreviewSelectsAll switches have no Q_PROPERTY in TConnection.
    for (const TStreamProperty& p : info.Properties()) {
        if (p.Kind == TPropertyKind::Object || p.Kind == TPropertyKind::Collection ||
            p.Kind == TPropertyKind::Unsupported || !p.Property.isWritable())
            continue;
        p.Property.write(this, p.Property.read(&source));
    }
}

// ---- SQL texts

QString TConnection::GetFieldSQL(const TField& field) const {
    QString type;
    switch (field.DataType()) {
    case ftString:
    case ftFixedChar:
        type = QStringLiteral("VARCHAR(%1)").arg(field.Size());
        break;
    case ftSmallint:
    case ftWord:
        type = QStringLiteral("SMALLINT");
        break;
    case ftInteger:
        type = QStringLiteral("INT");
        break;
    case ftBoolean:
        type = QStringLiteral("BIT");
        break;
    case ftFloat:
        type = QStringLiteral("FLOAT");
        break;
    case ftCurrency:
        type = QStringLiteral("MONEY");
        break;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        type = QStringLiteral("DATETIME");
        break;
    case ftAutoInc:
        type = QStringLiteral("INTEGER IDENTITY");
        break;
    case ftBlob:
        type = QStringLiteral("BINARY");
        break;
    case ftMemo:
    case ftFmtMemo:
        type = QStringLiteral("TEXT");
        break;
    case ftWideString:
    case ftFixedWideChar:
        type = QStringLiteral("NVARCHAR(%1)").arg(field.Size());
        break;
    case ftLargeint:
        type = QStringLiteral("INTEGER");
        break;
    case ftGuid:
        type = QStringLiteral("UNIQUEIDENTIFIER");
        break;
    case ftWideMemo:
        type = QStringLiteral("NTEXT");
        break;
    // An unmapped type raises no error; the word UNKNOWN goes into the column's definition
    // instead.
    default:
        type = QStringLiteral("UNKNOWN");
    }
    // The trailing comma is part of the contract: GetCreateTableFromDataset cuts exactly one
    // character after the last column, so an override has to end its text with one too.
    return field.FieldName() + QLatin1Char(' ') + type + QLatin1Char(',');
}

// For table T with an ftInteger ID and an ftString Name of size 20 the lines are "CREATE TABLE T
// (", "ID INT," and "Name VARCHAR(20))".
QString TConnection::GetCreateTableFromDataset(const QString& table, TDataSet& dataSet) const {
    QString text = QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (");
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        text += CRLF + GetFieldSQL(*dataSet.Field(i));
    // Drops the last column's comma (or, without columns, the opening bracket).
    text.chop(1);
    return text + QLatin1Char(')');
}

QString TConnection::GetSelectFields(const QString& table) {
    QStringList fields;
    try {
        GetFields(table, fields);
    } catch (const Exception&) {
        // Names gathered before the failure are discarded, so the preview shows the whole table
        // rather than some of its columns.
        return QStringLiteral("*");
    }
    return fields.join(QStringLiteral(", "));
}

QString TConnection::GetSelectSQL(const QString& table) {
    if (m_previewSelectsAll)
        return QStringLiteral("SELECT * FROM ") + table;
    return QStringLiteral("SELECT ") + GetSelectFields(table) + QStringLiteral(" FROM ") + table;
}

std::unique_ptr<TDataSet> TConnection::OpenSimpleQuery(const QString& sql) {
    if (!GetActive())
        Open();
    // With no owner passed, the unique_ptr is what frees the dataset, also when its Open below
    // throws. A connection opened here stays open afterwards.
    std::unique_ptr<TDataSet> query(OpenQuery(nullptr, sql, TOrvaneParams(), false));
    if (!query)
        throw EDatabaseError(QStringLiteral("%1 cannot open a query.").arg(ConnectionName()));
    query->Open();
    return query;
}

QString TConnection::GetSelectAllSQL(const QString& table) {
    return QStringLiteral("SELECT * FROM ") + table;
}

QString TConnection::GetDropSQL(const QString& table) {
    return QStringLiteral("DROP TABLE ") + table;
}

QString TConnection::GetDeleteSQL(const QString& table) {
    // The word "conditions" is plain text that nothing here replaces. It keeps the statement from
    // coming out as a bare DELETE that would empty the table; GetUpdateSQL ends the same way.
    return QStringLiteral("DELETE FROM ") + table + CRLF + QStringLiteral("WHERE conditions");
}

// Fields A and B give "SET A=:A," and "B=:B", each parameter named after its column. Unlike in
// GetSelectFields, a failure of GetFields reaches the caller.
QString TConnection::GetUpdateSQL(const QString& table) {
    QStringList fields;
    GetFields(table, fields);
    QStringList sets;
    for (const QString& f : fields)
        sets << f + QStringLiteral("=:") + f;
    return QStringLiteral("UPDATE ") + table + CRLF + QStringLiteral("SET ") +
           sets.join(QLatin1Char(',') + CRLF) + CRLF + QStringLiteral("WHERE conditions");
}

QString TConnection::GetInsertSQL(const QString& table) {
    QStringList fields;
    GetFields(table, fields);
    // Built from the same list in the same order as the column names, so the n-th parameter
    // belongs to the n-th column.
    QStringList values;
    for (const QString& f : fields)
        values << QLatin1Char(':') + f;
    return QStringLiteral("INSERT INTO ") + table + QLatin1Char('(') + CRLF +
           fields.join(QLatin1Char(',') + CRLF) + CRLF + QLatin1Char(')') + CRLF +
           QStringLiteral("VALUES (") + CRLF + values.join(QLatin1Char(',') + CRLF) + CRLF +
           QLatin1Char(')');
}

// ---- query helpers

void TConnection::CheckSelect(const QString& sql) const {
    if (!m_validateSelect)
        return;
    // Skips spaces, tabs, line breaks and other control characters, so an indented statement is
    // still recognised.
    int start = 0;
    while (start < sql.size() && sql[start].unicode() <= 32)
        ++start;
    // The three words all have six letters, so one slice serves each comparison. A shorter text
    // gives a shorter slice and matches none; a word of another length would need its own slice.
    const QStringView head = QStringView(sql).mid(start, 6);
    for (const char* word : {"DELETE", "UPDATE", "INSERT"})
        if (head.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            throw EDatabaseError(QStringLiteral("Only SELECT can be used in OpenQuery"));
}

void TConnection::ReopenFiltered(TDataSet& query,
                                 const std::function<void(const QStringList&)>& setSql,
                                 const QString& sql, const TOrvaneParams& params,
                                 const TOrvaneFilterItems& filters, bool replaceWildCards) {
    query.Close();
    // For "SELECT * FROM T" and an equality filter on A the lines become "SELECT * FROM T", "
    // WHERE " and "(A = :FltA)". Without filters the text goes through unchanged.
    QStringList lines{sql};
    const QString condition = BuildSQLFromFilter(filters);
    if (!condition.isEmpty()) {
        lines << QLatin1Char(' ') + ConditionKeyword(sql);
        lines << QLatin1Char('(') + condition + QLatin1Char(')');
    }
    // The text has to be set before the values, since both setters below write only to parameters
    // the dataset already lists. ApplyParameters runs second, so an entry of params wins over a
    // filter value of the same name.
    setSql(lines);
    if (!condition.isEmpty())
        SetFilterParams(query, filters, replaceWildCards);
    ApplyParameters(query, params);
    query.Open();
}

QString TConnection::ConditionKeyword(const QString& sql) {
    // The word boundaries keep names such as SOMEWHERE or WHERE_USED from counting as the keyword.
    static const QRegularExpression where(QStringLiteral("\\bWHERE\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return sql.contains(where) ? QStringLiteral("AND ") : QStringLiteral("WHERE ");
}

// Each item adds one condition and all must hold. A range on Age gives "Age BETWEEN :FltAgeFrom
// AND :FltAgeTo"; an empty list gives an empty text, which ReopenFiltered takes as no filter.
QString TConnection::BuildSQLFromFilter(const TOrvaneFilterItems& filters) {
    QStringList conditions;
    for (const TOrvaneFilterItem& item : filters) {
        const QString& f = item.FieldName;
        const QString param = QStringLiteral(":Flt") + f;
        // There is no default branch: an operator added to the enum without a case here would add
        // no condition and so widen the result.
        switch (item.FilterOperator) {
        case foEqual:
            conditions << f + QStringLiteral(" = ") + param;
            break;
        case foBetween:
            conditions << f + QStringLiteral(" BETWEEN ") + param + QStringLiteral("From AND ") +
                              param + QStringLiteral("To");
            break;
        case foLike:
            // The value's own "%" and "_" are escaped (SetFilterParams): typed text matches
            // itself. Every kind's SQL takes the standard ESCAPE; "!" needs no escape of its
            // own in any kind's text literals (a backslash would on MySQL).
            conditions << f + QStringLiteral(" LIKE ") + param + QStringLiteral(" ESCAPE '!'");
            break;
        // No caller makes these yet; each gets its plain comparison rather than being
        // dropped, which would widen the result without a word.
        case foNotEqual:
            conditions << f + QStringLiteral(" <> ") + param;
            break;
        case foGreater:
            conditions << f + QStringLiteral(" > ") + param;
            break;
        case foGreaterOrEqual:
            conditions << f + QStringLiteral(" >= ") + param;
            break;
        case foLess:
            conditions << f + QStringLiteral(" < ") + param;
            break;
        case foLessOrEqual:
            conditions << f + QStringLiteral(" <= ") + param;
            break;
        }
    }
    return conditions.join(QStringLiteral(" AND "));
}

// The names built here must stay in step with BuildSQLFromFilter: "Flt" and the field name, with
// From and To added for a range.
void TConnection::SetFilterParams(TDataSet& dataSet, const TOrvaneFilterItems& filters,
                                  bool replaceWildCards) {
    const auto asText = [replaceWildCards](const Variant& value) {
        return replaceWildCards ? ReplaceWildCard(value.ToString()) : value.ToString();
    };
    for (const TOrvaneFilterItem& item : filters) {
        const QString name = QStringLiteral("Flt") + item.FieldName;
        auto set = [&](const QString& paramName, const Variant& value) {
            if (TParam* p = dataSet.Params().FindParam(paramName))
                p->Value = value;
        };
        const bool text = IsTextFieldType(item.DataType);
        const bool scalar = IsNumberFieldType(item.DataType) || IsDateFieldType(item.DataType);
        if (!text && !scalar)
            continue;
        switch (item.FilterOperator) {
        case foEqual:
            set(name, text ? Variant(asText(item.Value1)) : item.Value1);
            break;
        case foBetween:
            set(name + QStringLiteral("From"), text ? Variant(asText(item.Value1)) : item.Value1);
            set(name + QStringLiteral("To"), text ? Variant(asText(item.Value2)) : item.Value2);
            break;
        case foLike: {
            // On a number or a date the value is compared as text. Only "*" is a wildcard
            // here: a "%" or "_" typed into the value stands for itself.
            QString value = item.Value1.ToString();
            // The "!" is doubled first; done later, it would also double the ones added for "%"
            // and "_". ReplaceWildCard runs after the escaping, so the "%" made from "*" stays a
            // wildcard. The added "%" makes this a match on the beginning: "a_b*c" becomes
            // "a!_b%c%", and an empty value becomes "%".
            value.replace(QLatin1Char('!'), QStringLiteral("!!"))
                .replace(QLatin1Char('%'), QStringLiteral("!%"))
                .replace(QLatin1Char('_'), QStringLiteral("!_"));
            set(name,
                Variant((replaceWildCards ? ReplaceWildCard(value) : value) + QLatin1Char('%')));
            break;
        }
        // The remaining comparisons take Value1 as it is, so a "*" in it is not replaced.
        default:
            set(name, item.Value1);
        }
    }
}

QString TConnection::ReplaceWildCard(const QString& text) {
    QString result = text;
    return result.replace(QLatin1Char('*'), QLatin1Char('%'));
}

// An entry without a matching parameter is passed over, and a parameter without an entry keeps its
// value.
void TConnection::ApplyParameters(TDataSet& dataSet, const TOrvaneParams& params) {
    for (const TOrvaneParam& item : params)
        if (TParam* p = dataSet.Params().FindParam(item.ParamName))
            p->Value = item.ParamValue;
}

// The handler edits a copy in place; the caller's text is untouched, and without a handler it
// comes back unchanged.
QString TConnection::ModifyString(const QString& text) {
    QString result = text;
    if (OnModifyString)
        OnModifyString(*this, result);
    return result;
}

IConnectionFrame* TConnection::CreateEditFrame() {
    // The lookup uses the object's actual class, so a derived kind needs a registration of its
    // own. An unregistered class gives an empty function, hence the test before the call.
    const TConnectionFrameFactory factory =
        FindConnectionFrame(QLatin1String(metaObject()->className()));
    return factory ? factory(*this) : nullptr;
}

// ---- runtime caches

const QStringList& TConnection::RuntimeTables() {
    // The pointer doubles as the "already asked" mark and is set before GetTables runs, which is
    // why a failed read is not repeated.
    if (!m_runtimeTables) {
        m_runtimeTables = std::make_unique<std::vector<TRuntimeTable>>();
        // A failure leaves the list as far as it was filled; nothing asks again.
        QStringList names;
        // The destructor runs on normal return and when GetTables throws, so the names read so far
        // are kept in both cases. The exception still reaches this first caller; later calls get
        // the kept list without an error.
        struct TKeep {
            TConnection* c;
            QStringList& names;
            ~TKeep() {
                c->m_runtimeTableNames = names;
                for (const QString& n : names)
                    c->m_runtimeTables->push_back(TRuntimeTable{n, nullptr});
            }
        } keep{this, names};
        GetTables(names);
    }
    return m_runtimeTableNames;
}

// The table is matched without regard to case, but GetFields receives the listed spelling:
// "orders" finds "Orders" and asks for that. The returned list belongs to the cache and lasts as
// long as the connection.
const QStringList* TConnection::RuntimeFields(const QString& table) {
    RuntimeTables();
    for (TRuntimeTable& entry : *m_runtimeTables) {
        if (entry.Name.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        if (!entry.Fields) {
            auto fields = std::make_unique<QStringList>();
            GetFields(entry.Name, *fields); // a failure attaches nothing: the next call retries
            entry.Fields = std::move(fields);
        }
        return entry.Fields.get();
    }
    return nullptr;
}

// ---- import

int TConnection::Import(TDataSet&, const QString&, const QString&, const QString&, const QString&) {
    throw EDatabaseError(QStringLiteral("Importing not supported."));
}

// Names in fields are columns of dest, and their position picks the source field: with "ID,Name",
// source field 1 goes to Name whatever it is called there.
int TConnection::ImportDataset(TDataSet& source, TDataSet& dest, const QString& fields,
                               const QString& keyFields, const QString& mode) {
    const QStringList names = SplitNames(fields);
    const QStringList keys = SplitNames(keyFields);
    // Locate gets its key names separated by semicolons: "ID, Code" becomes "ID;Code".
    QString locateKeys = keyFields;
    locateKeys.replace(QLatin1Char(','), QLatin1Char(';')).remove(QLatin1Char(' '));
    // Modes are compared exactly, in capitals; any other text, an empty one included, appends.
    enum { Append, Skip, Overwrite, Delete } how = Append;
    if (mode == QLatin1String("SKIP"))
        how = Skip;
    else if (mode == QLatin1String("OVERWRITE"))
        how = Overwrite;
    else if (mode == QLatin1String("DELETE"))
        how = Delete;

    m_importFailed = 0;
    QStringList unreported;
    int count = 0;
    while (!source.Eof()) {
        try {
            bool write = true;
            if (how == Append) {
                dest.Append();
            } else {
                QList<Variant> values;
                for (const QString& key : keys) {
                    // A key is looked up in fields to learn which source field holds its value:
                    // key "Name" in "ID,Name" gives 1. A key that is missing there fails record by
                    // record, as this runs inside the try.
                    int at = -1;
                    for (int n = 0; n < names.size() && at < 0; ++n)
                        if (names[n].compare(key, Qt::CaseInsensitive) == 0)
                            at = n;
                    if (at < 0 || at >= source.FieldCount())
                        throw EDatabaseError(
                            QStringLiteral("Key field '%1' is not among the fields").arg(key));
                    values << source.Field(at)->Value();
                }
                // One key is passed as a bare value, several as a list in the order of locateKeys.
                const Variant keyValues = values.size() == 1 ? values[0] : Variant(values);
                const bool found = dest.Locate(locateKeys, keyValues, loCaseInsensitive);
                if (how == Skip) {
                    if (found)
                        write = false;
                    else
                        dest.Append();
                } else if (how == Overwrite) {
                    found ? dest.Edit() : dest.Append();
                } else {
                    // A record that is not there has nothing to delete: left alone.
                    if (found) {
                        dest.Delete();
                        ++count;
                    }
                    write = false;
                }
            }
            if (write) {
                for (int i = 0; i < names.size(); ++i) {
                    if (i >= source.FieldCount())
                        throw EDatabaseError(
                            QStringLiteral("No source field for '%1'").arg(names[i]));
                    // When overwriting, a null in the source therefore leaves the existing value
                    // of dest in place.
                    const Variant& value = source.Field(i)->Value();
                    // Null values are not written: the table keeps its default for them.
                    if (!value.IsEmptyOrNull())
                        dest.FieldByName(names[i])->SetValue(value);
                }
                // Counted only once Post has succeeded, so a record refused by the database is not
                // in the answer.
                dest.Post();
                ++count;
            }
        } catch (const Exception& e) {
            // Drops the half-filled record that Append or Edit may have left, so the next one
            // starts from a clean state.
            dest.Cancel();
            ++m_importFailed;
            if (OnImportRecordError)
                OnImportRecordError(e.Message());
            else
                unreported << e.Message();
        }
        // Outside the try: a failed record is stepped over too, and an error from Next itself ends
        // the import.
        source.Next();
    }
    // Raised only after the loop, so the other records have already been handled; nothing here
    // undoes them. The message carries the first failure's text.
    if (!unreported.isEmpty())
        throw EDatabaseError(QStringLiteral("%1 record(s) could not be imported: %2")
                                 .arg(unreported.size())
                                 .arg(unreported.first()));
    return count;
}

bool PromptLogin(QString& userName, QString& password, bool userNameEnabled, bool passwordEnabled) {
    return Interaction().PromptLogin(userName, password, userNameEnabled, passwordEnabled);
}

// ---- the kinds registry

void RegisterConnectionClassByMeta(const QMetaObject* meta,
                                   std::function<TConnection*(QObject*)> create) {
    RegisterClass(meta, [create](QObject* owner) -> TComponent* { return create(owner); });
    const QString name = QLatin1String(meta->className());
    // Registering a kind again does not list its name twice.
    if (!KindsList().contains(name))
        KindsList() << name;
}

const QStringList& ConnectionKinds() {
    return KindsList();
}

TConnection* CreateConnection(const QString& className, QObject* owner) {
    const TRegisteredClass* cls = FindClass(className);
    // The inheritance test is what makes the cast below valid: a registered component that is not
    // a connection fails like an unknown name.
    if (!cls || !cls->Meta->inherits(&TConnection::staticMetaObject))
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(className));
    return static_cast<TConnection*>(cls->Create(owner));
}

void RegisterConnectionFrame(const QString& className, TConnectionFrameFactory factory) {
    // A second registration for the same class name replaces the first.
    FrameFactories().insert(className, std::move(factory));
}

TConnectionFrameFactory FindConnectionFrame(const QString& className) {
    return FrameFactories().value(className);
}
