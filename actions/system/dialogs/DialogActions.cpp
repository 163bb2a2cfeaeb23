/*
 * Makes the eight dialog, clipboard and translation actions known to the program. Nothing is
 * registered until the function is called, and an action class added to this group needs its own
 * line here.
 */
#include "DialogActions.h"

#include "ActionCheckList.h"
#include "ActionGetClipboard.h"
#include "ActionInput.h"
#include "ActionMessage.h"
#include "ActionPromptForFile.h"
#include "ActionSelect.h"
#include "ActionSetClipboard.h"
#include "ActionTranslate.h"
#include "flow/FlowRegistry.h"

void RegisterDialogActions() {
    RegisterAction<TMessageAction>();
    RegisterAction<TInputAction>();
    RegisterAction<TSelectAction>();
    RegisterAction<TPromptForFileOrFolderAction>();
    RegisterAction<TCheckListAction>();
    RegisterAction<TTranslateAction>();
    RegisterAction<TGetClipboardAction>();
    RegisterAction<TSetClipboardAction>();
}
