// The windowed runner: runs a project in a window; as a standalone program (a project
// appended to it) it runs that project at once.

#include "flow/forms/DMFlow.h"
#include "runners/FMain.h"
#include "startup/EngineStartup.h"
#include "ui/DMMessages.h"
#include "ui/qzGuiInteraction.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvaneFlow"));
    // No display name: the desktop would add it to every title, which names the program already.
    SetInteraction(std::make_unique<TGuiInteraction>());
    StartEngine(TEngineHost::Windows);
    TMainForm form;
    DataModuleFlow();
    DataModuleMessages();
    form.show();
    return app.exec();
}
