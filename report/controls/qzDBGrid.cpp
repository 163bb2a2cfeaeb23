/*
 * Shows a TDataSet in a table view above a strip with a status panel and a scroll bar. Events of
 * the inner view reach the grid through eventFilter; typed characters go on to m_typing, which a
 * timer polls while a filter is due. Moving the current cell moves the dataset to that record. The
 * panel's total is counted after a paint, on a pool thread where the dataset offers a counter, and
 * returns as a queued call marked with m_totalRound, so that outdated answers are dropped. Frozen
 * columns are a second view laid over the first.
 */
#include "qzDBGrid.h"

#include "FLookupMemo.h"
#include "FQuickFilter2.h"
#include "qzEditValidators.h"

#include "connections/qzDataSet.h"
#include "connections/qzDataSetModel.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "core/qzInteraction.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QThreadPool>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Cells in the row colours; the characters a typed quick filter matches in its colours.
class TGridDelegate : public QStyledItemDelegate {
public:
    TGridDelegate(TqzDBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Read anew at each paint, so a change to the default scheme shows with the next repaint.
        const TqzRowColor& colors = DefaultRowColor();
        // The current cell is taken from the main view, also when the frozen view paints through
        // this delegate, so both mark the same cell and row.
        const QModelIndex current = m_grid->View()->currentIndex();
        QColor back = colors.Background, font = QColor(0, 0, 0);
        if (index == current) {
            back = colors.SelectedCell;
            font = colors.SelectedCellFont;
        } else if (current.isValid() && index.row() == current.row()) {
            back = colors.SelectedRow;
            font = colors.SelectedRowFont;
        }
        painter->save();
        painter->fillRect(option.rect, back);
        QString text = m_grid->GetCellText(index);
        // A very long text is cut where drawing it whole would only cost time.
        if (text.size() > 1000)
            text = text.left(1000) + QStringLiteral("...");
        const QRect r = option.rect.adjusted(2, 1, -2, -1);
        // Most cells are painted with no quick filter typed: no look-up of their field then.
        TqzQuickFilterItem* item =
            m_grid->UseQuickFilter && m_grid->QuickFilter().Count() > 0 && m_grid->GetDataset()
                ? m_grid->QuickFilter().FindItem(
                      m_grid->GetDataset()->Field(index.column())->FieldName())
                : nullptr;
        // A filter of another type than qftFirst has no characters to mark, so the whole cell
        // takes the filter colours, even over the selected cell's.
        if (item && item->FilterType != qftFirst) {
            painter->fillRect(option.rect, colors.QuickFilter);
            font = colors.QuickFilterFont;
        }
        painter->setPen(font);
        if (item && item->FilterType == qftFirst) {
            // The marks are made from the text as already shortened, because the loop uses one
            // index for both. Each character is drawn on its own, since the colours can change
            // from one to the next.
            const QList<bool> marks = QuickFilterMarks(item->Min.ToString(), text);
            const QFontMetrics fm(option.font);
            int x = r.left();
            for (int i = 0; i < text.size(); ++i) {
                const int w = fm.horizontalAdvance(text[i]);
                if (marks[i]) {
                    painter->fillRect(QRect(x, option.rect.top(), w, option.rect.height()),
                                      colors.QuickFilter);
                    painter->setPen(colors.QuickFilterFont);
                } else {
                    painter->setPen(font);
                }
                painter->drawText(QRect(x, r.top(), w, r.height()), Qt::AlignVCenter,
                                  QString(text[i]));
                x += w;
                // The rest would lie beyond the right edge. This path draws no ellipsis.
                if (x > r.right())
                    break;
            }
        } else if (!LikelyFits(option.fontMetrics, text, r.width()) ||
                   !DrawFittingText(painter, r, text)) {
            // Reached when the estimate rules the text out or DrawFittingText gives up; the latter
            // returns false before it has drawn anything, so nothing is painted twice.
            const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, r.width());
            painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, shown);
        }
        painter->restore();
    }

