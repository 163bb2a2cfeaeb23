/*
 * Drives the message box as a user would, and then the asking and showing functions that go
 * through the installed interaction service. A modal call blocks its caller, so the reaction is
 * armed beforehand: WhenModal serves calls made in the main thread, WhenModalPolled those that a
 * worker thread sends over. The reaction reads or clicks the window, and the test then checks the
 * result that the blocked call returned. The service is shared by the whole process, so TService
 * installs one for a test and puts the former one back when the scope ends.
 */
#include "core/qzCRC32.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "ui/qzGuiInteraction.h"
#include "ui/qzMsgBox.h"
#include "ui/qzTranslators.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>

namespace {

// Runs action on the box once it is the active modal window.
void WhenModal(const std::function<void(TqzMessageBox*)>& action) {
    // Fires once an event loop runs, which is normally the one inside the exec() that follows. The
    // wait then covers the time until the box is the active modal window.
    QTimer::singleShot(0, [action]() {
        ASSERT_TRUE(WaitUntil([]() {
            return qobject_cast<TqzMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        }));
        action(qobject_cast<TqzMessageBox*>(QApplication::activeModalWidget()));
    });
}

// Polls from a timer, so that it also runs inside a modal loop that a queued call from
// another thread opened; action answers True when it handled the window.
void WhenModalPolled(const std::function<bool(QWidget*)>& action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action]() {
        QWidget* w = QApplication::activeModalWidget();
        // The timer goes on until action answers true, so a modal window of another kind is merely
        // passed over. It still runs during action, which should therefore do its work and return
        // without waiting.
        if (w && action(w)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

QStringList VisibleCaptions(const TqzMessageBox& box) {
    QStringList out;
    // Button(0) is the help button and is left out. isVisible() is true only while the box itself
    // is shown, so this has to be called before the box closes.
    for (int i = 1; i <= 4; ++i)
        out.append(box.Button(i)->isVisible() ? box.Button(i)->text() : QString("-"));
    return out;
}

int ScreenTwoThirds(const QWidget& w) {
    // Divides before it multiplies, and the tests compare the result exactly, so the order
    // matters: a height of 800 gives 266 * 2 = 532, where 800 * 2 / 3 would give 533.
    return w.screen()->geometry().height() / 3 * 2;
}

struct TService {
    std::unique_ptr<IInteractionService> old;
    // SetInteraction hands back the service it replaces; it is owned here until the destructor
    // installs it again.
    explicit TService(std::unique_ptr<IInteractionService> s) : old(SetInteraction(std::move(s))) {}
    ~TService() { SetInteraction(std::move(old)); }
};

} // namespace

TEST(MessageBox, ShortText_KeepsTheDesignedSizeWithTheTextAtTheTop) {
    auto box = CreateMessageBox("One short line.", "Info", mbbOK, mbiInfo);
    box->show();
    EXPECT_EQ(box->size(), QSize(553, 118));
    EXPECT_EQ(box->windowTitle(), "Info");
    EXPECT_EQ(box->TextMemo()->geometry().topLeft(), QPoint(53, 20));
    EXPECT_EQ(box->TextMemo()->width(), 474);
    EXPECT_EQ(box->TextMemo()->toPlainText(), "One short line.");
    // The label stays hidden and the memo shows the text; the tests below use the label's height
    // as the measure of the text.
    EXPECT_FALSE(box->TextLabel()->isVisible());
    // The panel takes the lowest 45 pixels over the full width, so it starts at 118 - 45 = 73.
    EXPECT_EQ(box->ButtonPanel()->geometry(), QRect(0, 118 - 45, 553, 45));
    // A single button takes the last place, ending at 440 + 97 = 537, 16 pixels short of the right
    // edge.
    EXPECT_EQ(box->Button(4)->geometry(), QRect(440, 8, 97, 28));
    EXPECT_TRUE(box->findChild<QLabel*>("imgInfo")->isVisible());
    EXPECT_FALSE(box->findChild<QLabel*>("imgError")->isVisible());
    EXPECT_FALSE(box->Button(0)->isVisible());
    EXPECT_FALSE(box->CheckBox()->isVisible());
}

TEST(MessageBox, TallerText_GrowsTheForm) {
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        lines << QString("Line %1").arg(i);
    auto box = CreateMessageBox(lines.join("\n"), "Info", mbbOK, mbiInfo);
    box->show();
    const int labelHeight = box->TextLabel()->height();
    EXPECT_LT(labelHeight, ScreenTwoThirds(*box));
    // 45 is the button panel and 50 the space around the text: six lines of 15 pixels would give
    // 45 + 90 + 50 = 185.
    EXPECT_EQ(box->height(), 45 + labelHeight + 50);
    EXPECT_EQ(box->TextMemo()->height(), labelHeight);
    EXPECT_EQ(box->TextMemo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(MessageBox, TextTallerThanTwoThirdsOfTheScreen_ScrollsInATwoThirdsArea) {
    QStringList lines;
    // Enough lines to pass the limit on any usual screen: at only 10 pixels each they need 4000,
    // which is more than two thirds of any height below 6000.
    for (int i = 0; i < 400; ++i)
        lines << QString("Line %1").arg(i);
    auto box = CreateMessageBox(lines.join("\n"), "Error", mbbOK, mbiError);
    box->show();
    const int maxHeight = ScreenTwoThirds(*box);
    EXPECT_EQ(box->TextLabel()->height(), maxHeight);
    EXPECT_EQ(box->TextMemo()->height(), maxHeight);
    EXPECT_EQ(box->TextMemo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(box->height(), 45 + maxHeight + 50);
    // The limit shortens the visible area only; the memo still holds the whole text.
    EXPECT_EQ(box->TextMemo()->toPlainText(), lines.join("\n"));
}

TEST(MessageBox, LongOneLineText_ShowsEveryWrappedLine) {
    QStringList words;
    // Adds words until the joined text has at least 300 characters. It contains no line break, so
    // every further line comes from wrapping.
    for (int i = 0; words.join(' ').size() < 300; ++i)
        words << QString("word%1").arg(i);
    const QString text = words.join(' ');
    for (QWidget* owner : {static_cast<QWidget*>(nullptr), new QWidget}) {
        SCOPED_TRACE(owner ? "owned" : "ownerless");
        // Declared before box, so it is destroyed after it. In the other order the owner would
        // delete the box as its child, and box would then delete it again.
        std::unique_ptr<QWidget> ownerGuard(owner);
        if (owner) {
            owner->resize(700, 500);
            owner->show();
        }
        auto box = CreateMessageBox(text, "Error", mbbOK, mbiError);
        // setParent() without flags would turn the box into a plain child widget; passing its own
        // flags keeps it a window.
        if (owner)
            box->setParent(owner, box->windowFlags());
        box->show();
        // Lets pending layout and resize events finish before sizes are read.
        QApplication::processEvents();
        const QPlainTextEdit* memo = box->TextMemo();
        EXPECT_EQ(box->TextLabel()->text(), text);
        EXPECT_EQ(memo->toPlainText(), text);
        // Several lines at the label's width, every one of them in sight: nothing is scrolled
        // away above or below.
        const int lineHeight = QFontMetrics(memo->font()).lineSpacing();
        EXPECT_GE(memo->height(), 3 * lineHeight);
        EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
        // A maximum of 0 means that the bar has nothing to scroll, so the text fits completely.
        EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0);
        // Text without a line break is a single block, so the layout of the first block counts all
        // the wrapped lines.
        const QTextLayout* layout = memo->document()->firstBlock().layout();
        ASSERT_GE(layout->lineCount(), 3);
        EXPECT_LE(layout->boundingRect().height(), memo->viewport()->height());
        EXPECT_EQ(box->height(), 45 + memo->height() + 50);
        EXPECT_TRUE(memo->geometry().bottom() < box->ButtonPanel()->geometry().top());
    }
}

TEST(MessageBox, Buttons_PlacesCaptionsAndAnswers) {
    // Buttons fill the places from the right, so two of them leave btn1 and btn2 hidden. Enter
    // answers like the first visible button. Escape answers Cancel where there is such a button,
    // otherwise like the last one: No for mbbYesNo, OK for mbbOK.
    struct TCase {
        TMsgBoxButtons buttons;
        QStringList captions; // btn1..btn4, "-" for hidden
        QList<int> results;   // of clicking btn1..btn4 (0 for hidden)
        int enter;            // result of Enter
        int escape;           // result of Escape
    } cases[] = {
        {mbbOK, {"-", "-", "-", "&OK"}, {0, 0, 0, mrOk}, mrOk, mrOk},
        {mbbOKCancel, {"-", "-", "&OK", "&Cancel"}, {0, 0, mrOk, mrCancel}, mrOk, mrCancel},
        {mbbYesNo, {"-", "-", "&Yes", "&No"}, {0, 0, mrYes, mrNo}, mrYes, mrNo},
        {mbbYesNoCancel,
         {"-", "&Yes", "&No", "&Cancel"},
         {0, mrYes, mrNo, mrCancel},
         mrYes,
         mrCancel},
        {mbbYesNoCancelAll,
         {"&Yes", "&No", "&Cancel", "&All"},
         {mrYes, mrNo, mrCancel, mrAll},
         mrYes,
         mrCancel},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.buttons));
        for (int i = 1; i <= 4; ++i) {
            // Places count from 1 and the list from 0, so btn3 has its result in results[2]. A
            // hidden button cannot be clicked and is skipped.
            if (c.results[i - 1] == 0)
                continue;
            auto box = CreateMessageBox("Text", "Question", c.buttons, mbiQuestion);
            QStringList captions;
            // The captions are taken while the box is open; after exec() every button would count
            // as hidden.
            WhenModal([&captions, i](TqzMessageBox* b) {
                captions = VisibleCaptions(*b);
                b->Button(i)->click();
            });
            EXPECT_EQ(box->exec(), c.results[i - 1]) << "button " << i;
            EXPECT_EQ(captions, c.captions);
        }
        for (const auto& [key, expected] :
             {std::pair{Qt::Key_Return, c.enter}, std::pair{Qt::Key_Escape, c.escape}}) {
            auto box = CreateMessageBox("Text", "Question", c.buttons, mbiQuestion);
            // The init capture is needed because C++17 lambdas cannot capture a structured binding
            // by its name.
            WhenModal([key = key](TqzMessageBox* b) { QTest::keyClick(b, key); });
            EXPECT_EQ(box->exec(), expected) << "key " << key;
        }
        // The window's close button always answers Cancel.
        auto box = CreateMessageBox("Text", "Question", c.buttons, mbiQuestion);
        // Unlike Escape, this does not depend on the buttons: for mbbYesNo, Escape gives mrNo but
        // closing gives mrCancel.
        WhenModal([](TqzMessageBox* b) { b->close(); });
        EXPECT_EQ(box->exec(), mrCancel);
    }
}

TEST(MessageBox, PlainLetterOfAButton_AnswersLikeTheButton) {
    struct TCase {
        TMsgBoxButtons buttons;
        Qt::Key key;
        int expected;
    } cases[] = {
        {mbbYesNo, Qt::Key_N, mrNo},           {mbbYesNo, Qt::Key_Y, mrYes},
        {mbbYesNoCancel, Qt::Key_C, mrCancel}, {mbbYesNoCancelAll, Qt::Key_A, mrAll},
        {mbbOKCancel, Qt::Key_O, mrOk},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.key));
        auto box = CreateMessageBox("Text", "Question", c.buttons, mbiQuestion);
        WhenModal([key = c.key](TqzMessageBox* b) {
            QTest::keyClick(b, key);
            // Without this an ignored key would leave exec() waiting forever. -1 equals no
            // expected answer, so the case fails instead.
            if (b->isVisible())
                b->done(-1); // the key was ignored
        });
        EXPECT_EQ(box->exec(), c.expected);
    }
    // A letter of no button does nothing: the box still waits for its answer.
    auto box = CreateMessageBox("Text", "Question", mbbYesNo, mbiQuestion);
    WhenModal([](TqzMessageBox* b) {
        // A is the letter of "&All", which mbbYesNo does not show; Q belongs to no button here.
        QTest::keyClick(b, Qt::Key_A);
        QTest::keyClick(b, Qt::Key_Q);
        EXPECT_TRUE(b->isVisible());
        // Yes stands in the third place. Getting mrYes from this click shows that neither letter
        // had ended the box.
        b->Button(3)->click();
    });
    EXPECT_EQ(box->exec(), mrYes);
}

