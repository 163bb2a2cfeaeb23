#pragma once

// The "New trigger" dialog: the registered trigger kinds, narrowed by a filter on their
// names, each drawn with its picture and the filter's match in bold.

#include <QDialog>
#include <QStyledItemDelegate>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TNewTriggerForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewTriggerForm(QWidget* parent = nullptr);

    // The kind name of the selected entry; empty when none is selected.
    QString SelectedKind() const;

    // Handlers.
    void FormShow();
    void FillList();
    void ListBox1Click();
    void OkClick();

    QLineEdit* Edit1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Where the filter occurs in the name, ignoring case; -1 when it does not (or is empty).
qsizetype FilterMatchStart(const QString& name, const QString& filter);

// Draws a list entry of the kinds and quick-run lists: the picture 24 x 24 at 4 pixels from
// the left (on the highlight colour when selected), the text 32 pixels from the left and 2
// from the top, with the filter's match in bold.
class TFilteredItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TFilteredItemDelegate(QLineEdit* filter, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Roles of the entries: the picture's index in the trigger images, and the part of the
    // text in which the filter is looked for (the whole text when unset).
    static constexpr int ImageRole = Qt::UserRole + 1;
    static constexpr int MatchTextRole = Qt::UserRole + 2;

private:
    QLineEdit* m_filter;
};
