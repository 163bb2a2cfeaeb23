// List requests per second of the remote-control server on loopback, one connection per
// request, with 1, 8 and 64 concurrent clients, side by side with a minimal server of the
// same harness (a thread per connection that reads the request and answers fixed bytes);
// and runs per second (run and wait for a one-action project) with 1 and 8 clients.

#include "support/BenchServer.h"

#include "clients/protocol/ServerProtocol.h"
#include "clients/protocol/XMLUtils.h"
#include "server/TriggerKinds.h"
#include "support/BenchMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutexLocker>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Measures request throughput on loopback with client threads that open a new connection for each
// request, send it and read until the peer closes. The list cases drive the real server and the
// minimal one through the same client code, RunClients, so the servers are what differs between
// their rates. One fixture, built on first use and kept until the process ends, holds the real
// server and a filler reply of matching length for the minimal one. Run requests have a client
// loop of their own, because the main thread must process Qt events while those clients wait.
constexpr int RequestsPerIteration = 512;

// Accept, read the mode line and the header, answer, close: the least a server can do.
class TMinimalServer {
public:
    explicit TMinimalServer(QByteArray reply) : m_reply(std::move(reply)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 128);
        // The address was bound with port 0, so the kernel picked a free one; getsockname reads it
        // back for Port().
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, since AcceptLoop uses the listening socket and must find it bound.
        m_accept = std::thread([this]() { AcceptLoop(); });
    }
    ~TMinimalServer() {
        // The order matters: the accept thread sees the flag after at most one poll timeout, and
        // only after the join is the listening socket closed. The detached connection threads
        // still use m_reply and m_active, so the object must outlive them; hence the wait for the
        // count to reach zero.
        m_stop = true;
        m_accept.join();
        ::close(m_fd);
        while (m_active.load() > 0)
            std::this_thread::yield();
    }
    int Port() const { return m_port; }

private:
    void AcceptLoop() {
        while (!m_stop) {
            // The 100 ms timeout lets the loop look at m_stop again when no client connects; a
            // plain blocking accept would hold up the join in the destructor.
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // Counted here and not in the new thread: otherwise the destructor could read zero
            // while a connection thread has yet to start.
            ++m_active;
            std::thread([this, fd]() {
                char buffer[64];
                qsizetype got = 0;
                // TCP may deliver the 25 bytes in pieces, so the thread reads until it has them
                // all or the client closes. A request body is not waited for, which fits the list
                // request, as it has none.
                while (got < 9 + 16) { // "XmlMode\r\n" and the header
                    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0)
                        break;
                    got += n;
                }
                ::send(fd, m_reply.constData(), size_t(m_reply.size()), MSG_NOSIGNAL);
                ::close(fd);
                // Has to stay the last use of this object in the thread, because the destructor
                // may finish once the count is zero.
                --m_active;
            }).detach();
        }
    }

    QByteArray m_reply;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_active{0};
    std::thread m_accept;
};

// One request on a new connection; answers the number of reply bytes.
qsizetype Exchange(int port, const QByteArray& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    // Sends small requests at once instead of holding them back to merge with later data, which
    // would add delay to the measurement.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Stays -1 when the connection fails. Callers compare the result with the header length, so a
    // failed connection, an empty reply and a bare header all count as failures.
    qsizetype total = -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        char buffer[16384];
        total = 0;
        // The end of the reply is the peer's close, not the size in the header, so this works only
        // with a server that closes after answering.
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            total += n;
        }
    }
    ::close(fd);
    return total;
}

qsizetype ListRequest(int port) {
    TMessageHeader header;
    header.Command = scListTriggers;
    return Exchange(port, QByteArray("XmlMode\r\n") + header.ToBytes());
}

void RunClients(benchmark::State& state, int port) {
    const int clients = int(state.range(0));
    // The work per iteration stays at 512 requests: 1 client sends 512, 8 send 64 each, 64 send 8
    // each. A client count that does not divide 512 would lose the remainder.
    const int perClient = RequestsPerIteration / clients;
    std::atomic<int> failures{0};
    for (auto _ : state) {
        // The threads are new in each iteration, so starting and joining them is part of the
        // measured time.
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&]() {
                for (int i = 0; i < perClient; ++i)
                    if (ListRequest(port) <= TMessageHeader::Length)
                        ++failures;
            });
        for (std::thread& t : threads)
            t.join();
    }
    if (failures.load() > 0)
        state.SkipWithError("a request got no reply");
    state.SetItemsProcessed(state.iterations() * perClient * clients);
}

struct TServerFixture {
    TBenchServer Bench{QStringLiteral("bench"), 3};
    QByteArray SampleReply;