private:
    // Most cells' texts fit: shaped once here, measured and drawn where drawText would put
    // them, instead of shaped for the ellipsis and again for drawing. Texts drawText would
    // change first (line breaks, tabs and other controls, trailing spaces), or that do not
    // fit, or underlined fonts or a right-to-left grid are left to the plain path.
    // A text far longer than the cell is elided at once: measuring it first would only add
    // a third shaping.
    static bool LikelyFits(const QFontMetrics& fm, const QString& text, int width) {
        // With an average character of 7 pixels and a cell of 100, 28 characters (196) are still
        // measured and 29 (203) are not. The factor 2 leaves room for narrow letters, and
        // qsizetype keeps the product of a long text from overflowing.
        return qsizetype(fm.averageCharWidth()) * text.size() <= 2 * qsizetype(width);
    }
    // Returns true once the text is drawn. On false the painter is as it was, so the caller can
    // take the plain path.
    static bool DrawFittingText(QPainter* painter, const QRect& r, const QString& text) {
        if (text.isEmpty() || text.back().isSpace() ||
            painter->layoutDirection() != Qt::LeftToRight)
            return false;
        for (const QChar c : text)
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f) ||
                c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                return false;
        const QFont& font = painter->font();
        if (font.underline() || font.strikeOut() || font.overline())
            return false;
        QTextLayout layout(text, font, painter->device());
        QTextOption textOption;
        textOption.setTextDirection(Qt::LeftToRight);
        textOption.setWrapMode(QTextOption::NoWrap);
        textOption.setFlags(QTextOption::IncludeTrailingSpaces);
        layout.setTextOption(textOption);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // Far wider than a cell, so the line's natural width alone tells whether the text fits.
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        // No second line means that the whole text went into the first one.
        const bool fits = !layout.createLine().isValid() && line.naturalTextWidth() <= r.width();
        layout.endLayout();
        if (!fits)
            return false;
        // Centres the line: 16 pixels of ascent and descent in a rectangle 22 high start 3 pixels
        // below its top.
        const qreal height = line.ascent() + line.descent();
        const QPointF at(r.x(), r.y() + (r.height() - height) / 2);
        // The width was checked above, so this mostly concerns a font taller than the row. The
        // clip narrows the one already set, and the restore() at the end of paint removes it.
        if (!QRectF(r).contains(QRectF(at, QSizeF(line.naturalTextWidth(), height))))
            painter->setClipRect(r, Qt::IntersectClip);
        line.draw(painter, at);
        return true;
    }

    TqzDBGrid* m_grid;
};

// Between the status panel and the scroll bar: dragging it widens one at the other's cost.
class TStripSplitter : public QWidget {
public:
    TStripSplitter(QWidget* left, QWidget* parent) : QWidget(parent), m_left(left) {
        setFixedWidth(4);
        setCursor(Qt::SplitHCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Global coordinates, because the splitter itself moves while the label changes width and
        // a local position would shift with it.
        m_start = e->globalPosition().toPoint().x();
        m_width = m_left->width();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Keeps 20 pixels for the scroll bar: a strip 600 wide gives 600 - 4 - 20 = 576. The lower
        // bound 0 is needed because std::clamp requires its limits in order.
        const int limit = std::max(0, parentWidget()->width() - width() - 20);
        // Measured from the press, not from the last move: pressed at 500 with width 300, the
        // mouse at 540 gives 340. Running past a limit and back therefore adds no drift.
        m_left->setFixedWidth(
            std::clamp(m_width + e->globalPosition().toPoint().x() - m_start, 0, limit));
    }

private:
    QWidget* m_left;
    int m_start = 0;
    int m_width = 0;
};

// The cells' view: a frozen column never scrolls the others away to show itself.
class TGridView : public QTableView {
public:
    using QTableView::QTableView;
    int FrozenCount = 0;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
        // The base class may scroll both ways. The vertical move is kept, and for a frozen column
        // the horizontal position is put back.
        const int left = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        if (index.column() < FrozenCount)
            horizontalScrollBar()->setValue(left);
    }
};

} // namespace

// What a count running on another thread answers to: the grid, until it is destroyed.
struct TqzDBGrid::TCountReply {
    // Guards Grid. A worker holds it while it posts its answer and the grid's destructor while it
    // clears the pointer, so the grid cannot vanish between the test and the post.
    QMutex Lock;
    TqzDBGrid* Grid = nullptr;
};

