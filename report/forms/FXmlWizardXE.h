#pragma once

// The report's XML import wizard: the flow programs' wizard (record node, field grid with its
// in-place editors, advanced settings) with the report's captions of the grid's columns.

#include "connections/forms/FXmlWizard.h"

namespace Report {

class TXmlImportWizardForm : public ::TXmlImportWizardForm {
    Q_OBJECT
public:
    explicit TXmlImportWizardForm(QWidget* parent = nullptr);
};

} // namespace Report
