/*
 * Speaks FTP over one control connection, with a fresh data connection for each listing, download
 * or upload. A command writes one line and reads one whole reply; a code outside the expected list
 * raises with the server's text. A transfer prepares the data connection, sends its command, moves
 * the bytes, closes the data connection and then reads the closing reply. That order matters,
 * because a reply left unread would be taken as the answer to the next command.
 */
#include "FtpClient.h"

#include "core/qzExceptions.h"

#include <QHostAddress>
#include <QIODevice>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Bytes read from or written to the data connection in one step.
constexpr qint64 ChunkSize = 256 * 1024;
// A name listing longer than this is not a listing.
constexpr qsizetype MaxListing = 64 * 1024 * 1024;

[[noreturn]] void FailWith(const TFtpReply& reply) {
    throw Exception(reply.Text.isEmpty() ? QStringLiteral("Reply %1").arg(reply.Code) : reply.Text);
}

} // namespace

// A bare code is accepted: "220" gives an empty text. "2200 x" is refused, as the fourth character
// must be a blank or a dash. The outputs are written only when it returns true.
bool ParseFtpReplyLine(const QByteArray& line, int* code, bool* more, QString* text) {
    if (line.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (line.at(i) < '0' || line.at(i) > '9')
            return false;
    if (line.size() > 3 && line.at(3) != ' ' && line.at(3) != '-')
        return false;
    *code = line.left(3).toInt();
    *more = line.size() > 3 && line.at(3) == '-';
    *text = QString::fromUtf8(line.mid(4));
    return true;
}

// Lines may end in CRLF or LF. One refused name raises for the whole listing, so the caller never
// works from part of it.
QStringList ParseFtpNameList(const QByteArray& listing) {
    QStringList names;
    for (QByteArray line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QString name = QString::fromUtf8(line);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            name.contains(QChar(0)))
            throw Exception(QStringLiteral("The server sent the name \"%1\", which is not a "
                                           "plain file or folder name.")
                                .arg(name));
        names << name;
    }
    return names;
}

// Reads the quoted folder up to its closing quote; a text without quotes gives its first word, so
// "/a is current" gives /a.
QString ParseFtpPwdReply(const QString& text) {
    const qsizetype open = text.indexOf(QLatin1Char('"'));
    if (open < 0)
        return text.section(QLatin1Char(' '), 0, 0);
    QString folder;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('"')) {
            // A doubled quote stands for one quote in the name; the extra step passes its second
            // half, which would otherwise end the name.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                folder += QLatin1Char('"');
                ++i;
                continue;
            }
            break;
        }
        folder += text.at(i);
    }
    return folder;
}

