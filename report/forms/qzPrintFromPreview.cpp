/*
 * Lays out a fixed-size dialog for printing or exporting and holds the user's answers until the
 * caller reads them. The constructor builds the print layout first and, for an export, hides the
 * printer and copies groups and moves the other controls up. A change of printer goes to the
 * shared TqzPrinter at once, whether or not the dialog is accepted later. Range, copies and
 * collation stay in the widgets, and the caller fetches them through the accessors.
 */
#include "qzPrintFromPreview.h"

#include "core/qzInteraction.h"
#include "qzPrinterProperties.h"
#include "report/qzPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Six small pages: two collated stacks 3-2-1, or pairs of 1, 2 and 3.
class TCollatePicture : public QWidget {
public:
    // The picture keeps only a pointer to the check box and reads its state on each paint, so it
    // has no copy that could go stale.
    TCollatePicture(QCheckBox* collate, QWidget* parent) : QWidget(parent), m_collate(collate) {
        setFixedSize(90, 55);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont f = font();
        f.setPointSize(4);
        p.setFont(f);
        auto page = [&](int x, int y, int n) {
            p.fillRect(x, y, 15, 22, Qt::white);
            p.setPen(Qt::black);
            p.drawRect(x, y, 15, 22);
            p.drawText(x + 6, y + 5 + p.fontMetrics().ascent(), QString::number(n));
        };
        if (m_collate->isChecked()) {
            // Page 3 is drawn first and page 1 last, so that page 1 lies in front. The second
            // stack reaches x = 50 + 20 + 15 = 85 and y = 30 + 22 = 52, inside the 90 by 55
            // widget.
            for (int stack : {0, 50}) {
                page(stack + 20, 10, 3);
                page(stack + 10, 20, 2);
                page(stack + 0, 30, 1);
            }
        } else {
            for (int n = 1; n <= 3; ++n) {
                page(30 * (n - 1) + 10, 10, n);
                page(30 * (n - 1), 20, n);
            }
        }
    }

private:
    QCheckBox* m_collate;
};

} // namespace

