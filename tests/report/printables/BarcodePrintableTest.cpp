// Barcodes: element counts against the symbologies' standards, the module fitted to the
// printable's width, decoding of 600 dpi renderings with zbarimg, and codes that cannot be
// encoded or do not fit.

#include "PrintablesTestSupport.h"

#include "report/qzrBarcode.h"

namespace {

using enum TqzrBarcodeKinds::TBarcodeType;

// Builds the form text of a band with one barcode, Code1. The properties come in one string
// separated by semicolons and end up on a line each, so no value may hold a semicolon itself.
QString BarcodeBand(const QString& props, int height = 400) {
    QString text = QStringLiteral("    object Top: TqzrBand\n      Top = 0\n      MMHeight = %1\n"
                                  "      BandType = btOnce\n      object Code1: TqzrBarcode\n")
                       .arg(height);
    for (const QString& p : props.split(';', Qt::SkipEmptyParts))
        text += "        " + p.trimmed() + "\n";
    return text + "      end\n    end\n";
}

// Elements alternate between bar and space and both begin and end with a bar, so n bars make 2n -
// 1 elements: 63 elements are 32 bars.
int Bars(const TBarcodePattern& p) {
    return int(p.Elements.size() + 1) / 2;
}

class BarcodePrintable : public PrintablesTest {};

} // namespace

