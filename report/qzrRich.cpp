/*
 * Prints rich text, from the template's lines or a dataset field, over as many pages as it needs.
 * PrepareForPrint turns the lines into a QTextDocument through a small RTF reader, or takes them
 * as plain text when that fails, and rewinds the print position. Each Print then lays the document
 * out for the canvas, draws the whole lines that fit and moves the position to the first line left
 * over. While the band may grow, HasMoreToPrint compares that position with the document's end to
 * ask for another page.
 */
#include "qzrRich.h"

#include "stream/qzClassRegistry.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Deep enough for any document a person writes; a deeper one is refused, not recursed into.
constexpr int MaxRtfDepth = 256;

// The formatting that belongs to a group: "{" saves a copy and "}" brings it back, so a change
// made inside a group ends with it. Nothing else clears skip, so a skipped destination lasts
// exactly as long as its group.
struct TRtfState {
    bool bold = false, italic = false, underline = false;
    int fontSize = 24; // half points
    int color = 0;     // index into the colour table (0: automatic)
    int font = -1;
    int skipAfterUnicode = 1;
    bool skip = false; // inside a destination that prints nothing
    enum TDest { Text, FontTable, ColorTable } dest = Text;
};

// A single pass over the bytes that writes straight into the document. Read splits the input into
// braces, characters and control words; Control changes the state, and Text sends each character
// to the font table, the colour table or the document.
class TRtfReader {
public:
    TRtfReader(const QByteArray& rtf, QTextDocument& doc) : m_in(rtf), m_cursor(&doc) {}

    // Returns an empty string on success, else the reason. On failure the document may already
    // hold the text read so far.
    QString Read() {
        if (!m_in.startsWith("{\\rtf"))
            return QStringLiteral("not RTF");
        QList<TRtfState> stack;
        TRtfState state;
        bool first = true;
        int pendingSkip = 0;
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '{') {
                if (stack.size() >= MaxRtfDepth)
                    return QStringLiteral("groups nested too deeply");
                stack.append(state);
                ++m_pos;
                continue;
            }
            if (c == '}') {
                if (stack.isEmpty())
                    return QStringLiteral("unbalanced }");
                // A last font name may lack its ";". It has to be stored before the state is
                // restored, while dest still says FontTable.
                if (state.dest == TRtfState::FontTable && !m_fontName.isEmpty())
                    EndFontName();
                state = stack.takeLast();
                ++m_pos;
                if (stack.isEmpty())
                    return QString(); // what follows the document (often NULs) is not read
                continue;
            }
            // Line breaks in the source only wrap it; paragraphs come from \par.
            if (c == '\r' || c == '\n') {
                ++m_pos;
                continue;
            }
            if (c != '\\') {
                ++m_pos;
                if (pendingSkip > 0) {
                    --pendingSkip;
                    continue;
                }
                // The cast to uchar keeps bytes above 127 from turning negative.
                Text(state, QChar(uchar(c)));
                continue;
            }
            // A control word or symbol.
            ++m_pos;
            if (m_pos >= m_in.size())
                return QStringLiteral("a backslash at the end");
            const char s = m_in[m_pos];
            if (!isalpha(uchar(s))) {
                ++m_pos;
                if (s == '\'') {
                    bool ok = false;
                    // Two hex digits: \'e9 gives 233, an e with an acute accent. The whole escape
                    // counts as one fallback character.
                    const int code = m_in.mid(m_pos, 2).toInt(&ok, 16);
                    if (!ok)
                        return QStringLiteral("a bad \\' escape");
                    m_pos += 2;
                    if (pendingSkip > 0)
                        --pendingSkip;
                    else
                        Text(state, QChar(code)); // the ANSI code page read as Latin-1
                } else if (s == '*') {
                    // Every group marked \* is left out, whatever word follows.
                    state.skip = true;
                } else if (s == '~') {
                    Text(state, QChar(0xA0));
                } else if (s == '\\' || s == '{' || s == '}') {
                    Text(state, QChar(s));
                } else if (s == '\n' || s == '\r') {
                    // A backslash before a line break means the same as \par.
                    Paragraph(state);
                }
                continue;
            }
            const qsizetype start = m_pos;
            while (m_pos < m_in.size() && isalpha(uchar(m_in[m_pos])))
                ++m_pos;
            const QByteArray word = m_in.mid(start, m_pos - start);
            bool hasParam = false;
            int param = 0;
            const qsizetype numberStart = m_pos;
            // The sign and digits together take at most ten characters. A number that doesn't fit
            // an int leaves hasParam false and param 0, as if none had been given.
            if (m_pos < m_in.size() && (m_in[m_pos] == '-' || isdigit(uchar(m_in[m_pos])))) {
                ++m_pos;
                while (m_pos < m_in.size() && isdigit(uchar(m_in[m_pos])) &&
                       m_pos - numberStart < 10)
                    ++m_pos;
                param = m_in.mid(numberStart, m_pos - numberStart).toInt(&hasParam);
            }
            // One blank ends a control word and belongs to it; a second one is text.
            if (m_pos < m_in.size() && m_in[m_pos] == ' ')
                ++m_pos;
            // The opening test also lets through longer words that begin with "rtf"; this one
            // demands the exact word, with or without a version number.
            if (first) {
                first = false;
                if (word != "rtf")
                    return QStringLiteral("not RTF");
                continue;
            }
            Control(word, hasParam, param, state, pendingSkip);
        }
        // Reached only when the input runs out before the outermost group is closed.
        return QStringLiteral("the document does not end");
    }

