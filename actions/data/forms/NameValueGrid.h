#pragma once

// The name and value grid of the data actions' editors: one "name=value" line a row, the
// value cells offering the project's variables to pick (any text may be typed).

#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableWidget>

// A cell editor that lists names (the list is read each time a cell is edited).
class TVariablePickDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TVariablePickDelegate(const QStringList* names, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

private:
    const QStringList* m_names;
};

// Rows may be added (Insert, or the Down key on the last row) and deleted (Ctrl+Delete) when
// the grid is editable.
class TNameValueGrid : public QTableWidget {
    Q_OBJECT
public:
    TNameValueGrid(const QString& nameTitle, const QString& valueTitle, QWidget* parent);

    // The names the value cells offer.
    QStringList& PickList() { return m_pickList; }
    void SetLines(const QStringList& lines);
    // Every row as "name=value"; rows with neither are left out.
    QStringList Lines() const;
    void AppendRow(const QString& name, const QString& value);
    void DeleteCurrentRow();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList m_pickList;
};
