/*
 * Gathers points while a report runs and draws them with QPainter as a line, bar, horizontal bar,
 * area, point or pie chart. Prepare parses the expressions of the series and empties the points,
 * each RecordStep evaluates them to add one point per series, and Print copies settings and points
 * into a TChart through Chart and lets it draw itself. m_collected runs parallel to the series
 * collection by index, so methods that add points first resize it to the number of series. The
 * classes for the single chart kinds hand their settings to the drawing through Apply.
 */
#include "qzrGraph.h"

#include "core/qzFormat.h"
#include "stream/qzClassRegistry.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int AutoColorValue = 0x20000000;

// An invalid QColor stands for "automatic": Draw tests isValid() and takes a colour from AutoColor
// by index instead.
QColor StoredOrAuto(int value) {
    return value == AutoColorValue ? QColor() : ColorFromStored(value);
}

// A step of 1, 2 or 5 times a power of ten giving about six intervals.
double NiceStep(double span) {
    if (span <= 0)
        return 1;
    const double raw = span / 6;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power)
            return m * power;
    return 10 * power;
}

QString Number(double v) {
    return FloatToStrGeneral(v, 15);
}

} // namespace

// ---------------------------------------------------------------- the renderer

QColor TChart::AutoColor(int index) {
    // The palette repeats after twelve entries, so index 12 is red again. Pie slices and their
    // legend marks use the same index and so match. The index must not be negative.
    static const QColor colors[] = {
        QColor(255, 0, 0),     QColor(0, 128, 0),   QColor(255, 255, 0), QColor(0, 0, 255),
        QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 128, 128), QColor(0, 0, 128),
        QColor(128, 0, 0),     QColor(0, 255, 0),   QColor(128, 128, 0), QColor(128, 0, 128)};
    return colors[index % int(std::size(colors))];
}

// Returns a range whose upper end lies above the lower one, which Draw relies on when it divides
// by the difference. A fixed axis counts only if its maximum exceeds its minimum.
QPair<double, double> TChart::ValueRange() const {
    if (!Left.Automatic && Left.Maximum > Left.Minimum)
        return {Left.Minimum, Left.Maximum};
    // Starting both ends at 0 keeps zero inside an automatic range. Values from 3 to 47 give 0 to
    // 47 and, with a step of 10, an axis from 0 to 50; values that are all 0 give 0 to 10.
    double lo = 0, hi = 0;
    bool any = false;
    for (const TChartSeries& s : Series)
        for (const TChartPoint& p : s.Points) {
            lo = qMin(lo, p.Y);
            hi = qMax(hi, p.Y);
            any = true;
        }
    if (!any || hi == lo)
        return {lo, lo + 10};
    const double step = NiceStep(hi - lo);
    return {std::floor(lo / step) * step, std::ceil(hi / step) * step};
}

QStringList TChart::LegendLines() const {
    QStringList lines;
    if (Legend == NoLegend)
        return lines;
    // For a point "North" of 30 beside another of 10, the line reads "30 North" with
    // LabelsAndValues and "75 % North" with PercentsAndLabels. A total of 0 shows 0 % rather than
    // dividing by it.
    auto text = [this](const QString& label, double value, double total) {
        switch (Legend) {
        case LabelsAndValues:
            return Number(value) + QLatin1Char(' ') + label;
        case PercentsAndLabels:
            return FormatFloat(QStringLiteral("0"), total != 0 ? value * 100 / total : 0) +
                   QStringLiteral(" % ") + label;
        default:
            return label;
        }
    };
    // One series (and every pie) lists its points; several list themselves.
    if (Series.size() == 1 || Kind == Pie) {
        if (Series.isEmpty())
            return lines;
        // Absolute values are summed, as for the pie slices, so negative points do not shrink the
        // total.
        double total = 0;
        for (const TChartPoint& p : Series.first().Points)
            total += std::abs(p.Y);
        for (const TChartPoint& p : Series.first().Points)
            lines << text(p.Label, p.Y, total);
    } else {
        for (const TChartSeries& s : Series)
            lines << s.Name;
    }
    return lines;
}

