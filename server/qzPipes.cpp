/*
 * Carries fixed-size messages over a local socket, with the packing and unpacking of their bytes.
 * On the receiving side the listener hands each descriptor to Accept, ReadClient collects bytes
 * whenever the notifier reports some, and EndClient closes the connection and passes on what
 * arrived. A client ends when its message is full, when it has gone or when its deadline passes.
 * SendPipeMessage is the sending side and finds the socket through the same PipeSocketPath.
 */
#include "qzPipes.h"

#include "core/qzExceptions.h"
#include "core/qzTranslate.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

// The listening socket; each connection goes to the pipe server as a bare descriptor.
class TPipeListener : public QLocalServer {
public:
    explicit TPipeListener(TPipeServer* owner) : QLocalServer(owner), m_owner(owner) {}

protected:
    void incomingConnection(quintptr descriptor) override { m_owner->Accept(int(descriptor)); }

private:
    TPipeServer* m_owner;
};

// One client: what it sent so far, until the message is complete or the client has gone.
struct TPipeServer::TClient {
    int Descriptor = -1;
    QByteArray Buffer;
    std::unique_ptr<QSocketNotifier> Notifier;
    std::unique_ptr<QTimer> Deadline;
};

namespace {

QString CountedText(const QByteArray& bytes, int offset, int maxLength) {
    // The length byte is read as unsigned, since char may be signed, and is limited to the field:
    // a length byte of 200 in a field of 100 gives 100 characters, so the text cannot run into the
    // next field.
    const int length = qMin(int(quint8(bytes[offset])), maxLength);
    return QString::fromLatin1(bytes.constData() + offset + 1, length);
}

void PutCountedText(QByteArray& bytes, int offset, int maxLength, const QString& text) {
    // The cut keeps the text inside its field and its size within one length byte. Bytes after the
    // text are left as they are, which is zero in the buffer that ToBytes fills.
    const QByteArray latin = text.toLatin1().left(maxLength);
    bytes[offset] = char(latin.size());
    for (int i = 0; i < latin.size(); ++i)
        bytes[offset + 1 + i] = latin[i];
}

} // namespace

TPipeMessage TPipeMessage::Parse(const QByteArray& raw) {
    QByteArray bytes = raw.left(PipeMessageSize);
    // Padding makes every fixed offset below readable: a raw message of 300 bytes gets 422 zeros,
    // an empty one 722.
    bytes.append(QByteArray(PipeMessageSize - bytes.size(), '\0'));
    TPipeMessage message;
    message.Kind = quint8(bytes[0]);
    message.TriggerName = CountedText(bytes, 1, 100);
    message.Text = CountedText(bytes, 102, 100);
    message.Message = CountedText(bytes, 203, 255);
    // Each offset is the previous one plus its field: the text at 203 has a length byte and 255
    // characters, so the number starts at 203 + 1 + 255 = 459 and its four bytes end before 463.
    // ToBytes must use the same places.
    message.RunNumber = qFromLittleEndian<qint32>(bytes.constData() + 459);
    message.Remote = bytes[463] != 0;
    message.Source = CountedText(bytes, 464, 255);
    message.Status = quint8(bytes[721]);
    return message;
}

QByteArray TPipeMessage::ToBytes() const {
    QByteArray bytes(PipeMessageSize, '\0');
    bytes[0] = char(Kind);
    PutCountedText(bytes, 1, 100, TriggerName);
    PutCountedText(bytes, 102, 100, Text);
    PutCountedText(bytes, 203, 255, Message);
    qToLittleEndian<qint32>(RunNumber, bytes.data() + 459);
    bytes[463] = Remote ? 1 : 0;
    PutCountedText(bytes, 464, 255, Source);
    bytes[721] = char(Status);
    return bytes;
}

QString PipeSocketPath(const QString& name) {
    QString folder = qEnvironmentVariable("ORVANEFLOW_PIPE_DIR");
    if (folder.isEmpty())
        folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    // Without a runtime folder of its own the user's id keeps users apart.
    const QString suffix = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") &&
                                   qEnvironmentVariableIsEmpty("ORVANEFLOW_PIPE_DIR")
                               ? QStringLiteral("-%1").arg(getuid())
                               : QString();
    return folder + QLatin1Char('/') + name + suffix;
}

