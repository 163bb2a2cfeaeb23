// The connection password coder and the SCOP cipher under it.

#include "connections/qzConnectionCoder.h"
#include "core/qzCrypto.h"
#include "core/qzExceptions.h"
#include "core/qzStringUtils.h"

#include <gtest/gtest.h>

TEST(ConnectionCoder, RoundTripsEvery8BitText) {
    const QString texts[] = {
        QStringLiteral("a"),       QStringLiteral("abc"),
        QStringLiteral("abcd"),    QStringLiteral(" pass word\r\n\t "),
        QStringLiteral("Grüße €"), QString(300, QLatin1Char('x')),
    };
    for (const QString& t : texts) {
        const QString coded = EncodeConnectionPassword(t);
        EXPECT_NE(coded, t);
        EXPECT_EQ(DecodeConnectionPassword(coded), t);
    }
    QByteArray ansi;
    // Every byte value, as the 8-bit text reads it.
    for (int c = 1; c < 256; ++c)
        ansi += char(c);
    const QString every = AnsiToString(ansi);
    EXPECT_EQ(DecodeConnectionPassword(EncodeConnectionPassword(every)), every);
}

TEST(ConnectionCoder, LengthsAndPadding) {
    EXPECT_EQ(EncodeConnectionPassword(QString()), QString());
    EXPECT_EQ(DecodeConnectionPassword(QString()), QString());
    const QString one = EncodeConnectionPassword(QStringLiteral("x"));
    EXPECT_EQ(one.size(), 4);
    EXPECT_TRUE(one.endsWith(QStringLiteral("==")));
    const QString three = EncodeConnectionPassword(QStringLiteral("xyz"));
    EXPECT_EQ(three.size(), 4);
    EXPECT_FALSE(three.contains(QLatin1Char('=')));
    EXPECT_EQ(EncodeConnectionPassword(QStringLiteral("1234567")).size(), 12);
}

TEST(ConnectionCoder, SeparatorsInsideStillDecode) {
    const QString coded = EncodeConnectionPassword(QStringLiteral("secret!"));
    QString spaced;
    const QString separators = QStringLiteral(" \r\n\t$()[]{},;:-_\\*\"'");
    for (int i = 0; i < coded.size(); ++i)
        spaced += QString(coded[i]) + separators[i % separators.size()];
    EXPECT_EQ(DecodeConnectionPassword(spaced), QStringLiteral("secret!"));
}

TEST(ConnectionCoder, NonBase64Text_FailsWithItsMessage) {
    for (const char* text : {"abc!", "ab#c", "abcd\x01"}) {
        try {
            DecodeConnectionPassword(QString::fromLatin1(text));
            FAIL() << text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Input is not an valid MIME64 Format."));
        }
    }
    EXPECT_THROW(DecodeConnectionPassword(QStringLiteral("abcé")), Exception);
    // A character the 8-bit text cannot hold is refused, not coded as another.
    EXPECT_THROW(EncodeConnectionPassword(QStringLiteral("日本")), EConvertError);
}

TEST(ConnectionCoder, TheKeyTextIsASetting) {
    const QString key = ConnectionCoderKeyText();
    EXPECT_EQ(key, QStringLiteral("OVDB"));
    const QString coded = EncodeConnectionPassword(QStringLiteral("secret"));
    SetConnectionCoderKeyText(QStringLiteral("ABCD"));
    const QString other = EncodeConnectionPassword(QStringLiteral("secret"));
    // Under another key the text decodes without error, to another password.
    EXPECT_NE(DecodeConnectionPassword(coded), QStringLiteral("secret"));
    SetConnectionCoderKeyText(key);
    EXPECT_NE(coded, other);
    EXPECT_EQ(DecodeConnectionPassword(coded), QStringLiteral("secret"));
}

TEST(Scop, KeyStreamDependsOnTheKeyAndRoundTrips) {
    QByteArray data(1000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    TScop a(MD5Digest("one"));
    const QByteArray coded = a.Apply(data);
    EXPECT_EQ(coded.size(), data.size());
    EXPECT_NE(coded, data);
    TScop b(MD5Digest("one"));
    EXPECT_EQ(b.Apply(coded), data);
    TScop c(MD5Digest("two"));
    EXPECT_NE(c.Apply(data), coded);
    // The stream does not repeat within the text: no 16-byte stretch of zeros codes alike.
    TScop z(MD5Digest("one"));
    const QByteArray stream = z.Apply(QByteArray(4096, '\0'));
    EXPECT_NE(stream.left(16), stream.mid(16, 16));
    EXPECT_NE(stream.left(64), stream.mid(2048, 64));
    EXPECT_THROW(TScop{QByteArray()}, Exception);
}
