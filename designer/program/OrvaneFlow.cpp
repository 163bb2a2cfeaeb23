// The designer: builds, edits, runs and debugs projects.

#include "designer/FMain.h"
#include "designer/qzCheckVersion.h"
#include "flow/forms/DMFlow.h"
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
    // The window sets translation up; the data modules made after it are translated too.
    Designer::TMainForm form;
    DataModuleFlow();
    DataModuleMessages();
    form.show();
    form.pNewVersion->StartCheck();
    return app.exec();
}
