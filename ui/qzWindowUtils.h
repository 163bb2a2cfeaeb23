#pragma once

// What windows share about their place on the screen: centring, the placement texts kept in
// the section "FormPlacement" of an INI file, the folder picker, and opening a document with
// the desktop's own program.

#include <QString>

class QWidget;

// Moves a window so that its centre is the centre of its screen, keeping its size.
void CenterWindow(QWidget* window);

// The folder picker: modal to the whole application, centred, starting at folder when it
// exists, below root when given. True with the chosen folder in folder; False on cancel.
// Runs in the main thread whatever thread calls it.
bool BrowseForFolder(const QString& caption, const QString& root, QString& folder, bool showStatus);

// The folder picker titled "Destination"; start when the user cancels.
QString SelectFolder(const QString& start);

// Placement text: "left|top|right|bottom|maximised".
QString GetFormPlacement(const QWidget* form);
void SetFormPlacement(QWidget* form, const QString& text);
void LoadFormPlacement(QWidget* form, const QString& fileName);
void SaveFormPlacement(const QWidget* form, const QString& fileName);

// Opens a file (a help file) with the program the desktop keeps for its kind. A missing file,
// or one that no program opens, is reported as an error; false then.
bool OpenDocumentFile(const QString& fileName);
