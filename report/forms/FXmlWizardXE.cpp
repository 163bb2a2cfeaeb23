/*
 * Captions the three columns of the field list that the inherited XML import wizard provides.
 */
#include "FXmlWizardXE.h"

#include <QTreeWidget>

namespace Report {

TXmlImportWizardForm::TXmlImportWizardForm(QWidget* parent) : ::TXmlImportWizardForm(parent) {
    eList2->setHeaderLabels(
        {QStringLiteral("Column"), QStringLiteral("DataType"), QStringLiteral("Size")});
}

} // namespace Report
