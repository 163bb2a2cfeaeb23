#include "FTCPClient.h"

#include "XMLUtils.h"
#include "core/qzCrypto.h"
#include "core/qzExceptions.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString SystemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

qint64 NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QDomDocument NewRequest() {
    return NewMessageDocument(QStringLiteral("Request"));
}

} // namespace

bool IsValidElementName(const QString& text) {
    if (text.isEmpty())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const bool start = ch.isLetter() || ch == u'_' || ch == u':';
        const bool inside = ch.isDigit() || ch == u'-' || ch == u'.' || ch.isMark();
        if (!(start || (i > 0 && inside)))
            return false;
    }
    return true;
}

QDomDocument NewNameRequest(const QString& triggerName) {
    QDomDocument document = NewRequest();
    document.documentElement().setAttribute(QStringLiteral("Name"), triggerName);
    return document;
}

QDomDocument NewLogRequest(int logId) {
    QDomDocument document = NewRequest();
    document.documentElement().setAttribute(QStringLiteral("Id"), QString::number(logId));
    return document;
}

QDomDocument NewRunRequest(const QString& triggerName, const QList<TVariableRecord>& variables) {
    QDomDocument document = NewNameRequest(triggerName);
    if (variables.isEmpty())
        return document;
    QDomElement holder = document.createElement(QStringLiteral("Variables"));
    for (const TVariableRecord& variable : variables) {
        // The document would take any name and write text no parser reads back.
        if (!IsValidElementName(variable.Name))
            throw Exception(QStringLiteral("Invalid element name: ") + variable.Name);
        QDomElement element = document.createElement(variable.Name);
        element.appendChild(document.createTextNode(variable.Value));
        holder.appendChild(element);
    }
    document.documentElement().appendChild(holder);
    return document;
}

QDomDocument NewVersionRequest() {
    return NewRequest();
}

TDMClient::TDMClient() = default;

TDMClient::~TDMClient() {
    Disconnect();
}

void TDMClient::Disconnect() {
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

void TDMClient::Adopt(int socket) {
    Disconnect();
    if (socket < 0)
        throw Exception(SystemMessage(EBADF));
    // The exchange waits with poll and a deadline, never in a blocking call.
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    m_socket = socket;
}

void TDMClient::WaitFor(short events, int timeoutMs, const char* what) {
    pollfd p{m_socket, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n > 0)
            return;
        if (n == 0)
            throw Exception(QString::fromLatin1(what) + QStringLiteral(" timed out"));
        if (errno != EINTR)
            throw Exception(SystemMessage(errno));
    }
}

void TDMClient::Connect() {
    Disconnect();
    if (Port < 0 || Port > 65535)
        throw Exception(QStringLiteral("Invalid port %1").arg(Port));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray host = Host.toUtf8();
    const QByteArray service = QByteArray::number(Port);
    const int resolved = ::getaddrinfo(host.isEmpty() ? "localhost" : host.constData(),
                                       service.constData(), &hints, &found);
    if (resolved != 0)
        throw Exception(QString::fromLocal8Bit(::gai_strerror(resolved)));
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);
    QString failure = SystemMessage(ECONNREFUSED);
    for (addrinfo* a = found; a; a = a->ai_next) {
        m_socket =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (m_socket < 0) {
            failure = SystemMessage(errno);
            continue;
        }
        int error = 0;
        if (::connect(m_socket, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                try {
                    WaitFor(POLLOUT, ConnectTimeoutMs, "Connect");
                    socklen_t length = sizeof error;
                    ::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length);
                } catch (const Exception& e) {
                    failure = e.Message();
                    Disconnect();
                    continue;
                }
            }
        }
        if (error == 0) {
            const int one = 1;
            ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // A server that vanishes during a long run is noticed without a reply time-out.
            ::setsockopt(m_socket, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
            return;
        }
        failure = SystemMessage(error);
        Disconnect();
    }
    throw Exception(failure);
}

void TDMClient::SendAll(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(m_socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n >= 0) {
            sent += n;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitFor(POLLOUT, ConnectTimeoutMs, "Send");
        } else if (errno != EINTR) {
            throw Exception(SystemMessage(errno));
        }
    }
}

int TDMClient::ReplyWaitLeft() const {
    if (m_replyDeadline < 0)
        return -1;
    const qint64 left = m_replyDeadline - NowMs();
    return left > 0 ? int(left) : 0;
}

bool TDMClient::ReceiveInto(QByteArray& data, qint64 count) {
    // Grows with what arrives, so a header that announces much reserves nothing.
    char chunk[16384];
    while (count > 0) {
        const ssize_t n = ::recv(m_socket, chunk, size_t(std::min<qint64>(count, sizeof chunk)), 0);
        if (n > 0) {
            data.append(chunk, n);
            count -= n;
        } else if (n == 0) {
            return false;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitFor(POLLIN, ReplyWaitLeft(), "Read");
        } else if (errno != EINTR) {
            throw Exception(SystemMessage(errno));
        }
    }
    return true;
}

TXmlReply TDMClient::Request(TServerCommand command, const QDomDocument& request) {
    const TRawReply raw = Exchange(command, request);
    TXmlReply reply;
    reply.Header = raw.Header;
    if (raw.Header.Size > 0) {
        LoadResponseDocument(raw.Body, reply.Document);
        reply.HasBody = true;
        if (OnReply)
            OnReply(reply.Document);
    }
    return reply;
}

TDMClient::TRawReply TDMClient::Exchange(TServerCommand command, const QDomDocument& request) {
    struct TCloser {
        TDMClient* Client;
        ~TCloser() { Client->Disconnect(); }
    } closer{this};
    if (!Connected())
        Connect();
    if (!m_cipher || m_cipherPassword != Password) {
        m_cipher = std::make_unique<TBlowfish>(MD5Digest(Password.toUtf8()));
        m_cipherPassword = Password;
    }

    QByteArray body;
    if (!request.isNull()) {
        SaveDocumentToStream(request, body);
        TBlowfishCTSxStream(*m_cipher, true).Process(body);
    }
    TMessageHeader header;
    header.Command = command;
    header.Size = int32_t(body.size());
    m_replyDeadline = ReplyTimeoutMs < 0 ? -1 : NowMs() + ReplyTimeoutMs;
    SendAll(QByteArray(XmlModeLine) + "\r\n" + header.ToBytes() + body);

    TRawReply reply;
    QByteArray headerBytes;
    if (!ReceiveInto(headerBytes, TMessageHeader::Length))
        throw Exception(QStringLiteral("Connection closed gracefully."));
    reply.Header = TMessageHeader::FromBytes(headerBytes.constData());
    if (reply.Header.Size > 0) {
        if (reply.Header.Size > MaxReplySize)
            throw Exception(QStringLiteral("The reply is too large."));
        if (!ReceiveInto(reply.Body, reply.Header.Size))
            throw Exception(QStringLiteral("Connection closed gracefully."));
    }
    // The reply ends where its size says: a server that keeps the connection open after it
    // is not waited for.
    TBlowfishCTSxStream(*m_cipher, false).Process(reply.Body);
    return reply;
}