TEST(BarcodeEncoder, ModuleCounts_FollowTheStandards) {
    struct TCase {
        TBarcodeType type;
        const char* code;
        int ratio2; // width at one pixel a module, wide = 2
        int ratio3; // wide = 3
        const char* text;
    };
    // EAN-13 has 3 + 42 + 5 + 42 + 3 = 95 modules and EAN-8 has 3 + 28 + 5 + 28 + 3 = 67. The
    // first two cases give the same pattern because a missing check digit is added. Code 128 C
    // packs two digits into a symbol: start, 3 pairs and check are 5 * 11, and the stop makes 68.
    // These symbologies and Code 93 have no wide elements, so the ratio changes nothing for them.
    const TCase cases[] = {
        {bcCodeEAN13, "590123412345", 95, 95, "5901234123457"},
        {bcCodeEAN13, "5901234123457", 95, 95, "5901234123457"},
        {bcCodeEAN8, "9638507", 67, 67, "96385074"},
        {bcCodeUPC_A, "03600029145", 95, 95, "036000291452"},
        {bcCodeUPC_E0, "123456", 51, 51, nullptr},
        {bcCodeUPC_Supp2, "12", 20, 20, nullptr},
        {bcCodeUPC_Supp5, "52495", 47, 47, nullptr},
        // start, 5 symbols, check, stop: 11 modules each, the stop 13
        {bcCode128B, "Hello", 90, 90, "Hello"},
        {bcCode128A, "HELLO\t", 101, 101, "HELLO\t"},
        {bcCode128C, "123456", 68, 68, "123456"},
        {bcCodeEAN128C, "0112345678901231", 134, 134, "0112345678901231"},
        // 3 wide and 6 narrow elements a character and a narrow gap: *ABC*
        {bcCode39, "ABC", 5 * 12 + 4, 5 * 15 + 4, nullptr},
        // start 4 narrow, a pair 4 wide and 6 narrow, stop wide + 2 narrow
        {bcCode_2_5_interleaved, "1234", 4 + 2 * 14 + 4, 4 + 2 * 18 + 5, nullptr},
        // start, 6 characters, two check characters, stop: 9 modules each, and a final bar
        {bcCode93, "TEST93", 91, 91, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(BarcodeTypeName(c.type).toStdString() + " " + c.code);
        const TBarcodePattern p = EncodeBarcode(c.type, c.code, false);
        ASSERT_TRUE(p.Error.isEmpty()) << p.Error.toStdString();
        EXPECT_EQ(p.PixelWidth(1, 2.0), c.ratio2);
        EXPECT_EQ(p.PixelWidth(1, 3.0), c.ratio3);
        // The width grows in step with the module, without any fixed part.
        EXPECT_EQ(p.PixelWidth(4, 2.0), 4 * c.ratio2);
        if (c.text) {
            EXPECT_EQ(p.Text, QString::fromLatin1(c.text));
        }
    }
    // POSTNET: five digits and a check digit of five bars each between two frame bars, the
    // short and tall ones as the digits say (1 = short short short tall tall).
    const TBarcodePattern postnet = EncodeBarcode(bcCodePostNet, "12345", false);
    // Five digits and the check digit make 6 * 5 = 30 bars, and the two frame bars make 32.
    ASSERT_EQ(Bars(postnet), 32);
    // Short has one entry a bar. Entry 0 is the frame bar, so entries 1 to 5 are the first digit,
    // a 1.
    const QList<bool> one = postnet.Short.mid(1, 5);
    EXPECT_EQ(one, (QList<bool>{true, true, true, false, false}))
        << "short bars are those missing from the top";
    EXPECT_FALSE(postnet.Short.first());
}

TEST(BarcodeEncoder, CodesTheSymbologyCannotHold_AreRefusedWithAReason) {
    struct TCase {
        TBarcodeType type;
        const char* code;
    };
    // The reasons differ: letters where only digits go, too few digits for EAN-8 or UPC-A, an odd
    // number of digits that Code 128 C cannot pair, and lower case in sets without it.
    for (const TCase& c :
         {TCase{bcCodeEAN13, "59012341234A"}, TCase{bcCodeEAN8, "12"}, TCase{bcCode128C, "12345"},
          TCase{bcCode128C, "12AB"}, TCase{bcCode128A, "lower"},
          TCase{bcCode_2_5_interleaved, "12X4"}, TCase{bcCode93, "lower"},
          TCase{bcCodeUPC_A, "1234"}, TCase{bcCodePostNet, "12a45"}}) {
        SCOPED_TRACE(BarcodeTypeName(c.type).toStdString() + " " + c.code);
        const TBarcodePattern p = EncodeBarcode(c.type, c.code, false);
        EXPECT_FALSE(p.Error.isEmpty());
        // A refused code comes with no elements at all, so there is never half a pattern to draw.
        EXPECT_TRUE(p.Elements.isEmpty());
    }
}

TEST(BarcodeEncoder, Ean13InA40mmPrintableAt600Dpi_GetsANineModule) {
    TqzBarcode barcode;
    barcode.Text = "590123412345";
    barcode.SetWidth(945); // 40 mm at 600 dpi
    // The module is the largest whole number of pixels that fits: 945 / 95 = 9.9 gives 9. The
    // width then becomes that of the bars, 9 * 95 = 855, and not the 945 asked for.
    EXPECT_EQ(barcode.Modul, 9);
    EXPECT_EQ(barcode.Overflow(), 0);
    EXPECT_EQ(barcode.Width(), 855);
}

TEST_F(BarcodePrintable, EverySymbologyZbarReads_DecodesToItsText) {
    if (QStandardPaths::findExecutable("zbarimg").isEmpty())
        GTEST_SKIP() << "zbarimg is not installed (zbar-tools)";
    dpi = 600;
    struct TCase {
        const char* type;
        const char* code;
        const char* decoded;
        const char* extra;
    };
    // zbarimg reports UPC-A as EAN-13 with a leading 0, and UPC-E in its expanded form, so 123456
    // reads as 0012345000065. Interleaved 2 of 5 needs an even number of digits: the check digit 0
    // completes 1234567. The extended Code 39 writes a small letter as + and its capital, which
    // the reader leaves as it is.
    const TCase cases[] = {
        {"bcCodeEAN13", "590123412345", "EAN-13:5901234123457", ""},
        {"bcCodeEAN8", "9638507", "EAN-8:96385074", ""},
        {"bcCodeUPC_A", "03600029145", "EAN-13:0036000291452", ""},
        {"bcCodeUPC_E0", "123456", "EAN-13:0012345000065", ""},
        {"bcCode_2_5_interleaved", "12345678", "I2/5:12345678", ""},
        {"bcCode_2_5_interleaved", "1234567", "I2/5:12345670", "CheckSum = True"},
        {"bcCode39", "CODE-39", "CODE-39:CODE-39", ""},
        {"bcCode39", "CODE-39", "CODE-39:CODE-39", "Ratio = 3"},
        {"bcCode39Extended", "Code39", "CODE-39:C+O+D+E39", ""},
        {"bcCode93", "TEST93", "CODE-93:TEST93", ""},
        {"bcCode93Extended", "Test93", "CODE-93:Test93", ""},
        {"bcCode128A", "HELLO", "CODE-128:HELLO", ""},
        {"bcCode128B", "Hello 128", "CODE-128:Hello 128", ""},
        {"bcCode128C", "12345678", "CODE-128:12345678", ""},
        {"bcCodeEAN128C", "0112345678901231", "CODE-128:0112345678901231", ""},
        {"bcCodeEAN128B", "10ABC123", "CODE-128:10ABC123", ""},
        {"bcCodeCodabar", "A40156B", "Codabar:A40156B", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.code + " " + c.extra);
        const QImage image = RenderImage(
            BarcodeBand(QStringLiteral("MMLeft = 100; MMTop = 50; MMWidth = 800; MMHeight = 200; "
                                       "BarcodeType = %1; Code = '%2'; %3")
                            .arg(c.type, c.code, c.extra)),
            1200, 600);
        const QString png = folder + "/code.png";
        ASSERT_TRUE(image.save(png));
        QProcess zbar;
        zbar.start("zbarimg", {"-q", png});
        zbar.waitForFinished(60000);
        // The whole output is compared, so a wrong symbology or a second symbol found in the
        // picture fails as well.
        EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), c.decoded);
        // No message means that the pattern was encoded and fitted into its 80 mm.
        EXPECT_TRUE(report->Messages().isEmpty()) << report->Messages().join('|').toStdString();
    }
}

