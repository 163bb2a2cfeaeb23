// The JSON line mode of the remote-control server: one request line, substituted with the
// password as key, and one reply line. Replies are written with a JSON writer, so that texts
// are escaped; line breaks in texts travel as "#13#10", as clients of this mode read them.

#include "FTCPServer.h"
#include "FlowServerClasses.h"
#include "clients/protocol/qzSimpleEncode.h"
#include "core/qzExceptions.h"
#include "flow/FlowProject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

namespace {

// Writes JSON text with members in the order given (the reply's order is part of the mode).
class TJsonWriter {
public:
    // The four bracket methods return the writer, so a whole reply can be chained. The caller must
    // close what it opens, in reverse order, because nothing here checks the nesting.
    TJsonWriter& BeginObject() { return Open('{'); }
    TJsonWriter& EndObject() { return Close('}'); }
    TJsonWriter& BeginArray() { return Open('['); }
    TJsonWriter& EndArray() { return Close(']'); }
    // A name counts as an item of its object, so the comma goes before it, and m_afterKey then
    // tells the value that follows to add none. Each Key needs one value or opening bracket after
    // it.
    TJsonWriter& Key(const QString& name) {
        Separate();
        AppendString(name);
        m_text += QLatin1Char(':');
        m_afterKey = true;
        return *this;
    }
    // CR LF pairs are replaced before AppendString sees the text; a CR or LF standing alone is no
    // pair and is left for AppendString to escape.
    TJsonWriter& String(const QString& value) {
        Separate();
        AppendString(QString(value).replace(QStringLiteral("\r\n"), QStringLiteral("#13#10")));
        return *this;
    }
    TJsonWriter& Number(qint64 value) {
        Separate();
        m_text += QString::number(value);
        return *this;
    }
    const QString& Text() const { return m_text; }

private:
    // An opening bracket is itself an item of the enclosing level, so Separate runs before the new
    // level is pushed. The other way round, two objects in an array would lose the comma between
    // them.
    TJsonWriter& Open(QChar bracket) {
        Separate();
        m_text += bracket;
        m_first.push_back(true);
        return *this;
    }
    // Needs an Open before it, as m_first must not be empty here. The enclosing level needs no
    // update, because Open has already marked it as having an item.
    TJsonWriter& Close(QChar bracket) {
        m_first.pop_back();
        m_text += bracket;
        return *this;
    }
    // Decides on the comma before a name, value or opening bracket. For {"a":1,"b":2} the brace
    // finds m_first empty, "a" finds true and turns it to false, 1 finds m_afterKey set, and "b"
    // finds false and gets the comma.
    void Separate() {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (m_first.empty())
            return;
        if (!m_first.back())
            m_text += QLatin1Char(',');
        m_first.back() = false;
    }
    void AppendString(const QString& value) {
        m_text += QLatin1Char('"');
        for (const QChar c : value) {
            switch (c.unicode()) {
            case '"':
                m_text += QStringLiteral("\\\"");
                break;
            case '\\':
                m_text += QStringLiteral("\\\\");
                break;
            case '\n':
                m_text += QStringLiteral("\\n");
                break;
            case '\r':
                m_text += QStringLiteral("\\r");
                break;
            case '\t':
                m_text += QStringLiteral("\\t");
                break;
            default:
                if (c.unicode() < 0x20)
                    m_text += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    m_text += c;
            }
        }
        m_text += QLatin1Char('"');
    }

    QString m_text;
    // A stack with one entry per open bracket: true until that level has received its first item.
    std::vector<bool> m_first;
    bool m_afterKey = false;
};

// Lets a client send a name or value as a JSON number or boolean as well as a string: 5 gives "5"
// and true gives "true". A missing or null member gives an empty text.
QString JsonText(const QJsonValue& value) {
    return value.isString() ? value.toString() : value.toVariant().toString();
}

} // namespace

void TDMServer::ServeJsonLine(TConnectionSocket& socket, const QByteArray& line,
                              TSQLiteDatabase& db, const QString& peer) {
    // Read once, so that the request is decoded and the reply encoded with the same password even
    // if it is changed meanwhile.
    const QString password = Password();
    QString reply;
    bool failed = false;
    try {
        const QString text = SimpleDecode(QString::fromUtf8(line), password);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject() ||
            !document.object().contains(QStringLiteral("cmd"))) {
            failed = true;
        } else {
            // A request has the form {"cmd":{"cmd":"lst"}}: the outer member holds an object whose
            // own "cmd" names the command and whose other members are its arguments. If the outer
            // member is no object, this one is empty and the command is unknown.
            const QJsonObject q = document.object().value(QStringLiteral("cmd")).toObject();
            const QString command = q.value(QStringLiteral("cmd")).toString();
            if (command == QStringLiteral("lst")) {
                reply = JsonListTriggers();
            } else if (command == QStringLiteral("vars")) {
                reply = JsonProjectVariables(q);
            } else if (command == QStringLiteral("exe")) {
                reply = JsonRunTrigger(q);
            } else if (command == QStringLiteral("stats")) {
                reply = JsonTriggerStatistics(q, db);
            } else {
                failed = true;
            }
        }
    } catch (...) {
        failed = true;
    }
    // An exception out of a command handler ends here too, and whatever reply had been built is
    // replaced. The failure text goes out plain, while a successful reply is encoded.
    if (failed) {
        Failed(peer, QStringLiteral("JSON line that is no request"));
        // One reply for every failure: replies that told the failures apart showed how each
        // character of the line decoded, and so the password.
        reply = QStringLiteral("Unknown command (error 1).");
    } else {
        Succeeded(peer);
        reply = SimpleEncode(reply, password);
    }
    WriteLine(socket, (reply + QStringLiteral("\r\n")).toUtf8());
}

