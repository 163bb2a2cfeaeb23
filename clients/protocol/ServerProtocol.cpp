#include "ServerProtocol.h"

#include "XMLUtils.h"
#include "core/qzExceptions.h"

#include <QTcpSocket>
#include <QtEndian>

QByteArray TMessageHeader::ToBytes() const {
    QByteArray bytes(Length, '\0');
    qToLittleEndian<int32_t>(Command, bytes.data());
    qToLittleEndian<int32_t>(Size, bytes.data() + 4);
    std::copy(Reserved.begin(), Reserved.end(), bytes.begin() + 8);
    return bytes;
}

TMessageHeader TMessageHeader::FromBytes(const char* bytes) {
    TMessageHeader header;
    header.Command = qFromLittleEndian<int32_t>(bytes);
    header.Size = qFromLittleEndian<int32_t>(bytes + 4);
    std::copy(bytes + 8, bytes + 16, header.Reserved.begin());
    return header;
}

QByteArray EncodeMessageBody(const QDomDocument& document, const QString& password) {
    QByteArray body;
    SaveDocumentToStream(document, body);
    EncryptStreamInPlace(body, password);
    return body;
}

QDomDocument DecodeMessageBody(QByteArray body, const QString& password) {
    DecryptStreamInPlace(body, password);
    QDomDocument document;
    LoadResponseDocument(body, document);
    return document;
}

namespace {

QByteArray ReadExactly(QTcpSocket& socket, qint64 count, int timeoutMs) {
    QByteArray data;
    while (data.size() < count) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            throw Exception(QStringLiteral("Connection closed gracefully."));
        data += socket.read(count - data.size());
    }
    return data;
}

} // namespace

TXmlReply ExchangeXmlRequest(const QString& host, quint16 port, TServerCommand command,
                             const QDomDocument& request, const QString& password, int timeoutMs) {
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(timeoutMs))
        throw Exception(socket.errorString());
    const QByteArray body = request.isNull() ? QByteArray() : EncodeMessageBody(request, password);
    TMessageHeader header;
    header.Command = command;
    header.Size = int32_t(body.size());
    socket.write(QByteArray(XmlModeLine) + "\r\n" + header.ToBytes() + body);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs))
            throw Exception(socket.errorString());
    }
    TXmlReply reply;
    const QByteArray headerBytes = ReadExactly(socket, TMessageHeader::Length, timeoutMs);
    reply.Header = TMessageHeader::FromBytes(headerBytes.constData());
    if (reply.Header.Size > 0) {
        reply.Document =
            DecodeMessageBody(ReadExactly(socket, reply.Header.Size, timeoutMs), password);
        reply.HasBody = true;
    }
    socket.disconnectFromHost();
    return reply;
}
