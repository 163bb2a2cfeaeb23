// Reading gLabels documents: their variables, page size and merge format, and the one-record
// merge file that hands values to the label program.

#include "platform/labels/LabelFile.h"
#include "core/qzExceptions.h"
#include "support/LabelTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

// Runs the gzip program as a filter from its input to its output. Closing the write channel is
// what tells it that the data has ended; without it gzip would go on waiting. If the program
// cannot run, the result is empty.
QByteArray Gzip(const QByteArray& data) {
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c")});
    gzip.write(data);
    gzip.closeWriteChannel();
    gzip.waitForFinished(30000);
    return gzip.readAllStandardOutput();
}

// Expected is in hundredths of a millimetre, with -1 for text that is no length.
struct TLengthCase {
    const char* Text;
    qint64 Expected;
};

TEST(LabelFile, Lengths_ReadInEveryUnitOfTheDocuments) {
    // An inch is 2540, so 8.5in gives 21590, and 72pt is one inch. A bare number counts as points.
    // A pica is 12 points or 4.233 mm, rounded to 423. A unit without a number and an unknown unit
    // both give -1, while an exponent is accepted.
    const TLengthCase cases[] = {{"100mm", 10000},    {"8.5in", 21590}, {"72pt", 2540},
                                 {"72", 2540},        {"2cm", 2000},    {"1pc", 423},
                                 {"0.5mm", 50},       {"mm", -1},       {"", -1},
                                 {"12 furlongs", -1}, {"1e3mm", 100000}};
    for (const TLengthCase& c : cases)
        EXPECT_EQ(LabelLengthToMM100(QString::fromLatin1(c.Text)), c.Expected) << c.Text;
}

TEST(LabelFile, PlainDocument_GivesItsFieldsSizeAndMergeFormat) {
    const TLabelFile label = TLabelFile::FromData(LabelDocument());
    EXPECT_EQ(label.Variables(), (QStringList{"Customer", "City"}));
    EXPECT_EQ(label.Width(), 10000);
    EXPECT_EQ(label.Height(), 5000);
    EXPECT_EQ(label.MergeDelimiter(), ',');
    EXPECT_TRUE(label.MergeKeys());
    // The search ignores case and answers with the document's own spelling. An unknown name gives
    // an empty string, not an error.
    EXPECT_EQ(label.FindVariable("customer"), "Customer");
    EXPECT_EQ(label.FindVariable("Country"), "");
}

TEST(LabelFile, CompressedDocument_ReadsAsThePlainOne) {
    const QString path = NewTestFolder("labelfile-gz") + "/packed.glabels";
    ASSERT_TRUE(WriteTestFile(path, Gzip(LabelDocument())));
    // This goes through the constructor that takes a path, while the plain documents are read from
    // memory with FromData.
    const TLabelFile label(path);
    EXPECT_EQ(label.Variables(), (QStringList{"Customer", "City"}));
    EXPECT_EQ(label.Width(), 10000);
}

// Fields stand in text, in bar codes and pictures ("field") and in colours ("..._field"),
// each counted once in the order of first use.
TEST(LabelFile, FieldsOfEveryObjectKind_AreListedOnceInOrder) {
    // Code already stands in both text places and comes again in the bar code added below, yet it
    // must be listed once. The box's line_color is a fixed colour without the "_field" ending, so
    // it adds no variable.
    QString doc = QString::fromUtf8(LabelDocument(QStringLiteral("Text/Tab/Line1Keys"),
                                                  QStringLiteral("Code"), QStringLiteral("Code")));
    doc.replace("</Objects>",
                R"(<Object-barcode x="0" y="0" w="10" h="10" style="Code39" field="Code"/>
                   <Object-image x="0" y="0" w="10" h="10" field="Photo"/>
                   <Object-box x="0" y="0" w="1" h="1" fill_color_field="Shade" line_color="0"/>
                   </Objects>)");
    const TLabelFile label = TLabelFile::FromData(doc.toUtf8());
    EXPECT_EQ(label.Variables(), (QStringList{"Code", "Photo", "Shade"}));
    EXPECT_EQ(label.MergeDelimiter(), '\t');
}

// A delimiter of 0 stands for a source that is not delimited text.
struct TMergeCase {
    const char* Type;
    char Delimiter;
    bool Keys;
    QStringList Variables;
};

