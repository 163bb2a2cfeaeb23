#pragma once

// The coder of stored connection passwords (and of the ADO kinds' connection strings while
// Coded is set): SCOP under the MD5 digest of a key text, written as MIME base64. It hides a
// password from a glance, nothing more: the key text is the same in every program, there is
// no salt, and a short text is coded with the same fixed stretch of key stream each time, so
// equal passwords give equal texts and anyone with the program can decode them.

#include <QString>

// The key text: a setting, the same in every program that reads or writes project files.
QString ConnectionCoderKeyText();
void SetConnectionCoderKeyText(const QString& keyText);

// The empty text for the empty text; the text's 8-bit (Windows-1252) bytes are coded, and a
// character that has no such byte fails.
QString EncodeConnectionPassword(const QString& text);
// The inverse. Blanks, line breaks and the separators $ ( ) [ ] { } , ; : - _ \ * " ' are
// skipped; any other character outside the base64 alphabet fails with
// "Input is not an valid MIME64 Format.".
QString DecodeConnectionPassword(const QString& text);
