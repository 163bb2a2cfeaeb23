/*
 * Turns picture files into QImage objects and back, with the codec chosen by the file name's
 * extension. The extension is first looked up in the table of registered kinds, then QtFormat
 * decides between Qt's plug-ins and the PCX reader; encoding also sends TGA to the writer here.
 * Encoders produce bytes in memory, and WritePictureFile puts them on disk. The table is shared by
 * the whole process and guarded by one mutex.
 */
#include "PictureFiles.h"

#include "PcxCodec.h"
#include "core/qzFileUtils.h"
#include "flow/actions/ActionCommon.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QtEndian>

namespace {

// Held around each use of Kinds(), which does no locking itself.
QMutex g_kindsLock;

// Built on first use, so registration does not depend on the order in which statics are
// initialised. The reference is to the live list: hold g_kindsLock for as long as it is used.
QList<TPictureKind>& Kinds() {
    static QList<TPictureKind> kinds;
    return kinds;
}

// The Qt plug-in that reads and writes a kind; empty for the kinds coded here.
QByteArray QtFormat(const QString& extension) {
    // Expects the extension in upper case; "jpg" would miss this test and fall through to the last
    // return.
    if (extension == QLatin1String("JPG") || extension == QLatin1String("JPEG"))
        return "jpeg";
    if (extension == QLatin1String("PCX"))
        return QByteArray();
    return extension.toLower().toLatin1();
}

// Uncompressed true colour, top row first, with the alpha channel when the picture has one.
QByteArray WriteTga(const QImage& source) {
    // The header stores each side in 16 bits, so a width of 65536 would be written as 0.
    if (source.width() > 0xFFFF || source.height() > 0xFFFF)
        throw Exception(ActionText("The picture is too large for a TGA file (%d x %d).",
                                   {source.width(), source.height()}));
    const bool alpha = source.hasAlphaChannel();
    // Both formats hold a pixel as one 32-bit QRgb, which the cast of the scan lines below relies
    // on.
    const QImage image =
        source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The header starts as zeros, so only the fields that differ are set: type 2 (uncompressed
    // true colour), the size, the bits per pixel and the descriptor.
    QByteArray out(18, '\0');
    out[2] = char(2);
    qToLittleEndian<quint16>(quint16(image.width()), out.data() + 12);
    qToLittleEndian<quint16>(quint16(image.height()), out.data() + 14);
    out[16] = char(alpha ? 32 : 24);
    // The low bits count the alpha bits and 0x20 says the top row comes first: 0x28 with alpha,
    // 0x20 without. The flag must agree with the loop below, which starts at y = 0.
    out[17] = char((alpha ? 8 : 0) | 0x20);
    const int bytes = alpha ? 4 : 3;
    // Widening the width first keeps the product from overflowing int on large pictures.
    out.reserve(18 + qsizetype(image.width()) * image.height() * bytes);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // TGA stores blue, green, red, alpha; appending only three bytes drops the alpha.
            const char pixel[4] = {char(qBlue(line[x])), char(qGreen(line[x])), char(qRed(line[x])),
                                   char(qAlpha(line[x]))};
            out.append(pixel, bytes);
        }
    }
    // The TGA 2.0 footer (no extension or developer area), which readers look for.
    out.append(QByteArray(8, '\0'));
    // Exactly 17 characters; with the eight zero bytes before and the zero after, the footer is 26
    // bytes.
    out.append("TRUEVISION-XFILE.", 17);
    out.append('\0');
    return out;
}

// The extension of a file name's name part with its dot ("a.b/c" has none).
QString ExtensionOf(const QString& fileName) {
    const qsizetype slash =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    // With neither a slash nor a dot both are -1, and the strict comparison gives an empty result.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? fileName.mid(dot) : QString();
}

} // namespace

// Search and append happen under one lock, so two threads cannot both add the same extension.
void RegisterPictureKind(const QString& extension, const QString& description) {
    const QMutexLocker lock(&g_kindsLock);
    const QString ext = extension.toLower();
    for (TPictureKind& kind : Kinds())
        if (kind.Extension == ext) {
            kind.Description = description;
            return;
        }
    Kinds().append({ext, description});
}

// Returns a copy taken under the lock, so callers can walk it while another thread registers a
// kind.
QList<TPictureKind> PictureKinds() {
    const QMutexLocker lock(&g_kindsLock);
    return Kinds();
}

QString PictureExtension(const QString& fileName) {
    return ExtensionOf(fileName).mid(1).toUpper();
}

TPictureKind PictureKindOf(const QString& fileName) {
    const QString ext = PictureExtension(fileName);
    for (const TPictureKind& kind : PictureKinds())
        if (kind.Extension.compare(ext, Qt::CaseInsensitive) == 0)
            return kind;
    throw Exception(
        ActionText("Graphic files of %s format are not supported or not registered", {ext}));
}

