// The protocol's cipher against a standard Blowfish, its documents, dates and header, and
// the JSON line mode's substitution.

#include "clients/protocol/ServerProtocol.h"
#include "clients/protocol/XMLUtils.h"
#include "clients/protocol/qzSimpleEncode.h"
#include "core/qzCrypto.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

QByteArray Sample(int length) {
    QByteArray data(length, '\0');
    for (int i = 0; i < length; ++i)
        data[i] = char((i * 7 + 3) % 256);
    return data;
}

QByteArray Encrypted(QByteArray data, const QString& password) {
    EncryptStreamInPlace(data, password);
    return data;
}

QString PythonProgram() {
    // The system's interpreter carries the distribution's cryptography module.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

} // namespace

TEST(ProtocolCipher, LengthsZeroToFortyRoundTripAndKeepTheirLength) {
    for (const QString& password : {QString(), QStringLiteral("secret"), QStringLiteral("žluť")}) {
        for (int length = 0; length <= 40; ++length) {
            const QByteArray plain = Sample(length);
            const QByteArray coded = Encrypted(plain, password);
            EXPECT_EQ(coded.size(), length);
            if (length > 0) {
                EXPECT_NE(coded, plain) << length;
            }
            QByteArray back = coded;
            DecryptStreamInPlace(back, password);
            EXPECT_EQ(back, plain) << "length " << length;
        }
    }
}

TEST(ProtocolCipher, MatchesTheModeComputedWithAStandardBlowfish) {
    // Lengths around the block size and past the chunk size, where the feedback is carried
    // from chunk to chunk and only the last chunk ends in a partial block.
    const QList<int> lengths{
        0, 1, 7, 8, 13, 16, 40, CipherChunkSize, CipherChunkSize + 13, 2 * CipherChunkSize + 5};
    for (const QString& password : {QStringLiteral("secret"), QString()}) {
        QStringList arguments{
            FixturesDir() + QStringLiteral("/../clients/protocol/ctsx_vectors.py"), password};
        for (int length : lengths)
            arguments << QString::number(length);
        QProcess python;
        python.start(PythonProgram(), arguments);
        ASSERT_TRUE(python.waitForFinished(60000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const QList<QByteArray> expected = python.readAllStandardOutput().split('\n');
        ASSERT_GE(expected.size(), lengths.size());
        for (int i = 0; i < lengths.size(); ++i)
            EXPECT_EQ(Encrypted(Sample(lengths[i]), password).toHex(), expected[i])
                << "length " << lengths[i] << " password '" << password.toStdString() << "'";
    }
}

TEST(ProtocolCipher, SameTextSamePasswordSameBytes_OtherPasswordGivesNoXml) {
    QDomDocument document = NewMessageDocument(QStringLiteral("Request"));
    document.documentElement().setAttribute(QStringLiteral("Name"), QStringLiteral("Nightly"));
    const QByteArray body = EncodeMessageBody(document, QStringLiteral("pw"));
    EXPECT_EQ(body, EncodeMessageBody(document, QStringLiteral("pw")));
    const QDomDocument back = DecodeMessageBody(body, QStringLiteral("pw"));
    EXPECT_EQ(GetAttributeText(back.documentElement(), QStringLiteral("Name")),
              QStringLiteral("Nightly"));
    EXPECT_THROW(DecodeMessageBody(body, QStringLiteral("other")), Exception);
}

TEST(ProtocolCipher, StreamFormsWorkOverDevicesAndLeaveAnEmptySourceEmpty) {
    QByteArray plain = Sample(3 * CipherChunkSize + 3);
    QBuffer source(&plain);
    source.open(QIODevice::ReadOnly);
    QByteArray coded;
    QBuffer destination(&coded);
    destination.open(QIODevice::WriteOnly);
    EncryptStream(source, destination, QStringLiteral("k"));
    EXPECT_EQ(coded, Encrypted(plain, QStringLiteral("k")));

    QByteArray empty;
    QBuffer emptySource(&empty);
    emptySource.open(QIODevice::ReadOnly);
    QByteArray untouched("keep");
    QBuffer kept(&untouched);
    kept.open(QIODevice::Append);
    DecryptStream(emptySource, kept, QStringLiteral("k"));
    EXPECT_EQ(untouched, QByteArray("keep"));
}

TEST(ProtocolCipher, AChunkAfterAPartialBlockIsRefused) {
    const TBlowfish cipher(MD5Digest("k"));
    TBlowfishCTSxStream stream(cipher, true);
    QByteArray first(13, 'a');
    stream.Process(first);
    QByteArray second(8, 'b');
    EXPECT_THROW(stream.Process(second), Exception);
}

TEST(ProtocolDocuments, SavedWithDeclarationAndNoEncoding) {
    QByteArray text;
    SaveDocumentToStream(NewMessageDocument(QStringLiteral("Request")), text);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\"?>")) << text.toStdString();
    EXPECT_TRUE(text.contains("<Request/>")) << text.toStdString();
}

