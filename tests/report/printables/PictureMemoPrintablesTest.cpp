// Pictures (stretch and aspect rules, files that cannot be read, pictures of a field) and
// memos (wrapping, line heights, justified lines, continuing over pages, and content that
// never fits).

#include "PrintablesTestSupport.h"

#include "report/qzrMemo.h"
#include "report/qzrPicture.h"
#include "report/qzrText.h"

#include <QBuffer>
#include <QFontMetrics>

namespace {

// The extra text must bring its own indentation and line break. It is placed after the fixed
// properties and before the object, so a Top given there follows the Top = 0 already written.
QString Band(const QString& name, const QString& object, int height = 2000,
             const QString& extra = QString()) {
    // The extra and object texts are filled in last and in a single call, so a percent sign
    // followed by a digit inside them is not taken for a placeholder.
    return QStringLiteral("    object %1: TqzrBand\n      Top = 0\n      MMHeight = %2\n"
                          "      BandType = btOnce\n%3%4    end\n")
        .arg(name)
        .arg(height)
        .arg(extra, object);
}

// Each entry becomes one line, so a list such as Lines.Strings is passed as several entries, and
// its last one must bring the closing bracket.
QString Object(const QString& cls, const QString& name, const QStringList& props) {
    QString text = QStringLiteral("      object %1: %2\n").arg(name, cls);
    for (const QString& p : props)
        text += "        " + p + "\n";
    return text + "      end\n";
}

class PicturePrintable : public PrintablesTest {
protected:
    // A 200 x 100 picture, red on its left half and blue on its right.
    QString WritePicture(const QString& name) {
        // The 2 to 1 shape is what the expected sizes below are worked out from, and the two
        // colours reveal a mirrored or cropped picture.
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // The painter is a temporary that ends with this statement, so the drawing is complete
        // before the image is saved.
        QPainter(&image).fillRect(0, 0, 100, 100, Qt::red);
        const QString file = folder + "/" + name;
        EXPECT_TRUE(image.save(file));
        return file;
    }

    // The bounding box of the picture's pixels on the first page (not white, not the page's
    // outline).
    QRect Painted(const QImage& page) {
        // The box starts out null and takes on the first pixel united with it, so a blank page
        // returns an empty box.
        QRect box;
        for (int y = 2; y < page.height() - 2; ++y)
            for (int x = 2; x < page.width() - 2; ++x)
                if (page.pixel(x, y) != qRgb(255, 255, 255))
                    box |= QRect(x, y, 1, 1);
        return box;
    }
};

class MemoPrintable : public PrintablesTest {};

} // namespace

TEST_F(PicturePrintable, StretchAndAspect_SizeThePictureAsAsked) {
    const QString file = WritePicture("pic.png");
    dpi = 254; // one pixel a tenth of a millimetre
    struct TCase {
        const char* props;
        int width, height; // tenths of a mm = pixels
        QSize expected;
    };
    // The adjusted height is 1000 x 100 / 200 = 500. Keeping the aspect takes the smaller of the
    // two scales: 400 x 1000 allows 2 and 10, giving 400 x 200, while 1000 x 400 allows 5 and 4,
    // giving 800 x 400. Without stretching the picture keeps its own 200 x 100 pixels at this
    // resolution.
    const TCase cases[] = {
        {"Stretch = True; AspectRation = arAdjustHeight", 1000, 1000, {1000, 500}},
        {"Stretch = True; AspectRation = arKeep", 400, 1000, {400, 200}},
        {"Stretch = True; AspectRation = arKeep", 1000, 400, {800, 400}},
        {"Stretch = True; AspectRation = arNone", 300, 700, {300, 700}},
        {"Stretch = False", 1000, 1000, {200, 100}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.props);
        QStringList props{
            "MMLeft = 100", "MMTop = 100", QStringLiteral("MMWidth = %1").arg(c.width),
            QStringLiteral("MMHeight = %1").arg(c.height), "FileName = '" + file + "'"};
        props << QString(c.props).split("; ");
        const QImage page = RenderImage(Band("B", Object("TqzrPicture", "P", props)), 1600, 1600);
        const QRect box = Painted(page);
        // The page margin of 100 and the object's own offset of 100 add up to 200, at one pixel
        // per tenth of a millimetre.
        EXPECT_EQ(box.topLeft(), QPoint(200, 200));
        EXPECT_EQ(box.size(), c.expected);
        // Red on the left, blue on the right: not mirrored, not cut.
        EXPECT_EQ(QColor(page.pixel(box.left() + 2, box.center().y())), QColor(Qt::red));
        EXPECT_EQ(QColor(page.pixel(box.right() - 2, box.center().y())), QColor(Qt::blue));
        EXPECT_TRUE(report->Messages().isEmpty());
    }
}

