#pragma once

// PCX pictures (ZSoft's run-length coded format), which Qt has no plug-in for: black-and-white,
// 16 colours (four bit planes), 256 colours with the palette at the end, and true colour in
// three or four planes.

#include <QByteArray>
#include <QImage>
#include <QString>

// Decodes a PCX file's bytes. A header whose picture the data cannot hold (run-length coding
// packs at most 63 bytes into two), or that needs more memory than limitBytes, is refused
// before anything is allocated. On failure the result is a null image and error says why.
QImage ReadPcx(const QByteArray& data, qint64 limitBytes, QString* error = nullptr);

// Encodes a picture: black-and-white as one bit plane, palette pictures of up to 256 colours
// with the palette at the end, and anything else as 24-bit true colour (three planes).
QByteArray WritePcx(const QImage& image);
