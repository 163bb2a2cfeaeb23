/*
 * Reads PCX data into a QImage and writes a QImage as PCX data, both in memory. Reading checks the
 * header, unpacks the body into one flat buffer of scan lines with their planes one after another,
 * and turns that into a 32-bit, one-bit or palette picture. Writing picks a layout from the
 * picture's format, fills the header, encodes line by line and plane by plane, and puts a
 * 256-colour palette last where one is used.
 */
#include "PcxCodec.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr int HeaderSize = 128;
constexpr int PaletteSize = 769; // the marker 12 and 256 colours at the end of the file

// PCX numbers are little-endian; this reads them on any host and at odd addresses.
quint16 Word(const uchar* p) {
    return qFromLittleEndian<quint16>(p);
}

// The two bytes at this position must already exist in out, since nothing is appended.
void PutWord(QByteArray& out, int at, int value) {
    qToLittleEndian<quint16>(quint16(value), out.data() + at);
}

QImage Refuse(QString* error, const QString& why) {
    if (error)
        *error = why;
    return QImage();
}

// Appends one plane of one scan line: a run of 2 to 63 equal bytes, or a single byte that
// could pass for a run count, becomes a count byte and the value.
void EncodeLine(const uchar* line, int size, QByteArray& out) {
    int i = 0;
    while (i < size) {
        const uchar value = line[i];
        int run = 1;
        // 63 is the largest count six bits hold, so 200 equal bytes become runs of 63, 63, 63 and
        // 11.
        while (i + run < size && run < 63 && line[i + run] == value)
            ++run;
        // Five bytes 0x20 give C5 20 and a lone 0x20 stays as it is, but a lone 0xC1 must be
        // written C1 C1, or a reader would take it for a count.
        if (run > 1 || value >= 0xC0)
            out.append(char(0xC0 | run));
        out.append(char(value));
        i += run;
    }
}

} // namespace