TEST_F(PicturePrintable, AutoSizeBand_AdvancesTheBandByThePrintedHeight) {
    const QString file = WritePicture("pic.png");
    dpi = 254;
    // Band and picture are both declared 100 high, less than what is printed. Had the band kept
    // its declared height, After would stand near 200.
    const QString body =
        Band("Pic",
             Object("TqzrPicture", "P",
                    {"MMTop = 50", "MMWidth = 600", "MMHeight = 100", "Stretch = True",
                     "AspectRation = arAdjustHeight", "AutoSizeBand = True",
                     "FileName = '" + file + "'"}),
             100) +
        Band("After", Object("TqzrLabel", "L", {"Caption = 'After'"}), 100, "      Top = 10\n");
    const QList<TPdfWord> words = RenderPdf(body);
    const TPdfWord* after = Find(words, "After");
    ASSERT_TRUE(after);
    // The band advances by the picture's top (5 mm) plus its height (600 x 100/200 = 300).
    EXPECT_NEAR(after->Top, 100 + 50 + 300, 6);
}

TEST_F(PicturePrintable, AMissingOrUnreadableFile_PrintsNothing_AndIsNamedOnceAReport) {
    // Five records make the band print the picture five times in one run, so the single message
    // expected below shows that repeats are dropped.
    for (int i = 1; i <= 5; ++i)
        Exec(QStringLiteral("INSERT INTO Items VALUES (%1, 'A', 'n', 1, '')").arg(i));
    QFile junk(folder + "/junk.png");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    // Closing the file writes the bytes out before the report tries to read them.
    junk.close();
    // The first path does not exist, the second exists but holds no image. Each pass loads a new
    // report, so the messages are counted afresh.
    for (const QString& file : {folder + "/nowhere.png", folder + "/junk.png"}) {
        SCOPED_TRACE(file.toStdString());
        const QString body = QStringLiteral(R"(    object Rows: TqzrBand
      Top = 0
      MMHeight = 200
      BandType = btLoop
      Dataset = 'Items'
      object P: TqzrPicture
        MMWidth = 300
        MMHeight = 150
        FileName = '%1'
      end
    end
)")
                                 .arg(file);
        const QImage page = RenderImage(body);
        EXPECT_TRUE(Painted(page).isEmpty());
        ASSERT_EQ(report->Messages().size(), 1) << report->Messages().join('|').toStdString();
        EXPECT_TRUE(report->Messages().first().startsWith("Picture P: can't read " + file + ": "))
            << report->Messages().first().toStdString();
    }
}

TEST_F(PicturePrintable, AFieldPicture_PrintsPerRecord_AndAFieldThatFailsPrintsItsError) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    // The picture is encoded in memory, because it goes into the database as a hexadecimal blob
    // literal and not as a file.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The column has to exist before the insert, which names no columns and gives six values.
    Exec("ALTER TABLE Items ADD COLUMN Pic BLOB");
    Exec("INSERT INTO Items VALUES (1, 'A', 'n', 1, '', X'" + png.toHex() + "')");
    const QString body = R"(    object Rows: TqzrBand
      Top = 0
      MMHeight = 300
      BandType = btLoop
      Dataset = 'Items'
      object P: TqzrDBPicture
        MMWidth = 300
        MMHeight = 150
        Dataset = 'Items'
        DataField = 'Pic'
      end
      object Q: TqzrDBPicture
        MMLeft = 500
        MMWidth = 300
        MMHeight = 150
        Dataset = 'Items'
        DataField = 'Nope'
      end
    end
)";
    // The query reads the picture too.
    dpi = 254;
    Load(body);
    // Load has already opened the datasets with its own column list, which lacks Pic, so they are
    // opened again after the query is changed.
    report->Queries()->Items(0)->SetSQL({"SELECT Cust, Name, Amount, Note, Pic FROM Items"});
    report->OpenDatasets();
    report->ExportPdf(folder + "/pic.pdf");
    const QImage page = PageImage(1);
    // The picture starts at the margins, at (100, 100), so this pixel lies ten inside it.
    EXPECT_EQ(QColor(page.pixel(110, 110)), QColor(Qt::green));
    const QString text = PdfLayoutText(folder + "/pic.pdf");
    // Q asks for a field the query does not return; the text printed for it must name that field.
    EXPECT_TRUE(text.contains("Nope")) << text.toStdString();
}

