// Graphs: points collected per record, bars and pie slices found by their colours, fixed and
// automatic axes, legends, and series that have no points or no value expression.

#include "PrintablesTestSupport.h"

#include "report/qzrGraph.h"

#include <cmath>

namespace {

// A loop band over Items that prints nothing, then a band with the graph: its series are
// stepped once a record.
QString GraphReport(const QString& graphProps, const QString& series) {
    // The text leaves Chart and G open, so that the caller's properties and the series land inside
    // G; the two ends appended at the bottom close them.
    QString text = R"(    object Rows: TqzrBand
      Top = 0
      MMHeight = 0
      BandType = btLoop
      Dataset = 'Items'
    end
    object Chart: TqzrBand
      Top = 10
      MMHeight = 1000
      BandType = btOnce
      object G: TqzrGraph
        MMLeft = 0
        MMTop = 0
        MMWidth = 1200
        MMHeight = 900
)";
    // Properties are separated by semicolons, so a value must not contain one.
    for (const QString& p : graphProps.split(';', Qt::SkipEmptyParts))
        text += "        " + p.trimmed() + "\n";
    text += "        Series = <\n" + series + ">\n      end\n    end\n";
    return text;
}

// An empty argument leaves its line out altogether, which is how a test gets a series with no
// value expression. The result has no line break at its end: GraphReport puts the closing bracket
// right after the last "end", and a caller joining two series adds the break between them.
QString Serie(const QString& values, const QString& labels, const QString& extra = QString()) {
    QString text = "          item\n";
    if (!values.isEmpty())
        text += "            Values = '" + values + "'\n";
    if (!labels.isEmpty())
        text += "            Labels = '" + labels + "'\n";
    if (!extra.isEmpty())
        text += "            " + extra + "\n";
    return text + "          end";
}

// Runs of a colour along row y: their [start, end) columns.
QList<QPair<int, int>> Runs(const QImage& image, int y, QRgb color) {
    // Colours are compared exactly, so a blended edge pixel ends a run. Matching pixels in columns
    // 3, 4 and 5 give the pair (3, 6), whose difference is the width.
    QList<QPair<int, int>> runs;
    for (int x = 0; x < image.width();) {
        if (image.pixel(x, y) != color) {
            ++x;
            continue;
        }
        int end = x;
        while (end < image.width() && image.pixel(end, y) == color)
            ++end;
        runs.append({x, end});
        x = end;
    }
    return runs;
}

class GraphPrintable : public PrintablesTest {
protected:
    // The rows share one customer and take rising ids from 1, so the query's ORDER BY Cust, Id
    // returns them in the order of the list. Names go into the SQL unescaped and must not contain
    // a quote.
    void AddRows(const QList<QPair<QString, int>>& rows) {
        int id = 1;
        for (const auto& [name, amount] : rows)
            Exec(QStringLiteral("INSERT INTO Items VALUES (%1, 'A', '%2', %3, '')")
                     .arg(id++)
                     .arg(name)
                     .arg(amount));
    }
};

} // namespace

// The axis is fixed at 0 to 8, so the values 1, 2 and 4 should fill an eighth, a quarter and half
// of its length. The test measures the bars in pixels and compares them with each other, which
// needs no knowledge of where the plot area lies.
TEST_F(GraphPrintable, BarGraph_OneBarPerRecord_AsHighAsItsValue) {
    AddRows({{"a", 1}, {"b", 2}, {"c", 4}});
    // The resolution has to be set before rendering, because Load hands it to the printer.
    dpi = 100;
    const QImage page = RenderImage(
        GraphReport("GraphType = gtBar; Legend = lgNoLegend; LeftAxe.Automatic = False; "
                    "LeftAxe.Minimum = 0; LeftAxe.Maximum = 8",
                    Serie("[Items.Amount]", "[Items.Name]")));
    // Just above the value axis' zero: three red bars of the automatic first colour.
    const QRgb red = qRgb(255, 0, 0);
    int bottom = 0;
    // The scan climbs from just inside the page's lower edge and stops at the first row that
    // crosses three red runs, the lowest row all three bars share.
    for (int y = page.height() - 3; y > 0 && bottom == 0; --y)
        if (Runs(page, y, red).size() == 3)
            bottom = y;
    ASSERT_GT(bottom, 0);
    const auto runs = Runs(page, bottom, red);
    QList<int> heights;
    // Each bar is climbed along its middle column until the pixel above is no longer red; the + 1
    // counts the starting row itself.
    for (const auto& [from, to] : runs) {
        const int x = (from + to) / 2;
        int y = bottom;
        while (y > 0 && page.pixel(x, y - 1) == red)
            --y;
        heights << bottom - y + 1;
    }
    ASSERT_EQ(heights.size(), 3);
    // The tolerances of a few pixels leave room for bar ends rounded to whole pixels.
    EXPECT_NEAR(heights[1], 2 * heights[0], 2);
    EXPECT_NEAR(heights[2], 4 * heights[0], 3);
    // Equal bars in equal slots.
    EXPECT_NEAR(runs[0].second - runs[0].first, runs[2].second - runs[2].first, 1);
    EXPECT_NEAR(runs[1].first - runs[0].first, runs[2].first - runs[1].first, 1);
    // The labels are the records' texts.
    report.reset();
    RenderPdf(GraphReport("GraphType = gtBar; Legend = lgNoLegend",
                          Serie("[Items.Amount]", "[Items.Name]")));
    const QString text = PdfLayoutText(pdfFile);
    // The word boundaries keep a single letter from being found inside a longer word.
    for (const char* label : {"a", "b", "c"})
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(label))));
}

