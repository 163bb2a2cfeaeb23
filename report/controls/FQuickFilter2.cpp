/*
 * Asks for a From and a To text and accepts them when both convert to the type of the filtered
 * field. ShowQuickFilterForm runs the dialog modally; its OK button leads to accept(), which fills
 * an empty To, calls CheckQuickFilterRange and closes the dialog only when no message comes back.
 * The item is written after that, so a cancelled or failing input leaves it as it was.
 */
#include "FQuickFilter2.h"

#include "qzQuickFilter.h"

#include "core/qzFormat.h"
#include "core/qzInteraction.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Takes one of the predicates below and applies it to both ends; they share a signature for this
// reason. Each trims its own copy, so blanks around a value pass the check but stay in the edit's
// text.
bool Each(const QString& from, const QString& to, bool (*check)(const QString&)) {
    return check(from) && check(to);
}

bool IsInteger(const QString& s) {
    qint64 v;
    return TryStrToInt64(s.trimmed(), v);
}
bool IsNumber(const QString& s) {
    double v;
    return TryStrToFloat(s.trimmed(), v);
}
bool IsDate(const QString& s) {
    TDateTime v;
    return TryStrToDate(s.trimmed(), v);
}
bool IsTime(const QString& s) {
    TDateTime v;
    return TryStrToTime(s.trimmed(), v);
}
bool IsDateTime(const QString& s) {
    TDateTime v;
    return TryStrToDateTime(s.trimmed(), v);
}

} // namespace

// An empty result means success, so callers test the message itself. Text fields accept anything,
// while a field type without a case of its own is refused whatever was typed.
QString CheckQuickFilterRange(TFieldType type, const QString& from, const QString& to) {
    switch (type) {
    case ftString:
    case ftWideString:
        return {};
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return Each(from, to, IsInteger) ? QString() : QStringLiteral("Insert integer into edits.");
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return Each(from, to, IsNumber) ? QString() : QStringLiteral("Insert numbers into edits.");
    case ftDate:
        return Each(from, to, IsDate) ? QString() : QStringLiteral("Insert date into edits.");
    case ftTime:
        return Each(from, to, IsTime) ? QString() : QStringLiteral("Insert time into edits.");
    case ftDateTime:
        return Each(from, to, IsDateTime) ? QString()
                                          : QStringLiteral("Insert datetime into edits.");
    default:
        return QStringLiteral("Error at setting quick filter");
    }
}

TQuickFilterForm::TQuickFilterForm(TFieldType type, QWidget* parent)
    : QDialog(parent), m_type(type) {
    setWindowTitle(QStringLiteral("Quick filter"));
    setWindowFlags(windowFlags() | Qt::Tool);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    // Only From is watched, because the copying goes from From to To.
    Edit1->installEventFilter(this);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("From:"), Edit1);
    form->addRow(QStringLiteral("To:"), Edit2);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TQuickFilterForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TQuickFilterForm::reject);
    form->addRow(buttons);
}

bool TQuickFilterForm::eventFilter(QObject* watched, QEvent* event) {
    // The usual range is one value: leaving From fills an empty To.
    if (watched == Edit1 && event->type() == QEvent::FocusOut && Edit2->text().isEmpty())
        Edit2->setText(Edit1->text());
    return QDialog::eventFilter(watched, event);
}

// Fills To here as well, since pressing Enter in From can accept the dialog without that edit
// losing the focus. With From 5 and To empty, the range becomes 5 to 5.
void TQuickFilterForm::accept() {
    if (Edit2->text().isEmpty())
        Edit2->setText(Edit1->text());
    const QString message = CheckQuickFilterRange(m_type, Edit1->text(), Edit2->text());
    if (!message.isEmpty()) {
        ShowError(message);
        return;
    }
    QDialog::accept();
}

bool ShowQuickFilterForm(TqzQuickFilterItem& item, TFieldType type, QWidget* parent) {
    TQuickFilterForm form(type, parent);
    // Only the lower end is shown again. To starts empty, so an untouched To follows the new From
    // instead of keeping the old Max.
    form.Edit1->setText(item.Min.ToString());
    form.Edit1->setCursorPosition(int(form.Edit1->text().size()));
    if (form.exec() != QDialog::Accepted)
        return false;
    // The bounds are stored as the typed texts, not as converted numbers or dates.
    item.Min = Variant(form.Edit1->text());
    item.Max = Variant(form.Edit2->text());
    return true;
}
