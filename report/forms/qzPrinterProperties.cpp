/*
 * Builds one combo box per option the printer reports and turns the selections back into keywords.
 * The dialog changes nothing in the printer by itself: whoever runs it calls Apply() after
 * acceptance, which passes on every option's keyword, changed or not.
 */
#include "qzPrinterProperties.h"

#include "core/qzTranslate.h"
#include "report/qzPrinter.h"
#include "ui/qzDialogButtons.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TPrinterPropertiesDialog::TPrinterPropertiesDialog(TqzPrinter& printer, QWidget* parent)
    : QDialog(parent), m_printer(printer) {
    setObjectName(QStringLiteral("PrinterProperties"));
    setWindowTitle(printer.PrinterName() + QStringLiteral(" - ") + tr("Properties"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    for (const TqzPrinterOption& option : printer.PrinterOptions()) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(option.Name);
        // The keyword travels as item data because the shown text may differ from it; a missing
        // text falls back to the keyword.
        for (int i = 0; i < option.Choices.size(); ++i)
            combo->addItem(option.ChoiceTexts.value(i, option.Choices[i]), option.Choices[i]);
        combo->setCurrentIndex(option.Current);
        form->addRow(option.Text + QLatin1Char(':'), combo);
        // The combos belong to the dialog; the map only points at them.
        m_choices.insert(option.Name, combo);
    }
    if (m_choices.isEmpty())
        form->addRow(new QLabel(tr("This printer has no settings to choose."), this));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton *ok = nullptr, *cancel = nullptr;
    AddOkCancelButtons(this, row, ok, cancel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(row);
    TranslateForm(this);
}

QMap<QString, QString> TPrinterPropertiesDialog::Choices() const {
    QMap<QString, QString> choices;
    // Reads the item data, so a choice shown as "600 dpi" comes back as "600dpi".
    for (auto it = m_choices.begin(); it != m_choices.end(); ++it)
        choices.insert(it.key(), it.value()->currentData().toString());
    return choices;
}

void TPrinterPropertiesDialog::Apply() {
    m_printer.SetPrinterOptions(Choices());
}
