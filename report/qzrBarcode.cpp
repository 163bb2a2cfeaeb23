/*
 * Turns a code and a barcode type into a list of bar and space widths counted in modules, then
 * scales and paints that list on a printer canvas. EncodeBarcode builds Code 128 and its EAN
 * variants from the table here and hands the other types to libzint, whose bitmap is read back
 * into the same TBarcodePattern. TqzBarcode keeps the last pattern, fits its module size to a
 * wanted width and draws. TqzrBarcode::Print sets font, position and height, then the width, and
 * only after that reads the overflow and paints. A code that fails to encode leaves an error text
 * and no elements, so it has no width and nothing is drawn.
 */
#include "qzrBarcode.h"

#include "stream/qzClassRegistry.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <memory>
#include <zint.h>

namespace {

using enum TqzrBarcodeKinds::TBarcodeType;
using enum TqzrBarcodeKinds::TBarcodeOption;
using enum TqzrBarcodeKinds::TShowTextPosition;

// Code 128 symbol values 0..106 as bar and space widths (the stop symbol has seven).
const char* const Code128Patterns[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Symbol values that double as indexes into Code128Patterns and as terms of the check sum. Fnc1
// has the value 102 in all three code sets, so one constant serves them all.
constexpr int StartA = 103, StartB = 104, StartC = 105, Stop = 106, Fnc1 = 102;

// Code 128 in one code set (0 = A, 1 = B, 2 = C), with FNC1 after the start for GS1-128.
TBarcodePattern EncodeCode128(const QByteArray& code, int set, bool gs1) {
    TBarcodePattern result;
    // The start symbol tells a scanner which code set the following values belong to, and it also
    // opens the check sum.
    QList<int> values{set == 0 ? StartA : set == 1 ? StartB : StartC};
    if (gs1)
        values.append(Fnc1);
    if (set == 2) {
        // Digits are packed in pairs, so an odd count has no encoding. The error set here also
        // keeps the loop below from running.
        if (code.size() % 2 != 0)
            result.Error = QStringLiteral("Code set C needs an even number of digits");
        for (qsizetype i = 0; i + 1 < code.size() && result.Error.isEmpty(); i += 2) {
            if (!isdigit(uchar(code[i])) || !isdigit(uchar(code[i + 1])))
                result.Error = QStringLiteral("Code set C takes digits only");
            else
                values.append((code[i] - '0') * 10 + (code[i + 1] - '0'));
        }
    } else {
        // Set A puts characters 32 to 95 at values 0 to 63 and the control characters after them:
        // 'A' (65) becomes 33, a tab (9) becomes 73. Set B runs from 32 to 127, so 'a' (97)
        // becomes 65. Going through uchar keeps bytes above 127 from turning negative and passing
        // the c < 96 test.
        for (char ch : code) {
            const int c = uchar(ch);
            if (set == 0 && c < 96)
                values.append(c < 32 ? c + 64 : c - 32);
            else if (set == 1 && c >= 32 && c < 128)
                values.append(c - 32);
            else {
                result.Error = QStringLiteral("Character %1 is not in code set %2")
                                   .arg(c)
                                   .arg(QChar(u'A' + set));
                break;
            }
        }
    }
    // An empty code passes the checks of every set, as zero is an even length and the loops don't
    // run, so it is caught here.
    if (code.isEmpty())
        result.Error = QStringLiteral("No code to encode");
    if (!result.Error.isEmpty())
        return result;
    // The start symbol counts once and each later value is multiplied by its position, FNC1
    // included. For "12" in set C the values are 105 and 12, the sum is 105 + 1 * 12 = 117, and
    // the check symbol is 117 % 103 = 14.
    int check = values.first();
    for (qsizetype i = 1; i < values.size(); ++i)
        check += int(i) * values[i];
    values << check % 103 << Stop;
    // Each symbol before the stop has six widths beginning with a bar, so joining them keeps bars
    // at even indexes. The seventh width of the stop symbol closes the code with a bar.
    for (int v : values)
        for (const char* p = Code128Patterns[v]; *p; ++p)
            result.Elements.append(*p - '0');
    result.Text = QString::fromLatin1(code);
    return result;
}

// Types built from just a narrow and a wide element. Their wide elements are drawn by the ratio
// the user sets, not by the run length libzint gives.
bool IsTwoWidth(TBarcodeType type) {
    switch (type) {
    case bcCode_2_5_interleaved:
    case bcCode_2_5_industrial:
    case bcCode_2_5_matrix:
    case bcCode39:
    case bcCode39Extended:
    case bcCodeMSI:
    case bcCodeCodabar:
        return true;
    default:
        return false;
    }
}

// False for an empty code too, so callers that test only this still refuse one.
bool AllDigits(const QByteArray& code) {
    return !code.isEmpty() &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The libzint symbology and input for a type; an error text when the code cannot be one.
QString ZintInput(TBarcodeType type, QByteArray& code, bool checkSum, int& symbology,
                  int& option2) {
    // For the types that set it, option2 = 1 asks libzint to add a check digit. The remaining
    // types ignore checkSum, and zero leaves libzint at its default.
    option2 = 0;
    switch (type) {
    case bcCode_2_5_interleaved:
        symbology = BARCODE_C25INTER;
        option2 = checkSum ? 1 : 0;
        break;
    case bcCode_2_5_industrial:
        symbology = BARCODE_C25IND;
        option2 = checkSum ? 1 : 0;
        break;
    case bcCode_2_5_matrix:
        symbology = BARCODE_C25STANDARD;
        option2 = checkSum ? 1 : 0;
        break;
    case bcCode39:
        symbology = BARCODE_CODE39;
        option2 = checkSum ? 1 : 0;
        break;
    case bcCode39Extended:
        symbology = BARCODE_EXCODE39;
        option2 = checkSum ? 1 : 0;
        break;
    // libzint's Code 93 takes other ASCII characters by writing them as shifted pairs. The plain
    // type therefore has to refuse them before the call, while the extended type below lets them
    // through.
    case bcCode93:
        // Plain Code 93 holds digits, capitals and " -.$/+%" only.
        for (char c : code)
            if (!(isdigit(uchar(c)) || (c >= 'A' && c <= 'Z') || QByteArray(" -.$/+%").contains(c)))
                return QStringLiteral("Character %1 is not in Code 93").arg(QChar(c));
        symbology = BARCODE_CODE93;
        break;
    case bcCode93Extended:
        symbology = BARCODE_CODE93;
        break;
    case bcCodeMSI:
        symbology = BARCODE_MSI_PLESSEY;
        option2 = checkSum ? 1 : 0;
        break;
    case bcCodePostNet:
        symbology = BARCODE_POSTNET;
        break;
    case bcCodeCodabar:
        symbology = BARCODE_CODABAR;
        option2 = checkSum ? 1 : 0;
        // The start and stop characters are part of the code; A is used when they are missing.
        if (code.isEmpty() || !QByteArray("ABCDabcd").contains(code.front()))
            code = "A" + code + "A";
        break;
    case bcCodeEAN8:
    case bcCodeEAN13: {
        const int full = type == bcCodeEAN8 ? 8 : 13;
        if (!AllDigits(code))
            return QStringLiteral("EAN takes digits only");
        if (code.size() != full && code.size() != full - 1)
            return QStringLiteral("EAN-%1 takes %2 or %1 digits").arg(full).arg(full - 1);
        // With the full length the last digit is taken as a check digit for libzint to verify; one
        // digit fewer makes libzint compute it. EAN-13 thus takes 12 or 13 digits, and the digit
        // count is what tells libzint to make EAN-8 or EAN-13.
        symbology = code.size() == full ? BARCODE_EANX_CHK : BARCODE_EANX;
        break;
    }
    case bcCodeUPC_A:
        if (!AllDigits(code) || (code.size() != 11 && code.size() != 12))
            return QStringLiteral("UPC-A takes 11 or 12 digits");
        symbology = code.size() == 12 ? BARCODE_UPCA_CHK : BARCODE_UPCA;
        break;
    case bcCodeUPC_E0:
    case bcCodeUPC_E1:
        // A seventh digit is accepted but dropped by left(6) below, so it isn't compared with the
        // computed one. For the E1 type "1234565" is passed on as "1123456".
        if (!AllDigits(code) || (code.size() != 6 && code.size() != 7))
            return QStringLiteral("UPC-E takes 6 digits (and its check digit)");
        // The number system is the type's; the check digit libzint computes.
        code = QByteArray(type == bcCodeUPC_E0 ? "0" : "1") + code.left(6);
        symbology = BARCODE_UPCE;
        break;
    case bcCodeUPC_Supp2:
    case bcCodeUPC_Supp5: {
        const int n = type == bcCodeUPC_Supp2 ? 2 : 5;
        if (!AllDigits(code) || code.size() != n)
            return QStringLiteral("The supplement takes %1 digits").arg(n);
        // libzint has no separate symbology for the supplements: its EAN encoder makes one when
        // given just two or five digits.
        symbology = BARCODE_EANX;
        break;
    }
    // The Code 128 types would end here, but EncodeBarcode sends them to EncodeCode128 instead.
    default:
        return QStringLiteral("Unknown symbology");
    }
    return QString();
}

// The symbol owns memory allocated inside libzint, so it has to go back through ZBarcode_Delete on
// every return path.
struct TZintDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// Takes the code by value because ZintInput may rewrite it, adding Codabar start and stop
// characters or a UPC-E number system.
TBarcodePattern EncodeWithZint(TBarcodeType type, QByteArray code, bool checkSum) {
    TBarcodePattern result;
    int symbology = 0, option2 = 0;
    result.Error = ZintInput(type, code, checkSum, symbology, option2);
    if (!result.Error.isEmpty())
        return result;
    std::unique_ptr<zint_symbol, TZintDeleter> symbol(ZBarcode_Create());
    symbol->symbology = symbology;
    symbol->option_2 = option2;
    symbol->input_mode = DATA_MODE;
    const int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const uchar*>(code.constData()),
                                   int(code.size()));
    // Codes below ZINT_ERROR are warnings that still come with a usable symbol. The error text is
    // copied before the symbol is freed.
    if (rc >= ZINT_ERROR) {
        result.Error = QString::fromLatin1(symbol->errtxt);
        return result;
    }
    const int width = symbol->width;
    const int rows = symbol->rows;
    // Modules are packed eight to a byte, lowest bit first: module 10 is bit 2 of byte 1.
    auto dark = [&](int row, int x) { return (symbol->encoded_data[row][x / 8] >> (x % 8)) & 1; };
    const int last = rows - 1;
    // Runs of the last row (every bar reaches it); a POSTNET bar missing from the first row
    // is a short one.
    for (int x = 0; x < width;) {
        const bool bar = dark(last, x);
        int run = 1;
        while (x + run < width && bool(dark(last, x + run)) == bar)
            ++run;
        // Dropping a leading space makes element 0 a bar, which the drawing code relies on when it
        // takes even indexes as bars.
        if (result.Elements.isEmpty() && !bar) { // leading space
            x += run;
            continue;
        }
        result.Elements.append(run);
        // Short has one entry per bar, not per element, so it must be read with a bar counter.
        if (type == bcCodePostNet && bar)
            result.Short.append(rows > 1 && !dark(0, x));
        x += run;
    }
    // Elements alternate and start with a bar, so an even count means the last one is a space.
    if (!result.Elements.isEmpty() && result.Elements.size() % 2 == 0)
        result.Elements.removeLast(); // trailing space
    if (IsTwoWidth(type)) {
        result.TwoWidths = true;
        // Only narrow or wide matters here: a run of one module is narrow, a longer one wide,
        // whatever its length.
        for (int w : result.Elements)
            result.Wide.append(w > 1);
    }
    result.Text = QString::fromLatin1(reinterpret_cast<const char*>(symbol->text));
    if (result.Text.isEmpty())
        result.Text = QString::fromLatin1(code);
    return result;
}

} // namespace

// Two-width codes ignore the run length. With modul 2 and ratio 2.5 a narrow element is 2 pixels
// and a wide one 5; in other codes an element of 3 modules is 6 pixels. The rounding is done per
// element, so widths must be summed from here, not scaled from a total.
int TBarcodePattern::ElementPixels(int index, int modul, double ratio) const {
    if (TwoWidths)
        return Wide[index] ? int(std::lround(modul * ratio)) : modul;
    return Elements[index] * modul;
}

int TBarcodePattern::PixelWidth(int modul, double ratio) const {
    int width = 0;
    for (int i = 0; i < Elements.size(); ++i)
        width += ElementPixels(i, modul, ratio);
    return width;
}

// checkSum has no effect on the Code 128 types, since their check symbol is a fixed part of the
// code.
TBarcodePattern EncodeBarcode(TBarcodeType type, const QByteArray& code, bool checkSum) {
    switch (type) {
    case bcCode128A:
        return EncodeCode128(code, 0, false);
    case bcCode128B:
        return EncodeCode128(code, 1, false);
    case bcCode128C:
        return EncodeCode128(code, 2, false);
    case bcCodeEAN128A:
        return EncodeCode128(code, 0, true);
    case bcCodeEAN128B:
        return EncodeCode128(code, 1, true);
    case bcCodeEAN128C:
        return EncodeCode128(code, 2, true);
    default:
        return EncodeWithZint(type, code, checkSum);
    }
}

QString BarcodeTypeName(TBarcodeType type) {
    // Indexed by the enum value, so the names must stay in the order TBarcodeType declares and a
    // new type needs an entry at its place.
    static const char* const names[] = {"2 of 5 interleaved",
                                        "2 of 5 industrial",
                                        "2 of 5 matrix",
                                        "Code 39",
                                        "Code 39 Extended",
                                        "Code 128A",
                                        "Code 128B",
                                        "Code 128C",
                                        "Code 93",
                                        "Code 93 Extended",
                                        "MSI",
                                        "PostNet",
                                        "Codabar",
                                        "EAN8",
                                        "EAN13",
                                        "UPC A",
                                        "UPC E0",
                                        "UPC E1",
                                        "UPC Supp2",
                                        "UPC Supp5",
                                        "EAN 128A",
                                        "EAN 128B",
                                        "EAN 128C"};
    return QString::fromLatin1(names[type]);
}

// Encodes again only when type, text or check sum setting changed since the last call. Modul and
// Ratio aren't compared because the pattern is in modules, so SetWidth can change the scale
// without a new encoding. The reference returned is to the cache, and its contents change with the
// next encoding.
const TBarcodePattern& TqzBarcode::Pattern() const {
    if (m_encodedTyp != Typ || m_encodedText != Text || m_encodedCheck != CheckSum) {
        m_pattern = EncodeBarcode(Typ, Text, CheckSum);
        m_encodedTyp = Typ;
        m_encodedText = Text;
        m_encodedCheck = CheckSum;
    }
    return m_pattern;
}

int TqzBarcode::Width() const {
    return Pattern().PixelWidth(Modul, Ratio);
}

void TqzBarcode::SetWidth(int width) {
    m_overflow = 0;
    // Zero when the code couldn't be encoded; returning here avoids a division by zero and leaves
    // Modul and a zero overflow.
    const int current = Width();
    if (current <= 0)
        return;
    // Pixels are whole per module, so the result may be narrower than asked: a code of 100 modules
    // given 250 pixels prints 200 wide. Given 50 pixels it falls below one, is drawn 100 wide and
    // overflows by 50.
    Modul = Modul * width / current;
    if (Modul < 1) {
        // Too narrow for one pixel a module: print it whole and say by how much it overflows.
        Modul = 1;
        m_overflow = Width() - width;
    }
}

void TqzBarcode::DrawBarcode(QPainter& canvas) const {
    const TBarcodePattern& pattern = Pattern();
    if (pattern.Elements.isEmpty())
        return;
    canvas.save();
    // Makes Left, Top the origin and the centre of rotation, so everything below is laid out as if
    // the barcode were upright at 0, 0.
    canvas.translate(Left, Top);
    canvas.rotate(-Angle); // counter-clockwise, as angles are measured on paper
    QString caption;
    if (ShowText == bcoCode)
        caption = pattern.Text;
    else if (ShowText == bcoTyp)
        caption = BarcodeTypeName(Typ);
    else if (ShowText == bcoBoth)
        caption = BarcodeTypeName(Typ) + QLatin1Char(' ') + pattern.Text;
    // Measured for the canvas's own device, so the caption height and width match its resolution.
    const QFontMetrics fm(Font, canvas.device());
    const int textHeight = caption.isEmpty() ? 0 : fm.height();
    // Relies on the enum declaring the top positions up to stpTopCenter and the bottom ones after
    // it.
    const bool textOnTop = ShowTextPosition <= stpTopCenter;
    const int barTop = textOnTop ? textHeight : 0;
    // The caption takes its height out of Height; bars keep at least one pixel when the text is as
    // tall or taller.
    const int barHeight = qMax(1, Height - textHeight);
    const int width = Width();
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(Qt::black);
    int x = 0;
    int bar = 0;
    for (int i = 0; i < pattern.Elements.size(); ++i) {
        const int w = pattern.ElementPixels(i, Modul, Ratio);
        if (i % 2 == 0) {
            const bool half = bar < pattern.Short.size() && pattern.Short[bar];
            // Short bars stand on the same base line as full ones: with barHeight 100 one is 40
            // high and starts 60 pixels lower.
            const int h = half ? barHeight * 2 / 5 : barHeight;
            canvas.fillRect(QRect(x, barTop + barHeight - h, w, h), Qt::black);
            ++bar;
        }
        x += w;
    }
    if (!caption.isEmpty()) {
        canvas.setFont(Font);
        canvas.setPen(Qt::black);
        const int textWidth = fm.horizontalAdvance(caption);
        // Relative to the width of the bars, not the printable: bars of 200 pixels and a caption
        // of 80 put centred text at 60. A caption wider than the bars gives a negative start when
        // centred or right-aligned.
        const int tx = (ShowTextPosition == stpTopRight || ShowTextPosition == stpBottomRight)
                           ? width - textWidth
                       : (ShowTextPosition == stpTopCenter || ShowTextPosition == stpBottomCenter)
                           ? (width - textWidth) / 2
                           : 0;
        const int ty = textOnTop ? 0 : barHeight;
        canvas.fillRect(QRect(tx, ty, textWidth, textHeight), Qt::white);
        // drawText takes the base line, so the ascent is added to keep the text inside the white
        // box.
        canvas.drawText(QPoint(tx, ty + fm.ascent()), caption);
    }
    canvas.restore();
}

void TqzrBarcode::Print(int ofsX, int ofsY) {
    TqzPrinter& printer = GetPage()->Printer();
    QPainter& canvas = *printer.Canvas();
    const QRect r = PrintRect(ofsX, ofsY);
    m_barcode.Font = Font()->ToQFont();
    m_barcode.Left = r.left();
    m_barcode.Top = r.top();
    m_barcode.Height = r.height();
    // Must come before Overflow() is read below, as it sets both the module size and the overflow.
    m_barcode.SetWidth(r.width());
    const TBarcodePattern& pattern = m_barcode.Pattern();
    // Without a report the barcode is still drawn, only without messages. A failed code leaves the
    // overflow at zero, so the two messages exclude each other; an overflowing one is reported and
    // then drawn past its rectangle.
    if (TqzrReport* report = GetPage()->Report()) {
        if (!pattern.Error.isEmpty())
            report->AddMessage(
                QStringLiteral("Barcode %1: %2 (code \"%3\")").arg(Name(), pattern.Error, Code()));
        else if (m_barcode.Overflow() > 0)
            report->AddMessage(
                QStringLiteral("Barcode %1: the code needs %2 pixels at one pixel a module, "
                               "%3 more than the printable's width")
                    .arg(Name())
                    .arg(m_barcode.Width())
                    .arg(m_barcode.Overflow()));
    }
    m_barcode.DrawBarcode(canvas);
}

void RegisterReportBarcodeClasses() {
    RegisterClass<TqzrBarcode>();
}