// Returns a null image on failure, with the reason in error if that is given. limitBytes bounds
// both the unpacked buffer and the picture at four bytes a pixel.
QImage ReadPcx(const QByteArray& data, qint64 limitBytes, QString* error) {
    if (data.size() < HeaderSize)
        return Refuse(error, QStringLiteral("The file is shorter than a PCX header"));
    const auto* h = reinterpret_cast<const uchar*>(data.constData());
    if (h[0] != 0x0A)
        return Refuse(error, QStringLiteral("Not a PCX file"));
    const int encoding = h[2];
    const int bits = h[3];
    const int planes = h[65];
    const int xMin = Word(h + 4), yMin = Word(h + 6), xMax = Word(h + 8), yMax = Word(h + 10);
    const int bytesPerLine = Word(h + 66);
    if (encoding > 1 || xMax < xMin || yMax < yMin)
        return Refuse(error, QStringLiteral("Invalid PCX header"));
    const bool known = (bits == 1 && planes >= 1 && planes <= 4) ||
                       ((bits == 2 || bits == 4) && planes == 1) ||
                       (bits == 8 && (planes == 1 || planes == 3 || planes == 4));
    if (!known)
        return Refuse(error, QStringLiteral("Unsupported PCX layout (%1 bit(s), %2 plane(s))")
                                 .arg(bits)
                                 .arg(planes));
    // The corners are inclusive, so 0 to 639 is 640 pixels.
    const qint64 width = qint64(xMax) - xMin + 1;
    const qint64 height = qint64(yMax) - yMin + 1;
    // Guarantees that later reads of width pixels stay inside one plane: 10 pixels of 4 bits need
    // at least 5 bytes.
    if (bytesPerLine <= 0 || qint64(bytesPerLine) * 8 < width * bits)
        return Refuse(error, QStringLiteral("Invalid PCX header"));

    // Everything is checked against what the header claims before a byte is allocated.
    const qint64 lineBytes = qint64(bytesPerLine) * planes;
    // A header can claim up to 65535 * 4 * 65536 bytes, which needs 64 bits.
    const qint64 total = lineBytes * height;
    if (total > limitBytes || width * height * 4 > limitBytes)
        return Refuse(error,
                      QStringLiteral("The picture is too large (%1 x %2)").arg(width).arg(height));
    // The palette counts only if the marker stands exactly 769 bytes before the end; it is then
    // kept out of the pixel data.
    const bool hasPalette256 = bits == 8 && planes == 1 &&
                               data.size() >= HeaderSize + PaletteSize &&
                               uchar(data.at(data.size() - PaletteSize)) == 12;
    const qint64 coded = data.size() - HeaderSize - (hasPalette256 ? PaletteSize : 0);
    // A two-byte run yields at most 63 bytes, so one coded byte stands for less than 32. With 100
    // coded bytes, a total above 3200 cannot be real and is refused before memory is taken for it.
    if (encoding == 1 ? total > coded * 32 : total > coded)
        return Refuse(error, QStringLiteral("The file is too short for its picture (%1 x %2)")
                                 .arg(width)
                                 .arg(height));

    QByteArray raw(total, '\0');
    auto* out = reinterpret_cast<uchar*>(raw.data());
    const uchar* in = h + HeaderSize;
    const uchar* end = in + coded;
    if (encoding == 0) {
        std::copy(in, in + total, out);
    } else {
        qint64 done = 0;
        // Runs may cross line and plane borders, because the whole body is decoded as one stream.
        // A zero count writes nothing but still uses up input, so the loop ends.
        while (done < total) {
            if (in >= end)
                return Refuse(error, QStringLiteral("The PCX data ends early"));
            uchar value = *in++;
            qint64 count = 1;
            if ((value & 0xC0) == 0xC0) {
                count = value & 0x3F;
                if (in >= end)
                    return Refuse(error, QStringLiteral("The PCX data ends early"));
                value = *in++;
            }
            // Cuts a last run that goes past the buffer: with 3 bytes left, a run of 10 writes 3.
            count = std::min(count, total - done);
            std::fill(out + done, out + done + count, value);
            done += count;
        }
    }

    const int w = int(width), hgt = int(height);
    QImage image;
    if (bits == 8 && planes >= 3) {
        image = QImage(w, hgt, planes == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (image.isNull())
            return Refuse(error, QStringLiteral("Out of memory"));
        for (int y = 0; y < hgt; ++y) {
            const uchar* line = out + y * lineBytes;
            auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                dst[x] = qRgba(line[x], line[bytesPerLine + x], line[2 * bytesPerLine + x],
                               planes == 4 ? line[3 * bytesPerLine + x] : 255);
        }
    } else if (bits == 1 && planes == 1) {
        image = QImage(w, hgt, QImage::Format_Mono);
        if (image.isNull())
            return Refuse(error, QStringLiteral("Out of memory"));
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        // Leaves out the line's padding; the width check above ensures that bytesPerLine is no
        // smaller than this.
        const int rowBytes = (w + 7) / 8;
        for (int y = 0; y < hgt; ++y)
            std::copy(out + y * lineBytes, out + y * lineBytes + rowBytes, image.scanLine(y));
    } else {
        image = QImage(w, hgt, QImage::Format_Indexed8);
        if (image.isNull())
            return Refuse(error, QStringLiteral("Out of memory"));
        QList<QRgb> colours;
        if (bits == 8) {
            const uchar* p = h + data.size() - PaletteSize + 1;
            // With no trailing palette the byte is taken as a grey level.
            for (int i = 0; i < 256; ++i)
                colours << (hasPalette256 ? qRgb(p[3 * i], p[3 * i + 1], p[3 * i + 2])
                                          : qRgb(i, i, i));
        } else {
            for (int i = 0; i < (1 << (bits * planes)); ++i)
                colours << qRgb(h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i]);
        }
        image.setColorTable(colours);
        for (int y = 0; y < hgt; ++y) {
            const uchar* line = out + y * lineBytes;
            uchar* dst = image.scanLine(y);
            for (int x = 0; x < w; ++x) {
                int index = 0;
                if (bits == 8) {
                    index = line[x];
                } else if (planes == 1) {
                    // Pixels are packed from the high bits down. At 2 bits, x = 5 gives bit 10, so
                    // byte 1 is shifted right by 4 and masked with 3.
                    const int bit = x * bits;
                    index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                } else {
                    // Plane k gives bit k of the colour index.
                    for (int k = 0; k < planes; ++k)
                        index |= ((line[k * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << k;
                }
                dst[x] = uchar(index);
            }
        }
    }
    const int hDpi = Word(h + 12), vDpi = Word(h + 14);
    if (hDpi > 0 && vDpi > 0) {
        // Dots per inch become dots per metre: 96 gives 3780, which WritePcx turns back into 96.
        image.setDotsPerMeterX(qRound(hDpi / 0.0254));
        image.setDotsPerMeterY(qRound(vDpi / 0.0254));
    }
    return image;
}

// One-bit pictures are written as one plane, grey and indexed ones as one 8-bit plane with a
// palette, and the others as three colour planes without alpha.
QByteArray WritePcx(const QImage& source) {
    QImage image = source;
    int bits = 8, planes = 3;
    QList<QRgb> palette;
    if (image.depth() == 1) {
        bits = 1;
        planes = 1;
    } else if (image.format() == QImage::Format_Grayscale8) {
        planes = 1;
        for (int i = 0; i < 256; ++i)
            palette << qRgb(i, i, i);
    } else if (image.format() == QImage::Format_Indexed8 && image.colorCount() <= 256) {
        planes = 1;
        palette = image.colorTable();
        // Padding with black keeps the palette block at the fixed size that the reader looks for.
        palette.resize(256, qRgb(0, 0, 0));
    } else {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    const int w = image.width(), hgt = image.height();
    int bytesPerLine = (w * bits + 7) / 8;
    bytesPerLine += bytesPerLine % 2; // the format wants an even count

    QByteArray out(HeaderSize, '\0');
    out[0] = char(0x0A);
    out[1] = char(5);
    out[2] = char(1);
    out[3] = char(bits);
    // The left and top corners stay 0 from the fill, so the last column and row are the size less
    // one.
    PutWord(out, 8, w - 1);
    PutWord(out, 10, hgt - 1);
    const int hDpi = qRound(image.dotsPerMeterX() * 0.0254);
    const int vDpi = qRound(image.dotsPerMeterY() * 0.0254);
    PutWord(out, 12, hDpi > 0 ? hDpi : 96);
    PutWord(out, 14, vDpi > 0 ? vDpi : 96);
    if (bits == 1) {
        for (int c = 0; c < 3; ++c)
            out[19 + c] = char(255); // colour 1 white, colour 0 black
    }
    out[65] = char(planes);
    PutWord(out, 66, bytesPerLine);
    PutWord(out, 68, 1);

    QByteArray line(bytesPerLine, '\0');
    auto* buf = reinterpret_cast<uchar*>(line.data());
    for (int y = 0; y < hgt; ++y) {
        if (bits == 1) {
            // Bit 1 is white whatever order the picture's own two colours have.
            line.fill('\0');
            for (int x = 0; x < w; ++x)
                if (qGray(image.pixel(x, y)) >= 128)
                    buf[x / 8] |= uchar(0x80 >> (x % 8));
            EncodeLine(buf, bytesPerLine, out);
        } else if (planes == 1) {
            line.fill('\0');
            std::copy(image.constScanLine(y), image.constScanLine(y) + w, buf);
            EncodeLine(buf, bytesPerLine, out);
        } else {
            const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int c = 0; c < 3; ++c) {
                line.fill('\0');
                for (int x = 0; x < w; ++x)
                    buf[x] = uchar(c == 0 ? qRed(src[x]) : c == 1 ? qGreen(src[x]) : qBlue(src[x]));
                EncodeLine(buf, bytesPerLine, out);
            }
        }
    }
    if (!palette.isEmpty()) {
        // The marker and the 768 colour bytes must come last, because ReadPcx finds them by
        // counting back from the end.
        out.append(char(12));
        for (QRgb c : palette) {
            out.append(char(qRed(c)));
            out.append(char(qGreen(c)));
            out.append(char(qBlue(c)));
        }
    }
    return out;
}
