// The status cell of the action trees and the progress bar.

#include "FormsTestSupport.h"
#include "flow/forms/FlowPaint.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

const QRect Cell(0, 0, 120, 18);

QImage Blank() {
    QImage image(Cell.size(), QImage::Format_RGB32);
    image.fill(Qt::blue); // a colour no status uses
    return image;
}

// Paints the action's status cell and answers the colour at a point of the box's edge, away
// from any text.
QColor PaintedColour(TFlowAction* action, QImage* out = nullptr) {
    QImage image = Blank();
    QPainter painter(&image);
    action->PaintStatus(&painter, Cell);
    painter.end();
    if (out)
        *out = image;
    return image.pixelColor(3, Cell.height() - 3);
}

struct TStatusCase {
    TActionStatus Status;
    QColor Colour;
    bool HasText;
};

class PaintStatusByStatus : public ::testing::TestWithParam<TStatusCase> {};

TEST_P(PaintStatusByStatus, PaintStatus_NotRunning_ColourAndText) {
    TFlowProject project;
    auto* action = AddAction<TFormsTestAction>(&project, "A");
    action->Reset();
    if (GetParam().Status != asNotRun) {
        // The status is set the way runs set it.
        action->SetStatus(GetParam().Status);
    }
    QImage image;
    EXPECT_EQ(PaintedColour(action, &image), GetParam().Colour);
    // The outer pixel stays: the box is one pixel inside the cell.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::blue));
    // Text pixels differ from the box colour somewhere in its middle row band.
    bool text = false;
    for (int x = 0; x < Cell.width() && !text; ++x)
        for (int y = 2; y < 14 && !text; ++y)
            text = image.pixelColor(x, y) != GetParam().Colour &&
                   image.pixelColor(x, y) != QColor(Qt::blue);
    EXPECT_EQ(text, GetParam().HasText);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PaintStatusByStatus,
    ::testing::Values(TStatusCase{asSuccess, QColor(0, 0x80, 0), true},
                      TStatusCase{asError, QColor(0xFF, 0, 0), true},
                      TStatusCase{asNotRun, QColor(Qt::white), false},
                      TStatusCase{asSkipped, QColor(0xC0, 0xC0, 0xC0), true}),
    [](const auto& info) { return "Status" + std::to_string(int(info.param.Status)); });

TEST(PaintStatus, Running_YellowAndPaintsProgress_PausedHereFuchsia) {
    TFlowProject project;
    auto* action = AddAction<TFormsTestAction>(&project, "A");
    QColor running, paused;
    QRect progressRect;
    action->OnPaintProgress = [&](QPainter*, const QRect& rect) { progressRect = rect; };
    action->Work = [&](TFormsTestAction* self) {
        running = PaintedColour(self);
        // The debugger holds the run at this action.
        project.SetDebugState(dcPaused);
        progressRect = QRect();
        paused = PaintedColour(self);
        project.SetDebugState(dcRun);
    };
    project.SetSynchronous(true);
    project.PrepareRun();
    project.Start();
    EXPECT_EQ(running, QColor(0xFF, 0xFF, 0));
    EXPECT_EQ(paused, QColor(0xFF, 0, 0xFF));
    // Progress is painted only while running, not while paused, into the whole cell.
    EXPECT_TRUE(progressRect.isNull());
}

TEST(PaintStatus, Running_ProgressGetsWholeCell) {
    TFlowProject project;
    auto* action = AddAction<TFormsTestAction>(&project, "A");
    QRect progressRect;
    action->OnPaintProgress = [&](QPainter*, const QRect& rect) { progressRect = rect; };
    action->Work = [&](TFormsTestAction* self) { PaintedColour(self); };
    project.SetSynchronous(true);
    project.PrepareRun();
    project.Start();
    EXPECT_EQ(progressRect, Cell);
}

// Filled width = round(percent x inner width / 100), halves to even.
struct TBarCase {
    int CellWidth;
    int Percent;
    int Filled;
};

class DrawProgressBarFill : public ::testing::TestWithParam<TBarCase> {};

TEST_P(DrawProgressBarFill, DrawProgressBar_FillsRoundedWidth) {
    const TBarCase c = GetParam();
    TFormsTestAction action;
    QImage image(c.CellWidth, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    action.DrawProgressBar(&painter, QRect(0, 0, c.CellWidth, 10), QString(), c.Percent);
    painter.end();
    // Row 4 crosses the bar; the outline is green too, so count green pixels inside it.
    int filled = 0;
    for (int x = 2; x < c.CellWidth - 2; ++x)
        filled += image.pixelColor(x, 4) == QColor(0, 0x80, 0);
    // The inner width is CellWidth - 2; its first and last columns are the outline.
    const int expectedInside = qMax(0, qMin(c.Filled, c.CellWidth - 3) - 1);
    EXPECT_EQ(filled, expectedInside) << c.CellWidth << " " << c.Percent;
    EXPECT_EQ(image.pixelColor(0, 4), QColor(Qt::white));
}

INSTANTIATE_TEST_SUITE_P(Rounding, DrawProgressBarFill,
                         ::testing::Values(TBarCase{102, 50, 50}, TBarCase{102, 0, 0},
                                           TBarCase{12, 25, 2},  // 2.5 -> 2
                                           TBarCase{16, 25, 4},  // 3.5 -> 4
                                           TBarCase{102, 100, 100}),
                         [](const auto& info) {
                             return "W" + std::to_string(info.param.CellWidth) + "P" +
                                    std::to_string(info.param.Percent);
                         });

TEST(PathEllipsis, ShortensMiddleFoldersKeepsRootAndName) {
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    const QFontMetrics metrics = painter.fontMetrics();
    const QString path = QStringLiteral("/home/user/projects/deep/folder/report.txt");
    EXPECT_EQ(PathEllipsis(metrics, path, 10000), path);

    const int width = metrics.horizontalAdvance(QStringLiteral("/home/.../folder/report.txt"));
    EXPECT_EQ(PathEllipsis(metrics, path, width), QStringLiteral("/home/.../folder/report.txt"));
    const int narrower = metrics.horizontalAdvance(QStringLiteral("/home/.../report.txt"));
    EXPECT_EQ(PathEllipsis(metrics, path, narrower), QStringLiteral("/home/.../report.txt"));
    // Backslashes separate folders too.
    EXPECT_EQ(PathEllipsis(metrics, QStringLiteral("C:\\a\\b\\c\\file.txt"),
                           metrics.horizontalAdvance(QStringLiteral("C:\\...\\file.txt"))),
              QStringLiteral("C:\\...\\file.txt"));
    // Whatever the width, the result fits.
    for (int w : {5, 20, 40, 80})
        EXPECT_LE(metrics.horizontalAdvance(PathEllipsis(metrics, path, w)), w) << w;
}

} // namespace
