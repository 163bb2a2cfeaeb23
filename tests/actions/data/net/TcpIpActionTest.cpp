// The TCP/IP action against a line server of the test's own on loopback.

#include "HttpTcpTestSupport.h"
#include "actions/data/net/ActionTCPIP.h"
#include "platform/net/NetLineSocket.h"

#include <QTimer>

namespace {

// Runs the TCP/IP action against a line server owned by the fixture, whose Reply function and
// close flag set how it behaves, while Received and Closed show what it saw. Tests with one run
// use the fixture's project and AddSend; those with a table build a project for each case, so that
// messages and variables do not carry over. The server is shared by the cases of a table, so each
// case sets its behaviour before the run. One test drives the line socket directly to reach its
// length limit.
class TcpIp : public ::testing::Test {
protected:
    TTcpIpAction* AddSend(const QString& text, bool answer = false, const QString& var = {}) {
        return Add<TTcpIpAction>(&m_project, QStringLiteral("Tcp"), [&](TTcpIpAction* a) {
            a->SetHost(QStringLiteral("127.0.0.1"));
            a->SetPort(m_server.Port());
            a->SetSend(text);
            a->SetAnswer(answer);
            a->SetAssignToVar(var);
        });
    }

    TLineServer m_server;
    TFlowProject m_project;
};

TEST_F(TcpIp, WithoutAnswer_SendsTheExpandedLineAndCloses) {
    AddVariable(m_project, QStringLiteral("Who"), Variant(QStringLiteral("world")));
    AddSend(QStringLiteral("hello %Who%"));
    ASSERT_EQ(RunProject(m_project), rrSuccess) << ErrorMessage(m_project).toStdString();
    // The server may notice the close a little after the run has ended, so the test waits for it
    // before it looks at the received lines.
    ASSERT_TRUE(WaitUntil([&] { return m_server.Closed == 1; }));
    // The action adds the CR LF itself, after the variable in the text has been expanded.
    EXPECT_EQ(m_server.Received, QList<QByteArray>{"hello world\r\n"});
    EXPECT_TRUE(Lines(m_project).contains(
        QStringLiteral("%1|Tcp: hello world sent to 127.0.0.1.").arg(int(mtActionExecuted))))
        << Lines(m_project).join(QLatin1Char('\n')).toStdString();
}

TEST_F(TcpIp, WithAnswer_TheReplyLineGoesToTheVariable) {
    // Either line end is accepted and stripped, and just the first line is taken. An empty line is
    // an answer as well: it replaces the "x" the variable starts with. The last reply is UTF-8.
    const struct {
        const char* Reply;
        QString Expected;
    } cases[] = {
        {"OK\r\n", QStringLiteral("OK")},
        {"bare line end\n", QStringLiteral("bare line end")},
        {"first\r\nsecond\r\n", QStringLiteral("first")},
        {"\r\n", QString()},
        {"gr\xc3\xbc\xc3\x9f\r\n", QStringLiteral("gr\u00fc\u00df")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reply);
        TFlowProject project;
        TFlowVariable* v =
            AddVariable(project, QStringLiteral("Reply"), Variant(QStringLiteral("x")));
        // The function refers to the current case, so it is set anew in each round before the
        // project runs.
        m_server.Reply = [&](const QByteArray&) { return QByteArray(c.Reply); };
        Add<TTcpIpAction>(&project, QStringLiteral("Tcp"), [&](TTcpIpAction* a) {
            a->SetHost(QStringLiteral("127.0.0.1"));
            a->SetPort(m_server.Port());
            a->SetSend(QStringLiteral("ask"));
            a->SetAnswer(true);
            a->SetAssignToVar(QStringLiteral("reply")); // names ignore case
        });
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        EXPECT_EQ(v->GetValue().ToString(), c.Expected);
    }
}

TEST_F(TcpIp, MegabyteReplyLine_ArrivesWhole) {
    const QByteArray big(1024 * 1024, 'z');
    TFlowVariable* v = AddVariable(m_project, QStringLiteral("Reply"));
    m_server.Reply = [&](const QByteArray&) { return big + "\r\n"; };
    AddSend(QStringLiteral("ask"), true, QStringLiteral("Reply"));
    ASSERT_EQ(RunProject(m_project), rrSuccess) << ErrorMessage(m_project).toStdString();
    // The reply is plain ASCII, so its 1048576 bytes give as many characters and the sizes can be
    // compared.
    EXPECT_EQ(v->GetValue().ToString().size(), big.size());
}

TEST_F(TcpIp, LineLongerThanTheLimit_Fails) {
    TNetLineSocket client(nullptr, 5000);
    // The limit is lowered to 1000, far below the megabyte the server sends, so ReadLine must give
    // up instead of collecting the whole line.
    client.SetMaxLineLength(1000);
    m_server.Reply = [&](const QByteArray&) { return QByteArray(1024 * 1024, 'z') + "\r\n"; };
    client.Connect(QStringLiteral("127.0.0.1"), m_server.Port());
    client.WriteLine("ask");
    try {
        client.ReadLine();
        FAIL() << "a line beyond the limit was read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The server sent a line longer than 1000 bytes."));
    }
}

