#include "XMLUtils.h"

#include "core/qzCrypto.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"

#include <QBuffer>
#include <QTextStream>
#include <QXmlStreamReader>

#include <memory>
#include <mutex>

QDomDocument NewMessageDocument(const QString& rootName) {
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version=\"1.0\"")));
    document.appendChild(document.createElement(rootName));
    return document;
}

void SaveDocumentToStream(const QDomDocument& document, QByteArray& stream) {
    // The declaration is written here: saving a whole document searches its declaration for
    // an encoding with a regular expression compiled anew each time, the largest cost of a
    // short reply.
    QString text = QStringLiteral("<?xml version=\"1.0\"?>\n");
    QTextStream out(&text);
    for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isProcessingInstruction() && node.nodeName() == QStringLiteral("xml"))
            continue;
        node.save(out, -1);
    }
    out.flush();
    stream = text.toUtf8();
}

namespace {

// The document tree costs more than linear time in its depth, and saving it again recurses
// once per level: a document deeper than any message is refused before it is built.
void CheckDocumentDepth(const QByteArray& stream) {
    QXmlStreamReader reader(stream);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > MaxDocumentDepth)
            throw Exception(QStringLiteral("The document is nested deeper than %1 levels.")
                                .arg(MaxDocumentDepth));
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
}

} // namespace

void LoadResponseDocument(const QByteArray& stream, QDomDocument& document) {
    CheckDocumentDepth(stream);
    QDomDocument parsed;
    QString message;
    int line = 0;
    int column = 0;
    if (!parsed.setContent(stream, &message, &line, &column))
        throw Exception(
            QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column));
    document = parsed;
}

QDomNode FindChildNode(const QDomNode& parent, const QString& name, bool raiseIfMissing) {
    for (QDomNode node = parent.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.nodeName().compare(name, Qt::CaseInsensitive) == 0)
            return node;
    }
    if (raiseIfMissing)
        throw Exception(QStringLiteral("Can't find node ") + name + QStringLiteral("."));
    return QDomNode();
}

QString GetAttributeText(const QDomNode& node, const QString& name) {
    return node.toElement().attribute(name);
}

TDateTime StrToServerDateTime(const QString& text) {
    const auto field = [&text](int position, int length) {
        return StrToInt(text.mid(position - 1, length));
    };
    const int day = field(1, 2);
    const int month = field(4, 2);
    const int year = field(7, 4);
    const int hour = field(12, 2);
    const int minute = field(15, 2);
    const int second = field(18, 2);
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0);
}

QString ServerDateTimeText(TDateTime value) {
    return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), value);
}

void CheckReplyError(const QDomDocument& reply) {
    const QDomNode error = FindChildNode(reply, QStringLiteral("Error"), false);
    if (error.isNull())
        return;
    ShowError(error.toElement().text());
    throw EAbort();
}

namespace {

// The key schedule costs more than a short message: the last password's cipher is kept. It is
// only read once made, so threads may share it.
std::shared_ptr<const TBlowfish> CipherFor(const QString& password) {
    static std::mutex lock;
    static QString lastPassword;
    static std::shared_ptr<const TBlowfish> lastCipher;
    std::lock_guard guard(lock);
    if (!lastCipher || lastPassword != password) {
        lastCipher = std::make_shared<const TBlowfish>(MD5Digest(password.toUtf8()));
        lastPassword = password;
    }
    return lastCipher;
}

void CipherStream(QIODevice& source, QIODevice& destination, const QString& password,
                  bool encrypt) {
    const std::shared_ptr<const TBlowfish> cipher = CipherFor(password);
    TBlowfishCTSxStream stream(*cipher, encrypt);
    for (;;) {
        QByteArray chunk = source.read(CipherChunkSize);
        if (chunk.isEmpty())
            return;
        stream.Process(chunk);
        if (destination.write(chunk) != chunk.size())
            throw Exception(QStringLiteral("Stream write error"));
    }
}

void CipherInPlace(QByteArray& stream, const QString& password, bool encrypt) {
    QBuffer source(&stream);
    source.open(QIODevice::ReadOnly);
    QByteArray result;
    QBuffer destination(&result);
    destination.open(QIODevice::WriteOnly);
    CipherStream(source, destination, password, encrypt);
    source.close();
    stream = result;
}

} // namespace

void EncryptStream(QIODevice& source, QIODevice& destination, const QString& password) {
    CipherStream(source, destination, password, true);
}

void DecryptStream(QIODevice& source, QIODevice& destination, const QString& password) {
    CipherStream(source, destination, password, false);
}

void EncryptStreamInPlace(QByteArray& stream, const QString& password) {
    CipherInPlace(stream, password, true);
}

void DecryptStreamInPlace(QByteArray& stream, const QString& password) {
    CipherInPlace(stream, password, false);
}
