/*
 * Builds mail messages as bytes and speaks SMTP and POP3 over a line socket, one command and one
 * reply at a time. ComposeMailMessage turns the written fields into headers and MIME parts; it
 * leaves dot-stuffing to TSmtpClient::Send, which needs it only on the wire. In both clients an
 * unwanted reply raises, so a sequence of commands stops at the first refusal. Connect must come
 * before Login and Send, because it records the TLS mode and the offered mechanisms by which Login
 * decides. Both destructors disconnect.
 */
#include "MailClients.h"

#include "core/qzExceptions.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSysInfo>

namespace {

// "250-text" / "250 text": the code and whether more lines follow; false for anything else.
bool SplitSmtpLine(const QByteArray& line, int* code, bool* more, QString* text) {
    // A bare "250" passes too: more is then false and text empty. When the result is false, code,
    // more and text are left untouched.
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

// Chooses between the plain and the encoded forms below. A tab counts as plain, CR and LF do not,
// so TextPart strips them before it asks.
bool IsAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 126 || (c.unicode() < 32 && c != QLatin1Char('\t')))
            return false;
    return true;
}

// A line of 76 characters holds 57 bytes: 100 bytes become 136 characters, one line of 76 and one
// of 60. Empty data gives no line at all.
QByteArray Base64Lines(const QByteArray& data) {
    const QByteArray coded = data.toBase64();
    QByteArray out;
    out.reserve(coded.size() + coded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < coded.size(); i += 76)
        out += coded.mid(i, 76) + "\r\n";
    return out;
}

// Text with every line end as CR LF.
QByteArray CrLfText(const QString& text) {
    QString t = text;
    // CR LF becomes LF first; otherwise the next step would make two line ends of one. "a\r\nb\rc"
    // ends as "a\r\nb\r\nc".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t.toUtf8();
}