// Title and legend are placed first and each cuts its share off area; the chart gets what is left.
// The painter's state is saved at the top, so each way out of this method has to call restore.
void TChart::Draw(QPainter& canvas, const QRect& r) const {
    canvas.save();
    canvas.setClipRect(r);
    canvas.setFont(Font);
    const QFontMetrics fm(Font, canvas.device());
    const int gap = fm.height() / 2;
    QRect area = r.adjusted(gap, gap, -gap, -gap);
    canvas.setPen(Qt::black);
    if (!Title.isEmpty()) {
        canvas.drawText(QRect(area.left(), area.top(), area.width(), fm.height()),
                        Qt::AlignHCenter | Qt::AlignTop, Title);
        area.setTop(area.top() + fm.height() + gap);
    }
    // The legend: a column at the right with a colour mark before each line.
    const QStringList legend = LegendLines();
    if (!legend.isEmpty()) {
        int width = 0;
        for (const QString& line : legend)
            width = qMax(width, fm.horizontalAdvance(line));
        const int mark = fm.height() * 2 / 3;
        // The width is a gap, the mark, a gap, the longest line and a last gap. With a gap of 6, a
        // mark of 8 and a line of 50 pixels that makes 76.
        const int boxWidth = mark + gap + width + 2 * gap;
        QRect box(area.right() - boxWidth, area.top(), boxWidth,
                  int(legend.size()) * fm.height() + 2 * gap);
        canvas.setBrush(Qt::white);
        canvas.drawRect(box);
        // This has to be the same test that LegendLines uses: when the lines are points, i counts
        // points and would run past the list in Series[i].
        const bool byPoint = Series.size() == 1 || Kind == Pie;
        for (int i = 0; i < legend.size(); ++i) {
            const int y = box.top() + gap + i * fm.height();
            QColor color = byPoint ? AutoColor(i) : Series[i].Color;
            if (byPoint && Kind != Pie && Series.first().Color.isValid())
                color = Series.first().Color;
            if (!color.isValid())
                color = AutoColor(i);
            canvas.fillRect(QRect(box.left() + gap, y + (fm.height() - mark) / 2, mark, mark),
                            color);
            canvas.drawText(QPoint(box.left() + 2 * gap + mark, y + fm.ascent()), legend[i]);
        }
        area.setRight(box.left() - gap);
    }
    // The 3-D offset is 1/25 of the width left beside the legend, at least 4 pixels: 500 pixels
    // give 20. Bars and the back wall shift up and right by it, a pie's lower layer shifts down.
    const int depth = View3D ? qMax(4, area.width() / 25) : 0;
    auto seriesColor = [this](int i) {
        return Series[i].Color.isValid() ? Series[i].Color : AutoColor(i);
    };

    if (Kind == Pie) {
        // The lower layer needs depth pixels under the circle. An area of 300 by 200 with a depth
        // of 12 gives a circle of 188.
        const int side = qMin(area.width(), area.height() - depth);
        if (side <= 0 || Series.isEmpty()) {
            canvas.restore();
            return;
        }
        const QRect circle(area.left() + (area.width() - side) / 2, area.top(), side, side);
        const TChartSeries& s = Series.first();
        double total = 0;
        double biggest = 0;
        for (const TChartPoint& p : s.Points) {
            total += std::abs(p.Y);
            biggest = qMax(biggest, std::abs(p.Y));
        }
        // No points, or only zeros, would make the slice angles below a division by zero.
        if (total <= 0) {
            canvas.restore();
            return;
        }
        // Slices run counter-clockwise from three o'clock; the depth is drawn first, below.
        for (int layer = depth; layer >= 0; layer -= qMax(1, depth)) {
            double start = 0;
            for (int i = 0; i < s.Points.size(); ++i) {
                const double span = std::abs(s.Points[i].Y) * 360.0 / total;
                QRect slice = circle.translated(0, layer);
                // Exact comparison works because biggest is one of these same values. Slices that
                // tie for the biggest all move out.
                if (s.Explode > 0 && std::abs(s.Points[i].Y) == biggest) {
                    const double mid = (start + span / 2) * M_PI / 180;
                    // Explode is a percentage of the radius: 20 on a circle 200 pixels wide moves
                    // the slice 20 pixels along its middle angle. The vertical part is negated
                    // because pixel rows count downwards.
                    const double d = side / 2.0 * s.Explode / 100.0;
                    slice.translate(int(d * std::cos(mid)), -int(d * std::sin(mid)));
                }
                const QColor color = AutoColor(i);
                canvas.setBrush(layer > 0 ? color.darker(150) : color);
                canvas.setPen(layer > 0 ? Qt::NoPen : QPen(Qt::black));
                // QPainter takes angles in sixteenths of a degree, so a quarter of the total, 90
                // degrees, becomes 1440.
                canvas.drawPie(slice, int(std::lround(start * 16)), int(std::lround(span * 16)));
                start += span;
            }
            if (depth == 0)
                break;
        }
        canvas.restore();
        return;
    }

    // Axes: the value axis at the left (at the bottom for horizontal bars).
    const bool horizontal = Kind == HBar;
    // Named copies, not a structured binding: lambdas below capture them, which clang refuses
    // for bindings.
    const auto range = ValueRange();
    const double lo = range.first, hi = range.second;
    const double step = Left.Increment > 0 ? Left.Increment : NiceStep(hi - lo);
    int labelWidth = 0;
    // Repeated addition of a step such as 0.1 can end a hair above hi; the extra thousandth of a
    // step keeps the last label and grid line. The loops that draw them use the same bound.
    for (double v = lo; v <= hi + step / 1000; v += step)
        labelWidth = qMax(labelWidth, fm.horizontalAdvance(Number(v)));
    QRect plot = area;
    // Left describes the value axis even for horizontal bars, where its labels stand under the
    // plot and those of Bottom move to the left. The captions do not swap sides.
    if (Left.Visible && Left.Labels)
        horizontal ? plot.setBottom(plot.bottom() - fm.height() - gap)
                   : plot.setLeft(plot.left() + labelWidth + gap);
    if (Bottom.Visible && Bottom.Labels)
        horizontal ? plot.setLeft(plot.left() + labelWidth + gap)
                   : plot.setBottom(plot.bottom() - fm.height() - gap);
    if (!Left.Caption.isEmpty())
        plot.setLeft(plot.left() + fm.height() + gap);
    if (!Bottom.Caption.isEmpty())
        plot.setBottom(plot.bottom() - fm.height() - gap);
    // Room for the back wall, which is the plot frame moved up and right by depth.
    plot.setTop(plot.top() + depth);
    plot.setRight(plot.right() - depth);
    if (plot.width() <= 0 || plot.height() <= 0) {
        canvas.restore();
        return;
    }
    // Value to pixel along the value axis.
    auto valuePos = [&](double v) {
        // A value of 25 on an axis from 0 to 50 gives 0.5, the middle of the plot. The result is
        // subtracted from the bottom for vertical values, since pixel rows count downwards.
        const double f = (v - lo) / (hi - lo);
        return horizontal ? plot.left() + f * plot.width() : plot.bottom() - f * plot.height();
    };
    // Categories (points by index) or X values along the other axis.
    bool byX = false;
    double xlo = 0, xhi = 0;
    int categories = 0;
    for (const TChartSeries& s : Series) {
        categories = qMax(categories, int(s.Points.size()));
        for (const TChartPoint& p : s.Points)
            if (p.HasX) {
                // The first X found starts the range, so zero is not forced into it as on the
                // value axis: X values 2 to 8 stay 2 to 8.
                xlo = byX ? qMin(xlo, p.X) : p.X;
                xhi = byX ? qMax(xhi, p.X) : p.X;
                byX = true;
            }
    }
    // A fixed range replaces the one found in the points. Points without an X still go by their
    // index, since categoryPos checks each point's HasX as well.
    if (!Bottom.Automatic && Bottom.Maximum > Bottom.Minimum) {
        xlo = Bottom.Minimum;
        xhi = Bottom.Maximum;
        byX = true;
    }
    // The longest series sets the number of slots: 4 points on 400 pixels give slots of 100 with
    // centres at 50, 150, 250 and 350.
    const double slot =
        categories > 0 ? (horizontal ? plot.height() : plot.width()) / double(categories) : 0;
    auto categoryPos = [&](int index, const TChartPoint& p) {
        // A single X value makes the range empty, and the point is then placed by index rather
        // than divided by zero. With X from 2 to 8 on a plot 300 pixels wide, X 5 lies 150 pixels
        // from its left edge.
        if (byX && p.HasX && xhi > xlo)
            return plot.left() + (p.X - xlo) / (xhi - xlo) * plot.width();
        return horizontal ? plot.top() + (index + 0.5) * slot : plot.left() + (index + 0.5) * slot;
    };

    // Grid lines and labels of the value axis.
    canvas.setPen(QPen(QColor(192, 192, 192)));
    for (double v = lo; v <= hi + step / 1000; v += step) {
        const int at = int(std::lround(valuePos(v)));
        if (horizontal)
            canvas.drawLine(at, plot.top(), at, plot.bottom());
        else
            canvas.drawLine(plot.left(), at, plot.right(), at);
    }
    canvas.setPen(Qt::black);
    if (Left.Visible && Left.Labels)
        for (double v = lo; v <= hi + step / 1000; v += step) {
            const QString text = Number(v);
            const int at = int(std::lround(valuePos(v)));
            if (horizontal)
                canvas.drawText(
                    QPoint(at - fm.horizontalAdvance(text) / 2, plot.bottom() + gap + fm.ascent()),
                    text);
            else
                canvas.drawText(
                    QPoint(plot.left() - gap - fm.horizontalAdvance(text), at + fm.ascent() / 2),
                    text);
        }
    if (Bottom.Visible && Bottom.Labels && !Series.isEmpty()) {
        // Only the first series labels this axis; points of the other series share its slots by
        // index. A point's own label wins over its X value.
        const TChartSeries& s = Series.first();
        for (int i = 0; i < s.Points.size(); ++i) {
            const TChartPoint& p = s.Points[i];
            QString text = p.Label;
            if (text.isEmpty() && p.HasX)
                text = Bottom.IsDateTime ? FormatDateTime(Bottom.DateTimeFormat.isEmpty()
                                                              ? QStringLiteral("ddddd")
                                                              : Bottom.DateTimeFormat,
                                                          p.X)
                                         : Number(p.X);
            const int at = int(std::lround(categoryPos(i, p)));
            if (horizontal)
                canvas.drawText(
                    QPoint(plot.left() - gap - fm.horizontalAdvance(text), at + fm.ascent() / 2),
                    text);
            else
                canvas.drawText(
                    QPoint(at - fm.horizontalAdvance(text) / 2, plot.bottom() + gap + fm.ascent()),
                    text);
        }
    }
    if (!Left.Caption.isEmpty()) {
        canvas.save();
        // The origin moves half the caption's width below the middle of the plot, because after
        // the turn by -90 degrees the text runs upwards from there. The inner save and restore
        // keep the turn from the drawing that follows.
        canvas.translate(area.left() + fm.ascent(),
                         plot.center().y() + fm.horizontalAdvance(Left.Caption) / 2);
        canvas.rotate(-90);
        canvas.drawText(QPoint(0, 0), Left.Caption);
        canvas.restore();
    }
    if (!Bottom.Caption.isEmpty())
        canvas.drawText(QPoint(plot.center().x() - fm.horizontalAdvance(Bottom.Caption) / 2,
                               area.bottom() - fm.descent()),
                        Bottom.Caption);
    // The frame of the plot, with its back wall in 3-D.
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(plot);
    if (depth > 0)
        canvas.drawRect(plot.translated(depth, -depth));

    // The series.
    const int count = int(Series.size());
    // Bars and areas stand on zero, or on the nearer end when a fixed axis leaves zero out: on an
    // axis from 10 to 50 they start at 10.
    const double zero = valuePos(qBound(lo, 0.0, hi));
    for (int si = 0; si < count; ++si) {
        const TChartSeries& s = Series[si];
        const QColor color = seriesColor(si);
        if (Kind == Bar || Kind == HBar) {
            const double share = s.Width > 0 ? s.Width / 100.0 : 0.7;
            // The series share one slot side by side. With a slot of 100, a share of 0.7 and two
            // series, each bar is 35 wide; in the first slot they begin at 15 and 50, leaving 15
            // free on both sides.
            const double width = slot * share / count;
            for (int i = 0; i < s.Points.size(); ++i) {
                const double c = categoryPos(i, s.Points[i]) - slot * share / 2 + si * width;
                const double v = valuePos(s.Points[i].Y);
                // A value below the baseline swaps the two ends, so qMin and qMax keep the
                // rectangle from having a negative size.
                QRectF bar =
                    horizontal
                        ? QRectF(QPointF(qMin(zero, v), c), QPointF(qMax(zero, v), c + width))
                        : QRectF(QPointF(c, qMin(zero, v)), QPointF(c + width, qMax(zero, v)));
                if (depth > 0) {
                    QPolygonF top{bar.topLeft(), bar.topLeft() + QPointF(depth, -depth),
                                  bar.topRight() + QPointF(depth, -depth), bar.topRight()};
                    QPolygonF side{bar.topRight(), bar.topRight() + QPointF(depth, -depth),
                                   bar.bottomRight() + QPointF(depth, -depth), bar.bottomRight()};
                    canvas.setPen(Qt::black);
                    // Both faces are drawn before the front, whose outline then covers the shared
                    // edges; the side is darker than the top.
                    canvas.setBrush(color.darker(130));
                    canvas.drawPolygon(top);
                    canvas.setBrush(color.darker(160));
                    canvas.drawPolygon(side);
                }
                canvas.setPen(Qt::black);
                canvas.setBrush(color);
                canvas.drawRect(bar);
            }
            continue;
        }
        QPolygonF line;
        // Points are joined in the order they were added; they are not sorted by X.
        for (int i = 0; i < s.Points.size(); ++i)
            line << QPointF(categoryPos(i, s.Points[i]), valuePos(s.Points[i].Y));
        // The area branch takes first() and last(), which need at least one point.
        if (line.isEmpty())
            continue;
        if (Kind == Area) {
            QPolygonF fill = line;
            // Two corners on the baseline, under the last and then the first point, close the
            // outline into a filled shape.
            fill << QPointF(line.last().x(), zero) << QPointF(line.first().x(), zero);
            canvas.setPen(Qt::black);
            canvas.setBrush(color);
            canvas.drawPolygon(fill);
        } else if (Kind == Line) {
            QPen pen(color);
            pen.setWidth(qMax(1, s.Width));
            canvas.setPen(pen);
            canvas.drawPolyline(line);
        } else {
            // Half the size in whole pixels, at least 1: a size of 7 gives markers 6 pixels wide.
            const int half = qMax(1, s.PointerSize / 2);
            canvas.setPen(Qt::black);
            canvas.setBrush(color);
            for (const QPointF& p : line) {
                const QRectF m(p.x() - half, p.y() - half, 2 * half, 2 * half);
                if (s.PointerStyle == TqzrPointsSerie::psCircle)
                    canvas.drawEllipse(m);
                else if (s.PointerStyle != TqzrPointsSerie::psNothing)
                    canvas.drawRect(m);
            }
        }
    }
    canvas.restore();
}

