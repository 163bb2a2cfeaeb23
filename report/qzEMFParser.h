#pragma once

// The record player: replays a page record onto any painter, record by record, so that every
// coordinate can be scaled and shifted (from the page's resolution to a printer's or a PDF
// page's, less the printer's unprintable edge), pens and fonts scale with the page and every
// text run passes a hook that may replace its text. See docs/report-pages.md.

#include "core/qzExceptions.h"

#include <QByteArray>
#include <QFont>
#include <QPen>
#include <QTransform>

#include <functional>

class QPainter;
class TqzMetafile;
struct TqzRecord;

OF_DECLARE_EXCEPTION(EMetafileError, Exception)

enum TNotImplementedAction { niaException, niaMessage, niaNone };

class TEMFParser {
public:
    // The hook gets the player and the text of one run, which it may change.
    using TOnParseText = std::function<void(TEMFParser* sender, QString& text)>;

    explicit TEMFParser(QPainter* canvas);
    ~TEMFParser();

    void LoadMetaFile(const TqzMetafile& metafile);
    // Plays the loaded records onto the canvas; the canvas's state is as before afterwards.
    void Execute();

    double ConverterX = 1;
    double ConverterY = 1;
    int OffsetX = 0;
    int OffsetY = 0;
    TNotImplementedAction NotImplementedAction = niaException;
    TOnParseText OnParseText;
    // Records played by the last Execute.
    int CurRec = 0;

private:
    void Play(const TqzRecord& record);
    void NotImplemented(quint8 kind);
    void ApplyPen();

    QPainter* m_canvas;
    QByteArray m_data;
    int m_dpiY = 0;
    bool m_loaded = false;
    QTransform m_base;
    QTransform m_mapping;
    QTransform m_recorded;
    QPen m_pen;
    bool m_noClip = true;
    bool m_fontSet = false;
    QFont m_recordFont;
};