private:
    void Text(TRtfState& state, QChar ch) {
        if (state.skip)
            return;
        if (state.dest == TRtfState::FontTable) {
            if (ch == QLatin1Char(';'))
                EndFontName();
            else
                m_fontName += ch;
            return;
        }
        if (state.dest == TRtfState::ColorTable) {
            // Each ";" closes an entry, and one without components becomes an invalid colour.
            // "\colortbl;\red255;" gives an automatic entry 0 and red as entry 1, so \cf1 selects
            // red.
            if (ch == QLatin1Char(';')) {
                m_colors.append(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
                m_red = m_green = m_blue = 0;
                m_colorSet = false;
            }
            return;
        }
        QTextCharFormat format;
        format.setFontWeight(state.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(state.italic);
        format.setFontUnderline(state.underline);
        // Sizes are in half points: the default 24 is 12 points.
        format.setFontPointSize(qMax(1, state.fontSize) / 2.0);
        // Index 0, an unknown index and an automatic entry set no colour, which leaves the text to
        // the painter's pen.
        if (state.color > 0 && state.color < m_colors.size() && m_colors[state.color].isValid())
            format.setForeground(m_colors[state.color]);
        if (m_fonts.contains(state.font))
            format.setFontFamilies({m_fonts.value(state.font)});
        // A block opens only with its first character, so alignment words between \par and the
        // text still count, and a final \par adds no empty paragraph.
        if (!m_blockStarted)
            StartBlock();
        m_cursor.insertText(QString(ch), format);
    }

    void EndFontName() {
        m_fonts.insert(m_fontNumber, m_fontName.trimmed());
        m_fontName.clear();
    }

    void StartBlock() {
        QTextBlockFormat block;
        block.setAlignment(m_alignment);
        // A new document already has one empty block. The first paragraph reuses it; inserting
        // another would put a blank line on top.
        if (m_blocks++ == 0)
            m_cursor.setBlockFormat(block);
        else
            m_cursor.insertBlock(block);
        m_blockStarted = true;
    }

    void Paragraph(TRtfState& state) {
        if (state.skip || state.dest != TRtfState::Text)
            return;
        // A \par with no text before it still needs a block, or empty paragraphs would vanish:
        // "A\par\par B" makes three blocks.
        if (!m_blockStarted)
            StartBlock();
        m_blockStarted = false;
    }

    void Control(const QByteArray& w, bool hasParam, int p, TRtfState& state, int& pendingSkip) {
        // A switch without a number turns on, as does any number but 0: \b starts bold and \b0
        // ends it.
        const bool on = !hasParam || p != 0;
        if (w == "fonttbl")
            state.dest = TRtfState::FontTable;
        else if (w == "colortbl")
            state.dest = TRtfState::ColorTable;
        else if (w == "stylesheet" || w == "info" || w == "pict" || w == "header" ||
                 w == "footer" || w == "object" || w == "listtable" || w == "generator")
            state.skip = true;
        else if (w == "f" && state.dest == TRtfState::FontTable)
            m_fontNumber = p;
        else if (w == "f")
            state.font = p;
        else if (w == "red")
            m_red = qBound(0, p, 255), m_colorSet = true;
        else if (w == "green")
            m_green = qBound(0, p, 255), m_colorSet = true;
        else if (w == "blue")
            m_blue = qBound(0, p, 255), m_colorSet = true;
        else if (w == "b")
            state.bold = on;
        else if (w == "i")
            state.italic = on;
        else if (w == "ul")
            state.underline = on;
        else if (w == "ulnone")
            state.underline = false;
        else if (w == "fs" && hasParam)
            state.fontSize = qBound(2, p, 3276);
        else if (w == "cf")
            state.color = p;
        else if (w == "plain") {
            state.bold = state.italic = state.underline = false;
            state.fontSize = 24;
            state.color = 0;
        } else if (w == "pard")
            m_alignment = Qt::AlignLeft;
        else if (w == "ql")
            m_alignment = Qt::AlignLeft;
        else if (w == "qr")
            m_alignment = Qt::AlignRight;
        else if (w == "qc")
            m_alignment = Qt::AlignHCenter;
        else if (w == "qj")
            m_alignment = Qt::AlignJustify;
        else if (w == "par" || w == "row")
            Paragraph(state);
        else if (w == "line")
            Text(state, QChar::LineSeparator);
        else if (w == "tab" || w == "cell")
            Text(state, QLatin1Char('\t'));
        else if (w == "uc")
            state.skipAfterUnicode = qBound(0, p, 10);
        else if (w == "u" && hasParam) {
            Text(state, QChar(char16_t(p < 0 ? p + 65536 : p)));
            pendingSkip = state.skipAfterUnicode;
        }
        // Other words change nothing this reader shows.
    }

    // A reference, not a copy: the bytes must outlive the reader.
    const QByteArray& m_in;
    qsizetype m_pos = 0;
    QTextCursor m_cursor;
    QList<QColor> m_colors;
    QMap<int, QString> m_fonts;
    // The number and name of the font table entry being read; EndFontName files them under
    // m_fonts.
    int m_fontNumber = 0;
    QString m_fontName;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    // False between paragraphs, until a character or an empty \par opens the next block.
    bool m_blockStarted = false;
    int m_blocks = 0;
};

} // namespace

