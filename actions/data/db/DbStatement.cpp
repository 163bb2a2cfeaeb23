#include "DbStatement.h"

#include "flow/FlowProject.h"

#include <algorithm>
#include <functional>

namespace {

// The variable a %Name% reference names, as the project's own expansion finds it: system
// variables first, then project variables, then run-time variables, the name exactly.
const TFlowVariable* ReferencedVariable(const TFlowProject& project, const QString& name,
                                        bool& system) {
    const TFlowVariables* lists[] = {project.SystemVariables(), project.Variables(),
                                     project.RuntimeVariables()};
    for (const TFlowVariables* list : lists)
        for (int i = 0; i < list->Count(); ++i)
            if (list->GetItem(i)->VariableName() == name) {
                system = list == lists[0];
                return list->GetItem(i);
            }
    return nullptr;
}

// What a reference to a byte array becomes instead of its text (a parameter's name).
using TBytesReference = std::function<QString(const Variant&)>;

// The text with every %Name% reference replaced by its value once; a value's own "%" signs
// are left alone. With quote set, each quote in a value is doubled. With bytes set, a byte
// array is replaced by what bytes answers for it.
QString ExpandOnce(const TFlowProject& project, QStringView text, QChar quote = QChar(),
                   const TBytesReference& bytes = {}) {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = text.indexOf(QLatin1Char('%'), i);
        const qsizetype end = start < 0 ? -1 : text.indexOf(QLatin1Char('%'), start + 1);
        if (end < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, start - i);
        bool system = false;
        const QString name = text.mid(start + 1, end - start - 1).toString();
        const TFlowVariable* v =
            name.isEmpty() ? nullptr : ReferencedVariable(project, name, system);
        if (!v) {
            // Not a reference: the "%" stays and the search goes on from the next one.
            out += QLatin1Char('%');
            i = start + 1;
            continue;
        }
        const Variant value = v->GetValue();
        if (value.IsNull() && system)
            value.RaiseCastError(TVarType::String);
        if (bytes && value.IsBytes()) {
            out += bytes(value);
            i = end + 1;
            continue;
        }
        QString shown = value.ToString();
        if (!quote.isNull())
            shown.replace(quote, QString(2, quote));
        out += shown;
        i = end + 1;
    }
    return out;
}

bool HasReference(const TFlowProject& project, QStringView text) {
    return ExpandOnce(project, text, QChar()) != text;
}

