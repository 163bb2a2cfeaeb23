#pragma once

// Pins the process-wide format settings for a scope: day-first dates with "/", ":" in times,
// "." before decimals and "," between thousands; or, with comma, the continental ones.

#include "core/qzFormat.h"

class TPinnedFormat {
public:
    explicit TPinnedFormat(bool comma = false) : m_saved(FormatSettings()) {
        TFormatSettings& s = FormatSettings();
        s.DecimalSeparator = comma ? ',' : '.';
        s.ThousandSeparator = comma ? '.' : ',';
        s.DateSeparator = comma ? '.' : '/';
        s.TimeSeparator = ':';
        s.ShortDateFormat = comma ? "dd.mm.yyyy" : "dd/mm/yyyy";
        s.LongTimeFormat = "hh:nn:ss";
        s.ShortTimeFormat = "hh:nn";
    }
    ~TPinnedFormat() { FormatSettings() = m_saved; }

private:
    TFormatSettings m_saved;
};
