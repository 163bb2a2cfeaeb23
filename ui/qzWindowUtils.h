#pragma once

// What windows share about their place on the screen: centring, the placement texts kept in
// the section "FormPlacement" of an INI file, the folder picker, and opening a document with
// the desktop's own program.

#include <QString>

class QWidget;

// Moves a window so that its centre is the centre of its owner (its parent's window, else the
// active window), or of its screen when it has none, keeping its size and staying on the
// screen.
void CenterWindow(QWidget* window);
// Moves a window that reaches past the free part of its screen back onto it.
void KeepOnScreen(QWidget* window);
// Makes a window at least wide enough for its title and the title bar's buttons: a window
// manager cuts a title wider than the window.
void FitTitle(QWidget* window);
// Widens each column of a list to its header's text and its rows' texts, and the list's window
// so that every column shows (within the screen): a column narrower than its text cuts it.
void FitColumnsToText(class QTreeView* view);
// Gives one column of a list the room the other columns leave, but never less than its widest
// text (the list scrolls sideways then); the other columns fit their texts and headers. Called
// again when rows change or the list is resized.
void FitFillingColumn(class QTreeView* view, int column);
// Keeps a one-column list at least as wide as its widest row, so no row is cut.
void FitListToText(class QListView* view);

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
