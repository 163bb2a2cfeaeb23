#pragma once

// XmlMode, the binary request/reply protocol of the trigger server's TCP port: one request and
// one reply per connection. A request is the line "XmlMode" CR LF, a 16-byte header and the
// encrypted message document; the reply is a header and the encrypted reply document.

#include <QByteArray>
#include <QDomDocument>
#include <QString>

#include <array>
#include <cstdint>

class QIODevice;

enum TServerCommand : int32_t {
    scListTriggers = 1,
    scRunTrigger = 2,
    scRunHistory = 3,
    scRunLog = 4,
    scRunTriggerAndWait = 5,
    scTriggerInfo = 6,
    scProjectVariables = 7,
    scVersion = 8,
};

inline constexpr char XmlModeLine[] = "XmlMode";
// What the version command answers; a client that reads another value goes no further.
inline constexpr char RequiredServerVersion[] = "2.0.0.0";
inline constexpr int DefaultServerPort = 4700;

// Both directions: the command (0 in every reply), the body size (0 or less: no body) and
// eight bytes the server gives back as it got them. Integers are little-endian.
struct TMessageHeader {
    static constexpr int Length = 16;
    int32_t Command = 0;
    int32_t Size = 0;
    std::array<uint8_t, 8> Reserved{};

    QByteArray ToBytes() const;
    // bytes must hold at least Length bytes.
    static TMessageHeader FromBytes(const char* bytes);
};

// The saved and encrypted document, as the body of a message.
QByteArray EncodeMessageBody(const QDomDocument& document, const QString& password);
// The decrypted and parsed body; a wrong password raises the parser's message.
QDomDocument DecodeMessageBody(QByteArray body, const QString& password);

// The reply of one exchange: its header and, when it had a body, the parsed document.
struct TXmlReply {
    TMessageHeader Header;
    QDomDocument Document;
    bool HasBody = false;
};

// One exchange: connect, send "XmlMode", the header and the body (none when request is
// null), read the reply and parse it. A connection, send or receive failure, or a timeout,
// raises.
TXmlReply ExchangeXmlRequest(const QString& host, quint16 port, TServerCommand command,
                             const QDomDocument& request, const QString& password,
                             int timeoutMs = 30000);
