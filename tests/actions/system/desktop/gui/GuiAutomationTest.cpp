// The GUI-automation actions on a virtual X display (Xvfb) with small test windows: find a
// window by its caption, move and click the mouse, type into a line edit; and the failures
// without a display.

#include "flow/forms/FormsTestSupport.h"
#include "actions/system/SystemTestSupport.h"
#include "actions/system/desktop/ActionExitWindows.h"
#include "actions/system/desktop/ActionFindWindow.h"
#include "actions/system/desktop/ActionKeyboard.h"
#include "actions/system/desktop/ActionMouseClick.h"
#include "actions/system/desktop/ActionMouseMove.h"
#include "actions/system/SystemActions.h"
#include "actions/system/forms/SystemEditors.h"
#include "flow/FlowRegistry.h"
#include "flow/forms/FActionEditFields.h"
#include "platform/x11/X11Desktop.h"

#include <QComboBox>
#include <QProcess>

#include <memory>
#include <vector>

namespace {

// A test window in its own process; what it reports is read line by line.
class TTestWindow {
public:
    // Starts the helper and waits for its line "ready handle x y". For example, "ready 4194305 250
    // 180" splits into four parts and gives Handle 4194305 and Centre (250, 180). Without such a
    // line both members keep their initial values, so tests check Handle against 0 before relying
    // on the window.
    TTestWindow(const QString& display, const QString& caption, int x = 100) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        // Forces the X11 backend of Qt, whatever platform the test program itself uses; a window
        // on another platform could not be found on the display.
        env.insert("QT_QPA_PLATFORM", "xcb");
        m_process.setProcessEnvironment(env);
        m_process.start(BinDir() + "/of_x11_test_window", {caption, QString::number(x)});
        const QString ready = NextLine("ready ");
        const QStringList parts = ready.split(' ');
        if (parts.size() == 4) {
            Handle = parts[1].toUInt();
            Centre = QPoint(parts[2].toInt(), parts[3].toInt());
        }
    }
    // Waiting after the kill makes sure the process is gone before the next test looks at the
    // windows of the shared display.
    ~TTestWindow() {
        m_process.kill();
        m_process.waitForFinished();
    }

