#pragma once

#include <QString>

class QObject;
class TqzTranslate;

// Translation handlers for the common Qt controls, registered in this order: push button,
// label, check box, tab widget, tree widget (list view columns), action (menu items and
// menus through their menu action), dialog and main window (window title), tool button,
// line edit, combo box. Each passes the control's visible texts and its tool tip through the
// translator and writes them back. Registering twice registers once.
void RegisterControlTranslators();

// Registers the translation handlers of the header texts of tree views (only while the header
// is visible) and of the titles of table views (value-list editors).
void RegisterTranslateHandlers(TqzTranslate* translator);

// Start-up of a program that translates: creates the translator (owned by owner), makes it
// global, and when the user INI of "OrvaneFlow" names an existing language file in the
// program folder ("Settings"/"eLanguage", "Languages"/<language>) switches it to tsTranslate,
// registers the control handlers and those of RegisterTranslateHandlers and loads the file
// into the engine, translating on the fly when "Settings"/"TranslatorMode" is not 0. The engine
// is reachable through TranslateEngine.
TqzTranslate* CreateGlobalTranslator(QObject* owner);

// The language file those settings name (the program folder followed by the file's name), or
// empty when none is named; it need not exist.
QString LanguageFileName();
// "Settings"/"TranslatorMode" of that INI is not 0.
bool TranslatorModeSetting();
