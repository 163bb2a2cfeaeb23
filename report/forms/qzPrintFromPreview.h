#pragma once

// The print dialog of the preview: printer, print range, copies and collation. Reused with
// the printer and copies hidden for the PDF and JPEG exports.

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TqzPrinter;
class TPrinterPropertiesDialog;

class TPrintFromPreview : public QDialog {
    Q_OBJECT
public:
    enum TKind { pkPrint, pkPdf, pkJpg };
    TPrintFromPreview(TqzPrinter& printer, TKind kind, QWidget* parent = nullptr);

    // 0 all, 1 current page, 2 the pages typed in.
    int PrintRange() const;
    QString PagesText() const;
    int Copies() const;
    bool Collate() const;
    bool OpenDocument() const;
    // "Properties...": the chosen printer's properties dialog; its choices go to the printer
    // when confirmed.
    void ShowPrinterProperties();
    // How the properties dialog is run; tests answer it without a person.
    std::function<bool(TPrinterPropertiesDialog&)> RunPropertiesDialog;

    QGroupBox* gbPrinter;
    QComboBox* cbPrinter;
    QPushButton* bProperties;
    QGroupBox* gbRange;
    QRadioButton* rbAll;
    QRadioButton* rbCurrent;
    QRadioButton* rbPages;
    QLineEdit* ePagesToPrint;
    QGroupBox* gbCopies;
    QLabel* lCopies;
    QSpinBox* udCopies;
    QCheckBox* cbCollate;
    QWidget* CollatePicture;
    QCheckBox* cbOpenDocument;
    QPushButton* bPrint;
    QPushButton* bExportPdf;
    QPushButton* bExportJpg;
    QPushButton* bCancel;

private:
    TqzPrinter& m_printer;
};
