#pragma once

// The button row that ends most dialogs: "OK", the default button, and "Cancel", which closes
// the dialog without a result.

class QBoxLayout;
class QDialog;
class QPushButton;

// Adds "OK" (btnOk) and "Cancel" (btnCancel) to the end of row. Cancel rejects the dialog;
// OK is left to the caller, which checks its fields before it accepts.
void AddOkCancelButtons(QDialog* dialog, QBoxLayout* row, QPushButton*& ok, QPushButton*& cancel);
