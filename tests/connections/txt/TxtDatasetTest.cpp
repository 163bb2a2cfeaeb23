// The text-file dataset: reading and writing delimited and fixed lines of every field type,
// csv quoting, separators, headers, saving, and what bad files do.

#include "TxtTestSupport.h"
#include "connections/qzTxtDataset.h"
#include "core/qzFormat.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

struct TFieldSpec {
    const char* Name;
    TTxtDataType Type;
    int Size;
};

std::unique_ptr<TqzTxtDataset> MakeDataset(const QString& file,
                                           std::initializer_list<TFieldSpec> fields,
                                           TTxtFileType type = tftDelimiter,
                                           QChar delimiter = QLatin1Char(';')) {
    auto ds = std::make_unique<TqzTxtDataset>();
    ds->setObjectName(QStringLiteral("Txt"));
    ds->SetFileName(file);
    ds->SetFileType(type);
    ds->SetDelimiter(delimiter);
    for (const TFieldSpec& f : fields) {
        TTxtField* item = ds->TxtFields()->Add();
        item->SetFieldName(QString::fromLatin1(f.Name));
        item->SetDataType(f.Type);
        item->SetSize(f.Size);
    }
    return ds;
}

class TxtDataset : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = FormatSettings();
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        FormatSettings().ThousandSeparator = QLatin1Char(',');
        m_dir = NewTestFolder(QStringLiteral("txtdataset"));
    }
    void TearDown() override { FormatSettings() = m_saved; }
    QString Path(const char* name) const { return m_dir + QLatin1Char('/') + name; }

    QString m_dir;
    TFormatSettings m_saved;
};

const std::initializer_list<TFieldSpec> AllTypes = {
    {"S", tdtString, 12}, {"I", tdtInteger, 6}, {"F", tdtFloat, 10},    {"D", tdtDate, 10},
    {"B", tdtBool, 1},    {"T", tdtTime, 8},    {"C", tdtCurrency, 10}, {"DT", tdtDateTime, 19},
};

std::vector<Variant> SampleRow(int n) {
    return {Variant(QStringLiteral("name %1").arg(n)),
            Variant(-40 + n),
            Variant(1234.5 + n),
            Variant::FromDateTime(EncodeDate(2024, 2, 1 + n)),
            Variant(n % 2 == 0),
            Variant::FromDateTime(EncodeTime(13, 5, n, 0)),
            Variant::FromCurrency(19.99 + n),
            Variant::FromDateTime(EncodeDate(2023, 12, 24) + EncodeTime(23, 59, n, 0))};
}

void ExpectRow(TDataSet& ds, const std::vector<Variant>& row) {
    for (int i = 0; i < int(row.size()); ++i) {
        const Variant v = ds.Field(i)->Value();
        if (row[i].IsFloat() || row[i].IsDate())
            EXPECT_NEAR(v.ToDouble(), row[i].ToDouble(), 1e-6)
                << ds.Field(i)->FieldName().toStdString();
        else
            EXPECT_EQ(v.ToString(), row[i].ToString()) << ds.Field(i)->FieldName().toStdString();
    }
}

// Every field type written and read back, delimited (csv) and fixed, in files with CR LF
// and with LF line ends: the values come back and the file keeps its line ends.
TEST_F(TxtDataset, RoundTrip_EveryTypeInEveryLayout) {
    struct TCase {
        const char* Name;
        TTxtFileType Type;
        const char* LineEnd;
    };
    for (const TCase& c :
         {TCase{"csv_crlf", tftDelimiter, "\r\n"}, TCase{"csv_lf", tftDelimiter, "\n"},
          TCase{"fixed_crlf", tftFixed, "\r\n"}, TCase{"fixed_lf", tftFixed, "\n"}}) {
        SCOPED_TRACE(c.Name);
        const QString file = Path(c.Name);
        {
            // A first line fixes the file's line end; it is kept byte for byte.
            auto ds = MakeDataset(file, AllTypes, c.Type);
            ds->SetCsvFormat(true);
            ds->SetIsMemory(true);
            ds->Open();
            ds->Append();
            ds->FieldByName("S")->SetAsString("first");
            ds->Post();
            ds->SaveTable();
        }
        QByteArray first = ReadAll(file);
        first.replace("\r\n", c.LineEnd);
        WriteAll(file, first);
        {
            auto ds = MakeDataset(file, AllTypes, c.Type);
            ds->SetCsvFormat(true);
            ds->Open();
            for (int n = 1; n <= 3; ++n) {
                ds->Append();
                const auto row = SampleRow(n);
                for (int i = 0; i < int(row.size()); ++i)
                    ds->Field(i)->SetValue(row[i]);
                ds->Post();
            }
            ds->SaveTable();
        }
        const QByteArray bytes = ReadAll(file);
        EXPECT_TRUE(bytes.startsWith(first)) << bytes.toStdString();
        EXPECT_EQ(bytes.count(c.LineEnd), 4);
        if (QByteArray(c.LineEnd) == "\n") {
            EXPECT_FALSE(bytes.contains('\r'));
        }
        auto ds = MakeDataset(file, AllTypes, c.Type);
        ds->SetCsvFormat(true);
        ds->Open();
        ASSERT_EQ(ds->RecordCount(), 4);
        ds->First();
        EXPECT_EQ(ds->FieldByName("S")->AsString(), "first");
        EXPECT_TRUE(ds->FieldByName("I")->IsNull());
        for (int n = 1; n <= 3; ++n) {
            ds->Next();
            ExpectRow(*ds, SampleRow(n));
        }
    }
}

