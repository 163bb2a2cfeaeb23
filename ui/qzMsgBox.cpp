/*
 * Builds a fixed-width message box by hand, without layouts, and runs it modally in the main
 * thread. The constructor creates every control hidden or empty; the setters then choose buttons,
 * picture and text. The first show event translates the captions, measures the text, sets the
 * final height and centres the window, so the content must be set before then. Buttons, Escape and
 * single letters all end in done() with an mr value, which exec() returns.
 */
#include "qzMsgBox.h"

#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "core/qzTranslate.h"
#include "qzWindowUtils.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtMath>

bool MsgBoxGlyphs = true;
// A second name for the same variable: setting either one changes both.
bool& MsgBoxButtonGlyphs = MsgBoxGlyphs;

namespace {

// Designed sizes, in pixels at 96 dots per inch.
constexpr int FormWidth = 553;
constexpr int FormHeight = 118;
constexpr int ButtonPanelHeight = 45;
constexpr int BevelHeight = 3;
constexpr int TextLeft = 53;
constexpr int TextTop = 20;
constexpr int TextWidth = 474;
constexpr int ButtonWidth = 97;
constexpr int ButtonHeight = 28;
// Left edges of four slots, 6 pixels apart: the first ends at 131 + 97 = 228 and the next starts
// at 234. The last ends at 537, 16 short of the form's width.
constexpr int ButtonX[4] = {131, 234, 337, 440};

QFont PixelFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TqzMessageBox::TqzMessageBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("qzMessageBox"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(PixelFont(QStringLiteral("MS Shell Dlg 2"), 14));
    // The box is still hidden, so Qt holds the resize event back until it is shown; resizeEvent
    // uses the panels created below.
    setFixedSize(FormWidth, FormHeight);

    m_panel1 = new QWidget(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    // Both arrays follow the order of TMsgBoxImages, because SetImages picks a label by the enum's
    // number.
    const char* imageNames[4] = {"imgQuestion", "imgWarning", "imgError", "imgInfo"};
    const QStyle::StandardPixmap pixmaps[4] = {
        QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
        QStyle::SP_MessageBoxInformation};
    for (int i = 0; i < 4; ++i) {
        m_images4[i] = new QLabel(m_panel1);
        m_images4[i]->setObjectName(QLatin1String(imageNames[i]));
        m_images4[i]->setGeometry(10, 16, 32, 32);
        m_images4[i]->setPixmap(style()->standardIcon(pixmaps[i]).pixmap(32, 32));
        m_images4[i]->hide();
    }

    // The label measures the text; the borderless memo shows it so that it can be copied.
    m_lblText = new QLabel(m_panel1);
    m_lblText->setObjectName(QStringLiteral("lblText"));
    m_lblText->setFont(PixelFont(QStringLiteral("Tahoma"), 15));
    m_lblText->setWordWrap(true);
    m_lblText->setTextFormat(Qt::PlainText);
    m_lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblText->setGeometry(TextLeft, TextTop, TextWidth, 16);
    m_lblText->hide();

    m_eText = new QPlainTextEdit(m_panel1);
    m_eText->setObjectName(QStringLiteral("eText"));
    m_eText->setReadOnly(true);
    m_eText->setFrameShape(QFrame::NoFrame);
    m_eText->setFont(m_lblText->font());
    m_eText->document()->setDocumentMargin(0);
    m_eText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_eText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_eText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette palette = m_eText->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    m_eText->setPalette(palette);
    m_eText->setGeometry(m_lblText->x(), TextTop, m_lblText->width(), 16);

    m_bevel = new QFrame(this);
    m_bevel->setObjectName(QStringLiteral("Bevel1"));
    m_bevel->setFrameShape(QFrame::HLine);
    m_bevel->setFrameShadow(QFrame::Sunken);

    m_panel2 = new QWidget(this);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    for (int i = 0; i < 4; ++i) {
        m_btn[i] = new QPushButton(m_panel2);
        m_btn[i]->setObjectName(QStringLiteral("btn%1").arg(i + 1));
        m_btn[i]->setGeometry(ButtonX[i], 8, ButtonWidth, ButtonHeight);
        // With auto-default on, whichever button has the focus would become the one Enter presses;
        // off, that stays with the button marked in SetupButton.
        m_btn[i]->setAutoDefault(false);
        m_btn[i]->hide();
    }
    m_btnHelp = new QPushButton(m_panel2);
    m_btnHelp->setObjectName(QStringLiteral("btnHelp"));
    m_btnHelp->setGeometry(ButtonX[0], 8, ButtonWidth, ButtonHeight);
    m_btnHelp->setAutoDefault(false);
    m_btnHelp->hide();

    m_checkBox = new QCheckBox(m_panel2);
    m_checkBox->setObjectName(QStringLiteral("CheckBox"));
    m_checkBox->setGeometry(8, 16, 241, 17);
    m_checkBox->hide();
    // clicked is emitted for the user's clicks, not for setChecked(), so a caller can preset the
    // box without running OnCheck.
    connect(m_checkBox, &QCheckBox::clicked, this, [this]() {
        if (OnCheck)
            OnCheck(this);
    });

    m_lblTimer = new QLabel(m_panel2);
    m_lblTimer->setObjectName(QStringLiteral("lblTimer"));
    m_lblTimer->setGeometry(8, 16, 241, 17);
    m_lblTimer->hide();

    SetButtons(mbbOK);
    SetImages(mbiInfo);
}

TqzMessageBox::~TqzMessageBox() = default;

// The numbers are slots from left to right, not roles: the lone OK button of mbbOK is Button(4).
QPushButton* TqzMessageBox::Button(int index) const {
    if (index == 0)
        return m_btnHelp;
    return index >= 1 && index <= 4 ? m_btn[index - 1] : nullptr;
}

// Gives a slot its caption, picture and result for one role. The three tables are indexed by
// TRole, so a new role needs an entry in each, in the enum's order.
void TqzMessageBox::SetupButton(QPushButton* button, TRole role) {
    static const char* const captions[] = {"&OK", "&Cancel", "&Yes", "&No", "&All", "&Help"};
    static const QStyle::StandardPixmap glyphs[] = {
        QStyle::SP_DialogOkButton, QStyle::SP_DialogCancelButton, QStyle::SP_DialogYesButton,
        QStyle::SP_DialogNoButton, QStyle::SP_DialogApplyButton,  QStyle::SP_DialogHelpButton};
    static const int results[] = {mrOk, mrCancel, mrYes, mrNo, mrAll, mrNone};
    const int r = int(role);
    button->setText(QLatin1String(captions[r]));
    button->setIcon(MsgBoxGlyphs ? style()->standardIcon(glyphs[r]) : QIcon());
    // Slots are reused: the constructor makes the last one OK, and a later SetButtons may make it
    // Cancel. Without dropping the old connection, one click would call done() for both roles.
    button->disconnect(this);
    // Help gets no connection here, so pressing it does not close the box.
    if (role != TRole::Help) {
        const int result = results[r];
        connect(button, &QPushButton::clicked, this, [this, result]() { done(result); });
    }
    // OK and Yes answer Enter; Cancel and No answer Escape.
    button->setDefault(role == TRole::OK || role == TRole::Yes);
    // The last call wins: in a Yes/No/Cancel box No is set up first and Cancel then replaces it as
    // the answer to Escape.
    if (role == TRole::Cancel || role == TRole::No)
        m_escapeButton = button;
    button->show();
}

// Clears all slots, then fills them from the right, so a short set sits at the right edge: OK and
// Cancel take slots 3 and 4. May be called again to change the set.
void TqzMessageBox::SetButtons(TMsgBoxButtons buttons) {
    m_buttons = buttons;
    m_escapeButton = nullptr;
    for (QPushButton* b : m_btn) {
        b->hide();
        b->setDefault(false);
    }
    switch (buttons) {
    case mbbOK:
        SetupButton(m_btn[3], TRole::OK);
        // With nothing to cancel, Escape presses OK and returns mrOk, while the window's close
        // button returns mrCancel.
        m_escapeButton = m_btn[3];
        break;
    case mbbOKCancel:
        SetupButton(m_btn[2], TRole::OK);
        SetupButton(m_btn[3], TRole::Cancel);
        break;
    case mbbYesNo:
        SetupButton(m_btn[2], TRole::Yes);
        SetupButton(m_btn[3], TRole::No);
        break;
    case mbbYesNoCancel:
        SetupButton(m_btn[1], TRole::Yes);
        SetupButton(m_btn[2], TRole::No);
        SetupButton(m_btn[3], TRole::Cancel);
        break;
    case mbbYesNoCancelAll:
        SetupButton(m_btn[0], TRole::Yes);
        SetupButton(m_btn[1], TRole::No);
        SetupButton(m_btn[2], TRole::Cancel);
        SetupButton(m_btn[3], TRole::All);
        break;
    }
}

void TqzMessageBox::SetImages(TMsgBoxImages images) {
    m_images = images;
    for (int i = 0; i < 4; ++i)
        m_images4[i]->setVisible(i == int(images));
}

// Replaces any running countdown; zero or less just stops it. Counting starts with this call, not
// when the box is shown.
void TqzMessageBox::SetTimer(int milliseconds) {
    delete m_timer;
    m_timer = nullptr;
    m_timerRemaining = milliseconds;
    if (milliseconds <= 0)
        return;
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TqzMessageBox::TimerTick);
    m_lblTimer->setText(QStringLiteral("%1 s").arg(m_timerRemaining / 1000));
    m_lblTimer->show();
    m_timer->start();
}

void TqzMessageBox::TimerTick() {
    // Time is taken off in whole seconds, so a part of a second is rounded up: 2500 goes to 1500,
    // 500 and -500, and OnTimer fires after the third tick. The label meanwhile reads 2, 1, 0 and
    // 0.
    m_timerRemaining -= 1000;
    m_lblTimer->setText(QStringLiteral("%1 s").arg(m_timerRemaining / 1000));
    if (m_timerRemaining > 0) {
        m_timer->start();
        return;
    }
    if (OnTimer)
        OnTimer(this);
}

void TqzMessageBox::showEvent(QShowEvent* event) {
    // The preparation runs once per box, so a text or help context set after the first show is not
    // laid out, even if the box is hidden and shown again.
    if (!m_prepared) {
        m_prepared = true;
        if (m_helpContext != 0) {
            SetupButton(m_btnHelp, TRole::Help);
            // At x = 8 the Help button ends at 105, left of the first slot at 131, so it fits
            // beside all four answers.
            m_btnHelp->move(8, 8);
        }
        // Translated before the text is placed, so the message itself is never translated.
        TranslateForm(this);
        LayOutText();
        // Centred after LayOutText, which may have made the window taller.
        CenterWindow(this);
        for (QPushButton* b : m_btn)
            if (b->isVisible() && b->isDefault())
                b->setFocus();
    }
    QDialog::showEvent(event);
}

// Finds one height for label and memo in steps: the label's estimate, then the memo's own lines if
// they need more, then small additions while the memo can still scroll. The result is cut to the
// screen limit, and the window grows to fit it.
void TqzMessageBox::LayOutText() {
    m_lblText->setText(m_text);
    // A negative height means the label has no width-dependent answer; its size hint then serves.
    int height = m_lblText->heightForWidth(m_lblText->width());
    if (height < 0)
        height = m_lblText->sizeHint().height();
    m_lblText->resize(m_lblText->width(), height);
    m_eText->setPlainText(m_text);
    m_eText->resize(m_eText->width(), height);

    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Two thirds of the screen, divided first in whole numbers: 1080 gives 720. With no screen the
    // label's height is itself the limit.
    const int maxHeight = screen ? screen->geometry().height() / 3 * 2 : height;
    // The memo spaces its lines wider than the label does: it takes the height its own lines
    // need, so that no line of a long text is left out of sight.
    const QTextDocument* document = m_eText->document();
    qreal memoHeight = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        memoHeight += document->documentLayout()->blockBoundingRect(block).height();
    if (qCeil(memoHeight) > height) {
        height = qCeil(memoHeight);
        m_lblText->resize(m_lblText->width(), height);
        m_eText->resize(m_eText->width(), height);
    }
    // The memo's scroll range counts whole lines: a last line short of a pixel or two still
    // counts as out of sight.
    for (int i = 0; i < 16 && height < maxHeight && m_eText->verticalScrollBar()->maximum() > 0;
         ++i) {
        // Sixteen steps add at most 32 pixels; the cut below takes back a pixel that overshoots
        // the limit.
        height += 2;
        m_lblText->resize(m_lblText->width(), height);
        m_eText->resize(m_eText->width(), height);
    }
    if (height > maxHeight) {
        height = maxHeight;
        m_lblText->resize(m_lblText->width(), height);
        m_eText->resize(m_eText->width(), height);
        m_eText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    m_eText->verticalScrollBar()->setValue(0); // the text starts at its first line
    // The 50 covers the 20 above the text, the 3 of the bevel and 27 below the text. A height of
    // 100 needs 195; up to 23 fits the designed 118, and the window is not made smaller than that.
    const int needed = ButtonPanelHeight + height + 50;
    if (this->height() < needed)
        setFixedHeight(needed);
}

// Stacks the three parts from the bottom up. At a height of 118 the button panel starts at 73, the
// bevel at 70, and the text panel fills the 70 above.
void TqzMessageBox::resizeEvent(QResizeEvent* event) {
    const int w = width();
    const int h = height();
    m_panel2->setGeometry(0, h - ButtonPanelHeight, w, ButtonPanelHeight);
    m_bevel->setGeometry(0, h - ButtonPanelHeight - BevelHeight, w, BevelHeight);
    m_panel1->setGeometry(0, 0, w, h - ButtonPanelHeight - BevelHeight);
    QDialog::resizeEvent(event);
}

void TqzMessageBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Going through click() returns that button's own result, such as mrNo in a Yes/No box. A
        // disabled button ignores click(), so disabling it also blocks Escape.
        if (m_escapeButton)
            m_escapeButton->click();
        else
            done(mrCancel);
        return;
    }
    // As in the desktop's own message boxes, the underlined letter alone answers too.
    if (event->modifiers() == Qt::NoModifier && event->key() >= Qt::Key_A &&
        event->key() <= Qt::Key_Z) {
        // The letter is compared with the caption as it now stands, so a translated caption brings
        // its own letter. Hidden slots may keep an old caption and must be skipped.
        const QChar letter = QChar(u'a' + (event->key() - Qt::Key_A));
        for (QPushButton* b : m_btn) {
            const QString text = b->text();
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            if (b->isVisible() && amp >= 0 && amp + 1 < text.size() &&
                text.at(amp + 1).toLower() == letter) {
                b->click();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

// The window's close button.
void TqzMessageBox::reject() {
    // The base class would end with QDialog::Rejected, while callers of exec() expect an mr value.
    done(mrCancel);
}

// The setters can run in any order, since nothing is laid out until the box is first shown.
std::unique_ptr<TqzMessageBox> CreateMessageBox(const QString& text, const QString& caption,
                                                TMsgBoxButtons buttons, TMsgBoxImages images) {
    auto box = std::make_unique<TqzMessageBox>();
    box->setWindowTitle(caption);
    box->SetText(text);
    box->SetButtons(buttons);
    box->SetImages(images);
    return box;
}

int MessageBoxShow(const QString& text, const QString& caption, TMsgBoxButtons buttons,
                   TMsgBoxImages images) {
    int result = mrNone;
    // The box is created, run and destroyed inside the lambda, because Qt widgets may be used in
    // the main thread alone.
    RunInMainThread([&]() {
        std::unique_ptr<TqzMessageBox> box = CreateMessageBox(text, caption, buttons, images);
        result = box->exec();
    });
    return result;
}
