#pragma once

// Registers the dialog, clipboard and translation actions into the class registry and the
// action registry.
void RegisterDialogActions();
