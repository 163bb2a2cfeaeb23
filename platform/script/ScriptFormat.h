#pragma once

// The class library's Format and FormatFloat for scripts, on the process's format settings.

#include "flow/Variant.h"

#include <QList>
#include <QString>

// "%d items in %s": [index:][-][width][.precision] and d u e f g n m s x p; raises
// EConvertError "Format '%s' invalid or incompatible with argument" on a mismatch.
QString ScriptFormat(const QString& format, const QList<Variant>& args);
// "#,##0.00", "0.###", sections "pos;neg;zero", quoted literals.
QString ScriptFormatFloat(const QString& format, double value);