TEST_F(BarcodePrintable, APatternTooWideForItsPrintable_PrintsAtOnePixelAModule_AndSaysSo) {
    dpi = 150;
    // 10 mm at 150 dpi is 59 pixels; an EAN-13 needs 95.
    const QImage image = RenderImage(BarcodeBand(
        "MMLeft = 100; MMTop = 100; MMWidth = 100; MMHeight = 100; Code = '590123412345'"));
    // Finds the rightmost dark pixel, which is where the last bar ends; the count shows that
    // something was drawn at all.
    int dark = 0, right = 0;
    for (int x = 2; x < image.width() - 2; ++x) // inside the page's outline
        for (int y = 2; y < image.height() - 2; ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                ++dark;
                right = qMax(right, x);
            }
    EXPECT_GT(dark, 0);
    // The printable's MMLeft of 100 and another 100 at the page's left edge make 20 mm, or 118
    // pixels.
    const int left = qRound(200 / 254.0 * 150);
    // The pattern runs on past its printable: the 59 pixels of the printable would end at 176, the
    // last bar is at 118 + 94 = 212.
    EXPECT_EQ(right, left + 94); // the last bar of 95 modules
    ASSERT_EQ(report->Messages().size(), 1);
    EXPECT_TRUE(report->Messages().first().startsWith("Barcode Code1: the code needs 95 pixels"))
        << report->Messages().first().toStdString();
}

TEST_F(BarcodePrintable, ACodeThatCannotBeEncoded_PrintsNothing_AndNamesThePrintable) {
    // The check digit's place holds a letter, so the code has the right length and fails on its
    // content.
    const QImage image = RenderImage(BarcodeBand("MMWidth = 400; Code = '59012341234A'"));
    // Inside the page's outline.
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
    // One message for the printable, with its name and the encoder's reason.
    ASSERT_EQ(report->Messages().size(), 1);
    EXPECT_TRUE(report->Messages().first().startsWith("Barcode Code1: EAN takes digits only"));
}

TEST_F(BarcodePrintable, HumanReadableText_ShowsTheCodeTheTypeOrBoth) {
    struct TCase {
        const char* option;
        QStringList words;
    };
    // The code appears with its computed check digit, although the property has only twelve
    // digits. With both, the type stands before the code.
    for (const TCase& c :
         {TCase{"bcoNone", {}}, TCase{"bcoCode", {"5901234123457"}}, TCase{"bcoTyp", {"EAN13"}},
          TCase{"bcoBoth", {"EAN13", "5901234123457"}}}) {
        SCOPED_TRACE(c.option);
        const QList<TPdfWord> words = RenderPdf(
            BarcodeBand(QStringLiteral("MMWidth = 500; Code = '590123412345'; ShowText = %1; "
                                       "ShowTextPosition = stpBottomLeft")
                            .arg(c.option)));
        QStringList texts;
        for (const TPdfWord& w : words)
            texts << w.Text;
        // The bars add no words to the PDF, so bcoNone must give an empty list; the position check
        // below then has nothing to look at.
        EXPECT_EQ(texts, c.words);
        for (const TPdfWord& w : words)
            EXPECT_GT(w.Top, 100 + 300); // below the bars
    }
}
