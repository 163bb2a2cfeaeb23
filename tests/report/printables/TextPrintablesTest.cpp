// Labels, their data-bound kinds, shapes and frames printed from page texts, checked where
// their words land in the PDF and which pixels they colour.

#include "PrintablesTestSupport.h"

#include "report/qzrText.h"

namespace {

// A once band at the page's top holding the given printables.
QString OnceBand(const QString& printables, int height = 2000) {
    // height goes in before printables, so a percent sign followed by a digit in the printables'
    // text is not taken for a placeholder.
    return QStringLiteral("    object Top: TqzrBand\n      Top = 0\n      MMHeight = %1\n"
                          "      BandType = btOnce\n%2    end\n")
        .arg(height)
        .arg(printables);
}

// Writes one printable of class cls. props is a list split at semicolons, each part becoming a
// line of its own, so a value such as a caption must not contain a semicolon.
QString Label(const QString& cls, const QString& name, const QString& props) {
    QString text = QStringLiteral("      object %1: %2\n").arg(name, cls);
    for (const QString& p : props.split(';', Qt::SkipEmptyParts))
        text += "        " + p.trimmed() + "\n";
    return text + "      end\n";
}

class TextPrintables : public PrintablesTest {};

} // namespace

TEST_F(TextPrintables, Labels_LandWhereTheirPositionsAlignmentsAndOffsetsSay) {
    struct TCase {
        const char* props;
        const char* word;
        // 'm' stands for the middle between top and bottom; it has no test of its own below and is
        // reached as the last alternative.
        char edge; // l, r, c (centre), t, b
        double expected;
    };
    // Positions are tenths of a millimetre, and the page margin adds 100 to each. Bravo's right
    // edge is 100 + 200 + 600 = 900, Charlie's centre 100 + 200 + 300 = 600, Delta's bottom 100 +
    // 500 + 200 = 800, Echo's left edge 100 + 200 + 50 = 350 and Foxtrot's middle 100 + 900 + 150
    // = 1150.
    const TCase cases[] = {
        {"MMLeft = 200; MMTop = 100; Caption = 'Alpha'", "Alpha", 'l', 300},
        {"MMLeft = 200; MMTop = 100; Caption = 'Alpha'", "Alpha", 't', 200},
        {"MMLeft = 200; MMTop = 300; MMWidth = 600; AutoSize = False; "
         "Alignment = taRightJustify; Caption = 'Bravo'",
         "Bravo", 'r', 900},
        {"MMLeft = 200; MMTop = 400; MMWidth = 600; AutoSize = False; Alignment = taCenter; "
         "Caption = 'Charlie'",
         "Charlie", 'c', 600},
        {"MMLeft = 200; MMTop = 500; MMHeight = 200; AutoSize = False; Layout = tlBottom; "
         "Caption = 'Delta'",
         "Delta", 'b', 800},
        {"MMLeft = 200; MMTop = 800; MMWidth = 600; AutoSize = False; MMOffsetH = 50; "
         "Frame = [fbLeft, fbBottom]; Pen.Color = 255; Caption = 'Echo'",
         "Echo", 'l', 350},
        {"MMLeft = 200; MMTop = 900; MMHeight = 300; AutoSize = False; Layout = tlCenter; "
         "Caption = 'Foxtrot'",
         "Foxtrot", 'm', 1150},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.props);
        const QList<TPdfWord> words = RenderPdf(OnceBand(Label("TqzrLabel", "L1", c.props)));
        const TPdfWord* w = Find(words, c.word);
        ASSERT_TRUE(w);
        const double at = c.edge == 'l'   ? w->Left
                          : c.edge == 'r' ? w->Right
                          : c.edge == 'c' ? (w->Left + w->Right) / 2
                          : c.edge == 't' ? w->Top
                          : c.edge == 'b' ? w->Bottom
                                          : (w->Top + w->Bottom) / 2;
        // The tolerance of 8 is 0.8 mm, enough for small differences between a word's box and the
        // label's edge, yet far below the offset of 50 under test.
        EXPECT_NEAR(at, c.expected, 8);
    }
}

