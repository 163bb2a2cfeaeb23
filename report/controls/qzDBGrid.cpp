#include "qzDBGrid.h"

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
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

TqzRowColor& DefaultRowColor() {
    static TqzRowColor colors;
    return colors;
}

namespace {

// Cells in the row colours; the characters a typed quick filter matches in its colours.
class TGridDelegate : public QStyledItemDelegate {
public:
    TGridDelegate(TqzDBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const TqzRowColor& colors = DefaultRowColor();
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
        QString text = index.data().toString();
        // A very long text is cut where drawing it whole would only cost time.
        if (text.size() > 1000)
            text = text.left(1000) + QStringLiteral("...");
        const QRect r = option.rect.adjusted(2, 1, -2, -1);
        const QString field = m_grid->GetDataset()
                                  ? m_grid->GetDataset()->Field(index.column())->FieldName()
                                  : QString();
        TqzQuickFilterItem* item =
            m_grid->UseQuickFilter ? m_grid->QuickFilter().FindItem(field) : nullptr;
        if (item && item->FilterType != qftFirst) {
            painter->fillRect(option.rect, colors.QuickFilter);
            font = colors.QuickFilterFont;
        }
        painter->setPen(font);
        if (item && item->FilterType == qftFirst) {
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
                if (x > r.right())
                    break;
            }
        } else {
            const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, r.width());
            painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, shown);
        }
        painter->restore();
    }

private:
    TqzDBGrid* m_grid;
};

} // namespace

TqzDBGrid::TqzDBGrid(QWidget* parent) : QWidget(parent) {
    m_view = new QTableView(this);
    m_view->setItemDelegate(new TGridDelegate(this));
    m_view->verticalHeader()->setDefaultSectionSize(24);
    m_view->verticalHeader()->hide();
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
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
    strip->addWidget(m_info);
    strip->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_bottom);

    m_typing.OnQuickFilter = [this] {
        if (!OnQuickFilter)
            return false;
        const int column = SelectedColumn();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bool gave = false;
        try {
            gave = OnQuickFilter(*this);
        } catch (const Exception& e) {
            QApplication::restoreOverrideCursor();
            ShowError(e.Message());
            return false;
        }
        QApplication::restoreOverrideCursor();
        if (column >= 0 && m_view->model())
            m_view->setCurrentIndex(m_view->model()->index(0, column));
        return gave;
    };
    m_typing.OnShowQuickFilterForm = [this](TqzQuickFilterItem& item) {
        return OnShowQuickFilterForm ? OnShowQuickFilterForm(item) : false;
    };
    m_timer = new QTimer(this);
    m_timer->setInterval(10);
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

TqzDBGrid::~TqzDBGrid() = default;

void TqzDBGrid::SetDataSet(TDataSet* dataSet) {
    m_dataSet = dataSet;
    delete m_model;
    m_model = dataSet ? new TDataSetTableModel(dataSet, this) : nullptr;
    m_view->setModel(m_model);
    if (m_model) {
        connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) {
                    if (m_dataSet && m_dataSet->Active() && current.isValid() &&
                        m_dataSet->RecNo() != current.row() + 1)
                        m_dataSet->SetRecNo(current.row() + 1);
                    SetPanelText();
                    m_view->viewport()->update();
                });
        connect(m_model, &QAbstractItemModel::modelReset, this, &TqzDBGrid::SetPanelText);
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &TqzDBGrid::SetPanelText);
    }
    SetPanelText();
}

TDataSet* TqzDBGrid::GetDataset(bool raiseException) const {
    if (!m_dataSet && raiseException)
        throw Exception(QStringLiteral("Dataset not assigned."));
    return m_dataSet;
}

bool TqzDBGrid::HScrollBarVisible() const {
    return !m_bottom->isHidden();
}

void TqzDBGrid::SetHScrollBarVisible(bool value) {
    m_bottom->setVisible(value);
    if (value)
        SetPanelText();
}

void TqzDBGrid::SetPanelText() {
    QPalette palette = m_info->palette();
    if (!m_typing.StatusText.isEmpty()) {
        palette.setColor(QPalette::Window, Qt::red);
        palette.setColor(QPalette::WindowText, Qt::yellow);
        m_info->setPalette(palette);
        m_info->setText(m_typing.StatusText);
        return;
    }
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
    const int counted = m_dataSet->CountWithoutReading();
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

bool TqzDBGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        bool handled = false;
        KeyPressed(static_cast<QKeyEvent*>(event), handled);
        return handled;
    }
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
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(e->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TqzDBGrid::KeyPressed(QKeyEvent* event, bool& handled) {
    const bool active = m_dataSet && m_dataSet->Active();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const int key = event->key();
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
        while (m_model->canFetchMore())
            m_model->fetchMore();
        return;
    }
    const bool rangeKey = ctrl && key == Qt::Key_Space;
    if (!active || !UseQuickFilter || (!rangeKey && (ctrl || (mods & Qt::AltModifier))))
        return;
    const int column = SelectedColumn();
    const QString text = event->text();
    const bool backspace = key == Qt::Key_Backspace;
    if (column < 0 || (!rangeKey && !backspace && (text.isEmpty() || !text[0].isPrint())))
        return;
    TField* field = m_dataSet->Field(column);
    m_typing.UseQuickFilterForm = UseQuickFilterForm;
    const QChar ch = backspace ? QChar(8) : rangeKey ? QChar() : text[0];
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
    if (m_typing.Due() >= 0)
        m_timer->start();
    m_view->viewport()->update();
    SetPanelText();
    handled = true;
}

// ---------------------------------------------------------------------------------------
// Menus and statistics

// The grid shows rows as they are read; the count and the sum are of every record.
int TqzDBGrid::AllRows() const {
    return m_model && m_dataSet && m_dataSet->Active() ? std::max(m_dataSet->RecordCount(), 0) : 0;
}

QString TqzDBGrid::CountText() {
    return QStringLiteral("%1 records.").arg(AllRows());
}

bool TqzDBGrid::CanSum(int column) const {
    if (!m_dataSet || column < 0 || column >= m_dataSet->FieldCount())
        return false;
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
    int width = fm.horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString());
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row)
        width =
            std::max(width, fm.horizontalAdvance(m_model->index(row, column).data().toString()));
    m_view->setColumnWidth(column, width + fm.horizontalAdvance(QLatin1Char('W')));
}

void TqzDBGrid::AutoWidthAll() {
    for (int c = 0; m_model && c < m_model->columnCount(); ++c)
        AutoWidth(c);
}

QMenu* TqzDBGrid::ColumnMenu(int column) {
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
    return m_columnMenu;
}

QMenu* TqzDBGrid::GridMenu() {
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Copy"), this,
                    [this] { QApplication::clipboard()->setText(SelectedCellText()); });
    return menu;
}
