#include "qzPipes.h"

#include "core/qzExceptions.h"
#include "core/qzTranslate.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>

#include <unistd.h>

namespace {

QString CountedText(const QByteArray& bytes, int offset, int maxLength) {
    const int length = qMin(int(quint8(bytes[offset])), maxLength);
    return QString::fromLatin1(bytes.constData() + offset + 1, length);
}

void PutCountedText(QByteArray& bytes, int offset, int maxLength, const QString& text) {
    const QByteArray latin = text.toLatin1().left(maxLength);
    bytes[offset] = char(latin.size());
    for (int i = 0; i < latin.size(); ++i)
        bytes[offset + 1 + i] = latin[i];
}

} // namespace

TPipeMessage TPipeMessage::Parse(const QByteArray& raw) {
    QByteArray bytes = raw.left(PipeMessageSize);
    bytes.append(QByteArray(PipeMessageSize - bytes.size(), '\0'));
    TPipeMessage message;
    message.Kind = quint8(bytes[0]);
    message.TriggerName = CountedText(bytes, 1, 100);
    message.Text = CountedText(bytes, 102, 100);
    message.Message = CountedText(bytes, 203, 255);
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
    Stop();
}

bool TPipeServer::IsOpen() const {
    return m_server && m_server->isListening();
}

void TPipeServer::Open() {
    {
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(100))
            throw Exception(TranslateText(QStringLiteral("Requested PIPE exists already.")));
    }
    // Nobody answers: what is left there is the socket of a server that ended.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        delete m_server;
        m_server = nullptr;
        throw Exception(TranslateText(QStringLiteral("Could not create PIPE.")));
    }
    connect(m_server, &QLocalServer::newConnection, this, &TPipeServer::NewConnection);
}

void TPipeServer::Stop() {
    if (!m_server)
        return;
    m_server->close();
    m_server->deleteLater();
    m_server = nullptr;
}

void TPipeServer::NewConnection() {
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* client = m_server->nextPendingConnection();
        struct TReceipt {
            QByteArray Buffer;
            bool Done = false;
        };
        auto receipt = std::make_shared<TReceipt>();
        QPointer<TPipeServer> self(this);
        const int size = m_messageSize;
        // One message per client: what came when the message is complete or the client has
        // gone, padded with zeros when short.
        auto take = [self, client, receipt, size](bool ended) {
            if (receipt->Done)
                return;
            receipt->Buffer.append(client->read(size - receipt->Buffer.size()));
            if (receipt->Buffer.size() < size && !ended)
                return;
            receipt->Done = true;
            client->disconnect();
            client->abort();
            client->deleteLater();
            if (!self)
                return;
            if (receipt->Buffer.isEmpty() || receipt->Buffer[0] == '\0') {
                self->Stop();
                return;
            }
            if (self->OnMessage)
                self->OnMessage(receipt->Buffer);
        };
        connect(client, &QLocalSocket::readyRead, this, [take]() { take(false); });
        connect(client, &QLocalSocket::disconnected, this, [take]() { take(true); });
        // A client may have sent and gone before its connection is taken here.
        if (client->state() != QLocalSocket::ConnectedState)
            take(true);
        else if (client->bytesAvailable() > 0)
            take(false);
    }
}

bool SendPipeMessage(const QString& name, const QByteArray& message, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(PipeSocketPath(name));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message);
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return written;
}