TqzDBGrid::TqzDBGrid(QWidget* parent) : QWidget(parent) {
    m_view = new TGridView(this);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setItemDelegate(new TGridDelegate(this));
    m_view->verticalHeader()->setDefaultSectionSize(24);
    m_view->verticalHeader()->hide();
    // The strip at the bottom carries the grid's own horizontal scroll bar.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view itself is watched for keys, the header and the viewport for tooltips and context
    // menus, and the viewport also for paints and double clicks.
    m_view->installEventFilter(this);
    m_view->horizontalHeader()->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (OnSortColumn)
            OnSortColumn(column);
    });
    m_bottom = new QWidget(this);
    m_bottom->setFixedHeight(19);
    auto* strip = new QHBoxLayout(m_bottom);
    strip->setContentsMargins(0, 0, 0, 0);
    m_info = new QLabel(m_bottom);
    m_info->setFixedWidth(300);
    m_info->setFrameShape(QFrame::Panel);
    m_info->setFrameShadow(QFrame::Raised);
    m_info->setAutoFillBackground(true);
    m_hScroll = new QScrollBar(Qt::Horizontal, m_bottom);
    m_hScroll->setFocusPolicy(Qt::NoFocus);
    strip->addWidget(m_info);
    strip->addWidget(new TStripSplitter(m_info, m_bottom));
    strip->addWidget(m_hScroll, 1);
    QScrollBar* own = m_view->horizontalScrollBar();
    connect(own, &QScrollBar::rangeChanged, this, [this] { SyncScrollBar(); });
    // The two bars drive each other. This does not loop, because setValue emits valueChanged only
    // when the value differs.
    connect(own, &QScrollBar::valueChanged, m_hScroll, &QScrollBar::setValue);
    connect(m_hScroll, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_bottom);

    m_typing.OnQuickFilter = [this] {
        if (!OnQuickFilter)
            return false;
        // Remembered before the call, since the handler may reload the data and lose the current
        // cell. Afterwards the cursor goes to the first row of the same column.
        const int column = SelectedColumn();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bool gave = false;
        try {
            gave = OnQuickFilter(*this);
        } catch (const Exception& e) {
            // Restored on both ways out, as override cursors stack, and before the message so that
            // the dialog does not show the wait cursor.
            QApplication::restoreOverrideCursor();
            ShowError(e.Message());
            return false;
        }
        QApplication::restoreOverrideCursor();
        if (column >= 0 && m_view->model())
            m_view->setCurrentIndex(m_view->model()->index(0, column));
        return gave;
    };
    // A handler set by the host decides alone. Otherwise the built-in form opens if
    // UseQuickFilterForm is on and the dataset knows the field; in other cases the answer is
    // false.
    m_typing.OnShowQuickFilterForm = [this](TqzQuickFilterItem& item) {
        if (OnShowQuickFilterForm)
            return OnShowQuickFilterForm(item);
        const TField* field = m_dataSet ? m_dataSet->FieldByName(item.FieldName) : nullptr;
        return UseQuickFilterForm && field && ::ShowQuickFilterForm(item, field->DataType(), this);
    };
    // Shared with the workers, which keep their own reference: the reply can outlive the grid, and
    // a late worker then finds Grid null instead of a dangling pointer.
    m_countReply = std::make_shared<TCountReply>();
    m_countReply->Grid = this;
    m_timer = new QTimer(this);
    m_timer->setInterval(10);
    // Runs while typing has something due. A negative Due() means nothing is pending; a Poll()
    // that returns true ends the wait, and the panel is brought up to date.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_typing.Due() < 0) {
            m_timer->stop();
            return;
        }
        if (m_typing.Poll()) {
            m_timer->stop();
            SetPanelText();
        }
    });
}

TqzDBGrid::~TqzDBGrid() {
    // A grid destroyed while shown hides its children only after this destructor has run: what
    // the view, its scroll bars and its models say then must not reach a half-destroyed grid.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    // Answers already posted go with the grid's events; none is posted after this.
    const QMutexLocker lock(&m_countReply->Lock);
    // Under the lock, a worker that is just posting finishes first, and a later one sees null and
    // drops its count.
    m_countReply->Grid = nullptr;
}

void TqzDBGrid::SetDataSet(TDataSet* dataSet) {
    m_dataSet = dataSet;
    delete m_model;
    m_model = dataSet ? new TDataSetTableModel(dataSet, this) : nullptr;
    m_view->setModel(m_model);
    if (m_model) {
        // setModel gives the view a new selection model, so this connection has to be made again
        // for each dataset.
        connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) {
                    // Record numbers start at 1, rows at 0: row 4 is record 5. The comparison
                    // avoids moving a dataset that already stands on the record.
                    if (m_dataSet && m_dataSet->Active() && current.isValid() &&
                        m_dataSet->RecNo() != current.row() + 1)
                        m_dataSet->SetRecNo(current.row() + 1);
                    SetPanelText();
                    // The colour of a whole row depends on the current cell, so repainting the two
                    // cells that changed would leave the old and new rows half coloured.
                    m_view->viewport()->update();
                });
        // A reset means a different result, so the old total no longer holds. Rows inserted below
        // come without ForgetTotal: they change the number of rows read, and the total stands.
        connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
            ForgetTotal();
            SetPanelText();
        });
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &TqzDBGrid::SetPanelText);
    }
    ForgetTotal();
    SetPanelText();
}

