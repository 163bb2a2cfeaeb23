#pragma once

// A measuring scale along one edge of a view (the print preview's page): the scale's
// arithmetic in TqzRulerScale, which needs no window, and the control TqzRuler that draws it
// with a hair line that follows the mouse and an optional value hint.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QWidget>

#include <functional>
#include <vector>

enum TqzRulerType { rtHoriz, rtVert };
enum TqzRulerAlignment { raLeftUp, raRightDown };
enum TGMeasureUnit { muMM, muInch, muPonits };

class TqzRulerScale {
public:
    int RulerStart() const { return m_start; }
    // A value equal to the end is ignored: the scale never has zero length.
    void SetRulerStart(int value);
    int RulerEnd() const { return m_end; }
    void SetRulerEnd(int value);
    int RulerStartMargin = 0;
    int RulerEndMargin = 0;

    int Length() const { return m_end - m_start; }
    int TotalLength() const { return Length() + RulerStartMargin + RulerEndMargin; }
    // Recomputes the scale for a ruler of extent pixels along its length; reference is the
    // room a label needs (twice the width of the text of TotalLength).
    void Compute(int extent, int reference);
    float PixPerUnit() const { return m_pixPerUnit; }
    // The label step: the first of 1, 2, 5, 10, 20, 50, ... whose pixels reach the reference.
    int LongUnit() const { return m_longUnit; }
    int NumberOfUnits() const { return m_numberOfUnits; }

    int UnitToPix(double n) const;
    // 0 while the scale has no pixels.
    double PixToUnit(int n) const;

private:
    int m_start = 0;
    int m_end = 100;
    float m_pixPerUnit = 0;
    int m_longUnit = 1;
    int m_numberOfUnits = 0;
};

class TqzRuler : public QWidget {
    Q_OBJECT
public:
    explicit TqzRuler(QWidget* parent = nullptr);

    TqzRulerScale& Scale() { return m_scale; }
    const TqzRulerScale& Scale() const { return m_scale; }
    void SetRulerStart(int value);
    void SetRulerEnd(int value);
    void SetRulerStartMargin(int value);
    void SetRulerEndMargin(int value);
    TqzRulerType RulerType() const { return m_type; }
    void SetRulerType(TqzRulerType value);
    TqzRulerAlignment RulerAlignment() const { return m_alignment; }
    void SetRulerAlignment(TqzRulerAlignment value);
    TGMeasureUnit MeasureUnit = muMM; // kept; drawing does not use it
    bool ShowPositionHint = false;
    bool DrawPositionHair() const { return m_drawHair; }
    void SetDrawPositionHair(bool value);
    QColor HairColor() const { return m_hairColor; }
    void SetHairColor(const QColor& value);
    // Pixels along the ruler; changes only while the hair line is drawn and the ruler shown.
    int HairPosition() const { return m_hairPosition; }
    void SetHairPosition(int value);
    QPen Pen;
    QBrush Brush{Qt::white};
    // The scale as it was last drawn.
    int LongUnit() const { return m_scale.LongUnit(); }
    float PixPerUnit() const { return m_scale.PixPerUnit(); }
    int UnitToPix(double n) const { return m_scale.UnitToPix(n); }
    double PixToUnit(int n) const { return m_scale.PixToUnit(n); }
    // Recomputes the scale for the current size and font (painting does it too).
    void UpdateScale();
    // The text of the position hint for a point on the ruler ("#.00").
    QString PositionHint(QPoint point) const;

    std::function<void(TqzRuler*, QPainter&)> OnDrawBackGround;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TqzRulerScale m_scale;
    TqzRulerType m_type = rtHoriz;
    TqzRulerAlignment m_alignment = raRightDown;
    bool m_drawHair = false;
    QColor m_hairColor = Qt::red;
    int m_hairPosition = -100;
};