// ---------------------------------------------------------------- axes and series

bool TqzrAxe::Reading() const {
    auto* graph = qobject_cast<TqzrGraph*>(parent());
    return graph && graph->IsLoading();
}

// While the graph loads, the limits arrive one by one and may be out of order for a moment, so the
// axis setters accept any value then. Afterwards a value that breaks their rule is ignored without
// an error.
void TqzrAxe::SetAutomatic(bool value) {
    if (Reading() || m_axis.Maximum >= m_axis.Minimum)
        m_axis.Automatic = value;
}

// Outside loading, the limits change only on a non-automatic axis and the minimum may not pass the
// maximum. To move 0 to 10 up to 20 to 30, set the maximum first, since a minimum of 20 is refused
// while the maximum is 10.
void TqzrAxe::SetMaximum(double value) {
    if (Reading() || (!m_axis.Automatic && value >= m_axis.Minimum))
        m_axis.Maximum = value;
}

void TqzrAxe::SetMinimum(double value) {
    if (Reading() || (!m_axis.Automatic && value <= m_axis.Maximum))
        m_axis.Minimum = value;
}

void TqzrLineSerie::Apply(TChartSeries& series) const {
    series.Width = m_width;
    series.Color = StoredOrAuto(m_color);
}

void TqzrHBarSerie::Apply(TChartSeries& series) const {
    // Height goes into Width because Draw reads the bar thickness, a percentage of the slot, from
    // that one field for both bar directions.
    series.Width = m_height;
    series.Color = StoredOrAuto(m_color);
}

