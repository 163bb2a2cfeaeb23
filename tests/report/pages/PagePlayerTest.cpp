/*
 * Pages are recorded by drawing on a TqzMetafile with a QPainter, then played by TEMFParser onto a
 * second painter, and the result is read back. The target is either another metafile, whose
 * records can be checked to the exact number, or a picture, which is compared by pixels. A play
 * needs LoadMetaFile first, then the mapping, the text hook and the policy for unknown records,
 * then Execute. Painters are scoped so that they have ended before their target is read. Two
 * further tests take a page through a QDataStream and back, once whole and once damaged.
 */
#include "PagesTestSupport.h"

#include "core/qzInteraction.h"
#include "report/qzEMFParser.h"
#include "report/qzPrinter.h"

#include <QBuffer>
#include <QDataStream>
#include <QPainter>

#include <algorithm>

namespace {

// A bit of everything a printable draws: text, rules, shapes, a picture, a clipped and a
// rotated part.
void DrawSample(QPainter& p) {
    // Hard edges keep a pixel comparison meaningful: blended edge pixels would add small
    // differences that have nothing to do with the recording.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(PinnedFont(12));
    p.drawText(QPointF(40, 80), QStringLiteral("Invoice 2026-0042"));
    p.setPen(QPen(Qt::darkBlue, 3));
    p.drawLine(40, 100, 560, 100);
    p.setBrush(QColor(200, 40, 40));
    p.drawRect(40, 130, 120, 60);
    p.setBrush(QColor(40, 160, 40));
    p.drawEllipse(QRectF(200, 130, 100, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF({QPointF(340, 190), QPointF(400, 130), QPointF(460, 190)}));
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(QColor(255, 200, 0));
    p.drawImage(QRectF(500, 130, 80, 80), picture);
    // The clip lets through only a strip 100 wide and 20 high of a rectangle of 300 by 100, so a
    // replay that loses the clip shows far more blue. The save and restore keep the clip away from
    // the rotated text below.
    p.save();
    p.setClipRect(QRect(40, 220, 100, 20));
    p.setBrush(Qt::blue);
    p.drawRect(40, 220, 300, 100);
    p.restore();
    p.save();
    // The order matters: moving first and turning second puts the text's origin at (300, 300),
    // from where it runs down the page. Turned first, the move itself would go along the rotated
    // axes.
    p.translate(300, 300);
    p.rotate(90);
    p.setPen(Qt::black);
    p.drawText(QPointF(0, 0), QStringLiteral("Sideways"));
    p.restore();
}

// The target is kept beside its decoded records so that a test can still query it by kind.
// Pointers found by LastBefore point into records, so this object has to outlive them.
struct TPlayed {
    TqzMetafile target;
    std::vector<TqzRecord> records;
};

// Plays page onto a fresh record (the recording painter) with the given mapping.
TPlayed PlayOnto(const TqzMetafile& page, double cx, double cy, int ox, int oy,
                 TEMFParser::TOnParseText hook = nullptr) {
    // The target takes the page's own size and resolution, so any scaling seen in the result comes
    // from cx and cy alone.
    TPlayed out{TqzMetafile(page.Size(), page.DpiX(), page.DpiY()), {}};
    {
        // The player is declared after the painter it draws with and so goes first, and both are
        // gone before the records are read below.
        QPainter painter(&out.target);
        TEMFParser player(&painter);
        player.LoadMetaFile(page);
        player.ConverterX = cx;
        player.ConverterY = cy;
        player.OffsetX = ox;
        player.OffsetY = oy;
        // With the default argument this stays an empty function, which means the text is played
        // as it was recorded.
        player.OnParseText = std::move(hook);
        player.Execute();
    }
    out.records = Records(out.target);
    return out;
}

// The last state record of a kind before the first drawing record of another kind.
template <class Pred>
const TqzRecord* LastBefore(const std::vector<TqzRecord>& records, TqzRecordKind state,
                            Pred isDrawing) {
    // Points into the caller's vector, and stays null if no such state came before the drawing.
    const TqzRecord* found = nullptr;
    for (const TqzRecord& r : records) {
        // Tested before the state, so that the search ends at the drawing. For Pen, Lines, Pen the
        // result is the first pen, the one the lines were drawn with.
        if (isDrawing(r))
            return found;
        if (r.kind == quint8(state))
            found = &r;
    }
    // Reached when nothing matched isDrawing: the last state of the whole list is returned, so a
    // caller has to check separately that the drawing exists.
    return found;
}

} // namespace

// Execute without a LoadMetaFile before it has to raise an error instead of silently drawing
// nothing.
TEST(PagePlayer, Execute_NothingLoaded_Raises) {
    TqzMetafile target;
    QPainter painter(&target);
    TEMFParser player(&painter);
    try {
        player.Execute();
        // FAIL leaves the test by a return, not by an exception, so the catch below does not
        // swallow it.
        FAIL() << "no error";
    } catch (const EMetafileError& e) {
        EXPECT_EQ(e.Message(), "Metafile not loaded");
    }
}

TEST(PagePlayer, Execute_EmptyPage_DrawsNothing) {
    TqzMetafile page(QSize(100, 100), PageDpi, PageDpi);
    const TPlayed played = PlayOnto(page, 2, 2, 5, 5);
    // This relies on the order of TqzRecordKind: kinds below Path pass as mere state, Path and
    // those after it count as drawing. State records are allowed even for an empty page.
    for (const TqzRecord& r : played.records)
        EXPECT_LT(r.kind, quint8(TqzRecordKind::Path)) << RecordKindName(r.kind).toStdString();
}

// Where a line, a pen and a font of the page land for a table of mappings.
TEST(PagePlayer, Mapping_ScalesCoordinatesPensAndFonts) {
    struct TCase {
        double cx, cy;
        int ox, oy;
        double penWidth;    // recorded
        double x, y;        // recorded end point of the line
        QPointF expected;   // where it lands
        double expectedPen; // device width; 0 = a one-pixel (cosmetic) pen
    };
    // The offset is added after scaling. In the second row (5, 7) becomes (5 x 2 - 10, 7 x 2) =
    // (0, 14) and the pen 3 x 2 = 6. In the last row (100, 50) becomes (32 + 12, 16 + 8) = (44,
    // 24) and the pen 10 x 0.32 = 3.2. The fourth row has unequal factors and shows that the pen
    // follows cx: it stays 2, not 3. A pen of width 1 becomes cosmetic instead of growing to 2.
    const TCase cases[] = {
        {1, 1, 0, 0, 3, 5, 7, QPointF(5, 7), 3},
        {2, 2, -10, 0, 3, 5, 7, QPointF(0, 14), 6},
        {2, 2, -10, 0, 1, 5, 7, QPointF(0, 14), 0},
        {1, 1.5, 0, -10, 2, 4, 20, QPointF(4, 20), 2}, // 20 x 1.5 - 10
        {0.32, 0.32, 12, 8, 10, 100, 50, QPointF(44, 24), 3.2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy << " +" << c.ox << "," << c.oy);
        TqzMetafile page(QSize(1000, 1000), PageDpi, PageDpi);
        {
            QPainter p(&page);
            p.setPen(QPen(Qt::red, c.penWidth));
            p.setFont(PinnedFont(10));
            p.drawLine(QPointF(0, 0), QPointF(c.x, c.y));
            p.drawText(QPointF(0, 0), QStringLiteral("A"));
        }
        const TPlayed played = PlayOnto(page, c.cx, c.cy, c.ox, c.oy);
        const auto isLines = [](const TqzRecord& r) {
            return r.kind == quint8(TqzRecordKind::Lines);
        };
        // The recorded coordinates and widths mean little alone. They have to be seen through the
        // transform in force when the line was drawn, so both states are looked up from that
        // point.
        const TqzRecord* transform = LastBefore(played.records, TqzRecordKind::Transform, isLines);
        const TqzRecord* pen = LastBefore(played.records, TqzRecordKind::Pen, isLines);
        ASSERT_TRUE(transform && pen);
        const auto lines = RecordsOf(played.target, TqzRecordKind::Lines);
        ASSERT_EQ(lines.size(), 1u);
        const QPointF end = transform->transform.map(lines[0].lines[0].p2());
        const QPointF expected = c.expected;
        EXPECT_NEAR(end.x(), expected.x(), 1e-9);
        EXPECT_NEAR(end.y(), expected.y(), 1e-9);
        EXPECT_EQ(pen->pen.color(), QColor(Qt::red));
        // A cosmetic pen ignores the transform, so its width must not be multiplied by the scale
        // as in the other branch.
        if (c.expectedPen == 0) {
            EXPECT_TRUE(pen->pen.isCosmetic());
        } else {
            EXPECT_FALSE(pen->pen.isCosmetic());
            EXPECT_NEAR(pen->pen.widthF() * transform->transform.m11(), c.expectedPen, 1e-9);
        }
        // The text keeps its size relative to the page: 10 points at the page's resolution,
        // scaled as the coordinates are.
        const auto texts = RecordsOf(played.target, TqzRecordKind::Text);
        ASSERT_EQ(texts.size(), 1u);
        // The text is drawn after the line and may have a transform of its own, so the search runs
        // again, up to the first text record.
        const TqzRecord* textTransform = nullptr;
        for (const TqzRecord& r : played.records) {
            if (r.kind == quint8(TqzRecordKind::Transform))
                textTransform = &r;
            if (r.kind == quint8(TqzRecordKind::Text))
                break;
        }
        ASSERT_TRUE(textTransform);
        // Text height follows the vertical factor, hence m22. Ten points at 300 dpi are 41.67
        // pixels, and 62.5 with a cy of 1.5.
        const double pixels =
            texts[0].font.pointSizeF() * PageDpi / 72 * textTransform->transform.m22();
        EXPECT_NEAR(pixels, 10.0 * PageDpi / 72 * c.cy, 1e-6);
    }
}

TEST(PagePlayer, FontsScale_WhenPlayedAtAnotherResolution) {
    TqzMetafile page(QSize(2480, 3508), PageDpi, PageDpi);
    {
        QPainter p(&page);
        p.setFont(PinnedFont(10));
        p.drawText(QPointF(100, 100), QStringLiteral("Size"));
    }
    // A 96 dpi picture of the page: ten points stay ten points on it.
    TqzMetafile screen(QSize(794, 1123), ScreenDpi, ScreenDpi);
    {
        QPainter painter(&screen);
        TEMFParser player(&painter);
        player.LoadMetaFile(page);
        // With a page of 300 dpi the factor is 0.32, which takes 2480 x 3508 to 793.6 x 1122.6,
        // the size of the screen picture after rounding.
        player.ConverterX = player.ConverterY = double(ScreenDpi) / PageDpi;
        player.Execute();
    }
    const TqzRecord* transform = nullptr;
    const TqzRecord* text = nullptr;
    // Held in a named vector because transform and text point into it after the loop.
    const std::vector<TqzRecord> records = Records(screen);
    for (const TqzRecord& r : records) {
        if (r.kind == quint8(TqzRecordKind::Transform))
            transform = &r;
        if (r.kind == quint8(TqzRecordKind::Text)) {
            text = &r;
            // Stopping here leaves transform at the last one before the text, and a later one
            // cannot replace it.
            break;
        }
    }
    ASSERT_TRUE(transform && text);
    // Ten points are already 13.33 pixels at 96 dpi. If the factor of 0.32 were applied on top of
    // the point size, the text would shrink to 4.27 pixels.
    const double pixels = text->font.pointSizeF() * ScreenDpi / 72 * transform->transform.m22();
    EXPECT_NEAR(pixels, 10.0 * ScreenDpi / 72, 1e-6);
}

TEST(PagePlayer, TextHook_SeesEveryRun_PageCountOnlyAsWholeRun) {
    struct TCase {
        QString drawn;
        QString expected;
    };
    // The mark is replaced only if it is the whole run, letter case and blanks included. Inside a
    // longer text, in lower case or after a leading blank it stays as drawn.
    const TCase cases[] = {
        {"[PageCount]", "12"},
        {"Page 3 of [PageCount]", "Page 3 of [PageCount]"},
        {"[pagecount]", "[pagecount]"},
        {" [PageCount]", " [PageCount]"},
        {"Total", "Total"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.drawn.toStdString());
        TqzMetafile page(QSize(600, 600), PageDpi, PageDpi);
        {
            QPainter p(&page);
            p.setFont(PinnedFont());
            p.drawText(QPointF(10, 50), c.drawn);
        }
        QStringList seen;
        // The run is noted before it is changed, so seen holds what the page recorded while the
        // target holds what the hook made of it.
        const TPlayed played = PlayOnto(page, 1, 1, 0, 0, [&](TEMFParser*, QString& text) {
            seen << text;
            SubstitutePageCount(text, 12);
        });
        // Comparing the whole list also proves that the hook ran exactly once for the run.
        EXPECT_EQ(seen, QStringList{c.drawn});
        EXPECT_EQ(Texts(played.target), QStringList{c.expected});
    }
}

TEST(PagePlayer, TextHook_EmptiedRun_DrawsNothing) {
    TqzMetafile page(QSize(600, 600), PageDpi, PageDpi);
    {
        QPainter p(&page);
        p.setFont(PinnedFont());
        p.drawText(QPointF(10, 50), QStringLiteral("gone"));
    }
    // The hook edits the run in place. Clearing it has to leave no text at all, which differs from
    // a list with one empty string.
    const TPlayed played =
        PlayOnto(page, 1, 1, 0, 0, [](TEMFParser*, QString& text) { text.clear(); });
    EXPECT_TRUE(Texts(played.target).isEmpty());
}

// The null pen and brush hide outlines and fills on the canvas, as they did on the page.
TEST(PagePlayer, NullPenAndBrush_CarryOver) {
    TqzMetafile page(QSize(200, 100), PageDpi, PageDpi);
    {
        QPainter p(&page);
        p.setPen(QPen(Qt::red, 3));
        p.setBrush(Qt::blue);
        p.drawRect(10, 10, 50, 50);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(110, 10, 50, 50);
    }
    // Twice the page's size, to match the factor of 2 below. The first rectangle lands at 20 to
    // 120 in the left half, the second at 220 to 320 in the right half, so each half can be judged
    // alone.
    QImage image = WhiteImage(QSize(400, 200), PageDpi);
    {
        QPainter p(&image);
        p.setPen(Qt::green); // the canvas's own state does not leak into the page
        p.setBrush(Qt::green);
        TEMFParser player(&p);
        player.LoadMetaFile(page);
        player.ConverterX = player.ConverterY = 2;
        player.Execute();
    }
    // The filled rectangle covers 100 x 100 of 200 x 200 pixels, about a quarter, so a tenth is
    // passed with room to spare. The other half has to stay untouched to the last pixel.
    EXPECT_GT(InkShare(image.copy(0, 0, 200, 200)), 0.1);
    EXPECT_EQ(InkShare(image.copy(200, 0, 200, 200)), 0);
}

namespace {
// Collects messages in a list instead of showing them, each as "kind|caption|text", so that a test
// can compare them as plain strings.
class TCapturingInteraction : public TConsoleInteraction {
public:
    void ShowMessage(TDialogKind kind, const QString& caption, const QString& text) override {
        // Caption and text go in with one arg call, so a place marker inside the caption is not
        // filled by the text.
        shown << QStringLiteral("%1|%2|%3").arg(int(kind)).arg(caption, text);
    }
    QStringList shown;
};
} // namespace

// A record of a kind this player does not know: an error, a warning, or passed over.
TEST(PagePlayer, UnknownRecord_FollowsNotImplementedPolicy) {
    TqzMetafile page(QSize(200, 200), PageDpi, PageDpi);
    // Appended before the rectangle is drawn, so whether the rectangle turns up tells if the play
    // went on past the unknown record.
    page.Append(TqzRecordKind(200), QByteArray("future"));
    {
        QPainter p(&page);
        p.drawRect(10, 10, 20, 20);
    }
    for (TNotImplementedAction action : {niaException, niaMessage, niaNone}) {
        SCOPED_TRACE(int(action));
        auto capture = std::make_unique<TCapturingInteraction>();
        // SetInteraction takes the ownership, so this plain pointer is the only way back to the
        // captured messages. It holds until the old interaction is put back.
        TCapturingInteraction* seen = capture.get();
        auto old = SetInteraction(std::move(capture));
        TqzMetafile target(page.Size(), PageDpi, PageDpi);
        QString error;
        {
            QPainter painter(&target);
            TEMFParser player(&painter);
            player.LoadMetaFile(page);
            player.NotImplementedAction = action;
            try {
                player.Execute();
            } catch (const EMetafileError& e) {
                error = e.Message();
            }
        }
        const bool drewRect = !RecordsOf(target, TqzRecordKind::Rects).empty();
        // Copied out first, because putting the old interaction back ends the life of the object
        // seen points to.
        const QStringList shown = seen->shown;
        SetInteraction(std::move(old));
        // An exception stops the play at the unknown record, so the rectangle behind it is
        // missing. The other two policies go on and differ only in the message.
        if (action == niaException) {
            EXPECT_EQ(error, "Not implemented: Record200");
            EXPECT_FALSE(drewRect);
        } else {
            EXPECT_TRUE(error.isEmpty());
            EXPECT_TRUE(drewRect);
        }
        EXPECT_EQ(shown, action == niaMessage
                             ? QStringList{QStringLiteral("2|Warning|Not implemented: Record200")}
                             : QStringList{});
    }
}

TEST(PageRecord, SaveAndLoad_GiveTheSamePage) {
    TqzMetafile page(QSize(640, 480), PageDpi, PageDpi);
    {
        QPainter p(&page);
        DrawSample(p);
    }
    QByteArray bytes;
    {
        // The inner scope closes the stream before bytes is read.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        page.Save(out);
    }
    TqzMetafile loaded;
    QDataStream in(bytes);
    ASSERT_TRUE(loaded.Load(in));
    EXPECT_EQ(loaded.Size(), page.Size());
    EXPECT_EQ(loaded.DpiX(), PageDpi);
    EXPECT_EQ(loaded.RecordCount(), page.RecordCount());
    // The record bytes themselves have to match, which is stricter than two pages that merely look
    // alike.
    EXPECT_EQ(loaded.Data(), page.Data());
}

TEST(PageRecord, Load_DamagedData_IsRefused) {
    TqzMetafile page(QSize(64, 48), PageDpi, PageDpi);
    {
        QPainter p(&page);
        p.drawLine(0, 0, 10, 10);
    }
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        page.Save(out);
    }
    // An empty stream, foreign bytes, a page cut after 10 bytes, and one that lacks only its last
    // 3 bytes and so looks right until near the end.
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("QZPG-nope"), bytes.left(10), bytes.left(bytes.size() - 3)}) {
        TqzMetafile loaded;
        QDataStream in(bad);
        EXPECT_FALSE(loaded.Load(in));
        // A failed load has to leave the page empty, so a caller never holds half of the records.
        EXPECT_TRUE(loaded.IsEmpty());
    }
}

