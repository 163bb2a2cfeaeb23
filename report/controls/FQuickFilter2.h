#pragma once

// The quick-filter dialog: asks for the range ("From:", "To:") of a quick-filter item and
// checks both texts by the type of the field the item filters.

#include "connections/qzDataSet.h"

#include <QDialog>

class QLineEdit;
struct TqzQuickFilterItem;

// The message a range of that field type fails with, or empty when both texts are fine.
QString CheckQuickFilterRange(TFieldType type, const QString& from, const QString& to);

class TQuickFilterForm : public QDialog {
    Q_OBJECT
public:
    TQuickFilterForm(TFieldType type, QWidget* parent = nullptr);
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    // Checks the texts; a failure shows its message and keeps the dialog open.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFieldType m_type;
};

// Asks for the item's range starting from its Min; on OK Min and Max become the two texts.
bool ShowQuickFilterForm(TqzQuickFilterItem& item, TFieldType type, QWidget* parent = nullptr);
