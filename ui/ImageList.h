#pragma once

// An indexed list of same-sized icons, as the trees and editors address pictures by number.
// Icons come from the desktop's icon theme by name; where the theme lacks one, a picture
// drawn here stands in, so every index always paints something.

#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

class QPainter;

// One entry: the theme icon's name, and the stand-in's colour and glyph.
struct TImageSpec {
    const char* ThemeName;
    QColor Color;
    const char* Glyph;
};

class TImageList : public QObject {
    Q_OBJECT
public:
    TImageList(int width, int height, QObject* owner = nullptr);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return int(m_icons.size()); }
    void Add(const QIcon& icon) { m_icons << icon; }
    // Appends the theme icon, or the stand-in when the theme has none of that name.
    void AddSpec(const TImageSpec& spec);
    // Puts a picture of the program's own resources at index (a PNG at each size given, or
    // an SVG), in place of what stood there.
    void SetFile(int index, const QString& fileName);
    // Null icon for an index out of range.
    QIcon Icon(int index) const;
    QPixmap Pixmap(int index) const;
    // Nothing is drawn for an index out of range.
    void Draw(QPainter* canvas, int x, int y, int index) const;
    // True when the picture at index came from the icon theme.
    bool FromTheme(int index) const { return m_fromTheme.value(index, false); }
    // The resource file of the picture at index; empty for theme icons and stand-ins.
    QString FileName(int index) const { return m_fileNames.value(index); }

private:
    int m_width;
    int m_height;
    QList<QIcon> m_icons;
    QList<bool> m_fromTheme;
    QList<QString> m_fileNames;
};

// The programs' own picture at the usual icon sizes: their window icon and the About box's
// image.
QIcon ApplicationIcon();

// Chooses an installed icon theme once (the desktop's own when it has one).
void EnsureIconTheme();
// The stand-in picture: a rounded square in the colour with the glyph on it.
QIcon DrawnIcon(int width, int height, const QColor& color, const QString& glyph);