TEST_F(TcpIp, Failures_FailTheActionWithTheirMessage) {
    const struct {
        const char* Name;
        bool Refuse;         // a port nobody listens on
        bool CloseAtOnce;    // the server closes without answering
        const char* Var;     // the answer variable
        const char* Message; // "" = any message containing Contains
        const char* Contains;
    } cases[] = {
        {"refused", true, false, "Reply", "", "refused"},
        {"closed before the answer", false, true, "Reply", "Connection Closed Gracefully.", ""},
        {"no such variable", false, false, "Nope", "Variable with name Nope doesn't exists.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFlowProject project;
        AddVariable(project, QStringLiteral("Reply"));
        // Without a Reply function the server stays silent. The missing variable must therefore be
        // noticed before the wait for an answer, or the time limit would give a different message.
        m_server.Reply = {};
        m_server.CloseAfterLine = c.CloseAtOnce;
        Add<TTcpIpAction>(&project, QStringLiteral("Tcp"), [&](TTcpIpAction* a) {
            a->SetHost(QStringLiteral("127.0.0.1"));
            a->SetPort(c.Refuse ? RefusingPort() : m_server.Port());
            a->SetSend(QStringLiteral("ask"));
            a->SetAnswer(true);
            a->SetAssignToVar(QString::fromUtf8(c.Var));
        });
        EXPECT_EQ(RunProject(project), rrError);
        // The text of a refused connection comes from the system, so that case looks for one word
        // in it; the others compare the whole message.
        if (*c.Message)
            EXPECT_EQ(ErrorMessage(project), QString::fromUtf8(c.Message));
        else
            EXPECT_TRUE(
                ErrorMessage(project).contains(QString::fromUtf8(c.Contains), Qt::CaseInsensitive))
                << ErrorMessage(project).toStdString();
    }
}

TEST_F(TcpIp, StallingServer_AbortRequestEndsTheRun) {
    AddVariable(m_project, QStringLiteral("Reply"));
    AddSend(QStringLiteral("ask"), true, QStringLiteral("Reply")); // never answered
    // The timer belongs to this thread, so it can fire during the run just because the waiting
    // action lets events through. A wait that blocked the event loop would miss the request.
    QTimer::singleShot(300, [this] { m_project.RequestAbort(); });
    EXPECT_EQ(RunProject(m_project), rrAborted);
    ASSERT_TRUE(WaitUntil([&] { return m_server.Closed == 1; })); // the connection was released
}

TEST_F(TcpIp, StallingServer_FailsAfterTheTimeLimit) {
    AddVariable(m_project, QStringLiteral("Reply"));
    // The limit is set on the returned action, before the run starts.
    AddSend(QStringLiteral("ask"), true, QStringLiteral("Reply"))->SetTimeout(300);
    EXPECT_EQ(RunProject(m_project), rrError);
    // A limit of 300 is reported as 1, so one below a second does not show as 0.
    EXPECT_EQ(ErrorMessage(m_project),
              QStringLiteral("The server did not answer within 1 seconds."));
}

} // namespace
