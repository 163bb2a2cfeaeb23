#pragma once

// Message documents of the remote-control protocol and their way to bytes and back: both
// ends save a document, encrypt it as one stream under the MD5 digest of the shared password,
// and the receiver decrypts and parses it. A wrong password shows as bytes that are no XML.

#include "core/qzFormat.h"

#include <QByteArray>
#include <QDomDocument>
#include <QString>

class QIODevice;

// A new message document: XML 1.0 declaration without encoding, and the root element.
QDomDocument NewMessageDocument(const QString& rootName);

// The document's text, as the body of a message carries it before encryption.
void SaveDocumentToStream(const QDomDocument& document, QByteArray& stream);
// No message comes near this depth of elements.
inline constexpr int MaxDocumentDepth = 256;
// Parses the whole stream; a parse failure raises with the parser's message, a document
// nested deeper than MaxDocumentDepth raises before it is built.
void LoadResponseDocument(const QByteArray& stream, QDomDocument& document);

// The first child of parent (the top-level nodes of a document) whose name equals name
// ignoring case; a null node, or with raiseIfMissing "Can't find node <name>.".
QDomNode FindChildNode(const QDomNode& parent, const QString& name, bool raiseIfMissing);
// The attribute's value; empty when the node is no element or has no such attribute.
QString GetAttributeText(const QDomNode& node, const QString& name);

// "dd.mm.yyyy hh:nn:ss", read at fixed places (the separators are not looked at): a field
// that is no number raises the conversion error, a date or time that does not exist the
// date error.
TDateTime StrToServerDateTime(const QString& text);
// The form in which the server writes its dates.
QString ServerDateTimeText(TDateTime value);

// When the document's top level holds an "Error" element: shows its text as an error and
// leaves the caller with the silent abort.
void CheckReplyError(const QDomDocument& reply);

// The stream cipher: Blowfish under MD5(password) in the length-keeping chaining mode, done
// in chunks of ChunkSize bytes with the feedback carried over, so the result is the same as
// over the whole body at once. An empty source writes nothing.
inline constexpr int CipherChunkSize = 8192;
void EncryptStream(QIODevice& source, QIODevice& destination, const QString& password);
void DecryptStream(QIODevice& source, QIODevice& destination, const QString& password);
void EncryptStreamInPlace(QByteArray& stream, const QString& password);
void DecryptStreamInPlace(QByteArray& stream, const QString& password);
