#include "FEventTriggerEdit.h"
#include "FTimeTriggerEdit.h"
#include "FTriggerEdit.h"

// Kinds listed here have an editor of their own; the others use the base form.
void RegisterTriggerEditors() {
    RegisterTriggerEditor("TTimeTrigger", &TTimeTriggerEditor::staticMetaObject);
    RegisterTriggerEditor("TIdleTrigger", &TIdleTriggerEditor::staticMetaObject);
    RegisterEventTriggerEditors();
}
