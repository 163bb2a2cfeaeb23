// The line client that the FTP and mail clients share: how its waits end.

#include "platform/net/NetLineSocket.h"
#include "LoopbackListener.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

// A loopback listener that greets every connection at once, as a data connection's server
// may send its first bytes the moment it accepts.
class TGreetingPeer {
public:
    TGreetingPeer() {
        m_fd = ListenOnLoopback(Port);
        if (Port == 0)
            return;
        m_thread = std::thread([this] {
            for (;;) {
                const int c = ::accept(m_fd, nullptr, nullptr);
                if (c < 0)
                    return;
                (void)!::write(c, "hello\r\n", 7);
                m_accepted.push_back(c);
            }
        });
    }
    ~TGreetingPeer() {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable())
            m_thread.join();
        for (int c : m_accepted)
            ::close(c);
    }
    int Port = 0;

private:
    int m_fd = -1;
    std::thread m_thread;
    std::vector<int> m_accepted;
};

TEST(NetLineSocket, WaitForAConnection_EndsAtTheConnectionNotAtTheFirstData) {
    TGreetingPeer peer;
    ASSERT_GT(peer.Port, 0);
    TNetLineSocket control;
    control.SetTimeout(5000);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        QTcpSocket data;
        data.connectToHost(QStringLiteral("127.0.0.1"), quint16(peer.Port));
        control.WaitFor(
            &data, [&] { return data.state() == QAbstractSocket::ConnectedState; },
            QStringLiteral("opening the data connection"));
        // A wait that went on to the greeting would have read it: every passive transfer
        // then waited a whole poll for data that comes only after its command.
        EXPECT_EQ(data.bytesAvailable(), 0);
        data.abort();
    }
}

} // namespace