TEST(MessageBox, Glyphs_CanBeSwitchedOff) {
    {
        // This button set fills all four places, so the loop meets no hidden button.
        auto box = CreateMessageBox("t", "c", mbbYesNoCancelAll, mbiInfo);
        for (int i = 1; i <= 4; ++i)
            EXPECT_FALSE(box->Button(i)->icon().isNull()) << i;
    }
    MsgBoxButtonGlyphs = false;
    auto box = CreateMessageBox("t", "c", mbbYesNoCancelAll, mbiInfo);
    MsgBoxGlyphs = true;
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(box->Button(i)->icon().isNull()) << i;
}

TEST(MessageBox, HelpContext_ShowsTheHelpButtonAtTheLeft) {
    auto box = CreateMessageBox("t", "c", mbbOK, mbiInfo);
    box->SetHelpContext(12);
    box->show();
    EXPECT_TRUE(box->Button(0)->isVisible());
    // Same size and top as the answer buttons, but 8 pixels from the left edge of the panel.
    EXPECT_EQ(box->Button(0)->geometry(), QRect(8, 8, 97, 28));
    EXPECT_EQ(box->Button(0)->text(), "&Help");
}

TEST(MessageBox, CheckBox_FiresOnCheck) {
    auto box = CreateMessageBox("t", "c", mbbOK, mbiInfo);
    int checks = 0;
    box->OnCheck = [&checks](TqzMessageBox*) { ++checks; };
    box->CheckBox()->setText("Don't ask again");
    // The check box is hidden unless the caller shows it, as the first test checks.
    box->CheckBox()->show();
    box->show();
    box->CheckBox()->click();
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(box->CheckBox()->isChecked());
}