// At four bytes a pixel this allows 134,217,728 pixels, for example 16384 x 8192.
qint64 PictureSizeLimit() {
    return qint64(512) * 1024 * 1024;
}

// Calls askSize at most once: before decoding if Qt can tell the size from the header, otherwise
// on the decoded picture. PCX pictures are decoded in full before it is asked.
QImage LoadPicture(const QString& fileName, const std::function<QSize(const QSize&)>& askSize) {
    const QString ext = PictureKindOf(fileName).Extension.toUpper();
    const auto unreadable = [&fileName](const QString& why) {
        return Exception(ActionText("Unable to read picture %s (%s).", {fileName, why}));
    };
    QImage image;
    const QByteArray format = QtFormat(ext);
    // An empty format stands for PCX, which Qt's reader cannot take.
    if (format.isEmpty()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw unreadable(file.errorString());
        QString why;
        image = ReadPcx(file.readAll(), PictureSizeLimit(), &why);
        if (image.isNull())
            throw unreadable(why);
        if (askSize) {
            const QSize wanted = askSize(image.size());
            if (wanted.isValid() && wanted != image.size())
                image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        return image;
    }

    QImageReader reader(fileName, format);
    // Qt counts this limit in megabytes, hence the division, which gives 512. It still applies
    // when the header gives no size and the check below is skipped.
    reader.setAllocationLimit(int(PictureSizeLimit() / (1024 * 1024)));
    // The header's size is weighed before a pixel is decoded, so a small file that claims a
    // huge picture costs nothing.
    const QSize stored = reader.size();
    if (stored.isValid() && qint64(stored.width()) * stored.height() * 4 > PictureSizeLimit())
        throw unreadable(
            ActionText("the picture is too large (%d x %d)", {stored.width(), stored.height()}));
    QSize wanted;
    if (askSize && stored.isValid()) {
        wanted = askSize(stored);
        // Only a JPEG is scaled while decoding; other formats are read in full and scaled at the
        // end.
        if (wanted.isValid() && wanted != stored && format == "jpeg")
            reader.setScaledSize(wanted);
    }
    if (!reader.read(&image))
        throw unreadable(reader.errorString());
    if (askSize && !stored.isValid())
        wanted = askSize(image.size());
    // A JPEG already decoded at the wanted size passes through unchanged.
    if (wanted.isValid() && wanted != image.size())
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QByteArray EncodePicture(const QImage& image, const QString& fileName) {
    const QString ext = PictureKindOf(fileName).Extension.toUpper();
    const auto unwritable = [&fileName](const QString& why) {
        return Exception(ActionText("Unable to write picture %s (%s).", {fileName, why}));
    };
    if (image.isNull())
        throw unwritable(ActionText("the picture is empty"));
    // PCX and TGA have to branch off before the Qt call: QtFormat gives no name for PCX, and Qt's
    // TGA plug-in only reads.
    if (ext == QLatin1String("PCX"))
        return WritePcx(image);
    if (ext == QLatin1String("TGA"))
        return WriteTga(image);
    return EncodeWithQt(image, QtFormat(ext), fileName);
}

// Checks for a null image itself, since it can be called without EncodePicture. The file name
// serves only the error message; nothing is written to disk.
QByteArray EncodeWithQt(const QImage& image, const QByteArray& format, const QString& fileName) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (image.isNull() || !writer.write(image))
        throw Exception(ActionText("Unable to write picture %s (%s).",
                                   {fileName, image.isNull() ? ActionText("the picture is empty")
                                                             : writer.errorString()}));
    return data;
}

// Accepts fewer spellings than the registered kinds: "scan.tiff" raises with ".tiff" in the
// message, while "scan.TIF" gives "tiff".
QByteArray CaptureFormatOf(const QString& fileName) {
    const QString ext = ExtensionOf(fileName);
    const QString upper = ext.toUpper();
    if (upper == QLatin1String(".JPG"))
        return "jpeg";
    if (upper == QLatin1String(".PNG"))
        return "png";
    if (upper == QLatin1String(".BMP"))
        return "bmp";
    if (upper == QLatin1String(".TIF"))
        return "tiff";
    throw Exception(ActionText("Unknown format (%s).", {ext}));
}

void WritePictureFile(const QString& fileName, const QByteArray& data) {
    QString why;
    if (!SafeRewriteFile(fileName, data, &why))
        throw Exception(ActionText("Unable to write picture %s (%s).", {fileName, why}));
}

// Encoding finishes before the write begins, so a picture that cannot be encoded leaves an
// existing file untouched.
void SavePicture(const QImage& image, const QString& fileName) {
    WritePictureFile(fileName, EncodePicture(image, fileName));
}