void TqzrAreaSerie::Apply(TChartSeries& series) const {
    series.Color = StoredOrAuto(m_color);
}

void TqzrPointsSerie::Apply(TChartSeries& series) const {
    series.PointerSize = m_size;
    series.PointerStyle = m_style;
}

void TqzrPieSerie::Apply(TChartSeries& series) const {
    series.Explode = m_explode;
}

// The properties object is chosen from the graph's kind at this moment and is not exchanged later,
// which is why SetGraphType clears the series. Outside a graph's collection the item gets line
// properties.
TqzrGraphSerie::TqzrGraphSerie(TCollection* collection) : TCollectionItem(collection) {
    auto* series = qobject_cast<TqzrGraphSeries*>(collection);
    m_properties =
        series && series->Graph() ? series->Graph()->NewProperties(this) : new TqzrLineSerie(this);
}

TqzrGraphSerie::~TqzrGraphSerie() = default;

QString TqzrGraphSerie::Name() const {
    // The substitute name is built from the index at each call and not stored in m_name.
    return m_name.isEmpty() ? QStringLiteral("TqzrGraphSerie%1").arg(Index()) : m_name;
}

TqzrGraphSeries::TqzrGraphSeries(TqzrGraph* graph) : TCollection(graph), m_graph(graph) {}

