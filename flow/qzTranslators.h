#pragma once

// Translation handlers for the common Qt controls, registered in this order: push button,
// label, check box, tab widget, tree widget (list view columns), action (menu items and
// menus through their menu action), dialog and main window (window title), tool button,
// line edit, combo box. Each passes the control's visible texts and its tool tip through the
// translator and writes them back. Registering twice registers once.
void RegisterControlTranslators();
