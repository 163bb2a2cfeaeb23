/*
 * Supplies the one shared colour scheme, built on the first call and returned by reference, so a
 * change made by a caller is what later painting reads; Name stays empty and Font stays the
 * default.
 */
#include "qzColors.h"

QString TqzRowColor::DisplayName() const {
    return Name.isEmpty() ? QStringLiteral("TqzRowColor") : Name;
}

TqzRowColor& DefaultRowColor() {
    static TqzRowColor colors = [] {
        TqzRowColor c;
        c.Background = QColor(0xFF, 0xFF, 0xE1);
        c.SelectedRow = QColor(0x00, 0xFF, 0xFF);
        c.SelectedRowFont = QColor(0, 0, 0);
        c.SelectedCell = QColor(0x00, 0x00, 0x80);
        c.SelectedCellFont = QColor(0xFF, 0xFF, 0xFF);
        c.QuickFilter = QColor(0x80, 0x00, 0x80);
        c.QuickFilterFont = QColor(0xFF, 0xFF, 0xFF);
        return c;
    }();
    return colors;
}
