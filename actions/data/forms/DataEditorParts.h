#pragma once

// Parts several data-action editors share.

#include <QString>

class QLabel;
class QWidget;

// A section heading in bold, translated.
QLabel* BoldHeading(const QString& text, QWidget* parent);
