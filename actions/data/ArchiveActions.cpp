/*
 * Hands the five archive action classes to the registry in one call, in the order listed.
 */
#include "ArchiveActions.h"

#include "ActionBackup.h"
#include "ActionUnzip.h"
#include "ActionZip.h"
#include "flow/FlowRegistry.h"

void RegisterArchiveActions() {
    RegisterAction<TZipAction>();
    RegisterAction<TUnzipAction>();
    RegisterAction<TBackupAction>();
    RegisterAction<TUnrarAction>();
    RegisterAction<TUnSevenZipAction>();
}
