#pragma once

// Picture files by kind: each kind is registered under a file extension, and a picture file is
// read and written through the kind of its extension (Qt's image plug-ins, and our own PCX
// codec and TGA writer where Qt has none).

#include "core/qzExceptions.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

struct TPictureKind {
    QString Extension; // lower case, without the dot
    QString Description;
};

// Registers a kind; a second registration of an extension replaces its description.
void RegisterPictureKind(const QString& extension, const QString& description);
QList<TPictureKind> PictureKinds();

// The upper-cased extension of a file name (after the last dot of its name part), or empty.
QString PictureExtension(const QString& fileName);

// The kind of the file's extension; raises "Graphic files of %s format are not supported or
// not registered" when none is registered.
TPictureKind PictureKindOf(const QString& fileName);

// Most memory a picture may take when it is decoded, in bytes: a header that claims more is
// refused before anything is allocated.
qint64 PictureSizeLimit();

// Reads a picture through its kind; raises when it cannot. askSize, when given, is called with
// the picture's size as stored before anything is decoded and answers the size wanted (an
// invalid size: as stored); a JPEG is then decoded straight at a smaller scale.
QImage LoadPicture(const QString& fileName, const std::function<QSize(const QSize&)>& askSize = {});

// The picture encoded in the kind of fileName's extension; raises when it cannot be.
QByteArray EncodePicture(const QImage& image, const QString& fileName);

// The picture encoded by Qt's plug-in for the format ("png", "jpeg", "bmp", "tiff").
QByteArray EncodeWithQt(const QImage& image, const QByteArray& format, const QString& fileName);

// The Qt format a captured or scanned picture is written in, chosen by the destination's
// extension (".JPG", ".PNG", ".BMP" or ".TIF", ignoring case); raises "Unknown format (%s)."
// with the extension (the dot included, empty when there is none) for any other.
QByteArray CaptureFormatOf(const QString& fileName);

// Encodes and writes a picture file in one safe step (a failed write leaves the old file).
void SavePicture(const QImage& image, const QString& fileName);

// Writes encoded bytes through the safe-rewrite helper; raises with the system's reason.
void WritePictureFile(const QString& fileName, const QByteArray& data);
