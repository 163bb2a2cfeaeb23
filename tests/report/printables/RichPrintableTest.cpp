// Rich text: what the RTF reader makes of the usual formatting, RTF that cannot be read, and
// long documents continued over pages without losing or repeating a line.

#include "PrintablesTestSupport.h"

#include "report/qzrRich.h"

#include <QTextBlock>
#include <QTextDocument>

namespace {

// Builds the stream text of a btOnce band, called name plus "Band", around one TqzrRich. The
// entries of props go in unchanged, one to a line. lines needs at least one entry, because the
// parenthesis that closes Lines.Strings is written with the last one.
QString RichBand(const QString& name, const QStringList& props, const QStringList& lines,
                 int bandHeight = 200) {
    QString text =
        QStringLiteral("    object %1Band: TqzrBand\n      Top = 0\n      MMHeight = %2\n"
                       "      BandType = btOnce\n      object %1: TqzrRich\n")
            .arg(name)
            .arg(bandHeight);
    for (const QString& p : props)
        text += "        " + p + "\n";
    text += "        Lines.Strings = (\n";
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // An apostrophe would end the quoted string, so it is doubled: it's becomes 'it''s'. The
        // replacement works on the copy made above and leaves the caller's list alone.
        text += "          '" + line.replace("'", "''") + "'" + (i + 1 == lines.size() ? ")" : "") +
                "\n";
    }
    return text + "      end\n    end\n";
}

class RichPrintable : public PrintablesTest {};

} // namespace

TEST(RtfReader, ReadsFormattingParagraphsAndColours) {
    // The colour table opens with an empty entry, the default colour, so \cf1 means red and \cf2
    // blue. Sizes count half points, hence \fs32 for 16 points.
    const QByteArray rtf = R"({\rtf1\ansi{\fonttbl{\f0 Liberation Serif;}{\f1 Liberation Mono;}})"
                           R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
                           R"(\pard\qc\f0\fs32 Title\par)"
                           R"(\pard\ql\fs24 plain {\b bold} {\i italic} {\ul under} {\cf1 red}\par)"
                           R"(\pard\qr\f1 caf\'e9 \u8364?\tab end\par})";
    QTextDocument doc;
    QString error;
    ASSERT_TRUE(ReadRtf(rtf, doc, &error)) << error.toStdString();
    ASSERT_EQ(doc.blockCount(), 3);
    const QTextBlock title = doc.begin();
    EXPECT_EQ(title.text(), "Title");
    EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(title.begin().fragment().charFormat().fontPointSize(), 16);
    EXPECT_EQ(title.begin().fragment().charFormat().fontFamilies().toStringList(),
              QStringList{"Liberation Serif"});
    const QTextBlock body = title.next();
    EXPECT_EQ(body.text(), "plain bold italic under red");
    QMap<QString, QTextCharFormat> formats;
    // Fragments are runs of one format. The blanks between the groups are runs of their own;
    // trimmed, they share the empty key and do not disturb the words looked up below.
    for (auto it = body.begin(); !it.atEnd(); ++it)
        formats[it.fragment().text().trimmed()] = it.fragment().charFormat();
    EXPECT_EQ(formats["bold"].fontWeight(), QFont::Bold);
    EXPECT_EQ(formats["plain"].fontWeight(), QFont::Normal);
    EXPECT_TRUE(formats["italic"].fontItalic());
    EXPECT_TRUE(formats["under"].fontUnderline());
    EXPECT_EQ(formats["red"].foreground().color(), QColor(255, 0, 0));
    const QTextBlock last = body.next();
    EXPECT_EQ(last.text(), QString::fromUtf8("café €\tend"));
    EXPECT_EQ(last.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST(RtfReader, RefusesWhatIsNotWholeRtf) {
    for (const char* bad : {"plain text", "{\\rtf1 unbalanced {\\b bold}",
                            "{\\rtf1 bad \\'zz escape}", "{\\rtf1 ends with \\", "{\\notrtf x}"}) {
        QTextDocument doc;
        QString error;
        EXPECT_FALSE(ReadRtf(bad, doc, &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
    QByteArray deep = "{\\rtf1 ";
    // A hundred thousand open groups must be refused by an ordinary false, not by running out of
    // stack.
    deep += QByteArray(100000, '{');
    QTextDocument doc;
    EXPECT_FALSE(ReadRtf(deep, doc));
}

TEST_F(RichPrintable, RtfPrintsItsText_AndMalformedRtfPrintsAsPlainText) {
    struct TCase {
        QStringList lines;
        QString expected;
    };
    // The first source is split over two entries, so Lines must be read as one RTF text. The
    // second lacks a closing brace and prints as its own source, control words included.
    const TCase cases[] = {
        {{"{\\rtf1\\ansi {\\b Bold} and {\\i slanted}\\par", "Second line\\par}"},
         "Bold and slanted Second line"},
        {{"{\\rtf1 unbalanced {\\b oops}"}, "{\\rtf1 unbalanced {\\b oops}"},
        {{"Just text"}, "Just text"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.lines.join('|').toStdString());
        RenderPdf(RichBand("R", {"MMWidth = 1500", "MMHeight = 150"}, c.lines));
        EXPECT_EQ(PdfLayoutText(pdfFile).simplified(), c.expected);
    }
}

TEST_F(RichPrintable, ALongDocument_ContinuesOverPages_EveryParagraphOnce) {
    QString rtf = "{\\rtf1\\ansi ";
    for (int i = 1; i <= 90; ++i)
        rtf += QStringLiteral("Paragraph %1\\par ").arg(i);
    rtf += "}";
    RenderPdf(
        RichBand("R", {"MMWidth = 1000", "MMHeight = 50", "AutoSizeBand = True"}, {rtf}, 50) +
            QStringLiteral("    object After: TqzrBand\n      Top = 10\n      MMHeight = 100\n"
                           "      BandType = btOnce\n      object L: TqzrLabel\n"
                           "        Caption = 'The end'\n      end\n    end\n"),
        1500, 1500);
    QStringList pages = PdfLayoutText(pdfFile).split('\f');
    // A form feed after the last page leaves an empty entry behind it, which would otherwise count
    // as a page.
    if (pages.last().trimmed().isEmpty())
        pages.removeLast();
    ASSERT_GE(pages.size(), 2);
    QList<int> seen;
    static const QRegularExpression number("Paragraph (\\d+)");
    for (const QString& page : pages)
        for (auto it = number.globalMatch(page); it.hasNext();)
            seen << it.next().captured(1).toInt();
    QList<int> all;
    for (int i = 1; i <= 90; ++i)
        all << i;
    // Comparing whole lists in order catches a paragraph that is lost, repeated at a page break or
    // printed out of turn.
    EXPECT_EQ(seen, all);
    EXPECT_TRUE(pages.last().contains("The end"));
}

// A top of 1400 lies too low for a page 1500 high, and a fresh page changes nothing about that.
// The report must therefore stop with an error instead of adding pages without end.
TEST_F(RichPrintable, RichTextThatNeverFitsEvenOnAFreshPage_EndsTheReportWithAnError) {
    EXPECT_EQ(RaisedMessage([&] {
                  RenderPdf(RichBand("R",
                                     {"MMTop = 1400", "MMWidth = 800", "MMHeight = 50",
                                      "AutoSizeBand = True"},
                                     {"{\\rtf1 never\\par}"}, 50),
                            1500, 1500);
              }),
              "Band RBand does not fit on a page.");
}
