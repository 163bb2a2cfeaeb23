/*
 * Lets an action editor be declared as a list of fields instead of written by hand. Each field
 * ties a control on the Details page to a property name of the action, and the overridden steps
 * loop over the fields, reading and writing through Qt's property system. Derived editors add
 * their fields before the form is first shown, because the base class then fills the lists and
 * loads the values. The field kind decides how a control is checked and converted, and it must
 * match the control's class, since the loops cast without testing.
 */
#include "FActionEditFields.h"

#include "FExprSelect.h"
#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "core/qzFormat.h"
#include "core/qzTranslate.h"
#include "flow/FlowExprEnvironment.h"
#include "flow/FlowProject.h"
#include "flow/qzFlowUtils.h"
#include "ui/qzEditorChecks.h"
#include "ui/qzWindowUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

// Empty text gives no lines, "a\nb\n" gives "a" and "b", and "a\n\n" gives "a" and one empty line,
// because only the final break is dropped.
QStringList MemoLines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break ends the last line; it adds no empty line.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Memo lines are joined with CR LF, the form in which a multi-line text is stored in a string
// property; SetText turns it back. "True" and "False" are the words TextToPropertyValue
// understands. An unsupported control gives an empty string.
QString TEditField::Text() const {
    if (auto* edit = qobject_cast<QLineEdit*>(Control))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(Control))
        return combo->currentText();
    if (auto* check = qobject_cast<QCheckBox*>(Control))
        return check->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    if (auto* memo = qobject_cast<QPlainTextEdit*>(Control))
        return MemoLines(memo).join(QStringLiteral("\r\n"));
    return QString();
}

// Check boxes are not handled here; LoadFromAction sets them directly. The text is copied first
// because replace changes the string in place.
void TEditField::SetText(const QString& text) const {
    if (auto* edit = qobject_cast<QLineEdit*>(Control))
        edit->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(Control))
        memo->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    else if (auto* combo = qobject_cast<QComboBox*>(Control)) {
        // An editable combo takes any text, while a fixed one can only select an existing item and
        // otherwise ends up with no selection.
        if (combo->isEditable())
            combo->setCurrentText(text);
        else
            SelectComboItem(combo, text);
    }
}

// Variant is the program's own type, which QVariant's toString cannot convert by itself, so it is
// unpacked first.
QString PropertyValueToText(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<Variant>())
        return value.value<Variant>().ToString();
    return value.toString();
}

// Converts by the property's declared type. For a Bool only "true", in any case, counts as true,
// so "yes" gives false. Other types receive the string, and writing the property converts it where
// Qt knows how.
QVariant TextToPropertyValue(const QString& text, const QMetaProperty& property) {
    const QMetaType type = property.metaType();
    if (type == QMetaType::fromType<Variant>())
        return QVariant::fromValue(Variant(text));
    switch (type.id()) {
    case QMetaType::Int:
        return StrToInt(text); // raises the conversion error for "abc"
    case QMetaType::LongLong:
        return StrToInt64(text);
    case QMetaType::Bool:
        return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    default:
        return text;
    }
}

TFieldsEditForm::TFieldsEditForm(QWidget* parent) : TActionEditForm(parent) {}

// Only the field records are freed here; the controls belong to their parent widgets.
TFieldsEditForm::~TFieldsEditForm() {
    qDeleteAll(m_fields);
}

// The page is created on first use, so an editor without fields gets no Details tab. When no other
// page was added before it, it is the third tab, the one PrepareEdit opens.
QWidget* TFieldsEditForm::DetailsPage() {
    if (!m_details) {
        m_details = new QWidget();
        m_details->setObjectName(QStringLiteral("tbDetails"));
        auto* layout = new QVBoxLayout(m_details);
        m_form = new QFormLayout();
        layout->addLayout(m_form);
        layout->addStretch(1);
        PageControl1->addTab(m_details, TranslateText(QStringLiteral("Details")));
    }
    return m_details;
}

// Compares contents, not pointers, and returns the first match or null.
TEditField* TFieldsEditForm::Field(const char* property) {
    for (TEditField* f : m_fields)
        if (f->Property == property)
            return f;
    return nullptr;
}

// Places the row, names the control and records the field. A property "FileName" gives a control
// named "eFileName". Labels are translated here because the base constructor translated the form
// before these rows existed.
TEditField& TFieldsEditForm::AddField(TEditField field, const QString& label, QWidget* row) {
    DetailsPage();
    field.Control->setObjectName(QStringLiteral("e") + QString::fromLatin1(field.Property));
    if (label.isEmpty())
        m_form->addRow(row);
    else
        m_form->addRow(TranslateText(label), row);
    // Each record has its own heap allocation, so the returned reference and the pointers kept by
    // button handlers stay valid as the list grows.
    auto* stored = new TEditField(std::move(field));
    m_fields << stored;
    return *stored;
}