// How texts of a line read, one case a row.
TEST_F(TxtDataset, Read_LinesGiveTheseValues) {
    struct TCase {
        const char* Line;
        TTxtDataType Type;
        bool Csv;
        QChar Decimal, Thousand;
        int Field; // 0-based among three fields of the type
        Variant Expected;
    };
    const QChar dot = QLatin1Char('.'), comma = QLatin1Char(',');
    const TCase cases[] = {
        {"a;b", tdtString, false, dot, comma, 2, Variant::Null()},
        {"a;b", tdtString, false, dot, comma, 1, Variant("b")},
        {"\"x;y\";\"say \"\"hi\"\"\";z", tdtString, true, dot, comma, 0, Variant("x;y")},
        {"\"x;y\";\"say \"\"hi\"\"\";z", tdtString, true, dot, comma, 1, Variant("say \"hi\"")},
        {"\"x;y\";z", tdtString, false, dot, comma, 1, Variant("y\"")},
        {"1.234,5;;", tdtFloat, false, comma, dot, 0, Variant(1234.5)},
        {"1,234.5;;", tdtFloat, false, dot, comma, 0, Variant(1234.5)},
        {" 42 ;x;", tdtInteger, false, dot, comma, 0, Variant(42)},
        {"4x2;;", tdtInteger, false, dot, comma, 0, Variant::Null()},
        {"99999999999;;", tdtInteger, false, dot, comma, 0, Variant::Null()},
        {"00:00:00;;", tdtTime, false, dot, comma, 0, Variant::Null()},
        {";;", tdtDate, false, dot, comma, 0, Variant::Null()},
        {"31.02.2024;;", tdtDate, false, dot, comma, 0, Variant::Null()},
        {"T;F;x", tdtBool, false, dot, comma, 0, Variant(true)},
        {"T;F;x", tdtBool, false, dot, comma, 2, Variant(false)},
        {"T;t;", tdtBool, false, dot, comma, 1, Variant(false)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Line) + " field " + std::to_string(c.Field));
        const QString file = Path("read.txt");
        WriteAll(file, QByteArray(c.Line) + "\r\n");
        auto ds = MakeDataset(file, {{"A", c.Type, 20}, {"B", c.Type, 20}, {"C", c.Type, 20}});
        ds->SetCsvFormat(c.Csv);
        ds->SetDecimalSeparator(c.Decimal);
        ds->SetThousandSeparator(c.Thousand);
        ds->Open();
        ASSERT_EQ(ds->RecordCount(), 1);
        const Variant v = ds->Field(c.Field)->Value();
        if (c.Expected.IsNull())
            EXPECT_TRUE(v.IsNull()) << v.ToString().toStdString();
        else if (c.Expected.IsFloat())
            EXPECT_DOUBLE_EQ(v.ToDouble(), c.Expected.ToDouble());
        else
            EXPECT_EQ(v.ToString(), c.Expected.ToString());
    }
}

