/*
 * Splits charting into plain value structs that can be drawn with nothing but a painter and a
 * rectangle, and QObject classes that publish the same settings as properties of a report. A
 * TqzrGraph owns two axes, a collection of series and the points gathered so far. Each series has
 * a settings object whose Apply writes into a TChartSeries, and each axis keeps its settings in a
 * TChartAxis. Chart() brings settings and points together in one TChart, which does the drawing.
 * The settings object suits one graph type, so the type has to be settled before series are added.
 */
#pragma once

// The graph printable and the chart renderer it draws with: line, bar, horizontal bar, area,
// point and pie charts of series whose points are collected per record, with a title, a
// legend, two axes and a drawn depth for the 3-D view. Pure QPainter: charts are drawn while
// a report runs in a worker thread.

#include "qzrText.h"

#include <QColor>
#include <memory>

// ---------------------------------------------------------------- the renderer

struct TChartPoint {
    // HasX is needed beside X because 0 is a legal X value and cannot also mean that none was
    // given.
    double X = 0, Y = 0;
    bool HasX = false;
    QString Label;
};

struct TChartSeries {
    QString Name;
    // A default-constructed QColor is invalid, so a series that is given no colour ends up with
    // the automatic one without further work.
    QColor Color;  // invalid: the chart's next automatic colour
    int Width = 0; // line pen width, bar width in percent of its slot (0 = automatic)
    int PointerSize = 10;
    // A plain int, because TSeriesPointerStyle is declared only later, inside TqzrPointsSerie. The
    // initial 0 equals psRectangle.
    int PointerStyle = 0;
    int Explode = 0; // pie: percent of the radius the biggest slice moves out
    QList<TChartPoint> Points;
};

// TqzrAxe keeps one of these by value and its properties read and write it directly, so the
// initial values here are also those of a new axis object.
struct TChartAxis {
    QString Caption;
    bool Visible = true, Labels = true, Automatic = true, IsDateTime = false;
    int LabelsAngle = 0;
    QString DateTimeFormat;
    double Minimum = 0, Maximum = 0, Increment = 0;
};

// Contains values only and no pointers to report objects, so a copy stays valid when the graph is
// changed or destroyed afterwards. The lists and strings are implicitly shared, which keeps
// returning it by value cheap.
struct TChart {
    // Same order as TqzrGraph::TGraphType, so Pie and gtPie are both 5. TLegendStyle likewise
    // follows TLegend, where PercentsAndLabels and lgProcentsAndLabels are both 3. A value added
    // to one list belongs at the same place in its partner.
    enum TKind { Line, Bar, HBar, Area, Point, Pie };
    enum TLegendStyle { NoLegend, JustLabels, LabelsAndValues, PercentsAndLabels };
    TKind Kind = Pie;
    TLegendStyle Legend = LabelsAndValues;
    bool View3D = false;
    QString Title;
    QFont Font;
    TChartAxis Bottom, Left;
    QList<TChartSeries> Series;

    // The automatic colour of series (or of a pie's point) number index.
    static QColor AutoColor(int index);
    // The value range of the left (value) axis: fixed when set, else from the points and 0.
    QPair<double, double> ValueRange() const;
    // The legend's lines.
    QStringList LegendLines() const;
    // Const, so one chart can be drawn several times, for example into rectangles of different
    // size.
    void Draw(QPainter& canvas, const QRect& r) const;
};

// ---------------------------------------------------------------- the printable

class TqzrGraph;

// Publishes a TChartAxis as properties. To fix a range from code, switch Automatic off first, then
// set the limits: with the initial 0 to 0, a range of 10 to 50 starts with Maximum 50, which is
// not below the minimum of 0.
class TqzrAxe : public QObject {
    Q_OBJECT
public:
    enum TAxeType { atBottom, atLeft };
    Q_ENUM(TAxeType)

private:
    // The "default:" entries below state the same values as the initialisers of TChartAxis. Change
    // both together, or the declared default no longer matches a new axis.
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString DateTimeFormat READ DateTimeFormat WRITE SetDateTimeFormat)
    Q_PROPERTY(bool IsDateTime READ IsDateTime WRITE SetIsDateTime)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Labels READ Labels WRITE SetLabels)
    Q_PROPERTY(int LabelsAngle READ LabelsAngle WRITE SetLabelsAngle)
    Q_PROPERTY(bool Automatic READ Automatic WRITE SetAutomatic)
    Q_PROPERTY(double Maximum READ Maximum WRITE SetMaximum)
    Q_PROPERTY(double Minimum READ Minimum WRITE SetMinimum)
    Q_PROPERTY(double Increment READ Increment WRITE SetIncrement)
    Q_CLASSINFO("default:Visible", "true")
    Q_CLASSINFO("default:Labels", "true")
    Q_CLASSINFO("default:LabelsAngle", "0")
    Q_CLASSINFO("default:Automatic", "true")
    Q_CLASSINFO("default:IsDateTime", "false")