    TServerFixture() {
        // The minimal server answers bytes of the same length as the real reply.
        TMessageHeader header;
        const qsizetype length = ListRequest(Bench.Port());
        SampleReply = QByteArray(length, 'x');
        // Size counts the body alone, so the header's own length comes off the total.
        header.Size = int32_t(length - TMessageHeader::Length);
        SampleReply.replace(0, TMessageHeader::Length, header.ToBytes());
    }
};

TServerFixture& Fixture() {
    // The first caller builds the fixture; callers reach it before their timed loop, so the
    // server's start is not measured.
    static TServerFixture fixture;
    return fixture;
}

// A run-and-wait request for the trigger of a one-action project; answers the reply bytes.
qsizetype RunRequest(int port) {
    QDomDocument request = NewMessageDocument(QStringLiteral("Request"));
    request.documentElement().setAttribute(QStringLiteral("Name"), QStringLiteral("Quick"));
    const QByteArray body = EncodeMessageBody(request, QStringLiteral("bench"));
    TMessageHeader header;
    header.Command = scRunTriggerAndWait;
    // Covers the encoded body only; neither the mode line nor the header itself is included.
    header.Size = int32_t(body.size());
    return Exchange(port, QByteArray("XmlMode\r\n") + header.ToBytes() + body);
}

void BM_ServerRunRequests(benchmark::State& state) {
    TServerFixture& fixture = Fixture();
    // The benchmark function is entered anew for each client count, while the server is shared.
    // The static initializer adds the project and its trigger just once.
    static const bool added = [&fixture]() {
        const QString project = fixture.Bench.Folder.path() + QStringLiteral("/quick.ovproj");
        QFile file(project);
        file.open(QIODevice::WriteOnly);
        file.write("object TFlowProject\r\n  UseScript = False\r\n"
                   "  object TExpressionAction\r\n    Enabled = True\r\n"
                   "    DisplayName = 'One'\r\n    Expression = '1 + 1'\r\n  end\r\nend\r\n");
        // Closing flushes the project to disk before a request can cause it to be loaded.
        file.close();
        auto* trigger = new TManualTrigger(&fixture.Bench.Triggers);
        trigger->SetDisplayName(QStringLiteral("Quick"));
        trigger->SetProjectName(project);
        trigger->SetEnableRemoteExecution(true);
        // The server is already running, so the list is changed under its lock; the trigger is
        // fully set up before that.
        QMutexLocker guard(&fixture.Bench.Triggers.Lock());
        fixture.Bench.Triggers.AddTrigger(trigger);
        return true;
    }();
    (void)added;
    const int clients = int(state.range(0));
    const int perClient = 64 / clients;
    std::atomic<int> failures{0};
    for (auto _ : state) {
        // Clients count themselves out here so that the main thread can keep processing events
        // until the last is done. Joining first would block the thread the runs report to, and the
        // clients would wait for replies that cannot come.
        std::atomic<int> done{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&]() {
                for (int i = 0; i < perClient; ++i)
                    if (RunRequest(fixture.Bench.Port()) <= TMessageHeader::Length)
                        ++failures;
                ++done;
            });
        // Runs report to the main thread: it serves them while the clients wait.
        while (done.load() < clients)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (std::thread& t : threads)
            t.join();
    }
    if (failures.load() > 0)
        state.SkipWithError("a run got no reply");
    state.SetItemsProcessed(state.iterations() * perClient * clients);
}

void BM_ServerListRequests(benchmark::State& state) {
    RunClients(state, Fixture().Bench.Port());
}

void BM_MinimalAcceptReplyClose(benchmark::State& state) {
    TMinimalServer minimal(Fixture().SampleReply);
    RunClients(state, minimal.Port());
}

// Side by side: each client count against the minimal server, then against ours.
BENCHMARK(BM_MinimalAcceptReplyClose)->Arg(1)->Iterations(4)->UseRealTime();
BENCHMARK(BM_ServerListRequests)->Arg(1)->Iterations(4)->UseRealTime();
BENCHMARK(BM_MinimalAcceptReplyClose)->Arg(8)->Iterations(4)->UseRealTime();
BENCHMARK(BM_ServerListRequests)->Arg(8)->Iterations(4)->UseRealTime();
BENCHMARK(BM_MinimalAcceptReplyClose)->Arg(64)->Iterations(4)->UseRealTime();
BENCHMARK(BM_ServerListRequests)->Arg(64)->Iterations(4)->UseRealTime();
// Registered after the list cases, as this one adds a trigger to the shared server; the list cases
// before it meet the same triggers as when the sample reply was measured.
BENCHMARK(BM_ServerRunRequests)->Arg(1)->Iterations(4)->UseRealTime();
BENCHMARK(BM_ServerRunRequests)->Arg(8)->Iterations(4)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
