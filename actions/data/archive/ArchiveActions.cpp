/*
 * Passes each archive action class to RegisterAction in a call of its own, so a new action needs
 * another call here.
 */
#include "ArchiveActions.h"

#include "ActionBackup.h"
#include "ActionCDBurn.h"
#include "ActionUnzip.h"
#include "ActionZip.h"
#include "flow/FlowRegistry.h"

void RegisterArchiveActions() {
    RegisterAction<TZipAction>();
    RegisterAction<TUnzipAction>();
    RegisterAction<TBackupAction>();
    RegisterAction<TCdBurnAction>();
    RegisterAction<TUnrarAction>();
    RegisterAction<TUnSevenZipAction>();
}