// A parameter name of our own that the user's SQL does not use.
QString TextParamName(const QString& sql, int number) {
    for (QString suffix;; suffix += QLatin1Char('_')) {
        const QString name = QStringLiteral("qzText%1%2").arg(number).arg(suffix);
        if (!sql.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

// A quoted text from just past its opening quote: where it ends (past the closing quote, or
// the end of the SQL), whether it was closed, and its value with doubled quotes and (where the
// kind has them) backslash escapes read.
struct TQuotedText {
    qsizetype End = 0;
    bool Closed = false;
    QString Value;
};

TQuotedText ReadQuoted(const QString& sql, qsizetype from, QChar quote, bool backslash) {
    TQuotedText text;
    const qsizetype n = sql.size();
    qsizetype j = from;
    while (j < n) {
        const QChar c = sql[j];
        if (backslash && c == QLatin1Char('\\') && j + 1 < n) {
            const QChar e = sql[j + 1];
            switch (e.unicode()) {
            case 'n':
                text.Value += QLatin1Char('\n');
                break;
            case 'r':
                text.Value += QLatin1Char('\r');
                break;
            case 't':
                text.Value += QLatin1Char('\t');
                break;
            case 'b':
                text.Value += QLatin1Char('\b');
                break;
            case 'f':
                text.Value += QLatin1Char('\f');
                break;
            case '0':
                text.Value += QChar(0);
                break;
            case 'Z':
                text.Value += QChar(0x1A);
                break;
            // Kept with their backslash: LIKE patterns use them so.
            case '%':
            case '_':
                text.Value += c;
                text.Value += e;
                break;
            default:
                text.Value += e;
                break;
            }
            j += 2;
        } else if (c == quote) {
            if (j + 1 < n && sql[j + 1] == quote) {
                text.Value += quote;
                j += 2;
            } else {
                text.End = j + 1;
                text.Closed = true;
                return text;
            }
        } else {
            text.Value += c;
            ++j;
        }
    }
    text.End = n;
    return text;
}

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

QString ExpandSqlReferences(const TFlowProject& project, const QString& sql, TOrvaneParams& texts,
                            const TConnection::TTextQuotes& quotes) {
    if (!sql.contains(QLatin1Char('%')))
        return sql;
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // The end of a run closed by `close` (past it), or of the text when it is never closed.
    const auto endOf = [&sql, n](qsizetype from, QChar close) {
        const qsizetype at = sql.indexOf(close, from);
        return at < 0 ? n : at + 1;
    };
    // A byte array goes as a parameter of its own wherever it stands: its bytes are no SQL
    // text, and a text would change them.
    const TBytesReference bindBytes = [&](const Variant& value) {
        const QString name = TextParamName(sql, int(texts.size()) + 1);
        texts << TOrvaneParam{name, value};
        return QLatin1Char(':') + name;
    };
    qsizetype bare = 0; // start of the text not yet copied
    const auto flushBare = [&](qsizetype upTo) {
        out += ExpandOnce(project, QStringView(sql).mid(bare, upTo - bare), QChar(), bindBytes);
    };
    while (i < n) {
        const QChar c = sql[i];
        const bool escapePrefix =
            quotes.EscapePrefix && (c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < n &&
            sql[i + 1] == QLatin1Char('\'') && (i == 0 || !IsWordChar(sql[i - 1]));
        if (c == QLatin1Char('\'') || escapePrefix ||
            (quotes.DoubleQuotes && c == QLatin1Char('"'))) {
            const qsizetype open = escapePrefix ? i + 1 : i;
            const QChar quote = sql[open];
            const bool backslash = quotes.Backslash || escapePrefix;
            const TQuotedText text = ReadQuoted(sql, open + 1, quote, backslash);
            if (text.Closed &&
                HasReference(project, QStringView(sql).mid(open + 1, text.End - open - 2))) {
                flushBare(i);
                // A text that is one byte-array reference and nothing else is those bytes;
                // within other text they are characters, one per byte.
                Variant only;
                const QString value =
                    ExpandOnce(project, text.Value, QChar(), [&](const Variant& v) {
                        only = v;
                        return v.ToString();
                    });
                const bool whole = !only.IsEmpty() && text.Value.size() > 2 &&
                                   text.Value.startsWith(QLatin1Char('%')) &&
                                   text.Value.endsWith(QLatin1Char('%')) &&
                                   text.Value.count(QLatin1Char('%')) == 2;
                const QString name = TextParamName(sql, int(texts.size()) + 1);
                texts << TOrvaneParam{name, whole ? only : Variant(value)};
                out += QLatin1Char(':') + name;
                bare = text.End;
            }
            i = text.End;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = endOf(i + 1, close);
            flushBare(i);
            out += c;
            const bool closed = sql[end - 1] == close && end - i >= 2;
            out +=
                ExpandOnce(project, QStringView(sql).mid(i + 1, end - i - (closed ? 2 : 1)), close);
            if (closed)
                out += close;
            bare = i = end;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype end = endOf(i + 2, QLatin1Char('\n'));
            flushBare(i);
            out += QStringView(sql).mid(i, end - i);
            bare = i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype at = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype end = at < 0 ? n : at + 2;
            flushBare(i);
            out += QStringView(sql).mid(i, end - i);
            bare = i = end;
        } else {
            ++i;
        }
    }
    flushBare(n);
    return out;
}

TDbStatement PrepareDbStatement(const TFlowProject& project, TConnection& connection,
                                const QString& sql) {
    TDbStatement statement;
    TOrvaneParams texts;
    statement.Sql = ExpandSqlReferences(project, sql, texts, connection.TextQuotes());
    connection.ProcessParameters(statement.Sql, statement.Params);
    for (TOrvaneParam& param : statement.Params) {
        const auto text = std::find_if(texts.cbegin(), texts.cend(), [&param](const auto& t) {
            return t.ParamName.compare(param.ParamName, Qt::CaseInsensitive) == 0;
        });
        if (text != texts.cend()) {
            param.ParamValue = text->ParamValue;
        } else if (const TFlowVariable* v = project.FindVariable(param.ParamName)) {
            // A variable that holds nothing yet gives NULL: the parameter has a variable.
            const Variant value = v->GetValue();
            param.ParamValue = value.IsEmpty() ? Variant::Null() : value;
        }
    }
    return statement;
}

TDataSet* TDbQuery::Open(const TFlowProject& project, TConnection& connection, const QString& sql,
                         bool oneWay) {
    m_dataSet.reset();
    if (!connection.GetActive())
        connection.Open();
    const TDbStatement statement = PrepareDbStatement(project, connection, sql);
    m_dataSet.reset(connection.OpenQuery(nullptr, statement.Sql, statement.Params, false));
    if (oneWay)
        m_dataSet->SetUniDirectional(true);
    m_dataSet->Open();
    return m_dataSet.get();
}

int TDbQuery::Execute(const TFlowProject& project, TConnection& connection, const QString& sql) {
    if (!connection.GetActive())
        connection.Open();
    const TDbStatement statement = PrepareDbStatement(project, connection, sql);
    return connection.ExecuteQuery(statement.Sql, statement.Params);
}
