// Our PCX codec: round trips of every layout it writes, files of an outside writer
// (ImageMagick) read, our files read by ImageMagick, and headers that claim more than the file
// holds refused before anything is allocated.

#include "actions/data/pictures/PcxCodec.h"
#include "PictureTestSupport.h"
#include "actions/data/pictures/PictureFiles.h"

#include <QtEndian>

namespace {

constexpr qint64 Limit = qint64(512) * 1024 * 1024;

// A picture of many colours: every pixel differs from its neighbours.
QImage Gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 37) & 255, (y * 53) & 255, (x * y + 200) & 255));
    return image;
}

QImage Palette16(int width, int height) {
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 16; ++i)
        table << qRgb(i * 16, 255 - i * 8, (i * 71) & 255);
    image.setColorTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint((x + 3 * y) % 16));
    return image;
}

QImage Bilevel(int width, int height) {
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint((x / 3 + y) % 2));
    return image;
}

// A PCX header alone, claiming a picture of the given layout.
QByteArray PcxHeader(int width, int height, int bits, int planes, int bytesPerLine) {
    QByteArray h(128, '\0');
    h[0] = char(0x0A);
    h[1] = char(5);
    h[2] = char(1);
    h[3] = char(bits);
    qToLittleEndian<quint16>(quint16(width - 1), h.data() + 8);
    qToLittleEndian<quint16>(quint16(height - 1), h.data() + 10);
    h[65] = char(planes);
    qToLittleEndian<quint16>(quint16(bytesPerLine), h.data() + 66);
    return h;
}

struct TRoundTrip {
    const char* Name;
    QImage (*Make)();
    int Bits, Planes; // the layout written, read from the header
    // ImageMagick 6.9 (Debian 12) reads one-bit files with the colours swapped; its later
    // versions and the format's own rule read 0 as black, as we do.
    bool ImageMagickToo = true;
};

class PcxRoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(PcxRoundTrip, KeepsEveryPixelAndTheLayout) {
    const QImage picture = GetParam().Make();
    const QByteArray file = WritePcx(picture);
    EXPECT_EQ(int(file.at(3)), GetParam().Bits);
    EXPECT_EQ(int(file.at(65)), GetParam().Planes);
    QString why;
    const QImage back = ReadPcx(file, Limit, &why);
    ASSERT_FALSE(back.isNull()) << why.toStdString();
    EXPECT_TRUE(SamePixels(back, picture));

    if (!GetParam().ImageMagickToo)
        return;
    // ImageMagick reads what we write the same way.
    const QString dir = NewPictureFolder();
    WriteFileBytes(dir + "p.pcx", file);
    EXPECT_TRUE(SamePixels(ReadWithImageMagick(dir + "p.pcx"), picture));
}

INSTANTIATE_TEST_SUITE_P(
    Pcx, PcxRoundTrip,
    ::testing::Values(
        TRoundTrip{"TrueColour", [] { return Gradient(67, 41); }, 8, 3},
        // Runs longer than 63 and bytes above 0xBF need the count byte.
        TRoundTrip{"LongRuns", [] { return Solid(300, 7, qRgb(250, 192, 3)); }, 8, 3},
        TRoundTrip{"Palette", [] { return Palette16(33, 17); }, 8, 1},
        TRoundTrip{"Grey",
                   [] { return Gradient(20, 9).convertToFormat(QImage::Format_Grayscale8); }, 8, 1},
        TRoundTrip{"BlackAndWhite", [] { return Bilevel(29, 13); }, 1, 1, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// What ImageMagick writes (24-bit planes, a 256-colour palette, one bit plane) reads as the
// picture it was made from.
TEST(PcxCodec, ReadsImageMagicksFiles) {
    const QString dir = NewPictureFolder();
    const struct {
        const char* Name;
        QImage Picture;
        QStringList Options;
    } cases[] = {
        {"true colour", Gradient(51, 23), {"-type", "TrueColor"}},
        {"palette", Palette16(40, 10), {"-type", "Palette"}},
        {"bilevel", Bilevel(45, 12), {"-type", "Bilevel"}},
    };
    for (const auto& c : cases) {
        SaveWithQt(c.Picture, dir + "in.png");
        QProcess convert;
        convert.start("convert",
                      QStringList{dir + "in.png"} + c.Options + QStringList{dir + "out.pcx"});
        ASSERT_TRUE(convert.waitForFinished(60000));
        ASSERT_EQ(convert.exitCode(), 0) << c.Name << convert.readAllStandardError().toStdString();
        QString why;
        const QImage read = ReadPcx(FileBytes(dir + "out.pcx"), Limit, &why);
        ASSERT_FALSE(read.isNull()) << c.Name << " " << why.toStdString();
        EXPECT_TRUE(SamePixels(read, c.Picture)) << c.Name;
    }
}

// A header that claims far more than the file holds is refused from the header alone.
TEST(PcxCodec, HugeOrShortClaimsAreRefusedBeforeDecoding) {
    const struct {
        const char* Name;
        QByteArray File;
        const char* Says;
    } cases[] = {
        {"20000 x 20000 in a tiny file", PcxHeader(20000, 20000, 8, 3, 20000) + QByteArray(64, 'x'),
         "too large (20000 x 20000)"},
        {"a 12 MB picture in 200 bytes", PcxHeader(2000, 2000, 8, 3, 2000) + QByteArray(72, 'x'),
         "too short for its picture (2000 x 2000)"},
        {"lines shorter than the width", PcxHeader(100, 10, 8, 3, 20) + QByteArray(6000, 'x'),
         "Invalid PCX header"},
        {"two-bit planes", PcxHeader(10, 10, 2, 4, 4) + QByteArray(600, 'x'), "Unsupported PCX"},
        {"no header", QByteArray(20, '\x0a'), "shorter than a PCX header"},
        {"data ends early", PcxHeader(100, 100, 8, 1, 100) + QByteArray(400, '\x01'),
         "PCX data ends early"},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_TRUE(ReadPcx(c.File, Limit, &why).isNull()) << c.Name;
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.Says))) << c.Name << ": " << why.toStdString();
    }
}

// The smallest claim that the limit refuses: a picture one byte over it fails, one that fits
// reads.
TEST(PcxCodec, TheLimitIsWeighedOnTheDecodedPicture) {
    const QByteArray file = WritePcx(Solid(64, 64, qRgb(1, 2, 3)));
    QString why;
    EXPECT_TRUE(ReadPcx(file, 64 * 64 * 4 - 1, &why).isNull());
    EXPECT_TRUE(why.contains("too large")) << why.toStdString();
    EXPECT_FALSE(ReadPcx(file, 64 * 64 * 4, &why).isNull());
}

} // namespace
