// The servers a test program's tests share (TestServers.h); apart from TestServers.cpp, which
// the benchmarks use without Google Test.
#include "TestServers.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Stops the shared servers while the test program's application object still lives.
class TSharedServersEnvironment : public ::testing::Environment {
public:
    std::unique_ptr<TMariaDbTestServer> Maria;
    std::unique_ptr<TPostgresTestServer> Postgres;
    void TearDown() override {
        Maria.reset();
        Postgres.reset();
    }
};

TSharedServersEnvironment& Shared() {
    static auto* environment = static_cast<TSharedServersEnvironment*>(
        ::testing::AddGlobalTestEnvironment(new TSharedServersEnvironment));
    return *environment;
}

template <class TServer> TServer& SharedServer(std::unique_ptr<TServer>& server) {
    if (!server) {
        server = std::make_unique<TServer>();
        if (!server->Start())
            return *server;
    } else if (!server->Running()) {
        return *server;
    }
    // A server whose databases cannot be reset is of no use to the next test either.
    if (!server->ResetDatabases())
        server->Kill();
    return *server;
}

} // namespace

TMariaDbTestServer& SharedMariaDb() {
    return SharedServer(Shared().Maria);
}

TPostgresTestServer& SharedPostgres() {
    return SharedServer(Shared().Postgres);
}
