/*
 * Paints one of three faces, the picture before the caption before the colour swatch, and lays an
 * edge over it while m_mouseInControl is set. The mouse handlers do no more than change m_down and
 * m_mouseInControl and ask for a repaint; paintEvent reads both. A click is a left press followed
 * by a release inside the button, and it ends in OnClick.
 */
#include "qzColorButton.h"

#include "qzPropEditors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>

namespace {
constexpr int clNone = 0x1FFFFFFF;
}

TqzDropDownButton::TqzDropDownButton(QWidget* parent) : QWidget(parent) {
    resize(20, 20);
    setAttribute(Qt::WA_Hover);
}

void TqzDropDownButton::SetGlyph(const QImage& glyph) {
    // A deep copy, so the picture does not depend on a pixel buffer that the caller may own.
    m_glyph = glyph.copy();
    update();
}

void TqzDropDownButton::SetCaption(const QString& caption) {
    m_caption = caption;
    update();
}

void TqzDropDownButton::SetColor(int color) {
    m_color = color;
    update();
}

void TqzDropDownButton::SetBorder(int border) {
    m_border = border;
    update();
}

void TqzDropDownButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect inner = rect().adjusted(m_border, m_border, -m_border, -m_border);
    if (!m_glyph.isNull()) {
        p.drawImage(inner, m_glyph);
    } else if (!m_caption.isEmpty()) {
        p.setFont(font());
        p.drawText(inner, Qt::AlignCenter, m_caption);
    } else {
        p.setPen(Qt::gray);
        p.setBrush(m_color == clNone ? QBrush(Qt::NoBrush) : QBrush(ColorToQColor(m_color)));
        // The outline pen reaches one pixel past the rectangle's width and height. With a 20 pixel
        // button and border 2, inner covers pixels 2 to 17; drawing it 15 wide puts the right line
        // on 17.
        p.drawRect(inner.adjusted(0, 0, -1, -1));
    }
    if (m_mouseInControl) {
        // raised while hovering, sunken while pressed
        const QPalette& pal = palette();
        const QColor topLeft = m_down ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
        const QColor bottomRight = m_down ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
        const QRect r = rect().adjusted(0, 0, -1, -1);
        p.setBrush(Qt::NoBrush);
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
}

void TqzDropDownButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_down = true;
    update();
}

void TqzDropDownButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // m_down is cleared before OnClick runs, so the handler sees Down() as false. A release
    // outside the button ends the press without a click.
    const bool wasDown = m_down;
    m_down = false;
    update();
    if (wasDown && rect().contains(event->position().toPoint()) && OnClick)
        OnClick(*this);
}

void TqzDropDownButton::enterEvent(QEnterEvent*) {
    // Only one button of a group shows the hover edge, even when a leave was missed.
    if (parentWidget())
        for (auto* other : parentWidget()->findChildren<TqzDropDownButton*>(
                 QString(), Qt::FindDirectChildrenOnly))
            if (other != this && other->m_mouseInControl) {
                other->m_mouseInControl = false;
                other->update();
            }
    m_mouseInControl = true;
    update();
}

void TqzDropDownButton::leaveEvent(QEvent*) {
    m_mouseInControl = false;
    update();
}