TEST(MemoLines, WrapAtBlanks_CutAtLineBreaks_AndKeepLongWords) {
    QFont font("Liberation Sans");
    // A size in pixels keeps the measured widths independent of the screen's resolution.
    font.setPixelSize(20);
    const QFontMetrics fm(font);
    // The width holds three words of four letters and not a fourth, with two pixels to spare.
    const int width = fm.horizontalAdvance("aaaa bbbb cccc") + 2;
    struct TCase {
        QStringList in;
        QStringList out;
    };
    // A word wider than the memo stays whole and takes a line of its own, a carriage return with
    // line feed counts as one break, and a tab does not break the line.
    const TCase cases[] = {
        {{"aaaa bbbb cccc dddd eeee ffff gggg"}, {"aaaa bbbb cccc", "dddd eeee ffff", "gggg"}},
        {{"one\r\ntwo"}, {"one", "two"}},
        {{"Averyveryveryveryverylongword next"}, {"Averyveryveryveryverylongword", "next"}},
        {{"short", "aaaa bbbb cccc dddd"}, {"short", "aaaa bbbb cccc", "dddd"}},
        {{"a\tb"}, {"a\tb"}},
    };
    for (const TCase& c : cases) {
        QStringList lines = c.in;
        // The list is wrapped in place, hence the copy of the input, which the failure message
        // still needs.
        WrapMemoLines(lines, fm, width);
        EXPECT_EQ(lines, c.out) << c.in.join('|').toStdString();
    }
    EXPECT_EQ(MemoLineHeight(10, 1), 11);
    EXPECT_EQ(MemoLineHeight(10, 5), 15);
    EXPECT_EQ(MemoLineHeight(10, 0), 10);
}

TEST_F(MemoPrintable, AFixedMemo_PrintsTheLinesThatFitAboveItsBottom_InsideItsWidth) {
    // 10 pt at 150 dpi: text height 23 pixels (Liberation Sans), line height 25.
    const QString body = Band("B", Object("TqzrMemo", "M",
                                          {"MMLeft = 100", "MMTop = 100", "MMWidth = 400",
                                           "MMHeight = 127", "Lines.Strings = (",
                                           "  'one two three four five six seven eight nine ten "
                                           "eleven twelve thirteen')"}));
    const QList<TPdfWord> words = RenderPdf(body);
    QSet<int> lines;
    for (const TPdfWord& w : words) {
        // The left edge is the margin of 100 plus MMLeft of 100, the width is 400, and 2 is left
        // for rounding.
        EXPECT_LE(w.Right, 200 + 400 + 2);
        EXPECT_LE(w.Bottom, 200 + 130 + 2);
        // Words of one line share their top, so the number of different rounded tops is the number
        // of printed lines.
        lines.insert(qRound(w.Top));
    }
    // 127 is 75 pixels, three lines of 25: the third would touch the bottom, two print.
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(Find(words, "one"));
}

TEST(JustifiedText, SpreadsTheWordsToBothEdges_ASingleLastLetterIncluded) {
    QImage image(400, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font("Liberation Sans");
    font.setPixelSize(20);
    painter.setFont(font);
    const QFontMetrics fm(font, &image);
    const QString text = "aaaa bbbb cccc x";
    // The rectangle is 30 pixels wider than the text, and that surplus has to be spread over the
    // three gaps between the words.
    const QRect r(10, 10, fm.horizontalAdvance(text) + 30, 30);
    DrawJustifiedText(painter, text, r);
    painter.end();
    // The rightmost dark pixel belongs to the lone x, so it shows whether the last word was moved
    // to the edge.
    int right = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                right = qMax(right, x);
    // The x ends at the right edge (its own side bearing aside).
    EXPECT_NEAR(right, r.right(), 3);
}

TEST_F(MemoPrintable, JustifiedLines_ReachBothEdges_ButTheSparseLastOne) {
    const QString body =
        Band("B", Object("TqzrMemo", "M",
                         {"MMLeft = 100", "MMTop = 100", "MMWidth = 600", "MMHeight = 300",
                          "Alignment = taJustify", "Lines.Strings = (",
                          "  'alpha beta gamma delta epsilon zeta eta theta iota kappa x')"}));
    const QList<TPdfWord> words = RenderPdf(body);
    const TPdfWord* first = Find(words, "alpha");
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->Left, 200, 3);
    // Every line ends at the right edge.
    QMap<int, double> rightOfLine;
    // Words are grouped by their rounded top, keeping the furthest right edge of each line. The
    // map sorts by top, so the last value belongs to the bottom line.
    for (const TPdfWord& w : words)
        rightOfLine[qRound(w.Top)] = qMax(rightOfLine.value(qRound(w.Top)), w.Right);
    ASSERT_GE(rightOfLine.size(), 2);
    const QList<double> rights = rightOfLine.values();
    // The loop stops before the last line, which is checked separately. The right edge is 100 +
    // 100 + 600 = 800.
    for (qsizetype i = 0; i + 1 < rights.size(); ++i)
        EXPECT_NEAR(rights[i], 800, 4);
    EXPECT_LT(rights.last(), 700); // "kappa x" alone would be too sparse
}

