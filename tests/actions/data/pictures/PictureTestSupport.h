#pragma once

// Pictures made by the tests, read back by an outside reader where one exists.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

inline QString NewPictureFolder() {
    static int counter = 0;
    const QString dir = TestScratchDir() + QStringLiteral("/pic%1/").arg(++counter);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// A picture of one colour.
inline QImage Solid(int width, int height, QRgb colour,
                    QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image.convertToFormat(format);
}

inline void SaveWithQt(const QImage& image, const QString& path, const char* format = nullptr) {
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

inline QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void WriteFileBytes(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

// The names in a folder, sorted (hidden files too: a temporary file left behind shows).
inline QStringList Names(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// ImageMagick's reading of a picture file, as a PNG that Qt decodes.
inline QImage ReadWithImageMagick(const QString& path) {
    QProcess convert;
    convert.start(QStringLiteral("convert"), {path, QStringLiteral("png:-")});
    convert.waitForFinished(60000);
    return QImage::fromData(convert.readAllStandardOutput(), "png");
}

// Same size and the same colour (alpha left aside) in every pixel.
inline ::testing::AssertionResult SamePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return ::testing::AssertionFailure()
               << a.width() << "x" << a.height() << " vs " << b.width() << "x" << b.height();
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (qRgb(qRed(a.pixel(x, y)), qGreen(a.pixel(x, y)), qBlue(a.pixel(x, y))) !=
                qRgb(qRed(b.pixel(x, y)), qGreen(b.pixel(x, y)), qBlue(b.pixel(x, y))))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << ": " << std::hex << a.pixel(x, y) << " vs "
                       << b.pixel(x, y);
    return ::testing::AssertionSuccess();
}