// How values are written, one case a row: csv quoting, trimming, formats and separators.
TEST_F(TxtDataset, Write_ValuesGiveTheseLines) {
    struct TCase {
        Variant Value;
        TTxtDataType Type;
        bool Csv;
        const char* FloatFormat;
        QChar Decimal, Thousand;
        const char* Line;
    };
    const QChar dot = QLatin1Char('.'), comma = QLatin1Char(',');
    const TCase cases[] = {
        {Variant("say \"hi\""), tdtString, true, "#0.00", dot, comma, "x;\"say \"\"hi\"\"\""},
        {Variant("a;b"), tdtString, true, "#0.00", dot, comma, "x;\"a;b\""},
        {Variant("a,b"), tdtString, true, "#0.00", dot, comma, "x;\"a,b\""},
        {Variant("two\nlines"), tdtString, true, "#0.00", dot, comma, "x;\"two\nlines\""},
        {Variant("  padded  "), tdtString, false, "#0.00", dot, comma, "x;padded"},
        {Variant(1234.5), tdtFloat, false, "#0.00", comma, dot, "x;1234,50"},
        {Variant(1234.5), tdtFloat, false, "#,##0.00", comma, dot, "x;1.234,50"},
        {Variant(1234.5), tdtFloat, false, "#0.00", dot, comma, "x;1234.50"},
        {Variant(true), tdtBool, false, "#0.00", dot, comma, "x;T"},
        {Variant::Null(), tdtInteger, false, "#0.00", dot, comma, "x;"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        const QString file = Path("write.txt");
        WriteAll(file, "");
        auto ds = MakeDataset(file, {{"K", tdtString, 5}, {"V", c.Type, 20}});
        ds->SetCsvFormat(c.Csv);
        ds->SetFloatFormat(QString::fromLatin1(c.FloatFormat));
        ds->SetDecimalSeparator(c.Decimal);
        ds->SetThousandSeparator(c.Thousand);
        ds->Open();
        ds->Append();
        ds->FieldByName("K")->SetAsString("x");
        ds->FieldByName("V")->SetValue(c.Value);
        ds->Post();
        ds->SaveTable();
        EXPECT_EQ(ReadAll(file), QByteArray(c.Line) + "\r\n");
        // Each line reads back as the value written (trimmed).
        ds->Close();
        ds->Open();
        if (c.Value.IsString()) {
            EXPECT_EQ(ds->FieldByName("V")->AsString(), c.Value.ToString().trimmed());
        }
    }
}

// Without csv quoting a value holding the delimiter or a line break would come back as other
// fields or lines; with csv quoting and a double quote as the delimiter the empty fields would
// read as quoted ones: it is refused, the record stays in its edit state and the file
// unchanged.
TEST_F(TxtDataset, Write_ValueThatCannotBeHeld_IsRefused) {
    struct TCase {
        TTxtFileType Type;
        const char* Value;
        char Delimiter = ';';
        bool Csv = false;
    };
    for (const TCase& c : {TCase{tftDelimiter, "a;b"}, TCase{tftDelimiter, "a\nb"},
                           TCase{tftFixed, "a\r\nb"}, TCase{tftDelimiter, "a", '"', true}}) {
        SCOPED_TRACE(c.Value);
        const QString file = Path("refuse.txt");
        WriteAll(file, "keep\r\n");
        auto ds = MakeDataset(file, {{"A", tdtString, 10}, {"B", tdtString, 10}}, c.Type,
                              QLatin1Char(c.Delimiter));
        ds->SetCsvFormat(c.Csv);
        ds->SetOptions(tfoSaveTableAfterPost);
        ds->Open();
        ds->Append();
        ds->FieldByName("A")->SetAsString(QString::fromLatin1(c.Value));
        EXPECT_THROW(ds->Post(), ETxtException);
        EXPECT_EQ(ds->State(), dsInsert);
        ds->Cancel();
        EXPECT_EQ(ds->RecordCount(), 1);
        EXPECT_EQ(ReadAll(file), "keep\r\n");
    }
}

// A number longer than its field would be read back as another number: refused; a text is
// cut to the field's size.
TEST_F(TxtDataset, Write_TooLongNumberRefused_TooLongTextCut) {
    const QString file = Path("long.txt");
    WriteAll(file, "");
    auto ds = MakeDataset(file, {{"N", tdtInteger, 3}, {"S", tdtString, 3}}, tftFixed);
    ds->Open();
    ds->Append();
    ds->FieldByName("N")->SetAsInteger(12345);
    EXPECT_THROW(ds->Post(), ETxtException);
    ds->FieldByName("N")->SetAsInteger(-12);
    ds->FieldByName("S")->SetAsString("abcdef");
    ds->Post();
    ds->SaveTable();
    EXPECT_EQ(ReadAll(file), "-12abc\r\n");
}

// Fixed layout: numbers right-aligned, the rest left-aligned; a short line leaves the
// missing fields empty.
TEST_F(TxtDataset, Fixed_AlignmentAndShortLines) {
    const QString file = Path("fixed.txt");
    WriteAll(file, "ab  \r\nxy   12\r\n");
    auto ds = MakeDataset(file, {{"S", tdtString, 4}, {"N", tdtInteger, 4}}, tftFixed);
    ds->Open();
    ds->First();
    EXPECT_EQ(ds->FieldByName("S")->AsString(), "ab");
    EXPECT_TRUE(ds->FieldByName("N")->IsNull());
    ds->Next();
    EXPECT_EQ(ds->FieldByName("S")->AsString(), "xy");
    EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 12);
    ds->Append();
    ds->FieldByName("S")->SetAsString("z");
    ds->FieldByName("N")->SetAsInteger(7);
    ds->Post();
    ds->SaveTable();
    EXPECT_EQ(ReadAll(file), "ab  \r\nxy   12\r\nz      7\r\n");
}

