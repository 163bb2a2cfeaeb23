#pragma once

// The project script's editor: a plain text editor with Pascal colouring and a gutter that
// shows the debugger's marks: a breakpoint, the line the script stands at, and a small mark
// on every other line that holds text. Breakpoints are kept by line number (1-based).

#include <QPlainTextEdit>
#include <QSet>

class TPascalHighlighter;

class TScriptEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    // The gutter pictures: 0 a line with text, 1 the current line, 2 the current line with a
    // breakpoint, 3 a breakpoint.
    enum TMark {
        mkLine = 0,
        mkCurrent = 1,
        mkCurrentBreakpoint = 2,
        mkBreakpoint = 3,
        mkNone = -1
    };

    explicit TScriptEditor(QWidget* parent = nullptr);

    void SetScriptText(const QString& text);
    QStringList ScriptLines() const;

    void ToggleBreakpoint(int line);
    bool HasBreakpoint(int line) const { return m_breakpoints.contains(line); }
    QList<int> Breakpoints() const;
    void ClearBreakpoints();
    // The line the script debugger stands at (0: none).
    void SetExecutionLine(int line);
    int ExecutionLine() const { return m_executionLine; }
    TMark MarkOf(int line) const;

    // Scrolls so that the line shows away from the edges: when it is above the second
    // visible line or below the second-last one, it becomes the middle line.
    void BringLineIntoView(int line);
    int TopLine() const;
    int VisibleLines() const;
    // The word at the caret (letters, digits and "_").
    QString WordAtCursor() const;

    int GutterWidth() const { return 28; }
    QWidget* Gutter() const { return m_gutter; }
    void PaintGutter(QPaintEvent* event);

Q_SIGNALS:
    void GutterClicked(int line);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_gutter;
    TPascalHighlighter* m_highlighter;
    QSet<int> m_breakpoints;
    int m_executionLine = 0;
};