TEST(MessageBox, FormIsTranslatedOnShowButNeverTheMessage) {
    RegisterControlTranslators();
    class TEngine : public TqzTranslateEngine {
    public:
        void Translate(qint32, const QString& def, QString& result) override {
            // Title and message are both "Question", so a translated message would show up as
            // "Frage". Texts other than the two known ones come back unchanged.
            result = def == "Question" ? "Frage" : def == "&Yes" ? "&Ja" : def;
        }
    } engine;
    // Declared after engine and so destroyed before it, which keeps its engine pointer valid for
    // its whole life.
    TqzTranslate translator;
    translator.SetTranslateEngine(&engine);
    translator.SetState(tsTranslate);
    translator.SetIsGlobal(true);
    auto box = CreateMessageBox("Question", "Question", mbbYesNo, mbiQuestion);
    box->show();
    // The texts are translated during show(), so the translator need not be global any longer when
    // they are checked.
    translator.SetIsGlobal(false);
    EXPECT_EQ(box->windowTitle(), "Frage");
    EXPECT_EQ(box->Button(3)->text(), "&Ja");
    EXPECT_EQ(box->TextMemo()->toPlainText(), "Question");
    EXPECT_FALSE(box->findChild<QLabel*>("imgQuestion")->pixmap().isNull());
}

