/*
 * Draws a ruler with numbered long ticks, half ticks between them, a position hair and a tooltip
 * for the point under the mouse. TqzRulerScale does the arithmetic between units and pixels,
 * TqzRuler the drawing. The setters store their value and ask for a repaint, and paintEvent
 * recomputes the scale before drawing with it. Between a change and the next paint, conversions
 * therefore still use the old pixels per unit.
 */
#include "qzRuler.h"

#include "core/qzFormat.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {

int Round(double value) {
    return int(std::nearbyint(value));
}

} // namespace

// ---------------------------------------------------------------- the scale

void TqzRulerScale::SetRulerStart(int value) {
    // A start equal to the end is dropped silently. Moving a ruler from 0..10 to 10..20 therefore
    // needs the end set first, because a start of 10 would be refused while the end is still 10.
    if (value != m_end)
        m_start = value;
}

void TqzRulerScale::SetRulerEnd(int value) {
    if (value != m_start)
        m_end = value;
}

// Picks the smallest step whose width reaches reference pixels. With 200 pixels for 100 units and
// a reference of 30, steps 1, 2, 5 and 10 give 2, 4, 10 and 20 pixels; 20 gives 40 and is taken. A
// length of 100 then has 5 long units.
void TqzRulerScale::Compute(int extent, int reference) {
    const int total = TotalLength();
    m_pixPerUnit = total != 0 ? float(extent) / float(total) : 0.0f;
    m_longUnit = 1;
    // Steps 1, 2, 5 times a power of ten; a scale without pixels stops at once rather than
    // searching for ever.
    const int steps[] = {1, 2, 5};
    if (m_pixPerUnit > 0)
        for (int power = 1, i = 0; power < 1000000000 / 5; ++i) {
            // The loop's limit keeps this product inside a 32-bit int: the last power tried is
            // 100000000, times 5 at most.
            m_longUnit = steps[i % 3] * power;
            if (Round(m_longUnit * double(m_pixPerUnit)) >= reference)
                break;
            if (i % 3 == 2)
                power *= 10;
        }
    m_numberOfUnits = Length() / m_longUnit;
}

// n counts from the ruler's start, not from zero: at 2 pixels per unit and a start margin of 5, n
// = 10 lies at (5 + 10) * 2 = 30.
int TqzRulerScale::UnitToPix(double n) const {
    return Round((RulerStartMargin + n) * double(m_pixPerUnit));
}

double TqzRulerScale::PixToUnit(int n) const {
    if (m_pixPerUnit == 0)
        return 0;
    return (n + 1) / double(m_pixPerUnit) - RulerStartMargin;
}

// ---------------------------------------------------------------- the control

TqzRuler::TqzRuler(QWidget* parent) : QWidget(parent) {
    QFont f = font();
    f.setPointSize(6);
    setFont(f);
    // Qt no longer clears the background, so paintEvent or an OnDrawBackGround handler has to
    // cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would arrive only while a button is held and the hint would not
    // follow the pointer.
    setMouseTracking(true);
    resize(265, 33);
}

void TqzRuler::SetRulerStart(int value) {
    m_scale.SetRulerStart(value);
    update();
}

void TqzRuler::SetRulerEnd(int value) {
    m_scale.SetRulerEnd(value);
    update();
}

void TqzRuler::SetRulerStartMargin(int value) {
    if (value != m_scale.RulerStartMargin) {
        m_scale.RulerStartMargin = value;
        update();
    }
}

void TqzRuler::SetRulerEndMargin(int value) {
    if (value != m_scale.RulerEndMargin) {
        m_scale.RulerEndMargin = value;
        update();
    }
}

void TqzRuler::SetRulerType(TqzRulerType value) {
    if (value != m_type) {
        m_type = value;
        update();
    }
}

void TqzRuler::SetRulerAlignment(TqzRulerAlignment value) {
    if (value != m_alignment) {
        m_alignment = value;
        update();
    }
}

