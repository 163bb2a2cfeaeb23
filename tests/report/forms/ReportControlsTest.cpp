// The report library's small controls and its progress window, offscreen.

#include "core/qzIniUtils.h"
#include "report/forms/FRirar.h"
#include "report/forms/qzCtrls.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------- progress window

struct TInstalledRirar {
    // Installs the dialog for one test and empties the factory again in the destructor, which also
    // runs when a failed ASSERT leaves the test early. Declare it before creating the progress
    // object.
    TInstalledRirar() { InstallRirarDialog(); }
    ~TInstalledRirar() { SetRirarFactory({}); }
};

// Finds the dialog that belongs to a progress object by searching the application's top-level
// widgets. That list includes hidden windows, so a dialog that is not shown yet is found as well.
// The result is null when none matches, and the dialog is not owned by the caller.
TRirarDialog* WindowOf(TRirarProgress* progress) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TRirarDialog*>(w); d && d->Progress() == progress)
            return d;
    return nullptr;
}

// Covers the dialog from creation to destruction, including how calls on the progress object reach
// the labels and bars.
TEST(RirarDialog, ScriptsDialog_ShowsAtOnceWithOneBar) {
    TInstalledRirar installed;
    std::unique_ptr<TRirarProgress> progress(CreateRirarProgress());
    TRirarDialog* dialog = WindowOf(progress.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Rirar...");
    EXPECT_TRUE(dialog->ProgressBar2->isHidden());
    // Hiding the second bar takes 32 pixels off the panel, 121 - 32 = 89. That equals the distance
    // between the two bars in the test without labels, 43 - 11.
    EXPECT_EQ(dialog->Panel1->height(), 121 - 32);
    EXPECT_EQ(progress->AutoProcessMessages, 300u);
    // Label and bar indexes start at zero: index 1 is Label2, and index 0 is ProgressBar1.
    progress->SetLabelCaption(1, "second line");
    progress->SetMax(0, 50);
    progress->SetProgress(0, 20);
    EXPECT_EQ(dialog->Label2->text(), "second line");
    EXPECT_EQ(dialog->ProgressBar1->maximum(), 50);
    EXPECT_EQ(dialog->ProgressBar1->value(), 20);
    // The window goes with its progress object.
    QPointer<TRirarDialog> guard(dialog);
    // The QPointer turns null only when the dialog is destroyed, so hiding the window would not
    // pass. The check follows at once, so the deletion may not be left to the event loop.
    progress.reset();
    EXPECT_TRUE(guard.isNull());
}

// Calls CreateProgressDialog directly, so no factory has to be installed. Unlike the scripts'
// dialog, this window is created hidden, and WindowOf must still find it.
TEST(RirarDialog, WithoutLabels_TheBarsMoveUp) {
    std::unique_ptr<TRirarProgress> progress(CreateProgressDialog(false, true, true, false, false));
    TRirarDialog* dialog = WindowOf(progress.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->ProgressBar1->y(), 11);
    EXPECT_EQ(dialog->ProgressBar2->y(), 43);
    // Without the label rows the panel loses 48 pixels and is 121 - 48 = 73 high.
    EXPECT_EQ(dialog->Panel1->height(), 121 - 48);
    EXPECT_TRUE(dialog->Panel2->isHidden());
}

// Uses a progress object without a window, because only the count of processing rounds matters.
// The limits are ranges and not exact numbers, so the test does not depend on whether the first
// call already counts as a round.
TEST(RirarDialog, ProgressProcessesMessagesAtMostOncePerInterval) {
    TRirarProgress progress;
    progress.AutoProcessMessages = 300;
    for (int i = 0; i < 100; ++i)
        progress.SetProgress(0, i);
    EXPECT_LE(progress.UpdateRounds(), 1);
    // Sleeps longer than the 300 ms interval, so the next SetProgress is due for a round.
    QThread::msleep(320);
    progress.SetProgress(0, 100);
    EXPECT_GE(progress.UpdateRounds(), 1);
    const int rounds = progress.UpdateRounds();
    // Zero turns the processing off. The short sleep lets time pass, so an interval of zero read
    // as "due at once" would raise the count and fail the test.
    progress.AutoProcessMessages = 0;
    QThread::msleep(5);
    progress.SetProgress(0, 1);
    EXPECT_EQ(progress.UpdateRounds(), rounds);
}

// The button only records a request. The work goes on until it calls AskCancel, which asks the
// user and either confirms the request or drops it.
TEST(RirarDialog, CancelIsARequest_AskCancelDecides) {
    TInstalledRirar installed;
    std::unique_ptr<TRirarProgress> progress(CreateRirarProgress());
    TRirarDialog* dialog = WindowOf(progress.get());
    ASSERT_NE(dialog, nullptr);
    TInstalledRecorder recorder;
    EXPECT_FALSE(progress->AskCancel()); // nothing asked yet
    EXPECT_TRUE(recorder.service->shown.isEmpty());
    dialog->btnCancel->click();
    EXPECT_TRUE(progress->Cancel());
    // The click must not close the window, since the user may still answer No.
    EXPECT_TRUE(dialog->isVisible());
    recorder.service->answer = mrNo;
    // Answering No also clears the request, so Cancel() is false afterwards and the button has to
    // be clicked again before the next question.
    EXPECT_FALSE(progress->AskCancel());
    EXPECT_FALSE(progress->Cancel());
    EXPECT_EQ(recorder.service->shown, QStringList{"Question? Ali prekinem operacijo?"});
    dialog->btnCancel->click();
    recorder.service->answer = mrYes;
    EXPECT_TRUE(progress->AskCancel());
    // A new piece of work clears the request.
    progress->SetMax(0, 10);
    EXPECT_FALSE(progress->Cancel());
}

// The valid indexes are 0 and 1, so 2 and -1 test just above and just below the range. Each case
// is a stored call, because the exception has to be raised inside the try block of the loop.
TEST(RirarDialog, IndexesOtherThanZeroAndOne_AreRefused) {
    TRirarProgress progress;
    struct TCase {
        std::function<void()> call;
        QString message;
    };
    const QList<TCase> cases = {
        {[&] { progress.SetMax(2, 1); }, "ErrorActiveBar"},
        {[&] { progress.Progress(-1); }, "ErrorActiveBar"},
        {[&] { progress.SetLabelCaption(2, "x"); }, "ErrorLabelCaption"},
        {[&] { progress.LabelCaption(-1); }, "ErrorLabelCaption"},
    };
    for (const TCase& c : cases) {
        try {
            c.call();
            // Reached only when the call returned without throwing; otherwise a missing exception
            // would go unnoticed.
            ADD_FAILURE() << "no error for " << c.message.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// ---------------------------------------------------------------- labels

TEST(QzLabel, ABorderSideAddsFourPixels) {
    // Both labels carry the same text and only their sizes are compared, so the result does not
    // depend on the font in use.
    QWidget parent;
    TqzLabel plain(&parent);
    plain.setText("Total amount");
    plain.AdjustToText();
    TqzLabel bordered(&parent);
    bordered.setText("Total amount");
    bordered.Border = lbLeft;
    bordered.AdjustToText();
    EXPECT_EQ(bordered.width(), plain.width() + 4);
    EXPECT_EQ(bordered.height(), plain.height());
    // The top side adds to the height in the same way as the left side adds to the width: four
    // pixels for the side, not for the border as a whole.
    bordered.Border = lbLeft | lbTop;
    bordered.AdjustToText();
    EXPECT_EQ(bordered.height(), plain.height() + 4);
}

// First checks the calculation with a fixed character width, then a real label with real mouse
// events, where only equality of the two directions can be expected.
TEST(QzLabel, SelectionFromEitherSide_PicksTheSameCharacters) {
    // Ten pixels a character.
    const auto width = [](int n) { return 10 * n; };
    struct TCase {
        int x1, x2;
        int start, end, p1, p2;
    };
    // A character touched by the drag is taken whole, and End is exclusive. Dragging from 15 to 35
    // touches characters 1 to 3, giving 1 and 4 with edges at 10 and 40. From 45 to 200 the end
    // stops at the text length: 4 and 6, edges 40 and 60. Equal positions select nothing.
    const QList<TCase> cases = {
        {15, 35, 1, 4, 10, 40},  {35, 15, 1, 4, 10, 40}, {0, 5, 0, 1, 0, 10},
        {45, 200, 4, 6, 40, 60}, {20, 20, 0, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        const TLabelSelection s = SelectLabelText("abcdef", c.x1, c.x2, width);
        EXPECT_EQ(QList<int>({s.Start, s.End, s.P1, s.P2}),
                  QList<int>({c.start, c.end, c.p1, c.p2}))
            << c.x1 << "-" << c.x2;
    }

    // The same with the mouse on a label, both ways.
    QWidget parent;
    TqzLabel label(&parent);
    label.CanSelectText = true;
    label.setText("Invoice 2024-117");
    label.resize(300, 20);
    parent.show();
    QStringList picked;
    // The same two points are used in both directions. The text picked depends on the font, so it
    // is only required to be non-empty and equal.
    for (auto [from, to] : {std::pair{20, 70}, std::pair{70, 20}}) {
        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(from, 10));
        QTest::mouseMove(&label, QPoint(to, 10));
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(to, 10));
        picked << label.SelectedText();
    }
    EXPECT_FALSE(picked[0].isEmpty());
    EXPECT_EQ(picked[0], picked[1]);
    // A press without a drag clears the selection.
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_TRUE(label.SelectedText().isEmpty());
}

// ---------------------------------------------------------------- splitter

TEST(QzSplitter, TheButtonCollapsesTheControlAndRestoresIt_ADragResizes) {
    // The tree spans 0 to 120 and the splitter starts at 120. The splitter is not told which
    // widget it controls; it has to find the neighbour on its aligned side from this geometry.
    QWidget parent;
    parent.resize(400, 200);
    QWidget tree(&parent);
    tree.setGeometry(0, 0, 120, 200);
    TqzSplitter splitter(&parent);
    splitter.Align = TqzSplitter::alLeft;
    splitter.setGeometry(120, 0, 8, 200);
    parent.show();
    ASSERT_EQ(splitter.ControlledControl(), &tree);
    // The point is in the splitter's own coordinates, so it can be reused after the bar has moved
    // with the collapsed control.
    const QPoint button = splitter.ButtonArea().center();
    QTest::mouseClick(&splitter, Qt::LeftButton, {}, button);
    EXPECT_EQ(tree.width(), 0);
    EXPECT_TRUE(splitter.Closed());
    // Collapsed, the control is still found (one pixel towards the bar).
    ASSERT_EQ(splitter.ControlledControl(), &tree);
    QTest::mouseClick(&splitter, Qt::LeftButton, {}, button);
    // The width from before the collapse has to be remembered, since the control itself is at zero
    // by then.
    EXPECT_EQ(tree.width(), 120);
    EXPECT_FALSE(splitter.Closed());
    // Outside the button: a drag.
    QTest::mousePress(&splitter, Qt::LeftButton, {}, QPoint(4, 10));
    // Built by hand so that the event states the left button as held and carries a matching global
    // position. The drag goes from x 4 to 34, so the tree grows by 30, from 120 to 150.
    QMouseEvent move(QEvent::MouseMove, QPointF(34, 10), splitter.mapToGlobal(QPointF(34, 10)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&splitter, &move);
    QTest::mouseRelease(&splitter, Qt::LeftButton, {}, QPoint(34, 10));
    EXPECT_EQ(tree.width(), 150);
    EXPECT_FALSE(splitter.Closed());
}

// ---------------------------------------------------------------- check box and radio group

TEST(QzEditors, CheckBoxMovesOnWithEnter_EvenAfterItsNextControlIsGone) {
    // Enter goes to NextControl while it exists and otherwise to the next widget in the tab order.
    // The first target is allocated with new because the test deletes it before its parent goes.
    QWidget form;
    TqzCheckBox box(&form);
    auto* next = new QLineEdit(&form);
    QLineEdit after(&form);
    QWidget::setTabOrder(&box, &after);
    box.NextControl = next;
    form.show();
    form.activateWindow();
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Return);
    // Asks the form for its focus widget and not the application, so the check does not depend on
    // the window really becoming active.
    EXPECT_EQ(form.focusWidget(), next);
    delete next;
    // The reference empties itself when its target is deleted, which is what lets the next Enter
    // fall back to the tab order.
    EXPECT_TRUE(box.NextControl.isNull());
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(form.focusWidget(), &after);
}

// Saves in an inner scope and loads with new controls and a new ini object, so the state can come
// only from the file.
TEST(QzEditors, StateSurvivesAnIniFile) {
    const QString file = NewTestFolder("controls") + "/state.ini";
    {
        TqzCheckBox box;
        box.setObjectName("cbPrintHeader");
        box.setChecked(true);
        TqzRadioGroup group;
        group.setObjectName("rgRange");
        group.SetItems({"All", "Current page", "Pages"});
        group.SetItemIndex(2);
        TqzIniFile ini(file);
        box.SaveSettings(ini);
        group.SaveSettings(ini);
        // SaveSettings fills the ini object; the file is written by this call and has to exist
        // before the second ini object is made.
        ASSERT_TRUE(ini.Save());
    }
    TqzIniFile ini(file);
    // The object name is the key, so a control renamed between saving and loading would not find
    // its value. A radio group stores its index, not the caption: "Pages" is item 2.
    EXPECT_EQ(ini.ReadString("MainSettings", "rgRange", ""), "2");
    TqzCheckBox box;
    box.setObjectName("cbPrintHeader");
    TqzRadioGroup group;
    group.setObjectName("rgRange");
    // Index 2 is the last of three items, so the items are added before the saved index is loaded.
    group.SetItems({"All", "Current page", "Pages"});
    box.LoadSettings(ini);
    group.LoadSettings(ini);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(group.ItemIndex(), 2);
    EXPECT_EQ(box.Validate(false), 0);
    // A control without a saved value keeps its state.
    TqzCheckBox other;
    other.setObjectName("cbOther");
    other.setChecked(true);
    other.LoadSettings(ini);
    EXPECT_TRUE(other.isChecked());
}

} // namespace