    // The next reported line that starts with prefix (earlier ones are passed over); empty
    // when none comes within the time.
    QString NextLine(const QString& prefix, int timeoutMs = 10000) {
        // Each line is handed out at most once, because m_next stays behind the last one looked
        // at. With "press 1", "text H", "press 4" reported, two calls for "press" return "press 1"
        // and then "press 4".
        QString found;
        WaitUntil(
            [&] {
                Read();
                // The index moves on for lines that do not match too, which is why the found line
                // is read at m_next - 1.
                while (m_next < m_lines.size())
                    if (m_lines.at(m_next++).startsWith(prefix)) {
                        found = m_lines.at(m_next - 1);
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    // The line edit's text once the window shows the expected one (or the last it showed).
    QString TextShown(const QString& expected) {
        // Scans all lines from the start and lets the last "text " line win. It leaves m_next
        // alone, so this call does not use up lines that NextLine still has to find. After a
        // timeout the last text is returned, which makes a failed comparison readable.
        QString last;
        WaitUntil(
            [&] {
                Read();
                for (const QString& line : m_lines)
                    if (line.startsWith("text "))
                        last = line.mid(5);
                return last == expected;
            },
            5000);
        return last;
    }

    // 0 means that the window never reported itself ready.
    quint32 Handle = 0;
    QPoint Centre;

private:
    void Read() {
        // Waits up to 20 ms for output, which also paces the polling loops that call this. It lets
        // QProcess take in data without a running event loop.
        m_process.waitForReadyRead(20);
        // An unfinished line stays in the buffer of the process until its newline arrives;
        // chopped(1) then removes that newline.
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).chopped(1);
    }

    QProcess m_process;
    QStringList m_lines;  // every line reported so far
    qsizetype m_next = 0; // the first line NextLine has not looked at
};

// One Xvfb server serves the whole suite, since starting it for each test would be slow. Windows
// belong to the single tests, which must close them so that the next test finds a display without
// them.
class GuiAutomation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterSystemActions();
        RegisterSystemEditors();
        s_xvfb = new QProcess();
        s_display = StartXvfb(*s_xvfb);
        ASSERT_FALSE(s_display.isEmpty());
        // The actions find the display through the environment of this process, so DISPLAY is
        // redirected for the suite and the old value kept for the teardown.
        s_oldDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", s_display.toUtf8());
    }
    static void TearDownTestSuite() {
        qputenv("DISPLAY", s_oldDisplay);
        // An empty saved value is treated as "was not set", so the variable is removed.
        if (s_oldDisplay.isEmpty())
            qunsetenv("DISPLAY");
        s_xvfb->kill();
        s_xvfb->waitForFinished();
        delete s_xvfb;
    }

    // Prepares the two variables the tests rely on: H starts as text, so a stored number is
    // recognisable, and Caption is there to be expanded inside a search text. The action is named
    // A, which is the prefix of the expected log lines. The caller owns the project and can read
    // its log afterwards.
    template <class T> TRunResult Run(const std::function<void(T*)>& setup, TFlowProject& project) {
        AddVariable(project, "H", Variant("before"));
        AddVariable(project, "Caption", Variant("Key Target"));
        Add<T>(&project, "A", setup);
        return RunProject(project);
    }

    static inline QProcess* s_xvfb = nullptr;
    static inline QString s_display;
    static inline QByteArray s_oldDisplay;
};

// Runs the same action over several search texts against four open windows, two of them sharing a
// caption. Finding nothing is a success that stores 0; only a missing variable makes the run fail.
TEST_F(GuiAutomation, FindWindow_ByExactOrPartialCaption) {
    TTestWindow target(s_display, "OrvaneFlow Key Target");
    // The caption has 5 + 115 = 120 characters. An exact search sees just its first 99, so the cut
    // text matches in the table below and the whole caption does not.
    const QString longCaption = QString("Long ") + QString(115, 'x');
    TTestWindow longOne(s_display, longCaption, 420);
    // The twins share a caption, and the one started second lies on top. TopmostOfTwo expects the
    // handle of that one.
    TTestWindow twinBelow(s_display, "Twin Window", 0);
    TTestWindow twinAbove(s_display, "Twin Window", 200);
    ASSERT_NE(target.Handle, 0u);
    ASSERT_NE(twinAbove.Handle, 0u);
    // Found is 0 where no window should match. PartPartial expands to "key Key Target", which is
    // no part of a caption although "Key Target" alone is, so expansion has to happen before the
    // comparison.
    const struct {
        const char* Name;
        QString Search;
        bool Partial;
        quint32 Found;
    } cases[] = {
        {"ExactOtherCase", "orvaneflow KEY target", false, target.Handle},
        {"PartNotPartial", "%Caption%", false, 0},
        {"PartPartial", "key %Caption%", true, 0},
        {"PartialExpanded", "%Caption%", true, target.Handle},
        {"FirstNinetyNine", longCaption.left(99), false, longOne.Handle},
        {"WholeLongCaption", longCaption, false, 0},
        {"TopmostOfTwo", "twin window", false, twinAbove.Handle},
        {"NoMatch", "Nothing like it", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFlowProject project;
        ASSERT_EQ(Run<TFindWindowAction>(
                      [&](TFindWindowAction* a) {
                          a->SetSearchText(c.Search);
                          a->SetPartialSearch(c.Partial);
                          a->SetAssignToVar("H");
                      },
                      project),
                  rrSuccess)
            << ErrorMessage(project).toStdString();
        const Variant value = project.VariableByName("H")->GetValue();
        // H held the text "before", so an integer here shows that the action stored a result, also
        // in the rows where that result is 0.
        EXPECT_EQ(value.Type(), TVarType::Integer);
        EXPECT_EQ(quint32(value.ToInt()), c.Found);
        EXPECT_EQ(RunLog(project), QStringList{"A: Window " + project.ReplaceVariables(c.Search) +
                                               (c.Found ? " exists." : " doesn't exist.")});
    }
    // The window exists this time, so the failure comes from the variable name alone.
    TFlowProject missing;
    EXPECT_EQ(Run<TFindWindowAction>(
                  [](TFindWindowAction* a) {
                      a->SetSearchText("Twin Window");
                      a->SetAssignToVar("Nope");
                  },
                  missing),
              rrError);
    EXPECT_EQ(ErrorMessage(missing), "Variable with name Nope doesn't exists.");
}

// The steps build on each other: the move leaves the pointer over the line edit, the clicks land
// there and give it the focus, and the keys then go into it.
TEST_F(GuiAutomation, MouseAndKeys_ClickIntoALineEditAndTypeIntoIt) {
    TTestWindow target(s_display, "OrvaneFlow Key Target");
    ASSERT_NE(target.Handle, 0u);
    // Going to the corner first means the second move really has to travel. It must come last,
    // because the clicks below use the position it leaves.
    for (const QPoint& p : {QPoint(0, 0), target.Centre}) {
        TFlowProject project;
        ASSERT_EQ(Run<TMouseMoveAction>(
                      [&](TMouseMoveAction* a) {
                          a->SetX(p.x());
                          a->SetY(p.y());
                      },
                      project),
                  rrSuccess)
            << ErrorMessage(project).toStdString();
        // Reads the position back from the X server through a new connection instead of relying on
        // the log.
        EXPECT_EQ(TX11Desktop().CursorPos(), p);
        EXPECT_EQ(RunLog(project),
                  QStringList{QString("A: Mouse moved to x=%1 y=%2.").arg(p.x()).arg(p.y())});
    }
    // The numbers are the button values of Qt, in which left is 1, right is 2 and middle is 4, so
    // they do not follow the order of the rows.
    const struct {
        TMouseButton Button;
        QString Press, Log;
    } clicks[] = {
        {mbLeft, "press 1", "A: Left mouse button clicked"},
        {mbMiddle, "press 4", "A: Middle mouse button clicked"},
        {mbRight, "press 2", "A: Right mouse button clicked"},
    };
    for (const auto& c : clicks) {
        TFlowProject project;
        ASSERT_EQ(
            Run<TMouseClickAction>([&](TMouseClickAction* a) { a->SetButton(c.Button); }, project),
            rrSuccess);
        // NextLine uses up the line it returns, so each click has to produce a press of its own.
        EXPECT_EQ(target.NextLine("press"), c.Press);
        EXPECT_EQ(RunLog(project), QStringList{c.Log});
    }
    // Escape the context menu the right click opened, then type.
    const QString keys = "{ESC}Hello{+}1 +(ab){LEFT}{BS}{END}~";
    // The keys work out as follows: {+} types a plus sign and +(ab) types AB with shift, giving
    // "Hello+1 AB". {LEFT} puts the cursor before B, {BS} deletes A, and {END} returns to the end,
    // which leaves "Hello+1 B". The ~ presses Enter, reported as a line of its own.
    TFlowProject project;
    ASSERT_EQ(Run<TKeyboardAction>([&](TKeyboardAction* a) { a->SetText(keys); }, project),
              rrSuccess)
        << ErrorMessage(project).toStdString();
    EXPECT_EQ(RunLog(project), QStringList{"A: Key(s) " + keys + " sent."});
    EXPECT_EQ(target.TextShown("Hello+1 B"), "Hello+1 B");
    EXPECT_EQ(target.NextLine("enter"), "enter");

    // A bad key text types nothing and fails with the key sender's message.
    const struct {
        QString Text, Error;
    } bad[] = {{"x{NOPE}", "Invalid Key Name"},
               {"x{ENTER", "No Close"},
               {QString("x") + QChar(0x4e2d), "Invalid KeyName"}};
    // In each row a valid x stands before the faulty part, so the text has to be checked as a
    // whole before the first key is sent.
    for (const auto& b : bad) {
        TFlowProject failing;
        EXPECT_EQ(Run<TKeyboardAction>([&](TKeyboardAction* a) { a->SetText(b.Text); }, failing),
                  rrError);
        EXPECT_EQ(ErrorMessage(failing), b.Error);
        EXPECT_TRUE(RunLog(failing).filter("sent").isEmpty());
    }
    // Typing one more character proves that the earlier texts sent nothing: a stray x would show
    // up as "Hello+1 Bx!". It also gives TextShown a new line to wait for, instead of relying on a
    // pause.
    TFlowProject last;
    ASSERT_EQ(Run<TKeyboardAction>([](TKeyboardAction* a) { a->SetText("!"); }, last), rrSuccess);
    EXPECT_EQ(target.TextShown("Hello+1 B!"), "Hello+1 B!") << "nothing typed by the bad texts";
}

TEST_F(GuiAutomation, ExitWindows_NotIdleLongEnoughDoesNothing) {
    TTestWindow target(s_display, "Busy");
    // Input just now: the display has been idle for well under ten minutes.
    TX11Desktop().MoveMouse(target.Centre.x(), target.Centre.y());
    // Checks the precondition first: less than one minute idle, against the ten minutes the action
    // is going to ask for.
    EXPECT_LT(TX11Desktop().IdleMilliseconds(), 60000u);
    TFlowProject project;
    // The type stays at its default, shutdown, so the idle check is what keeps this run from
    // acting. Not being idle long enough counts as success and leaves no log line.
    ASSERT_EQ(
        Run<TExitWindowsAction>([](TExitWindowsAction* a) { a->SetInactivityTime(10); }, project),
        rrSuccess)
        << ErrorMessage(project).toStdString();
    EXPECT_TRUE(RunLog(project).isEmpty());
}

TEST_F(GuiAutomation, FindWindowEditor_ListsTheCaptionsWithTheirHandles) {
    // Beta is opened first but expected second. Sorting by character code would put the capital B
    // before the small a, so the list must be ordered without regard to case.
    TTestWindow b(s_display, "Beta window");
    TTestWindow a(s_display, "alpha window", 420);
    TFlowProject project;
    auto* find = Add<TFindWindowAction>(&project, "F");
    std::unique_ptr<TActionEditForm> editor(CreateActionEditor(find));
    auto* form = dynamic_cast<TFieldsEditForm*>(editor.get());
    ASSERT_NE(form, nullptr);
    form->PrepareEdit();
    form->show();
    auto* combo = form->Control<QComboBox>("SearchText");
    ASSERT_NE(combo, nullptr);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    EXPECT_EQ(items, (QStringList{"alpha window", "Beta window"}));
    // The handle travels as the data of its entry, so it has to stay with the right caption after
    // sorting.
    EXPECT_EQ(combo->itemData(0).toUInt(), a.Handle);
    EXPECT_EQ(combo->itemData(1).toUInt(), b.Handle);
}

// Stands outside the fixture because it needs no X server. Each row runs one action with DISPLAY
// unset, and WAYLAND_DISPLAY decides which of the two messages is expected.
TEST(GuiAutomationWithoutDisplay, ActionsFailClearlyAndAnEmptyTextSendsNothing) {
    RegisterSystemActions();
    // Both values are saved before the first change and put back after the loop, as the
    // environment is shared with the other tests.
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    const QString noX = "No X display: DISPLAY is not set.";
    const QString waylandOnly = "This is a Wayland session without X: the GUI automation actions "
                                "need an X11 display (DISPLAY is not set).";
    const struct {
        const char* Wayland;
        std::function<void(TFlowProject&)> Add;
        QString Error; // empty: succeeds
    } cases[] = {
        {"", [](TFlowProject& p) { ::Add<TMouseMoveAction>(&p, "A"); }, noX},
        {"", [](TFlowProject& p) { ::Add<TMouseClickAction>(&p, "A"); }, noX},
        {"wayland-0",
         [](TFlowProject& p) { ::Add<TKeyboardAction>(&p, "A", [](auto* a) { a->SetText("x"); }); },
         waylandOnly},
        {"wayland-0",
         [](TFlowProject& p) {
             ::Add<TFindWindowAction>(&p, "A", [](auto* a) { a->SetAssignToVar("H"); });
         },
         waylandOnly},
        {"", [](TFlowProject& p) { ::Add<TKeyboardAction>(&p, "A"); }, ""},
    };
    // The last row has no text to send, so it succeeds without a display; the others need one and
    // fail.
    for (const auto& c : cases) {
        // An empty value counts as no Wayland session and leads to the plain message about
        // DISPLAY.
        qputenv("WAYLAND_DISPLAY", c.Wayland);
        TFlowProject project;
        // The variable must exist, or the find-window row could fail for want of it instead of for
        // want of a display.
        AddVariable(project, "H");
        c.Add(project);
        const TRunResult result = RunProject(project);
        EXPECT_EQ(result, c.Error.isEmpty() ? rrSuccess : rrError);
        // Also covers the row that succeeds, where the message has to be empty.
        EXPECT_EQ(ErrorMessage(project), c.Error);
    }
    qputenv("DISPLAY", display);
    qputenv("WAYLAND_DISPLAY", wayland);
}

} // namespace
