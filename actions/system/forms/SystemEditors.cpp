#include "SystemEditors.h"

#include "FileActionEditors.h"
#include "flow/forms/FActionEdit.h"

void RegisterSystemEditors() {
    static const struct {
        const char* Action;
        const QMetaObject* Editor;
    } pairs[] = {
        {"TFileExistsAction", &TEditorFileExistsForm::staticMetaObject},
        {"TFolderExistsAction", &TEditorFolderExistsForm::staticMetaObject},
    };
    for (const auto& p : pairs)
        RegisterActionEditor(p.Action, p.Editor);
}