// Takes no lock itself: the caller must hold the list's lock while it looks up the trigger.
TFlowTrigger* TDMServer::JsonFindTrigger(const QJsonObject& q) const {
    return FindRemoteTrigger(m_triggers, q.value(QStringLiteral("TriggerName")).toString());
}

QString TDMServer::JsonListTriggers() {
    TJsonWriter json;
    json.BeginObject().Key(QStringLiteral("triggers")).BeginArray();
    // Held until the reply is built, because the count, the indexes and the trigger pointers hold
    // good only while the list stays unchanged.
    QMutexLocker guard(&m_triggers->Lock());
    for (int i = 0; i < m_triggers->Count(); ++i) {
        TFlowTrigger* trigger = m_triggers->GetTrigger(i);
        // Triggers not enabled for remote execution are left out of the list.
        if (!trigger->EnableRemoteExecution())
            continue;
        const TTriggerFacts facts = FactsOf(trigger);
        json.BeginObject()
            .Key(QStringLiteral("Name"))
            .String(facts.Name)
            .Key(QStringLiteral("ProjectName"))
            .String(facts.ProjectName)
            .Key(QStringLiteral("DisplayName"))
            .String(facts.DisplayName)
            .Key(QStringLiteral("Description"))
            .String(facts.Description)
            .Key(QStringLiteral("Comment"))
            .String(facts.Comment)
            .EndObject();
    }
    json.EndArray().EndObject();
    return json.Text();
}

QString TDMServer::JsonProjectVariables(const QJsonObject& q) {
    TJsonWriter json;
    json.BeginObject().Key(QStringLiteral("variables")).BeginArray();
    QMutexLocker guard(&m_triggers->Lock());
    const TFlowVariables* list = JsonFindTrigger(q)->GetProject()->Variables();
    for (int i = 0; i < list->Count(); ++i) {
        const TFlowVariable* variable = list->GetItem(i);
        // Lists just the variables marked for prompting. A password variable still appears by
        // name, with an empty value.
        if (!variable->Prompt())
            continue;
        // A password's value never leaves the server.
        json.BeginObject()
            .Key(QStringLiteral("Name"))
            .String(variable->VariableName())
            .Key(QStringLiteral("Value"))
            .String(variable->Password() ? QString() : variable->GetValue().ToString())
            .EndObject();
    }
    json.EndArray().EndObject();
    return json.Text();
}

// Runs the trigger and answers when the run has ended. A run that ends badly is still an answered
// request: its result travels as the status number.
QString TDMServer::JsonRunTrigger(const QJsonObject& q) {
    TFlowTrigger* trigger;
    {
        // The lock covers the lookup alone; keeping it through FireAndWait would block the other
        // users of the list for as long as the run lasts.
        QMutexLocker guard(&m_triggers->Lock());
        trigger = JsonFindTrigger(q);
    }
    TTriggerThread* thread = trigger->CreateThread();
    TRunResult result;
    try {
        // The suffix, run mode and variables are set on the thread and its project before firing,
        // so that the run starts with them.
        thread->SetSuffix(QStringLiteral(" (Android)"));
        thread->Project()->SetRunMode(rmRemote);
        const QJsonValue variables = q.value(QStringLiteral("Variables"));
        // Variables are optional: if the member is missing or is no array, the project runs with
        // the values it has.
        if (variables.isArray()) {
            for (const QJsonValue item : variables.toArray()) {
                const QJsonObject variable = item.toObject();
                ApplyRemoteVariable(thread->Project(),
                                    JsonText(variable.value(QStringLiteral("Name"))),
                                    JsonText(variable.value(QStringLiteral("Value"))));
            }
        }
        result = trigger->FireAndWait(thread);
    } catch (...) {
        // Cancel is called on this path as well as after a finished run; the exception then goes
        // on to ServeJsonLine, which sends its failure reply.
        thread->Cancel();
        throw;
    }
    thread->Cancel();
    TJsonWriter json;
    json.BeginObject().Key(QStringLiteral("status")).Number(int(result)).EndObject();
    return json.Text();
}

QString TDMServer::JsonTriggerStatistics(const QJsonObject& q, TSQLiteDatabase& db) {
    QString projectName;
    {
        // The name is copied under the lock, so the database can be read afterwards without
        // holding up the list.
        QMutexLocker guard(&m_triggers->Lock());
        projectName = JsonFindTrigger(q)->ProjectName();
    }
    const TTriggerStatistics statistics = ReadTriggerStatistics(db, projectName);
    // Stands in for the texts of the latest run when there is none; the status is then 0. The two
    // counts are written in either case.
    const QString none = QStringLiteral("-");
    TJsonWriter json;
    json.BeginObject()
        .Key(QStringLiteral("stats"))
        .BeginObject()
        .Key(QStringLiteral("Executed"))
        .Number(statistics.Executed)
        .Key(QStringLiteral("Successful"))
        .Number(statistics.Successful)
        .Key(QStringLiteral("TriggeredBy"))
        .String(statistics.HasLatest ? statistics.TriggeredBy : none)
        .Key(QStringLiteral("StartTime"))
        .String(statistics.HasLatest ? statistics.StartTime : none)
        .Key(QStringLiteral("EndTime"))
        .String(statistics.HasLatest ? statistics.EndTime : none)
        .Key(QStringLiteral("Status"))
        .Number(statistics.HasLatest ? statistics.Status : 0)
        .EndObject()
        .EndObject();
    return json.Text();
}
