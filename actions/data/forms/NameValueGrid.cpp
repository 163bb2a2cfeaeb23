/*
 * Shows "name=value" lines as a two-column table and turns the table back into lines. SetLines
 * splits each line into a row, the user edits cells and rows, and Lines joins them again. The
 * value column uses a delegate whose combo box is filled from the grid's own pick list.
 */
#include "NameValueGrid.h"

#include "core/qzTranslate.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>

// Keeps the pointer, not a copy, so the list must outlive the delegate's use; a later change to it
// shows in the next editor opened.
TVariablePickDelegate::TVariablePickDelegate(const QStringList* names, QObject* parent)
    : QStyledItemDelegate(parent), m_names(names) {}

QWidget* TVariablePickDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex&) const {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // Typed text goes to the cell alone and is not added to the combo's items.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(*m_names);
    return combo;
}

void TVariablePickDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
}

void TVariablePickDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                         const QModelIndex& index) const {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

TNameValueGrid::TNameValueGrid(const QString& nameTitle, const QString& valueTitle, QWidget* parent)
    : QTableWidget(0, 2, parent) {
    setHorizontalHeaderLabels({TranslateText(nameTitle), TranslateText(valueTitle)});
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setVisible(false);
    setItemDelegateForColumn(1, new TVariablePickDelegate(&m_pickList, this));
}

void TNameValueGrid::AppendRow(const QString& name, const QString& value) {
    const int row = rowCount();
    insertRow(row);
    setItem(row, 0, new QTableWidgetItem(name));
    setItem(row, 1, new QTableWidgetItem(value));
}

void TNameValueGrid::SetLines(const QStringList& lines) {
    setRowCount(0);
    for (const QString& line : lines) {
        // Only the first "=" splits: "a=b=c" gives the name "a" and the value "b=c". A line
        // without "=" becomes a name with an empty value, and Lines gives it back with "=" added.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        AppendRow(eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1));
    }
}

QStringList TNameValueGrid::Lines() const {
    QStringList lines;
    for (int row = 0; row < rowCount(); ++row) {
        // A cell that was never given an item is null and counts as empty text.
        const QString name = item(row, 0) ? item(row, 0)->text() : QString();
        const QString value = item(row, 1) ? item(row, 1)->text() : QString();
        if (!name.isEmpty() || !value.isEmpty())
            lines << name + QLatin1Char('=') + value;
    }
    return lines;
}

void TNameValueGrid::DeleteCurrentRow() {
    if (currentRow() >= 0)
        removeRow(currentRow());
}

void TNameValueGrid::keyPressEvent(QKeyEvent* event) {
    // While a cell is being edited the keys belong to its editor, and a grid without edit triggers
    // must not gain or lose rows by keyboard.
    if (editTriggers() != NoEditTriggers && state() != EditingState) {
        // In an empty grid currentRow() is -1 and rowCount() - 1 is -1 as well, so Down also adds
        // the first row.
        if (event->key() == Qt::Key_Insert ||
            (event->key() == Qt::Key_Down && currentRow() == rowCount() - 1)) {
            AppendRow(QString(), QString());
            setCurrentCell(rowCount() - 1, 0);
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() & Qt::ControlModifier) {
            DeleteCurrentRow();
            return;
        }
    }
    QTableWidget::keyPressEvent(event);
}
