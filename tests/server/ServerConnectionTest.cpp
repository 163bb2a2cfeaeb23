// The remote-control server in this process, through the protocol library's exchange: every
// request that fails before its run disposes of the run's thread, and stopping the server
// ends connections that are still open.

#include "ServerTestSupport.h"
#include "clients/protocol/ServerProtocol.h"
#include "clients/protocol/XMLUtils.h"
#include "server/FTCPServer.h"
#include "server/FlowServerClasses.h"
#include "server/TriggerKinds.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <thread>

namespace {

bool AllThreadsFreed() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return TTriggerThread::LiveCount() == 0;
}

class ServerConnection : public ::testing::Test {
protected:
    void SetUp() override {
        const QString folder = NewTestFolder(QStringLiteral("connection"));
        m_list.SetFileName(folder + QStringLiteral("/OVServer.triggers"));
        m_list.SetPassword(QStringLiteral("pw"));
        auto* trigger = new TManualTrigger(&m_list);
        trigger->SetDisplayName(QStringLiteral("Run"));
        trigger->SetProjectName(WriteTestProject(folder, QStringLiteral("run")));
        trigger->SetEnableRemoteExecution(true);
        m_list.AddTrigger(trigger);
        m_list.OnTriggerStart = [this](TTriggerThread*) { ++m_starts; };
        m_server = std::make_unique<TDMServer>(&m_list, TRemoteServerSettings());
        m_server->SetDefaultPort(0);
        m_server->Activate();
    }

    // The exchange runs in a thread of its own while this (main) thread serves the run's
    // calls into it.
    TXmlReply Exchange(TServerCommand command, const QDomDocument& request) {
        TXmlReply reply;
        QString error;
        bool done = false;
        std::thread client([&]() {
            try {
                reply = ExchangeXmlRequest(QStringLiteral("127.0.0.1"), quint16(m_server->Port()),
                                           command, request, QStringLiteral("pw"));
            } catch (const Exception& e) {
                error = e.Message();
            }
            done = true;
        });
        const bool finished = WaitUntil([&done]() { return done; }, 30000);
        client.join();
        EXPECT_TRUE(finished);
        EXPECT_EQ(error, QString());
        return reply;
    }

    static QDomDocument RunRequest(const QString& variable) {
        QDomDocument request = NewMessageDocument(QStringLiteral("Request"));
        request.documentElement().setAttribute(QStringLiteral("Name"), QStringLiteral("run"));
        QDomElement variables = request.createElement(QStringLiteral("Variables"));
        QDomElement value = request.createElement(variable);
        value.appendChild(request.createTextNode(QStringLiteral("x")));
        variables.appendChild(value);
        request.documentElement().appendChild(variables);
        return request;
    }

    TFlowServerFile m_list;
    std::unique_ptr<TDMServer> m_server;
    int m_starts = 0;
};

} // namespace

TEST_F(ServerConnection, RefusedRunsLeaveNoThreadBehind) {
    struct Case {
        TServerCommand Command;
        const char* Variable;
        const char* Message;
    } cases[] = {
        {scRunTriggerAndWait, "Nope", "Variable with name Nope doesn't exists."},
        {scRunTrigger, "Nope", "Variable with name Nope doesn't exists."},
        {scRunTriggerAndWait, "Internal", "Variable Internal can't be set by a remote request."},
        {scRunTrigger, "Internal", "Variable Internal can't be set by a remote request."},
    };
    for (const Case& c : cases) {
        const TXmlReply reply = Exchange(c.Command, RunRequest(QString::fromLatin1(c.Variable)));
        const QDomNode error = FindChildNode(reply.Document, QStringLiteral("Error"), false);
        ASSERT_FALSE(error.isNull()) << c.Variable;
        EXPECT_EQ(error.toElement().text(), QString::fromLatin1(c.Message));
        EXPECT_TRUE(WaitUntil(AllThreadsFreed)) << c.Command << c.Variable;
    }
    EXPECT_EQ(m_starts, 0);
}

TEST_F(ServerConnection, RunAndWaitAnswersTheStatusAndFreesItsThread) {
    const TXmlReply reply = Exchange(scRunTriggerAndWait, RunRequest(QStringLiteral("Who")));
    EXPECT_EQ(reply.Header.Command, 0);
    EXPECT_EQ(GetAttributeText(FindChildNode(reply.Document, QStringLiteral("Response"), true),
                               QStringLiteral("Status")),
              QStringLiteral("0"));
    EXPECT_EQ(m_starts, 1);
    EXPECT_TRUE(WaitUntil(AllThreadsFreed));
}

TEST_F(ServerConnection, DeactivateEndsIdleConnections) {
    QTcpSocket idle;
    idle.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->Port()));
    ASSERT_TRUE(idle.waitForConnected(5000));
    ASSERT_TRUE(WaitUntil([this]() { return m_server->ActiveConnections() == 1; }));
    QElapsedTimer timer;
    timer.start();
    m_server->Deactivate();
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(m_server->ActiveConnections(), 0);
}