// The C locale keeps day and month names English on every system. The sign is written apart from
// the absolute offset, so -210 minutes gives "-0330".
QString RfcDate(const QDateTime& now) {
    const QLocale c = QLocale::c();
    const int offset = now.offsetFromUtc() / 60;
    return c.toString(now, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")) +
           QStringLiteral("%1%2%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
               .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// ---------------------------------------------------------------- addresses and messages

QList<TMailAddress> ParseMailAddresses(const QString& text) {
    // Split at commas outside quotes and angle brackets.
    QStringList items;
    QString item;
    bool quoted = false;
    int angle = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('<'))
            ++angle;
        else if (!quoted && c == QLatin1Char('>'))
            --angle;
        if (c == QLatin1Char(',') && !quoted && angle == 0) {
            items << item;
            item.clear();
        } else {
            item += c;
        }
    }
    // The last item has no comma after it. Empty text leaves one empty item here, which the loop
    // below skips, so the list comes back empty.
    items << item;

    QList<TMailAddress> list;
    for (QString entry : items) {
        entry = entry.trimmed();
        if (entry.isEmpty())
            continue;
        const auto invalid = [&] {
            return Exception(QStringLiteral("Invalid e-mail address: %1.").arg(entry));
        };
        TMailAddress a;
        // The last '<' opens the address, so one inside a quoted name before it does not matter.
        const qsizetype open = entry.lastIndexOf(QLatin1Char('<'));
        if (open >= 0) {
            if (!entry.endsWith(QLatin1Char('>')))
                throw invalid();
            a.Address = entry.mid(open + 1, entry.size() - open - 2).trimmed();
            a.Name = entry.left(open).trimmed();
            if (a.Name.size() >= 2 && a.Name.startsWith(QLatin1Char('"')) &&
                a.Name.endsWith(QLatin1Char('"')))
                a.Name = a.Name.mid(1, a.Name.size() - 2);
        } else {
            a.Address = entry;
        }
        const qsizetype at = a.Address.lastIndexOf(QLatin1Char('@'));
        // at <= 0 covers both a missing '@' and one with nothing before it; "ann@" and "a@b@c"
        // fail on the other two tests.
        if (at <= 0 || at == a.Address.size() - 1 || a.Address.count(QLatin1Char('@')) != 1)
            throw invalid();
        // Blanks, control characters and delimiters would end the address early where it is
        // written between angle brackets. Letters beyond ASCII pass.
        for (const QChar c : a.Address)
            if (c.unicode() <= 32 || c.unicode() == 127 ||
                QStringLiteral("<>()[],;:\"\\").contains(c))
                throw invalid();
        // A line break within a name raises here instead of being turned into a blank, as
        // EncodeMailHeaderText would do.
        for (const QChar c : a.Name)
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
                throw invalid();
        list << a;
    }
    return list;
}

QByteArray EncodeMailHeaderText(const QString& text) {
    QString t = text;
    // Breaks go first, so the text cannot start a header line of its own, and a plain text with
    // breaks still counts as ASCII below.
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (IsAscii(t))
        return t.toLatin1();
    // Encoded words of at most 75 characters, cut between characters.
    QByteArray out;
    QString piece;
    const auto flush = [&] {
        if (piece.isEmpty())
            return;
        // The header is folded between two encoded words. Readers drop the white space there, so
        // the pieces join without a gap.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + piece.toUtf8().toBase64() + "?=";
        piece.clear();
    };
    for (qsizetype i = 0; i < t.size(); ++i) {
        QString ch(t.at(i));
        // Both halves of a surrogate pair stay together; cut apart, neither would convert to valid
        // UTF-8.
        if (t.at(i).isHighSurrogate() && i + 1 < t.size())
            ch += t.at(++i);
        // 45 bytes become 60 base64 characters, and with the 12 around them a word has 72, within
        // the limit of 75.
        if ((piece + ch).toUtf8().size() > 45)
            flush();
        piece += ch;
    }
    flush();
    return out;
}

namespace {

// A name in ASCII is written as a quoted string, any other as encoded words, which must stand
// outside quotes to be decoded.
QByteArray AddressHeader(const QList<TMailAddress>& list) {
    QByteArray out;
    for (const TMailAddress& a : list) {
        if (!out.isEmpty())
            out += ", ";
        if (a.Name.isEmpty()) {
            out += a.Address.toUtf8();
        } else if (IsAscii(a.Name)) {
            QString name = a.Name;
            // Backslashes are doubled before quotes are escaped; the other way round, the
            // backslashes added for the quotes would be doubled too.
            name.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            name.replace(QLatin1Char('"'), QStringLiteral("\\\""));
            out += '"' + name.toLatin1() + "\" <" + a.Address.toUtf8() + '>';
        } else {
            out += EncodeMailHeaderText(a.Name) + " <" + a.Address.toUtf8() + '>';
        }
    }
    return out;
}

// The result starts with the part's own header lines and ends with CR LF, so it can follow other
// headers directly and a boundary can follow it.
QByteArray TextPart(const QString& body) {
    const QByteArray text = CrLfText(body);
    bool plain = IsAscii(QString(body).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')));
    // SMTP limits a line to 998 characters without its CR LF. Longer ones than 900 send the whole
    // body to base64, which wraps at 76.
    for (const QByteArray& line : text.split('\n'))
        if (line.size() > 900)
            plain = false;
    if (plain)
        return "Content-Type: text/plain; charset=us-ascii\r\n"
               "Content-Transfer-Encoding: 7bit\r\n\r\n" +
               text + (text.endsWith("\r\n") ? "" : "\r\n");
    return "Content-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           Base64Lines(body.toUtf8());
}

// A parameter value in the form RFC 2231 gives for text that is not ASCII, cut into numbered
// pieces so that no header line grows long: "; filename*=UTF-8''%C3%BC.txt" or
// "; filename*0*=UTF-8''...;\r\n filename*1*=...".
QByteArray ExtendedParameter(const QByteArray& attribute, const QString& value) {
    // Letters, digits and these characters stand for themselves; every other byte becomes '%' and
    // two hex digits.
    static const QByteArray plain("!#$&+-.^_`|~");
    QList<QByteArray> pieces{"UTF-8''"};
    for (const char c : value.toUtf8()) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || plain.contains(c);
        // Without the cast a byte above 127 could be a negative char and give a longer number. The
        // padding turns byte 9 into "%09".
        const QByteArray coded =
            keep ? QByteArray(1, c)
                 : "%" + QByteArray::number(quint8(c), 16).toUpper().rightJustified(2, '0');
        // The whole escape moves to the next piece, so "%C3" is never split. The 60 counts the
        // value alone, not the attribute before it.
        if (pieces.last().size() + coded.size() > 60)
            pieces << QByteArray();
        pieces.last() += coded;
    }
    // A value that fits one piece is written without a number.
    if (pieces.size() == 1)
        return "; " + attribute + "*=" + pieces.first();
    QByteArray out;
    for (qsizetype i = 0; i < pieces.size(); ++i)
        out += ";\r\n " + attribute + "*" + QByteArray::number(i) + "*=" + pieces[i];
    return out;
}

// A Message-ID: unique through the time and a random part, on the sender's domain (the host
// name when there is no sender).
QByteArray NewMessageId(const QList<TMailAddress>& from) {
    QString domain;
    if (!from.isEmpty())
        domain = from.first().Address.mid(from.first().Address.lastIndexOf(QLatin1Char('@')) + 1);
    // An address without '@' gives index -1, so mid(0) returns all of it; that case is recognised
    // here and the host name used instead.
    if (domain.isEmpty() || domain == from.value(0).Address)
        domain = QSysInfo::machineHostName();
    // Other characters are dropped, so a host named "my_pc" gives "mypc", and a name with none
    // left falls back to "localhost".
    QByteArray right;
    for (const char c : domain.toUtf8())
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '-')
            right += c;
    if (right.isEmpty())
        right = "localhost";
    return "<" + QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 36) + "." +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36) + "@" + right + ">";
}

} // namespace