// Replaces the document's content; error, when given, is emptied on success.
bool ReadRtf(const QByteArray& rtf, QTextDocument& doc, QString* error) {
    doc.clear();
    TRtfReader reader(rtf, doc);
    const QString reason = reader.Read();
    if (error)
        *error = reason;
    return reason.isEmpty();
}

// ---------------------------------------------------------------- the printables

TqzrCustomRich::TqzrCustomRich(QObject* owner) : TqzrPrintable(owner), m_pen(new TqzrPen(this)) {}

// Defined here because destroying the owned document needs the complete QTextDocument type.
TqzrCustomRich::~TqzrCustomRich() = default;

void TqzrCustomRich::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(QStringLiteral("Can't read %1: %2").arg(fileName, file.errorString()));
    // Latin-1 maps each byte to one character, so PrepareForPrint's join and toLatin1 give the
    // reader the file's exact bytes.
    m_lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
}

void TqzrCustomRich::PrepareForPrint() {
    const QString text = m_lines.join(QLatin1Char('\n'));
    m_document = std::make_unique<QTextDocument>();
    m_document->setDocumentMargin(0);
    m_document->setDefaultFont(Font()->ToQFont());
    QString error;
    if (!text.startsWith(QLatin1String("{\\rtf")) || !ReadRtf(text.toLatin1(), *m_document, &error))
        m_document->setPlainText(text); // not RTF, or RTF that can't be read: as it is
    m_position = 0;
    m_progress = true;
}

