/*
 * Runs the dialog that edits a single variable and moves variables between a project's collection
 * and a tree widget used as a flat table. AddProjectVariable writes straight to the project, while
 * EditVariableItem changes rows, which reach a collection when ListViewToVariables rebuilds it.
 * Between those two steps the row is the sole store: flags are translated Yes/No texts, and a
 * password's real value sits in a hidden data role. The rows must therefore be filled by
 * VariablesToListView before ListViewToVariables is called, or the existing variables are lost.
 */
#include "FEditVariable.h"

#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "flow/qzFlowUtils.h"
#include "ui/qzDialogButtons.h"
#include "ui/qzEditorChecks.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order is shared with the header labels in SetupVariablesListView, so a column added here
// needs its label at the same position there. colCount stays last because it gives the number of
// columns.
enum : int { colName, colValue, colPersistent, colPrompt, colPassword, colCount };

// A password variable's value is kept beside its cell, which shows only a mask.
constexpr int HiddenValueRole = Qt::UserRole + 1;

// Flags are stored in the rows as this translated text and read back by IsYes, so both must see
// the same language: a row filled under one translation would read as No under another.
QString YesNo(bool value) {
    return TranslateText(value ? QStringLiteral("Yes") : QStringLiteral("No"));
}

bool IsYes(const QString& text) {
    return text == TranslateText(QStringLiteral("Yes"));
}

// The value text as the first kind it reads as: a date, a whole number, a number, a text.
Variant ValueFromText(const QString& text) {
    // A date only in the machine's own form: the shared date reader also takes "." and "/",
    // which would turn 2.5 into a date.
    TDateTime date = 0;
    // Both conditions must hold, so a text with the separator that is no date still falls through
    // to the number readers. With "-" as separator, "-5" is tried as a date, fails, and becomes
    // the integer -5.
    if (text.contains(FormatSettings().DateSeparator) && TryStrToDate(text, date))
        return Variant::FromDateTime(date);
    int integer = 0;
    // Tried before the floating-point reader, which would also take "12" and turn a whole number
    // into a double.
    if (TryStrToInt(text, integer))
        return Variant(integer);
    double number = 0;
    if (TryStrToFloat(text, number))
        return Variant(number);
    return Variant(text);
}

// Lower case here pairs with the toLower() in btnOkClick; together they make "Path" and "PATH"
// count as the same name.
QStringList LowerNames(const TFlowProject* project) {
    QStringList names;
    const TFlowVariables* variables = project->Variables();
    for (int i = 0; i < variables->Count(); ++i)
        names << variables->GetItem(i)->VariableName().toLower();
    return names;
}

} // namespace

TVariableEditForm::TVariableEditForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("VariableEditForm"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    eValue = new QLineEdit(this);
    eValue->setObjectName(QStringLiteral("eValue"));
    form->addRow(QStringLiteral("Variable name:"), eName);
    form->addRow(QStringLiteral("Value:"), eValue);
    layout->addLayout(form);
    cbPersistent = new QCheckBox(QStringLiteral("Persistent variable"), this);
    cbPersistent->setObjectName(QStringLiteral("cbPersistent"));
    cbPrompt = new QCheckBox(QStringLiteral("Prompt variable"), this);
    cbPrompt->setObjectName(QStringLiteral("cbPrompt"));
    cbPassword = new QCheckBox(QStringLiteral("Password variable"), this);
    cbPassword->setObjectName(QStringLiteral("cbPassword"));
    // A password's value is never shown while it is typed or edited.
    connect(cbPassword, &QCheckBox::toggled, this, [this](bool password) {
        eValue->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    });
    layout->addWidget(cbPersistent);
    layout->addWidget(cbPrompt);
    layout->addWidget(cbPassword);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    AddOkCancelButtons(this, buttons, btnOk, btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &TVariableEditForm::btnOkClick);
    // Runs last because the captions above are set in English and the widgets have to exist before
    // they can be translated.
    TranslateForm(this);
}