// Only a text merge source can take the values; without a line of names its fields are the
// column numbers.
TEST(LabelFile, MergeSourceKind_DecidesWhichVariablesTheLabelHas) {
    // With Line1Keys a field called 2 is an ordinary name, so both fields count. In the Colon case
    // there is no line of names: 2 is a column number and stays, while Customer names no column
    // and drops out.
    const TMergeCase cases[] = {
        {"Text/Comma/Line1Keys", ',', true, {"Customer", "2"}},
        {"Text/Semicolon/Line1Keys", ';', true, {"Customer", "2"}},
        {"Text/Colon", ':', false, {"2"}},
        {"ebook/vcard", 0, false, {}},
        {"None", 0, false, {}},
    };
    for (const TMergeCase& c : cases) {
        const TLabelFile label = TLabelFile::FromData(LabelDocument(
            QString::fromLatin1(c.Type), QStringLiteral("Customer"), QStringLiteral("2")));
        EXPECT_EQ(label.MergeDelimiter(), c.Delimiter) << c.Type;
        EXPECT_EQ(label.MergeKeys(), c.Keys) << c.Type;
        EXPECT_EQ(label.Variables(), c.Variables) << c.Type;
    }
}

TEST(LabelFile, MergeFile_QuotesEveryValueSoThatNoneAddsAFieldOrARecord) {
    const TLabelFile label = TLabelFile::FromData(LabelDocument());
    // The values are given in another order than the label's and with one it does not know. The
    // output follows Variables(), and Other is left out.
    const QByteArray merge = label.MergeFile(
        {{"City", "Novo \"mesto\", 8000"}, {"Customer", "a\\b\r\nline\ttab"}, {"Other", "x"}});
    // The file starts with the UTF-8 byte order mark and the line of names. A backslash is
    // doubled, the CR LF pair becomes the two characters \n, a tab becomes \t and a quote is
    // doubled. The comma may stay as it is, since it stands between quotes.
    EXPECT_EQ(merge, QByteArray("\xEF\xBB\xBF\"Customer\",\"City\"\n"
                                "\"a\\\\b\\nline\\ttab\",\"Novo \"\"mesto\"\", 8000\"\n"));
}

TEST(LabelFile, MergeFileWithoutNames_PutsValuesInTheirColumns) {
    const TLabelFile label = TLabelFile::FromData(
        LabelDocument(QStringLiteral("Text/Tab"), QStringLiteral("3"), QStringLiteral("1")));
    // The highest column used is 3, so the row has three fields. Column 2 belongs to no variable
    // and is written as an empty pair of quotes to keep "three" in its place. No line of names
    // comes first, because the merge type lacks Line1Keys.
    EXPECT_EQ(label.MergeFile({{"3", "three"}, {"1", "one"}}),
              QByteArray("\xEF\xBB\xBF\"one\"\t\"\"\t\"three\"\n"));
}

TEST(LabelFile, DamagedDocuments_FailWithTheReason) {
    const QByteArray packed = Gzip(LabelDocument());
    const std::pair<const char*, QByteArray> cases[] = {
        {"not XML", "garbage<<"},
        {"empty", ""},
        {"other document", "<?xml version=\"1.0\"?><html><body/></html>"},
        {"no template", "<Glabels-document><Objects id=\"0\"/></Glabels-document>"},
        {"template without a name", LabelDocument().replace("brand=\"Test\" part=\"T1\" ", "")},
        {"cut short", LabelDocument().left(600)},
        {"compressed, cut short", packed.left(packed.size() / 2)},
    };
    // Each case must end in an Exception with some text; the wording is left open. Any other type
    // of exception is not caught here and fails the test.
    for (const auto& [name, data] : cases) {
        try {
            TLabelFile::FromData(data);
            ADD_FAILURE() << name << ": read without error";
        } catch (const Exception& e) {
            EXPECT_FALSE(e.Message().isEmpty()) << name;
        }
    }
}

TEST(LabelFile, MissingFile_FailsWithTheSystemsWords) {
    try {
        TLabelFile label(NewTestFolder("labelfile-missing") + "/none.glabels");
        ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
        // These words are the system's own message for a missing file, so the check expects
        // messages in English.
        EXPECT_TRUE(e.Message().contains("No such file")) << e.Message().toStdString();
    }
}

} // namespace
