/*
 * Provides two dialogs with one input each that store nothing themselves. A caller runs one and,
 * after OK, reads the result through VariableName or Value. Both get their buttons from
 * AddButtons, which ties them to the dialog's accept and reject and so decides what exec returns.
 */
#include "FWatchForms.h"

#include "core/qzFormat.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "ui/qzWindowUtils.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace {

QDialogButtonBox* AddButtons(QDialog* dialog, QFormLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addRow(buttons);
    return buttons;
}

} // namespace

TAddEditWatchForm::TAddEditWatchForm(const TFlowProject* project, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AddEditWatchForm"));
    setWindowTitle(TranslateText(QStringLiteral("Add watch")));
    auto* layout = new QFormLayout(this);
    eVariable = new QComboBox(this);
    eVariable->setObjectName(QStringLiteral("eVariable"));
    QStringList names;
    // A null project is allowed: the list stays empty and VariableName then answers an empty
    // string.
    if (project)
        project->GetVariableNames(names, nullptr, 3, false);
    eVariable->addItems(names);
    layout->addRow(QStringLiteral("Variable:"), eVariable);
    AddButtons(this, layout);
    TranslateForm(this);
    FitTitle(this);
}

// The combo box is not editable, so this is one of the listed names or empty.
QString TAddEditWatchForm::VariableName() const {
    return eVariable->currentText();
}

TVariableValueForm::TVariableValueForm(const QString& name, const QString& value, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("VariableValueForm"));
    // The pattern is translated before the name is inserted, so the lookup does not depend on the
    // name.
    setWindowTitle(Format(TranslateText(QStringLiteral("%s value")), {Variant(name)}));
    auto* layout = new QFormLayout(this);
    eValue = new QLineEdit(value, this);
    eValue->setObjectName(QStringLiteral("eValue"));
    layout->addRow(QStringLiteral("Value:"), eValue);
    AddButtons(this, layout);
    TranslateForm(this);
}

// Returns the text as it stands, with no check or conversion.
QString TVariableValueForm::Value() const {
    return eValue->text();
}