TEST_F(TextPrintables, AutoSizedLabel_TakesItsPrintedWidth_AndItsLinkedLabelFollows) {
    const QList<TPdfWord> words = RenderPdf(
        OnceBand(Label("TqzrLabel", "A",
                       "MMLeft = 200; MMTop = 100; MMWidth = 900; Caption = "
                       "'Total'; LinkLabel = 'B'; LinkDistanceMM = 50") +
                 Label("TqzrLabel", "B", "MMLeft = 1500; MMTop = 600; Caption = 'Linked'")));
    const TPdfWord* a = Find(words, "Total");
    const TPdfWord* b = Find(words, "Linked");
    ASSERT_TRUE(a && b);
    // B leaves its own place at 1500, 600 and starts 50 after the printed end of A. Had the
    // declared width of 900 counted, it would start at 100 + 200 + 900 + 50 = 1250.
    EXPECT_NEAR(b->Left, a->Right + 50, 8);
    EXPECT_NEAR(b->Top, a->Top, 2);
    auto* label = Printable<TqzrLabel>("A");
    ASSERT_TRUE(label);
    // The width found while printing is also written back to the label, replacing the declared
    // 900.
    EXPECT_NEAR(label->MMWidth(), a->Right - a->Left, 8);
    EXPECT_LT(label->MMWidth(), 300);
}

TEST_F(TextPrintables, LinkLabel_RefusesCircles_AndASecondParent) {
    // B names C before C has been read, so the link can be resolved only once the later label
    // exists. The check of B's link further down relies on this.
    Load(OnceBand(Label("TqzrLabel", "A", "Caption = 'a'") +
                  Label("TqzrLabel", "B", "Caption = 'b'; LinkLabel = 'C'") +
                  Label("TqzrLabel", "C", "Caption = 'c'")));
    report->LoadPage();
    auto* a = Printable<TqzrLabel>("A");
    auto* b = Printable<TqzrLabel>("B");
    auto* c = Printable<TqzrLabel>("C");
    ASSERT_TRUE(a && b && c);
    // With this link the chain runs A to B to C, and a link from C back to A would close the
    // circle across three labels.
    a->SetLinkLabel(b);
    EXPECT_EQ(RaisedMessage([&] { c->SetLinkLabel(a); }), "Circural references.");
    // A refused link must leave the label as it was, here without a link.
    EXPECT_EQ(c->LinkLabel(), nullptr);
    // The new label gets the same parent as A, so it goes when that parent goes and the test need
    // not delete it.
    auto* d = new TqzrLabel(a->parent());
    d->SetName("D");
    EXPECT_EQ(RaisedMessage([&] { d->SetLinkLabel(c); }), "Label C is already linked by B");
    EXPECT_EQ(b->LinkLabel(), c);
    a->SetLinkLabel(a); // itself: ignored
    EXPECT_EQ(a->LinkLabel(), b);
}

TEST_F(TextPrintables, WordWrap_BreaksAtBlanksInsideTheBox_AndBottomLayoutEndsAtItsBottom) {
    const QList<TPdfWord> words = RenderPdf(OnceBand(
        Label("TqzrLabel", "W",
              "MMLeft = 200; MMTop = 100; MMWidth = 400; MMHeight = 600; AutoSize = False; "
              "WordWrap = True; Layout = tlBottom; "
              "Caption = 'one two three four five six seven eight nine ten eleven twelve'")));
    // Words on one line share their top, so the number of different rounded tops is the number of
    // printed lines.
    QSet<int> lines;
    double bottom = 0;
    for (const TPdfWord& w : words) {
        // The box spans 100 + 200 = 300 to 300 + 400 = 700 across and ends at 100 + 100 + 600 =
        // 800 down.
        EXPECT_GE(w.Left, 300 - 2) << w.Text.toStdString();
        EXPECT_LE(w.Right, 700 + 2) << w.Text.toStdString();
        lines.insert(qRound(w.Top));
        bottom = qMax(bottom, w.Bottom);
    }
    // Twelve words in the caption and twelve found: wrapping neither dropped a word nor split one.
    EXPECT_EQ(words.size(), 12);
    EXPECT_GE(lines.size(), 3);
    EXPECT_NEAR(bottom, 800, 8);
}