namespace {

// An edit with a "..." button beside it.
QWidget* WithButton(QWidget* parent, QLineEdit* edit, QPushButton*& button) {
    // Returns the row for the form layout and hands the button back by reference, so that the
    // caller can name and connect it. The edit may arrive without a parent; the row becomes its
    // parent.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    button = new QPushButton(QStringLiteral("..."), row);
    button->setFixedWidth(30);
    // Keeps Enter in a field from opening the browse or expression dialog.
    button->setAutoDefault(false);
    edit->setParent(row);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return row;
}

} // namespace

TEditField& TFieldsEditForm::AddText(const char* property, const QString& label, bool withMenu,
                                     const QString& required) {
    auto* edit = new QLineEdit(DetailsPage());
    if (withMenu)
        AttachEditorsPopup(edit);
    // The empty braces are the optional parts of the record; for a text field only the message for
    // missing input can be set.
    return AddField({property, TFieldKind::Text, edit, required, {}, {}, false}, label, edit);
}

TEditField& TFieldsEditForm::AddExpression(const char* property, const QString& label,
                                           const QString& required) {
    auto* edit = new QLineEdit();
    QPushButton* button = nullptr;
    QWidget* row = WithButton(DetailsPage(), edit, button);
    AttachEditorsPopup(edit);
    TEditField& f =
        AddField({property, TFieldKind::Expression, edit, required, {}, {}, false}, label, row);
    button->setObjectName(QStringLiteral("btn") + QString::fromLatin1(property));
    // The handler must capture the stored record, which lives as long as the form, and not the
    // temporary passed to AddField.
    TEditField* fp = &f;
    connect(button, &QPushButton::clicked, this, [this, fp] { BuildExpression(fp); });
    return f;
}

TEditField& TFieldsEditForm::AddFile(const char* property, const QString& label,
                                     const QString& filter, bool withMenu, bool saveDialog) {
    auto* edit = new QLineEdit();
    QPushButton* button = nullptr;
    QWidget* row = WithButton(DetailsPage(), edit, button);
    if (withMenu)
        AttachEditorsPopup(edit);
    TEditField& f =
        AddField({property, TFieldKind::File, edit, {}, {}, filter, saveDialog}, label, row);
    // The button is named after its property, as the edit is: "FileName" gives "btnFileName".
    button->setObjectName(QStringLiteral("btn") + QString::fromLatin1(property));
    TEditField* fp = &f;
    connect(button, &QPushButton::clicked, this, [this, fp] { BrowseFile(fp); });
    return f;
}

TEditField& TFieldsEditForm::AddFolder(const char* property, const QString& label, bool withMenu) {
    auto* edit = new QLineEdit();
    QPushButton* button = nullptr;
    QWidget* row = WithButton(DetailsPage(), edit, button);
    if (withMenu)
        AttachEditorsPopup(edit);
    TEditField& f = AddField({property, TFieldKind::Folder, edit, {}, {}, {}, false}, label, row);
    button->setObjectName(QStringLiteral("btn") + QString::fromLatin1(property));
    TEditField* fp = &f;
    connect(button, &QPushButton::clicked, this, [this, fp] { BrowseFolder(fp); });
    return f;
}

// The pattern allows an empty field and refuses signs and separators while typing. Text set by the
// program bypasses a validator, so ValidateInput checks the number as well.
TEditField& TFieldsEditForm::AddNumber(const char* property, const QString& label) {
    auto* edit = new QLineEdit(DetailsPage());
    // Typed digits only, as the field always took.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return AddField({property, TFieldKind::Number, edit, {}, {}, {}, false}, label, edit);
}

// The combo starts empty; FillVariableLists supplies the items, and later refreshes them after a
// variable is added.
TEditField& TFieldsEditForm::AddVariableList(const char* property, const QString& label,
                                             const QString& required) {
    auto* combo = new QComboBox(DetailsPage());
    return AddField({property, TFieldKind::VariableList, combo, required, {}, {}, false}, label,
                    combo);
}

