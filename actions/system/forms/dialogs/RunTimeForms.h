#pragma once

// What the run-time forms of the dialog actions share: their frame and their two buttons.

class QDialog;
class QPushButton;

// A fixed-size dialog frame of that client size, in Tahoma, centred on the screen.
void SetUpRunTimeForm(QDialog* form, const char* name, const char* caption, int width, int height);
// "OK" (default, accepts) and "Cancel" (cancel, rejects), each 97 x 28, at the given top.
void AddRunTimeButtons(QDialog* form, int top, QPushButton*& ok, QPushButton*& cancel);
// Translates the form, centres it and shows it modally; true when closed with OK.
bool ShowRunTimeForm(QDialog* form);
