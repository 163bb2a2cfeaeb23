#include "SystemActions.h"

#include "actions/system/desktop/ActionAddBallonMessage.h"
#include "actions/system/tools/ActionBrcc.h"
#include "actions/system/files/ActionCRC.h"
#include "actions/system/files/ActionChangeExt.h"
#include "actions/system/tools/ActionCmd.h"
#include "actions/system/files/ActionCopyFiles.h"
#include "actions/system/files/ActionDeleteFiles.h"
#include "actions/system/tools/ActionDelphi.h"
#include "actions/system/desktop/ActionExitWindows.h"
#include "actions/system/files/ActionExtract.h"
#include "actions/system/files/ActionFileDate.h"
#include "actions/system/files/ActionFileExists.h"
#include "actions/system/files/ActionFileLocked.h"
#include "actions/system/files/ActionFileSize.h"
#include "actions/system/files/ActionFilesIterator.h"
#include "actions/system/desktop/ActionFindWindow.h"
#include "actions/system/files/ActionFolder.h"
#include "actions/system/files/ActionFolderExists.h"
#include "actions/system/tools/ActionHelpAndManual.h"
#include "actions/system/tools/ActionHelpNDoc.h"
#include "actions/system/tools/ActionInno.h"
#include "actions/system/tools/ActionJediVCS.h"
#include "actions/system/desktop/ActionKeyboard.h"
#include "actions/system/desktop/ActionKillProcess.h"
#include "actions/system/desktop/ActionMapNetworkDrive.h"
#include "actions/system/desktop/ActionMouseClick.h"
#include "actions/system/desktop/ActionMouseMove.h"
#include "actions/system/desktop/ActionReadVersion.h"
#include "actions/system/tools/ActionRegSvr32.h"
#include "actions/system/files/ActionRenameFile.h"
#include "actions/system/files/ActionRenameFolder.h"
#include "actions/system/files/ActionReplaceText.h"
#include "actions/system/tools/ActionResVersion.h"
#include "actions/system/desktop/ActionService.h"
#include "actions/system/desktop/ActionShellExecute.h"
#include "actions/system/tools/ActionSubversionCommit.h"
#include "actions/system/tools/ActionSubversionUpdate.h"
#include "actions/system/files/ActionTxtFileIterator.h"
#include "actions/system/tools/ActionUnitTest.h"
#include "actions/system/tools/ActionVisualStudio.h"
#include "actions/system/files/ActionWriteToFile.h"
#include "actions/system/dialogs/DialogActions.h"
#include "flow/FlowRegistry.h"

void RegisterSystemActions() {
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterAction<TCopyFilesAction>();
    RegisterAction<TRenameFileAction>();
    RegisterAction<TShellExecuteAction>();
    RegisterAction<TExitWindowsAction>();
    RegisterAction<TFindWindowAction>();
    RegisterAction<TDeleteFilesAction>();
    RegisterAction<TFilesIteratorAction>();
    RegisterAction<TMapNetworkDriveAction>();
    RegisterAction<TTxtFileIteratorAction>();
    RegisterAction<TWriteToFileAction>();
    RegisterAction<TServiceAction>();
    RegisterAction<TFileExistsAction>();
    RegisterAction<TFolderExistsAction>();
    RegisterAction<TRenameFolderAction>();
    RegisterAction<TFolderAction>();
    RegisterAction<TRegSvr32Action>();
    RegisterAction<TKillTaskAction>();
    RegisterAction<TReadVersionAction>();
    RegisterAction<TReplaceTextAction>();
    RegisterAction<TMouseMoveAction>();
    RegisterAction<TMouseClickAction>();
    RegisterAction<TKeyboardAction>();
    RegisterAction<TFileSizeAction>();
    RegisterAction<TFileDateAction>();
    RegisterAction<TExtractAction>();
    RegisterAction<TCRCAction>();
    RegisterAction<TAddBallonMessageAction>();
    RegisterAction<TCmdAction>();
    RegisterAction<TFileLockedAction>();
    RegisterAction<TChangeExtensionAction>();
    RegisterDialogActions();
    RegisterAction<TCompileDelphiAction>();
    RegisterAction<TCompileResAction>();
    RegisterAction<TInnoSetupAction>();
    RegisterAction<THelpAndManualAction>();
    RegisterAction<THelpNDocAction>();
    RegisterAction<TUnitTestAction>();
    RegisterAction<TVisualStudiAction>();
    RegisterAction<TResVersionAction>();
    RegisterAction<TSynchronizeJediVcsAction>();
    RegisterAction<TUpdateSubversionAction>();
    RegisterAction<TCommitSubversionAction>();
}
