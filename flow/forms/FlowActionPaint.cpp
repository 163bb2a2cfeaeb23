// The status cell of the action trees (designer and windowed runner): a coloured box with
// the run state, and the progress bar that actions with progress paint into it.

#include "FlowPaint.h"
#include "core/qzExceptions.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>

#include <cmath>

namespace {

// The system's named colours.
const QColor clGreen(0x00, 0x80, 0x00);
const QColor clRed(0xFF, 0x00, 0x00);
const QColor clYellow(0xFF, 0xFF, 0x00);
const QColor clFuchsia(0xFF, 0x00, 0xFF);
const QColor clSilver(0xC0, 0xC0, 0xC0);

} // namespace

QString PathEllipsis(const QFontMetrics& metrics, const QString& path, int width) {
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    // Parts split on either separator; the separators themselves are kept for display.
    QStringList parts;
    QList<QChar> separators;
    QString part;
    for (QChar c : path) {
        if (c == u'/' || c == u'\\') {
            parts << part;
            separators << c;
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part;
    // The head stays: a drive or first folder, or for an absolute path its first folder.
    const int head = (parts[0].isEmpty() && parts.size() > 3) ? 1 : 0;
    if (parts.size() >= head + 3) {
        QString headText;
        for (int i = 0; i <= head; ++i)
            headText += parts[i] + separators[i];
        for (int dropTo = head + 2; dropTo < parts.size(); ++dropTo) {
            QString text = headText + QStringLiteral("...");
            for (int i = dropTo; i < parts.size(); ++i)
                text += separators[i - 1] + parts[i];
            if (metrics.horizontalAdvance(text) <= width)
                return text;
        }
    }
    // Not even root, "..." and the name fit: the name alone, shortened at its end.
    const QString name =
        parts.size() > 1 ? QStringLiteral("...") + separators.last() + parts.last() : parts.last();
    return metrics.elidedText(name, Qt::ElideRight, width);
}

void TFlowAction::PaintStatus(QPainter* canvas, const QRect& rect) {
    const QRect cell = rect.adjusted(1, 1, -1, -1);
    QColor brush = Qt::white;
    QColor font = Qt::black;
    QString text;
    bool progress = false;
    if (Running()) {
        TFlowProject* project = nullptr;
        try {
            project = GetProject();
        } catch (const Exception&) {
            // A detached action has no debugger state to show.
        }
        if (project && project->DebugState() == dcPaused && project->CurrentAction() == this) {
            brush = clFuchsia;
            text = TranslateText(QStringLiteral("Breakpoint"));
        } else {
            brush = clYellow;
            text = TranslateText(QStringLiteral("Running"));
            progress = true;
        }
    } else {
        switch (Status()) {
        case asSuccess:
            brush = clGreen;
            font = Qt::white;
            text = TranslateText(QStringLiteral("Success"));
            break;
        case asError:
            brush = clRed;
            font = Qt::white;
            text = TranslateText(QStringLiteral("Error"));
            break;
        case asSkipped:
            brush = clSilver;
            font = Qt::white;
            text = TranslateText(QStringLiteral("Skipped"));
            break;
        case asNotRun:
            break;
        }
    }
    canvas->save();
    canvas->fillRect(cell, brush);
    if (!text.isEmpty()) {
        canvas->setPen(font);
        const QFontMetrics metrics = canvas->fontMetrics();
        const int x = cell.left() + cell.width() / 2 - metrics.horizontalAdvance(text) / 2;
        canvas->drawText(x, cell.top() + metrics.ascent(), text);
    }
    canvas->restore();
    if (progress)
        PaintProgress(canvas, rect);
}

void TFlowAction::DrawProgressBar(QPainter* canvas, const QRect& rect, const QString& fileName,
                                  int percent) const {
    QRect cell = rect.adjusted(1, 1, -1, -1);
    canvas->save();
    canvas->setPen(QPen(clGreen, 1, Qt::SolidLine));
    canvas->setBrush(Qt::NoBrush);
    canvas->drawRect(cell.adjusted(0, 0, -1, -1));
    // Rounded to the nearest, halves to even, as the filled width always was.
    const long filled = std::lrint(double(percent) * cell.width() / 100.0);
    QRect bar = cell;
    bar.setRight(cell.left() + int(filled) - 1);
    if (bar.width() > 0)
        canvas->fillRect(bar, clGreen);
    if (!fileName.isEmpty()) {
        cell.adjust(3, 0, -3, 0);
        canvas->setPen(Qt::black);
        const QFontMetrics metrics = canvas->fontMetrics();
        const QString shown = PathEllipsis(metrics, fileName, cell.width());
        canvas->drawText(cell.left(), cell.top() + 2 + metrics.ascent(), shown);
    }
    canvas->restore();
}