TEST_F(TextPrintables, ExpressionSums_StartAgainAfterEachPrint_OnlyWithResetAfterPrint) {
    Exec("INSERT INTO Items VALUES (1, 'A', 'a1', 1, ''), (2, 'A', 'a2', 2, ''), "
         "(3, 'B', 'b1', 10, ''), (4, 'B', 'b2', 20, ''), (5, 'B', 'b3', 30, '')");
    // Customer A's amounts are 1 + 2 = 3 and B's are 10 + 20 + 30 = 60. With the reset the second
    // sum starts from nothing and shows 60; without it the 3 is still in it and it shows 63. The
    // first sum is 3 either way.
    for (const auto& [reset, second] : {std::pair{"True", "60"}, std::pair{"False", "63"}}) {
        SCOPED_TRACE(reset);
        const QString body = QStringLiteral(R"(    object Base: TqzrBand
      Top = 0
      MMHeight = 300
      BandType = btGroupBase
      Dataset = 'Items'
      object Lines: TqzrBand
        Top = 10
        MMHeight = 80
        BandType = btGroup
        Dataset = 'Items'
        GroupExpr = '[Items.Cust]'
        object Name: TqzrDBText
          MMLeft = 0
          Dataset = 'Items'
          DataField = 'Name'
        end
      end
      object Sum: TqzrBand
        Top = 20
        MMHeight = 80
        BandType = btOnce
        object SumText: TqzrExprLabel
          MMLeft = 0
          Expression = 'SUM([Items.Amount])'
          Mask = '0.00'
          ResetAfterPrint = %1
        end
      end
    end
)")
                                 .arg(reset);
        RenderPdf(body);
        const QString text = PdfLayoutText(pdfFile).simplified();
        EXPECT_EQ(text, QStringLiteral("a1 a2 3.00 b1 b2 b3 %1.00").arg(second));
    }
}

TEST_F(TextPrintables, PageNumbersAndPageCount_InARepeatedFooter) {
    // arg() replaces each %1 in the text, so the row number becomes the key, part of the name and
    // the amount. The NULL note is what makes EmptyValue print its dash.
    for (int i = 1; i <= 30; ++i)
        Exec(QStringLiteral("INSERT INTO Items VALUES (%1, 'A', 'Item%1', %1, NULL)").arg(i));
    const QString body = R"(    object Rows: TqzrBand
      Top = 10
      MMHeight = 100
      BandType = btLoop
      Dataset = 'Items'
      object RowName: TqzrDBText
        Dataset = 'Items'
        DataField = 'Name'
      end
      object RowNote: TqzrDBText
        MMLeft = 500
        Dataset = 'Items'
        DataField = 'Note'
        EmptyValue = '-'
      end
      object RowNumber: TqzrSysLabel
        MMLeft = 800
        SysData = qzDetailNumber
      end
    end
    object Foot: TqzrBand
      Top = 20
      MMHeight = 100
      BandType = btFooter
      PrintOnEveryPage = True
      object FootPage: TqzrSysLabel
        SysData = sdPageNumber
      end
      object FootCount: TqzrSysLabel
        MMLeft = 700
        SysData = sdPageCount
      end
      object FootNoData: TqzrDBText
        MMLeft = 1000
        DataField = 'Name'
      end
    end
)";
    RenderPdf(body, 1500, 1500);
    QStringList pages = PdfLayoutText(pdfFile).split('\f', Qt::SkipEmptyParts);
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    // The footer takes 100 of the 1300, which leaves 1200 for rows of 100. Thirty rows therefore
    // fall into pages of 12, 12 and 6.
    ASSERT_EQ(pages.size(), 3); // 1300 usable less the footer: 12 rows a page
    for (int p = 0; p < 3; ++p) {
        QStringList lines;
        for (const QString& l : pages[p].split('\n'))
            if (!l.trimmed().isEmpty())
                lines << l.simplified();
        // The total must already be right on the first page, before the later ones are laid out.
        // The DB text without a Dataset prints a notice in place of a value and does not stop the
        // report.
        EXPECT_EQ(lines.last(), QStringLiteral("%1 3 Dataset not assigned").arg(p + 1));
        // The first rows are 1, 13 and 25: the detail number runs on over page breaks and does not
        // start again on each page.
        EXPECT_EQ(lines.first(), QStringLiteral("Item%1 - %1").arg(p * 12 + 1));
    }
}

