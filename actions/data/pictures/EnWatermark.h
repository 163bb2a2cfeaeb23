#pragma once

// Blends a watermark picture into a picture: the watermark's colours weighted by the opacity
// are added to the picture's colours weighted by the rest; a black-and-white picture gets the
// watermark's black mark pixels (dithered) drawn in.

#include <QImage>
#include <QPoint>

class TWatermarkTransform {
public:
    const QImage* Watermark = nullptr; // not owned
    quint8 Opacity = 50;               // percent; above 100 counts as 100
    QPoint Offset;                     // where the watermark's top-left pixel lands

    // The destination picture made from the source picture.
    QImage Apply(const QImage& source) const;
};

// Rounds to the nearest whole number, halves to the even one (127.5 gives 128, 0.5 gives 0).
int RoundHalfEven(double value);