// Closes the dialog only when accept() is reached. An exception from a check skips it, so the
// dialog stays open with the input kept: EAbort ends the click silently, while another Exception
// has its message shown first.
void TVariableEditForm::btnOkClick() {
    try {
        CheckEditText(eName, QStringLiteral("Enter variable name"));
        // Edit mode skips the test, since the variable's own unchanged name is among the names in
        // use and would be refused.
        if (!m_editMode && m_names.contains(eName->text().toLower())) {
            eName->setFocus();
            ShowErrorAbort(
                TranslateText(QStringLiteral("Variabnle with this name already exists.")));
        }
        accept();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

bool AddProjectVariable(TFlowProject* project, QWidget* parent) {
    TVariableEditForm form(parent);
    form.setWindowTitle(TranslateText(QStringLiteral("Add variable")));
    form.SetEditMode(false);
    form.NamesInUse() = LowerNames(project);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The variable is created after the dialog was accepted, so Cancel leaves the project
    // untouched.
    TFlowVariable* variable = project->Variables()->Add();
    variable->SetVariableName(form.eName->text());
    variable->SetPersistent(form.cbPersistent->isChecked());
    variable->SetPrompt(form.cbPrompt->isChecked());
    variable->SetPassword(form.cbPassword->isChecked());
    // The value is kept as text here, whatever it looks like; ListViewToVariables is the path that
    // turns "12" into an integer.
    variable->SetDefaultValue(Variant(form.eValue->text()));
    return true;
}

void SetupVariablesListView(QTreeWidget* listView) {
    listView->setColumnCount(colCount);
    listView->setHeaderLabels(
        {TranslateText(QStringLiteral("Name")), TranslateText(QStringLiteral("Value")),
         TranslateText(QStringLiteral("Persistent")), TranslateText(QStringLiteral("Prompt")),
         TranslateText(QStringLiteral("Password"))});
    listView->setRootIsDecorated(false);
}

// Without a current row an edit returns false before any dialog opens. In add mode row stays null
// until OK, and that null later tells the function to create one.
bool EditVariableItem(bool edit, QTreeWidget* listView, TFlowProject* project, QWidget* parent) {
    QTreeWidgetItem* row = edit ? listView->currentItem() : nullptr;
    if (edit && !row)
        return false;
    TVariableEditForm form(parent);
    form.setWindowTitle(
        TranslateText(edit ? QStringLiteral("Edit variable") : QStringLiteral("Add variable")));
    form.SetEditMode(edit);
    if (project)
        form.NamesInUse() = LowerNames(project);
    if (row) {
        form.eName->setText(row->text(colName));
        // Read through VariableRowValue because the cell of a password row holds the mask; taking
        // the cell text would save the mask as the new password.
        form.eValue->setText(VariableRowValue(row));
        form.cbPersistent->setChecked(IsYes(row->text(colPersistent)));
        form.cbPrompt->setChecked(IsYes(row->text(colPrompt)));
        // Ticking the box fires the toggled handler, which switches the value field to password
        // echo before exec() makes it visible.
        form.cbPassword->setChecked(IsYes(row->text(colPassword)));
    }
    if (form.exec() != QDialog::Accepted)
        return false;
    if (!row)
        row = new QTreeWidgetItem(listView);
    row->setText(colName, form.eName->text());
    // Takes the new password flag from the dialog, so ticking or clearing the box also moves the
    // value into or out of the hidden role.
    SetVariableRowValue(row, form.eValue->text(), form.cbPassword->isChecked());
    row->setText(colPersistent, YesNo(form.cbPersistent->isChecked()));
    row->setText(colPrompt, YesNo(form.cbPrompt->isChecked()));
    row->setText(colPassword, YesNo(form.cbPassword->isChecked()));
    return true;
}

// Validity, not emptiness, decides: an empty password is stored as a valid empty string and comes
// back as empty instead of falling through to the cell text.
QString VariableRowValue(const QTreeWidgetItem* row) {
    const QVariant hidden = row->data(colValue, HiddenValueRole);
    return hidden.isValid() ? hidden.toString() : row->text(colValue);
}

void SetVariableRowValue(QTreeWidgetItem* row, const QString& value, bool password) {
    if (password) {
        row->setData(colValue, HiddenValueRole, value);
        // An empty password shows an empty cell, so the user can tell that no value is set.
        row->setText(colValue, value.isEmpty() ? QString() : QString::fromLatin1(PasswordLogMask));
    } else {
        // The invalid QVariant removes a value left from when the row was a password; otherwise
        // VariableRowValue would keep returning the old one.
        row->setData(colValue, HiddenValueRole, QVariant());
        row->setText(colValue, value);
    }
}

void VariablesToListView(const TFlowVariables* variables, QTreeWidget* listView) {
    for (int i = 0; i < variables->Count(); ++i) {
        const TFlowVariable* v = variables->GetItem(i);
        auto* row = new QTreeWidgetItem(listView);
        row->setText(colName, v->VariableName());
        SetVariableRowValue(row, v->GetDefaultValue().ToString(), v->Password());
        row->setText(colPersistent, YesNo(v->Persistent()));
        row->setText(colPrompt, YesNo(v->Prompt()));
        row->setText(colPassword, YesNo(v->Password()));
    }
}

// Rebuilds the collection in row order, so variables whose rows were removed disappear and
// pointers to the former items must not be kept across the call.
void ListViewToVariables(TFlowVariables* variables, const QTreeWidget* listView) {
    variables->Clear();
    for (int i = 0; i < listView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = listView->topLevelItem(i);
        TFlowVariable* v = variables->Add();
        v->SetVariableName(row->text(colName));
        v->SetPersistent(IsYes(row->text(colPersistent)));
        v->SetPrompt(IsYes(row->text(colPrompt)));
        v->SetPassword(IsYes(row->text(colPassword)));
        // The type is worked out anew from the text on each write: a default that was the text
        // "12" comes back as the integer 12.
        v->SetDefaultValue(ValueFromText(VariableRowValue(row)));
    }
}
