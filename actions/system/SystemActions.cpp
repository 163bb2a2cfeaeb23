#include "SystemActions.h"

#include "ActionFileExists.h"
#include "ActionFolderExists.h"
#include "flow/FlowRegistry.h"

void RegisterSystemActions() {
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterAction<TFileExistsAction>();
    RegisterAction<TFolderExistsAction>();
}
