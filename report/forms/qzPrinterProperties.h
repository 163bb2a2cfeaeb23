#pragma once

// The printer's properties dialog of the print dialog: one choice per setting the chosen
// printer's queue lists (paper, two-sided printing, resolution, colour...), taken over by the
// page printer when the user confirms.

#include <QDialog>
#include <QMap>

class QComboBox;
class TqzPrinter;

class TPrinterPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    TPrinterPropertiesDialog(TqzPrinter& printer, QWidget* parent = nullptr);

    // The combo of a setting (named after its keyword), or nullptr.
    QComboBox* Choice(const QString& name) const { return m_choices.value(name); }
    // The chosen keyword of every setting.
    QMap<QString, QString> Choices() const;
    // Hands the choices to the printer (after OK).
    void Apply();

private:
    TqzPrinter& m_printer;
    QMap<QString, QComboBox*> m_choices;
};
