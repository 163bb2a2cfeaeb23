#pragma once

// Drawing helpers of the action trees' status cells.

#include <QString>

class QFontMetrics;

// Shortens a path to width pixels by replacing its middle folders with "...", keeping the
// first folder and the file name; a name that still does not fit is cut at its end.
QString PathEllipsis(const QFontMetrics& metrics, const QString& path, int width);
