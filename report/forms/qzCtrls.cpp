/*
 * Custom-painted controls: a bevelled panel, a label with selectable text, a splitter that can
 * collapse its neighbour, and a check box and radio group that keep their state in an ini file.
 * The panel and splitter share Frame3D, which shrinks the rectangle it is given so that later
 * drawing stays inside the frame. The label turns mouse positions into a character range with
 * SelectLabelText and paints that range over its normal text. The splitter stores no pointer to
 * the control it sizes but looks it up by position each time, so the two must stay adjacent.
 */
#include "qzCtrls.h"

#include "core/qzIniUtils.h"
#include "core/qzInteraction.h"

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString SettingsSection = QStringLiteral("MainSettings");

QColor BevelColor(TBevelCut cut, const QWidget* w) {
    switch (cut) {
    case bvLowered:
        return w->palette().color(QPalette::Dark);
    case bvRaised:
        return w->palette().color(QPalette::Light);
    // Without a bevel the line takes the window colour and blends into the background.
    default:
        return w->palette().color(QPalette::Window);
    }
}

// A 3D frame of width pixels: lowered is dark at the top left, raised the other way round.
void Frame3D(QPainter& p, QRect& r, TBevelCut cut, int width, const QWidget* w) {
    // r is changed for the caller: each ring takes one pixel off every side, so a width of 2 turns
    // 100 x 50 into 96 x 46. Without a bevel r stays as it is.
    if (cut == bvNone)
        return;
    const QColor dark = w->palette().color(QPalette::Dark);
    const QColor light = w->palette().color(QPalette::Light);
    const QColor topLeft = cut == bvLowered ? dark : light;
    const QColor bottomRight = cut == bvLowered ? light : dark;
    for (int i = 0; i < width; ++i) {
        p.setPen(topLeft);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(bottomRight);
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        r.adjust(1, 1, -1, -1);
    }
}

// Enter moves on: to the chosen control, else to the next one in tab order.
bool MoveOnWithEnter(QWidget* self, QWidget* next, QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if (next)
        next->setFocus(Qt::TabFocusReason);
    else if (QWidget* w = self->nextInFocusChain())
        w->setFocus(Qt::TabFocusReason);
    // True tells the caller that the key is used up and must not reach the base class.
    return true;
}

} // namespace

IqzEditor::~IqzEditor() = default;

// ---------------------------------------------------------------- panel

TqzPanel::TqzPanel(QWidget* parent) : QFrame(parent) {
    setAutoFillBackground(false);
}

void TqzPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    // The order matters, since each step narrows r: outer bevel, border, inner bevel, and then the
    // fill and caption in what is left.
    Frame3D(p, r, BevelOuter, BevelWidth, this);
    for (int i = 0; i < BorderWidth; ++i) {
        p.setPen(palette().color(QPalette::Window));
        // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height,
        // hence the -1.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    Frame3D(p, r, BevelInner, BevelWidth, this);
    p.fillRect(r, palette().color(QPalette::Window));
    if (!Caption.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, int(Alignment | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextExpandTabs,
                   Caption);
    }
}

// ---------------------------------------------------------------- label

TLabelSelection SelectLabelText(const QString& text, int x1, int x2,
                                const std::function<int(int)>& width) {
    // width(n) is the width of the first n characters. With characters 10 wide and a drag from 12
    // to 25 over "abcd", the start is character 1 (20 > 12) at P1 = 10 and the end is 3 (30 > 25)
    // at P2 = 30, so "bc" is selected. A character touched by either end counts as a whole.
    TLabelSelection s;
    if (x1 == x2 || text.isEmpty())
        return s;
    // The drag may run in either direction.
    const int left = qMin(x1, x2);
    const int right = qMax(x1, x2);
    const int n = int(text.size());
    // A drag that lies wholly past the text keeps Start at n, and with End also n the selection is
    // empty.
    s.Start = n;
    for (int i = 0; i < n; ++i)
        if (width(i + 1) > left) {
            s.Start = i;
            s.P1 = width(i);
            break;
        }
    // Stands when the drag ends past the last character: the selection then runs to the end of the
    // text.
    s.End = n;
    s.P2 = width(n);
    for (int i = s.Start; i < n; ++i)
        if (width(i + 1) > right) {
            s.End = i + 1;
            s.P2 = width(i + 1);
            break;
        }
    return s;
}

