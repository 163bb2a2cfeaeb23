#pragma once

// The text component stream: projects, the trigger list, report templates and the
// standalone program's embedded project are object blocks of this form:
//
//   object TFlowProject
//     DisplayName = 'Nightly'
//     object TGroupAction
//       Enabled = True
//     end
//   end
//
// Lines end with CR LF and are indented two blanks per level. The writer writes the stored
// properties of qzComponent.h in declaration order, then the children; the reader applies
// the lines in text order as it parses them, reporting each property or object it cannot
// read and going on; damage to the grammar ends it with what stood before it applied.

#include "core/qzExceptions.h"

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class TComponent;

OF_DECLARE_EXCEPTION(EParserError, Exception) // grammar: "%s on line %d"
OF_DECLARE_EXCEPTION(EReadError, Exception)   // an object or property that cannot be read

// Receives the text of each recoverable reading problem; true skips what failed and goes
// on, false ends the reading with that text.
using TStreamErrorHandler = std::function<bool(const QString& message)>;

// A handler for callers that want each report at once: shows the message in an error box
// (through the interaction service) and goes on.
bool DefaultReaderError(const QString& message);

void WriteComponentToStrings(TComponent* component, QStringList& lines);
// The same text as one string, every line (the last too) ending with CR LF.
QString WriteComponentToText(TComponent* component);

// Reads into the existing root (its header's class name is not checked) and creates its
// children by registered class name. A grammar error raises EParserError after what stood
// before it was read (the properties read whole, the objects whose class was named);
// recoverable problems go to onError; without one they are collected and shown
// together when the read ends (ShowErrors: one box in a window program, a line each on the
// console).
void ReadComponentFromStrings(TComponent* root, const QStringList& lines,
                              const TStreamErrorHandler& onError = {});
void ReadComponentFromText(TComponent* root, const QString& text,
                           const TStreamErrorHandler& onError = {});
// The same from the stored bytes of a file, decoded as DecodeComponentText decodes them.
void ReadComponentFromBytes(TComponent* root, const QByteArray& bytes,
                            const TStreamErrorHandler& onError = {});

// The intermediate binary form of a component stream (the class library's "TPF0" layout)
// and back; both devices are read from and written at position 0 and left at 0.
void TextToResStream(QIODevice& text, QIODevice& binary);
void ResStreamToText(QIODevice& binary, QIODevice& text);
// Writes a component with its children in the binary form.
void WriteComponentToResStream(TComponent* component, QIODevice& binary);
// Reads a binary-form stream into the existing root, as ReadComponentFromText does.
void ReadComponentFromResStream(TComponent* root, QIODevice& binary,
                                const TStreamErrorHandler& onError = {});

// The text of a stored file: UTF-8 when it is valid UTF-8, else 8-bit (files of older
// writers hold 8-bit text).
QString DecodeComponentText(const QByteArray& bytes);

// Formats used by the writer, exposed for the few places that write values by hand.
QString StreamFloatText(double value);    // 1.500000000000000000
QString StreamGeneralFloat(double value); // shortest general form: 1.5, 1E20
QString StreamStringText(const QString& value, int level);