TEST_F(TextPrintables, Errors_ABadExpressionNamesItsLabel_AFailingOnePrintsItsMessage) {
    // An expression that cannot be parsed stops the report with an error, and the prefix tells
    // which label to look at. A variable that does not exist, tried next, stops it too.
    EXPECT_TRUE(RaisedMessage([&] {
                    RenderPdf(OnceBand(Label("TqzrExprLabel", "Broken", "Expression = '1 +'")));
                }).startsWith("Broken: "));
    const QString missing = RaisedMessage(
        [&] { RenderPdf(OnceBand(Label("TqzrVarLabel", "V", "Variable = 'Nope'"))); });
    EXPECT_TRUE(missing.contains("Can't find variable with name Nope")) << missing.toStdString();
    // Evaluated at print time: its message is the label's text.
    RenderPdf(OnceBand(Label("TqzrExprLabel", "Fails", "Expression = '[Items.Missing]'")));
    const QString text = PdfLayoutText(pdfFile).simplified();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains("Missing")) << text.toStdString();
}

TEST_F(TextPrintables, Shapes_FillTheirRectangle_AndDrawArrowHeadsAtTheRightEnds) {
    // Both the rendering and the conversion in px use this value, so it has to be set before the
    // image is made.
    dpi = 100;
    // 100 dpi: 1 mm is about 3.94 pixels. A red rectangle over 30..70 x 20..40 mm, a line with
    // arrows at y = 100 mm from 20 to 80 mm.
    const QImage image = RenderImage(OnceBand(
        Label("TqzrShape", "Box",
              "MMLeft = 200; MMTop = 100; MMWidth = 400; MMHeight = 200; Brush.Color = 255") +
        Label("TqzrShape", "Arrow",
              "MMLeft = 100; MMTop = 800; MMWidth = 600; MMHeight = 200; Shape = ostHorizLine; "
              "StartLine = atArrow; EndLine = atArrow; Brush.Color = 0")));
    // Converts millimetres on the page, margin included, to the nearest pixel: 50 mm is 50 / 25.4
    // * 100 = 196.9, so pixel 197.
    auto px = [&](double xmm, double ymm) {
        return image.pixelColor(qRound(xmm / 25.4 * dpi), qRound(ymm / 25.4 * dpi));
    };
    EXPECT_EQ(px(50, 30), QColor(Qt::red));
    EXPECT_EQ(px(25, 30), QColor(Qt::white));
    EXPECT_EQ(px(50, 18), QColor(Qt::white));
    EXPECT_EQ(px(50, 20), QColor(Qt::black)); // the pen
    // The arrows: 2 mm long, wings inward from each end.
    EXPECT_EQ(px(20.8, 100), QColor(Qt::black));
    // 1.5 mm in from the left end and 0.4 mm below the line, a point only the arrow head can
    // blacken. The next check mirrors it at 80 - 1.5 = 78.5 mm, so a head drawn the wrong way
    // round or at one end only fails.
    EXPECT_EQ(px(21.5, 100.4), QColor(Qt::black));
    EXPECT_EQ(px(78.5, 100.4), QColor(Qt::black));
    // Halfway along, 0.6 mm below the line must be blank, which shows that the heads stay at the
    // ends.
    EXPECT_EQ(px(50, 100.6), QColor(Qt::white));
}

TEST_F(TextPrintables, Frame_PrintsItsPrintablesAtItsOwnPosition) {
    const QString body = OnceBand(R"(      object Box: TqzrFrame
        MMLeft = 500
        MMTop = 300
        MMWidth = 800
        MMHeight = 600
      end
)");
    // Children name their parent frame through the stream's nesting.
    QString nested = body;
    // The label is slipped in before the frame's own end, indented two blanks deeper. The search
    // text must match the lines above to the blank; otherwise nothing is inserted and the word is
    // not found below.
    nested.replace("        MMHeight = 600\n      end\n",
                   "        MMHeight = 600\n" +
                       Label("TqzrLabel", "Inner", "MMLeft = 100; MMTop = 50; Caption = 'Inside'")
                           .replace("      ", "        ") +
                       "      end\n");
    const QList<TPdfWord> words = RenderPdf(nested);
    const TPdfWord* w = Find(words, "Inside");
    ASSERT_TRUE(w);
    // Margin, frame and label add up: 100 + 500 + 100 = 700 across and 100 + 300 + 50 = 450 down.
    EXPECT_NEAR(w->Left, 100 + 500 + 100, 8);
    EXPECT_NEAR(w->Top, 100 + 300 + 50, 8);
}