TqzLabel::TqzLabel(QWidget* parent) : QLabel(parent) {
    if (parent)
        setFont(parent->font());
}

void TqzLabel::SetSelectedText(const QString& value) {
    if (!CanSelectText || value == m_selectedText)
        return;
    m_selectedText = value;
    update();
}

void TqzLabel::AdjustToText() {
    // The large rectangle keeps the label's present size from limiting the measurement.
    const QRect r = fontMetrics().boundingRect(
        QRect(0, 0, 10000, 10000), Qt::TextExpandTabs | (wordWrap() ? Qt::TextWordWrap : 0),
        text());
    int w = r.width();
    int h = r.height();
    // One side line or both add the same 4 pixels. Text 50 wide with a left line and a BorderWidth
    // of 1 gives 50 + 4 + 2 = 56.
    if (Border & (lbLeft | lbRight))
        w += 4;
    if (Border & (lbTop | lbBottom))
        h += 4;
    resize(w + 2 * BorderWidth, h + 2 * BorderWidth);
}

void TqzLabel::CopyToClipboard() {
    // With nothing selected the whole text is copied.
    Interaction().SetClipboardText(m_selectedText.isEmpty() ? text() : m_selectedText);
}

void TqzLabel::paintEvent(QPaintEvent* event) {
    // The text stands inside the borders.
    const int l = (Border & lbLeft ? 2 : 0) + BorderWidth;
    const int t = (Border & lbTop ? 2 : 0) + BorderWidth;
    const int r = (Border & lbRight ? 2 : 0) + BorderWidth;
    const int b = (Border & lbBottom ? 2 : 0) + BorderWidth;
    // Set before the base class paints, so that the text keeps clear of the lines. Select and the
    // highlight below measure from the same contents rectangle.
    setContentsMargins(l, t, r, b);
    QLabel::paintEvent(event);
    QPainter p(this);
    if (CanSelectText && !m_selectedText.isEmpty()) {
        const QRect area = contentsRect();
        const int h = fontMetrics().height();
        // Finds the text line's top from the vertical alignment, so that the highlight covers the
        // text already painted.
        int y = area.top();
        if (alignment() & Qt::AlignVCenter)
            y += (area.height() - h) / 2;
        else if (alignment() & Qt::AlignBottom)
            y += area.height() - h;
        const QRect sel(area.left() + m_p1, y, m_p2 - m_p1, h);
        p.fillRect(sel, palette().color(QPalette::Highlight));
        p.setPen(Qt::white);
        p.drawText(sel, Qt::AlignLeft | Qt::AlignVCenter, m_selectedText);
    }
    const int w = width();
    const int hgt = height();
    const QColor outer = BevelColor(BevelOuter, this);
    const QColor inner = BevelColor(BevelInner, this);
    // Each side is two lines, the outer colour on the edge and the inner one pixel further in.
    // They fill the 2 pixels that the margins above reserve.
    auto twoLines = [&](QLine a, QLine b) {
        p.setPen(outer);
        p.drawLine(a);
        p.setPen(inner);
        p.drawLine(b);
    };
    if (Border & lbLeft)
        twoLines(QLine(0, 0, 0, hgt - 1), QLine(1, 0, 1, hgt - 1));
    if (Border & lbTop)
        twoLines(QLine(0, 0, w - 1, 0), QLine(0, 1, w - 1, 1));
    if (Border & lbRight)
        twoLines(QLine(w - 1, 0, w - 1, hgt - 1), QLine(w - 2, 0, w - 2, hgt - 1));
    if (Border & lbBottom)
        twoLines(QLine(0, hgt - 1, w - 1, hgt - 1), QLine(0, hgt - 2, w - 1, hgt - 2));
}

