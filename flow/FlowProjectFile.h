#pragma once

// The project file (the text component stream of the project), the persistent-variables
// file beside it (".ovvars", XML) and the coding of password values.

#include "FlowTypes.h"
#include "core/Variant.h"
#include "core/qzExceptions.h"

#include <QDomNode>
#include <QString>

OF_DECLARE_EXCEPTION(EFCreateError, Exception)

// The text whose MD5 digest keys the coding of password values in project files. A build
// setting (OF_PROJECT_FILE_KEY) gives its default; a program may set it from its settings
// before it loads any project.
QString ProjectFileKeyText();
void SetProjectFileKeyText(const QString& keyText);

// Blowfish-CTS under the MD5 digest of keyText. The plain text is taken as UTF-8; the coded
// text holds one character per coded byte, so it is exactly as long as those bytes.
QString EncryptString(const QString& text, const QString& keyText);
QString DecryptString(const QString& text, const QString& keyText);

// The first node whose name equals name ignoring case; a null node when there is none, or,
// with raiseIfMissing, the exception "Can't find node <name>.".
QDomNode FindChildNode(const QDomNodeList& nodes, const QString& name, bool raiseIfMissing);

// Element names of the variables file: a variable name that is not a valid XML name is kept
// under an encoded name (_xHHHH_ for each character that may not stand there).
QString EncodeXmlName(const QString& name);
QString DecodeXmlName(const QString& name);

// A value read back as text, given the type its variable declares; text that does not read
// as that type stays text.
Variant ValueOfDataType(const QString& text, TVariableDataType type);

// Password default values as the project file holds them while it is written or read. A
// persistent variable's value is coded too and marked, so that plain values of older files
// still read as they are.
Variant EncodePasswordDefault(const Variant& value);
Variant DecodePasswordDefault(const Variant& value);
Variant EncodePersistentPassword(const Variant& value);
Variant DecodePersistentPassword(const Variant& value);