// The pattern checks only digits; QDate and QTime then refuse impossible values, so 20240230010203
// (30 February) gives an invalid time. Fractions are accepted and dropped.
QDateTime ParseFtpMdtm(const QString& text) {
    static const QRegularExpression stamp(
        QStringLiteral("^\\s*(\\d{4})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\.\\d+)?\\s*$"));
    const QRegularExpressionMatch m = stamp.match(text);
    if (!m.hasMatch())
        return QDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

// The data connection of one transfer: connected out (passive) or accepted (active).
class TFtpClient::TDataChannel {
public:
    // Set only for an active transfer. An accepted socket is a child of this server, so Socket
    // must stay declared after it: members are destroyed in reverse order, and a server destroyed
    // first would delete the socket that Socket still owns.
    std::unique_ptr<QTcpServer> Listener;
    std::unique_ptr<QTcpSocket> Socket;
};

TFtpClient::TFtpClient(TNetAbortCheck abortCheck) : m_control(std::move(abortCheck)) {}

TFtpClient::~TFtpClient() {
    Disconnect();
}

// Reads one whole reply, which may span lines: "230-Hello", "note", "230 Done" gives code 230 and
// the text "Hello note Done".
TFtpReply TFtpClient::ReadReply() {
    TFtpReply reply;
    bool more = false;
    QByteArray line = m_control.ReadLine();
    if (!ParseFtpReplyLine(line, &reply.Code, &more, &reply.Text))
        throw Exception(QStringLiteral("The server's reply is not an FTP reply: %1")
                            .arg(QString::fromUtf8(line.left(80))));
    // Lines of a reply of many lines run until the code again with a blank.
    QStringList texts{reply.Text};
    int lines = 1;
    while (more) {
        if (++lines > 10000)
            throw Exception(QStringLiteral("The server's reply has too many lines."));
        line = m_control.ReadLine();
        int code = 0;
        QString text;
        bool next = false;
        // Inside a long reply, a line with another code, or with the same code and a dash, is
        // still text and does not end it.
        if (ParseFtpReplyLine(line, &code, &next, &text) && code == reply.Code && !next) {
            texts << text;
            more = false;
        } else {
            texts << QString::fromUtf8(line).trimmed();
        }
    }
    reply.Text = texts.join(QLatin1Char(' ')).trimmed();
    return reply;
}

// An empty expected list accepts any reply, for callers such as Size that judge the code
// themselves.
TFtpReply TFtpClient::Command(const QString& line, std::initializer_list<int> expected) {
    m_control.WriteLine(line.toUtf8());
    const TFtpReply reply = ReadReply();
    if (expected.size() == 0)
        return reply;
    for (int code : expected)
        if (code == reply.Code)
            return reply;
    FailWith(reply);
}

void TFtpClient::Connect(const QString& host, int port, const QString& user,
                         const QString& password, bool passive) {
    m_passive = passive;
    m_control.Connect(host, port);
    TFtpReply reply = ReadReply();
    while (reply.Code >= 100 && reply.Code < 200) // "service ready in n minutes"
        reply = ReadReply();
    if (reply.Code != 220)
        FailWith(reply);
    // 230 means the user is logged in without a password, so PASS is sent only after 331.
    reply = Command(QStringLiteral("USER ") + user, {230, 331});
    if (reply.Code == 331)
        Command(QStringLiteral("PASS ") + password, {230, 202});
    // Binary type keeps the server from converting line ends, which would change the file and its
    // byte count.
    Command(QStringLiteral("TYPE I"), {200});
}

// Also runs from the destructor, so no exception may escape. QUIT is a courtesy with the timeout
// capped at 2000 ms; the socket is closed whether or not it is answered.
void TFtpClient::Disconnect() {
    if (!m_control.IsConnected())
        return;
    try {
        m_control.SetTimeout(std::min(m_control.Timeout(), 2000));
        Command(QStringLiteral("QUIT"));
    } catch (...) {
        // The connection goes anyway.
    }
    m_control.Close();
}

QString TFtpClient::Pwd() {
    return ParseFtpPwdReply(Command(QStringLiteral("PWD"), {257}).Text);
}

void TFtpClient::Cwd(const QString& folder) {
    Command(QStringLiteral("CWD ") + folder, {250, 200});
}

void TFtpClient::CdUp() {
    Command(QStringLiteral("CDUP"), {250, 200});
}

// A 213 reply whose text is not a number, or is negative, also gives -1.
qint64 TFtpClient::Size(const QString& name) {
    const TFtpReply reply = Command(QStringLiteral("SIZE ") + name);
    bool ok = false;
    const qint64 size = reply.Text.trimmed().toLongLong(&ok);
    return reply.Code == 213 && ok && size >= 0 ? size : -1;
}

QDateTime TFtpClient::ModifiedTime(const QString& name) {
    const TFtpReply reply = Command(QStringLiteral("MDTM ") + name);
    return reply.Code == 213 ? ParseFtpMdtm(reply.Text) : QDateTime();
}

void TFtpClient::MakeDir(const QString& name) {
    Command(QStringLiteral("MKD ") + name, {257, 250});
}

void TFtpClient::Delete(const QString& name) {
    Command(QStringLiteral("DELE ") + name, {250, 200});
}

// 350 says the server holds the old name and waits for RNTO, so no other command may come between
// the two.
void TFtpClient::Rename(const QString& from, const QString& to) {
    Command(QStringLiteral("RNFR ") + from, {350});
    Command(QStringLiteral("RNTO ") + to, {250, 200});
}

// Must run before the transfer command, which relies on the address or port agreed here. Passive
// mode returns a connected socket; active mode returns a listener, and Transfer accepts the
// connection after the command.
std::unique_ptr<TFtpClient::TDataChannel> TFtpClient::OpenData() {
    auto channel = std::make_unique<TDataChannel>();
    const QHostAddress peer = m_control.PeerAddress();
    const bool v6 = peer.protocol() == QAbstractSocket::IPv6Protocol &&
                    !peer.toIPv4Address(); // a mapped IPv4 address speaks PASV
    if (m_passive) {
        // The data connection goes to the server of the control connection whatever address
        // the reply names, so that a server cannot send the client elsewhere.
        int port = -1;
        if (v6) {
            const TFtpReply reply = Command(QStringLiteral("EPSV"), {229});
            static const QRegularExpression epsv(QStringLiteral("\\(\\|\\|\\|(\\d+)\\|\\)"));
            const QRegularExpressionMatch m = epsv.match(reply.Text);
            if (m.hasMatch())
                port = m.captured(1).toInt();
        } else {
            const TFtpReply reply = Command(QStringLiteral("PASV"), {227});
            static const QRegularExpression pasv(
                QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
            const QRegularExpressionMatch m = pasv.match(reply.Text);
            // The last two numbers are the port's high and low bytes: 195,80 gives 195 * 256 + 80
            // = 50000.
            if (m.hasMatch())
                port = m.captured(5).toInt() * 256 + m.captured(6).toInt();
        }
        // A reply that did not match leaves -1 and is refused here; so is a port above 65535,
        // which quint16 would cut to another number.
        if (port < 1 || port > 65535)
            throw Exception(QStringLiteral("The server's passive reply names no port."));
        channel->Socket = std::make_unique<QTcpSocket>();
        channel->Socket->connectToHost(peer, quint16(port));
        m_control.WaitFor(
            channel->Socket.get(),
            [&] { return channel->Socket->state() == QAbstractSocket::ConnectedState; },
            QStringLiteral("opening the data connection"));
        return channel;
    }
    channel->Listener = std::make_unique<QTcpServer>();
    const QHostAddress local = m_control.LocalAddress();
    // Port 0 lets the system pick a free port, which is read back below to be announced.
    if (!channel->Listener->listen(local, 0))
        throw Exception(channel->Listener->errorString());
    const quint16 port = channel->Listener->serverPort();
    if (v6) {
        Command(QStringLiteral("EPRT |2|%1|%2|").arg(local.toString()).arg(port), {200});
    } else {
        // PORT carries address and port byte by byte: port 50000 goes out as 195,80.
        const quint32 a = local.toIPv4Address();
        Command(QStringLiteral("PORT %1,%2,%3,%4,%5,%6")
                    .arg(a >> 24)
                    .arg((a >> 16) & 255)
                    .arg((a >> 8) & 255)
                    .arg(a & 255)
                    .arg(port >> 8)
                    .arg(port & 255),
                {200});
    }
    return channel;
}

// A set sink makes this a download and source is not touched; otherwise source must be a device
// open for reading. It returns only after the server's closing reply has confirmed the transfer.
qint64 TFtpClient::Transfer(const QString& command, QIODevice* source,
                            const std::function<void(const QByteArray&)>& sink,
                            const std::function<void(qint64)>& progress) {
    std::unique_ptr<TDataChannel> channel = OpenData();
    const TFtpReply start = Command(command);
    if (start.Code != 125 && start.Code != 150)
        FailWith(start);
    if (channel->Listener) {
        // Only the server of the control connection may connect back.
        const QHostAddress peer = m_control.PeerAddress();
        // Waits in slices of NetPollMs so that an abort is noticed. A connection from another
        // address is dropped as s goes out of scope, and the wait goes on.
        for (;;) {
            m_control.CheckAbort();
            if (channel->Listener->waitForNewConnection(NetPollMs)) {
                std::unique_ptr<QTcpSocket> s(channel->Listener->nextPendingConnection());
                if (s && s->peerAddress().isEqual(peer, QHostAddress::TolerantConversion)) {
                    channel->Socket = std::move(s);
                    break;
                }
            }
            if (m_control.IsConnected() && channel->Listener->isListening())
                continue;
            throw Exception(QStringLiteral("The data connection was not opened."));
        }
        channel->Listener->close();
    }
    QTcpSocket* data = channel->Socket.get();
    qint64 done = 0;
    if (sink) {
        data->setReadBufferSize(0);
        for (;;) {
            // Buffered bytes are looked at before the state: the server marks the end by closing,
            // and data that arrived with the close must still be delivered.
            if (data->bytesAvailable() == 0) {
                if (data->state() != QAbstractSocket::ConnectedState)
                    break;
                m_control.WaitFor(
                    data,
                    [&] {
                        return data->bytesAvailable() > 0 ||
                               data->state() != QAbstractSocket::ConnectedState;
                    },
                    QStringLiteral("receiving data"));
                continue;
            }
            const QByteArray bytes = data->read(ChunkSize);
            sink(bytes);
            done += bytes.size();
            if (progress)
                progress(done);
        }
    } else {
        QByteArray buffer;
        for (;;) {
            // An empty read means the end or an error; atEnd() after the loop tells them apart.
            buffer = source->read(ChunkSize);
            if (buffer.isEmpty())
                break;
            data->write(buffer);
            // Keep a few chunks in flight, not the whole file in memory.
            m_control.WaitFor(
                data, [&] { return data->bytesToWrite() < 4 * ChunkSize; },
                QStringLiteral("sending data"));
            done += buffer.size();
            if (progress)
                progress(done);
        }
        if (!source->atEnd())
            throw Exception(source->errorString());
        // The buffer must be empty before the disconnect, since the close is what tells the server
        // that the file is complete.
        m_control.WaitFor(
            data, [&] { return data->bytesToWrite() == 0; }, QStringLiteral("sending data"));
        data->disconnectFromHost();
    }
    // Closed before the closing reply is read, as a server may hold that reply back until the data
    // connection has ended.
    channel.reset();
    const TFtpReply end = ReadReply();
    if (end.Code != 226 && end.Code != 250)
        FailWith(end);
    return done;
}

QStringList TFtpClient::List(const QString& folder) {
    QByteArray listing;
    Transfer(folder.isEmpty() ? QStringLiteral("NLST") : QStringLiteral("NLST ") + folder, nullptr,
             [&](const QByteArray& bytes) {
                 listing += bytes;
                 // Checked on each piece, so an endless listing stops soon after 64 MiB instead of
                 // filling the memory.
                 if (listing.size() > MaxListing)
                     throw Exception(QStringLiteral("The server's listing is too long."));
             },
             {});
    return ParseFtpNameList(listing);
}

// The size is compared after the transfer, when sink has already had the bytes, so a caller that
// catches the exception must not keep them as a complete file. A size of -1 skips the comparison.
void TFtpClient::Get(const QString& name, const std::function<void(const QByteArray&)>& sink,
                     const std::function<void(qint64)>& progress, qint64 size) {
    const qint64 received = Transfer(QStringLiteral("RETR ") + name, nullptr, sink, progress);
    if (size >= 0 && received != size)
        throw Exception(IncompleteTransferText(received, size));
}

// The empty sink is what makes Transfer read from source and upload.
void TFtpClient::Put(QIODevice* source, const QString& name,
                     const std::function<void(qint64)>& progress) {
    Transfer(QStringLiteral("STOR ") + name, source, {}, progress);
}
