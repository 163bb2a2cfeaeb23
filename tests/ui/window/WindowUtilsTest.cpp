// Window placement texts, centring, the folder picker and opening documents.
#include "core/qzIniUtils.h"
#include "ui/FHistoryFrame.h"
#include "ui/FTriggerFrame.h"
#include "ui/qzDialogButtons.h"
#include "ui/qzWindowUtils.h"

#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

TEST(FormPlacement, Texts_Table) {
    QWidget form;
    form.setObjectName("FormUnderTest");
    form.setGeometry(50, 60, 200, 100);
    form.move(50, 60);

    // The parts are left, top, right, bottom and the maximized flag, so the size comes out as 410
    // - 10 = 400 by 320 - 20 = 300. Semicolons are read here, while GetFormPlacement writes bars.
    SetFormPlacement(&form, "10;20;410;320;0");
    EXPECT_EQ(form.pos(), QPoint(10, 20));
    EXPECT_EQ(form.size(), QSize(400, 300));
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(GetFormPlacement(&form), "10|20|410|320|0");

    // Left and top of 0 are never applied; width and height follow from the current ones.
    form.move(50, 60);
    // With the form still at (50, 60), right 300 and bottom 200 give 300 - 50 = 250 by 200 - 60 =
    // 140.
    SetFormPlacement(&form, "0|0|300|200|0");
    EXPECT_EQ(form.pos(), QPoint(50, 60));
    EXPECT_EQ(form.size(), QSize(250, 140));

    // A part that is no number ends the reading, keeping what was applied.
    SetFormPlacement(&form, "30|x|500|500|1");
    // The 30 stood before the "x" and took effect, while the top and the size keep their earlier
    // values because the reading never got to them.
    EXPECT_EQ(form.pos(), QPoint(30, 60));
    EXPECT_EQ(form.size(), QSize(250, 140));
    // An empty text has no first number to read, so the position stays as the call before left it.
    SetFormPlacement(&form, "");
    EXPECT_EQ(form.pos(), QPoint(30, 60));

    // The same rectangle as at the start, now with 1 as the last part, which has to set the
    // maximized state.
    SetFormPlacement(&form, "10;20;410;320;1");
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
}

TEST(FormPlacement, SaveAndLoad_ThroughSectionFormPlacement) {
    const QString file = TestScratchDir() + "/placement.ini";
    QWidget a;
    // The object name is the key of the entry, so the second widget must carry the same name to
    // find what the first one saved.
    a.setObjectName("MainForm");
    a.move(15, 25);
    a.resize(300, 200);
    SaveFormPlacement(&a, file);
    // Right and bottom are stored instead of the size: 15 + 300 = 315 and 25 + 200 = 225.
    EXPECT_EQ(ReadIniString(file, "FormPlacement", "MainForm", ""), "15|25|315|225|0");
    QWidget b;
    b.setObjectName("MainForm");
    LoadFormPlacement(&b, file);
    EXPECT_EQ(b.pos(), QPoint(15, 25));
    EXPECT_EQ(b.size(), QSize(300, 200));
}