TCollectionItem* TqzrGraphSeries::CreateItem() {
    return new TqzrGraphSerie(this);
}

// ---------------------------------------------------------------- the graph

TqzrGraph::TqzrGraph(QObject* owner)
    : TqzrPrintable(owner), m_bottom(new TqzrAxe(TqzrAxe::atBottom, this)),
      m_left(new TqzrAxe(TqzrAxe::atLeft, this)), m_series(std::make_unique<TqzrGraphSeries>(this)),
      m_pen(new TqzrPen(this)) {}

TqzrGraph::~TqzrGraph() = default;

TSerieProperties* TqzrGraph::NewProperties(QObject* parent) const {
    switch (m_graphType) {
    case gtBar:
        return new TqzrBarSerie(parent);
    case gtHBar:
        return new TqzrHBarSerie(parent);
    case gtArea:
        return new TqzrAreaSerie(parent);
    case gtPoint:
        return new TqzrPointsSerie(parent);
    case gtPie:
        return new TqzrPieSerie(parent);
    default:
        return new TqzrLineSerie(parent);
    }
}

// Existing series hold properties made for the old kind, so a real change drops them with their
// points. Set the kind before adding series; setting the same kind again keeps everything.
void TqzrGraph::SetGraphType(TGraphType value) {
    if (value == m_graphType)
        return;
    m_graphType = value;
    m_series->Clear();
    m_collected.clear();
}

