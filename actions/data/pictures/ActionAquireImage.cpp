/*
 * Scans pictures from a SANE source, converts each to the chosen colour format and writes it to
 * the destination file. Execute maps the format to a scan mode, takes all pictures into memory,
 * and then handles them one by one: ScannedToImage turns the raw rows into a QImage, the
 * resolution is added, and the encoded result is saved. The scan mode is only a coarse choice of
 * three; the exact number of colours is reached afterwards in ScannedToImage.
 */
#include "ActionAquireImage.h"

#include "PictureFiles.h"
#include "core/qzLog.h"
#include "flow/actions/ActionCommon.h"
#include "platform/scanner/SaneScanner.h"

#include <cstring>

namespace {

// Sixteen greys are scanned as full grey and reduced later. The default branch takes the three
// colour formats, which are all scanned in colour.
TScanMode ModeOf(TImageFormat format) {
    switch (format) {
    case ifBlackWhite:
        return TScanMode::BlackWhite;
    case ifGray16:
    case ifGray256:
        return TScanMode::Gray;
    default:
        return TScanMode::Color;
    }
}

// The 16 colours of the standard VGA palette.
QList<QRgb> Colours16() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

} // namespace

// Works in two steps: the first builds an image from the layout the scanner really delivered, the
// second converts it to the requested format. The two need not agree, so a grey scan can still end
// as black and white.
QImage ScannedToImage(const TScannedPicture& scanned, TImageFormat format) {
    const int w = scanned.Width, h = scanned.Height;
    const auto row = [&scanned](int y) {
        return reinterpret_cast<const uchar*>(scanned.Data.constData()) +
               qsizetype(y) * scanned.BytesPerLine;
    };
    // 16-bit samples come in the machine's byte order; their high byte is kept.
    const auto sample = [&scanned](const uchar* line, int index) -> uchar {
        // The sample is copied out because its address need not be aligned for a 16-bit read. A
        // value of 0xABCD gives 0xAB.
        if (scanned.Depth == 16) {
            quint16 value = 0;
            std::memcpy(&value, line + 2 * index, 2);
            return uchar(value >> 8);
        }
        return line[index];
    };
    QImage image;
    if (scanned.Depth == 1) {
        image = QImage(w, h, QImage::Format_Mono);
        // A set bit is black.
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        for (int y = 0; y < h; ++y) {
            const uchar* line = row(y);
            uchar* dst = image.scanLine(y);
            if (!scanned.Color) {
                // Both sides keep eight pixels in a byte with the leftmost in the highest bit, so
                // a row can be copied as it is. Ten pixels take (10 + 7) / 8 = 2 bytes. The length
                // comes from the width, not from BytesPerLine, because the scanner's rows and
                // QImage's rows may be padded differently.
                std::memcpy(dst, line, size_t((w + 7) / 8));
                continue;
            }
            // Colour line art: a pixel is black when all three of its bits are set.
            std::memset(dst, 0, size_t((w + 7) / 8));
            for (int x = 0; x < w; ++x) {
                bool black = true;
                for (int c = 0; c < 3; ++c) {
                    // The three bits of a pixel follow each other and may cross a byte: pixel 2
                    // uses bits 6, 7 and 8, which are the last two bits of byte 0 and the first of
                    // byte 1.
                    const int bit = 3 * x + c;
                    black = black && (line[bit / 8] & (0x80 >> (bit % 8)));
                }
                if (black)
                    dst[x / 8] |= uchar(0x80 >> (x % 8));
            }
        }
    } else if (scanned.Color) {
        image = QImage(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            const uchar* line = row(y);
            auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                dst[x] =
                    qRgb(sample(line, 3 * x), sample(line, 3 * x + 1), sample(line, 3 * x + 2));
        }
    } else {
        image = QImage(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y) {
            const uchar* line = row(y);
            uchar* dst = image.scanLine(y);
            for (int x = 0; x < w; ++x)
                dst[x] = sample(line, x);
        }
    }

    switch (format) {
    case ifBlackWhite:
        // A picture that already has one bit per pixel is left alone; others are dithered so that
        // shades survive as dot patterns.
        if (image.depth() != 1)
            image = image.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither);
        break;
    case ifGray16: {
        QList<QRgb> greys;
        // Steps of 17 spread the 16 greys evenly over the whole range, since 15 * 17 = 255.
        for (int i = 0; i < 16; ++i)
            greys << qRgb(i * 17, i * 17, i * 17);
        image = image.convertToFormat(QImage::Format_Indexed8, greys, Qt::ThresholdDither);
        break;
    }
    case ifGray256:
        image = image.convertToFormat(QImage::Format_Grayscale8);
        break;
    case ifColor16:
        image = image.convertToFormat(QImage::Format_Indexed8, Colours16(), Qt::ThresholdDither);
        break;
    case ifColor256:
        // No colour table is passed here, unlike for 16 colours, so Qt supplies the palette.
        image = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        break;
    case ifTrueColor:
        image = image.convertToFormat(QImage::Format_RGB32);
        break;
    }
    return image;
}

TAquireImageAction::TAquireImageAction(QObject* owner) : TFlowAction(owner) {}

void TAquireImageAction::Execute() {
    TFlowProject* project = GetProject();
    TSaneScanner& scanner = TSaneScanner::Instance();
    // The source must be selected before Acquire, which is not told which device to use.
    scanner.SelectSource(m_source);
    // SANE reads in the calling thread and has no window messages to wait for: the pictures
    // are taken here in the run thread and held in memory, never spooled to a file.
    const QList<TScannedPicture> pictures = scanner.Acquire(ModeOf(m_format), PictureSizeLimit());
    // All pictures are in memory by now, so a scan that throws leaves no file written by this run.
    for (const TScannedPicture& scanned : pictures) {
        const QString destination = project->ReplaceVariables(m_destination);
        // The numbers mark progress within one picture: if a step throws, the last number logged
        // tells which step was under way.
        Log().Write(QStringLiteral("Aquire"), QStringLiteral("1"));
        const QByteArray format = CaptureFormatOf(destination);
        Log().Write(QStringLiteral("Aquire"), QStringLiteral("2"));
        QImage picture = ScannedToImage(scanned, m_format);
        Log().Write(QStringLiteral("Aquire"), QStringLiteral("3"));
        if (scanned.Resolution > 0) {
            // Qt wants dots per metre and an inch is 0.0254 m, so 300 dpi becomes 11811. Without a
            // known resolution Qt's default stays.
            picture.setDotsPerMeterX(qRound(scanned.Resolution / 0.0254));
            picture.setDotsPerMeterY(qRound(scanned.Resolution / 0.0254));
        }
        Log().Write(QStringLiteral("Aquire"), QStringLiteral("4"));
        WritePictureFile(destination, EncodeWithQt(picture, format, destination));
        Log().Write(QStringLiteral("Aquire"), QStringLiteral("5"));
    }
    // Logged once per run, however many pictures came, with the destination as entered and its
    // variables not expanded.
    LogExecuted(this, ActionText("%s image aquired.", {m_destination}));
}

QString TAquireImageAction::GetCaption() const {
    return QStringLiteral("Aquire image");
}
QString TAquireImageAction::GetCategory() const {
    return QStringLiteral("Images");
}
QString TAquireImageAction::GetHint() const {
    return QStringLiteral("Aquire image from source and save it to destination.");
}
QString TAquireImageAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Source: %s", {m_source}),
                                  ActionText("Destination: %s", {m_destination})});
}
