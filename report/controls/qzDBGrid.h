#pragma once

// The library's data grid: a table view over a dataset with a status strip along its bottom,
// a quick filter typed into a column (kept as items and handed to the owner to apply), a
// column menu (count, sum, automatic widths), a cell menu that copies the cell,
// record commands on F7, F8, F9 and Ctrl+Delete, and the row colours. The grid never filters
// the dataset itself.

#include "qzQuickFilter.h"

#include <QColor>
#include <QPointer>
#include <QTableView>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QTimer;
class TDataSet;
class TDataSetTableModel;

// The colours a grid paints its rows with.
struct TqzRowColor {
    QColor Background = QColor(255, 255, 255);
    QColor SelectedRow = QColor(0xE8, 0xF0, 0xFE);
    QColor SelectedRowFont = QColor(0, 0, 0);
    QColor SelectedCell = QColor(0x33, 0x66, 0xCC);
    QColor SelectedCellFont = QColor(255, 255, 255);
    QColor QuickFilter = QColor(255, 255, 0);
    QColor QuickFilterFont = QColor(0, 0, 0);
};
// The library-wide default; a host may change it.
TqzRowColor& DefaultRowColor();

class TqzDBGrid : public QWidget {
    Q_OBJECT
public:
    explicit TqzDBGrid(QWidget* parent = nullptr);
    ~TqzDBGrid() override;

    void SetDataSet(TDataSet* dataSet);
    // The dataset; nullptr, or "Dataset not assigned." raised when asked to.
    TDataSet* GetDataset(bool raiseException = false) const;
    QTableView* View() const { return m_view; }
    QLabel* InfoPanel() const { return m_info; }

    bool UseQuickFilter = true;
    bool UseQuickFilterForm = false;
    bool UseColumnsMenu = true;
    bool ShowRawData = false;
    bool HScrollBarVisible() const;
    void SetHScrollBarVisible(bool value);

    TQuickFilterTyping& QuickFilterTyping() { return m_typing; }
    TqzQuickFilter& QuickFilter() { return m_typing.QuickFilter; }

    // Applies QuickFilter to the dataset; true when it gave records.
    std::function<bool(TqzDBGrid&)> OnQuickFilter;
    std::function<bool(TqzQuickFilterItem&)> OnShowQuickFilterForm;
    std::function<void(int column)> OnSortColumn;
    std::function<void()> OnRecordAdd, OnRecordShow, OnRecordEdit, OnRecordDelete;

    void SetPanelText();
    void ClearQuickFilter();
    void ClearQuickFilterOnSelectedColumn();
    void QuickFilterChanged() { m_typing.Changed(); }
    void AddRecord();
    void ShowRecord();
    void EditRecord();
    void DeleteRecord();
    // The selected column's field as text.
    QString SelectedCellText() const;

    // The column menu's statistics.
    QString CountText();
    QString SumText(int column);
    bool CanSum(int column) const;
    void AutoWidth(int column);
    void AutoWidthAll();
    QMenu* ColumnMenu(int column); // built for that column
    QMenu* GridMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int AllRows() const;
    void KeyPressed(class QKeyEvent* event, bool& handled);
    void Message(const QString& text);
    int SelectedColumn() const;

    QTableView* m_view = nullptr;
    TDataSetTableModel* m_model = nullptr;
    QPointer<TDataSet> m_dataSet;
    QWidget* m_bottom = nullptr;
    QLabel* m_info = nullptr;
    QTimer* m_timer = nullptr;
    TQuickFilterTyping m_typing;
    QMenu* m_columnMenu = nullptr;
};
