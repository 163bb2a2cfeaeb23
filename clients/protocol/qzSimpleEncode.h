#pragma once

// The keyed character substitution of the JSON line mode: each character of the alphabet is
// shifted along it by the position of the key character that falls on it (the key cycling);
// characters outside the alphabet, and key characters outside it, shift nothing.

#include <QChar>
#include <QString>

// 64 distinct characters; both ends must use the same.
inline constexpr char SimpleEncodeAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

QChar SimpleEncodeChar(QChar ch, QChar key);
QChar SimpleDecodeChar(QChar ch, QChar key);
QString SimpleEncode(const QString& text, const QString& key);
QString SimpleDecode(const QString& text, const QString& key);