// The property stores the item's index, not its text, so the items must be given in the order of
// the property's values, counted from 0. Translating them does not affect what is saved.
TEditField& TFieldsEditForm::AddChoice(const char* property, const QString& label,
                                       const QStringList& items, const QString& required) {
    auto* combo = new QComboBox(DetailsPage());
    for (const QString& item : items)
        combo->addItem(TranslateText(item));
    // Adding the first item selects it automatically; this resets the combo so that a required
    // choice has to be made.
    combo->setCurrentIndex(-1);
    return AddField({property, TFieldKind::Choice, combo, required, {}, {}, false}, label, combo);
}

TEditField& TFieldsEditForm::AddEditableList(const char* property, const QString& label,
                                             bool withMenu, const QString& required) {
    auto* combo = new QComboBox(DetailsPage());
    combo->setEditable(true);
    // Without this, pressing Enter would add the typed text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    if (withMenu)
        AttachEditorsPopup(combo);
    return AddField({property, TFieldKind::EditableList, combo, required, {}, {}, false}, label,
                    combo);
}

// The caption belongs to the box itself, so the row gets an empty label and spans both columns.
TEditField& TFieldsEditForm::AddCheck(const char* property, const QString& caption) {
    auto* check = new QCheckBox(TranslateText(caption), DetailsPage());
    return AddField({property, TFieldKind::Check, check, {}, {}, {}, false}, QString(), check);
}

TEditField& TFieldsEditForm::AddMemo(const char* property, const QString& label, bool withMenu,
                                     const QString& required) {
    auto* memo = new QPlainTextEdit(DetailsPage());
    // Without wrapping, each line on screen is one stored line.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (withMenu)
        AttachEditorsPopup(memo);
    return AddField({property, TFieldKind::Memo, memo, required, {}, {}, false}, label, memo);
}

// Such a row is not recorded as a field, so the editor that adds it must load, check and save its
// contents itself.
void TFieldsEditForm::AddWidgetRow(const QString& label, QWidget* row) {
    DetailsPage();
    row->setParent(m_details);
    if (label.isEmpty())
        m_form->addRow(row);
    else
        m_form->addRow(TranslateText(label), row);
}

void TFieldsEditForm::AddNote(const QString& text) {
    DetailsPage();
    m_form->addRow(new QLabel(TranslateText(text), m_details));
}

// The field must already have been added; an unknown property is ignored, and so are memos and
// check boxes. The handler also runs when loading or refilling changes the text, not only when the
// user types.
void TFieldsEditForm::OnFieldChanged(const char* property,
                                     std::function<void(const QString&)> handler) {
    TEditField* f = Field(property);
    if (!f)
        return;
    if (auto* edit = qobject_cast<QLineEdit*>(f->Control))
        connect(edit, &QLineEdit::textChanged, this, handler);
    else if (auto* combo = qobject_cast<QComboBox*>(f->Control))
        connect(combo, &QComboBox::currentTextChanged, this, handler);
}

// Names are fetched once and shared by the variable lists, each of which keeps its selection by
// text. The extra fill functions run last and so find these lists already complete.
void TFieldsEditForm::FillVariableLists() {
    TActionEditForm::FillVariableLists();
    QStringList names;
    GetVariableNames(names, 1, false);
    for (TEditField* f : m_fields) {
        if (f->Kind != TFieldKind::VariableList)
            continue;
        auto* combo = static_cast<QComboBox*>(f->Control);
        const QString current = combo->currentText();
        combo->clear();
        combo->addItems(names);
        SelectComboItem(combo, current);
    }
    for (const auto& fill : m_fills)
        fill();
}

// Checks report failure by raising, so the first problem stops the rest. The common settings come
// first, then the fields in the order they were added. Numbers are checked even without a message
// for missing input; the other kinds only when they have one.
void TFieldsEditForm::ValidateInput() {
    TActionEditForm::ValidateInput();
    for (TEditField* f : m_fields) {
        switch (f->Kind) {
        case TFieldKind::Number:
            CheckEditNumber(static_cast<QLineEdit*>(f->Control));
            break;
        case TFieldKind::VariableList:
        case TFieldKind::Choice:
            if (!f->Required.isEmpty())
                CheckComboSelected(static_cast<QComboBox*>(f->Control), f->Required);
            break;
        case TFieldKind::EditableList:
            if (!f->Required.isEmpty())
                CheckComboText(static_cast<QComboBox*>(f->Control), f->Required);
            break;
        case TFieldKind::Check:
            break;
        case TFieldKind::Memo:
            if (!f->Required.isEmpty())
                CheckMemoText(static_cast<QPlainTextEdit*>(f->Control), f->Required);
            break;
        // Text, expression, file and folder fields arrive here; all of them use a line edit, which
        // makes the cast valid.
        default:
            if (!f->Required.isEmpty())
                CheckEditText(static_cast<QLineEdit*>(f->Control), f->Required);
            break;
        }
    }
    // These run after the single fields have passed, so a check that compares several fields can
    // rely on that.
    for (const auto& check : m_checks)
        check();
}