void TqzrGraph::Add(int series, double value, const QString& label, int color) {
    Q_UNUSED(color);
    if (series < 0 || series >= m_series->Count())
        throw EReportError(QStringLiteral("%1: no series %2").arg(Name()).arg(series));
    // Series added since the last resize get an empty list here, and points already collected
    // stay.
    m_collected.resize(m_series->Count());
    m_collected[series].append(TChartPoint{0, value, false, label});
}

void TqzrGraph::AddXY(int series, double x, double y, const QString& label, int color) {
    Q_UNUSED(color);
    if (series < 0 || series >= m_series->Count())
        throw EReportError(QStringLiteral("%1: no series %2").arg(Name()).arg(series));
    m_collected.resize(m_series->Count());
    // The true marks X as given, so Draw places the point by its value; points from Add carry
    // false and go by index.
    m_collected[series].append(TChartPoint{x, y, true, label});
}

TChart TqzrGraph::Chart() const {
    TChart chart;
    // The casts go by number, so the enumerations for kind and legend must keep the same order in
    // the graph and in TChart.
    chart.Kind = TChart::TKind(m_graphType);
    chart.Legend = TChart::TLegendStyle(m_legend);
    chart.View3D = m_view3D;
    chart.Title = Title();
    chart.Font = Font()->ToQFont();
    chart.Bottom = m_bottom->Axis();
    chart.Left = m_left->Axis();
    for (int i = 0; i < m_series->Count(); ++i) {
        TqzrGraphSerie* item = m_series->Items(i);
        TChartSeries s;
        s.Name = item->Name();
        item->Properties()->Apply(s);
        // Series added after the last resize have no list yet and are drawn without points.
        if (i < m_collected.size())
            s.Points = m_collected[i];
        chart.Series.append(s);
    }
    return chart;
}