QByteArray ComposeMailMessage(const TMailMessage& message) {
    // Both lists are parsed before anything else, so a bad address raises before the attachment is
    // opened.
    const QList<TMailAddress> from = ParseMailAddresses(message.From);
    const QList<TMailAddress> to = ParseMailAddresses(message.To);
    QByteArray out;
    out += "From: " + AddressHeader(from) + "\r\n";
    out += "Sender: " + AddressHeader(from) + "\r\n";
    out += "To: " + AddressHeader(to) + "\r\n";
    out += "Subject: " + EncodeMailHeaderText(message.Subject) + "\r\n";
    out += "Date: " + RfcDate(QDateTime::currentDateTime()).toLatin1() + "\r\n";
    out += "Message-ID: " + NewMessageId(from) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "X-Mailer: " + EncodeMailHeaderText(message.Mailer) + "\r\n";
    // TextPart's header lines continue the header block built so far, and its blank line ends that
    // block.
    if (message.AttachFile.isEmpty())
        return out + TextPart(message.Body);

    QFile file(message.AttachFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(file.errorString());
    const QByteArray content = file.readAll();
    // The random boundary has "=_", which base64 lines cannot contain, so encoded content cannot
    // be taken for its end.
    const QString boundary =
        message.Boundary.isEmpty()
            ? QStringLiteral("=_OrvaneFlow_%1")
                  .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
            : message.Boundary;
    QString name = QFileInfo(message.AttachFile).fileName();
    // Either character would end or escape something inside the quoted file name.
    name.replace(QLatin1Char('"'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    const QByteArray quotedName =
        IsAscii(name) ? '"' + name.toLatin1() + '"' : '"' + EncodeMailHeaderText(name) + '"';
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary.toLatin1() + "\"\r\n\r\n";
    out += "This is a multi-part message in MIME format.\r\n\r\n";
    out += "--" + boundary.toLatin1() + "\r\n" + TextPart(message.Body);
    out += "--" + boundary.toLatin1() + "\r\n";
    out += "Content-Type: application/octet-stream; name=" + quotedName + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    // The standard parameter for readers that know it, the encoded word for older ones.
    out += "Content-Disposition: attachment; filename=" + quotedName +
           (IsAscii(name) ? QByteArray() : ExtendedParameter("filename", name)) + "\r\n\r\n";
    // The lines end with CR LF, so the closing boundary starts a line; for an empty file the blank
    // line above does that.
    out += Base64Lines(content);
    out += "--" + boundary.toLatin1() + "--\r\n";
    return out;
}

// ---------------------------------------------------------------- SMTP

TSmtpClient::TSmtpClient(TNetAbortCheck abortCheck, TMailStatus status)
    : m_socket(std::move(abortCheck)), m_status(std::move(status)) {}

// Disconnect may call m_status, so whatever the callback uses must outlive the client.
TSmtpClient::~TSmtpClient() {
    Disconnect();
}

// Reads until a line without '-' after its code; the code of that last line decides.
int TSmtpClient::Reply(std::initializer_list<int> expected, QStringList* lines) {
    int code = 0;
    QStringList texts;
    for (bool more = true; more;) {
        const QByteArray line = m_socket.ReadLine();
        QString text;
        int lineCode = 0;
        if (!SplitSmtpLine(line, &lineCode, &more, &text))
            throw Exception(QStringLiteral("The server's reply is not an SMTP reply: %1")
                                .arg(QString::fromUtf8(line.left(80))));
        // Bounds the memory a server can claim with a reply that does not end: after 1001 lines
        // the next one raises.
        if (texts.size() > 1000)
            throw Exception(QStringLiteral("The server's reply has too many lines."));
        code = lineCode;
        texts << text;
    }
    // Filled before the code is tested, so the caller gets the lines even when this raises; Hello
    // has to clear them for that reason.
    if (lines)
        *lines = texts;
    for (int e : expected)
        if (e == code)
            return code;
    // The message is the server's own text, without the code.
    throw Exception(texts.join(QLatin1Char(' ')).trimmed());
}

int TSmtpClient::Command(const QByteArray& line, std::initializer_list<int> expected,
                         QStringList* lines) {
    m_socket.WriteLine(line);
    return Reply(expected, lines);
}

void TSmtpClient::Hello() {
    QStringList lines;
    m_socket.WriteLine("EHLO " + QSysInfo::machineHostName().toUtf8());
    try {
        Reply({250}, &lines);
    } catch (const Exception&) {
        // An old server that knows no EHLO offers no extensions.
        if (!m_socket.IsConnected())
            throw;
        // The connection is still up after the refusal, so the older greeting can be tried on it.
        // The refused reply's lines are no list of extensions and are cleared.
        Command("HELO " + QSysInfo::machineHostName().toUtf8(), {250});
        lines.clear();
    }
    // Every greeting starts from nothing, so what was offered before STARTTLS does not survive
    // into the encrypted session.
    m_auth.clear();
    m_startTls = false;
    // The first line is the server's greeting; extensions start at the second. After HELO the list
    // is empty and nothing is offered.
    for (const QString& line : lines.mid(1)) {
        const QString upper = line.trimmed().toUpper();
        if (upper == QLatin1String("STARTTLS"))
            m_startTls = true;
        else if (upper.startsWith(QLatin1String("AUTH ")) ||
                 upper.startsWith(QLatin1String("AUTH=")))
            m_auth << upper.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
}

void TSmtpClient::Connect(const QString& host, int port, TSmtpTls tls) {
    m_tls = tls;
    if (m_status)
        m_status(QStringLiteral("Connecting to %1.").arg(host));
    m_socket.Connect(host, port, tls == TSmtpTls::Implicit);
    // The server speaks first: its 220 must be read before EHLO, or each later command would get
    // the reply to the one before it.
    Reply({220});
    if (m_status)
        m_status(QStringLiteral("Connected."));
    Hello();
    if (tls == TSmtpTls::Require || tls == TSmtpTls::Explicit) {
        // In mode Explicit without an offer the session stays plain, and Login then refuses to
        // send the password.
        if (m_startTls) {
            Command("STARTTLS", {220});
            m_socket.StartTls();
            // The offers can differ under TLS, so the server is asked again; many announce AUTH
            // only then.
            Hello();
        } else if (tls == TSmtpTls::Require) {
            throw Exception(QStringLiteral("The server does not offer STARTTLS."));
        }
    }
}

void TSmtpClient::Login(const QString& user, const QString& password) {
    // Returning without an error lets Send go on unauthenticated; a server that wants a login
    // refuses there.
    if (user.isEmpty() || !m_auth.contains(QLatin1String("LOGIN")))
        return;
    // Only a connection the user chose to be plain may carry the password in clear.
    if (!m_socket.IsEncrypted() && m_tls != TSmtpTls::None)
        throw Exception(QStringLiteral("The server did not offer TLS: the password is not sent "
                                       "in clear."));
    if (m_status)
        m_status(QStringLiteral("Authenticating."));
    // The server asks for user name and password in turn with 334, and 235 accepts them. Base64 is
    // only the form of the answers, not a protection.
    Command("AUTH LOGIN", {334});
    Command(user.toUtf8().toBase64(), {334});
    Command(password.toUtf8().toBase64(), {235});
}

void TSmtpClient::Send(const QString& from, const QStringList& recipients,
                       const QByteArray& message) {
    if (recipients.isEmpty())
        throw Exception(QStringLiteral("No recipients."));
    if (m_status)
        m_status(QStringLiteral("Sending mail."));
    Command("MAIL FROM:<" + from.toUtf8() + '>', {250});
    // One refused recipient raises before DATA, so the message then goes to nobody. 251 means the
    // server will forward it.
    for (const QString& to : recipients)
        Command("RCPT TO:<" + to.toUtf8() + '>', {250, 251});
    Command("DATA", {354});
    QByteArray data;
    data.reserve(message.size() + message.size() / 50 + 8);
    // A line that starts with a dot gets one more; the message ends with a lone dot.
    qsizetype start = 0;
    while (start < message.size()) {
        qsizetype end = message.indexOf('\n', start);
        // end lies just past the line feed, so each slice carries its own line end; a last line
        // without one runs to the end of the message.
        end = end < 0 ? message.size() : end + 1;
        if (message.at(start) == '.')
            data += '.';
        data += QByteArrayView(message).sliced(start, end - start);
        start = end;
    }
    // The lone dot counts only at the start of a line. "Hi\r\n.x" goes out as
    // "Hi\r\n..x\r\n.\r\n".
    if (!data.endsWith("\r\n"))
        data += "\r\n";
    data += ".\r\n";
    m_socket.Write(data);
    Reply({250});
}

void TSmtpClient::Disconnect() {
    if (!m_socket.IsConnected())
        return;
    try {
        // At most two seconds for the farewell, since this also runs in the destructor and must
        // not hold it up for the full timeout.
        m_socket.SetTimeout(std::min(m_socket.Timeout(), 2000));
        Command("QUIT", {221});
    } catch (...) {
        // The connection goes anyway.
    }
    m_socket.Close();
    if (m_status)
        m_status(QStringLiteral("Disconnected."));
}

// ---------------------------------------------------------------- POP3

TPop3Client::TPop3Client(TNetAbortCheck abortCheck, TMailStatus status)
    : m_socket(std::move(abortCheck)), m_status(std::move(status)) {}

TPop3Client::~TPop3Client() {
    Disconnect();
}

// Returns the text after "+OK"; "-ERR" raises with the server's text. An empty line sends nothing
// and only reads, which is how Connect takes the greeting.
QString TPop3Client::Command(const QByteArray& line) {
    if (!line.isEmpty())
        m_socket.WriteLine(line);
    const QByteArray reply = m_socket.ReadLine();
    if (reply.startsWith("+OK"))
        return QString::fromUtf8(reply.mid(3)).trimmed();
    if (reply.startsWith("-ERR"))
        throw Exception(QString::fromUtf8(reply.mid(4)).trimmed());
    throw Exception(QStringLiteral("The server's reply is not a POP3 reply: %1")
                        .arg(QString::fromUtf8(reply.left(80))));
}

void TPop3Client::Connect(const QString& host, int port, const QString& user,
                          const QString& password) {
    if (m_status)
        m_status(QStringLiteral("Connecting to %1.").arg(host));
    m_socket.Connect(host, port);
    Command(QByteArray());
    if (m_status)
        m_status(QStringLiteral("Connected."));
    Command("USER " + user.toUtf8());
    Command("PASS " + password.toUtf8());
}

int TPop3Client::MessageCount() {
    const QString text = Command("STAT");
    bool ok = false;
    // STAT answers count and total size, as in "2 320"; the first field, 2, is the result.
    const int count = text.section(QLatin1Char(' '), 0, 0).toInt(&ok);
    if (!ok || count < 0)
        throw Exception(QStringLiteral("The server's STAT reply holds no count: %1").arg(text));
    return count;
}

void TPop3Client::Disconnect() {
    if (!m_socket.IsConnected())
        return;
    try {
        // The wait for QUIT's reply is cut to two seconds at most, as the destructor comes through
        // here too.
        m_socket.SetTimeout(std::min(m_socket.Timeout(), 2000));
        Command("QUIT");
    } catch (...) {
        // The connection goes anyway.
    }
    m_socket.Close();
    if (m_status)
        m_status(QStringLiteral("Disconnected."));
}
