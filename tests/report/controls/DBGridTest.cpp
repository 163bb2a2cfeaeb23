/*
 * Exercises the database grid from its keys, menus and painting down to the dataset behind it.
 * Most tests use a fixture with a 100000-row SQLite table, where the grid reports filter and sort
 * requests and the test, as owner, reruns the query. Others use small in-memory datasets for memo
 * cells and pixel comparison, or a dataset whose background row count waits for a semaphore, so
 * the test decides when an answer arrives. Counting and quick filtering finish later than the call
 * that starts them, so such results are awaited with a timeout. Modal dialogs are answered by a
 * timer queued before they open.
 */
#include "PinnedFormat.h"
#include "connections/qzDataSet.h"
#include "connections/qzDataSetModel.h"
#include "connections/qzMemDataset.h"
#include "report/ConnectionUniSQLite.h"
#include "report/controls/FLookupMemo.h"
#include "report/controls/FQuickFilter2.h"
#include "report/controls/qzDBGrid.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

// Far more than the grid reads when it opens, so the tests can tell rows already read from the
// full count.
const int Rows = 100000;

// People(Id, Name, Amount): Name1 ... Name100000, amounts Id * 1.5.
class DBGrid : public ::testing::Test {
protected:
    // Builds the table, opens the query, then attaches it to a visible, focused grid. Keys go to
    // the current cell's column, so tests start on row 0 of Name unless they move.
    void SetUp() override {
        const QString folder = NewTestFolder("dbgrid");
        conn.SetDatabase(folder + "/people.db");
        conn.Open();
        conn.ExecuteQuery("CREATE TABLE People (Id INTEGER, Name TEXT, Amount REAL)", {});
        // One recursive statement makes all the rows, which avoids 100000 separate inserts.
        conn.ExecuteQuery(
            QStringLiteral("INSERT INTO People WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                           "ALL SELECT i + 1 FROM n WHERE i < %1) SELECT i, 'Name' || "
                           "i, i * 1.5 FROM n")
                .arg(Rows),
            {});
        query.reset(conn.OpenQuery(nullptr, sql, {}, false));
        query->Open();
        // The grid does not query by itself: this handler reruns the base statement with the
        // filter items. Returning false for an empty result tells the grid that the filter failed,
        // and it then goes back to the previous one. Each run is counted, the repeat after a
        // failure included.
        grid.OnQuickFilter = [this](TqzDBGrid& g) {
            ++applied;
            conn.ApplyFilter(*query, sql, {}, QuickFilterToFilterItems(g.QuickFilter(), *query));
            return !query->IsEmpty();
        };
        grid.SetDataSet(query.get());
        grid.resize(600, 400);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        grid.View()->setFocus();
        grid.View()->setCurrentIndex(grid.View()->model()->index(0, 1));
    }

    // Every row the grid can show: it reads them as they are scrolled to.
    int RowCount() const {
        // Asking for the count changes the grid: the model keeps fetching until its dataset has no
        // more, so later checks in the same test see all rows loaded.
        QAbstractItemModel* model = grid.View()->model();
        while (model->canFetchMore(QModelIndex()))
            model->fetchMore(QModelIndex());
        return model->rowCount();
    }
    QString Cell(int row, int column) const {
        return grid.View()->model()->index(row, column).data().toString();
    }

    // Members are destroyed in reverse order, so the grid goes before the query it shows and the
    // query before its connection. Keep this order.
    Report::TConnectionSQLite conn;
    const QString sql = "SELECT Id, Name, Amount FROM People";
    std::unique_ptr<TDataSet> query;
    TqzDBGrid grid;
    int applied = 0;
};

} // namespace

TEST_F(DBGrid, StripAndStatusText) {
    // Shown with a page of rows read; the panel counts every record all the same.
    EXPECT_LE(grid.View()->model()->rowCount(), TDataSetTableModel::PageRows + 1);
    // The total arrives some time after the grid is shown, so the text is polled for up to five
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(grid.InfoPanel()->text(), QString(" 1/100000"), 5000);
    EXPECT_EQ(RowCount(), Rows);
    // Reading the remaining rows must not alter the total.
    EXPECT_EQ(grid.InfoPanel()->text(), " 1/100000");
    EXPECT_EQ(grid.InfoPanel()->width(), 300);
    const QRect strip = grid.InfoPanel()->parentWidget()->geometry();
    EXPECT_EQ(strip.height(), 19);
    // QRect::bottom() is the last row inside the rectangle, hence the height less one.
    EXPECT_EQ(strip.bottom(), grid.height() - 1) << "the strip is along the bottom";
    EXPECT_LE(grid.View()->geometry().bottom(), strip.top());
    grid.SetHScrollBarVisible(false);
    EXPECT_FALSE(grid.HScrollBarVisible());
    grid.SetHScrollBarVisible(true);
    // A grid without a dataset throws when the argument is true.
    EXPECT_THROW(TqzDBGrid().GetDataset(true), Exception);
}