TEST(Dialogs, SelectFolder_CancelGivesStartAndAcceptGivesChoice) {
    const QString start = NewTestFolder("pick");
    QDir().mkpath(start + "/Chosen");
    QString title;
    // SelectFolder blocks until its dialog closes, so the answer has to be queued beforehand. The
    // timer then fires inside the dialog's own event loop, and WaitUntil covers the time until the
    // dialog is the active modal widget.
    QTimer::singleShot(0, [&]() {
        ASSERT_TRUE(WaitUntil([]() { return QApplication::activeModalWidget() != nullptr; }));
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The title is copied while the dialog is open, because it is compared only after
        // SelectFolder has returned.
        title = dialog->windowTitle();
        dialog->reject();
    });
    EXPECT_EQ(SelectFolder(start), start);
    EXPECT_EQ(title, "Destination");

    QTimer::singleShot(0, [&]() {
        ASSERT_TRUE(WaitUntil([]() { return QApplication::activeModalWidget() != nullptr; }));
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(start + "/Chosen");
        // QFileDialog declares accept as protected, but it is public in QDialog. The call through
        // the base pointer compiles and, being virtual, still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(SelectFolder(start), start + "/Chosen");

    // A start folder that does not exist comes back unchanged on cancel.
    QTimer::singleShot(0, [&]() {
        ASSERT_TRUE(WaitUntil([]() { return QApplication::activeModalWidget() != nullptr; }));
        // Closing a visible dialog rejects it, so this stands for a cancel through the window's
        // close button.
        QApplication::activeModalWidget()->close();
    });
    EXPECT_EQ(SelectFolder("/no/such/start"), "/no/such/start");
}

TEST(Dialogs, CenterWindow_PutsTheCentreOnTheScreensCentre) {
    QWidget w;
    // Odd sizes bring in the rounding: where the frame adds nothing, the halves are 201 / 2 = 100
    // and 101 / 2 = 50.
    w.resize(201, 101);
    w.show();
    CenterWindow(&w);
    const QRect screen = w.screen()->geometry();
    // The frame with any decoration is what gets centred, so its size counts here and not the
    // widget's own.
    const QSize size = w.frameGeometry().size();
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(screen.width() / 2 - size.width() / 2,
                                                  screen.height() / 2 - size.height() / 2));
    // Centring may move the window but must not resize it.
    EXPECT_EQ(w.size(), QSize(201, 101));
}

TEST(Dialogs, CenterWindow_OnItsOwner_AndNeverPastTheScreensEdge) {
    QWidget owner;
    owner.show();
    const QRect screen = owner.screen()->availableGeometry();
    // In the second case the owner's centre lies about 50 pixels beyond the right and bottom edges
    // (-150 + 400 / 2 and -100 + 300 / 2), so a dialog centred on it would stick out of the
    // screen.
    struct TCase {
        QRect owner;
        bool centred; // on the owner; else only kept on the screen
    } cases[] = {
        {QRect(40, 30, 400, 300), true},
        {QRect(screen.right() - 150, screen.bottom() - 100, 400, 300), false},
    };
    for (const TCase& c : cases) {
        owner.setGeometry(c.owner);
        QDialog dialog(&owner);
        dialog.resize(200, 100);
        dialog.show();
        CenterWindow(&dialog);
        const QRect placed = dialog.frameGeometry();
        if (c.centred) {
            // The centres are whole pixels, so halving can put each axis off by one; the Manhattan
            // length adds both axes, hence 2.
            EXPECT_LE((placed.center() - owner.frameGeometry().center()).manhattanLength(), 2);
        }
        EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y();
    }

    // A saved placement that reaches past the edge is pulled back onto the screen.
    QWidget form;
    form.show();
    // The saved rectangle starts 20 pixels before the right and bottom edges and ends 280 and 180
    // beyond them, which makes it 300 by 200. The size must survive and only the position give
    // way.
    SetFormPlacement(&form, QStringLiteral("%1|%2|%3|%4|0")
                                .arg(screen.right() - 20)
                                .arg(screen.bottom() - 20)
                                .arg(screen.right() + 280)
                                .arg(screen.bottom() + 180));
    EXPECT_EQ(form.size(), QSize(300, 200));
    EXPECT_TRUE(screen.contains(form.frameGeometry()))
        << form.frameGeometry().x() << "," << form.frameGeometry().y();
}

namespace {

// Stands in for the desktop's program for local files and records what it was asked to open.
class TFileOpener : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name through the meta-object, so Open has to remain a slot
    // taking a QUrl, and a rename must change this string too.
    TFileOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    // The registration holds for the whole process, so it has to end with this object; otherwise
    // it would outlive the receiver and reach into later tests.
    ~TFileOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> Opened;
public Q_SLOTS:
    void Open(const QUrl& url) { Opened << url; }
};

} // namespace

TEST(Documents, OpenDocumentFile_OpensThroughTheDesktop_ReportsWhatItCannotOpen) {
    // Messages shown while the recorder is installed end up in its list, where the test can
    // compare their exact texts.
    TInstalledRecorder recorder;
    const QString file = TestScratchDir() + "/Guide.chm";
    {
        // The block ends the life of the QFile, which flushes and closes it before the document is
        // opened.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("ITSF");
    }
    {
        // The opener lives only in this block; the last part of the test depends on it being gone.
        TFileOpener opener;
        EXPECT_TRUE(OpenDocumentFile(file));
        EXPECT_EQ(opener.Opened, QList<QUrl>{QUrl::fromLocalFile(file)});
        EXPECT_TRUE(recorder.service->shown.isEmpty());

        // A missing file is named in an error; the desktop is not asked.
        const QString missing = TestScratchDir() + "/Missing.chm";
        EXPECT_FALSE(OpenDocumentFile(missing));
        // The one entry is still that of the first call.
        EXPECT_EQ(opener.Opened.size(), 1);
        EXPECT_EQ(recorder.service->shown, QStringList{"Error: Cannot open file \"" + missing +
                                                       "\". No such file or directory"});
    }
    // The offscreen desktop has no program for any file: that is reported too.
    recorder.service->shown.clear();
    // The file that opened a moment ago now fails, since leaving the block removed the handler.
    EXPECT_FALSE(OpenDocumentFile(file));
    EXPECT_EQ(recorder.service->shown,
              QStringList{"Error: Cannot open file \"" + file +
                          "\". No program is set up to open this kind of file."});
}

