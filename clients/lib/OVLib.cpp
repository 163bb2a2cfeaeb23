// The exported functions of libOVLib.so. Each call works on its caller's thread with a client
// of its own; no exception leaves an export.

#include "OVLib.h"

#include "clients/protocol/FTCPClient.h"
#include "clients/protocol/XMLUtils.h"
#include "core/qzExceptions.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

constexpr int Failure = 1;
constexpr int DefaultTimeoutSeconds = 30;

// Seconds for connecting and for a reading function's whole reply: $OVLIB_TIMEOUT, else 30.
// A run waits for its project without a limit unless $OVLIB_TIMEOUT is set.
std::optional<int> TimeoutSetting() {
    const char* text = std::getenv("OVLIB_TIMEOUT");
    if (text && *text) {
        char* end = nullptr;
        const long seconds = std::strtol(text, &end, 10);
        if (end && *end == '\0' && seconds > 0 && seconds <= 24 * 3600)
            return int(seconds * 1000);
    }
    return std::nullopt;
}

int TimeoutMs() {
    return TimeoutSetting().value_or(DefaultTimeoutSeconds * 1000);
}

QString Text(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// The reply document as text, each line ended by CR LF.
class THelperClass {
public:
    QByteArray ReplyText;
    void ReplyReceived(const QDomDocument& reply) {
        QByteArray saved;
        SaveDocumentToStream(reply, saved);
        ReplyText.clear();
        qsizetype start = 0;
        while (start < saved.size()) {
            qsizetype end = start;
            while (end < saved.size() && saved[end] != '\r' && saved[end] != '\n')
                ++end;
            ReplyText += saved.mid(start, end - start) + "\r\n";
            if (end < saved.size() && saved[end] == '\r' && end + 1 < saved.size() &&
                saved[end + 1] == '\n')
                ++end;
            start = end + 1;
        }
    }
};

struct TCall {
    const char* Host;
    int Port;
    const char* Password;
};

std::unique_ptr<TDMClient> NewClient(const TCall& call, int replyTimeoutMs) {
    auto client = std::make_unique<TDMClient>();
    client->Host = Text(call.Host);
    client->Port = call.Port;
    client->Password = Text(call.Password);
    client->ConnectTimeoutMs = TimeoutMs();
    client->ReplyTimeoutMs = replyTimeoutMs;
    client->Connect();
    return client;
}

// One reading request; the reply text, or nothing on any failure.
std::optional<QByteArray> ReadReply(const TCall& call, TServerCommand command,
                                    const QDomDocument& request) noexcept {
    try {
        THelperClass helper;
        const std::unique_ptr<TDMClient> client = NewClient(call, TimeoutMs());
        client->OnReply = [&helper](const QDomDocument& reply) { helper.ReplyReceived(reply); };
        client->Request(command, request);
        return helper.ReplyText;
    } catch (...) {
        return std::nullopt;
    }
}

// The result and buffer rules. Without a size (the unsized forms) the caller promised room;
// with one, the text is copied only when it fits with its zero, so a size of 0 or less
// writes nothing.
int Deliver(const std::optional<QByteArray>& text, char* buffer,
            std::optional<qint64> bufferSize = std::nullopt) {
    if (!text)
        return Failure;
    const qint64 length = text->size();
    if (length > INT32_MAX - 1)
        return Failure;
    if (buffer && (!bufferSize || length < *bufferSize)) {
        std::memcpy(buffer, text->constData(), size_t(length));
        buffer[length] = '\0';
    }
    return int(length);
}

std::optional<QByteArray> List(const TCall& call) {
    return ReadReply(call, scListTriggers, QDomDocument());
}

std::optional<QByteArray> Named(const TCall& call, TServerCommand command, const char* name) {
    try {
        return ReadReply(call, command, NewNameRequest(Text(name)));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QByteArray> Log(const TCall& call, int logId) {
    try {
        return ReadReply(call, scRunLog, NewLogRequest(logId));
    } catch (...) {
        return std::nullopt;
    }
}

// The variables of a "Variables" document; another root carries none, text that is no XML
// raises.
QList<TVariableRecord> ParseVariables(const char* text) {
    QList<TVariableRecord> variables;
    if (!text || !*text)
        return variables;
    QDomDocument document;
    LoadResponseDocument(QByteArray(text), document);
    const QDomElement root = document.documentElement();
    if (root.tagName() != QStringLiteral("Variables"))
        return variables;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        variables.append({e.tagName().left(VariableNameMaxLength), e.text()});
    return variables;
}

} // namespace

extern "C" {

int GetList(const char* Host, int Port, const char* Password, char* Buffer) {
    return Deliver(List({Host, Port, Password}), Buffer);
}

int GetListEx(const char* Host, int Port, const char* Password, char* Buffer, int BufferSize) {
    return Deliver(List({Host, Port, Password}), Buffer, BufferSize);
}

int GetVariables(const char* Host, int Port, const char* Password, const char* TriggerName,
                 char* Buffer) {
    return Deliver(Named({Host, Port, Password}, scProjectVariables, TriggerName), Buffer);
}

int GetVariablesEx(const char* Host, int Port, const char* Password, const char* TriggerName,
                   char* Buffer, int BufferSize) {
    return Deliver(Named({Host, Port, Password}, scProjectVariables, TriggerName), Buffer,
                   BufferSize);
}

int GetLogs(const char* Host, int Port, const char* Password, const char* TriggerName,
            char* Buffer) {
    return Deliver(Named({Host, Port, Password}, scRunHistory, TriggerName), Buffer);
}

int GetLogsEx(const char* Host, int Port, const char* Password, const char* TriggerName,
              char* Buffer, int BufferSize) {
    return Deliver(Named({Host, Port, Password}, scRunHistory, TriggerName), Buffer, BufferSize);
}

int GetLog(const char* Host, int Port, const char* Password, int LogId, char* Buffer) {
    return Deliver(Log({Host, Port, Password}, LogId), Buffer);
}

int GetLogEx(const char* Host, int Port, const char* Password, int LogId, char* Buffer,
             int BufferSize) {
    return Deliver(Log({Host, Port, Password}, LogId), Buffer, BufferSize);
}

int Run(const char* Host, int Port, const char* Password, const char* TriggerName,
        const char* Variables) {
    try {
        const QDomDocument request = NewRunRequest(Text(TriggerName), ParseVariables(Variables));
        const std::unique_ptr<TDMClient> client =
            NewClient({Host, Port, Password}, TimeoutSetting().value_or(-1));
        const TXmlReply reply = client->Request(scRunTriggerAndWait, request);
        // The server refused the run (unknown trigger, a variable it does not take...): that
        // is no success.
        if (reply.HasBody && reply.Document.documentElement().tagName().compare(
                                 QStringLiteral("Error"), Qt::CaseInsensitive) == 0)
            return Failure;
        return 0;
    } catch (...) {
        return Failure;
    }
}

} // extern "C"
