/*
 * Keeps icons by index and supplies them as icons, pixmaps or painted pictures. AddSpec appends a
 * theme icon or, where the theme has none, a drawn one, and SetFile can later replace an entry
 * from a file. The reading methods go through Icon, which answers an index out of range with an
 * empty icon. EnsureIconTheme runs before the first theme lookup and does its search once per
 * process.
 */
#include "ImageList.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

TImageList::TImageList(int width, int height, QObject* owner)
    : QObject(owner), m_width(width), m_height(height) {}

void TImageList::AddSpec(const TImageSpec& spec) {
    EnsureIconTheme();
    // A null theme name becomes empty and leads straight to the drawn icon.
    const QString name = QString::fromLatin1(spec.ThemeName ? spec.ThemeName : "");
    // The three lists grow by one entry each per call, so one index fits them all.
    m_fileNames << QString();
    if (!name.isEmpty() && QIcon::hasThemeIcon(name)) {
        m_icons << QIcon::fromTheme(name);
        m_fromTheme << true;
        return;
    }
    m_icons << DrawnIcon(m_width, m_height, spec.Color, QString::fromUtf8(spec.Glyph));
    m_fromTheme << false;
}

void TImageList::SetFile(int index, const QString& fileName) {
    if (index < 0 || index >= m_icons.size())
        return;
    QIcon icon;
    if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        icon.addFile(fileName);
    } else {
        // The PNGs come in two sizes, "<name>-16.png" and "<name>-32.png".
        for (int size : {16, 32})
            icon.addFile(QStringLiteral("%1-%2.png").arg(fileName).arg(size), QSize(size, size));
    }
    // addFile does not report whether a file could be read, so asking for a pixmap is the test. It
    // has to come before the old entry is overwritten.
    if (icon.pixmap(m_width, m_height).isNull())
        return; // an unreadable file keeps what stood there
    m_fromTheme.resize(m_icons.size());
    m_fileNames.resize(m_icons.size());
    m_icons[index] = icon;
    m_fromTheme[index] = false;
    m_fileNames[index] = fileName;
}

QIcon TImageList::Icon(int index) const {
    if (index < 0 || index >= m_icons.size())
        return QIcon();
    return m_icons[index];
}

QPixmap TImageList::Pixmap(int index) const {
    const QIcon icon = Icon(index);
    if (icon.isNull())
        return QPixmap();
    return icon.pixmap(m_width, m_height);
}

void TImageList::Draw(QPainter* canvas, int x, int y, int index) const {
    const QIcon icon = Icon(index);
    if (!icon.isNull())
        icon.paint(canvas, QRect(x, y, m_width, m_height));
}

void EnsureIconTheme() {
    static bool done = false;
    if (done)
        return;
    // Set before the search, so a search that finds nothing is not repeated either.
    done = true;
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return; // the desktop chose one
    // Full-colour themes first: the trees show small coloured pictures.
    for (const char* theme : {"Tango", "Adwaita"}) {
        // The theme is the outer loop: Tango in the last search path still wins over Adwaita in
        // the first.
        for (const QString& root : QIcon::themeSearchPaths()) {
            if (QDir(root + u'/' + QLatin1String(theme)).exists(QStringLiteral("index.theme"))) {
                QIcon::setThemeName(QLatin1String(theme));
                QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
                return;
            }
        }
    }
}

QIcon DrawnIcon(int width, int height, const QColor& color, const QString& glyph) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // At 16 pixels the box runs from 1.5 to 14.5, so an outline one pixel wide falls on whole
    // pixels instead of straddling two.
    path.addRoundedRect(QRectF(1.5, 1.5, width - 3, height - 3), 4, 4);
    painter.fillPath(path, color);
    painter.setPen(color.darker(150));
    painter.drawPath(path);
    if (!glyph.isEmpty()) {
        QFont font = painter.font();
        font.setBold(true);
        // One character at height 16 gets 32 / 3 = 10 pixels; longer texts get 8 so that they fit
        // the width.
        font.setPixelSize(glyph.size() > 1 ? height / 2 : height * 2 / 3);
        painter.setFont(font);
        // Light boxes get black text and darker ones white; the application's blue has a lightness
        // of about 99 and gets white.
        painter.setPen(color.lightness() > 150 ? Qt::black : Qt::white);
        painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter, glyph);
    }
    painter.end();
    return QIcon(pixmap);
}

QIcon ApplicationIcon() {
    QIcon icon;
    // Each size is drawn anew, which keeps the letters sharper than scaling one picture would.
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(DrawnIcon(size, size, QColor(0x1f, 0x5f, 0xa8), QStringLiteral("OF"))
                           .pixmap(size, size));
    return icon;
}
