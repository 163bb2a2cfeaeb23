#include "SystemActions.h"

#include "ActionCRC.h"
#include "ActionChangeExt.h"
#include "ActionCopyFiles.h"
#include "ActionDeleteFiles.h"
#include "ActionExtract.h"
#include "ActionFileDate.h"
#include "ActionFileExists.h"
#include "ActionFileLocked.h"
#include "ActionFileSize.h"
#include "ActionFilesIterator.h"
#include "ActionFolder.h"
#include "ActionFolderExists.h"
#include "ActionRenameFile.h"
#include "ActionRenameFolder.h"
#include "ActionReplaceText.h"
#include "ActionTxtFileIterator.h"
#include "ActionWriteToFile.h"
#include "DialogActions.h"
#include "flow/FlowRegistry.h"

void RegisterSystemActions() {
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterAction<TCopyFilesAction>();
    RegisterAction<TRenameFileAction>();
    RegisterAction<TDeleteFilesAction>();
    RegisterAction<TFilesIteratorAction>();
    RegisterAction<TTxtFileIteratorAction>();
    RegisterAction<TWriteToFileAction>();
    RegisterAction<TFileExistsAction>();
    RegisterAction<TFolderExistsAction>();
    RegisterAction<TRenameFolderAction>();
    RegisterAction<TFolderAction>();
    RegisterAction<TReplaceTextAction>();
    RegisterAction<TFileSizeAction>();
    RegisterAction<TFileDateAction>();
    RegisterAction<TExtractAction>();
    RegisterAction<TCRCAction>();
    RegisterAction<TFileLockedAction>();
    RegisterAction<TChangeExtensionAction>();
    RegisterDialogActions();
}