void TqzLabel::Select(int x) {
    const QFontMetrics metrics = fontMetrics();
    // Selection works on the first line of the text only.
    const QString line = text().section(QLatin1Char('\n'), 0, 0);
    // Mouse positions count from the widget's edge but character widths from the text's start, so
    // the origin is taken off both ends of the drag.
    const int origin = contentsRect().left();
    const TLabelSelection s = SelectLabelText(line, m_x1 - origin, x - origin, [&](int n) {
        return metrics.horizontalAdvance(line.left(n));
    });
    m_p1 = s.P1;
    m_p2 = s.P2;
    SetSelectedText(line.mid(s.Start, s.End - s.Start));
}

void TqzLabel::mousePressEvent(QMouseEvent* event) {
    if (CanSelectText && event->button() == Qt::LeftButton) {
        // The press fixes one end of the selection and clears the old one. Moves and the release
        // supply the other end.
        m_x1 = int(event->position().x());
        SetSelectedText(QString());
    }
    QLabel::mousePressEvent(event);
}

void TqzLabel::mouseMoveEvent(QMouseEvent* event) {
    if (CanSelectText && (event->buttons() & Qt::LeftButton))
        Select(int(event->position().x()));
    QLabel::mouseMoveEvent(event);
}

void TqzLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (CanSelectText && event->button() == Qt::LeftButton)
        Select(int(event->position().x()));
    QLabel::mouseReleaseEvent(event);
}

void TqzLabel::contextMenuEvent(QContextMenuEvent* event) {
    TqzLabelMenu& menu = TqzLabelMenu::Shared();
    // One menu serves all these labels, so it must be told which label it acts for before it pops
    // up.
    menu.Control = this;
    menu.Menu()->popup(event->globalPos());
}

TqzLabelMenu::TqzLabelMenu() : m_menu(new QMenu) {
    QAction* copy = m_menu->addAction(QStringLiteral("Kopiraj"));
    copy->setData(1);
    connect(copy, &QAction::triggered, this, [this] {
        if (Control)
            Control->CopyToClipboard();
    });
}

TqzLabelMenu& TqzLabelMenu::Shared() {
    // Lives as long as the process; made on first use.
    static TqzLabelMenu* menu = new TqzLabelMenu;
    return *menu;
}

// ---------------------------------------------------------------- splitter

TqzSplitter::TqzSplitter(QWidget* parent) : QFrame(parent) {
    setCursor(Qt::ArrowCursor);
    setMouseTracking(true);
}

QWidget* TqzSplitter::ControlledControl() const {
    QWidget* parent = parentWidget();
    if (!parent)
        return nullptr;
    // The probe is a point just outside the bar on the side it is aligned to. A left-aligned bar
    // at x = 100 probes x = 99, a right-aligned one 6 wide at 100 probes 106. The first visible,
    // enabled sibling that holds the point is the controlled one.
    const QRect g = geometry();
    QPoint probe;
    switch (Align) {
    case alLeft:
        probe = QPoint(g.left() - 1, g.top());
        break;
    case alRight:
        probe = QPoint(g.left() + g.width(), g.top());
        break;
    case alTop:
        probe = QPoint(g.left(), g.top() - 1);
        break;
    case alBottom:
        probe = QPoint(g.left(), g.top() + g.height());
        break;
    }
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w == this || !w->isVisibleTo(parent) || !w->isEnabled())
            continue;
        QRect r = w->geometry();
        // A collapsed control still counts: one pixel towards the bar.
        if (r.width() == 0)
            r.setWidth(1);
        if (r.height() == 0)
            r.setHeight(1);
        // A left control collapsed at x = 0 has its bar at 0 too, so the probe is at -1. Moving
        // the one-pixel rectangle left puts it under the probe, and without this a closed control
        // could not be found and reopened.
        if (Align == alLeft && w->width() == 0)
            r.moveLeft(r.left() - 1);
        if (Align == alTop && w->height() == 0)
            r.moveTop(r.top() - 1);
        if (r.contains(probe))
            return w;
    }
    return nullptr;
}

QRect TqzSplitter::ButtonArea() const {
    // The button is 30 pixels long in the middle of the bar, with 2 pixels free at each long edge.
    // A bar 8 wide and 200 high has it at (2, 85), sized 4 x 30.
    if (Horizontal())
        return QRect(width() / 2 - 15, 2, 30, height() - 4);
    return QRect(2, height() / 2 - 15, width() - 4, 30);
}