// Header and saving after every post: two posts leave one header line, the records count as
// they did.
TEST_F(TxtDataset, Header_SavedOnceWithEveryPost) {
    const QString file = Path("header.txt");
    WriteAll(file, "name;qty\r\nx;1\r\n");
    auto ds = MakeDataset(file, {{"name", tdtString, 10}, {"qty", tdtInteger, 5}});
    ds->SetOptions(tfoHeader | tfoSaveTableAfterPost);
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->Header(), "name;qty");
    for (int i = 2; i <= 3; ++i) {
        ds->Append();
        ds->FieldByName("name")->SetAsString(QStringLiteral("r%1").arg(i));
        ds->FieldByName("qty")->SetAsInteger(i);
        ds->Post();
    }
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_EQ(ReadAll(file), "name;qty\r\nx;1\r\nr2;2\r\nr3;3\r\n");
}

// An empty file of a table with a header gets a header of the field names when it is
// saved, so the first record is not taken for the header the next time.
TEST_F(TxtDataset, Header_EmptyFileGetsOne) {
    for (TTxtFileType type : {tftDelimiter, tftFixed}) {
        const QString file = Path("emptyheader.txt");
        WriteAll(file, "");
        {
            auto ds = MakeDataset(file, {{"name", tdtString, 6}, {"qty", tdtInteger, 3}}, type);
            ds->SetOptions(tfoHeader);
            ds->SetAutoSave(true);
            ds->Open();
            ds->Append();
            ds->FieldByName("name")->SetAsString("first");
            ds->FieldByName("qty")->SetAsInteger(1);
            ds->Post();
        }
        EXPECT_EQ(ReadAll(file), type == tftDelimiter ? QByteArray("name;qty\r\nfirst;1\r\n")
                                                      : QByteArray("name  qty\r\nfirst   1\r\n"));
        auto ds = MakeDataset(file, {{"name", tdtString, 6}, {"qty", tdtInteger, 3}}, type);
        ds->SetOptions(tfoHeader);
        ds->Open();
        ASSERT_EQ(ds->RecordCount(), 1);
        EXPECT_EQ(ds->FieldByName("name")->AsString(), "first");
    }
}

// A deletion is a change like any other: AutoSave writes it on close.
TEST_F(TxtDataset, Delete_IsSavedOnClose) {
    const QString file = Path("delete.txt");
    WriteAll(file, "a\r\nb\r\nc\r\n");
    {
        auto ds = MakeDataset(file, {{"V", tdtString, 5}});
        ds->SetAutoSave(true);
        ds->Open();
        ds->Next(); // to b
        ds->Delete();
        EXPECT_TRUE(ds->Modified());
    }
    EXPECT_EQ(ReadAll(file), "a\r\nc\r\n");
}