TPrintFromPreview::TPrintFromPreview(TqzPrinter& printer, TKind kind, QWidget* parent)
    : QDialog(parent), m_printer(printer) {
    setObjectName(QStringLiteral("PrintFromPreview"));
    setWindowTitle(kind == pkPrint ? QStringLiteral("Print")
                   : kind == pkPdf ? QStringLiteral("Export to PDF")
                                   : QStringLiteral("Export to JPG"));
    setFixedSize(400, 270);

    gbPrinter = new QGroupBox(QStringLiteral("Printer"), this);
    gbPrinter->setGeometry(8, 8, 384, 56);
    cbPrinter = new QComboBox(gbPrinter);
    cbPrinter->setGeometry(10, 22, 260, 24);
    cbPrinter->addItems(printer.Printers());
    // With a printer index below 0 the back-end's default is shown. This runs before the signal is
    // connected, so it does not select that printer in m_printer; ShowPrinterProperties does so
    // when it finds the names differ.
    cbPrinter->setCurrentIndex(printer.PrinterIndex() >= 0 ? printer.PrinterIndex()
                                                           : printer.BackEnd().DefaultPrinter());
    connect(cbPrinter, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_printer.SetPrinterIndex(index);
    });
    bProperties = new QPushButton(QStringLiteral("Properties..."), gbPrinter);
    bProperties->setGeometry(280, 22, 94, 24);
    bProperties->setEnabled(printer.PrintersInstalled());
    connect(bProperties, &QPushButton::clicked, this,
            [this] { RunShowingErrors([this] { ShowPrinterProperties(); }); });

    gbRange = new QGroupBox(QStringLiteral("Print range"), this);
    gbRange->setGeometry(8, 70, 200, 110);
    rbAll = new QRadioButton(QStringLiteral("All"), gbRange);
    rbAll->setGeometry(10, 20, 180, 20);
    rbAll->setChecked(true);
    rbCurrent = new QRadioButton(QStringLiteral("Current page"), gbRange);
    rbCurrent->setGeometry(10, 44, 180, 20);
    rbPages = new QRadioButton(QStringLiteral("Pages"), gbRange);
    rbPages->setGeometry(10, 68, 70, 20);
    ePagesToPrint = new QLineEdit(gbRange);
    ePagesToPrint->setGeometry(80, 68, 110, 22);
    ePagesToPrint->setToolTip(QStringLiteral(
        "Enter page numbers and/or page ranges separated by commas (example: 1,5,6,9-11)"));
    // textEdited comes only from typing, so text set by code leaves the range choice alone.
    // Checking rbPages this way emits no clicked, so the focus handler below does not run.
    connect(ePagesToPrint, &QLineEdit::textEdited, this, [this] { rbPages->setChecked(true); });
    connect(rbPages, &QRadioButton::clicked, this, [this] { ePagesToPrint->setFocus(); });

    gbCopies = new QGroupBox(QStringLiteral("Copies"), this);
    gbCopies->setGeometry(214, 70, 178, 110);
    lCopies = new QLabel(QStringLiteral("Number of copies:"), gbCopies);
    lCopies->setGeometry(10, 20, 110, 20);
    udCopies = new QSpinBox(gbCopies);
    udCopies->setGeometry(120, 18, 50, 22);
    udCopies->setRange(1, 99);
    // A count outside the spin box's range is pulled to the nearest end: 0 shows as 1, 150 as 99.
    udCopies->setValue(qBound(1, printer.Copies(), 99));
    cbCollate = new QCheckBox(QStringLiteral("Collate"), gbCopies);
    cbCollate->setGeometry(10, 80, 70, 20);
    cbCollate->setChecked(printer.Collate);
    CollatePicture = new TCollatePicture(cbCollate, gbCopies);
    CollatePicture->move(85, 45);
    // Without this the picture would keep showing the old order until some other repaint.
    connect(cbCollate, &QCheckBox::toggled, CollatePicture, qOverload<>(&QWidget::update));

    cbOpenDocument = new QCheckBox(QStringLiteral("Open document"), this);
    cbOpenDocument->setGeometry(8, 190, 150, 20);
    cbOpenDocument->hide();

    bPrint = new QPushButton(QStringLiteral("&Print"), this);
    bPrint->setGeometry(176, 236, 100, 26);
    bExportPdf = new QPushButton(QStringLiteral("Ex&port"), this);
    bExportPdf->setGeometry(176, 236, 100, 26);
    bExportPdf->hide();
    bExportJpg = new QPushButton(QStringLiteral("Ex&port"), this);
    bExportJpg->setGeometry(176, 236, 100, 26);
    bExportJpg->hide();
    bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    bCancel->setGeometry(284, 236, 100, 26);
    for (QPushButton* b : {bPrint, bExportPdf, bExportJpg})
        connect(b, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (kind != pkPrint) {
        // The exports choose pages only.
        gbPrinter->hide();
        gbCopies->hide();
        bPrint->hide();
        gbRange->move(8, 8);
        cbOpenDocument->setGeometry(8, 166, 150, 20);
        cbOpenDocument->show();
        QPushButton* exportButton = kind == pkPdf ? bExportPdf : bExportJpg;
        exportButton->move(176, 166);
        exportButton->show();
        exportButton->setDefault(true);
        bCancel->move(280, 166);
        setFixedSize(392, 231 - 30);
    } else {
        bPrint->setDefault(true);
    }
}

// When the combo shows a printer that m_printer has not taken over, it is selected first, so that
// the dialog lists the options of the printer shown. Cancelling discards the choices made in the
// dialog but keeps that selection.
void TPrintFromPreview::ShowPrinterProperties() {
    // Selecting the printer again would drop the choices made for it before.
    if (cbPrinter->currentIndex() >= 0 && m_printer.PrinterName() != cbPrinter->currentText())
        m_printer.SetPrinterIndex(cbPrinter->currentIndex());
    TPrinterPropertiesDialog dialog(m_printer, this);
    const bool confirmed =
        RunPropertiesDialog ? RunPropertiesDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (confirmed)
        dialog.Apply();
}

// The radio buttons share a parent and so exclude each other; with rbAll checked at the start one
// of them is always checked, and 2 can only mean rbPages.
int TPrintFromPreview::PrintRange() const {
    return rbAll->isChecked() ? 0 : rbCurrent->isChecked() ? 1 : 2;
}

// The text is unparsed and is returned even when another range is checked, so look at PrintRange()
// first.
QString TPrintFromPreview::PagesText() const {
    return ePagesToPrint->text();
}

int TPrintFromPreview::Copies() const {
    return udCopies->value();
}

bool TPrintFromPreview::Collate() const {
    return cbCollate->isChecked();
}

bool TPrintFromPreview::OpenDocument() const {
    return cbOpenDocument->isChecked();
}