TEST(Dialogs, OkCancelButtons_EnterPressesOkFromAnyField_CancelRejects) {
    // Each pass builds a fresh dialog, because either button ends it.
    for (const bool cancel : {false, true}) {
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* field = new QLineEdit(&dialog);
        layout->addWidget(field);
        auto* row = new QHBoxLayout();
        // Both pointers start as null so that the check below proves AddOkCancelButtons filled
        // them in.
        QPushButton* ok = nullptr;
        QPushButton* cancelButton = nullptr;
        AddOkCancelButtons(&dialog, row, ok, cancelButton);
        layout->addLayout(row);
        ASSERT_TRUE(ok && cancelButton);
        EXPECT_EQ(ok->objectName(), "btnOk");
        EXPECT_EQ(cancelButton->objectName(), "btnCancel");
        EXPECT_EQ(row->indexOf(ok) + 1, row->indexOf(cancelButton));
        // OK is the caller's: here it accepts, as a dialog whose checks pass would.
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        // The dialog is shown without exec, so the test keeps control and can read the result
        // right after the click or key.
        dialog.show();
        if (cancel) {
            cancelButton->click();
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
        } else {
            // Even after Cancel had the focus, Enter in a field is OK.
            cancelButton->setFocus();
            // An auto-default button acts as the default while it has the focus. Moving the focus
            // to the field has to give that role back to OK before Enter is pressed.
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
        // Accepting and rejecting both hide the dialog.
        EXPECT_FALSE(dialog.isVisible());
    }
}

#include "WindowUtilsTest.moc"

namespace {

// Measures with the widget's own font, so that the result matches what the widget needs to draw
// the text.
int TextWidth(const QWidget* widget, const QString& text) {
    return widget->fontMetrics().horizontalAdvance(text);
}

} // namespace

// The history view's run list and message list show whole texts, however narrow the window.
TEST(ListSizes, HistoryFrame_RunsAndMessagesShowTheirWholeTexts) {
    THistoryFrame frame;
    frame.resize(420, 300);
    frame.show();
    const QString run =
        "2026-12-18 06:24:27 triggered by OrvaneFlow server (Client) on a long name";
    const QString message = "A message that is much longer than the room the list has: " +
                            QString(120, QLatin1Char('x'));
    frame.AddDate("2026-12-18 06:00:00 triggered by Manual", 1);
    frame.AddDate(run, 2);
    TMessageRow row;
    row.Text = message;
    frame.AddMessage(row);
    // A short row after the long one checks that the widest text sets the column's width, not the
    // latest.
    row.Text = "short";
    frame.AddMessage(row);
    // The frame fits its widths from a zero timer, so the event loop has to run before anything is
    // measured.
    QTest::qWait(50);
    EXPECT_GE(frame.eDates()->viewport()->width(), TextWidth(frame.eDates(), run));
    QTreeWidget* tree = frame.TreeMessages();
    EXPECT_GE(tree->columnWidth(0), TextWidth(tree, message) + tree->iconSize().width());
    // A wide window: the one column still fills the list.
    frame.resize(3000, 300);
    // No row was added this time; the refit comes from the resize event of the tree's viewport.
    QTest::qWait(50);
    EXPECT_GE(tree->columnWidth(0), tree->viewport()->width());
}

// The run and statistics values start at the same place in every frame and show whole.
TEST(ListSizes, TriggerFrames_AlignTheirValuesAndCutNone) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* used = new TTriggerFrame(&window);
    auto* unused = new TTriggerFrame(&window);
    layout->addWidget(used);
    layout->addWidget(unused);
    TTriggerStatistics s;
    s.Executed = 12;
    s.Successful = 11;
    s.TriggeredBy = "OrvaneFlow server (Client) with a long name";
    // The times count days, so the run lasts a tenth of a day, or 2 hours 24 minutes.
    s.StartTime = 46000.5;
    s.EndTime = 46000.6;
    used->ShowStatistics(s);
    // With no runs this frame shows dashes, the shortest values, beside the long ones of the other
    // frame.
    unused->ShowStatistics(TTriggerStatistics());
    window.resize(900, 500);
    window.show();
    QTest::qWait(50);
    // Pointers to members pick the same label out of both frames, and mapTo puts both positions
    // into the window's coordinates so that they can be compared.
    for (QLabel* TTriggerFrame::*label :
         {&TTriggerFrame::lblTotalRuns, &TTriggerFrame::lblStatus, &TTriggerFrame::lblTriggeredBy})
        EXPECT_EQ((used->*label)->mapTo(&window, QPoint()).x(),
                  (unused->*label)->mapTo(&window, QPoint()).x());
    EXPECT_GE(used->lblTriggeredBy->width(), TextWidth(used->lblTriggeredBy, s.TriggeredBy));
}