// The values add up to 4, so a and b take 90 degrees each and c takes 180. The probes at 45, 135,
// 225 and 315 degrees lie well away from the slice borders, and c is hit twice.
TEST_F(GraphPrintable, PieGraph_SlicesRunCounterClockwiseInTheAutomaticColours) {
    AddRows({{"a", 1}, {"b", 1}, {"c", 2}});
    dpi = 100;
    const QImage page = RenderImage(GraphReport("GraphType = gtPie; Legend = lgNoLegend",
                                                Serie("[Items.Amount]", "[Items.Name]")));
    QRect box;
    // Two pixels are left out on each side so that the page's outline does not count as part of
    // the pie.
    for (int y = 2; y < page.height() - 2; ++y)
        for (int x = 2; x < page.width() - 2; ++x)
            if (page.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    ASSERT_GT(box.width(), 100);
    const QPointF centre = QRectF(box).center();
    // The box stands for the pie's circle only while nothing else is painted on the page, which is
    // why the report has no legend and no title.
    const double radius = box.width() / 2.0;
    // Image rows grow downwards, so the sine is subtracted to make the angles run counterclockwise
    // from the right. At 0.6 of the radius the probe stays clear of both the centre and the rim.
    auto at = [&](double degrees) {
        const double a = degrees * M_PI / 180;
        return QColor(page.pixel(int(centre.x() + radius * 0.6 * std::cos(a)),
                                 int(centre.y() - radius * 0.6 * std::sin(a))));
    };
    EXPECT_EQ(at(45), QColor(255, 0, 0));    // a: 0..90
    EXPECT_EQ(at(135), QColor(0, 128, 0));   // b: 90..180
    EXPECT_EQ(at(225), QColor(255, 255, 0)); // c: 180..360
    EXPECT_EQ(at(315), QColor(255, 255, 0));
}

TEST_F(GraphPrintable, Legends_ShowLabelsValuesOrPercents) {
    AddRows({{"North", 1}, {"South", 3}});
    struct TCase {
        const char* legend;
        QStringList expected;
        QStringList absent;
    };
    // The amounts 1 and 3 of a total of 4 give 25 and 75 percent. The texts that must be absent
    // tell the modes apart: labels alone would also be found in a legend that shows values.
    const TCase cases[] = {
        {"lgProcentsAndLabels", {"25 % North", "75 % South"}, {}},
        {"lgLabelsAndValues", {"1 North", "3 South"}, {"%"}},
        {"lgJustLabels", {"North", "South"}, {"%", "1 North"}},
        {"lgNoLegend", {}, {"North", "South"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.legend);
        RenderPdf(GraphReport(QStringLiteral("GraphType = gtPie; Legend = %1").arg(c.legend),
                              Serie("[Items.Amount]", "[Items.Name]")));
        // Collapsing the layout's padding lets a value and its label match with a single blank
        // between them.
        const QString text = PdfLayoutText(pdfFile).simplified();
        for (const QString& e : c.expected)
            EXPECT_TRUE(text.contains(e)) << text.toStdString();
        for (const QString& a : c.absent)
            EXPECT_FALSE(text.contains(a)) << text.toStdString();
    }
}

// No rows are added, so the loop band has no record to step the series with.
TEST_F(GraphPrintable, ASeriesWithoutValues_DrawsTheEmptyChart) {
    dpi = 100;
    const QImage page =
        RenderImage(GraphReport("GraphType = gtBar; Legend = lgNoLegend; Title = 'Nothing yet'",
                                Serie("[Items.Amount]", "[Items.Name]")));
    // A quarter of the way down the page no red may show, as there is no value to draw a bar for.
    EXPECT_TRUE(Runs(page, page.height() / 4, qRgb(255, 0, 0)).isEmpty());
    int dark = 0;
    for (int y = 2; y < page.height() - 2; ++y)
        for (int x = 2; x < page.width() - 2; ++x)
            dark += qGray(page.pixel(x, y)) < 100;
    EXPECT_GT(dark, 100); // the axes, their labels and the title
    RenderPdf(GraphReport("GraphType = gtBar; Title = 'Nothing yet'",
                          Serie("[Items.Amount]", "[Items.Name]")));
    EXPECT_TRUE(PdfLayoutText(pdfFile).contains("Nothing yet"));
}

TEST_F(GraphPrintable, ExpressionsThatFail_EndTheRunNamingTheGraph) {
    AddRows({{"a", 1}});
    // The first series makes the graph step through Items; the second has no values.
    EXPECT_EQ(RaisedMessage([&] {
                  RenderPdf(GraphReport("GraphType = gtBar",
                                        Serie("[Items.Amount]", "") + "\n" + Serie("", "")));
              }),
              "G: Expression missing.");
    // Only the prefix is checked here, since the rest of the message depends on how the unfinished
    // expression is reported.
    EXPECT_TRUE(RaisedMessage([&] {
                    RenderPdf(GraphReport("GraphType = gtBar", Serie("[Items.Amount] +", "")));
                }).startsWith("G: "));
}

TEST(Graph, Axes_KeepMaximumAboveMinimum_AndTypeChangesDropTheSeries) {
    TqzrGraph graph;
    TqzrAxe* axis = graph.LeftAxe();
    axis->SetMaximum(50); // automatic: ignored
    EXPECT_EQ(axis->Maximum(), 0);
    axis->SetAutomatic(false);
    // The maximum is raised first: it still stands at 0, and a minimum above the maximum is
    // ignored, as the 60 further down shows.
    axis->SetMaximum(50);
    axis->SetMinimum(10);
    axis->SetMaximum(5); // below the minimum: ignored
    EXPECT_EQ(axis->Maximum(), 50);
    axis->SetMinimum(60); // above the maximum: ignored
    EXPECT_EQ(axis->Minimum(), 10);
    EXPECT_EQ(graph.Chart().ValueRange(), qMakePair(10.0, 50.0));
    axis->SetAutomatic(true);
    graph.SetGraphType(TqzrGraph::gtBar);
    graph.Series()->Add();
    graph.Series()->Add();
    // The point goes into the second series, while the first stays empty; the range must still
    // cover it.
    graph.Add(1, 7, "x");
    // Automatic: from 0 to the largest point, rounded up to a whole step.
    EXPECT_EQ(graph.Chart().ValueRange().first, 0);
    EXPECT_GE(graph.Chart().ValueRange().second, 7);
    // The test accepts any end from 7 to 10, so it does not depend on the exact step chosen.
    EXPECT_LE(graph.Chart().ValueRange().second, 10);
    EXPECT_NE(qobject_cast<TqzrBarSerie*>(graph.Series()->Items(0)->Properties()), nullptr);
    graph.SetGraphType(TqzrGraph::gtPie);
    EXPECT_EQ(graph.Series()->Count(), 0);
}

TEST(Graph, LabelsThatAreNumbersOrDates_PlaceThePointsByX) {
    TqzrGraph graph;
    graph.SetGraphType(TqzrGraph::gtLine);
    graph.Series()->Add();
    // The same series gets both kinds of point: this one carries an X and must report HasX, the
    // next has only its label.
    graph.AddXY(0, 46000, 3, QString());
    graph.Add(0, 4, "text");
    const TChart chart = graph.Chart();
    ASSERT_EQ(chart.Series.size(), 1);
    EXPECT_TRUE(chart.Series[0].Points[0].HasX);
    EXPECT_EQ(chart.Series[0].Points[0].X, 46000);
    EXPECT_FALSE(chart.Series[0].Points[1].HasX);
    EXPECT_EQ(chart.Series[0].Points[1].Label, "text");
}