void TqzSplitter::SetClosed(bool value) {
    QWidget* control = ControlledControl();
    // A request without a neighbouring control leaves the state as it was.
    if (value == m_closed || !control)
        return;
    if (value) {
        // Must be read before the control is collapsed, as reopening restores this size.
        m_savedSize = Horizontal() ? control->height() : control->width();
        if (Horizontal())
            control->resize(control->width(), 0);
        else
            control->resize(0, control->height());
    } else if (Horizontal()) {
        control->resize(control->width(), m_savedSize);
    } else {
        control->resize(m_savedSize, control->height());
    }
    // The bar follows the edge of what it sizes.
    if (Align == alLeft)
        move(control->geometry().right() + 1, y());
    else if (Align == alTop)
        move(x(), control->geometry().bottom() + 1);
    m_closed = value;
    update();
}

void TqzSplitter::mousePressEvent(QMouseEvent* event) {
    m_pressed = true;
    // A press on the button starts no drag, which leaves the click for the release to handle.
    if (!ButtonArea().contains(event->position().toPoint())) {
        if (QWidget* control = ControlledControl()) {
            m_dragging = true;
            // Global coordinates are used because the bar itself moves during the drag, which
            // would shift positions relative to it.
            m_dragStart = event->globalPosition().toPoint();
            m_startSize = Horizontal() ? control->height() : control->width();
        }
    }
    update();
}

void TqzSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return;
    QWidget* control = ControlledControl();
    if (!control)
        return;
    const QPoint delta = event->globalPosition().toPoint() - m_dragStart;
    // The size is worked out from the start of the drag, not from the last move, so steps do not
    // add up. From 200, a move of 30 to the right gives 230 for alLeft and 170 for alRight, whose
    // control lies on the other side.
    int size = m_startSize;
    switch (Align) {
    case alLeft:
        size += delta.x();
        break;
    case alRight:
        size -= delta.x();
        break;
    case alTop:
        size += delta.y();
        break;
    case alBottom:
        size -= delta.y();
        break;
    }
    // Dragging past the control's far edge stops at zero.
    size = qMax(0, size);
    if (Horizontal())
        control->resize(control->width(), size);
    else
        control->resize(size, control->height());
    if (Align == alLeft)
        move(control->geometry().right() + 1, y());
    else if (Align == alTop)
        move(x(), control->geometry().bottom() + 1);
}

void TqzSplitter::mouseReleaseEvent(QMouseEvent* event) {
    m_pressed = false;
    // The release ends a drag, or else toggles the control when the mouse is still over the
    // button. Leaving the button before letting go cancels the click.
    if (m_dragging) {
        m_dragging = false;
    } else if (ButtonArea().contains(event->position().toPoint()) && ControlledControl()) {
        SetClosed(!m_closed);
    }
    update();
}

void TqzSplitter::paintEvent(QPaintEvent* event) {
    if (!ShowGrip) {
        QFrame::paintEvent(event);
        return;
    }
    QPainter p(this);
    const QColor face = palette().color(QPalette::Button);
    p.fillRect(rect(), face);
    QRect r = rect();
    Frame3D(p, r, m_pressed ? bvLowered : bvRaised, 1, this);
    const QColor first = GripType == gtRaised ? Qt::white : Qt::gray;
    const QColor second = GripType == gtRaised ? Qt::gray : Qt::white;
    // Grip dots repeat every 4 pixels and stop short of the far edge. A bar 8 wide gets one
    // column, since 3 < 6 holds and 7 < 6 does not.
    for (int i = 0; 4 * i + 3 < width() - 2; ++i)
        for (int j = 0; 4 * j + 3 < height() - 2; ++j) {
            p.fillRect(4 * i + 2, 4 * j + 2, 2, 2, first);
            p.fillRect(4 * i + 3, 4 * j + 3, 2, 2, second);
        }
    // Clears the dots under the button before the arrow is drawn.
    p.fillRect(ButtonArea(), face);
    // The arrow points towards the control while open, away from it while closed.
    const int cx = width() / 2;
    const int cy = height() / 2;
    bool towards = !m_closed;
    QPolygon arrow;
    // Comparing the side with the state covers all four cases. A left-aligned bar points left
    // while open and right while closed, a right-aligned bar the opposite; up works the same way
    // for alTop.
    const bool left = (Align == alLeft) == towards;
    const bool up = (Align == alTop) == towards;
    if (!Horizontal())
        arrow =
            left ? QPolygon({QPoint(cx + 2, cy - 4), QPoint(cx - 2, cy), QPoint(cx + 2, cy + 4)})
                 : QPolygon({QPoint(cx - 2, cy - 4), QPoint(cx + 2, cy), QPoint(cx - 2, cy + 4)});
    else
        arrow = up ? QPolygon({QPoint(cx - 4, cy + 2), QPoint(cx, cy - 2), QPoint(cx + 4, cy + 2)})
                   : QPolygon({QPoint(cx - 4, cy - 2), QPoint(cx, cy + 2), QPoint(cx + 4, cy - 2)});
    p.setPen(Qt::NoPen);
    p.setBrush(underMouse() ? palette().color(QPalette::Highlight)
                            : palette().color(QPalette::Inactive, QPalette::Highlight));
    p.drawPolygon(arrow);
}

