/*
 * Apply lays a watermark over a copy of a picture, pixel by pixel, and leaves the source
 * untouched. The watermark's colours are scaled once beforehand, so the blend only scales the
 * picture's part and adds. Pictures with a palette get the entry nearest to each result, found and
 * cached by a helper. One-bit pictures take another path, in which the black dots of a dithered
 * watermark are drawn and the opacity is not used.
 */
#include "EnWatermark.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool BlackAndWhite(const QImage& image) {
    return image.depth() == 1;
}

// The palette entry nearest to a colour (the first of equally near ones).
class TNearestColour {
public:
    explicit TNearestColour(const QList<QRgb>& table) : m_table(table) {}
    // Compares squared RGB distances and ignores alpha. For (10, 10, 10), black and (20, 20, 20)
    // both lie at 300, and the strict comparison keeps the earlier entry. An empty table gives 0.
    int IndexOf(QRgb colour) {
        const auto hit = m_cache.constFind(colour);
        if (hit != m_cache.constEnd())
            return *hit;
        int best = 0;
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (int i = 0; i < m_table.size(); ++i) {
            const qint64 dr = qRed(m_table[i]) - qRed(colour);
            const qint64 dg = qGreen(m_table[i]) - qGreen(colour);
            const qint64 db = qBlue(m_table[i]) - qBlue(colour);
            const qint64 distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        // Blended pictures repeat colours, so the table is searched once per colour.
        m_cache.insert(colour, best);
        return best;
    }

private:
    QList<QRgb> m_table;
    QHash<QRgb, int> m_cache;
};

} // namespace

int RoundHalfEven(double value) {
    // nearbyint follows the current rounding mode, which by default takes halves to even.
    return int(std::nearbyint(value));
}

QImage TWatermarkTransform::Apply(const QImage& source) const {
    QImage dest = source.copy();
    if (!Watermark || Watermark->isNull())
        return dest;
    const int p = std::min<int>(Opacity, 100);
    const bool bw = BlackAndWhite(source);

    QImage mark = Watermark->convertToFormat(QImage::Format_RGB32);
    if (bw) {
        mark = mark.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither);
    } else {
        for (int y = 0; y < mark.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(mark.scanLine(y));
            for (int x = 0; x < mark.width(); ++x) {
                const QRgb c = line[x];
                line[x] =
                    qRgba(RoundHalfEven(qRed(c) * p / 100.0), RoundHalfEven(qGreen(c) * p / 100.0),
                          RoundHalfEven(qBlue(c) * p / 100.0), qAlpha(c));
            }
        }
    }

    // Pictures of few colours keep their palette: a grey picture gets a grey one.
    if (!bw && dest.format() == QImage::Format_Grayscale8)
        dest = dest.convertToFormat(QImage::Format_Indexed8);
    else if (!bw && dest.format() != QImage::Format_Indexed8)
        dest = dest.convertToFormat(dest.hasAlphaChannel() ? QImage::Format_ARGB32
                                                           : QImage::Format_RGB32);
    const bool palette = dest.format() == QImage::Format_Indexed8 || bw;
    TNearestColour nearest(dest.colorTable());

    // The clamp is needed because both parts are rounded: at 50 percent, white on white gives 128
    // + 128 = 256.
    const auto blend = [p](int s, int m) {
        return std::clamp(RoundHalfEven((100 - p) * s / 100.0) + m, 0, 255);
    };
    for (int x = 0; x < mark.width(); ++x) {
        const int tx = x + Offset.x();
        // Watermark pixels that land outside the picture are skipped, so a negative offset is
        // allowed.
        if (tx < 0 || tx >= source.width())
            continue;
        for (int y = 0; y < mark.height(); ++y) {
            const int ty = y + Offset.y();
            if (ty < 0 || ty >= source.height())
                continue;
            const QRgb m = mark.pixel(x, y);
            if (bw) {
                if (qBlue(m) == 0)
                    dest.setPixel(tx, ty, uint(nearest.IndexOf(qRgb(0, 0, 0))));
                continue;
            }
            // Taken from the source, whose colours the conversion of dest has not touched.
            const QRgb s = source.pixel(tx, ty);
            const QRgb result = qRgba(blend(qRed(s), qRed(m)), blend(qGreen(s), qGreen(m)),
                                      blend(qBlue(s), qBlue(m)), qAlpha(m));
            dest.setPixel(tx, ty, palette ? uint(nearest.IndexOf(result)) : result);
        }
    }
    return dest;
}