// An inserted record is appended as the last line wherever the cursor stood; lines that
// were not changed keep their text exactly (fields beyond the declared ones, odd number
// texts), and an edited line is written anew.
TEST_F(TxtDataset, Post_AppendsInsertsAndKeepsOtherLines) {
    const QString file = Path("keep.txt");
    WriteAll(file, "a;1.5;extra\r\nb;0002;\r\n");
    auto ds = MakeDataset(file, {{"K", tdtString, 5}, {"N", tdtFloat, 8}});
    ds->Open();
    ds->First();
    ds->Insert();
    ds->FieldByName("K")->SetAsString("new");
    ds->Post();
    ds->Last();
    ds->Prior();
    ds->Edit();
    ds->FieldByName("K")->SetAsString("B");
    ds->Post();
    ds->SaveTable();
    const QByteArray bytes = ReadAll(file);
    EXPECT_TRUE(bytes.startsWith("a;1.5;extra\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.endsWith("new;\r\n")) << bytes.toStdString();
    EXPECT_EQ(bytes.count("\r\n"), 3);
}

// csv: a value with a line break is written quoted and the record reads back whole, with
// the records after it in place.
TEST_F(TxtDataset, Csv_LineBreakInsideValue_ReadsBack) {
    const QString file = Path("multiline.csv");
    WriteAll(file, "");
    {
        auto ds = MakeDataset(file, {{"A", tdtString, 20}, {"B", tdtString, 20}}, tftDelimiter,
                              QLatin1Char(','));
        ds->SetCsvFormat(true);
        ds->Open();
        for (const char* v : {"one\r\ntwo", "plain", "x\ny,\"z\""}) {
            ds->Append();
            ds->FieldByName("A")->SetAsString(QString::fromLatin1(v));
            ds->FieldByName("B")->SetAsString("after");
            ds->Post();
        }
        ds->SaveTable();
    }
    auto ds = MakeDataset(file, {{"A", tdtString, 20}, {"B", tdtString, 20}}, tftDelimiter,
                          QLatin1Char(','));
    ds->SetCsvFormat(true);
    ds->Open();
    ASSERT_EQ(ds->RecordCount(), 3);
    QStringList got;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        got << ds->FieldByName("A")->AsString();
        EXPECT_EQ(ds->FieldByName("B")->AsString(), "after");
    }
    EXPECT_EQ(got, (QStringList{"one\r\ntwo", "plain", "x\ny,\"z\""}));
}

// A file saved with nothing changed reads back the same records and keeps its bytes where its
// line ends are one kind. A line whose own text ends in CR (read from CR CR LF, or CRs that end
// the file) keeps that CR also in a file of LF line ends.
TEST_F(TxtDataset, SaveUnchanged_KeepsRecordsAndBytes) {
    const struct {
        const char* Name;
        QByteArray Bytes;
        TTxtFileType Type;
        bool Csv;
        bool Header;
        QByteArray Saved; // the bytes after saving
    } cases[] = {
        {"LF file, CR CR LF line", "a,1\nb\r\r\nc,2\n", tftDelimiter, false, false, {}},
        {"LF file, CRs at its end", "a,1\nb\r\r", tftDelimiter, false, false, "a,1\nb\r\r\n"},
        {"LF file, csv record of two lines ending in CR",
         "a,1\n\"x\ny\",3\r\r\n",
         tftDelimiter,
         true,
         false,
         {}},
        {"LF file, 8-bit, header", "N\xE4me,Qty\n\xC4\r\r\nz,4\n", tftDelimiter, true, true, {}},
        {"LF fixed file", "a       1\nb\r\r\n", tftFixed, false, false, {}},
        {"CR LF file, CR CR LF line", "a,1\r\nb\r\r\n", tftDelimiter, false, false, {}},
        {"LF file, one CR LF line", "a,1\nb,2\r\nc,3\n", tftDelimiter, false, false,
         "a,1\nb,2\nc,3\n"},
    };
    const QString file = Path("unchanged.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteAll(file, c.Bytes);
        auto open = [&] {
            auto ds = MakeDataset(file, {{"S", tdtString, 8}, {"I", tdtInteger, 3}}, c.Type,
                                  QLatin1Char(','));
            ds->SetCsvFormat(c.Csv);
            ds->SetOptions(c.Header ? TTxtFileOptions(tfoHeader) : TTxtFileOptions());
            ds->Open();
            return ds;
        };
        auto rowsOf = [](TDataSet& ds) {
            QStringList rows;
            for (ds.First(); !ds.Eof(); ds.Next())
                rows << ds.Field(0)->AsString() + u'|' + ds.Field(1)->AsString();
            return rows.replaceInStrings(QStringLiteral("\r"), QStringLiteral("<CR>"));
        };
        auto ds = open();
        const QStringList before = rowsOf(*ds);
        const QString header = ds->Header();
        ds->SaveTable();
        ds->Close();
        EXPECT_EQ(ReadAll(file), c.Saved.isNull() ? c.Bytes : c.Saved);
        auto again = open();
        EXPECT_EQ(rowsOf(*again), before);
        EXPECT_EQ(again->Header(), header);
    }
}

// Bad files: ragged lines and broken quotes are read without failing; a quote that never
// closes does not swallow the rest of the file.
TEST_F(TxtDataset, BadLines_AreReadAsFarAsTheyGo) {
    const QString file = Path("bad.csv");
    QByteArray text = "a,b,c,d,e,f\r\n\r\n\"open,1\r\n";
    for (int i = 0; i < 200; ++i)
        text += "row" + QByteArray::number(i) + ",2\r\n";
    text += "\"\"\"x\",\"y\r\nlast";
    WriteAll(file, text);
    auto ds = MakeDataset(file, {{"A", tdtString, 10}, {"B", tdtInteger, 4}}, tftDelimiter,
                          QLatin1Char(','));
    ds->SetCsvFormat(true);
    ds->Open();
    EXPECT_GE(ds->RecordCount(), 200);
    EXPECT_TRUE(ds->Locate(QStringLiteral("A"), Variant("row150"), 0));
    EXPECT_EQ(ds->FieldByName("B")->AsInteger(), 2);
    ds->First();
    EXPECT_EQ(ds->FieldByName("A")->AsString(), "a");
    EXPECT_TRUE(ds->FieldByName("B")->IsNull()); // "b" is not a number
}

TEST_F(TxtDataset, MissingFile_IsReported) {
    auto ds = MakeDataset(Path("nothere.txt"), {{"A", tdtString, 5}});
    try {
        ds->Open();
        FAIL() << "opened";
    } catch (const ETxtException& e) {
        EXPECT_EQ(e.Message(), "TqzTxtDataset.InternalOpen: File : \"" + Path("nothere.txt") +
                                   "\" doesn't exists.");
    }
    EXPECT_FALSE(ds->Active());
}

TEST_F(TxtDataset, ReadOnly_RefusesEditsAndSaving) {
    const QString file = Path("ro.txt");
    WriteAll(file, "a\r\n");
    auto ds = MakeDataset(file, {{"A", tdtString, 5}});
    ds->SetReadOnly(true);
    ds->Open();
    EXPECT_FALSE(ds->CanModify());
    EXPECT_THROW(ds->Edit(), EDatabaseError);
    EXPECT_THROW(ds->SetReadOnly(false), ETxtException);
}

// The correction events see each field's text on its way in and out.
TEST_F(TxtDataset, CorrectionEvents_RewriteTexts) {
    const QString file = Path("events.txt");
    WriteAll(file, "abc\r\n");
    auto ds = MakeDataset(file, {{"A", tdtString, 8}});
    ds->OnGetFieldDataCorrect = [](TField&, TTxtField&, QString& text) { text = text.toUpper(); };
    ds->OnSetFieldDataCorrect = [](TField&, TTxtField&, QString& text) { text += "!"; };
    ds->Open();
    EXPECT_EQ(ds->FieldByName("A")->AsString(), "ABC");
    ds->Edit();
    ds->FieldByName("A")->SetAsString("x");
    ds->Post();
    ds->SaveTable();
    EXPECT_EQ(ReadAll(file), "x!\r\n");
}

// Locate, LocateNext and Lookup; Sort orders the lines by typed values.
TEST_F(TxtDataset, LocateLookupAndSort) {
    const QString file = Path("sort.txt");
    WriteAll(file, "b;10\r\na;9\r\nB;100\r\nc;9\r\n");
    auto ds = MakeDataset(file, {{"K", tdtString, 5}, {"N", tdtInteger, 5}});
    ds->Open();
    EXPECT_TRUE(ds->Locate("K", Variant("B"), 0));
    EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 100);
    EXPECT_TRUE(ds->Locate("N", Variant(9), 0));
    EXPECT_EQ(ds->FieldByName("K")->AsString(), "a");
    ds->Next();
    EXPECT_TRUE(ds->LocateNext("N", Variant(9), 0));
    EXPECT_EQ(ds->FieldByName("K")->AsString(), "c");
    EXPECT_EQ(ds->Lookup("K", Variant("b"), "N").ToInt(), 10);
    EXPECT_TRUE(ds->Lookup("K", Variant("zz"), "N").IsNull());
    ds->Sort("N", false);
    QStringList order;
    for (ds->First(); !ds->Eof(); ds->Next())
        order << ds->FieldByName("K")->AsString();
    EXPECT_EQ(order, (QStringList{"a", "c", "b", "B"})); // 9 keeps a before c
    ds->Sort("N", true);
    EXPECT_EQ(ds->FieldByName("K")->AsString(), "B");
}