TEST(MessageBox, Timer_CountsDownInWholeSecondsAndFiresAtTheFourthTick) {
    auto box = CreateMessageBox("t", "c", mbbYesNo, mbiQuestion);
    int fired = 0;
    int remainingWhenFired = 0;
    box->OnTimer = [&](TqzMessageBox* b) {
        ++fired;
        remainingWhenFired = b->Timer();
        b->done(mrYes);
    };
    // The label shows whole seconds, so 3500 starts at "3 s". The ticks leave 2500, 1500, 500 and
    // -500; the last one calls OnTimer, and -500 / 1000 still rounds to 0.
    box->SetTimer(3500);
    QStringList seen{box->TimerLabel()->text()};
    // The box is never shown in this test, so isVisible() would be false; isVisibleTo() tells
    // whether the label would appear together with the box.
    EXPECT_TRUE(box->TimerLabel()->isVisibleTo(box.get()));
    ASSERT_TRUE(WaitUntil(
        [&]() {
            // The condition runs again and again during the wait, so it also collects each new
            // label text. The first text was stored before any tick.
            if (box->TimerLabel()->text() != seen.last())
                seen.append(box->TimerLabel()->text());
            return fired > 0;
        },
        8000));
    EXPECT_EQ(seen, QStringList({"3 s", "2 s", "1 s", "0 s"}));
    EXPECT_EQ(remainingWhenFired, -500); // 3500 less four ticks of 1000
    EXPECT_EQ(box->TimerLabel()->text(), "0 s");
    // Longer than one tick of 1000 ms, so a timer still running would fire a second time here.
    QTest::qWait(1200);
    EXPECT_EQ(fired, 1);
    box->SetTimer(0);
    EXPECT_EQ(box->Timer(), 0);
}

