#pragma once

// The library's data grid: a table view over a dataset with a status and scroll strip along
// its bottom, a quick filter typed into a column (kept as items and handed to the owner to
// apply), a column menu (count, sum, automatic widths, freezing), a cell menu that copies the
// cell, cell hints, memo viewing, record commands on F7, F8, F9 and Ctrl+Delete, and the row
// colours. The grid never filters the dataset itself.

#include "qzColors.h"
#include "qzQuickFilter.h"

#include <QColor>
#include <QPointer>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QScrollBar;
class TField;
class QTimer;
class TDataSet;
class TDataSetTableModel;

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
    bool ShowRawData() const { return m_showRawData; }
    void SetShowRawData(bool value); // cells show the raw value instead of its display text
    bool CellsHint = false;          // cell texts and title captions as hints
    bool ShowMemoFields = false;     // a double click shows a memo field
    bool HScrollBarVisible() const;
    void SetHScrollBarVisible(bool value);

    TQuickFilterTyping& QuickFilterTyping() { return m_typing; }
    TqzQuickFilter& QuickFilter() { return m_typing.QuickFilter; }

    // Applies QuickFilter to the dataset; true when it gave records.
    std::function<bool(TqzDBGrid&)> OnQuickFilter;
    std::function<bool(TqzQuickFilterItem&)> OnShowQuickFilterForm;
    std::function<void(int column)> OnSortColumn;
    // Replaces the memo window.
    std::function<void(TField& field)> OnShowMemo;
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
    // A cell's text as the grid shows it (the raw value with ShowRawData).
    QString GetCellText(const QModelIndex& index) const;
    // The hint at a point of the cells' viewport: the cell's text; empty outside the cells.
    QString CellHint(QPoint viewportPos) const;
    // Shows the memo field of the current cell (OnShowMemo, else the memo window); false
    // when the cell is not a memo field.
    bool ShowMemo();
    // The grid's own horizontal scroll bar in the bottom strip.
    QScrollBar* HScrollBar() const { return m_hScroll; }

    // The columns up to and including column stay at the left while the rest scrolls;
    // -1 unfreezes.
    void FreezeColumns(int column);
    int FrozenColumns() const { return m_frozenCount; }
    QTableView* FrozenView() const { return m_frozen; }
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
    // The count of every record for the panel; -1 while it is not known.
    int PanelTotal();
    void ForgetTotal();
    // On another thread where the dataset offers a counter (unless here), else here.
    void StartCount(bool here);
    void TotalCounted(quint64 round, int count);
    void KeyPressed(class QKeyEvent* event, bool& handled);
    void UpdateFrozenGeometry();
    void SyncScrollBar();
    bool IsMemoColumn(int column) const;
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
    QScrollBar* m_hScroll = nullptr;
    QTableView* m_frozen = nullptr;
    int m_frozenCount = 0;
    bool m_showRawData = false;
    // Every record's count, asked for once per state of the dataset without holding up the
    // grid: after it painted, on another thread where the source allows it, else here.
    struct TCountReply;
    int m_total = -1;
    bool m_totalAsked = false;
    quint64 m_totalRound = 0; // bumped when the dataset changes: older answers are dropped
    bool m_countAfterPaint = false;
    bool m_countHere = false; // counting elsewhere failed
    std::shared_ptr<TCountReply> m_countReply;

protected:
    void resizeEvent(class QResizeEvent* event) override;
};
