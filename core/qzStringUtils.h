#pragma once

// Text helpers: backward search, separated items, fields of a separated line, counters.
// Positions are 1-based.

#include "qzExceptions.h"

#include <QByteArray>
#include <QChar>
#include <QString>

// Position of the last occurrence of subStr that begins before `start` (0: anywhere); 0 if
// there is none.
int BackPos(const QString& subStr, const QString& s, int start = 0);
// Items of s separated by sep: 0 for an empty text; a separator at the very end adds none.
int ItemCount(const QString& s, QChar sep);
// Item n (from 0); the last item runs to the end of s; empty when there are fewer items.
QString ItemAt(const QString& s, QChar sep, int n);
// s counted up by one: digits and letters carry like a counter ("A9" -> "B0", "Z" -> "ZA").
QString IncString(const QString& s, const QString& defaultValue);
// The character at index; the character 0 past the end; the first one below 1.
QChar CharAt(const QString& s, int index);
// Reads the field of line that starts at pos into field and moves pos past its separator.
// With quoted, a field in double quotes may hold separators, and "" stands for ".
void NextField(const QString& line, QChar sep, int& pos, QString& field, bool quoted);

OF_DECLARE_EXCEPTION(ETextTooLong, Exception)

// The most memory one text built from a count or by joining may take, two bytes a character;
// 256 MiB unless a program sets it from its settings. Longer texts fail instead of allocating.
qint64 MaxTextSize();
void SetMaxTextSize(qint64 bytes);
// Raises ETextTooLong "Text too long: %d characters, at most %d allowed." for a text of that
// many characters over the limit.
void CheckTextLength(qint64 characters);

// 8-bit text of files written on Windows: the ANSI code page, Windows-1252. Its five unused
// codes stand for the control characters of the same number, so every byte reads as one
// character and back.
QString AnsiToString(const QByteArray& bytes);
// False when a character has no code in that page.
bool StringToAnsi(const QString& text, QByteArray& bytes);
// Text of a stored file: UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark
// dropped), else Windows-1252.
QString DecodeStoredText(const QByteArray& bytes);
