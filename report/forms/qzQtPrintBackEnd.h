#pragma once

// The page printer's back-end over Qt printing (QPrinter over CUPS; QPrinterInfo gives the
// printer list and the default).

#include "report/qzPrintBackEnd.h"

#include <memory>

// With outputFileName, one printer that prints into that PDF file (Qt's file printer) in
// place of the system's printers.
std::unique_ptr<IqzPrintBackEnd> CreateQtPrintBackEnd(const QString& outputFileName = QString());