TEST(PagePlayer, DamagedRecord_RaisesAndLeavesTheCanvas) {
    TqzMetafile page(QSize(64, 48), PageDpi, PageDpi);
    {
        QPainter p(&page);
        p.drawLine(0, 0, 10, 10);
    }
    page.Append(TqzRecordKind::Lines, QByteArray("\x05", 1)); // a count without the lines
    TqzMetafile target(page.Size(), PageDpi, PageDpi);
    // Unlike in the other tests the painter lives on after Execute, since its state is what gets
    // checked.
    QPainter painter(&target);
    painter.setPen(Qt::green);
    TEMFParser player(&painter);
    player.LoadMetaFile(page);
    EXPECT_THROW(player.Execute(), EMetafileError);
    // The player has to give the painter its own state back on the way out through an error too.
    EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
}

// A record whose count claims more items than its bytes hold, or a path element no path can
// have, is a damaged record: refused before anything is allocated for the claim.
TEST(PagePlayer, RecordClaimingMoreThanItHolds_IsRefusedWithoutAllocating) {
    // Writes one record's raw bytes, so that a record can be made which no painter would produce.
    auto payload = [](auto write) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Qt's layout of pens, brushes and fonts depends on the stream version. It is pinned so
        // that a record is refused for its planted fault and not for a differing layout.
        out.setVersion(QDataStream::Qt_6_4);
        write(out);
        return bytes;
    };
    // A count has to be held against the bytes left without wrapping: 2^30 points of 16 bytes are
    // 2^34 bytes, which is 0 in 32 bits. Taken at its word, a count of 2^31-1 would ask for
    // gigabytes on the strength of four bytes.
    const struct {
        const char* Name;
        TqzRecordKind Kind;
        QByteArray Payload;
    } cases[] = {
        {"path of 2^31-1 elements", TqzRecordKind::Path,
         payload([](QDataStream& s) { s << qint32(0x7FFFFFFF); })},
        {"clip path of 2^31-1 elements", TqzRecordKind::ClipPath,
         payload([](QDataStream& s) { s << qint32(Qt::ReplaceClip) << qint32(0x7FFFFFFF); })},
        {"points of 2^32-16 items", TqzRecordKind::Points,
         payload([](QDataStream& s) { s << quint32(0xFFFFFFF0); })},
        {"polygon of 2^30 points", TqzRecordKind::Polygon,
         payload([](QDataStream& s) { s << qint32(0) << quint32(0x40000000) << 1.0 << 2.0; })},
        {"pen with a dash pattern of 2^31-1 lengths", TqzRecordKind::Pen,
         payload([](QDataStream& s) {
             // Style, cosmetic flag, width, brush and miter limit are well formed, so only the
             // dash count is wrong.
             s << quint16(Qt::CustomDashLine) << false << 1.0 << QBrush(Qt::red) << 2.0
               << quint32(0x7FFFFFFF);
         })},
        {"gradient of 2^31-1 stops", TqzRecordKind::Brush, payload([](QDataStream& s) {
             // A valid style, colour, gradient type, spread, coordinate mode and interpolation
             // mode lead up to the count of stops.
             s << quint8(Qt::LinearGradientPattern) << QColor(Qt::red) << qint32(0) << 0 << 0 << 0
               << quint32(0x7FFFFFFF);
         })},
        {"font of 2^32-1 families", TqzRecordKind::TextFont, payload([](QDataStream& s) {
             s << QStringLiteral("Sans") << QString();
             // Zero bytes fill the space between the two strings and the family count, so that the
             // reader gets as far as the count.
             s.writeRawData(QByteArray(31, '\0').constData(), 31);
             s << quint32(0xFFFFFFFF);
         })},
        {"font whose family has an odd length", TqzRecordKind::Font, payload([](QDataStream& s) {
             // A streamed QString gives its length in bytes, two per UTF-16 unit, so 1 is
             // impossible. The 64 bytes behind it make sure that the record does not fail merely
             // for running short.
             s << quint32(1);
             s.writeRawData(QByteArray(64, '\0').constData(), 64);
         })},
        {"picture part that is not finite", TqzRecordKind::Image, payload([](QDataStream& s) {
             // Only the height of the second rectangle is wrong. NaN compares false with
             // everything, so a plain range check can let it through.
             s << QRectF(0, 0, 8, 8) << QRectF(0, 0, 4, qQNaN())
               << QImage(4, 4, QImage::Format_RGB32);
         })},
        {"path element of no kind", TqzRecordKind::Path,
         payload([](QDataStream& s) { s << qint32(1) << qint32(7) << 1.0 << 2.0 << 0 << 0; })},
        {"curve without its control points", TqzRecordKind::Path, payload([](QDataStream& s) {
             // A curve element (2) has to be followed by two data elements in a QPainterPath. Here
             // the path ends right after it.
             s << qint32(2) << qint32(0) << 0.0 << 0.0 << qint32(2) << 5.0 << 5.0 << 0 << 0;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TqzMetafile page(QSize(64, 48), PageDpi, PageDpi);
        // The only record of the page, hence "record 1" in the message: records are counted from 1
        // there.
        page.Append(c.Kind, c.Payload);
        TqzMetafile target(page.Size(), PageDpi, PageDpi);
        QPainter painter(&target);
        TEMFParser player(&painter);
        player.LoadMetaFile(page);
        try {
            player.Execute();
            // Unlike FAIL this does not return, so the remaining cases still run.
            ADD_FAILURE() << "played";
        } catch (const EMetafileError& e) {
            EXPECT_EQ(e.Message(), "Damaged page record (record 1)");
        }
    }
    // What the recording writes still plays: paths with curves, clips and polygons, dashed and
    // gradient pens, gradient and picture brushes, a font of several families.
    TqzMetafile page(QSize(200, 200), PageDpi, PageDpi);
    // One pen carries both a gradient and a dash pattern, and the check further down wants the two
    // together in a single played pen.
    QPen dashed(QBrush(QRadialGradient(5, 5, 20)), 3);
    dashed.setDashPattern({1, 2, 3, 4});
    QLinearGradient linear(0, 0, 50, 50);
    linear.setColorAt(0, Qt::red);
    linear.setColorAt(1, Qt::blue);
    QImage texture(4, 4, QImage::Format_RGB32);
    texture.fill(Qt::green);
    QFont font = PinnedFont(10);
    font.setFamilies({font.family(), QStringLiteral("DejaVu Sans")});
    {
        QPainter p(&page);
        p.setPen(dashed);
        p.setBrush(linear);
        p.drawRect(1, 1, 30, 30);
        p.setBrush(QBrush(QConicalGradient(5, 5, 30)));
        p.drawRect(2, 2, 30, 30);
        p.setBrush(QBrush(texture));
        p.drawRect(3, 3, 30, 30);
        p.setFont(font);
        p.drawText(QPointF(10, 50), QStringLiteral("Text"));
        QPainterPath path;
        path.moveTo(10, 10);
        path.cubicTo(20, 0, 40, 60, 80, 10);
        path.lineTo(90, 90);
        path.setFillRule(Qt::WindingFill);
        p.setClipPath(path);
        p.drawPath(path);
        p.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(50, 1), QPointF(25, 40)}));
        p.drawPoints(QPolygonF({QPointF(3, 3), QPointF(4, 4)}));
    }
    const TPlayed played = PlayOnto(page, 1, 1, 0, 0);
    const std::vector<TqzRecord> paths = RecordsOf(played.target, TqzRecordKind::Path);
    ASSERT_FALSE(paths.empty());
    // One element for moveTo, three for cubicTo and one for lineTo make five.
    EXPECT_EQ(paths.front().path.elementCount(), 5);
    EXPECT_EQ(paths.front().path.fillRule(), Qt::WindingFill);
    EXPECT_FALSE(RecordsOf(played.target, TqzRecordKind::ClipPath).empty());
    EXPECT_FALSE(RecordsOf(played.target, TqzRecordKind::Polygon).empty());
    const std::vector<TqzRecord> pens = RecordsOf(played.target, TqzRecordKind::Pen);
    EXPECT_TRUE(std::any_of(pens.begin(), pens.end(), [](const TqzRecord& r) {
        return r.pen.dashPattern() == QList<qreal>({1, 2, 3, 4}) && r.pen.brush().gradient();
    }));
    // Styles are collected and searched one by one, because the play may set further brushes
    // besides the three looked for.
    std::vector<Qt::BrushStyle> brushes;
    for (const TqzRecord& r : RecordsOf(played.target, TqzRecordKind::Brush))
        brushes.push_back(r.brush.style());
    for (Qt::BrushStyle style :
         {Qt::LinearGradientPattern, Qt::ConicalGradientPattern, Qt::TexturePattern})
        EXPECT_NE(std::find(brushes.begin(), brushes.end(), style), brushes.end()) << style;
    const std::vector<TqzRecord> texts = RecordsOf(played.target, TqzRecordKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    // The full list has to survive, not just the first family, or the fallback font would be lost.
    EXPECT_EQ(texts.front().font.families(), font.families());
}

