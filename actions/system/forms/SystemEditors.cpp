/*
 * Connects action classes with their editor forms for the whole group of system actions. The file
 * and folder actions are listed in a table here, while the dialog, automation and tool editors are
 * registered by functions of their own, called from the same place. One call of
 * RegisterSystemEditors therefore covers them all.
 */
#include "SystemEditors.h"

#include "actions/system/forms/dialogs/DialogActionEditors.h"
#include "actions/system/forms/files/FileActionEditors.h"
#include "actions/system/forms/dialogs/GuiDialogActionForms.h"
#include "actions/system/forms/desktop/SystemAutomationEditors.h"
#include "actions/system/forms/tools/ToolActionEditors.h"
#include "actions/system/files/ActionCopyFiles.h"
#include "flow/forms/FActionEdit.h"

void RegisterSystemEditors() {
    // Each row pairs the action's class name as text with the form's meta object. Renaming a form
    // breaks the build here, but renaming an action class doesn't, so its text must be changed by
    // hand.
    static const struct {
        const char* Action;
        const QMetaObject* Editor;
    } pairs[] = {
        {"TCopyFilesAction", &TEditorCopyForm::staticMetaObject},
        {"TDeleteFilesAction", &TEditorDeleteForm::staticMetaObject},
        {"TFilesIteratorAction", &TFilesIteratorEditor::staticMetaObject},
        {"TFolderAction", &TEditorFolderForm::staticMetaObject},
        {"TRenameFileAction", &TEditorRenameFileForm::staticMetaObject},
        {"TRenameFolderAction", &TEditorRenameFolderForm::staticMetaObject},
        {"TTxtFileIteratorAction", &TEditorTxtFileIteratorForm::staticMetaObject},
        {"TWriteToFileAction", &TEditorWriteToFileForm::staticMetaObject},
        {"TReplaceTextAction", &TEditorReplaceTextForm::staticMetaObject},
        {"TFileExistsAction", &TEditorFileExistsForm::staticMetaObject},
        {"TFolderExistsAction", &TEditorFolderExistsForm::staticMetaObject},
        {"TFileSizeAction", &TEditorFileSizeForm::staticMetaObject},
        {"TFileDateAction", &TEditorFileDateForm::staticMetaObject},
        {"TFileLockedAction", &TFileLockedEditor::staticMetaObject},
        {"TCRCAction", &TCRCEditor::staticMetaObject},
        {"TExtractAction", &TExtractEditor::staticMetaObject},
        {"TChangeExtensionAction", &TChangeExtEditor::staticMetaObject},
    };
    for (const auto& p : pairs)
        RegisterActionEditor(p.Action, p.Editor);
    // These groups keep their tables beside their forms; an editor added to one of them belongs in
    // that table and not in the one above.
    RegisterDialogActionEditors();
    RegisterSystemAutomationEditors();
    RegisterToolActionEditors();
    InstallDialogActionForms();
}
