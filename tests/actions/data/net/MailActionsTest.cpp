// The mail actions against real peers on loopback: aiosmtpd (plain, STARTTLS and implicit TLS
// with a certificate the peer makes) and a scripted POP3 server; the address list and the
// message they build.

#include "NetPeers.h"
#include "actions/data/DataActions.h"
#include "actions/data/net/ActionCheckMail.h"
#include "actions/data/net/ActionSendMail.h"
#include "flow/actions/ActionTestSupport.h"
#include "platform/net/MailClients.h"
#include "stream/qzComponentStream.h"
#include "support/TestServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <thread>

namespace {

// Runs the send-mail and check-mail actions in small flow projects against Python peers started
// for the test, then checks the project's log and error text together with the files a peer leaves
// in its folder. The fixture registers the actions, starts SMTP peers and adds send actions whose
// recipients and subject come from project variables, so a test adds those before it runs the
// project. The tests after the fixture's own need no peer: they store actions and read them back,
// parse address lists and compose messages directly. The network timeout and Qt's default TLS
// configuration belong to the whole process, so a change made in one test reaches the next.
QString NewScratch() {
    static int counter = 0;
    const QString dir = TestScratchDir() + QStringLiteral("/mail%1/").arg(++counter);
    // The counter starts again with each process, so a folder of the same name may remain from an
    // earlier run; its old mail files could otherwise satisfy a check.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// A file that cannot be opened reads as empty, so an empty result does not prove that the file
// exists. Where absence matters, the tests ask QFile::exists instead.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT_TRUE leaves just this function, and the calling test goes on with the failure
// recorded. The file is closed on return, so a peer can read the content from then on.
void Write(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Trusts the certificate the peer made, as the system's roots would trust a real one.
// Trusts the certificate the peer made, as the system's roots would trust a real one.
void Trust(const QString& certFile) {
    // This is a copy; nothing changes until it is set as the default again at the end. The added
    // certificate then stays for the rest of the process, for connections that start from the
    // default configuration.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> added = QSslCertificate::fromPath(certFile);
    // A missing or unreadable file gives an empty list, which is caught here rather than later as
    // a puzzling TLS error.
    ASSERT_EQ(added.size(), 1);
    conf.setCaCertificates(conf.caCertificates() + added);
    QSslConfiguration::setDefaultConfiguration(conf);
}

// Leaves out the last logged line, so a run that logged one line for the action and one after it
// compares equal to a list of one.
QStringList ActionLog(const TFlowProject& project) {
    QStringList lines = Lines(project);
    // QStringList::removeLast must not be called on an empty list.
    if (!lines.isEmpty())
        lines.removeLast();
    return lines;
}

class MailActions : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDataActions();
        // The timeout is a static setting shared by the send actions, so it outlives the test.
        // TearDown sets a fixed 60000 and does not bring back an earlier value.
        TSendMailAction::SetNetTimeout(15000);
        m_dir = NewScratch();
    }
    void TearDown() override { TSendMailAction::SetNetTimeout(60000); }

    // An SMTP peer in a folder of its own; its certificate trusted when trust is set.
    bool StartSmtp(TNetPeer& peer, const QString& tls, bool trust, QString* folder) {
        *folder = NewScratch();
        // The folder serves twice: the peer writes its logs and mails there and also its
        // certificate, which is why Trust finds cert.pem beside them.
        if (!peer.Start("smtp_peer.py", {*folder, "--tls", tls, "--certdir", *folder})) {
            // The ASSERT macros return without a value and cannot stand in a function that returns
            // bool. The reason is recorded here, and the caller's ASSERT_TRUE on the result ends
            // the test.
            ADD_FAILURE() << peer.Why().toStdString();
            return false;
        }
        // A plain peer needs no certificate, so a table of cases may pass trust as true for each
        // mode, "none" included.
        if (trust && tls != "none")
            Trust(*folder + "cert.pem");
        return true;
    }

    // The returned action is already in the project, and a test may still change it until the
    // project runs. The percent names are expanded during the run, so To and Day must exist by
    // then.
    TSendMailAction* AddSend(TFlowProject& project, const QString& host, int port,
                             TSendMailAction::TIdUseTLS tls) {
        return Add<TSendMailAction>(&project, "Mail", [&](TSendMailAction* a) {
            a->SetHost(host);
            a->SetPort(port);
            a->SetUserName("orvane");
            a->SetPassword("s3cret");
            a->SetSender("Flow Robot <robot@example.org>");
            a->SetSendTo("%To%");
            a->SetSubject("Report %Day%");
            // SMTP ends a message at a line holding a single dot, and a sender doubles a dot that
            // begins a line. The second line shows whether that doubling is undone on arrival.
            a->SetBody({"Hello,", ".a line that starts with a dot", "bye"});
            // Variables does not add TempDir. It must name the same folder as QDir::tempPath(),
            // where the attachment test writes this file.
            a->SetAttach("%TempDir%mend-attach.bin");
            a->SetAuthenticate(true);
            a->SetTLS(tls);
        });
    }
    // The recipients hold one bare address and one with a display name, so both forms pass through
    // the list parser, the envelope and the To header.
    void Variables(TFlowProject& project) {
        AddVariable(project, "To",
                    Variant(QStringLiteral("ann@example.org, Bob <bob@example.net>")));
        AddVariable(project, "Day", Variant(QStringLiteral("Monday")));
    }

    QString m_dir;
};

// Pairs what the peer offers with the client's TLS setting. STARTTLS appears twice because both
// the requiring and the explicit setting must use it when it is offered.
TEST_F(MailActions, Send_WithAttachmentInEachTlsMode) {
    QByteArray attachment;
    // Each byte is the low byte of i * 7, so i = 37 gives 259 and is stored as 3. As 7 and 256
    // share no factor, 256 steps run through each byte value once, including zero, CR and LF.
    for (int i = 0; i < 3000; ++i)
        attachment += char(i * 7);
    Write(QDir::tempPath() + "/mend-attach.bin", attachment);
    const struct {
        const char* PeerTls;
        TSendMailAction::TIdUseTLS Tls;
        const char* Auth;
    } cases[] = {
        {"none", TSendMailAction::utNoTLSSupport, "LOGIN clear ok"},
        {"starttls", TSendMailAction::utUseRequireTLS, "LOGIN tls ok"},
        {"starttls", TSendMailAction::utUseExplicitTLS, "LOGIN tls ok"},
        {"implicit", TSendMailAction::utUseImplicitTLS, "LOGIN tls ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.PeerTls) + " mode " + std::to_string(int(c.Tls)));
        TNetPeer peer;
        QString folder;
        ASSERT_TRUE(StartSmtp(peer, c.PeerTls, true, &folder));
        TFlowProject project;
        Variables(project);
        AddSend(project, "localhost", peer.Port, c.Tls);
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        // The log names the bare addresses: Bob's display name is dropped.
        EXPECT_EQ(ActionLog(project),
                  QStringList{"3|Mail: Mail sent to ann@example.org, bob@example.net."});
        // Equality with a single line also proves that there was just one login, and that it went
        // over TLS where the case asks for it.
        EXPECT_EQ(Read(folder + "auth.log"), QByteArray(c.Auth) + "\n");
        // These are the envelope recipients, which the server gets apart from the To header.
        EXPECT_EQ(Read(folder + "1.rcpt"), "ann@example.org\nbob@example.net");
        const QByteArray mail = Read(folder + "1.eml");
        // Display names given without quotes come out quoted. The last entry belongs to the body
        // and must arrive with its single leading dot.
        for (const char* header :
             {"X-Mailer: OrvaneFlow mailer\r\n", "From: \"Flow Robot\" <robot@example.org>\r\n",
              "Sender: \"Flow Robot\" <robot@example.org>\r\n", "Subject: Report Monday\r\n",
              "To: ann@example.org, \"Bob\" <bob@example.net>\r\n", "filename=\"mend-attach.bin\"",
              "\r\n.a line that starts with a dot\r\n"})
            EXPECT_TRUE(mail.contains(header)) << header << "\n" << mail.left(800).toStdString();
        // Base64 in a mail is broken into lines. The 3000 bytes make 4000 characters, which can be
        // found as one string once the line ends are gone.
        QByteArray joined = mail;
        joined.replace("\r\n", "");
        EXPECT_TRUE(joined.contains(attachment.toBase64()));
    }
}

// Covers two inputs that must not stop the send: an attachment path that does not exist, and a
// subject with a line break that would otherwise begin a header of its own.
TEST_F(MailActions, Send_MissingAttachmentIsNoErrorAndAHeaderCannotBeInjected) {
    TNetPeer peer;
    QString folder;
    ASSERT_TRUE(StartSmtp(peer, "none", false, &folder));
    TFlowProject project;
    Variables(project);
    auto* action = AddSend(project, "127.0.0.1", peer.Port, TSendMailAction::utNoTLSSupport);
    action->SetAttach("/nowhere/missing.txt");
    action->SetSubject("Hi\r\nBcc: eve@example.com");
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    const QByteArray mail = Read(folder + "1.eml");
    // Without a file to attach, the message stays a single part.
    EXPECT_FALSE(mail.contains("multipart"));
    // The search begins with a line feed because the word itself remains in the subject, where it
    // does no more than show as text.
    EXPECT_FALSE(mail.contains("\nBcc:"));
    // CR and LF each become one blank, hence the two blanks after "Hi".
    EXPECT_TRUE(mail.contains("Subject: Hi  Bcc: eve@example.com\r\n"));
}

// Each case has to end before the login. The first two meet a server without STARTTLS, the third a
// trusted certificate for another host name, the fourth a certificate that was not added to the
// trusted ones.
TEST_F(MailActions, Send_NoPasswordInClearAndCertificatesChecked) {
    const struct {
        const char* Name;
        const char* PeerTls;
        bool Trust;
        const char* Host;
        TSendMailAction::TIdUseTLS Tls;
        const char* Message; // a pattern
    } cases[] = {
        {"explicit without an offer", "none", false, "127.0.0.1", TSendMailAction::utUseExplicitTLS,
         "password is not sent in clear"},
        {"require without an offer", "none", false, "127.0.0.1", TSendMailAction::utUseRequireTLS,
         "does not offer STARTTLS"},
        {"name mismatch", "starttls", true, "127.0.0.1", TSendMailAction::utUseExplicitTLS,
         "host name"},
        {"untrusted", "implicit", false, "localhost", TSendMailAction::utUseImplicitTLS,
         "self-signed|untrusted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TNetPeer peer;
        QString folder;
        ASSERT_TRUE(StartSmtp(peer, c.PeerTls, c.Trust, &folder));
        TFlowProject project;
        Variables(project);
        AddSend(project, c.Host, peer.Port, c.Tls);
        EXPECT_EQ(RunProject(project), rrError);
        // The certificate errors come from the TLS library, whose wording differs, so the pattern
        // ignores case and may list alternatives.
        EXPECT_TRUE(ErrorMessage(project).contains(
            QRegularExpression(c.Message, QRegularExpression::CaseInsensitiveOption)))
            << ErrorMessage(project).toStdString();
        EXPECT_EQ(Read(folder + "auth.log"), ""); // no password went over
        EXPECT_FALSE(QFile::exists(folder + "1.eml"));
    }
}

TEST_F(MailActions, Send_BadServersAndBadInput) {
    TNetPeer smtp, stall, longLine;
    QString folder;
    ASSERT_TRUE(StartSmtp(smtp, "none", false, &folder));
    // The FTP script does for SMTP here because an SMTP client first waits for the server's
    // greeting, and these two peers already misbehave at that point.
    ASSERT_TRUE(stall.Start("ftp_peer.py", {m_dir, "--stall"}));
    ASSERT_TRUE(longLine.Start("ftp_peer.py", {m_dir, "--long-line", "1048576"}));
    // Message is a case-sensitive pattern. Those set between ^ and $ must match the whole error
    // text, so nothing may be added round it.
    const struct {
        const char* Name;
        int Port;
        const char* Password;
        const char* To;
        const char* Message;
    } cases[] = {
        {"wrong password", smtp.Port, "wrong", "ann@example.org",
         "Authentication credentials invalid"},
        {"bad address", smtp.Port, "s3cret", "ann@example.org, not an address",
         "^Invalid e-mail address: not an address\\.$"},
        {"refused", FreeLoopbackPort(), "s3cret", "ann@example.org", "^Connection refused$"},
        {"reply line of a megabyte", longLine.Port, "s3cret", "ann@example.org",
         "line longer than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFlowProject project;
        Variables(project);
        auto* action = AddSend(project, "127.0.0.1", c.Port, TSendMailAction::utNoTLSSupport);
        action->SetPassword(c.Password);
        action->SetSendTo(c.To);
        EXPECT_EQ(RunProject(project), rrError);
        EXPECT_TRUE(ErrorMessage(project).contains(QRegularExpression(c.Message)))
            << ErrorMessage(project).toStdString();
        // The whole log is searched and not just the error, since a password could also slip into
        // a progress message.
        for (const TFlowMessage& m : project.Messages())
            EXPECT_FALSE(m.Text.contains(c.Password)) << m.Text.toStdString();
        EXPECT_EQ(action->StatusText(), ""); // cleared however the send ended
    }
    // Two of the cases reached this peer, one with a wrong password and one with a bad address in
    // the list. The good address beside the bad one must not get the mail either.
    EXPECT_FALSE(QFile::exists(folder + "1.eml"));

    // A server that never answers: the abort request ends the wait.
    TFlowProject project;
    Variables(project);
    AddSend(project, "127.0.0.1", stall.Port, TSendMailAction::utNoTLSSupport);
    // RunProject keeps this thread busy, so the request comes from a second one. That thread holds
    // a reference to the project and is joined before the project goes out of scope.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        project.RequestAbort();
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(RunProject(project), rrError);
    stopper.join();
    // The mail action reports an abort as an error with this text; the result is rrError, not
    // rrAborted.
    EXPECT_EQ(ErrorMessage(project), "Aborted by user");
    // The bound lies below the timeout of 15000 from SetUp, so a wait that merely ran out would
    // not pass.
    EXPECT_LT(timer.elapsed(), 10000);
}

// Runs one action several times, because the number of new messages depends on the count it
// remembered from the run before.
TEST_F(MailActions, Check_CountsNewMessagesAcrossRuns) {
    const QString countFile = m_dir + "count";
    Write(countFile, "3");
    TNetPeer peer;
    // The peer gets the path of the file, not the number, so rewriting the file changes the
    // mailbox between runs without a restart.
    ASSERT_TRUE(peer.Start("pop3_peer.py", {countFile}));
    TFlowProject project;
    auto* action = Add<TCheckMailAction>(&project, "Check", [&](TCheckMailAction* a) {
        a->SetHost("127.0.0.1");
        a->SetPort(peer.Port);
        a->SetUserName("orvane");
        a->SetPassword("s3cret");
    });
    // New messages are the rise over the remembered count: 3 from 0 gives 3, 3 from 3 none, 2 from
    // 3 none, and 5 from 2 gives 3. A fall is remembered too; otherwise the last run would report
    // 2.
    const struct {
        const char* Count;
        const char* Line;
        int Remembered;
    } runs[] = {
        {"3", "3|Check: Mail checked. 3 new message(s) on server.", 3},
        {"3", "3|Check: Mail checked. No new messages on server.", 3},
        {"2", "3|Check: Mail checked. No new messages on server.", 2}, // 2 deleted, 1 arrived
        {"5", "3|Check: Mail checked. 3 new message(s) on server.", 5},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.Count);
        Write(countFile, r.Count);
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        EXPECT_EQ(ActionLog(project), QStringList{r.Line});
        EXPECT_EQ(action->LastCount(), r.Remembered);
        EXPECT_EQ(action->StatusText(), "");
    }
    action->SetPassword("wrong");
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ErrorMessage(project), "Authentication failed.");
    // A failed login leaves the remembered count alone, so the next good check still compares with
    // 5.
    EXPECT_EQ(action->LastCount(), 5);
}

// Stores each action type, checks that the password is not readable in the text, and reads it
// back.
TEST(MailStored, PasswordsAreCodedInTheProjectFile) {
    RegisterDataActions();
    for (TFlowAction* action :
         std::initializer_list<TFlowAction*>{new TSendMailAction(), new TCheckMailAction()}) {
        SCOPED_TRACE(action->metaObject()->className());
        // Setting the property by name lets one loop serve both classes.
        action->setProperty("Password", "open sesame");
        TFlowProject project;
        project.AddAction(action);
        QString text = WriteComponentToText(&project);
        EXPECT_FALSE(text.contains("open sesame"));
        TFlowProject loaded;
        ReadComponentFromText(&loaded, text);
        ASSERT_EQ(loaded.ActionsCount(), 1);
        EXPECT_EQ(loaded.ActionByIndex(0)->property("Password").toString(), "open sesame");
        // Puts an uncoded literal in place of the coded value, up to the end of the line. Loading
        // must accept such a text and take the password as it stands.
        text.replace(QRegularExpression("Password = [^\\n]*"), "Password = 'plain one'");
        TFlowProject older;
        ReadComponentFromText(&older, text);
        EXPECT_EQ(older.ActionByIndex(0)->property("Password").toString(), "plain one");
    }
}

TEST(MailAddresses, ListsAndTheirFaults) {
    // Renders each entry as name, bar, address, so an entry without a name begins with the bar.
    const auto addresses = [](const char* text) {
        QStringList out;
        for (const TMailAddress& a : ParseMailAddresses(QString::fromUtf8(text)))
            out << a.Name + "|" + a.Address;
        return out;
    };
    EXPECT_EQ(addresses("a@x.org"), QStringList{"|a@x.org"});
    // Blanks round an entry are trimmed, a comma inside quotes does not split, and the empty
    // entries after the last comma are skipped.
    EXPECT_EQ(addresses(" Ann <a@x.org> , \"Doe, John\" <j@y.net>,,"),
              QStringList({"Ann|a@x.org", "Doe, John|j@y.net"}));
    EXPECT_EQ(addresses(""), QStringList());
    // The last two hold line breaks. Let through, they would put a further command into the SMTP
    // dialogue or a further header into the mail.
    for (const char* bad : {"plain", "a@", "@x.org", "a@b@c", "Ann <a@x.org", "a b@x.org",
                            "a@x.org\r\nRCPT TO:<e@v.l>", "<a@x.org>\r\nX: y <b@c.d>"})
        EXPECT_THROW(ParseMailAddresses(QString::fromUtf8(bad)), Exception) << bad;
}

TEST(MailMessage, HeadersAreEncodedWhenNotAscii) {
    EXPECT_EQ(EncodeMailHeaderText("plain"), "plain");
    EXPECT_EQ(EncodeMailHeaderText("a\r\nb"), "a  b");
    // The five characters are seven bytes in UTF-8, which makes twelve characters of base64 inside
    // the encoded word.
    EXPECT_EQ(EncodeMailHeaderText(QString::fromUtf8("Grüße")), "=?UTF-8?B?R3LDvMOfZQ==?=");
    TMailMessage m;
    m.From = "a@x.org";
    m.To = "b@y.org";
    m.Subject = "s";
    m.Body = QString::fromUtf8("Zürich\nline");
    m.Mailer = "OrvaneFlow mailer";
    const QByteArray text = ComposeMailMessage(m);
    // The text is encoded as it was given, with its bare line feed. Its 12 bytes make 16
    // characters, too few to be wrapped, so a plain search finds them.
    EXPECT_TRUE(text.contains("charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                              QString::fromUtf8("Zürich\nline").toUtf8().toBase64()));
}

// Each message has its own Message-ID; an attachment whose name is not ASCII carries it both
// as the RFC 2231 parameter and as the encoded word, and a standard reader gets the name back.
TEST(MailMessage, MessageIdAndAttachmentNameAsStandardReadersWant) {
    QTemporaryDir dir;
    // The name mixes characters of two and three UTF-8 bytes with blanks, and is long enough that
    // its parameter is split into numbered sections.
    const QString name =
        QString::fromUtf8("Prüfbericht € 2026 – ein recht langer Name für den Anhang.pdf");
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    // The message is composed from the path, so the content must be on disk first.
    file.close();
    TMailMessage m;
    m.From = "Ann <ann@example.org>";
    m.To = "b@y.org";
    m.Subject = "s";
    m.Body = "b";
    m.AttachFile = file.fileName();
    const QByteArray first = ComposeMailMessage(m);
    const QByteArray second = ComposeMailMessage(m);
    // The class takes printable ASCII except the angle brackets, so the match cannot run past the
    // end of the ID. The part after the at sign is the domain of the sender's address.
    const QRegularExpression id(QStringLiteral("\r\nMessage-ID: (<[!-;=?-~]+@example\\.org>)\r\n"));
    const auto firstId = id.match(QString::fromLatin1(first));
    const auto secondId = id.match(QString::fromLatin1(second));
    ASSERT_TRUE(firstId.hasMatch()) << first.left(400).toStdString();
    ASSERT_TRUE(secondId.hasMatch());
    EXPECT_NE(firstId.captured(1), secondId.captured(1));
    // The first numbered section names the character set and then percent-codes the UTF-8 bytes:
    // the u umlaut becomes %C3%BC, a blank %20 and the euro sign %E2%82%AC.
    EXPECT_TRUE(first.contains("filename*0*=UTF-8''Pr%C3%BCfbericht%20%E2%82%AC"))
        << first.toStdString();
    EXPECT_TRUE(first.contains("filename=\"=?UTF-8?B?"));

    // Python's mail reader, as a standard reader, finds the ID and the name.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import email, email.policy, sys\n"
                                 "m = email.message_from_bytes(sys.stdin.buffer.read(), "
                                 "policy=email.policy.default)\n"
                                 "p = [x for x in m.walk() if x.get_filename()][0]\n"
                                 "sys.stdout.buffer.write((m['Message-ID'].strip() + '|' + "
                                 "p.get_filename()).encode('utf8'))\n")});
    ASSERT_TRUE(python.waitForStarted(10000));
    python.write(first);
    // The script reads its input to the end, so without this it would wait for more until
    // waitForFinished gives up.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
              firstId.captured(1) + QLatin1Char('|') + name)
        << python.readAllStandardError().toStdString();
}

} // namespace
