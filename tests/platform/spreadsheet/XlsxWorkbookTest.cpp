// Our own Excel workbooks: reading texts, numbers, Booleans, dates and gaps; cell references
// and typed texts; writing cells and saving, which keeps every part the writes did not touch;
// and workbooks exchanged with openpyxl both ways.

#include "platform/spreadsheet/XlsxWorkbook.h"

#include "core/qzFormat.h"
#include "support/TestSupport.h"
#include "support/XlsxFixtures.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace XlsxFixture;

// Rows and columns count from zero and gaps keep their place, so rows[3] is sheet row 4 although
// row 3 is blank.
TEST(XlsxReader, ReadsSheetsTextsNumbersBooleansAndGaps) {
    const std::vector<TXlsxSheet> sheets = ReadXlsxWorkbook(TestWorkbook());
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].Name, QStringLiteral("Orders"));
    EXPECT_EQ(sheets[1].Name, QStringLiteral("It's odd"));
    const auto& rows = sheets[0].Rows;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][2].ToString(), QStringLiteral("price"));
    EXPECT_EQ(rows[1][0].ToString(), QStringLiteral("tea")); // text in runs
    EXPECT_EQ(rows[1][1].ToInt64(), 3);
    EXPECT_DOUBLE_EQ(rows[1][2].ToDouble(), 2.5);
    EXPECT_TRUE(rows[1][3].IsEmpty()); // no cell D2
    EXPECT_TRUE(rows[1][4].IsBoolean());
    EXPECT_TRUE(rows[2].empty());                               // the blank row 3
    EXPECT_EQ(rows[3][0].ToString(), QStringLiteral("coffee")); // reading aid left out
    EXPECT_EQ(rows[3][1].ToInt64(), 12);                        // the formula's result
}