// Rows its connection has not committed yet are counted by that connection alone.
TEST_F(DBGrid, PanelCountsRowsNotCommittedYet) {
    conn.ExecuteQuery("BEGIN", {});
    conn.ExecuteQuery("INSERT INTO People VALUES (0, 'Name0', 0)", {});
    // Running the query again with no filter items brings the row just inserted into the result.
    conn.ApplyFilter(*query, sql, {}, {});
    grid.View()->setCurrentIndex(grid.View()->model()->index(0, 1));
    QTRY_COMPARE_WITH_TIMEOUT(grid.InfoPanel()->text(), QString(" 1/100001"), 5000);
    conn.ApplyFilter(*query, sql, {}, {});
    conn.ExecuteQuery("ROLLBACK", {});
}

TEST_F(DBGrid, ScrollsByPagesAndToTheEnd) {
    QTest::keyClick(grid.View(), Qt::Key_PageDown);
    const int page = grid.View()->currentIndex().row();
    EXPECT_GT(page, 5);
    // RecNo counts from 1 and model rows from 0.
    EXPECT_EQ(query->RecNo(), page + 1) << "the dataset follows the grid";
    // Ctrl+End has to reach the true last record although only the first rows were read so far.
    QTest::keyClick(grid.View(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.View()->currentIndex().row(), Rows - 1);
    EXPECT_EQ(grid.InfoPanel()->text(), " 100000/100000");
    EXPECT_EQ(Cell(Rows - 1, 1), "Name100000");
}

// A title click only names the column. The order changes because the handler reruns the query, and
// the grid has to show the new result.
TEST_F(DBGrid, TitleClickSortsThroughTheOwner) {
    int sorted = -1;
    grid.OnSortColumn = [&](int column) {
        sorted = column;
        conn.ApplyFilter(*query, sql + " ORDER BY " + query->Field(column)->FieldName() + " DESC",
                         {}, {});
    };
    const QHeaderView* header = grid.View()->horizontalHeader();
    // Five pixels right of the section's left edge is a point inside the title of column 2,
    // Amount.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, 5));
    EXPECT_EQ(sorted, 2);
    // Amount is Id * 1.5, so the largest amount belongs to Id 100000.
    EXPECT_EQ(Cell(0, 0), "100000");
    EXPECT_EQ(RowCount(), Rows);
}

// Typing into a column filters through the owner; a quote is a value like any other character.
TEST_F(DBGrid, QuickFilterTypedIntoAColumn) {
    QTest::keyClicks(grid.View(), "Name9999");
    EXPECT_EQ(applied, 0) << "fast typing is collected";
    // The eight keys cause one query, not eight.
    QTRY_COMPARE_WITH_TIMEOUT(applied, 1, 5000);
    EXPECT_EQ(RowCount(), 11); // Name9999 and Name99990 ... Name99999
    EXPECT_EQ(grid.InfoPanel()->text(), " 1/11");
    // The item is found under "name" although the field is called Name, so the lookup ignores
    // case.
    EXPECT_EQ(grid.QuickFilter().FindItem("name")->Min.ToString(), "Name9999");

    // The keys extend the text already typed, and no name matches the result. The handler returns
    // false, the grid restores "Name9999" and applies it again, which takes the count from 1 to 3.
    // The panel keeps the failure message although the 11 rows are back.
    QTest::keyClicks(grid.View(), "' OR '1'='1");
    QTRY_COMPARE_WITH_TIMEOUT(applied, 3, 5000); // the failed filter, then the good one again
    EXPECT_EQ(grid.InfoPanel()->text(), "Nothing in filter");
    EXPECT_EQ(grid.QuickFilter().FindItem("name")->Min.ToString(), "Name9999");
    EXPECT_EQ(RowCount(), 11);

    // Ctrl+Backspace drops the whole filter rather than its last character.
    QTest::keyClick(grid.View(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(grid.QuickFilter().Count(), 0);
    EXPECT_EQ(RowCount(), Rows);
}

// A key typed into a number column asks for a range at once instead of matching text. The handler
// can change the item, and its result decides whether the item stays.
TEST_F(DBGrid, RangeOnANumberColumnAsksAndCancelRemovesIt) {
    grid.View()->setCurrentIndex(grid.View()->model()->index(0, 0));
    int asked = 0;
    grid.OnShowQuickFilterForm = [&](TqzQuickFilterItem& item) {
        ++asked;
        item.Max = Variant(QStringLiteral("12"));
        // True on the second call, so the first key leaves no item in the filter and the second
        // completes it.
        return asked == 2; // the first is cancelled
    };
    QTest::keyClick(grid.View(), Qt::Key_1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(grid.QuickFilter().Count(), 0);
    QTest::keyClick(grid.View(), Qt::Key_1);
    QTRY_COMPARE_WITH_TIMEOUT(applied, 1, 5000);
    // Both ends belong to the range: Id 1 to 12.
    EXPECT_EQ(RowCount(), 12);
}

TEST_F(DBGrid, RecordCommandsAndMenus) {
    TInstalledRecorder recorder;
    QStringList fired;
    grid.OnRecordAdd = [&] { fired << "add"; };
    grid.OnRecordShow = [&] { fired << "show"; };
    grid.OnRecordEdit = [&] { fired << "edit"; };
    grid.OnRecordDelete = [&] { fired << "delete"; };
    // The keys are pressed in the order add, show, edit, delete, so the list checks the mapping of
    // each one.
    QTest::keyClick(grid.View(), Qt::Key_F7);
    QTest::keyClick(grid.View(), Qt::Key_F8);
    QTest::keyClick(grid.View(), Qt::Key_F9);
    QTest::keyClick(grid.View(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(fired, (QStringList{"add", "show", "edit", "delete"}));

    QTest::keyClick(grid.View(), Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C copies the current cell, row 0 of Name, and not the whole row.
    EXPECT_EQ(QApplication::clipboard()->text(), "Name1");

    QMenu* menu = grid.ColumnMenu(1);
    QStringList items;
    // Separators become a dash and disabled entries get a suffix, so one comparison checks order,
    // texts and state. Name holds text, which is why Sum is off there.
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (off)"));
    EXPECT_EQ(items, (QStringList{"Count", "Sum (off)", "-", "Auto width all", "Auto width",
                                  "Freeze columns", "Išči stolpec", "Skrij stolpec"}));
    EXPECT_TRUE(grid.CanSum(2));
    EXPECT_EQ(grid.CountText(), "100000 records.");

    conn.ApplyFilter(*query, sql + " WHERE Id <= 3", {}, {});
    // Rows 1 to 3 hold 1.5, 3.0 and 4.5, together 9.00. The sum covers the filtered rows, not the
    // table.
    EXPECT_EQ(grid.SumText(2), "Sum of column Amount is 9.00");
    // No Id is negative, so the grid is empty. Show needs a record and stays silent; add does not
    // and still fires.
    conn.ApplyFilter(*query, sql + " WHERE Id < 0", {}, {});
    fired.clear();
    QTest::keyClick(grid.View(), Qt::Key_F8);
    QTest::keyClick(grid.View(), Qt::Key_F7);
    EXPECT_EQ(fired, QStringList{"add"}) << "no record to show";
}

namespace {

// Counts exact matches only. Pixels that antialiasing blends with the background are left out, so
// a caller should expect a minimum and not an exact number.
int CountColor(const QImage& image, const QColor& color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color)
                ++n;
    return n;
}

// Saved for the documentation when OF_SCREENSHOT_DIR names a folder.
void SaveScreenshot(const QImage& image, const char* name) {
    const QString dir = qEnvironmentVariable("OF_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        image.save(dir + "/" + name);
}

} // namespace

// The characters a text filter matches are painted in the quick-filter colour, and only in
// the filtered column.
TEST_F(DBGrid, MatchedCharactersArePaintedInTheFilterColour) {
    grid.View()->setColumnWidth(1, 160);
    // The colour must be absent before filtering, or finding it afterwards would prove nothing.
    const QImage before = grid.grab().toImage();
    EXPECT_EQ(CountColor(before, DefaultRowColor().QuickFilter), 0);
    QTest::keyClicks(grid.View(), "name12");
    QTRY_COMPARE_WITH_TIMEOUT(applied, 1, 5000);
    // Moves the current cell to the Id column, so no cell of the Name column is drawn in the
    // current cell's colours.
    grid.View()->setCurrentIndex(grid.View()->model()->index(2, 0));
    const QImage after = grid.grab().toImage();
    SaveScreenshot(after, "grid-quick-filter.png");
    // The rectangle is in viewport coordinates and is moved by the viewport's place in the grid
    // before cutting, since the picture shows the whole grid. The 19 pixels taken off are the
    // height of the bottom strip.
    const QRect nameColumn(grid.View()->columnViewportPosition(1), 0, grid.View()->columnWidth(1),
                           after.height() - 19);
    const QImage column =
        after.copy(nameColumn.translated(grid.View()->viewport()->mapTo(&grid, QPoint())));
    EXPECT_GT(CountColor(column, DefaultRowColor().QuickFilter), 100);
    // Ids such as 12 or 120 contain typed digits as well, so this shows that matching is limited
    // to the filtered column.
    const QImage idColumn = after.copy(QRect(grid.View()->viewport()->mapTo(&grid, QPoint()),
                                             QSize(grid.View()->columnWidth(0), 200)));
    EXPECT_EQ(CountColor(idColumn, DefaultRowColor().QuickFilter), 0);
}

TEST_F(DBGrid, FrozenColumnsStayWhileTheRestScrolls) {
    QTableView* view = grid.View();
    // Two columns of 500 do not fit into a grid 600 wide, so there is something to scroll.
    view->setColumnWidth(1, 500);
    view->setColumnWidth(2, 500);
    view->setCurrentIndex(view->model()->index(0, 0));
    QApplication::processEvents(); // the view lays its columns out
    QMenu* menu = grid.ColumnMenu(0);
    // Position 5 counts the separator too: Count, Sum, separator, two width entries, then
    // freezing. The text is checked before the action is used.
    QAction* freeze = menu->actions().at(5);
    ASSERT_EQ(freeze->text(), "Freeze columns");
    freeze->trigger();
    ASSERT_EQ(grid.FrozenColumns(), 1);
    // The frozen part is a second table over the left edge of the main one. It hides the columns
    // that are not frozen and is as wide as those that are.
    QTableView* frozen = grid.FrozenView();
    ASSERT_NE(frozen, nullptr);
    EXPECT_FALSE(frozen->isColumnHidden(0));
    EXPECT_TRUE(frozen->isColumnHidden(1));
    EXPECT_EQ(frozen->width(), view->columnWidth(0));
    EXPECT_EQ(frozen->x(), view->frameWidth());

    // Scrolled right to the end and a page down, the first column still shows at the left,
    // on the same rows.
    grid.HScrollBar()->setValue(grid.HScrollBar()->maximum());
    QTest::keyClick(view, Qt::Key_PageDown);
    EXPECT_GT(view->horizontalScrollBar()->value(), 0);
    // The two tables scroll separately, so their vertical positions must be kept equal or the
    // frozen cells would stand beside the wrong records.
    EXPECT_EQ(frozen->verticalScrollBar()->value(), view->verticalScrollBar()->value());
    EXPECT_EQ(frozen->rowAt(0), view->rowAt(0));
    EXPECT_EQ(frozen->columnAt(5), 0);

    // The menu is requested again because the entry's text depends on whether columns are frozen.
    QAction* unfreeze = grid.ColumnMenu(0)->actions().at(5);
    EXPECT_EQ(unfreeze->text(), "Unfreeze columns");
    unfreeze->trigger();
    EXPECT_EQ(grid.FrozenColumns(), 0);
    // Unfreezing gives the second view up, so the pointer taken above must not be used from here
    // on.
    EXPECT_EQ(grid.FrozenView(), nullptr);
    EXPECT_EQ(grid.ColumnMenu(0)->actions().at(5)->text(), "Freeze columns");
}

TEST_F(DBGrid, OwnScrollBarInTheStripMovesTheColumns) {
    QTableView* view = grid.View();
    view->setColumnWidth(1, 900);
    QApplication::processEvents();
    // The view's own bar is hidden but still holds range and position. The bar in the strip copies
    // its range, and each must follow when the other moves.
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QScrollBar* own = grid.HScrollBar();
    EXPECT_EQ(own->parentWidget(), grid.InfoPanel()->parentWidget()) << "in the bottom strip";
    EXPECT_GT(own->maximum(), 0);
    EXPECT_EQ(own->maximum(), view->horizontalScrollBar()->maximum());
    EXPECT_EQ(own->pageStep(), view->horizontalScrollBar()->pageStep());
    own->setValue(own->maximum());
    EXPECT_EQ(view->horizontalScrollBar()->value(), own->maximum());
    // Scrolling to the first column moves the view itself, which tests the direction from view to
    // bar.
    view->scrollTo(view->model()->index(0, 0));
    EXPECT_EQ(own->value(), 0) << "the bar follows the view";
    view->setColumnWidth(1, 100);
    // The new range is worked out when the view lays out its columns, so pending events have to
    // run first.
    QApplication::processEvents();
    EXPECT_EQ(own->maximum(), view->horizontalScrollBar()->maximum());
}

TEST_F(DBGrid, CellHintsShowTheCellAndTheTitle) {
    QTableView* view = grid.View();
    // CellHint and the tooltip events take viewport coordinates. Row 2 holds Name3, as rows count
    // from 0.
    const QPoint cell = view->visualRect(view->model()->index(2, 1)).center();
    EXPECT_EQ(grid.CellHint(cell), "Name3");
    EXPECT_EQ(grid.CellHint(QPoint(590, 300)), "") << "right of the last column";
    QHelpEvent tip(QEvent::ToolTip, cell, view->viewport()->mapToGlobal(cell));
    QApplication::sendEvent(view->viewport(), &tip);
    EXPECT_FALSE(QToolTip::isVisible()) << "no hints unless asked for";
    grid.CellsHint = true;
    // The same event is sent again, so the flag is the only thing that differs between no hint and
    // a hint.
    QApplication::sendEvent(view->viewport(), &tip);
    EXPECT_EQ(QToolTip::text(), "Name3");
    const QHeaderView* header = view->horizontalHeader();
    const QPoint title(header->sectionViewportPosition(2) + 5, 5);
    QHelpEvent titleTip(QEvent::ToolTip, title, header->viewport()->mapToGlobal(title));
    // Title hints come through the header itself, while cell hints come through the view's
    // viewport.
    QApplication::sendEvent(view->horizontalHeader(), &titleTip);
    EXPECT_EQ(QToolTip::text(), "Amount");
    // Tooltips belong to the whole application, so one left open could be seen by another test.
    QToolTip::hideText();
}

// An empty result means that both texts suit the field type. The order of the ends is not checked,
// since 1.5 to -3 passes. Dates must exist, so 31 February fails, and a datetime may leave out its
// time. Text accepts anything, while a blob is refused whatever is typed.
TEST(QuickFilterForm, ChecksTheRangeByFieldType) {
    TPinnedFormat pinned;
    struct Case {
        TFieldType type;
        const char *from, *to, *message;
    } cases[] = {
        {ftString, "x'", "%", ""},
        {ftInteger, "1", "20", ""},
        {ftLargeint, "1", "2.5", "Insert integer into edits."},
        {ftAutoInc, "a", "2", "Insert integer into edits."},
        {ftFloat, "1.5", "-3", ""},
        {ftCurrency, "1.5", "x", "Insert numbers into edits."},
        {ftDate, "14/03/2026", "31/12/2026", ""},
        {ftDate, "14/03/2026", "31/02/2026", "Insert date into edits."},
        {ftTime, "10:30", "25:00", "Insert time into edits."},
        {ftDateTime, "14/03/2026 10:30", "15/03/2026", ""},
        {ftDateTime, "yesterday", "15/03/2026", "Insert datetime into edits."},
        {ftBlob, "1", "2", "Error at setting quick filter"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckQuickFilterRange(c.type, c.from, c.to), c.message) << c.from << c.to;
}

// Without its own handler the grid asks with the quick-filter dialog: a bad number keeps the
// dialog open, OK applies the range, Cancel removes the item.
TEST_F(DBGrid, RangeDialogAsksForFromAndTo) {
    TInstalledRecorder recorder;
    grid.UseQuickFilterForm = true;
    grid.View()->setCurrentIndex(grid.View()->model()->index(0, 0));
    QStringList steps;
    // The key below opens a modal dialog and does not return until it closes, so the answers are
    // queued beforehand and run inside the dialog's own event loop. If no dialog is active the
    // function leaves at once, and the empty step list fails the test.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TQuickFilterForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        steps << form->windowTitle() + ":" + form->Edit1->text() + "-" + form->Edit2->text();
        form->Edit2->setText("7x");
        // "7x" is no integer, so accepting shows a message and leaves the dialog open. The second
        // try with 7 closes it.
        form->accept();
        steps << (form->isVisible() ? "still open" : "closed");
        form->Edit2->setText("7");
        form->accept();
    });
    QTest::keyClick(grid.View(), Qt::Key_5);
    QTRY_COMPARE_WITH_TIMEOUT(applied, 1, 5000);
    // The typed key is already in the first edit, and the second one starts empty.
    EXPECT_EQ(steps, (QStringList{"Quick filter:5-", "still open"}));
    EXPECT_EQ(recorder.service->shown.size(), 1);
    EXPECT_TRUE(recorder.service->shown.value(0).endsWith("Insert integer into edits."));
    EXPECT_EQ(RowCount(), 3); // 5, 6, 7
    TqzQuickFilterItem* item = grid.QuickFilter().FindItem("Id");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Max.ToString(), "7");

    // Queued before the key for the same reason as above. Ctrl+Space opens the dialog for the item
    // that exists, and rejecting it removes that item, not just the changes.
    QTimer::singleShot(0, [&] {
        if (auto* form = qobject_cast<TQuickFilterForm*>(QApplication::activeModalWidget()))
            form->reject();
    });
    QTest::keyClick(grid.View(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(grid.QuickFilter().FindItem("Id"), nullptr) << "Cancel removes the item";
}

namespace {

// Notes(Id, Born, Text): a date and a memo the grid shows.
struct TNotes {
    TqzMemDataset mem;
    TNotes() {
        mem.AddField("Id", ftInteger);
        mem.AddField("Born", ftDate);
        mem.AddField("Text", ftMemo);
        mem.Open();
        // Values follow the order in which the fields were added. The line break in the memo must
        // survive to the handler and to the memo window.
        mem.AppendRecord({Variant(1), Variant::FromDateTime(EncodeDate(2026, 3, 14)),
                          Variant(QStringLiteral("first line\nsecond line"))});
    }
};

} // namespace

TEST(DBGridCells, RawDataAndMemos) {
    TPinnedFormat pinned;
    TNotes notes;
    TqzDBGrid grid;
    grid.SetDataSet(&notes.mem);
    grid.resize(500, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QTableView* view = grid.View();
    const QModelIndex born = view->model()->index(0, 1);
    EXPECT_EQ(grid.GetCellText(born), "14/03/2026");
    // Raw data replaces the display format with the ISO form, time part included, and switching it
    // off again restores the format for the checks below.
    grid.SetShowRawData(true);
    EXPECT_EQ(grid.GetCellText(born), "2026-03-14T00:00:00.000");
    grid.SetShowRawData(false);

    // A double click on a memo shows it; elsewhere it does not.
    QStringList shown;
    grid.OnShowMemo = [&](TField& field) { shown << field.FieldName() + "=" + field.AsString(); };
    const QModelIndex memo = view->model()->index(0, 2);
    view->setCurrentIndex(memo);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(memo).center());
    EXPECT_TRUE(shown.isEmpty()) << "only with ShowMemoFields";
    // Until this is set, a double click on a memo does nothing, even with a handler attached.
    grid.ShowMemoFields = true;
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(memo).center());
    EXPECT_EQ(shown, QStringList{"Text=first line\nsecond line"});
    view->setCurrentIndex(born);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(born).center());
    // The count is still 1, so the double click on the date called nothing.
    EXPECT_EQ(shown.size(), 1);

    // Without a handler the memo window shows the text, modally, at the cell.
    grid.OnShowMemo = nullptr;
    view->setCurrentIndex(memo);
    QString seen;
    // ShowMemo blocks while its window is open, so reading and closing it are queued first.
    // Without the close the call would not return.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TLookupMemoForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        seen = form->windowTitle() + ":" + form->Memo1->toPlainText();
        form->close();
    });
    EXPECT_TRUE(grid.ShowMemo());
    EXPECT_EQ(seen, "Text:first line\nsecond line");
}

namespace {

// Rows 1 ... Rows handed over one at a time. Its source counts them on another thread, each
// count waiting until the test opens its own gate.
class TGatedCountDataSet : public TDataSet {
public:
    // Closes here because InternalClose is virtual: once the base destructor runs, the override of
    // this class can no longer be reached.
    ~TGatedCountDataSet() override { Close(); }

    // Hides the constant of the same name within this class. Tests change it between Close and
    // Open to give the dataset a different size.
    int Rows = 5000;
    // One entry for each counter requested, so the size tells how many counts were asked for. The
    // pointers are shared so that a gate can outlive the dataset.
    std::vector<std::shared_ptr<QSemaphore>> Gates;
    // Number of counts that passed their gate, raised on worker threads and read by the test,
    // hence atomic. It is shared for the same reason as the gates.
    std::shared_ptr<std::atomic<int>> Done = std::make_shared<std::atomic<int>>(0);

protected:
    void InternalOpen() override {
        TFieldDef id;
        id.Name = QStringLiteral("Id");
        id.DataType = ftInteger;
        FieldDefs() = {id};
        // Opening again starts from the first row.
        m_next = 0;
    }
    void InternalClose() override {}
    bool InternalFetch(std::vector<Variant>& row) override {
        if (m_next >= Rows)
            return false;
        row[0] = Variant(++m_next);
        return true;
    }
    int SourceRecordCount() override { return Rows; }
    // The returned function captures copies of the gate, the row number and the shared counter,
    // but not the dataset, so it can finish after the dataset is destroyed. The row number is a
    // snapshot: a count requested at 5000 rows still answers 5000 after Rows becomes 3000.
    std::function<int()> DetachedSourceCounter() override {
        auto gate = std::make_shared<QSemaphore>();
        Gates.push_back(gate);
        return [gate, rows = Rows, done = Done] {
            // Holds the worker thread here until the test releases this gate.
            gate->acquire();
            ++*done;
            return rows;
        };
    }

private:
    int m_next = 0;
};

// Fixture in miniature for tests that must choose when the grid is destroyed: it attaches the
// dataset, shows the grid and selects the first cell.
struct TShownGrid {
    explicit TShownGrid(TDataSet* dataSet) {
        Grid.SetDataSet(dataSet);
        Grid.resize(600, 400);
        Grid.show();
        // EXPECT is used because the ASSERT form returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Grid));
        Grid.View()->setFocus();
        Grid.View()->setCurrentIndex(Grid.View()->model()->index(0, 0));
    }
    QString Panel() const { return Grid.InfoPanel()->text(); }
    // Reads the count without fetching, so it gives the rows the grid has loaded so far.
    int RowsRead() const { return Grid.View()->model()->rowCount(); }
    TqzDBGrid Grid;
};

// Waits in three stages. Done rises just before a counter returns, so the pool is awaited as well,
// and only then are events processed to deliver answers queued for the grid. Leaving one out could
// end the wait before a late answer had its chance to do harm.
void WaitForCounts(const TGatedCountDataSet& dataSet, int done) {
    QTRY_COMPARE_WITH_TIMEOUT(dataSet.Done->load(), done, 5000);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

} // namespace

// The count is asked for once the grid has painted; while it runs the panel shows the rows
// read so far, and the grid moves and reads on as usual.
TEST(DBGridCount, PanelShowsTheRowsReadUntilTheCountArrives) {
    TGatedCountDataSet dataSet;
    dataSet.Open();
    {
        // This grid has a dataset but is never shown, so it does not paint and must not ask for a
        // count.
        TqzDBGrid hidden;
        hidden.SetDataSet(&dataSet);
        QCoreApplication::processEvents();
        EXPECT_EQ(dataSet.Gates.size(), 0u) << "not before a paint";
    }
    TShownGrid shown(&dataSet);
    QTRY_COMPARE_WITH_TIMEOUT(dataSet.Gates.size(), size_t(1), 5000);
    // The gate is still shut, so the total shown can only be the rows read so far.
    EXPECT_EQ(shown.Panel(), QString(" 1/%1").arg(shown.RowsRead()));
    EXPECT_LT(shown.RowsRead(), dataSet.Rows);

    QTest::keyClick(shown.Grid.View(), Qt::Key_PageDown);
    const int row = shown.Grid.View()->currentIndex().row() + 1;
    EXPECT_GT(row, 5);
    EXPECT_EQ(dataSet.RecNo(), row);
    EXPECT_EQ(shown.Panel(), QString(" %1/%2").arg(row).arg(shown.RowsRead()));

    // Lets the count finish; the total changes to 5000 while the current row stays.
    dataSet.Gates[0]->release();
    QTRY_COMPARE_WITH_TIMEOUT(shown.Panel(), QString(" %1/5000").arg(row), 5000);
    QTest::keyClick(shown.Grid.View(), Qt::Key_Down);
    EXPECT_EQ(shown.Panel(), QString(" %1/5000").arg(row + 1));
    // Moving on uses the total already received and requests no new count.
    EXPECT_EQ(dataSet.Gates.size(), 1u) << "counted once";
}

// A count asked for before the dataset changed is dropped when it arrives late.
TEST(DBGridCount, ACountOfAnEarlierStateIsDropped) {
    TGatedCountDataSet dataSet;
    dataSet.Open();
    TShownGrid shown(&dataSet);
    QTRY_COMPARE_WITH_TIMEOUT(dataSet.Gates.size(), size_t(1), 5000);
    // Reopening with 3000 rows makes the first count, still waiting with its 5000, out of date.
    // The dataset must ask again, which adds a second gate.
    dataSet.Close();
    dataSet.Rows = 3000;
    dataSet.Open();
    QTRY_COMPARE_WITH_TIMEOUT(dataSet.Gates.size(), size_t(2), 5000);
    // Released in reverse order: the new count answers first, then the old one. If the old answer
    // were accepted, the panel would change from 3000 to 5000.
    dataSet.Gates[1]->release();
    QTRY_VERIFY_WITH_TIMEOUT(shown.Panel().endsWith("/3000"), 5000);
    dataSet.Gates[0]->release();
    WaitForCounts(dataSet, 2);
    EXPECT_TRUE(shown.Panel().endsWith("/3000")) << shown.Panel().toStdString();
}

// A grid closed (and its dataset destroyed) while its count runs: the count ends on its own
// and its answer goes nowhere.
TEST(DBGridCount, AGridClosedWhileCountingIsLeftAlone) {
    // Held by pointers so that the test can destroy dataset and grid in either order.
    auto dataSet = std::make_unique<TGatedCountDataSet>();
    dataSet->Open();
    auto shown = std::make_unique<TShownGrid>(dataSet.get());
    QTRY_COMPARE_WITH_TIMEOUT(dataSet->Gates.size(), size_t(1), 5000);
    // Copies of the shared pointers keep gate and counter reachable once the dataset is gone.
    const std::shared_ptr<QSemaphore> gate = dataSet->Gates[0];
    const std::shared_ptr<std::atomic<int>> done = dataSet->Done;
    // The grid goes while its count is blocked. Releasing the gate afterwards makes the answer
    // arrive with no grid to take it.
    shown.reset();
    gate->release();
    QTRY_COMPARE_WITH_TIMEOUT(done->load(), 1, 5000);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(dataSet->RecNo(), 1) << "the dataset is left as it was";

    // The dataset going first, the grid after it, the count last.
    shown = std::make_unique<TShownGrid>(dataSet.get());
    // A new grid on the same open dataset asks for its own count, hence the second gate.
    QTRY_COMPARE_WITH_TIMEOUT(dataSet->Gates.size(), size_t(2), 5000);
    const std::shared_ptr<QSemaphore> second = dataSet->Gates[1];
    dataSet.reset();
    // The grid notices that its dataset is gone and clears the panel instead of keeping the last
    // numbers.
    EXPECT_EQ(shown->Panel(), QString());
    shown.reset();
    second->release();
    QTRY_COMPARE_WITH_TIMEOUT(done->load(), 2, 5000);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

namespace {

// Cells whose texts fit, must be cut with an ellipsis, sit exactly at the cell's edge, carry
// trailing spaces, line breaks or right-to-left script; numbers and NULLs between them.
struct TCellTexts {
    TqzMemDataset mem;
    TCellTexts() {
        mem.AddField("Id", ftInteger);
        mem.AddField("Name", ftString, 200);
        mem.AddField("Amount", ftFloat);
        mem.AddField("Note", ftMemo);
        mem.Open();
        const QStringList names = {
            "Short",       "A name far too long to fit in its column, cut with an ellipsis",
            "trailing   ", QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d world"),
            "W",           "",
            "tab\there",   QString(1500, QChar('x')),
        };
        // Row index 5 stores NULL in place of the empty name and index 3 stores NULL as the
        // amount. Odd indexes get the note with a line break, so single-line and two-line memos
        // alternate.
        for (int i = 0; i < names.size(); ++i)
            mem.AppendRecord({Variant(i + 1), i == 5 ? Variant::Null() : Variant(names[i]),
                              i == 3 ? Variant::Null() : Variant(i * 1234.5),
                              Variant(i % 2 ? QStringLiteral("first line\nsecond line")
                                            : QStringLiteral("one line of a note"))});
    }
};

// Each cell as a plain QPainter draws it: the row colour, then the text elided to the cell.
QImage ReferenceCells(const TqzDBGrid& grid, const QImage& shot) {
    // Starts from the picture under test, so everything outside the cells matches by itself and
    // only differences within cells can show up.
    QImage out = shot;
    QPainter painter(&out);
    const QTableView* view = grid.View();
    // A painter on an image does not know the view, so font and direction are taken over from it;
    // otherwise text would differ in shape or side.
    painter.setFont(view->font());
    painter.setLayoutDirection(view->layoutDirection());
    const QFontMetrics fm(view->font());
    const TqzRowColor& colors = DefaultRowColor();
    const QModelIndex current = view->currentIndex();
    for (int row = 0; row < view->model()->rowCount(); ++row)
        for (int column = 0; column < view->model()->columnCount(); ++column) {
            const QModelIndex index = view->model()->index(row, column);
            const QRect cell = view->visualRect(index);
            QColor back = colors.Background, pen = QColor(0, 0, 0);
            // The current cell is tested before its row, because it lies in that row and has
            // colours of its own.
            if (index == current) {
                back = colors.SelectedCell;
                pen = colors.SelectedCellFont;
            } else if (row == current.row()) {
                back = colors.SelectedRow;
                pen = colors.SelectedRowFont;
            }
            painter.save();
            painter.setClipRect(cell);
            painter.fillRect(cell, back);
            painter.setPen(pen);
            QString text = grid.GetCellText(index);
            // Long texts are cut to 1000 characters before they are fitted: the name of 1500
            // becomes 1003 with its dots.
            if (text.size() > 1000)
                text = text.left(1000) + QStringLiteral("...");
            // The text keeps 2 pixels from the left and right edges, so it must fit into the
            // cell's width less 4.
            const QRect r = cell.adjusted(2, 1, -2, -1);
            painter.drawText(r, Qt::AlignVCenter | Qt::AlignLeft,
                             fm.elidedText(text, Qt::ElideRight, r.width()));
            painter.restore();
        }
    return out;
}

} // namespace

// Every cell is painted as its elided text drawn plainly would be, pixel for pixel: at several
// column widths, in plain, selected and current rows.
TEST(DBGridCells, TextIsPaintedAsItsElidedTextDrawnPlainly) {
    TCellTexts cells;
    TqzDBGrid grid;
    grid.SetDataSet(&cells.mem);
    grid.resize(900, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QTableView* view = grid.View();
    // Makes one cell current and the rest of its row selected, so a single picture holds all three
    // colour sets.
    view->setCurrentIndex(view->model()->index(2, 1));
    const QFontMetrics fm(view->font());
    // The narrowest column "Short" fits in whole, and one pixel less.
    const int exact = fm.horizontalAdvance("Short") + 4;
    for (const int width : {30, 61, 120, exact, exact - 1, 400}) {
        SCOPED_TRACE(width);
        for (int column = 0; column < view->model()->columnCount(); ++column)
            view->setColumnWidth(column, width);
        // The viewport alone is captured, so the cell rectangles from the view apply to the
        // picture without shifting.
        const QImage shot = view->viewport()->grab().toImage();
        const QImage expected = ReferenceCells(grid, shot);
        int differ = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) != expected.pixel(x, y))
                    ++differ;
        // Differences are summed first, so a mismatch gives one failure for each width and not one
        // for each pixel.
        EXPECT_EQ(differ, 0);
    }
}
