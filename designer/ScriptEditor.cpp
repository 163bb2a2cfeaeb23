/*
 * Keeps a Pascal script editable and paints a strip at its left edge that marks the lines holding
 * text. The breakpoint numbers and the execution line are kept in the editor; the methods that
 * change them ask the strip to repaint, and PaintGutter then works out each picture afresh through
 * MarkOf. A click on the strip comes out as GutterClicked with a 1-based line number and changes
 * no breakpoint by itself, so a receiver has to call ToggleBreakpoint.
 */
#include "ScriptEditor.h"

#include "PascalHighlighter.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace {

class TGutter : public QWidget {
public:
    explicit TGutter(TScriptEditor* editor) : QWidget(editor), m_editor(editor) {}
    QSize sizeHint() const override { return {m_editor->GutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { m_editor->PaintGutter(event); }
    void mousePressEvent(QMouseEvent* event) override {
        // The gutter and the viewport start at the same height, so the click's y serves as a
        // viewport coordinate; x is 0 because only the line matters.
        const QTextCursor at = m_editor->cursorForPosition(QPoint(0, event->pos().y()));
        Q_EMIT m_editor->GutterClicked(at.blockNumber() + 1);
    }

private:
    TScriptEditor* m_editor;
};

} // namespace

TScriptEditor::TScriptEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    m_gutter = new TGutter(this);
    m_highlighter = new TPascalHighlighter(document());
    // The margin keeps the text clear of the strip that resizeEvent lays the gutter over.
    setViewportMargins(GutterWidth(), 0, 0, 0);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        // A non-zero dy means the text scrolled: the gutter shifts its pixels along with it.
        // Otherwise the changed rows are repainted over the full gutter width.
        if (dy)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
    // Lines inserted or deleted move the marks: repaint them all.
    connect(this, &QPlainTextEdit::blockCountChanged, m_gutter, qOverload<>(&QWidget::update));
}

void TScriptEditor::SetScriptText(const QString& text) {
    setPlainText(text);
    document()->setModified(false);
}

QStringList TScriptEditor::ScriptLines() const {
    const QString text = toPlainText();
    // Splitting an empty text would give one empty line, not an empty list.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TScriptEditor::ToggleBreakpoint(int line) {
    // remove answers false when the line held no breakpoint, which is the case for adding one.
    if (!m_breakpoints.remove(line))
        m_breakpoints.insert(line);
    m_gutter->update();
}

QList<int> TScriptEditor::Breakpoints() const {
    QList<int> lines(m_breakpoints.begin(), m_breakpoints.end());
    // QSet keeps no order, so callers get the lines sorted here.
    std::sort(lines.begin(), lines.end());
    return lines;
}

void TScriptEditor::ClearBreakpoints() {
    m_breakpoints.clear();
    m_executionLine = 0;
    m_gutter->update();
}

void TScriptEditor::SetExecutionLine(int line) {
    m_executionLine = line;
    // A line of 0 takes the mark away and leaves the caret alone. Blocks count from 0, lines from
    // 1.
    if (line > 0) {
        QTextCursor cursor(document()->findBlockByNumber(line - 1));
        setTextCursor(cursor);
    }
    m_gutter->update();
}

TScriptEditor::TMark TScriptEditor::MarkOf(int line) const {
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    // A blank line, or a number past the end, gets no mark even when it is in the breakpoint set.
    if (!block.isValid() || block.text().trimmed().isEmpty())
        return mkNone;
    const bool breakpoint = m_breakpoints.contains(line);
    if (m_executionLine > 0 && line == m_executionLine)
        return breakpoint ? mkCurrentBreakpoint : mkCurrent;
    return breakpoint ? mkBreakpoint : mkLine;
}

int TScriptEditor::TopLine() const {
    return firstVisibleBlock().blockNumber() + 1;
}

int TScriptEditor::VisibleLines() const {
    const int height = qMax(1, fontMetrics().lineSpacing());
    return qMax(1, viewport()->height() / height);
}

void TScriptEditor::BringLineIntoView(int line) {
    const int top = TopLine();
    const int visible = VisibleLines();
    if (line < top + 2 || line > top + visible - 2)
        verticalScrollBar()->setValue(qMax(0, line - visible / 2 - 1));
}

QString TScriptEditor::WordAtCursor() const {
    QTextCursor cursor = textCursor();
    const QString text = cursor.block().text();
    int start = cursor.positionInBlock();
    int end = start;
    auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    // In "a+Foo_1" with the caret at 4, start walks back to 2 and end runs on to 7, giving
    // "Foo_1".
    while (start > 0 && isWord(text.at(start - 1)))
        --start;
    while (end < text.size() && isWord(text.at(end)))
        ++end;
    return text.mid(start, end - start);
}

void TScriptEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_gutter->setGeometry(area.left(), area.top(), GutterWidth(), area.height());
}

void TScriptEditor::PaintGutter(QPaintEvent* event) {
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), QColor(0xC0, 0xC0, 0xC0));
    painter.setRenderHint(QPainter::Antialiasing);
    QTextBlock block = firstVisibleBlock();
    // Only the first block's position is looked up, moved by the scroll offset; the later ones
    // follow by adding up heights.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        const int line = block.blockNumber() + 1;
        const TMark mark = MarkOf(line);
        const int cx = 14;
        const int cy = top + height / 2;
        switch (mark) {
        case mkLine:
            painter.fillRect(cx - 1, cy - 1, 3, 3, QColor(0x40, 0x40, 0x40));
            break;
        case mkBreakpoint:
        case mkCurrentBreakpoint:
            painter.setBrush(Qt::red);
            painter.setPen(Qt::darkRed);
            painter.drawEllipse(QPoint(cx, cy), 5, 5);
            if (mark == mkBreakpoint)
                break;
            // The arrow is drawn over the red disc, so a current line with a breakpoint shows
            // both.
            [[fallthrough]];
        case mkCurrent: {
            painter.setBrush(Qt::green);
            painter.setPen(Qt::darkGreen);
            const QPolygon arrow(
                {QPoint(cx - 4, cy - 4), QPoint(cx + 4, cy), QPoint(cx - 4, cy + 4)});
            painter.drawPolygon(arrow);
            break;
        }
        case mkNone:
            break;
        }
        block = block.next();
        top += height;
    }
}