// Old expressions are dropped before the new ones are parsed, so a series whose value text was
// emptied does not keep its former expression. Such a series makes RecordStep throw.
void TqzrGraph::Prepare() {
    for (int i = 0; i < m_series->Count(); ++i) {
        TqzrGraphSerie* s = m_series->Items(i);
        s->m_valueExpr.reset();
        s->m_labelExpr.reset();
        if (!s->m_values.isEmpty()) {
            s->m_valueExpr = PrintableExpression(this, s->m_values);
            RegisterExpressionDatasets(this, *s->m_valueExpr);
        }
        if (!s->m_labels.isEmpty())
            s->m_labelExpr = PrintableExpression(this, s->m_labels);
    }
    m_collected.clear();
    m_collected.resize(m_series->Count());
}

void TqzrGraph::RecordStep() {
    m_collected.resize(m_series->Count());
    for (int i = 0; i < m_series->Count(); ++i) {
        TqzrGraphSerie* s = m_series->Items(i);
        try {
            if (!s->m_valueExpr)
                throw EExprException(QStringLiteral("Expression missing."));
            const Variant v = s->m_valueExpr->GetValue();
            const Variant l = s->m_labelExpr ? s->m_labelExpr->GetValue() : Variant(QString());
            // A numeric or date label becomes the X value and leaves the text empty; other labels
            // stay text, and the point is placed by index.
            if (l.IsNumeric() || l.IsDate())
                AddXY(i, l.ToDouble(), v.ToDouble(), QString());
            else
                Add(i, v.ToDouble(), l.ToString());
        } catch (const EReportError&) {
            // An EReportError, such as the one Add raises with the graph's name in it, passes
            // through as it is; the handler below would put the name in front again.
            throw;
        } catch (const Exception& e) {
            throw EReportError(QStringLiteral("%1: %2").arg(Name(), e.Message()));
        }
    }
}

void TqzrGraph::Print(int ofsX, int ofsY) {
    QPainter& canvas = *GetPage()->Printer().Canvas();
    const QRect r = PrintRect(ofsX, ofsY);
    Chart().Draw(canvas, r);
    DrawFrame(canvas, r.adjusted(0, 0, -1, -1), m_frame, *m_pen);
    // Only the points go, after they were drawn; the expressions stay, so later steps fill the
    // lists for the next print.
    if (m_resetAfterPrint)
        for (auto& points : m_collected)
            points.clear();
}

void RegisterReportGraphClasses() {
    RegisterClass<TqzrGraph>();
}