// A page recorded and played back looks like the same drawing made straight on a picture.
TEST(PagePlayer, Replay_MatchesDirectDrawing) {
    REQUIRE_LIBERATION();
    const QSize size(640, 400);
    QImage direct = WhiteImage(size, PageDpi);
    {
        QPainter p(&direct);
        DrawSample(p);
    }
    TqzMetafile page(size, PageDpi, PageDpi);
    {
        QPainter p(&page);
        DrawSample(p);
    }
    QImage replayed = WhiteImage(size, PageDpi);
    {
        QPainter p(&replayed);
        TEMFParser player(&p);
        player.LoadMetaFile(page);
        player.Execute();
    }
    // Guards the comparison below: two blank pictures would match perfectly.
    EXPECT_GT(InkShare(direct), 0.05);
    // Of 640 x 400 = 256,000 pixels, fewer than 256 may differ by more than the tolerance.
    EXPECT_LT(DifferingShare(direct, replayed, 8), 0.001);

    // Twice the size, half a page to the left: the same picture, scaled and shifted.
    QImage big = WhiteImage(size * 2, PageDpi);
    {
        QPainter p(&big);
        TEMFParser player(&p);
        player.LoadMetaFile(page);
        player.ConverterX = player.ConverterY = 2;
        player.Execute();
    }
    // Shrinking blends neighbouring pixels, so edges turn soft where the direct drawing has hard
    // ones. That is why this comparison allows a much larger difference per pixel and up to 3
    // percent of the pixels.
    const QImage shrunk = big.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(DifferingShare(direct, shrunk, 96), 0.03);
}