TPipeServer::TPipeServer(const QString& name, int messageSize, QObject* parent)
    : QObject(parent), m_path(PipeSocketPath(name)), m_messageSize(messageSize) {}

TPipeServer::~TPipeServer() {
    // The listener goes first so that no client is added while the list is emptied. Clients still
    // sending are dropped, and what they sent does not reach OnMessage.
    Stop();
    while (!m_clients.isEmpty()) {
        TClient* client = m_clients.takeLast();
        ::close(client->Descriptor);
        delete client;
    }
}

bool TPipeServer::IsOpen() const {
    return m_server && m_server->isListening();
}

void TPipeServer::Open() {
    {
        // The probe connects and sends nothing, which a running server of this class takes as an
        // empty message and ignores.
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(100))
            throw Exception(TranslateText(QStringLiteral("Requested PIPE exists already.")));
    }
    // Nobody answers: what is left there is the socket of a server that ended.
    QLocalServer::removeServer(m_path);
    m_server = new TPipeListener(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        delete m_server;
        m_server = nullptr;
        throw Exception(TranslateText(QStringLiteral("Could not create PIPE.")));
    }
}

void TPipeServer::Stop() {
    if (!m_server)
        return;
    m_server->close();
    // Deleted later because Stop can run inside the listener's own incomingConnection: Accept
    // reads at once, and a stop message then leads through EndClient to here.
    m_server->deleteLater();
    m_server = nullptr;
}

namespace {
// A client that connects and then sends nothing must not hold the pipe: each has this long.
constexpr int ClientTimeoutMs = 2000;
} // namespace

// The descriptor is made non-blocking so that the read loop returns to the event loop when no
// bytes are waiting.
void TPipeServer::Accept(int descriptor) {
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    auto* client = new TClient();
    client->Descriptor = descriptor;
    m_clients << client;
    client->Notifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    connect(client->Notifier.get(), &QSocketNotifier::activated, this,
            [this, client]() { ReadClient(client); });
    client->Deadline = std::make_unique<QTimer>();
    client->Deadline->setSingleShot(true);
    connect(client->Deadline.get(), &QTimer::timeout, this,
            [this, client]() { EndClient(client); });
    client->Deadline->start(ClientTimeoutMs);
    // The message may have arrived already, so it is read without waiting for the notifier. This
    // stays the last step, because the client may be deleted when it returns.
    ReadClient(client);
}

void TPipeServer::ReadClient(TClient* client) {
    for (;;) {
        // No more than the missing part is asked for: with 700 of 722 bytes in the buffer, the
        // next read takes at most 22.
        const qsizetype wanted = m_messageSize - client->Buffer.size();
        if (wanted <= 0)
            break;
        char chunk[1024];
        const ssize_t got =
            ::recv(client->Descriptor, chunk, size_t(qMin<qsizetype>(wanted, sizeof chunk)), 0);
        if (got > 0) {
            client->Buffer.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // more to come
        break;      // the client has gone (or failed): what came is its message
    }
    EndClient(client);
}

void TPipeServer::EndClient(TClient* client) {
    // The notifier goes before its descriptor is closed, so it never watches a closed or reused
    // number. The bytes are moved out and the client deleted before the message is acted on, so
    // neither Stop nor the callback meets a half-ended client.
    m_clients.removeOne(client);
    client->Notifier.reset();
    client->Deadline.reset();
    ::close(client->Descriptor);
    const QByteArray message = std::move(client->Buffer);
    delete client;
    // A client that sent nothing had nothing to say; a message whose first byte is 0 stops.
    if (message.isEmpty())
        return;
    if (message[0] == '\0') {
        Stop();
        return;
    }
    if (OnMessage)
        OnMessage(message);
}

bool SendPipeMessage(const QString& name, const QByteArray& message, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(PipeSocketPath(name));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message);
    // Connecting, writing and disconnecting each get the full timeoutMs, so a call with 1000 can
    // take about three seconds. The result is also false when the write does not get through in
    // time.
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return written;
}
