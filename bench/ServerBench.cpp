// List requests per second of the remote-control server on loopback, one connection per
// request, with 1, 8 and 64 concurrent clients, side by side with a minimal server of the
// same harness (a thread per connection that reads the request and answers fixed bytes).

#include "support/BenchServer.h"

#include "clients/protocol/ServerProtocol.h"

#include <QCoreApplication>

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
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_accept = std::thread([this]() { AcceptLoop(); });
    }
    ~TMinimalServer() {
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
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++m_active;
            std::thread([this, fd]() {
                char buffer[64];
                qsizetype got = 0;
                while (got < 9 + 16) { // "XmlMode\r\n" and the header
                    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0)
                        break;
                    got += n;
                }
                ::send(fd, m_reply.constData(), size_t(m_reply.size()), MSG_NOSIGNAL);
                ::close(fd);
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

// One list request on a new connection; answers the number of reply bytes.
qsizetype ListRequest(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    qsizetype total = -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        TMessageHeader header;
        header.Command = scListTriggers;
        const QByteArray request = QByteArray("XmlMode\r\n") + header.ToBytes();
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        char buffer[16384];
        total = 0;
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

void RunClients(benchmark::State& state, int port) {
    const int clients = int(state.range(0));
    const int perClient = RequestsPerIteration / clients;
    std::atomic<int> failures{0};
    for (auto _ : state) {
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
        header.Size = int32_t(length - TMessageHeader::Length);
        SampleReply.replace(0, TMessageHeader::Length, header.ToBytes());
    }
};

TServerFixture& Fixture() {
    static TServerFixture fixture;
    return fixture;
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
