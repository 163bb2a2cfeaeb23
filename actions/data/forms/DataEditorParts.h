#pragma once

// Parts several data-action editors share.

#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;
class TNameValueGrid;

// A section heading in bold, translated.
QLabel* BoldHeading(const QString& text, QWidget* parent);

// The page "Variables" of the editors that hand project variables to an outside document's
// variables (labels, reports): a grid of the document's variable names and "Orvane Flow
// variable", and a button that lists the document's variables. Inserted after the page after.
struct TVariablesPage {
    QWidget* Page = nullptr;
    TNameValueGrid* Grid = nullptr;
    QPushButton* LoadButton = nullptr;
};
TVariablesPage AddVariablesPage(QTabWidget* pages, QWidget* after, const QString& nameTitle,
                                const QString& buttonCaption);

// Fills an editable printer list with the printers CUPS knows, keeping the text typed.
void FillPrinterList(QComboBox* combo);