TEST(Wrappers, UnattendedService_AnswersTheDefaultAtOnce) {
    QStringList logged;
    // The service reports each text as a line with its kind in front, which makes both the order
    // and the absence of further questions checkable.
    TService service(std::make_unique<TUnattendedInteraction>(
        [&logged](const QString& line) { logged.append(line); }));
    EXPECT_FALSE(AskYesNo("Delete?"));
    EXPECT_FALSE(AskOkCancel("Go?"));
    EXPECT_EQ(AskYesNoCancel("Save?"), mrCancel);
    ShowInfo("Done.");
    // The message is logged before the exception leaves, so its line is still the last one in the
    // list.
    EXPECT_THROW(ShowErrorAbort("Bad input."), EAbort);
    EXPECT_EQ(logged, QStringList({"Question: Delete?", "Question: Go?", "Question: Save?",
                                   "Info: Done.", "Error: Bad input."}));
}

TEST(Wrappers, ConsoleService_AnswersFromStandardInput) {
    TService service(std::make_unique<TConsoleInteraction>());
    std::istringstream input("maybe\nyes\nc\nN\n");
    std::streambuf* old = std::cin.rdbuf(input.rdbuf());
    const bool first = AskYesNo("Delete?");     // "maybe" is asked again, then yes
    const int second = AskYesNoCancel("Save?"); // c
    const bool third = AskOkCancel("Go?");      // N is no answer here, then end of input
    // The local buffer is taken out before the test ends, since std::cin lives longer than input.
    std::cin.rdbuf(old);
    std::cin.clear();
    EXPECT_TRUE(first);
    EXPECT_EQ(second, mrCancel);
    EXPECT_FALSE(third);
}

TEST(Wrappers, GuiService_ShowsTheBoxInTheMainThreadForARunThread) {
    TService service(std::make_unique<TGuiInteraction>());
    int answer = -1;
    // Starts as true, so that the false expected below proves that the question came from the
    // worker.
    bool askedInMainThread = true;
    std::unique_ptr<QThread> worker(QThread::create([&]() {
        askedInMainThread = IsMainThread();
        answer = AskYesNoCancel("Save changes?");
    }));
    QString caption;
    QString text;
    bool inMainThread = false;
    WhenModalPolled([&](QWidget* w) {
        auto* box = qobject_cast<TqzMessageBox*>(w);
        if (!box)
            return false;
        caption = box->windowTitle();
        text = box->TextMemo()->toPlainText();
        // The polling timer already runs in the main thread; the thread of the box is what shows
        // that the service created it there and not in the worker.
        inMainThread = IsMainThread() && box->thread() == QApplication::instance()->thread();
        box->Button(3)->click(); // No
        return true;
    });
    worker->start();
    // The wait has to keep events going, because the box that the worker waits for is shown by
    // this thread.
    ASSERT_TRUE(WaitUntil([&]() { return worker->isFinished(); }));
    EXPECT_FALSE(askedInMainThread);
    EXPECT_EQ(answer, mrNo);
    EXPECT_EQ(caption, "Question");
    EXPECT_EQ(text, "Save changes?");
    EXPECT_TRUE(inMainThread);
}

TEST(Wrappers, GuiService_ErrorBoxAndAbortFromTheMainThread) {
    TService service(std::make_unique<TGuiInteraction>());
    QString caption;
    // The call below comes from the main thread, so the simple helper is enough.
    WhenModal([&caption](TqzMessageBox* b) {
        caption = b->windowTitle();
        EXPECT_TRUE(b->findChild<QLabel*>("imgError")->isVisible());
        QTest::keyClick(b, Qt::Key_Escape);
    });
    EXPECT_THROW(ShowErrorAbort("Enter name."), EAbort);
    EXPECT_EQ(caption, "Error");
}

TEST(Wrappers, GuiService_InputQueryFromARunThread) {
    TService service(std::make_unique<TGuiInteraction>());
    QString value = "preset";
    bool accepted = false;
    std::unique_ptr<QThread> worker(QThread::create(
        [&]() { accepted = Interaction().InputQuery("Translate", "Translate this:", value); }));
    QString title, label, preset;
    WhenModalPolled([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        if (!dialog)
            return false;
        title = dialog->windowTitle();
        label = dialog->labelText();
        // Read before the text is replaced, to show that the caller's value arrived in the dialog.
        preset = dialog->textValue();
        dialog->setTextValue("answer");
        // Closes the dialog as accepted; the worker's call then stores "answer" in value, which is
        // read only after the thread has finished.
        dialog->done(QDialog::Accepted);
        return true;
    });
    worker->start();
    ASSERT_TRUE(WaitUntil([&]() { return worker->isFinished(); }));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(value, "answer");
    EXPECT_EQ(title, "Translate");
    EXPECT_EQ(label, "Translate this:");
    EXPECT_EQ(preset, "preset");
}
