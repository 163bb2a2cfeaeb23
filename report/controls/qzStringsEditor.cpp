/*
 * Edits a list of texts as the lines of a QTextEdit and formats them from a tool bar.
 * TStringsProperty::Edit loads the strings, runs the dialog and writes them back only after OK.
 * Tool bar actions change the text mostly through ApplyCharFormat, and cursor moves lead to
 * SelectionChanged, which sets the buttons to the format found there. Actions are looked up by
 * their captions, so a caption changed in the constructor has to change in each lookup too. The
 * colour and font popups delete themselves when closed and are therefore held by QPointer.
 */
#include "qzStringsEditor.h"

#include "qzColorButton.h"

#include <QActionGroup>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Red is in the low byte: 0x0000FF is red and 0xFF0000 blue. The order is that of the drop-down,
// four to a row.
const int TStringsEditorForm::DropDownColors[16] = {
    0xFFFFFF, 0x000000, 0xC0C0C0, 0x808080, 0x0000FF, 0x000080, 0x00FFFF, 0x008080,
    0x00FF00, 0x008000, 0xFFFF00, 0x808000, 0xFF0000, 0x800000, 0xFF00FF, 0x800080};

TPropertyAttributes TStringsProperty::GetAttributes() const {
    // Read-only as text, because GetValue shows just the type's name in brackets; the strings
    // change through Edit.
    return {paDialog, paMultiSelect, paReadOnly};
}

QString TStringsProperty::GetValue() const {
    return QLatin1Char('(') + QString::fromLatin1(GetPropType().Name) + QLatin1Char(')');
}

void TStringsProperty::Edit() {
    TStringsEditorForm form;
    // Lines returns plain text, so formatting would be lost when the property is set.
    form.ToolBar->hide();
    form.SetLines(GetVarValueAt(0).toStringList());
    if (form.exec() == QDialog::Accepted)
        SetVarValue(form.Lines());
}

