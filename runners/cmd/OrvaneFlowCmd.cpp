// OrvaneFlowCmd: runs one project file and ends. Nothing here waits for a window: messages
// the engine would show in boxes go to the terminal.

#include "runners/CmdRunner.h"

#include "core/qzInteraction.h"
#include "startup/EngineStartup.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    SetInteraction(std::make_unique<TConsoleInteraction>());
    StartEngine(TEngineHost::Console);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    return RunGuarded([&arguments]() { return RunFromCommandLine(arguments); });
}
