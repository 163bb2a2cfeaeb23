#pragma once

// A small flat button that shows a picture, a caption or a colour swatch and raises an edge
// while the mouse is over it; the strings editor's colour drop-down is a grid of them.

#include <QImage>
#include <QWidget>

#include <functional>

class TqzDropDownButton : public QWidget {
    Q_OBJECT
public:
    explicit TqzDropDownButton(QWidget* parent = nullptr);

    QImage Glyph() const { return m_glyph; }
    void SetGlyph(const QImage& glyph);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    // Colours as the class library stores them (0x00BBGGRR); clNone draws no fill.
    int Color() const { return m_color; }
    void SetColor(int color);
    int Border() const { return m_border; }
    void SetBorder(int border);
    bool Down() const { return m_down; }
    bool MouseInControl() const { return m_mouseInControl; }
    std::function<void(TqzDropDownButton&)> OnClick;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QImage m_glyph;
    QString m_caption;
    int m_color = 0x1FFFFFFF;
    int m_border = 2;
    bool m_down = false;
    bool m_mouseInControl = false;
};