TEST(ProtocolDocuments, FindChildNodeIgnoresCaseAndTakesTheFirst) {
    QDomDocument document;
    QByteArray text = "<?xml version=\"1.0\"?><response><A n=\"1\"/><a n=\"2\"/></response>";
    LoadResponseDocument(text, document);
    const QDomNode root = FindChildNode(document, QStringLiteral("Response"), true);
    ASSERT_FALSE(root.isNull());
    EXPECT_EQ(
        GetAttributeText(FindChildNode(root, QStringLiteral("a"), false), QStringLiteral("n")),
        QStringLiteral("1"));
    EXPECT_TRUE(FindChildNode(root, QStringLiteral("Trigger"), false).isNull());
    try {
        FindChildNode(root, QStringLiteral("Trigger"), true);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't find node Trigger."));
    }
}

TEST(ProtocolDocuments, AttributeAbsentOrEmptyGivesEmptyText) {
    QDomDocument document;
    LoadResponseDocument("<R a=\"\" b=\"x\"/>", document);
    const QDomElement root = document.documentElement();
    EXPECT_EQ(GetAttributeText(root, QStringLiteral("a")), QString());
    EXPECT_EQ(GetAttributeText(root, QStringLiteral("missing")), QString());
    EXPECT_EQ(GetAttributeText(root, QStringLiteral("B")), QString()); // names match exactly
    EXPECT_EQ(GetAttributeText(root, QStringLiteral("b")), QStringLiteral("x"));
}

TEST(ProtocolDocuments, ServerDatesAreReadAtFixedPlaces) {
    EXPECT_DOUBLE_EQ(StrToServerDateTime(QStringLiteral("05.11.2009 17:03:09")),
                     EncodeDate(2009, 11, 5) + EncodeTime(17, 3, 9, 0));
    EXPECT_DOUBLE_EQ(StrToServerDateTime(QStringLiteral("05/11/2009T17-03-09")),
                     EncodeDate(2009, 11, 5) + EncodeTime(17, 3, 9, 0));
    EXPECT_EQ(ServerDateTimeText(EncodeDate(2009, 11, 5) + EncodeTime(17, 3, 9, 0)),
              QStringLiteral("05.11.2009 17:03:09"));
    for (const char* bad : {"5.11.2009 17:03:09", "31.11.2009 17:03:09", "05.11.2009 24:00:00", ""})
        EXPECT_THROW(StrToServerDateTime(QString::fromLatin1(bad)), EConvertError) << bad;
}

namespace {

class TRecordingInteraction : public TUnattendedInteraction {
public:
    void ShowMessage(TDialogKind kind, const QString& caption, const QString& text) override {
        Shown << caption + QStringLiteral(": ") + text;
        TUnattendedInteraction::ShowMessage(kind, caption, text);
    }
    QStringList Shown;
};

} // namespace

TEST(ProtocolDocuments, ErrorReplyIsShownAndStopsTheCaller) {
    auto recorder = std::make_unique<TRecordingInteraction>();
    TRecordingInteraction* shown = recorder.get();
    auto old = SetInteraction(std::move(recorder));
    QDomDocument error;
    LoadResponseDocument("<?xml version=\"1.0\"?><error>Trigger is gone</error>", error);
    EXPECT_THROW(CheckReplyError(error), EAbort);
    QDomDocument fine;
    LoadResponseDocument("<?xml version=\"1.0\"?><Response/>", fine);
    EXPECT_NO_THROW(CheckReplyError(fine));
    EXPECT_EQ(shown->Shown, QStringList{QStringLiteral("Error: Trigger is gone")});
    SetInteraction(std::move(old));
}

TEST(ProtocolHeader, SixteenLittleEndianBytesRoundTrip) {
    TMessageHeader header;
    header.Command = scRunTriggerAndWait;
    header.Size = 0x01020304;
    header.Reserved = {1, 2, 3, 4, 5, 6, 7, 8};
    const QByteArray bytes = header.ToBytes();
    EXPECT_EQ(bytes.toHex(), QByteArray("05000000040302010102030405060708"));
    const TMessageHeader back = TMessageHeader::FromBytes(bytes.constData());
    EXPECT_EQ(back.Command, 5);
    EXPECT_EQ(back.Size, 0x01020304);
    EXPECT_EQ(back.Reserved, header.Reserved);
}

TEST(SimpleEncode, TableOfCases) {
    struct Case {
        const char* text;
        const char* key;
        const char* encoded;
    } cases[] = {
        {"abc", "", "abc"},   // an empty key changes nothing
        {"abc", "!", "abc"},  // a key character outside the alphabet shifts by 0
        {"abc", "A", "bcd"},  // A is position 1
        {"/", "A", "A"},      // position 65 wraps to 1
        {"/", "/", "/"},      // 64 + 64 - 64
        {"a b", "BC", "c d"}, // characters outside the alphabet keep the key moving
        {"{\"x\":1}", "B", "{\"z\":3}"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(SimpleEncode(text, key), QString::fromLatin1(c.encoded)) << c.text << c.key;
        EXPECT_EQ(SimpleDecode(SimpleEncode(text, key), key), text) << c.text << c.key;
    }
}