TEST_F(MemoPrintable, AutoSizeBand_ContinuesOverPages_AndStretchesItsBand) {
    QStringList lines{"Lines.Strings = ("};
    // The last entry also closes the string list.
    for (int i = 1; i <= 120; ++i)
        lines << QStringLiteral("  'Line%1'%2").arg(i).arg(i == 120 ? ")" : "");
    // The memo is declared only 50 high, so nearly all of its 120 lines depend on the band growing
    // and continuing.
    QStringList props{"MMLeft = 0", "MMTop = 0", "MMWidth = 800", "MMHeight = 50",
                      "AutoSizeBand = True"};
    const QString body =
        Band("Body", Object("TqzrMemo", "M", props + lines), 50) +
        Band("After", Object("TqzrLabel", "L", {"Caption = 'The end'"}), 100, "      Top = 10\n");
    // The page of 1500 less two margins of 100 leaves 1300. Thirty lines of 42.3 take 1270, and
    // the 30 left over are too little for the band After with its height of 100, so it moves to a
    // fifth page that has no memo lines.
    RenderPdf(body, 1500, 1500);
    QStringList pages = PdfLayoutText(pdfFile).split('\f');
    if (pages.last().trimmed().isEmpty())
        pages.removeLast();
    QList<int> counts;
    for (const QString& page : pages)
        counts << int(page.count("Line"));
    // 1300 usable at 150 dpi: lines of 25 pixels, 4.23 mm; 30 lines a page.
    ASSERT_EQ(counts.size(), 5);
    EXPECT_EQ(counts, (QList<int>{30, 30, 30, 30, 0}).mid(0, 4) + QList<int>{0});
}

TEST_F(MemoPrintable, MemoThatNeverFitsEvenOnAFreshPage_EndsTheReportWithAnError) {
    // Its top lies below the page's usable height: no line ever fits.
    const QString body = Band("Body",
                              Object("TqzrMemo", "M",
                                     {"MMTop = 1400", "MMWidth = 800", "MMHeight = 50",
                                      "AutoSizeBand = True", "Lines.Strings = (", "  'never')"}),
                              50);
    // A new page offers the same 1300 of height, less than the memo's top of 1400, so moving on
    // could never help and the run has to end with the error.
    EXPECT_EQ(RaisedMessage([&] { RenderPdf(body, 1500, 1500); }),
              "Band Body does not fit on a page.");
}

TEST_F(MemoPrintable, AnEmptyDataMemoAloneOnItsBand_TakesNoSpace) {
    // The NULL note is what makes the memo empty.
    Exec("INSERT INTO Items VALUES (1, 'A', 'n', 1, NULL)");
    const QString body =
        Band("Body",
             Object("TqzrDBMemo", "M",
                    {"MMWidth = 800", "MMHeight = 300", "AutoSizeBand = True", "Dataset = 'Items'",
                     "DataField = 'Note'"}),
             300) +
        Band("After", Object("TqzrLabel", "L", {"Caption = 'After'"}), 100, "      Top = 10\n");
    const QList<TPdfWord> words = RenderPdf(body);
    const TPdfWord* after = Find(words, "After");
    ASSERT_TRUE(after);
    // After stands right at the top margin of 100; had the memo's band kept its declared 300, it
    // would stand near 400.
    EXPECT_NEAR(after->Top, 100, 6);
}
