/*
 * Gives a splitter handles that draw their own grip: createHandle returns the private handle
 * class, whose paintEvent asks the static GripDots where the dots go for its current size.
 */
#include "ExtControls.h"

#include <QPainter>
#include <QSplitterHandle>

namespace {

class TGripHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        const QColor shadow = palette().color(QPalette::Dark);
        const QColor light = palette().color(QPalette::Light);
        for (const QPoint& dot : TSplitter::GripDots(orientation(), size())) {
            // The dark pixel goes over the light square's top-left corner, so it must be painted
            // second.
            painter.fillRect(dot.x(), dot.y(), 2, 2, light);
            painter.fillRect(dot.x(), dot.y(), 1, 1, shadow);
        }
    }
};

} // namespace

TSplitter::TSplitter(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
    setObjectName(QStringLiteral("Splitter1"));
    setOpaqueResize(true);
    setChildrenCollapsible(false);
}

QList<QPoint> TSplitter::GripDots(Qt::Orientation orientation, const QSize& handle) {
    // A 6 by 100 handle gives cx 3 and cy 50, so an upright handle gets dots at y 44, 47, 50, 53
    // and 56.
    const int cx = handle.width() / 2;
    const int cy = handle.height() / 2;
    QList<QPoint> dots;
    for (int i = 0; i < 5; ++i) {
        // A horizontal splitter lays its panes side by side: its handle stands upright.
        if (orientation == Qt::Horizontal)
            dots << QPoint(cx, cy - 6 + 3 * i);
        else
            dots << QPoint(cx - 6 + 3 * i, cy);
    }
    return dots;
}

QSplitterHandle* TSplitter::createHandle() {
    return new TGripHandle(orientation(), this);
}