// A memory table: lines given by the owner, no file read; its header is taken apart.
TEST_F(TxtDataset, Memory_LinesFromTheOwner) {
    TqzTxtDataset ds;
    ds.SetIsMemory(true);
    ds.SetOptions(tfoHeader);
    ds.SetDelimiter(QLatin1Char(','));
    TTxtField* f = ds.TxtFields()->Add();
    f->SetFieldName("A");
    f->SetSize(5);
    ds.LoadFormStrings({"head", "x", "y"});
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.Header(), "head");
    ds.EmptyTable();
    EXPECT_TRUE(ds.IsEmpty());
}

// Loading lines into an open table replaces its records; its header stays apart.
TEST_F(TxtDataset, LoadFormStrings_OpenTableShowsTheNewLines) {
    const QString file = Path("load.csv");
    WriteAll(file, "K;N\r\nA;1\r\nB;2\r\nC;3\r\n");
    auto ds = MakeDataset(file, {{"K", tdtString, 5}, {"N", tdtInteger, 5}});
    ds->SetOptions(tfoHeader);
    ds->Open();
    ds->Last();
    ds->LoadFormStrings({"x;10", "y;20"});
    EXPECT_EQ(ds->RecordCount(), 2);
    ds->First();
    EXPECT_EQ(ds->FieldByName("K")->AsString(), "x");
    ds->Next();
    EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 20);
    EXPECT_EQ(ds->Lines(), QStringList({"x;10", "y;20"}));
    EXPECT_EQ(ds->Header(), "K;N");
}