void TqzDBGrid::ForgetTotal() {
    // Makes counts under way outdated: one started in round 3 comes back with 3, finds 4 here and
    // is ignored. The same test stops a count that is posted but not yet begun.
    ++m_totalRound;
    m_total = -1;
    m_totalAsked = false;
    m_countAfterPaint = false;
    m_countHere = false;
}

// Gives the total, or -1 while it is unknown. m_dataSet must be set; SetPanelText, the caller, has
// checked that.
int TqzDBGrid::PanelTotal() {
    if (m_dataSet->CountAtHand())
        return m_dataSet->CountWithoutReading();
    // Asks once per round. Without this each update of the panel before the answer would start
    // another count.
    if (m_totalAsked)
        return m_total;
    // Counting a large result takes a while: it starts once the grid has painted, and the
    // panel shows the rows read so far until the count is there.
    m_totalAsked = true;
    m_countAfterPaint = true;
    m_countHere = false;
    // Without a repaint there might be no paint event to start the count from.
    m_view->viewport()->update();
    return m_total;
}

// Counts the records, on a pool thread if the dataset hands out a detached counter. With here set,
// or with an empty counter, the count runs in this call and blocks until it is done.
void TqzDBGrid::StartCount(bool here) {
    if (!m_dataSet || !m_dataSet->Active())
        return;
    if (!here) {
        if (std::function<int()> counter = m_dataSet->DetachedCounter()) {
            // Captures copies and no pointer to the grid or the dataset, since both can be gone or
            // changed by the time the worker runs. The grid is reached through reply alone.
            QThreadPool::globalInstance()->start(
                [counter, reply = m_countReply, round = m_totalRound] {
                    const int count = counter();
                    const QMutexLocker lock(&reply->Lock);
                    // The queued call runs TotalCounted in the grid's own thread, where widgets
                    // may be touched; the worker does not wait for it.
                    if (TqzDBGrid* grid = reply->Grid)
                        QMetaObject::invokeMethod(
                            grid, [grid, round, count] { grid->TotalCounted(round, count); },
                            Qt::QueuedConnection);
                });
            return;
        }
    }
    // Folds negative results into -1, the mark for an unknown total; the panel then falls back to
    // the rows read so far.
    m_total = std::max(m_dataSet->CountWithoutReading(), -1);
    SetPanelText();
}

// A negative count means that the worker failed. The second try sets m_countHere, which makes
// StartCount skip the detached counter, so a failure cannot send the count round in circles.
void TqzDBGrid::TotalCounted(quint64 round, int count) {
    if (round != m_totalRound)
        return;
    if (count >= 0) {
        m_total = count;
        SetPanelText();
        return;
    }
    // Counting elsewhere failed (a lock, a name only this connection knows): here then.
    m_countAfterPaint = true;
    m_countHere = true;
    m_view->viewport()->update();
}

TDataSet* TqzDBGrid::GetDataset(bool raiseException) const {
    if (!m_dataSet && raiseException)
        throw Exception(QStringLiteral("Dataset not assigned."));
    return m_dataSet;
}

bool TqzDBGrid::HScrollBarVisible() const {
    // isHidden() instead of isVisible(), so the answer is right before the grid itself is shown.
    return !m_bottom->isHidden();
}

void TqzDBGrid::SetHScrollBarVisible(bool value) {
    // Takes the whole strip away, the status panel included.
    m_bottom->setVisible(value);
    if (value)
        SetPanelText();
}

// The typing status comes first, then the edit or insert state, then row and total. The fifth row
// of 1200 records reads 5/1200; with the total unknown and 100 rows read it reads 5/100.
void TqzDBGrid::SetPanelText() {
    QPalette palette = m_info->palette();
    if (!m_typing.StatusText.isEmpty()) {
        palette.setColor(QPalette::Window, Qt::red);
        palette.setColor(QPalette::WindowText, Qt::yellow);
        m_info->setPalette(palette);
        m_info->setText(m_typing.StatusText);
        return;
    }
    // Puts the normal colours back, as an earlier typing status may have left the panel red and
    // yellow.
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    m_info->setPalette(palette);
    if (!m_dataSet || !m_dataSet->Active() || m_dataSet->State() != dsBrowse) {
        m_info->setText(m_dataSet && m_dataSet->State() == dsEdit     ? QStringLiteral(" Editing")
                        : m_dataSet && m_dataSet->State() == dsInsert ? QStringLiteral(" Inserting")
                                                                      : QString());
        return;
    }
    const int row = m_view->currentIndex().isValid() ? m_view->currentIndex().row() + 1 : 0;
    // The count of every record where the source gives it without reading them all.
    const int counted = PanelTotal();
    m_info->setText(QStringLiteral(" %1/%2").arg(row).arg(
        counted >= 0 ? counted : (m_model ? m_model->rowCount() : 0)));
}

