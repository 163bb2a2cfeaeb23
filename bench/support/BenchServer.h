#pragma once

// The trigger server the remote-control benchmarks run against: the engine started, a list
// of manual triggers open to remote runs (their projects do not exist), the history database
// in a temporary folder, the server listening on a free loopback port.

#include "server/FTCPServer.h"
#include "server/FlowServerClasses.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

struct TBenchServer {
    QTemporaryDir Folder;
    TFlowServerFile Triggers;
    std::unique_ptr<TDMServer> Server;

    TBenchServer(const QString& password, int triggerCount);
    int Port() const { return Server->Port(); }
};