void TqzRuler::SetDrawPositionHair(bool value) {
    if (value != m_drawHair) {
        m_drawHair = value;
        update();
    }
}

void TqzRuler::SetHairColor(const QColor& value) {
    if (value != m_hairColor) {
        m_hairColor = value;
        if (m_drawHair)
            update();
    }
}

// A position sent while the hair is off or the ruler hidden is dropped, not kept for later.
void TqzRuler::SetHairPosition(int value) {
    if (!m_drawHair || !isVisible() || value == m_hairPosition)
        return;
    m_hairPosition = value;
    update();
}

// The reference is twice the width of the total length's text, or twice the text height on a
// vertical ruler, which leaves room between neighbouring labels.
void TqzRuler::UpdateScale() {
    const QFontMetrics metrics(font());
    const QString total = QString::number(m_scale.TotalLength());
    const int reference =
        2 * (m_type == rtHoriz ? metrics.horizontalAdvance(total) : metrics.height());
    m_scale.Compute(m_type == rtHoriz ? width() : height(), reference);
}

QString TqzRuler::PositionHint(QPoint point) const {
    return FormatFloat(QStringLiteral("#.00"),
                       m_scale.PixToUnit(m_type == rtHoriz ? point.x() : point.y()));
}

void TqzRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Pen);
    p.setBrush(Brush);
    p.setFont(font());
    if (OnDrawBackGround)
        OnDrawBackGround(this, p);
    else
        p.fillRect(rect(), Brush);
    UpdateScale();
    p.setBrush(Qt::NoBrush);
    const QFontMetrics metrics(font());
    const int w = width();
    const int h = height();
    const bool down = m_alignment == raRightDown;
    const int longUnit = m_scale.LongUnit();
    for (int i = 0; i <= m_scale.NumberOfUnits(); ++i) {
        const int value = m_scale.RulerStart() + i * longUnit;
        const int pos = m_scale.UnitToPix(double(i) * longUnit);
        const QString label = QString::number(value);
        // A long tick that falls on the end of the scale gets no half tick after it: with length
        // 100 and step 20, i = 5 tests 100 < 100.
        const bool half = i * longUnit < m_scale.Length();
        const int halfPos = m_scale.UnitToPix(i * longUnit + longUnit / 2.0);
        if (m_type == rtHoriz) {
            const int base = down ? h - 2 : 2;
            if (pos > 1 && pos < w - 1) {
                p.drawLine(pos, base, pos, down ? 18 : h - 20);
                const int y = down ? 5 : h - 18;
                p.drawText(pos - metrics.horizontalAdvance(label) / 2, y + metrics.ascent(), label);
            }
            if (half)
                p.drawLine(halfPos, base, halfPos, down ? base - 12 : base + 12);
        } else {
            const int base = down ? w - 2 : 2;
            if (pos > 1 && pos < h - 1) {
                p.drawLine(base, pos, 18, pos);
                const int x = down ? 4 : 20;
                p.drawText(x, pos - metrics.height() / 2 + metrics.ascent(), label + ' ');
            }
            if (half)
                p.drawLine(base, halfPos, down ? base - 12 : base + 12, halfPos);
        }
    }
    if (m_drawHair) {
        p.setPen(QPen(m_hairColor));
        if (m_type == rtHoriz)
            p.drawLine(m_hairPosition, 2, m_hairPosition, h - 2);
        else
            p.drawLine(2, m_hairPosition, w - 2, m_hairPosition);
    }
    // The lowered inner bevel.
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.drawLine(0, h - 1, w - 1, h - 1);
}

void TqzRuler::mouseMoveEvent(QMouseEvent* event) {
    if (ShowPositionHint)
        QToolTip::showText(event->globalPosition().toPoint() + QPoint(15, 0),
                           PositionHint(event->position().toPoint()), this);
    QWidget::mouseMoveEvent(event);
}

void TqzRuler::leaveEvent(QEvent* event) {
    QToolTip::hideText();
    QWidget::leaveEvent(event);
}