TStringsEditorForm::TStringsEditorForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Edit strings"));
    ToolBar = new QToolBar(this);
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setAcceptRichText(true);

    auto add = [this](const QString& text, bool checkable, std::function<void(bool)> run) {
        QAction* a = ToolBar->addAction(text);
        a->setCheckable(checkable);
        // triggered comes from the user's click and not from setChecked, so SelectionChanged can
        // update the buttons without formatting the text again.
        connect(a, &QAction::triggered, this, std::move(run));
        return a;
    };
    add(QStringLiteral("Font name"), false, [this](bool) { ShowFontList(true); });
    add(QStringLiteral("Font size"), false, [this](bool) { ShowFontList(false); });
    add(QStringLiteral("Bold"), true, [this](bool on) {
        ApplyCharFormat(
            [on](QTextCharFormat& f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    });
    add(QStringLiteral("Italic"), true,
        [this](bool on) { ApplyCharFormat([on](QTextCharFormat& f) { f.setFontItalic(on); }); });
    add(QStringLiteral("Underline"), true,
        [this](bool on) { ApplyCharFormat([on](QTextCharFormat& f) { f.setFontUnderline(on); }); });
    // An action group is exclusive by default, so checking one alignment unchecks the others.
    auto* alignments = new QActionGroup(this);
    // tags as the paragraph alignments: 0 left, 2 centre, 1 right
    const struct {
        const char* Text;
        Qt::Alignment Align;
    } aligns[] = {{"Align left", Qt::AlignLeft},
                  {"Center", Qt::AlignHCenter},
                  {"Align right", Qt::AlignRight}};
    for (const auto& a : aligns) {
        // Copied for the lambda, which outlives the aligns array.
        const Qt::Alignment align = a.Align;
        alignments->addAction(add(QLatin1String(a.Text), true,
                                  [this, align](bool) { RichEdit1->setAlignment(align); }));
    }
    add(QStringLiteral("Bullets"), true, [this](bool on) {
        QTextCursor c = RichEdit1->textCursor();
        if (on) {
            c.createList(QTextListFormat::ListDisc);
        } else if (QTextList* list = c.currentList()) {
            // Qt passes the list's indent on to a block that leaves it, so the indent is set to 0
            // afterwards. The format is read after the removal, so that it no longer refers to the
            // list.
            list->remove(c.block());
            QTextBlockFormat f = c.blockFormat();
            f.setIndent(0);
            c.setBlockFormat(f);
        }
    });
    add(QStringLiteral("Font color"), false, [this](bool) { ShowColorDropDown(); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ToolBar);
    layout->addWidget(RichEdit1);
    layout->addWidget(buttons);
    resize(420, 300);

    // Connected after all actions exist, because SelectionChanged uses the results of Action
    // without a null check.
    connect(RichEdit1, &QTextEdit::cursorPositionChanged, this,
            &TStringsEditorForm::SelectionChanged);
    // Draws the first picture for "Font color", black as for text without a colour of its own.
    SetSelectedColor(0);
}

QStringList TStringsEditorForm::Lines() const {
    const QString text = RichEdit1->toPlainText();
    // Splitting an empty text would give one empty string, so an empty box is turned into an empty
    // list here.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TStringsEditorForm::SetLines(const QStringList& lines) {
    RichEdit1->setPlainText(lines.join(QLatin1Char('\n')));
}

QAction* TStringsEditorForm::Action(const QString& text) const {
    for (QAction* a : ToolBar->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

QWidget* TStringsEditorForm::ButtonOf(QAction* action) const {
    return ToolBar->widgetForAction(action);
}

void TStringsEditorForm::ApplyCharFormat(const std::function<void(QTextCharFormat&)>& change) {
    // Starts without any property, so the merge changes only what the callback sets: making a
    // selection bold keeps its different sizes and colours.
    QTextCharFormat f;
    change(f);
    QTextCursor c = RichEdit1->textCursor();
    c.mergeCharFormat(f);
    // Also sets the format at the cursor, so that text typed next takes it when nothing is
    // selected.
    RichEdit1->mergeCurrentCharFormat(f);
}

void TStringsEditorForm::SelectionChanged() {
    const QTextCharFormat f = RichEdit1->currentCharFormat();
    // Weights heavier than bold light the button too.
    Action(QStringLiteral("Bold"))->setChecked(f.fontWeight() >= QFont::Bold);
    Action(QStringLiteral("Italic"))->setChecked(f.fontItalic());
    Action(QStringLiteral("Underline"))->setChecked(f.fontUnderline());
    Action(QStringLiteral("Bullets"))->setChecked(RichEdit1->textCursor().currentList() != nullptr);
    const Qt::Alignment a = RichEdit1->alignment();
    Action(QStringLiteral("Align left"))->setChecked(a & Qt::AlignLeft);
    Action(QStringLiteral("Center"))->setChecked(a & Qt::AlignHCenter);
    Action(QStringLiteral("Align right"))->setChecked(a & Qt::AlignRight);
    const QColor c = f.foreground().color();
    // Packs the colour with red lowest: red 255, green 128, blue 0 gives 0x0080FF. Text without
    // its own foreground counts as 0, black.
    SetSelectedColor(f.hasProperty(QTextFormat::ForegroundBrush)
                         ? c.red() | c.green() << 8 | c.blue() << 16
                         : 0);
}

// Changes only the remembered colour and the picture, never the text, so SelectionChanged can call
// it on each cursor move.
void TStringsEditorForm::SetSelectedColor(int color) {
    m_selectedColor = color;
    // the action's picture: a letter with a bar of the selected colour across its bottom
    QImage picture(16, 16, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is cleared before drawing.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("A"));
    p.fillRect(QRect(1, 12, 14, 4), ColorToQColor(color));
    // Painting has to end before the image is copied and turned into an icon.
    p.end();
    m_colorPicture = picture;
    if (QAction* a = Action(QStringLiteral("Font color")))
        a->setIcon(QIcon(QPixmap::fromImage(picture)));
}

void TStringsEditorForm::ShowColorDropDown() {
    if (m_colorDropDown && m_colorDropDown->isVisible())
        return;
    // A closed popup is deleted only when control returns to the event loop, so a hidden one may
    // still exist here. Deleting nullptr does nothing.
    delete m_colorDropDown;
    m_colorDropDown = new QFrame(this, Qt::Popup);
    m_colorDropDown->setAttribute(Qt::WA_DeleteOnClose);
    m_colorDropDown->setFrameShape(QFrame::Box);
    auto* grid = new QGridLayout(m_colorDropDown);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(0);
    for (int i = 0; i < 16; ++i) {
        auto* b = new TqzDropDownButton(m_colorDropDown);
        b->setFixedSize(20, 20);
        b->SetColor(DropDownColors[i]);
        b->OnClick = [this](TqzDropDownButton& button) {
            const int color = button.Color();
            SetSelectedColor(color);
            ApplyCharFormat([color](QTextCharFormat& f) { f.setForeground(ColorToQColor(color)); });
            // close only schedules the deletion, so the button whose handler is running stays
            // alive until it returns.
            m_colorDropDown->close();
        };
        // Fills row by row: index 6 lands in row 1, column 2.
        grid->addWidget(b, i / 4, i % 4);
    }
    QWidget* anchor = ButtonOf(Action(QStringLiteral("Font color")));
    // The popup's corner goes to the button's lower left, or to the form's top left when there is
    // no button.
    const QPoint at =
        anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : mapToGlobal(QPoint(0, 0));
    m_colorDropDown->move(at);
    m_colorDropDown->show();
}

void TStringsEditorForm::ShowFontList(bool names) {
    delete m_fontList;
    // Remembered for ApplyFontListItem, which sees only a row and has to know whether its text is
    // a family or a size.
    m_fontListNames = names;
    m_fontList = new QListWidget(this);
    m_fontList->setWindowFlags(Qt::Popup);
    m_fontList->setAttribute(Qt::WA_DeleteOnClose);
    m_fontList->setFrameShape(QFrame::NoFrame);
    if (names) {
        QStringList families = QFontDatabase::families();
        families.sort(Qt::CaseInsensitive);
        m_fontList->addItems(families);
    } else {
        m_fontList->addItems(
            {"8", "9", "10", "11", "12", "14", "16", "20", "24", "36", "48", "72"});
    }
    // Lets eventFilter take Return and the page keys before the list handles them.
    m_fontList->installEventFilter(this);
    connect(m_fontList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ApplyFontListItem(m_fontList->row(item)); });
    QWidget* anchor =
        ButtonOf(Action(names ? QStringLiteral("Font name") : QStringLiteral("Font size")));
    const QPoint at =
        anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : mapToGlobal(QPoint(0, 0));
    // Half the form's width for names, a sixth for sizes: 210 and 70 pixels at a width of 420.
    m_fontList->setGeometry(QRect(at, QSize(width() / (names ? 2 : 6), 200)));
    m_fontList->show();
}

void TStringsEditorForm::ApplyFontListItem(int row) {
    // currentRow is -1 when no row is current, so Return can arrive here without an item.
    if (!m_fontList || row < 0 || row >= m_fontList->count())
        return;
    // Copied before the list is closed, along with the kind of list.
    const QString text = m_fontList->item(row)->text();
    const bool names = m_fontListNames;
    ApplyCharFormat([&](QTextCharFormat& f) {
        if (names)
            f.setFontFamilies({text});
        else
            f.setFontPointSize(text.toInt());
    });
    m_fontList->close();
    // Gives the focus back to the text, so typing goes on in the chosen font.
    RichEdit1->setFocus();
}

bool TStringsEditorForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_fontList && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ApplyFontListItem(m_fontList->currentRow());
            return true;
        }
        if (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) {
            // a page is the rows in view less one, and stops at the ends
            const int rowHeight = std::max(1, m_fontList->sizeHintForRow(0));
            // With 200 pixels in view and rows of 17, 11 rows fit and a page is 10. Page Up from
            // row 3 gives -7, which is clamped to 0.
            const int page = std::max(1, m_fontList->viewport()->height() / rowHeight - 1);
            const int row =
                m_fontList->currentRow() + (key->key() == Qt::Key_PageUp ? -page : page);
            m_fontList->setCurrentRow(std::clamp(row, 0, m_fontList->count() - 1));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