int TqzDBGrid::SelectedColumn() const {
    return m_view->currentIndex().isValid() ? m_view->currentIndex().column() : -1;
}

QString TqzDBGrid::SelectedCellText() const {
    const QModelIndex index = m_view->currentIndex();
    return index.isValid() ? index.data().toString() : QString();
}

void TqzDBGrid::Message(const QString& text) {
    ShowInfo(text);
}

void TqzDBGrid::ClearQuickFilter() {
    if (!m_dataSet)
        return;
    // Taken before clearing, because that may reset the model and with it the current cell. The
    // same row number is selected again if it exists, which need not be the same record.
    const int row = m_view->currentIndex().row(), column = SelectedColumn();
    m_typing.Clear();
    if (m_model && row >= 0 && row < m_model->rowCount())
        m_view->setCurrentIndex(m_model->index(row, std::max(column, 0)));
    SetPanelText();
}

void TqzDBGrid::ClearQuickFilterOnSelectedColumn() {
    const int column = SelectedColumn();
    if (!m_dataSet || column < 0)
        return;
    m_typing.ClearOnColumn(m_dataSet->Field(column)->FieldName());
    // Dropping one column's filter may leave a new query due; the timer then carries it out.
    if (m_typing.Due() >= 0)
        m_timer->start();
    SetPanelText();
}

// Record commands only on a record, adding always.
void TqzDBGrid::AddRecord() {
    if (OnRecordAdd)
        OnRecordAdd();
}
void TqzDBGrid::ShowRecord() {
    if (OnRecordShow && m_dataSet && !m_dataSet->IsEmpty())
        OnRecordShow();
}
void TqzDBGrid::EditRecord() {
    if (OnRecordEdit && m_dataSet && !m_dataSet->IsEmpty())
        OnRecordEdit();
}
void TqzDBGrid::DeleteRecord() {
    if (OnRecordDelete && m_dataSet && !m_dataSet->IsEmpty())
        OnRecordDelete();
}