// A wide-string field is a text field: a wide-string field of its size, trimmed, cut to its
// size and read back alike in both layouts.
TEST_F(TxtDataset, WideString_IsTextOfItsSize) {
    for (TTxtFileType type : {tftDelimiter, tftFixed}) {
        SCOPED_TRACE(int(type));
        const QString file = Path(type == tftFixed ? "wide_fixed.txt" : "wide_delim.txt");
        {
            auto ds = MakeDataset(file, {{"W", tdtWideString, 6}, {"N", tdtInteger, 3}}, type);
            ds->SetIsMemory(true);
            ds->SetOptions(tfoTrimStrFields);
            ds->Open();
            EXPECT_EQ(ds->FieldByName("W")->DataType(), ftWideString);
            EXPECT_EQ(ds->FieldByName("W")->Size(), 6);
            for (const char* text :
                 {"\u00e4\u00f6\u00fc \u2713", "  \u0161ip", "longer than six"}) {
                ds->Append();
                ds->FieldByName("W")->SetAsString(QString::fromUtf8(text));
                ds->FieldByName("N")->SetAsInteger(7);
                ds->Post();
            }
            ds->SaveTable();
        }
        auto ds = MakeDataset(file, {{"W", tdtWideString, 6}, {"N", tdtInteger, 3}}, type);
        ds->SetOptions(tfoTrimStrFields);
        ds->Open();
        QStringList read;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            read << ds->FieldByName("W")->AsString();
            EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 7);
        }
        EXPECT_EQ(read, QStringList({QString::fromUtf8("\u00e4\u00f6\u00fc \u2713"),
                                     QString::fromUtf8("\u0161ip"), "longer"}));
    }
}