// ---------------------------------------------------------------- check box and radio group

TqzCheckBox::TqzCheckBox(QWidget* parent) : QCheckBox(parent) {}

void TqzCheckBox::SaveSettings(TqzIniFile& ini) {
    // The object name is the key, so controls that share an ini file need distinct names.
    ini.WriteString(SettingsSection, objectName(), isChecked() ? "1" : "0");
}

void TqzCheckBox::LoadSettings(const TqzIniFile& ini) {
    // The present state is the default, so a missing entry changes nothing.
    setChecked(ini.ReadInteger(SettingsSection, objectName(), isChecked() ? 1 : 0) != 0);
}

void TqzCheckBox::keyPressEvent(QKeyEvent* event) {
    if (!MoveOnWithEnter(this, NextControl, event))
        QCheckBox::keyPressEvent(event);
}

void TqzCheckBox::focusInEvent(QFocusEvent* event) {
    QPalette pal = palette();
    // The focused box is tinted through its Window colour, which shows only with the background
    // fill switched on below.
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    setPalette(pal);
    setAutoFillBackground(true);
    QCheckBox::focusInEvent(event);
}

void TqzCheckBox::focusOutEvent(QFocusEvent* event) {
    // An empty palette returns the control to its inherited colours, and also drops any palette
    // set on it directly.
    setPalette(QPalette());
    setAutoFillBackground(false);
    QCheckBox::focusOutEvent(event);
}

TqzRadioGroup::TqzRadioGroup(QWidget* parent) : QGroupBox(parent), m_group(new QButtonGroup(this)) {
    new QVBoxLayout(this);
}

void TqzRadioGroup::SetItems(const QStringList& items) {
    // buttons() returns a copy of the list, so buttons can be deleted while looping. A deleted
    // button leaves both the group and the layout.
    for (QAbstractButton* b : m_group->buttons())
        delete b;
    int id = 0;
    for (const QString& item : items) {
        auto* button = new QRadioButton(item, this);
        // Ids count from 0 in item order, which lets ItemIndex return the checked id directly.
        m_group->addButton(button, id++);
        layout()->addWidget(button);
    }
}

int TqzRadioGroup::ItemIndex() const {
    // Is -1 while no button is checked.
    return m_group->checkedId();
}

void TqzRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* b = m_group->button(index)) {
        b->setChecked(true);
        return;
    }
    // -1 (or an index past the items) leaves none chosen.
    m_group->setExclusive(false);
    // A checked button can be cleared only while the group is not exclusive, so that rule is
    // lifted around this loop.
    for (QAbstractButton* b : m_group->buttons())
        b->setChecked(false);
    m_group->setExclusive(true);
}

void TqzRadioGroup::SaveSettings(TqzIniFile& ini) {
    // No choice is stored as -1, which SetItemIndex turns back into no choice on loading.
    ini.WriteString(SettingsSection, objectName(), QString::number(ItemIndex()));
}

void TqzRadioGroup::LoadSettings(const TqzIniFile& ini) {
    SetItemIndex(ini.ReadInteger(SettingsSection, objectName(), ItemIndex()));
}
