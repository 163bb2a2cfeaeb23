#pragma once

// What the page tests share: pinned fonts (fonts-liberation, so that metrics are the same on
// every machine), pinned resolutions, and reading back what a replay drew onto a page record.

#include "report/qzMetafile.h"
#include "support/TestSupport.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

// The reference resolution the page tests record at, and the one "screen" pictures use.
constexpr int PageDpi = 300;
constexpr int ScreenDpi = 96;

inline QFont PinnedFont(double pointSize = 10, const QString& family = "Liberation Sans") {
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Fails a test whose metrics would differ without the pinned fonts (the install script
// installs them).
#define REQUIRE_LIBERATION()                                                                       \
    do {                                                                                           \
        if (QFontInfo(PinnedFont()).family() != QStringLiteral("Liberation Sans"))                 \
            FAIL() << "fonts-liberation is not installed";                                         \
    } while (false)

inline std::vector<TqzRecord> Records(const TqzMetafile& page) {
    std::vector<TqzRecord> out;
    TqzRecordReader reader(page.Data());
    TqzRecord r;
    while (reader.Next(r))
        out.push_back(r);
    EXPECT_FALSE(reader.Damaged());
    return out;
}

// The records of one kind, in order.
inline std::vector<TqzRecord> RecordsOf(const TqzMetafile& page, TqzRecordKind kind) {
    std::vector<TqzRecord> out;
    for (const TqzRecord& r : Records(page))
        if (r.kind == quint8(kind))
            out.push_back(r);
    return out;
}

// The texts of the page's text runs, in order.
inline QStringList Texts(const TqzMetafile& page) {
    QStringList out;
    for (const TqzRecord& r : RecordsOf(page, TqzRecordKind::Text))
        out << r.text;
    return out;
}

// Share of pixels whose colour differs by more than tolerance in any channel.
inline double DifferingShare(const QImage& a, const QImage& b, int tolerance = 48) {
    if (a.size() != b.size())
        return 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            if (qAbs(qRed(p[col]) - qRed(q[col])) > tolerance ||
                qAbs(qGreen(p[col]) - qGreen(q[col])) > tolerance ||
                qAbs(qBlue(p[col]) - qBlue(q[col])) > tolerance)
                ++differing;
    }
    return double(differing) / (double(x.width()) * x.height());
}

// Share of pixels that are not white.
inline double InkShare(const QImage& image) {
    QImage white(image.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    return DifferingShare(image, white);
}

inline QImage WhiteImage(QSize size, int dpi) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}