// Which text a file holds is the whole file's choice, the same whether it is loaded or read
// one way: an 8-bit file whose last byte could start a UTF-8 sequence, an 8-bit file whose
// first lines look like UTF-8, a file with a byte-order mark (UTF-8 even where a byte is
// not) and its header.
TEST_F(TxtDataset, OneWayAndLoaded_ReadTheSameText_Table) {
    const struct {
        const char* Name;
        QByteArray Bytes;
        TTxtFileType Type;
        bool Header;
        QStringList Rows;
        QString HeaderText;
    } cases[] = {
        {"8-bit, ends in a lead byte",
         "t\xDC",
         tftFixed,
         false,
         {QStringLiteral("t\u00DC|<null>")},
         {}},
        {"8-bit after UTF-8 lines",
         "caf\xC3\xA9;1\r\nna\xEFve;2\r\n",
         tftDelimiter,
         false,
         {QStringLiteral("caf\u00C3\u00A9|1"), QStringLiteral("na\u00EFve|2")},
         {}},
        {"byte-order mark, then a byte that is not UTF-8",
         "\xEF\xBB\xBF"
         "a\xE9;1\r\nb;2\r\n",
         tftDelimiter,
         false,
         {QStringLiteral("a\uFFFD|1"), QStringLiteral("b|2")},
         {}},
        {"byte-order mark before the header",
         "\xEF\xBB\xBF"
         "N\xC3\xA4me;Qty\r\nx;3\r\n",
         tftDelimiter,
         true,
         {QStringLiteral("x|3")},
         QStringLiteral("N\u00E4me;Qty")},
        {"8-bit header",
         "N\xE4me;Qty\r\nx;3\r\n",
         tftDelimiter,
         true,
         {QStringLiteral("x|3")},
         QStringLiteral("N\u00E4me;Qty")},
    };
    const QString file = Path("encoding.txt");
    for (const auto& c : cases) {
        WriteAll(file, c.Bytes);
        for (const bool oneWay : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (oneWay ? ", one way" : ", loaded"));
            auto ds = MakeDataset(file, {{"S", tdtString, 8}, {"I", tdtInteger, 3}}, c.Type);
            ds->SetOptions(c.Header ? TTxtFileOptions(tfoHeader) : TTxtFileOptions());
            ds->SetUniDirectional(oneWay);
            ds->Open();
            QStringList rows;
            for (; !ds->Eof(); ds->Next())
                rows << ds->Field(0)->AsString() + u'|' +
                            (ds->Field(1)->IsNull() ? QStringLiteral("<null>")
                                                    : ds->Field(1)->AsString());
            EXPECT_EQ(rows, c.Rows);
            EXPECT_EQ(ds->Header(), c.HeaderText);
        }
    }
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 200 MB file of ragged lines and broken quotes read one way streams: memory grows by
// far less than the file.
TEST_F(TxtDataset, HugeBadFile_OneWayStreams) {
    const QString file = Path("huge.csv");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray block;
        for (int i = 0; i < 4096; ++i)
            block += (i % 7 == 0) ? "\"broken,quote,line" + QByteArray(40, 'q') + "\r\n"
                     : (i % 5 == 0)
                         ? QByteArray("a\r\n")
                         : QByteArray("row,123,4.5,more,fields,than,declared,xxxxxxxxxxxxxxxx\r\n");
        while (out.size() < qint64(200) * 1024 * 1024)
            out.write(block);
    }
    const long before = PeakRssKb();
    auto ds = MakeDataset(file, {{"A", tdtString, 20}, {"B", tdtInteger, 6}, {"C", tdtFloat, 8}},
                          tftDelimiter, QLatin1Char(','));
    ds->SetCsvFormat(true);
    ds->SetUniDirectional(true);
    ds->Open();
    qint64 count = 0, withNumber = 0;
    for (; !ds->Eof(); ds->Next()) {
        ++count;
        withNumber += ds->FieldByName("B")->IsNull() ? 0 : 1;
    }
    const long grownKb = PeakRssKb() - before;
    ds->Close();
    QFile::remove(file);
    EXPECT_GT(count, 3000000);
    EXPECT_GT(withNumber, 2000000);
    std::printf("[ measured ] 200 MB one-way read: %lld records, peak RSS grew by %ld KiB\n",
                static_cast<long long>(count), grownKb);
    EXPECT_LT(grownKb, 64 * 1024);
}

} // namespace

// The field declarations belong to the dataset and go with it.
TEST(TxtDatasetLifetime, FreeingTheDataset_FreesItsFieldDeclarations) {
    auto* dataset = new TqzTxtDataset;
    QPointer<TTxtFields> fields = dataset->TxtFields();
    dataset->TxtFields()->Add()->SetFieldName(QStringLiteral("Name"));
    delete dataset;
    EXPECT_TRUE(fields.isNull());
}