// characterCount includes the final paragraph separator, hence the - 1; an empty document has
// nothing to print.
bool TqzrCustomRich::HasMoreToPrint() {
    return m_autoSizeBand && m_document && m_position < m_document->characterCount() - 1;
}

void TqzrCustomRich::Print(int ofsX, int ofsY) {
    if (!m_document)
        PrepareForPrint();
    TqzrPage* page = GetPage();
    TqzPrinter& printer = page->Printer();
    QPainter& canvas = *printer.Canvas();
    QRect r = PrintRect(ofsX, ofsY);
    // A growing band lets the text run down to the page's limit instead of the printable's own
    // height.
    if (m_autoSizeBand)
        r.setBottom(printer.MMToPixV(MaxY()) - 1);
    // The device comes first so that lines are measured in its resolution and their heights
    // compare with the rectangle's pixels. Line breaks may differ from one device to another,
    // which is why m_position counts characters, not lines.
    m_document->documentLayout()->setPaintDevice(canvas.device());
    m_document->setTextWidth(r.width());
    QAbstractTextDocumentLayout* layout = m_document->documentLayout();
    // The lines from the current position that fit in the rectangle's height, drawn line by
    // line: what does not fit is left out of the page, not merely clipped away.
    double startY = -1, endY = -1;
    int next = m_document->characterCount() - 1;
    bool stopped = false;
    canvas.save();
    canvas.setPen(Qt::black);
    for (QTextBlock block = m_document->findBlock(m_position); block.isValid() && !stopped;
         block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block);
        QTextLayout* lines = block.layout();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            // Skips the lines of a split paragraph that earlier pages hold. With the block at 100,
            // lines starting at 0, 40 and 80 and m_position 140, drawing resumes at the second.
            if (block.position() + line.textStart() < m_position)
                continue;
            const double top = box.top() + line.y();
            const double bottom = top + line.height();
            if (startY < 0)
                startY = top;
            if (bottom - startY > r.height()) {
                next = block.position() + line.textStart();
                stopped = true;
                break;
            }
            // draw adds the line's own offset within its block, so the point given is the block's
            // origin, moved up by what earlier pages took.
            line.draw(&canvas, QPointF(r.left() + box.left(), r.top() - startY + box.top()));
            endY = bottom;
        }
    }
    canvas.restore();
    // endY is still -1 when not even the first line fitted.
    m_progress = endY > startY && startY >= 0;
    m_position = stopped ? next : m_document->characterCount() - 1;
    if (stopped || !m_autoSizeBand) {
        DrawFrame(canvas, r, m_frame, *m_pen);
        return;
    }
    // Rounded up so that the frame takes in a last line ending on part of a pixel.
    const int used = m_progress ? int(std::ceil(endY - startY)) : 0;
    r.setHeight(used);
    DrawFrame(canvas, r, m_frame, *m_pen);
    TqzrCustomBand* band = GetBand();
    const int advance = printer.PixToMMV(r.top() + used) - page->YPos();
    // An advance height equal to the band's height counts as not yet set, and may shrink. After
    // that it only grows: starting at 100, advances of 60, 80 and 70 leave 80, the tallest.
    if (band->MMAdvanceHeight() == band->MMHeight() || advance > band->MMAdvanceHeight())
        band->SetMMAdvanceHeight(advance);
}

void TqzrDBRich::Prepare() {
    m_data = PrintableDataset(this, m_dataset);
}

void TqzrDBRich::PrepareForPrint() {
    if (m_data) {
        try {
            QString text;
            m_data->GetRTF(text, m_dataField);
            m_lines = text.split(QLatin1Char('\n'));
        } catch (const Exception& e) {
            // The error message is printed in place of the text.
            m_lines = QStringList{e.Message()};
        }
    }
    // Must come last, as it builds the document from the lines just set. Without a dataset these
    // are the lines already there.
    TqzrRich::PrepareForPrint();
}

void RegisterReportRichClasses() {
    RegisterClass<TqzrRich>();
    RegisterClass<TqzrDBRich>();
}