// Returning true eats the event; what is not dealt with here goes on to the widget it was meant
// for.
bool TqzDBGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        bool handled = false;
        KeyPressed(static_cast<QKeyEvent*>(event), handled);
        return handled;
    }
    if (event->type() == QEvent::ToolTip && CellsHint && m_dataSet && m_dataSet->Active()) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString hint;
        if (watched == m_view->viewport())
            hint = CellHint(help->pos());
        else if (watched == m_view->horizontalHeader()) {
            // The logical index is the model's column number, whatever the order on screen; it is
            // -1 beside the last column.
            const int column = m_view->horizontalHeader()->logicalIndexAt(help->pos());
            if (column >= 0)
                hint = m_model->headerData(column, Qt::Horizontal).toString();
        }
        // An empty hint must also remove the tooltip of the cell the mouse has just left.
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, static_cast<QWidget*>(watched));
        return true;
    }
    if (event->type() == QEvent::Paint && watched == m_view->viewport() && m_countAfterPaint) {
        // Posted now, the count starts once this paint is done.
        m_countAfterPaint = false;
        // The round and the place are captured now. If the dataset changes before the event loop
        // gets here, the round differs and nothing is counted.
        QTimer::singleShot(0, this, [this, round = m_totalRound, here = m_countHere] {
            if (round == m_totalRound)
                StartCount(here);
        });
    }
    // ShowMemo returns false when the current cell is no memo, and the double click then takes its
    // normal way.
    if (event->type() == QEvent::MouseButtonDblClick && watched == m_view->viewport() &&
        ShowMemoFields && ShowMemo())
        return true;
    if (event->type() == QEvent::ContextMenu && m_dataSet && m_dataSet->Active()) {
        auto* e = static_cast<QContextMenuEvent*>(event);
        if (watched == m_view->horizontalHeader()) {
            if (!UseColumnsMenu)
                return false;
            ColumnMenu(m_view->horizontalHeader()->logicalIndexAt(e->pos()))->popup(e->globalPos());
            return true;
        }
        if (watched == m_view->viewport()) {
            QMenu* menu = GridMenu();
            // A new menu is made for each request with the grid as parent, so without this they
            // would pile up until the grid goes. The column menu is instead deleted when the next
            // one is built.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(e->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Tries the fixed commands first, then Ctrl+End, then the quick filter. handled tells eventFilter
// whether the view still gets the key.
void TqzDBGrid::KeyPressed(QKeyEvent* event, bool& handled) {
    const bool active = m_dataSet && m_dataSet->Active();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const int key = event->key();
    // Set in advance and withdrawn in the last branch. F7, F8 and F9 therefore count as handled
    // even if no handler is set or the dataset is empty.
    handled = true;
    if (ctrl && key == Qt::Key_C && active) {
        QApplication::clipboard()->setText(SelectedCellText());
    } else if (ctrl && key == Qt::Key_Backspace && active) {
        ClearQuickFilter();
    } else if (ctrl && key == Qt::Key_Delete && active) {
        DeleteRecord();
    } else if ((mods & Qt::ShiftModifier) && key == Qt::Key_Backspace) {
        ClearQuickFilterOnSelectedColumn();
    } else if (key == Qt::Key_F7) {
        AddRecord();
    } else if (key == Qt::Key_F8) {
        ShowRecord();
    } else if (key == Qt::Key_F9) {
        EditRecord();
    } else {
        handled = false;
    }
    if (handled)
        return;
    // Rows are read as they are shown: the last one is there once every one is read.
    if (ctrl && key == Qt::Key_End && m_model) {
        // Loads the remaining rows and leaves handled false, so the view goes on to process
        // Ctrl+End itself and finds the true last row.
        while (m_model->canFetchMore())
            m_model->fetchMore();
        return;
    }
    // Ctrl+Space is the one Ctrl combination let through to the quick filter; others, and those
    // with Alt, stay with the view.
    const bool rangeKey = ctrl && key == Qt::Key_Space;
    if (!active || !UseQuickFilter || (!rangeKey && (ctrl || (mods & Qt::AltModifier))))
        return;
    const int column = SelectedColumn();
    const QString text = event->text();
    const bool backspace = key == Qt::Key_Backspace;
    // Needs a current column and a printable character. Backspace and the range key are exempt, as
    // their text would fail the test.
    if (column < 0 || (!rangeKey && !backspace && (text.isEmpty() || !text[0].isPrint())))
        return;
    TField* field = m_dataSet->Field(column);
    m_typing.UseQuickFilterForm = UseQuickFilterForm;
    // The typing object gets one character per key: code 8 for Backspace, a null character for the
    // range key, which its own flag announces.
    const QChar ch = backspace ? QChar(8) : rangeKey ? QChar() : text[0];
    // Field kinds other than fkData are reported through the third argument. Two results call for
    // a message; the others need nothing here.
    switch (m_typing.Key(field->FieldName(), field->DataType(), field->FieldKind() != fkData, ch,
                         rangeKey)) {
    case TQuickFilterTyping::krNotPossible:
        Message(QStringLiteral("Quick filter on that kind of fields not possible."));
        break;
    case TQuickFilterTyping::krNotImplemented:
        ShowError(QStringLiteral("Quick filter on this field not implemented."));
        break;
    default:
        break;
    }
    // Starting a running timer begins its interval again; with nothing due it is left alone.
    if (m_typing.Due() >= 0)
        m_timer->start();
    m_view->viewport()->update();
    SetPanelText();
    // Otherwise the view would also take the character for its own keyboard search and jump to
    // another cell.
    handled = true;
}

// ---------------------------------------------------------------------------------------
// Menus and statistics

// The grid shows rows as they are read; the count and the sum are of every record.
int TqzDBGrid::AllRows() const {
    // Without an active dataset, or with a negative count, this gives 0, so the loops and texts
    // built on it need no check of their own.
    return m_model && m_dataSet && m_dataSet->Active() ? std::max(m_dataSet->RecordCount(), 0) : 0;
}

QString TqzDBGrid::CountText() {
    return QStringLiteral("%1 records.").arg(AllRows());
}

bool TqzDBGrid::CanSum(int column) const {
    if (!m_dataSet || column < 0 || column >= m_dataSet->FieldCount())
        return false;
    // The numeric types that SumText can add as double. For the rest the Sum entry of the menu is
    // disabled.
    switch (m_dataSet->Field(column)->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

// Reads the values straight from the dataset, past the model. The column must be one CanSum
// accepts; empty and null values are skipped, so 10, null and 2.5 add up to 12.5.
QString TqzDBGrid::SumText(int column) {
    double sum = 0;
    const int rows = AllRows();
    for (int row = 0; row < rows; ++row) {
        const Variant v = m_dataSet->ValueAt(row, column);
        if (!v.IsEmptyOrNull())
            sum += v.ToDouble();
    }
    return QStringLiteral("Sum of column %1 is %2")
        .arg(m_dataSet->Field(column)->FieldName(), FormatFloat(QStringLiteral("#,##0.00"), sum));
}

void TqzDBGrid::AutoWidth(int column) {
    const QFontMetrics fm(m_view->font());
    // The heading counts as well, so a column of short values still shows its title whole.
    int width = fm.horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString());
    // Measures the rows the model has read so far; a longer text further down is not taken into
    // account.
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row)
        width =
            std::max(width, fm.horizontalAdvance(m_model->index(row, column).data().toString()));
    // One W serves as margin: a widest text of 80 pixels and a W of 10 give a column of 90.
    m_view->setColumnWidth(column, width + fm.horizontalAdvance(QLatin1Char('W')));
}

void TqzDBGrid::AutoWidthAll() {
    for (int c = 0; m_model && c < m_model->columnCount(); ++c)
        AutoWidth(c);
}

QMenu* TqzDBGrid::ColumnMenu(int column) {
    // The previous menu is replaced, since its actions hold the column and the frozen state of the
    // time it was built. A pointer to an earlier menu is invalid after this call.
    delete m_columnMenu;
    m_columnMenu = new QMenu(this);
    m_columnMenu->addAction(QStringLiteral("Count"), this, [this] { Message(CountText()); });
    QAction* sum = m_columnMenu->addAction(QStringLiteral("Sum"), this,
                                           [this, column] { Message(SumText(column)); });
    sum->setEnabled(CanSum(column));
    m_columnMenu->addSeparator();
    m_columnMenu->addAction(QStringLiteral("Auto width all"), this, [this] { AutoWidthAll(); });
    m_columnMenu->addAction(QStringLiteral("Auto width"), this,
                            [this, column] { AutoWidth(column); });
    const bool frozen = m_frozenCount > 0;
    m_columnMenu->addAction(
        frozen ? QStringLiteral("Unfreeze columns") : QStringLiteral("Freeze columns"), this,
        [this, frozen] { FreezeColumns(frozen ? -1 : SelectedColumn()); });
    // Find a column among many, hide one that is in the way.
    QMenu* find = m_columnMenu->addMenu(QStringLiteral("Išči stolpec"));
    for (int c = 0; m_model && c < m_model->columnCount(); ++c)
        if (!m_view->isColumnHidden(c))
            find->addAction(m_model->headerData(c, Qt::Horizontal).toString(), this, [this, c] {
                // Stays in the current row, or takes the first one when no cell is current.
                const int row = std::max(m_view->currentIndex().row(), 0);
                m_view->setCurrentIndex(m_model->index(row, c));
                m_view->scrollTo(m_view->currentIndex());
            });
    m_columnMenu->addAction(QStringLiteral("Skrij stolpec"), this,
                            [this, column] { m_view->setColumnHidden(column, true); });
    return m_columnMenu;
}

QMenu* TqzDBGrid::GridMenu() {
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Copy"), this,
                    [this] { QApplication::clipboard()->setText(SelectedCellText()); });
    return menu;
}

// ---------------------------------------------------------------------------------------
// Cell texts, hints, memos

void TqzDBGrid::SetShowRawData(bool value) {
    m_showRawData = value;
    // The model's data is the same; only GetCellText now picks another role, so a repaint is
    // enough.
    m_view->viewport()->update();
}

bool TqzDBGrid::IsMemoColumn(int column) const {
    if (!m_dataSet || column < 0 || column >= m_dataSet->FieldCount())
        return false;
    const TFieldType type = m_dataSet->Field(column)->DataType();
    return type == ftMemo || type == ftWideMemo || type == ftFmtMemo;
}

QString TqzDBGrid::GetCellText(const QModelIndex& index) const {
    // The column is checked against the dataset as well, since the model and the field list may
    // differ for a moment. The delegate and the cell hint both use this text, so they agree.
    if (!index.isValid() || !m_dataSet || index.column() >= m_dataSet->FieldCount())
        return {};
    // The raw value: what the field holds, not how the locale shows it.
    if (m_showRawData && !IsMemoColumn(index.column()))
        return index.data(Qt::EditRole).toString();
    // Memo columns come here even with raw data switched on.
    return index.data(Qt::DisplayRole).toString();
}

QString TqzDBGrid::CellHint(QPoint viewportPos) const {
    // Beside the cells the index is invalid and the text empty, which makes the caller hide the
    // tooltip.
    return GetCellText(m_view->indexAt(viewportPos));
}

// Works on the current cell and returns true when it was a memo, whether the host's handler or the
// built-in form showed it.
bool TqzDBGrid::ShowMemo() {
    const QModelIndex index = m_view->currentIndex();
    if (!index.isValid() || !IsMemoColumn(index.column()))
        return false;
    TField* field = m_dataSet->Field(index.column());
    if (OnShowMemo) {
        OnShowMemo(*field);
        return true;
    }
    auto* form = new TLookupMemoForm(this);
    form->setWindowTitle(
        StripAmpersands(m_model->headerData(index.column(), Qt::Horizontal).toString()));
    form->Memo1->setPlainText(index.data(Qt::EditRole).toString());
    // Opens the form with its corner over the cell; the cell's rectangle is in viewport
    // coordinates and must be mapped to the screen.
    form->move(m_view->viewport()->mapToGlobal(m_view->visualRect(index).topLeft()));
    form->exec();
    return true;
}

// ---------------------------------------------------------------------------------------
// The own scroll bar and frozen columns

void TqzDBGrid::SyncScrollBar() {
    const QScrollBar* own = m_view->horizontalScrollBar();
    m_hScroll->setRange(own->minimum(), own->maximum());
    m_hScroll->setPageStep(own->pageStep());
    m_hScroll->setSingleStep(own->singleStep());
    // After the range, because setValue limits the value to the range in force.
    m_hScroll->setValue(own->value());
}

// A second view over the same model lies over the left edge of the grid and shows only the
// frozen columns; it shares the selection and follows the vertical scrolling.
void TqzDBGrid::FreezeColumns(int column) {
    // The given column is the last frozen one: 2 freezes columns 0, 1 and 2, so the count is 3. A
    // negative column unfreezes.
    m_frozenCount = column < 0 || !m_model ? 0 : column + 1;
    // The cast holds because the constructor creates m_view as a TGridView.
    static_cast<TGridView*>(m_view)->FrozenCount = m_frozenCount;
    if (m_frozenCount == 0) {
        delete m_frozen;
        m_frozen = nullptr;
        return;
    }
    if (!m_frozen) {
        m_frozen = new QTableView(m_view);
        m_frozen->setObjectName(QStringLiteral("FrozenColumns"));
        m_frozen->setModel(m_model);
        m_frozen->setSelectionModel(m_view->selectionModel());
        // A view does not own its delegate, so deleting the frozen view later leaves the shared
        // one in place.
        m_frozen->setItemDelegate(m_view->itemDelegate());
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->verticalHeader()->hide();
        // Both views need equal row heights, or their rows would not line up.
        m_frozen->verticalHeader()->setDefaultSectionSize(
            m_view->verticalHeader()->defaultSectionSize());
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_frozen->setFrameShape(QFrame::NoFrame);
        m_frozen->installEventFilter(this);
        m_frozen->viewport()->installEventFilter(this);
        connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged,
                m_frozen->verticalScrollBar(), &QScrollBar::setValue);
        connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged,
                m_view->verticalScrollBar(), &QScrollBar::setValue);
        connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this](int section, int, int size) {
                    // The connection belongs to the grid and outlives the frozen view, so m_frozen
                    // has to be tested here.
                    if (m_frozen && section < m_frozenCount) {
                        m_frozen->setColumnWidth(section, size);
                        UpdateFrozenGeometry();
                    }
                });
        connect(m_frozen, &QTableView::clicked, m_view, &QTableView::setCurrentIndex);
    }
    // Done on each call, so an existing frozen view adapts to a new number of columns.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        m_frozen->setColumnHidden(c, c >= m_frozenCount);
        if (c < m_frozenCount)
            m_frozen->setColumnWidth(c, m_view->columnWidth(c));
    }
    // The connections pass on later scrolling; the position reached before them has to be copied
    // once.
    m_frozen->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value());
    m_frozen->show();
    UpdateFrozenGeometry();
}

void TqzDBGrid::UpdateFrozenGeometry() {
    if (!m_frozen)
        return;
    int width = 0;
    for (int c = 0; c < m_frozenCount; ++c)
        width += m_view->columnWidth(c);
    // Starts inside the main view's frame and covers header and rows. Two frozen columns of 80 and
    // 120 pixels make it 200 wide.
    m_frozen->setGeometry(m_view->frameWidth(), m_view->frameWidth(), width,
                          m_view->viewport()->height() + m_view->horizontalHeader()->height());
}

void TqzDBGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The frozen view is in no layout, so its height must follow the grid by hand.
    UpdateFrozenGeometry();
}