// Letters count in base 26 with A as 1, less one at the end: AA is 1*26 + 1 - 1 = 26, and XFD is
// 24*676 + 6*26 + 4 - 1 = 16383, the last column. Small letters work too. A text without letters,
// or with four of them, gives -1.
TEST(XlsxReader, ColumnReferences) {
    struct Case {
        const char* ref;
        int column;
    } cases[] = {{"A1", 0}, {"Z9", 25}, {"AA3", 26}, {"xfd1", 16383}, {"12", -1}, {"ABCD1", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(XlsxColumnOf(QString::fromLatin1(c.ref)), c.column) << c.ref;
}

// Whatever is wrong, from the zip container down to a single cell, must surface as EXlsxError. The
// shared text case has no shared strings part, so index 7 points at nothing, and the row case
// names a row far past the sheet limit of 1048576.
TEST(XlsxReader, BrokenWorkbooks_FailWithAClearError) {
    const QByteArray good = TestWorkbook();
    struct Case {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"no zip", QByteArray("not a workbook at all")},
        {"truncated", good.left(good.size() / 2)},
        {"no workbook part", MakeZip({{"xl/other.xml", "<x/>"}})},
        {"bad XML", MakeZip({{"xl/workbook.xml", "<workbook><sheets><sheet"}})},
        {"shared text out of range",
         MakeZip({{"xl/workbook.xml", Workbook},
                  {"xl/_rels/workbook.xml.rels", Rels},
                  {"xl/worksheets/sheet1.xml",
                   "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>"
                   "</sheetData></worksheet>"}})},
        {"row out of range",
         MakeZip({{"xl/workbook.xml", Workbook},
                  {"xl/_rels/workbook.xml.rels", Rels},
                  {"xl/worksheets/sheet1.xml",
                   "<worksheet><sheetData><row r=\"99999999\"/></sheetData></worksheet>"}})},
    };
    for (const Case& c : cases)
        EXPECT_THROW(ReadXlsxWorkbook(c.data), EXlsxError) << c.what;
}

namespace {

const char* const MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

QString Folder() {
    return NewTestFolder(QStringLiteral("xlsx"));
}

// The text of a part of saved workbook bytes.
QString PartText(const QByteArray& workbook, const QString& part) {
    // A part that is not there gives an empty text, because QMap::value falls back to an empty
    // default.
    return QString::fromUtf8(ZipParts(workbook).value(part));
}

// The fixture workbook with what the writer must keep: cell formats (one a date), merged
// cells, a formula with its calculation chain.
QByteArray RichWorkbook() {
    // The s attribute is an index into cellXfs of the styles below: 1 is bold, 2 is the date
    // format. Row 3 and cell D2 are missing on purpose, so tests can write into a gap between rows
    // and between cells. B4 has both a formula and its stored result 12.
    const char* sheet1 = R"(<?xml version="1.0"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="A1:E4"/><sheetData>
<row r="1" spans="1:5"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s" s="1"><v>1</v></c><c r="E1" t="inlineStr"><is><t>ok</t></is></c></row>
<row r="2" spans="1:5"><c r="A2" t="s"><v>2</v></c><c r="B2" s="1"><v>3</v></c><c r="C2" s="2"><v>45322</v></c><c r="E2" t="b"><v>1</v></c></row>
<row r="4"><c r="A4" t="s"><v>3</v></c><c r="B4"><f>SUM(1,11)</f><v>12</v></c></row>
</sheetData><mergeCells count="1"><mergeCell ref="C4:D4"/></mergeCells></worksheet>)";
    // C2 has s="2", which picks the third xf, whose numFmtId 164 leads to the custom code with
    // dd/mm/yyyy. The quoted word in that code is literal text, and the reader must still take the
    // format for a date.
    const char* styles = R"(<?xml version="1.0"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="&quot;on&quot; dd/mm/yyyy"/></numFmts><fonts count="2"><font/><font><b/></font></fonts><cellXfs count="3"><xf numFmtId="0" fontId="0"/><xf numFmtId="0" fontId="1" applyFont="1"/><xf numFmtId="164" fontId="0" applyNumberFormat="1"/></cellXfs></styleSheet>)";
    // The two sheet targets differ in form: the first is relative to the xl folder, the second
    // starts at the package root. Both have to resolve to a part.
    const char* rels = R"(<?xml version="1.0"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/>
</Relationships>)";
    // The calculation chain is named here as well as in the relationships, so dropping that part
    // means removing both entries.
    const char* types = R"(<?xml version="1.0"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>)";
    // Points from the package to its main document. The small workbooks built inside other tests
    // go without it, as they are read by our own reader and not handed to openpyxl.
    const char* rootRels = R"(<?xml version="1.0"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    // QByteArray(Shared) is a copy, so adding the sb and eb attributes leaves the common fixture
    // text as other tests use it. The calculation chain lists B4, the one formula cell of the
    // first sheet.
    return MakeZip(
        {{"[Content_Types].xml", types},
         {"_rels/.rels", rootRels},
         {"xl/workbook.xml", Workbook},
         {"xl/_rels/workbook.xml.rels", rels},
         {"xl/sharedStrings.xml", QByteArray(Shared).replace("<rPh>", "<rPh sb=\"0\" eb=\"6\">")},
         {"xl/styles.xml", styles},
         {"xl/calcChain.xml", R"(<calcChain><c r="B4" i="1"/></calcChain>)"},
         {"xl/worksheets/sheet1.xml", sheet1},
         {"xl/worksheets/sheet2.xml", Sheet2}});
}

