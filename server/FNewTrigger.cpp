/*
 * Lets the user choose the kind of a new trigger from a list that narrows while they type, with
 * the selected kind's description below it. Each change of the filter text rebuilds the list from
 * the registered kinds, selects the first match and refreshes the description. The row delegate
 * reads the same filter edit when it paints, so the matched letters turn bold without being stored
 * in the items. The choice is kept nowhere but in the list's selection, and the dialog is accepted
 * only while a row is selected.
 */
#include "FNewTrigger.h"

#include "FlowServerClasses.h"
#include "core/qzTranslate.h"
#include "flow/forms/DMFlow.h"
#include "ui/ImageList.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Must differ from the delegate's ImageRole: FillList sets both on one item, and equal roles would
// overwrite the kind name.
constexpr int KindRole = Qt::UserRole;

// A kind's description, asked of a trigger of that kind made for the question.
QString KindDescription(const QString& kindName) {
    // The trigger has no owner passed in and is destroyed on return. A kind for which none is
    // created gives an empty text.
    std::unique_ptr<TFlowTrigger> trigger(CreateTriggerOfKind(kindName, nullptr));
    return trigger ? trigger->GetKindDescription() : QString();
}

int KindImage(const QString& kindName) {
    std::unique_ptr<TFlowTrigger> trigger(CreateTriggerOfKind(kindName, nullptr));
    return trigger ? trigger->GetImageIndex() : -1;
}

} // namespace

qsizetype FilterMatchStart(const QString& name, const QString& filter) {
    // An empty filter counts as no match, though indexOf would report position 0 for it. Case is
    // ignored: "RUN" in "Daily run" gives 6.
    if (filter.isEmpty())
        return -1;
    return name.indexOf(filter, 0, Qt::CaseInsensitive);
}

TFilteredItemDelegate::TFilteredItemDelegate(QLineEdit* filter, QObject* parent)
    : QStyledItemDelegate(parent), m_filter(filter) {}

QSize TFilteredItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // At least 28 pixels, so that the 24 pixel picture keeps a margin of 2 above and below.
    size.setHeight(qMax(size.height(), 28));
    return size;
}

void TFilteredItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->save();
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    const QRect picture(option.rect.left() + 4, option.rect.top() + (option.rect.height() - 24) / 2,
                        24, 24);
    const QVariant image = index.data(ImageRole);
    if (image.isValid())
        DataModuleFlow()->ImagesTriggers()->Icon(image.toInt()).paint(painter, picture);

    const QString text = index.data(Qt::DisplayRole).toString();
    // An item may be searched by a text other than the one shown. The position found is then
    // applied to the shown text, so the two must line up character by character. FillList sets no
    // such text.
    const QVariant matchText = index.data(MatchTextRole);
    const QString searched = matchText.isValid() ? matchText.toString() : text;
    const QString filter = m_filter ? m_filter->text() : QString();
    const qsizetype start = FilterMatchStart(searched, filter);
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    QFont normal = option.font;
    QFont bold = normal;
    bold.setBold(true);
    // drawText takes the baseline, so the ascent is added to put the top of the letters 2 pixels
    // below the row's top. The picture ends at 28, which leaves a gap of 4 before the text.
    QPoint at(option.rect.left() + 32, option.rect.top() + 2 + QFontMetrics(normal).ascent());
    auto write = [&](const QString& part, const QFont& font) {
        if (part.isEmpty())
            return;
        painter->setFont(font);
        painter->drawText(at, part);
        // Measured with the font just used, since bold letters can be wider than normal ones.
        at.rx() += QFontMetrics(font).horizontalAdvance(part);
    };
    if (start < 0) {
        write(text, normal);
    } else {
        // With "Daily run" and the filter "RUN", start is 6: "Daily " is normal, "run" bold, and
        // the empty rest is skipped. The letters come from the item, so its own case is kept.
        write(text.left(start), normal);
        write(text.mid(start, filter.size()), bold);
        write(text.mid(start + filter.size()), normal);
    }
    painter->restore();
}

TNewTriggerForm::TNewTriggerForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewTriggerForm"));
    setWindowTitle(QStringLiteral("New trigger"));
    resize(360, 380);
    auto* layout = new QVBoxLayout(this);
    auto* filterRow = new QHBoxLayout();
    auto* filterLabel = new QLabel(QStringLiteral("Filter:"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    filterLabel->setBuddy(Edit1);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(Edit1, 1);
    layout->addLayout(filterRow);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // The view does not take ownership of a delegate; the list as its parent deletes it.
    ListBox1->setItemDelegate(new TFilteredItemDelegate(Edit1, ListBox1));
    layout->addWidget(ListBox1, 1);
    auto* descriptionCaption = new QLabel(QStringLiteral("Description"), this);
    QFont font = descriptionCaption->font();
    font.setBold(true);
    descriptionCaption->setFont(font);
    layout->addWidget(descriptionCaption);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setMinimumHeight(40);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(Label2);
    auto* bottom = new QHBoxLayout();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Keeps Cancel from becoming the default button when it gets the focus.
    btnCancel->setAutoDefault(false);
    bottom->addStretch(1);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    Edit1->installEventFilter(this);
    connect(Edit1, &QLineEdit::textChanged, this, &TNewTriggerForm::FillList);
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TNewTriggerForm::ListBox1Click);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TNewTriggerForm::OkClick);
    connect(btnOk, &QPushButton::clicked, this, &TNewTriggerForm::OkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateForm(this);
}

void TNewTriggerForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// The list is filled here, not in the constructor. Filter text left from an earlier showing still
// applies.
void TNewTriggerForm::FormShow() {
    FillList();
    Edit1->setFocus();
}

void TNewTriggerForm::FillList() {
    const QString filter = Edit1->text();
    ListBox1->clear();
    for (const TRegisteredFlowTrigger& entry : RegisteredTriggers()) {
        if (!filter.isEmpty() && !entry.KindName.contains(filter, Qt::CaseInsensitive))
            continue;
        auto* item = new QListWidgetItem(entry.KindName, ListBox1);
        item->setData(KindRole, entry.KindName);
        item->setData(TFilteredItemDelegate::ImageRole, KindImage(entry.KindName));
    }
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    // Called even when nothing matched, so that no description of an earlier selection stays.
    ListBox1Click();
}

QString TNewTriggerForm::SelectedKind() const {
    QListWidgetItem* item = ListBox1->currentItem();
    // The current item can be deselected, for example by Ctrl+click, so being current is not
    // enough.
    return item && item->isSelected() ? item->data(KindRole).toString() : QString();
}

void TNewTriggerForm::ListBox1Click() {
    const QString kind = SelectedKind();
    Label2->setText(kind.isEmpty() ? QString() : KindDescription(kind));
}

void TNewTriggerForm::OkClick() {
    // Enter or OK with no match leaves the dialog open.
    if (!SelectedKind().isEmpty())
        accept();
}

bool TNewTriggerForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && ListBox1->count() > 0) {
            // The arrows move the selection while the focus stays in the filter. The row is
            // clamped: with 5 rows, Down on row 4 gives 5 and is cut back to 4. Returning true
            // keeps the key from the edit.
            const int row = ListBox1->currentRow() + (key == Qt::Key_Up ? -1 : 1);
            ListBox1->setCurrentRow(qBound(0, row, ListBox1->count() - 1));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
