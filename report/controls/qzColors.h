#pragma once

// The colour scheme of a grid row, and the library's default scheme that the data grid
// paints with. A colour left invalid stands for "default": whoever paints picks its own.

#include <QColor>
#include <QFont>
#include <QString>

class TqzRowColor {
public:
    QString Name;
    QColor Background;
    QColor SelectedRow;
    QColor SelectedRowFont;
    QColor SelectedCell;
    QColor SelectedCellFont;
    QColor QuickFilter;
    QColor QuickFilterFont;
    QFont Font;

    // The name shown in lists: the name, else the collection's default.
    QString DisplayName() const;
    void Assign(const TqzRowColor& source) { *this = source; }
};

// The library-wide default scheme (info background, aqua row, navy cell, purple filter); a
// host may change it.
TqzRowColor& DefaultRowColor();