// Reads each property by name. An unknown name gives an invalid value, which shows as an unchecked
// box, the first choice or empty text.
void TFieldsEditForm::LoadFromAction() {
    TActionEditForm::LoadFromAction();
    TFlowAction* action = Action();
    for (TEditField* f : m_fields) {
        const QVariant value = action->property(f->Property.constData());
        switch (f->Kind) {
        case TFieldKind::Check:
            static_cast<QCheckBox*>(f->Control)->setChecked(value.toBool());
            break;
        case TFieldKind::Choice: {
            auto* combo = static_cast<QComboBox*>(f->Control);
            const int index = value.toInt();
            // An index outside the items selects nothing: with three items, 0 to 2 are accepted,
            // while 3 or -1 leaves the combo empty.
            combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
            break;
        }
        case TFieldKind::Memo:
            f->SetText(value.metaType().id() == QMetaType::QStringList
                           ? value.toStringList().join(QLatin1Char('\n'))
                           : PropertyValueToText(value));
            break;
        // Variable lists also come here, and SetText can only select a name that FillVariableLists
        // has already added.
        default:
            f->SetText(PropertyValueToText(value));
            break;
        }
    }
}

// Properties are written one after another, so a conversion error in a later field leaves the
// earlier ones changed. The exception reaches btnOkClick, which restores the whole action.
void TFieldsEditForm::SaveToAction() {
    TActionEditForm::SaveToAction();
    TFlowAction* action = Action();
    const QMetaObject* meta = action->metaObject();
    for (TEditField* f : m_fields) {
        const QMetaProperty p = meta->property(meta->indexOfProperty(f->Property.constData()));
        QVariant value;
        switch (f->Kind) {
        case TFieldKind::Check:
            value = static_cast<QCheckBox*>(f->Control)->isChecked();
            break;
        case TFieldKind::Choice:
            // No selection is index -1 and is saved as 0, the first item, so a choice that must be
            // made consciously needs a message in Required.
            value = std::max(0, static_cast<QComboBox*>(f->Control)->currentIndex());
            break;
        case TFieldKind::Memo:
            if (p.metaType().id() == QMetaType::QStringList) {
                // A list property gets the separate lines; any other type gets one text with CR LF
                // between them.
                value = MemoLines(static_cast<QPlainTextEdit*>(f->Control));
                break;
            }
            value = f->ToValue ? f->ToValue(f->Text()) : TextToPropertyValue(f->Text(), p);
            break;
        default:
            // A field's own ToValue takes precedence over conversion by property type. StrToInt
            // and StrToInt64 raise on text that is not a number.
            value = f->ToValue ? f->ToValue(f->Text()) : TextToPropertyValue(f->Text(), p);
            break;
        }
        p.write(action, value);
    }
}

void TFieldsEditForm::BrowseFile(TEditField* field) {
    auto* edit = static_cast<QLineEdit*>(field->Control);
    // Filters are kept as "Text (*.ext)|*.ext"; Qt wants only the described half.
    QStringList parts = TranslateText(field->FileFilter).split(QLatin1Char('|'));
    QStringList described;
    for (int i = 0; i < parts.size(); i += 2)
        described << parts[i];
    const QString qtFilter = described.join(QStringLiteral(";;"));
    // The save dialog accepts a file that does not exist yet, the open dialog only an existing
    // one. Cancelling gives an empty name and leaves the field alone.
    const QString name =
        field->SaveDialog ? QFileDialog::getSaveFileName(this, QString(), edit->text(), qtFilter)
                          : QFileDialog::getOpenFileName(this, QString(), edit->text(), qtFilter);
    if (!name.isEmpty())
        edit->setText(name);
}

// The result is written without a test, so SelectFolder decides what the field holds after a
// cancelled choice.
void TFieldsEditForm::BrowseFolder(TEditField* field) {
    auto* edit = static_cast<QLineEdit*>(field->Control);
    edit->setText(SelectFolder(edit->text()));
}

// Works like btnExecuteConditionClick in the base class, but for the field whose button was
// pressed.
void TFieldsEditForm::BuildExpression(TEditField* field) {
    auto* edit = static_cast<QLineEdit*>(field->Control);
    QString text = edit->text();
    int kind = 0;
    if (SelectExpression(4, text, kind, Project(), FlowExprEnvironment(), this))
        edit->setText(text);
}
