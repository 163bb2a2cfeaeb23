// Blowfish against published vectors, the length-keeping block mode, MD5 and base64.

#include "core/qzCrypto.h"
#include "core/qzExceptions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(Crypto, BlowfishMatchesPublishedVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    };
    for (const Case& c : cases) {
        // Each case builds its own cipher, so no key schedule carries over; sixteen hex digits
        // become an eight-byte key.
        const TBlowfish cipher(QByteArray::fromHex(c.key));
        QByteArray block = QByteArray::fromHex(c.plain);
        // The eight bytes are encrypted in place. toHex gives lower-case letters, hence toUpper
        // before comparing with the table.
        cipher.EncryptBlock(reinterpret_cast<uint8_t*>(block.data()));
        EXPECT_EQ(block.toHex().toUpper(), QByteArray(c.cipher)) << c.key;
        // This undoes the result just computed, not the table's cipher text, so it tests only that
        // the two directions are inverse.
        cipher.DecryptBlock(reinterpret_cast<uint8_t*>(block.data()));
        EXPECT_EQ(block.toHex().toUpper(), QByteArray(c.plain)) << c.key;
    }
}

TEST(Crypto, CipherTextStealingKeepsTheLengthAndRoundTrips) {
    const TBlowfish cipher(MD5Digest("key text"));
    QByteArray data;
    // One byte is added per round, so data.size() equals length here. The range covers empty
    // input, input shorter than a block, whole blocks such as 8 and 40, and the remainders
    // between.
    for (int length = 0; length <= 41; ++length) {
        const QByteArray coded = cipher.EncodeCTS(data);
        EXPECT_EQ(coded.size(), data.size());
        if (length > 0) {
            EXPECT_NE(coded, data);
        }
        EXPECT_EQ(cipher.DecodeCTS(coded), data) << length;
        data.append(char('a' + length % 26));
    }
    // Blocks are chained: equal plain blocks give different cipher blocks, and a change in
    // the first block reaches every later byte.
    const QByteArray same(24, 'x');
    const QByteArray coded = cipher.EncodeCTS(same);
    EXPECT_NE(coded.mid(0, 8), coded.mid(8, 8));
    QByteArray changed = same;
    changed[0] = 'y';
    const QByteArray coded2 = cipher.EncodeCTS(changed);
    // Integer division finds the start of the block: i = 13 gives 8. Whole blocks are compared
    // because single bytes may agree by chance.
    for (int i = 0; i < 24; ++i)
        if (coded.mid(i / 8 * 8, 8) == coded2.mid(i / 8 * 8, 8))
            ADD_FAILURE() << "block " << i / 8 << " did not change";
}

TEST(Crypto, DigestAndBase64) {
    EXPECT_EQ(MD5Digest("abc").toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(MD5Digest("").toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(MimeEncode("Hello, world"), QByteArray("SGVsbG8sIHdvcmxk"));
    // The line end, blank and tab inside the text must be skipped by the decoder.
    EXPECT_EQ(MimeDecode("SGVs\r\nbG8s IHdv\tcmxk"), QByteArray("Hello, world"));
    EXPECT_THROW(TBlowfish{QByteArray()}, Exception);
}