public:
    TqzrAxe(TAxeType type, QObject* parent) : QObject(parent), m_type(type) {}
    // Fixed by the constructor and without a setter. TChartAxis does not record its side, so this
    // is the only place where an axis knows it.
    TAxeType AxeType() const { return m_type; }
    QString Caption() const { return m_axis.Caption; }
    void SetCaption(const QString& value) { m_axis.Caption = value; }
    QString DateTimeFormat() const { return m_axis.DateTimeFormat; }
    void SetDateTimeFormat(const QString& value) { m_axis.DateTimeFormat = value; }
    bool IsDateTime() const { return m_axis.IsDateTime; }
    void SetIsDateTime(bool value) { m_axis.IsDateTime = value; }
    bool Visible() const { return m_axis.Visible; }
    void SetVisible(bool value) { m_axis.Visible = value; }
    bool Labels() const { return m_axis.Labels; }
    void SetLabels(bool value) { m_axis.Labels = value; }
    int LabelsAngle() const { return m_axis.LabelsAngle; }
    void SetLabelsAngle(int value) { m_axis.LabelsAngle = value; }
    bool Automatic() const { return m_axis.Automatic; }
    // Only while Maximum >= Minimum.
    void SetAutomatic(bool value);
    double Maximum() const { return m_axis.Maximum; }
    // Only on a fixed axis and not below its minimum (a template being read sets it as is).
    void SetMaximum(double value);
    double Minimum() const { return m_axis.Minimum; }
    void SetMinimum(double value);
    double Increment() const { return m_axis.Increment; }
    void SetIncrement(double value) { m_axis.Increment = value; }
    // Refers to the live settings, so later setter calls show through it. Copy the struct when a
    // fixed state is needed.
    const TChartAxis& Axis() const { return m_axis; }

private:
    // Tells the setters that values are arriving one by one from a template. Without it a valid
    // range could be refused halfway: for -20 to -10, a Maximum of -10 read first would be
    // compared with a Minimum still at 0.
    bool Reading() const;
    TAxeType m_type;
    TChartAxis m_axis;
};

// What a series of one graph type applies to its chart series.
class TSerieProperties : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Leaves the series as it is, so callers can apply settings of any kind through the base
    // pointer without knowing the class.
    virtual void Apply(TChartSeries& series) const { Q_UNUSED(series); }
};

class TqzrLineSerie : public TSerieProperties {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
public:
    using TSerieProperties::TSerieProperties;
    int Width() const { return m_width; }
    void SetWidth(int value) { m_width = value; }
    int Color() const { return m_color; }
    void SetColor(int value) { m_color = value; }
    void Apply(TChartSeries& series) const override;

protected:
    int m_width = 1;
    // The automatic colour, the same value that Add and AddXY take as their default. It lies above
    // 0xFFFFFF, so it cannot collide with a plain 24-bit colour.
    int m_color = 0x20000000;
};

// Inherits Width, Color and Apply from the line settings and differs only in its initial width: 0
// is automatic for a bar, while a line starts at 1. The member belongs to the base class, so it is
// assigned in the constructor body. A qobject_cast to TqzrLineSerie succeeds for this class too,
// so test for bars first where the two must be told apart.
class TqzrBarSerie : public TqzrLineSerie {
    Q_OBJECT
public:
    explicit TqzrBarSerie(QObject* parent = nullptr) : TqzrLineSerie(parent) { m_width = 0; }
};

