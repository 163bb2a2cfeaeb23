#pragma once

// PDF export of the page printer's pages: the pages replayed through QPdfWriter at the
// reference resolution, then one pass with libqpdf that adds the document information and
// turns the pages' edit fields into text fields of the document's form.

#include "core/qzExceptions.h"

#include <QString>

class TqzPrinter;

OF_DECLARE_EXCEPTION(EPdfError, Exception)

struct TqzPdfExportOptions {
    // Empty: every page; else a range list as for printing ("2-3,5"; a range whose end lies
    // before its start gives no page).
    QString Pages;
    // Each page keeps its own orientation (the preview's export); else every page takes the
    // orientation of the printer's page settings (the report's export).
    bool PageOrientation = false;
    // Document information; WriteInfo false writes none (the per-page export).
    bool WriteInfo = true;
    QString Title;
    QString Subject;
    QString Keywords;
};

// Writes the pages to fileName. The file appears whole or not at all: on failure the reason
// is raised and the target is left as it was.
void ExportPdf(TqzPrinter& printer, const QString& fileName, const TqzPdfExportOptions& options);

// One PDF file a page, without document information: prefix + the page's title + ".pdf", or
// prefix + "Page" + its number + ".pdf" for an untitled page. A title never leads out of the
// prefix's folder: separators and ".." in it become "_".
void ExportPagesPdf(TqzPrinter& printer, const QString& prefix);

// The document information taken from the printer (the preview's export).
TqzPdfExportOptions PdfOptionsFromPrinter(const TqzPrinter& printer);