// Rows as "type:text" cells, to compare.
QStringList RowsText(const std::vector<std::vector<Variant>>& rows) {
    // The type number in front keeps the number 1 and the text "1" apart, which the text alone
    // would not. A blank row becomes an empty string, so it still counts in the comparison, and an
    // array is compared by its type alone.
    QStringList out;
    for (const auto& row : rows) {
        QStringList cells;
        for (const Variant& v : row)
            cells << QStringLiteral("%1:%2")
                         .arg(int(v.Type()))
                         .arg(v.IsArray() ? QString() : v.ToString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

TEST(XlsxReader, EmptyValuesAndDatesByTheCellFormat) {
    const TXlsxWorkbook book(RichWorkbook());
    // A cell is addressed as {row, column} from zero, so {1, 2} is C2. Its serial 45322 counts
    // days from 1899-12-30, which gives 2024-01-31.
    EXPECT_TRUE(book.Cell(0, {1, 2}).Type() == TVarType::Date);
    EXPECT_EQ(DateToStr(book.Cell(0, {1, 2}).ToDateTime()), QStringLiteral("2024-01-31"));
    EXPECT_TRUE(book.Cell(0, {1, 1}).Type() == TVarType::Int64); // bold, no date format
    EXPECT_TRUE(book.Cell(0, {1, 3}).IsEmpty());
    // A place far outside the used cells reads as empty and is not an error.
    EXPECT_TRUE(book.Cell(0, {99, 99}).IsEmpty());
    // The flat rows keep the serial number, as the Excel kind has always read it.
    EXPECT_EQ(book.Rows(0)[1][2].ToInt64(), 45322);
    EXPECT_EQ(book.WorksheetNames(), (QStringList{"Orders", "It's odd"}));
    // Sheet names are found without regard to case, and -1 means there is no such sheet.
    EXPECT_EQ(book.FindWorksheet(QStringLiteral("orders")), 0);
    EXPECT_EQ(book.FindWorksheet(QStringLiteral("Nope")), -1);
}

// The corners come out sorted whichever way they were typed: "c4:a1" has C4 as {3, 2} and A1 as
// {0, 0}, so First is {0, 0} and Last is {3, 2}. A single cell is an area with equal corners, and
// dollar signs and blanks around a reference are dropped. XFD1048576 is the last cell of a sheet,
// so XFE1 and A1048577 lie just outside, and A0 fails because rows are written from 1.
TEST(XlsxReader, AreasAndCellNames) {
    struct Case {
        const char* text;
        bool ok;
        TXlsxCellRef first, last;
    } cases[] = {
        {"A1", true, {0, 0}, {0, 0}},
        {"$B$3", true, {2, 1}, {2, 1}},
        {"c4:a1", true, {0, 0}, {3, 2}},
        {" B2 : B5 ", true, {1, 1}, {4, 1}},
        {"XFD1048576", true, {1048575, 16383}, {1048575, 16383}},
        {"XFE1", false, {}, {}},
        {"A0", false, {}, {}},
        {"A1048577", false, {}, {}},
        {"A1:", false, {}, {}},
        {"", false, {}, {}},
        {"A1,B2", false, {}, {}},
        {"Sheet1!A1", false, {}, {}},
        {"A:A", false, {}, {}},
    };
    for (const Case& c : cases) {
        TXlsxArea area;
        // Stops the test when the verdict is wrong, since the corners compared below mean
        // something only after the expected outcome.
        ASSERT_EQ(ParseXlsxArea(QString::fromLatin1(c.text), area), c.ok) << c.text;
        // What a failed parse leaves in the area is not part of the check.
        if (!c.ok)
            continue;
        EXPECT_EQ(area.First.Row, c.first.Row) << c.text;
        EXPECT_EQ(area.First.Column, c.first.Column) << c.text;
        EXPECT_EQ(area.Last.Row, c.last.Row) << c.text;
        EXPECT_EQ(area.Last.Column, c.last.Column) << c.text;
    }
    // The way back from indexes to names, with the step from one letter to two: column 25 is Z,
    // column 26 is AA. The row gains one, so row index 9 is written as 10.
    EXPECT_EQ(XlsxCellName({0, 0}), QStringLiteral("A1"));
    EXPECT_EQ(XlsxCellName({0, 25}), QStringLiteral("Z1"));
    EXPECT_EQ(XlsxCellName({0, 26}), QStringLiteral("AA1"));
    EXPECT_EQ(XlsxCellName({9, 16383}), QStringLiteral("XFD10"));
}

TEST(XlsxWriter, TypedTexts_BecomeWhatExcelMakesOfThem) {
    // The format settings are global and decide how decimals are read and shown, so the test
    // starts from the defaults.
    FormatSettings() = TFormatSettings();
    // The type follows the value, not the spelling: "1e3" is whole and becomes Int64 1000, while
    // "50%" is 50 / 100 = 0.5 and becomes a Double. A leading apostrophe forces text and is
    // dropped, which keeps the zero of "'042" where plain "042" turns into 42. A formula loses its
    // equals sign, but "=" alone has nothing to calculate and stays text.
    struct Case {
        const char* text;
        TVarType type;
        const char* value; // as text
        bool formula;
    } cases[] = {
        {"42", TVarType::Int64, "42", false},       {"042", TVarType::Int64, "42", false},
        {" 7 ", TVarType::Int64, "7", false},       {"-2.5", TVarType::Double, "-2.5", false},
        {"1e3", TVarType::Int64, "1000", false},    {"50%", TVarType::Double, "0.5", false},
        {"TRUE", TVarType::Boolean, "True", false}, {"false", TVarType::Boolean, "False", false},
        {"abc", TVarType::String, "abc", false},    {"'042", TVarType::String, "042", false},
        {"=A1+1", TVarType::String, "A1+1", true},  {"=", TVarType::String, "=", false},
        {"", TVarType::Empty, "", false},           {"12abc", TVarType::String, "12abc", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so a call that leaves the flag unset fails
        // the check.
        bool formula = !c.formula;
        const Variant v = XlsxValueOfText(QString::fromLatin1(c.text), &formula);
        EXPECT_TRUE(v.Type() == c.type) << c.text;
        EXPECT_EQ(v.ToString(), QString::fromLatin1(c.value)) << c.text;
        EXPECT_EQ(formula, c.formula) << c.text;
    }
    // Typed decimals follow the user's separator: with a comma set, "1,5" is one and a half.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_DOUBLE_EQ(XlsxValueOfText(QStringLiteral("1,5")).ToDouble(), 1.5);
    // Puts the defaults back, or the comma would leak into the tests that run after this one.
    FormatSettings() = TFormatSettings();
}

TEST(XlsxWriter, ANewWorkbook_ReadsBackHereAndInOpenpyxl) {
    TXlsxWorkbook book;
    ASSERT_EQ(book.WorksheetNames(), QStringList{"Sheet1"});
    // XML 1.0 does not allow the character 0x01 at all, and a parser turns a bare carriage return
    // into a line feed. Both therefore have to be escaped in the file to come back unchanged.
    const QString odd = QStringLiteral("x\x01y\rz");
    book.SetCell(0, {0, 0}, Variant(QStringLiteral("a & <b>")));
    book.SetCell(0, {0, 1}, Variant(qint64(42)));
    book.SetCell(0, {0, 2}, Variant(2.5));
    book.SetCell(0, {0, 3}, Variant(true));
    // The formula is given without its equals sign, the form in which XlsxValueOfText returns one.
    book.SetFormula(0, {0, 5}, QStringLiteral("B1*2"));
    book.SetCell(0, {1, 0}, Variant(odd));
    // This text looks exactly like the file format's own escape for the letter A. It has to come
    // back as these seven characters and not as "A".
    book.SetCell(0, {2, 0}, Variant(QStringLiteral("_x0041_")));
    // Blanks at the ends and the line break are part of the value and must survive the XML.
    book.SetCell(0, {3, 0}, Variant(QStringLiteral(" lead\ntwo ")));
    // Column 27 is AB (1*26 + 2 - 1) and row index 9 is row 10, so this cell alone stretches the
    // dimension to A1:AB10.
    book.SetCell(0, {9, 27}, Variant(QStringLiteral("far")));
    const QByteArray saved = book.Save();

    // Reads the saved bytes with a fresh object, so the values come from the file and not from
    // what the writer still holds.
    const TXlsxWorkbook again(saved);
    EXPECT_EQ(again.Cell(0, {0, 0}).ToString(), QStringLiteral("a & <b>"));
    EXPECT_TRUE(again.Cell(0, {0, 1}).Type() == TVarType::Int64);
    EXPECT_DOUBLE_EQ(again.Cell(0, {0, 2}).ToDouble(), 2.5);
    EXPECT_TRUE(again.Cell(0, {0, 3}).Type() == TVarType::Boolean);
    EXPECT_TRUE(again.Cell(0, {0, 5}).IsEmpty()); // not calculated here
    EXPECT_EQ(again.Cell(0, {1, 0}).ToString(), odd);
    EXPECT_EQ(again.Cell(0, {2, 0}).ToString(), QStringLiteral("_x0041_"));
    EXPECT_EQ(again.Cell(0, {3, 0}).ToString(), QStringLiteral(" lead\ntwo "));
    EXPECT_EQ(again.Cell(0, {9, 27}).ToString(), QStringLiteral("far"));
    EXPECT_TRUE(PartText(saved, QStringLiteral("xl/worksheets/sheet1.xml"))
                    .contains(QLatin1String("<dimension ref=\"A1:AB10\"/>")));

    // openpyxl works on a file, so the bytes are written to disk for an independent reading.
    const QString file = Folder() + QStringLiteral("/new.xlsx");
    ASSERT_TRUE(PutFileBytes(file, saved));
    QString error;
    const QJsonObject dump = OpenpyxlDump(file, &error);
    // An empty dump means the helper failed. Stopping here shows its message in place of a row of
    // misleading cell mismatches.
    ASSERT_FALSE(dump.isEmpty()) << error.toStdString();
    EXPECT_EQ(dump[QLatin1String("sheets")].toArray(), QJsonArray{"Sheet1"});
    // F1 was saved without a result, so the workbook has to ask the program that opens it to
    // calculate.
    EXPECT_TRUE(dump[QLatin1String("fullCalcOnLoad")].toBool());
    const QJsonObject cells = dump[QLatin1String("cells")][QLatin1String("Sheet1")].toObject();
    EXPECT_EQ(cells[QLatin1String("A1")].toArray(), Typed("str", "a & <b>"));
    EXPECT_EQ(cells[QLatin1String("B1")].toArray(), Typed("int", 42));
    EXPECT_EQ(cells[QLatin1String("C1")].toArray(), Typed("float", 2.5));
    EXPECT_EQ(cells[QLatin1String("D1")].toArray(), Typed("bool", true));
    // openpyxl hands over a formula as text with the equals sign in front, although SetFormula was
    // given none.
    EXPECT_EQ(cells[QLatin1String("F1")].toArray(), Typed("str", "=B1*2"));
    EXPECT_EQ(cells[QLatin1String("A4")].toArray(), Typed("str", " lead\ntwo "));
    EXPECT_EQ(cells[QLatin1String("AB10")].toArray(), Typed("str", "far"));
}

// Both passes make the same writes, and the second also replaces the formula in B4. Any difference
// in the calculation chain between them thus comes from that one cell.
TEST(XlsxWriter, SavingAnOpenedWorkbook_KeepsWhatWasNotWritten) {
    const QByteArray original = RichWorkbook();
    const QMap<QString, QByteArray> before = ZipParts(original);
    struct Case {
        const char* what;
        bool overwriteFormula;
    } cases[] = {{"values only", false}, {"a formula overwritten", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built from the original bytes in each pass, so the writes of the first do not carry over
        // into the second.
        TXlsxWorkbook book(original);
        // Opening alone does not count as a change; the first SetCell does.
        EXPECT_FALSE(book.Modified());
        book.SetCell(0, {1, 1}, Variant(qint64(7)));               // B2, bold kept
        book.SetCell(0, {1, 3}, Variant(QStringLiteral("new")));   // D2, between C2 and E2
        book.SetCell(0, {2, 0}, Variant(QStringLiteral("row 3"))); // a row between
        book.SetCell(0, {8, 0}, Variant(QStringLiteral("row 9"))); // a row at the end
        book.SetCell(0, {0, 6}, Variant(2.25));                    // G1, past row 1's cells
        if (c.overwriteFormula)
            book.SetCell(0, {3, 1}, Variant(qint64(5))); // B4
        EXPECT_TRUE(book.Modified());
        // The new cells fall in front of, between and behind existing rows and cells, so the
        // writer has to keep the order of the sheet when it puts them in.
        const QByteArray saved = book.Save();
        const QMap<QString, QByteArray> after = ZipParts(saved);

        // Parts the writes did not reach keep their bytes.
        for (const char* part :
             {"xl/worksheets/sheet2.xml", "xl/sharedStrings.xml", "xl/styles.xml", "_rels/.rels"})
            EXPECT_EQ(after.value(QLatin1String(part)), before.value(QLatin1String(part))) << part;
        // A calculation chain naming an overwritten formula goes, with what points at it.
        EXPECT_EQ(after.contains(QStringLiteral("xl/calcChain.xml")), !c.overwriteFormula);
        EXPECT_EQ(QString::fromUtf8(after.value(QStringLiteral("[Content_Types].xml")))
                      .contains(QLatin1String("calcChain")),
                  !c.overwriteFormula);
        EXPECT_EQ(QString::fromUtf8(after.value(QStringLiteral("xl/_rels/workbook.xml.rels")))
                      .contains(QLatin1String("calcChain")),
                  !c.overwriteFormula);
        // The workbook only gains the request to calculate on opening.
        QString workbook = QString::fromUtf8(after.value(QStringLiteral("xl/workbook.xml")));
        // With the added element cut out, the rest must equal the fixture character for character.
        EXPECT_EQ(workbook.remove(QStringLiteral("<calcPr fullCalcOnLoad=\"1\"/>")),
                  QString::fromUtf8(Workbook));

        const QString sheet =
            QString::fromUtf8(after.value(QStringLiteral("xl/worksheets/sheet1.xml")));
        EXPECT_TRUE(sheet.contains(
            QLatin1String("<mergeCells count=\"1\"><mergeCell ref=\"C4:D4\"/></mergeCells>")));
        // The new value sits in the old cell element, with the style index that makes it bold.
        EXPECT_TRUE(sheet.contains(QLatin1String("<c r=\"B2\" s=\"1\"><v>7</v></c>")));
        // The old dimension was A1:E4. G1 widens it to column G and A9 lengthens it to row 9.
        EXPECT_TRUE(sheet.contains(QLatin1String("<dimension ref=\"A1:G9\"/>")));
        EXPECT_EQ(sheet.contains(QLatin1String("SUM(1,11)")), !c.overwriteFormula);

        const TXlsxWorkbook again(saved);
        const std::vector<std::vector<Variant>> rows = again.Rows(0);
        // The last written row has index 8, so there are nine rows, with the unwritten ones
        // between 4 and 9 kept as gaps.
        ASSERT_EQ(rows.size(), 9u);
        EXPECT_EQ(rows[0][0].ToString(), QStringLiteral("item"));
        EXPECT_EQ(rows[0][4].ToString(), QStringLiteral("ok"));
        EXPECT_DOUBLE_EQ(rows[0][6].ToDouble(), 2.25);
        EXPECT_EQ(rows[1][1].ToInt64(), 7);
        // C2 was not written itself, but cells on both sides of it in the same row were.
        EXPECT_TRUE(again.Cell(0, {1, 2}).Type() == TVarType::Date); // its format kept
        EXPECT_EQ(rows[1][3].ToString(), QStringLiteral("new"));
        EXPECT_TRUE(rows[1][4].ToBool());
        EXPECT_EQ(rows[2][0].ToString(), QStringLiteral("row 3"));
        EXPECT_EQ(rows[3][0].ToString(), QStringLiteral("coffee"));
        // Without the overwrite B4 still gives 12, the result stored with its formula in the file.
        EXPECT_EQ(rows[3][1].ToInt64(), c.overwriteFormula ? 5 : 12);
        EXPECT_EQ(rows[8][0].ToString(), QStringLiteral("row 9"));
        // The second sheet was not written to, so its cells are compared in type and text with a
        // fresh reading of the original.
        EXPECT_EQ(RowsText(again.Rows(1)), RowsText(TXlsxWorkbook(original).Rows(1)));

        const QString file = Folder() + QStringLiteral("/rich.xlsx");
        ASSERT_TRUE(PutFileBytes(file, saved));
        QString error;
        const QJsonObject dump = OpenpyxlDump(file, &error);
        ASSERT_FALSE(dump.isEmpty()) << error.toStdString();
        EXPECT_EQ(dump[QLatin1String("merged")][QLatin1String("Orders")].toArray(),
                  QJsonArray{"C4:D4"});
        // B1 was bold from the start and B2 kept its format through the write. The new cells must
        // not pick up bold from their neighbours.
        EXPECT_EQ(dump[QLatin1String("bold")][QLatin1String("Orders")].toArray(),
                  (QJsonArray{"B1", "B2"}));
        EXPECT_EQ(
            dump[QLatin1String("cells")][QLatin1String("Orders")][QLatin1String("D2")].toArray(),
            Typed("str", "new"));
        // openpyxl decides by the cell format too, so a datetime here shows that both the style
        // index of C2 and the custom format survived.
        EXPECT_EQ(
            dump[QLatin1String("cells")][QLatin1String("Orders")][QLatin1String("C2")].toArray(),
            Typed("datetime", "2024-01-31T00:00:00"));
    }
}

// A writer that edits the XML in place has to speak its dialect: new elements need the namespace
// prefix of the sheet, and an element closed in itself must be opened before it can hold anything.
TEST(XlsxWriter, PrefixedAndSelfClosingElements_GetCellsInTheirOwnForm) {
    const char* workbook =
        R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:sheets><x:sheet name="P" sheetId="1" r:id="rId1"/><x:sheet name="E" sheetId="2" r:id="rId2"/></x:sheets></x:workbook>)";
    const char* rels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/></Relationships>)";
    // Row 1 is closed in itself and claims to span column 1 only, row 2 is missing, and the
    // dimension does not cover the existing B3.
    const char* prefixed =
        R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:dimension ref="A1"/><x:sheetData><x:row r="1" spans="1:1"/><x:row r="3"><x:c r="B3"><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>)";
    // The plain counterpart: no prefix, no rows and no dimension.
    const char* empty =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)";
    TXlsxWorkbook book(MakeZip({{"xl/workbook.xml", workbook},
                                {"xl/_rels/workbook.xml.rels", rels},
                                {"xl/worksheets/sheet1.xml", prefixed},
                                {"xl/worksheets/sheet2.xml", empty}}));
    // The writes come out of order on purpose: row 2 after row 3, and A3 in front of the existing
    // B3. The saved sheet must still list rows and cells in ascending order.
    book.SetCell(0, {0, 0}, Variant(qint64(1)));
    book.SetCell(0, {0, 2}, Variant(QStringLiteral("c")));
    book.SetCell(0, {2, 0}, Variant(qint64(2)));
    book.SetCell(0, {1, 0}, Variant(qint64(3)));
    book.SetCell(1, {1, 1}, Variant(QStringLiteral("e")));
    const QByteArray saved = book.Save();
    // Compared as a whole, so any stray change shows. Row 1 is now open and has lost its spans,
    // which C1 would have made wrong. The dimension is A1:C3, with column C from C1 and row 3 from
    // the last row. The text is stored inline, as this package has no shared strings part.
    EXPECT_EQ(
        PartText(saved, QStringLiteral("xl/worksheets/sheet1.xml")),
        QStringLiteral(
            R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:dimension ref="A1:C3"/><x:sheetData><x:row r="1"><x:c r="A1"><x:v>1</x:v></x:c><x:c r="C1" t="inlineStr"><x:is><x:t>c</x:t></x:is></x:c></x:row><x:row r="2"><x:c r="A2"><x:v>3</x:v></x:c></x:row><x:row r="3"><x:c r="A3"><x:v>2</x:v></x:c><x:c r="B3"><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>)"));
    // New elements carry no prefix here, and no dimension is added to a sheet that had none.
    EXPECT_EQ(
        PartText(saved, QStringLiteral("xl/worksheets/sheet2.xml")),
        QStringLiteral(
            R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="2"><c r="B2" t="inlineStr"><is><t>e</t></is></c></row></sheetData></worksheet>)"));
    // The workbook had no calculation settings: they come after the sheets, prefixed too.
    EXPECT_TRUE(
        PartText(saved, QStringLiteral("xl/workbook.xml"))
            .endsWith(QLatin1String("</x:sheets><x:calcPr fullCalcOnLoad=\"1\"/></x:workbook>")));
    const TXlsxWorkbook again(saved);
    EXPECT_EQ(again.Cell(0, {0, 2}).ToString(), QStringLiteral("c"));
    EXPECT_EQ(again.Cell(1, {1, 1}).ToString(), QStringLiteral("e"));
}

// The other direction of the exchange: openpyxl makes the file, our code changes two cells, and
// openpyxl judges the result.
TEST(XlsxWriter, AWorkbookMadeByOpenpyxl_ReadsAndSavesKeepingItsFormats) {
    const QString file = Folder() + QStringLiteral("/openpyxl.xlsx");
    QString error;
    // The "make" command writes the file and returns nothing, so only the error text can tell that
    // it failed.
    ASSERT_TRUE(Openpyxl("make", file, &error).isEmpty() && error.isEmpty()) << error.toStdString();
    TXlsxWorkbook book(FileBytes(file));
    ASSERT_EQ(book.WorksheetNames(), (QStringList{"Data", "Other"}));
    EXPECT_EQ(book.Cell(0, {0, 0}).ToString(), QStringLiteral("name"));
    EXPECT_TRUE(book.Cell(0, {1, 1}).Type() == TVarType::Int64);
    EXPECT_DOUBLE_EQ(book.Cell(0, {1, 2}).ToDouble(), 2.5);
    EXPECT_TRUE(book.Cell(0, {1, 3}).IsEmpty()); // a formula openpyxl did not calculate
    EXPECT_TRUE(book.Cell(0, {1, 4}).ToBool());
    ASSERT_TRUE(book.Cell(0, {1, 5}).Type() == TVarType::Date);
    EXPECT_EQ(DateToStr(book.Cell(0, {1, 5}).ToDateTime()), QStringLiteral("2024-01-31"));
    EXPECT_EQ(book.Cell(1, {0, 0}).ToString(), QStringLiteral("keep"));

    // B2 replaces an existing number, while {6, 6} is G7, a cell added to the sheet.
    book.SetCell(0, {1, 1}, Variant(qint64(7)));
    book.SetCell(0, {6, 6}, Variant(QStringLiteral("x")));
    // Saves over the file openpyxl made, so the dump below can only show what our writer kept or
    // wrote.
    ASSERT_TRUE(PutFileBytes(file, book.Save()));
    const QJsonObject dump = OpenpyxlDump(file, &error);
    ASSERT_FALSE(dump.isEmpty()) << error.toStdString();
    EXPECT_TRUE(dump[QLatin1String("fullCalcOnLoad")].toBool());
    const QJsonObject data = dump[QLatin1String("cells")][QLatin1String("Data")].toObject();
    EXPECT_EQ(data[QLatin1String("B2")].toArray(), Typed("int", 7));
    EXPECT_EQ(data[QLatin1String("G7")].toArray(), Typed("str", "x"));
    // The formula reads the overwritten B2 but was not written to, so its text must stay as it
    // was.
    EXPECT_EQ(data[QLatin1String("D2")].toArray(), Typed("str", "=B2*C2"));
    EXPECT_EQ(data[QLatin1String("F2")].toArray(), Typed("datetime", "2024-01-31T00:00:00"));
    EXPECT_EQ(dump[QLatin1String("bold")][QLatin1String("Data")].toArray(), QJsonArray{"A1"});
    // The number format of C2 lives in the styles, so it checks that the cell still points at the
    // right entry.
    EXPECT_EQ(dump[QLatin1String("formats")][QLatin1String("Data")][QLatin1String("C2")],
              QJsonValue("0.00"));
    EXPECT_EQ(dump[QLatin1String("merged")][QLatin1String("Data")].toArray(), QJsonArray{"A5:B5"});
    // A formula on the other sheet that refers to the changed cell is kept as well.
    EXPECT_EQ(dump[QLatin1String("cells")][QLatin1String("Other")][QLatin1String("B2")].toArray(),
              Typed("str", "=Data!B2+1"));
}

// In a shared formula one cell holds the text and the others carry just the group number. Once
// that cell is overwritten the others would have nothing to refer to, so each remaining one needs
// its own text, with the references moved by its distance from B1.
TEST(XlsxWriter, OverwritingTheTextOfASharedFormula_KeepsTheFormulasOfItsOtherCells) {
    // B1 holds the text for group 0, and C2, B3 and C3 follow it. The formula mixes references
    // that must move with look-alikes that must not: a quoted "A1", the function name LOG10 and
    // #REF!.
    const char* sheet =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1"><v>1</v></c><c r="B1"><f t="shared" ref="B1:C3" si="0">SUM($A1:A$2)+'My Sheet'!B1+"A1"+LOG10(A1)+Sheet2!C3+SUM(A:A)+SUM(1:1)+#REF!</f><v>2</v></c></row>
<row r="2"><c r="A2"><v>2</v></c><c r="C2"><f t="shared" si="0"/><v>4</v></c></row>
<row r="3"><c r="B3"><f t="shared" si="0"/><v>6</v></c><c r="C3"><f t="shared" si="0"/><v>8</v></c></row>
</sheetData></worksheet>)";
    TXlsxWorkbook book(MakeZip({{"xl/workbook.xml", Workbook},
                                {"xl/_rels/workbook.xml.rels", Rels},
                                {"xl/worksheets/sheet1.xml", sheet},
                                {"xl/worksheets/sheet2.xml", Sheet2}}));
    book.SetCell(0, {0, 1}, Variant(qint64(5)));           // B1, which holds the group's text
    book.SetCell(0, {2, 2}, Variant(QStringLiteral("x"))); // C3, overwritten itself
    const QString saved = PartText(book.Save(), QStringLiteral("xl/worksheets/sheet1.xml"));
    // C2 is one row down and one column right of B1. So $A1 becomes $A2, A$2 becomes B$2,
    // Sheet2!C3 becomes Sheet2!D4, A:A becomes B:B and 1:1 becomes 2:2. A part behind a dollar
    // sign stays, and so does the stored result 4.
    EXPECT_TRUE(saved.contains(QStringLiteral(
        R"(<c r="C2"><f>SUM($A2:B$2)+'My Sheet'!C2+"A1"+LOG10(B2)+Sheet2!D4+SUM(B:B)+SUM(2:2)+#REF!</f><v>4</v></c>)")))
        << saved.toStdString();
    // B3 is two rows down in the same column, so only row numbers without a dollar sign move: $A1
    // becomes $A3, C3 becomes C5 and 1:1 becomes 3:3, while A$2 and A:A stay.
    EXPECT_TRUE(saved.contains(QStringLiteral(
        R"(<c r="B3"><f>SUM($A3:A$2)+'My Sheet'!B3+"A1"+LOG10(A3)+Sheet2!C5+SUM(A:A)+SUM(3:3)+#REF!</f><v>6</v></c>)")))
        << saved.toStdString();
    // No member of the group is left: C2 and B3 have their own text, and B1 and C3 hold plain
    // values.
    EXPECT_FALSE(saved.contains(QLatin1String("t=\"shared\"")));
    EXPECT_TRUE(saved.contains(QLatin1String("<c r=\"B1\"><v>5</v></c>")));
}