// Derived from TSerieProperties and not from the line settings, so the thickness of a bar is
// published as Height and no Width property appears beside it.
class TqzrHBarSerie : public TSerieProperties {
    Q_OBJECT
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
public:
    using TSerieProperties::TSerieProperties;
    int Height() const { return m_height; }
    void SetHeight(int value) { m_height = value; }
    int Color() const { return m_color; }
    void SetColor(int value) { m_color = value; }
    void Apply(TChartSeries& series) const override;

private:
    int m_height = 0;
    int m_color = 0x20000000;
};

class TqzrAreaSerie : public TSerieProperties {
    Q_OBJECT
    Q_PROPERTY(int Color READ Color WRITE SetColor)
public:
    using TSerieProperties::TSerieProperties;
    int Color() const { return m_color; }
    void SetColor(int value) { m_color = value; }
    void Apply(TChartSeries& series) const override;

private:
    int m_color = 0x20000000;
};

class TqzrPointsSerie : public TSerieProperties {
    Q_OBJECT
public:
    // psRectangle has to stay first, since its value 0 is also what an untouched
    // TChartSeries::PointerStyle holds.
    enum TSeriesPointerStyle {
        psRectangle,
        psCircle,
        psTriangle,
        psDownTriangle,
        psCross,
        psDiagCross,
        psStar,
        psDiamond,
        psSmallDot,
        psNothing,
        psLeftTriangle,
        psRightTriangle,
        psHexagon,
        psVisual,
        psDonut
    };
    Q_ENUM(TSeriesPointerStyle)

private:
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(TSeriesPointerStyle PointerStyle READ PointerStyle WRITE SetPointerStyle)
    Q_CLASSINFO("default:Size", "10")

public:
    using TSerieProperties::TSerieProperties;
    int Size() const { return m_size; }
    void SetSize(int value) { m_size = value; }
    TSeriesPointerStyle PointerStyle() const { return m_style; }
    void SetPointerStyle(TSeriesPointerStyle value) { m_style = value; }
    void Apply(TChartSeries& series) const override;

private:
    // The same 10 stands in "default:Size" and in TChartSeries::PointerSize. Keep all three equal.
    int m_size = 10;
    TSeriesPointerStyle m_style = psRectangle;
};

// Has no Color property, as the slices take their automatic colours by point number. Explode is a
// percentage: 20 on a radius of 100 pixels moves the biggest slice out by 20 pixels.
class TqzrPieSerie : public TSerieProperties {
    Q_OBJECT
    Q_PROPERTY(int Explode READ Explode WRITE SetExplode)
public:
    using TSerieProperties::TSerieProperties;
    int Explode() const { return m_explode; }
    void SetExplode(int value) { m_explode = value; }
    void Apply(TChartSeries& series) const override;

private:
    int m_explode = 0;
};

class TqzrGraphSerie : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Values READ Values WRITE SetValues)
    Q_PROPERTY(QString Labels READ Labels WRITE SetLabels)
    Q_PROPERTY(TSerieProperties* Properties READ Properties)
public:
    explicit TqzrGraphSerie(TCollection* collection = nullptr);
    // Not defined inline: deleting the unique_ptr members needs the complete TqzRPNExpr type at
    // that place.
    ~TqzrGraphSerie() override;
    QString Name() const;
    void SetName(const QString& value) { m_name = value; }
    QString Values() const { return m_values; }
    // Replaces the text only. The expression object in m_valueExpr is not touched here, and the
    // same goes for SetLabels and m_labelExpr.
    void SetValues(const QString& value) { m_values = value; }
    QString Labels() const { return m_labels; }
    void SetLabels(const QString& value) { m_labels = value; }
    // There is no setter, so callers change the settings in place. The class behind the pointer
    // depends on the graph type; use qobject_cast before reaching for a specific property.
    TSerieProperties* Properties() const { return m_properties; }

private:
    // The expression objects have no accessors, and this is how the graph reaches them.
    friend class TqzrGraph;
    QString m_name, m_values, m_labels;
    TSerieProperties* m_properties;
    std::unique_ptr<TqzRPNExpr> m_valueExpr, m_labelExpr;
};

class TqzrGraphSeries : public TCollection {
    Q_OBJECT
public:
    explicit TqzrGraphSeries(TqzrGraph* graph);
    TqzrGraph* Graph() const { return m_graph; }
    // The cast is unchecked, here and in Items. It holds only as long as CreateItem makes nothing
    // but TqzrGraphSerie objects.
    TqzrGraphSerie* Add() { return static_cast<TqzrGraphSerie*>(AddItem()); }
    TqzrGraphSerie* Items(int index) const { return static_cast<TqzrGraphSerie*>(Item(index)); }

protected:
    TCollectionItem* CreateItem() override;

private:
    // Back pointer without ownership. The graph owns this collection through a unique_ptr, so
    // deleting the graph here would be circular.
    TqzrGraph* m_graph;
};

class TqzrGraph : public TqzrPrintable {
    Q_OBJECT
public:
    enum TGraphType { gtLine, gtBar, gtHBar, gtArea, gtPoint, gtPie };
    Q_ENUM(TGraphType)
    enum TLegend { lgNoLegend, lgJustLabels, lgLabelsAndValues, lgProcentsAndLabels };
    Q_ENUM(TLegend)

private:
    // The type comes first: the series read after it take its kind.
    Q_PROPERTY(TGraphType GraphType READ GraphType WRITE SetGraphType)
    Q_PROPERTY(TLegend Legend READ Legend WRITE SetLegend)
    Q_PROPERTY(bool View3D READ View3D WRITE SetView3D)
    Q_PROPERTY(bool ResetAfterPrint READ ResetAfterPrint WRITE SetResetAfterPrint)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(TqzrAxe* BottomAxe READ BottomAxe)
    Q_PROPERTY(TqzrAxe* LeftAxe READ LeftAxe)
    Q_PROPERTY(TqzrGraphSeries* Series READ Series)
    Q_PROPERTY(TqzrFrameSides::TFrameBorder Frame READ Frame WRITE SetFrame)
    Q_CLASSINFO("default:GraphType", "gtPie")
    Q_CLASSINFO("default:Legend", "lgLabelsAndValues")
    Q_CLASSINFO("default:View3D", "false")
    Q_CLASSINFO("default:ResetAfterPrint", "false")

public:
    Q_INVOKABLE explicit TqzrGraph(QObject* owner = nullptr);
    ~TqzrGraph() override;

    TGraphType GraphType() const { return m_graphType; }
    // A different type removes every series.
    void SetGraphType(TGraphType value);
    TLegend Legend() const { return m_legend; }
    void SetLegend(TLegend value) { m_legend = value; }
    bool View3D() const { return m_view3D; }
    void SetView3D(bool value) { m_view3D = value; }
    bool ResetAfterPrint() const { return m_resetAfterPrint; }
    void SetResetAfterPrint(bool value) { m_resetAfterPrint = value; }
    // Trims on reading only: after SetTitle(" Sales ") the member keeps its blanks and this
    // returns "Sales".
    QString Title() const { return m_title.trimmed(); }
    void SetTitle(const QString& value) { m_title = value; }
    TqzrAxe* BottomAxe() const { return m_bottom; }
    TqzrAxe* LeftAxe() const { return m_left; }
    TqzrGraphSeries* Series() const { return m_series.get(); }
    TFrameBorder Frame() const { return m_frame; }
    void SetFrame(TFrameBorder value) { m_frame = value; }
    TqzrPen* Pen() const { return m_pen; }

    // Points for scripts: colour 0x20000000 is the automatic one.
    void Add(int series, double value, const QString& label, int color = 0x20000000);
    void AddXY(int series, double x, double y, const QString& label, int color = 0x20000000);
    // The chart as it would be drawn now (settings applied, points collected).
    TChart Chart() const;

    void Prepare() override;
    void RecordStep() override;
    void Print(int ofsX, int ofsY) override;

private:
    friend class TqzrGraphSerie;
    // Makes the settings object for the current graph type. The parent handed in deletes it, by
    // the usual QObject rule.
    TSerieProperties* NewProperties(QObject* parent) const;

    TGraphType m_graphType = gtPie;
    TLegend m_legend = lgLabelsAndValues;
    bool m_view3D = false;
    bool m_resetAfterPrint = false;
    QString m_title;
    TqzrAxe* m_bottom;
    TqzrAxe* m_left;
    std::unique_ptr<TqzrGraphSeries> m_series; // a collection is not a child of its owner
    TFrameBorder m_frame;
    TqzrPen* m_pen;
    // The collected points, one list per series.
    QList<QList<TChartPoint>> m_collected;
};

void RegisterReportGraphClasses();
