// The designer's small parts: the recent-files list, the splitter's grip, the Pascal colouring
// and the script editor's marks.

#include "core/qzIniUtils.h"
#include "designer/ExtControls.h"
#include "designer/PascalHighlighter.h"
#include "designer/ScriptEditor.h"
#include "designer/qzRecentFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

namespace {

// Opening for writing creates the file, or empties an existing one, and the destructor closes it.
// The content does not matter: the recent-files list only needs the file to exist when it is
// loaded.
QString Touch(const QString& folder, const QString& name) {
    const QString file = folder + '/' + name;
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    return file;
}

// Separators become "-", so that a comparison also checks how many there are and where they stand.
QStringList Captions(const QMenu& menu) {
    QStringList captions;
    for (QAction* a : menu.actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return captions;
}

} // namespace

TEST(RecentFiles, LoadFromIni_DropsMissingFilesAndNumbersTheRest) {
    const QString dir = NewTestFolder("recent-load");
    const QString ini = dir + "/user.ini";
    const QString kept = Touch(dir, "kept.ovproj");
    // The missing file comes first in the ini, so the kept one has to move up from File1 to number
    // 1 in the menu.
    WriteIniString(ini, "RecentFiles", "File0", dir + "/gone.ovproj");
    WriteIniString(ini, "RecentFiles", "File1", kept);
    TqzRecentFiles recent;
    recent.LoadFromIni(ini);
    EXPECT_EQ(recent.Files(), QStringList{kept});
    QMenu menu;
    menu.addAction("Exit");
    recent.BuildMenu(&menu);
    EXPECT_EQ(Captions(menu), (QStringList{"Exit", "-", "&1 " + kept}));
    EXPECT_EQ(TqzRecentFiles::FileOfItem(recent.Items().first()), kept);
    // Building again replaces the items and makes no second separator.
    recent.AddFile(kept);
    recent.BuildMenu(&menu);
    EXPECT_EQ(Captions(menu), (QStringList{"Exit", "-", "&1 " + kept}));
}

TEST(RecentFiles, AddFile_MovesToTopAndKeepsAtMostFour) {
    const QString dir = NewTestFolder("recent-add");
    TqzRecentFiles recent;
    // The newest file goes to the front, so after the loop the list reads d, c, b, a.
    for (const char* name : {"a", "b", "c", "d"})
        recent.AddFile(dir + '/' + name);
    EXPECT_EQ(recent.Files().first(), dir + "/d");
    recent.AddFile(dir + "/c"); // second: moves to the top, the length stays
    EXPECT_EQ(recent.Files(), (QStringList{dir + "/c", dir + "/d", dir + "/b", dir + "/a"}));
    recent.AddFile(dir + "/e"); // a fifth pushes the oldest out
    EXPECT_EQ(recent.Files(), (QStringList{dir + "/e", dir + "/c", dir + "/d", dir + "/b"}));
    // Lowering the limit shortens the list at once and keeps the newest two, e and c.
    recent.SetMaxItems(2);
    EXPECT_EQ(recent.Files().size(), 2);

    // Saved and read back in the same order; the old keys are gone.
    const QString ini = dir + "/user.ini";
    // A key beyond the two that will be written shows that saving clears the old section, while
    // the key in the other section has to survive.
    WriteIniString(ini, "RecentFiles", "File7", "stale");
    WriteIniString(ini, "Other", "Key", "kept");
    // Loading drops files that do not exist, so the listed ones are created before the list is
    // read back.
    for (const QString& f : recent.Files())
        Touch(dir, QFileInfo(f).fileName());
    recent.SaveToIni(ini);
    QStringList keys;
    ReadIniSectionKeys(ini, "RecentFiles", keys);
    EXPECT_EQ(keys, (QStringList{"File0", "File1"}));
    EXPECT_EQ(ReadIniString(ini, "Other", "Key", ""), "kept");
    TqzRecentFiles again;
    again.LoadFromIni(ini);
    EXPECT_EQ(again.Files(), recent.Files());
}

TEST(RecentFiles, EmptyList_BuildsNothing) {
    TqzRecentFiles recent;
    QMenu menu;
    menu.addAction("Exit");
    // Without files there is no separator either, so the menu does not end in a stray line.
    recent.BuildMenu(&menu);
    EXPECT_EQ(Captions(menu), QStringList{"Exit"});
}

TEST(Splitter, GripDots_FiveThreeApartThroughTheCentre) {
    // The orientation is the splitter's, so Qt::Horizontal has an upright bar between panes side
    // by side. Halves are rounded down: a length of 101 has its centre at 50, with dots at 44, 47,
    // 50, 53 and 56, and a width of 6 puts them at 3.
    const QSize upright(6, 101), lying(201, 6);
    const QList<QPoint> side = TSplitter::GripDots(Qt::Horizontal, upright);
    const QList<QPoint> stacked = TSplitter::GripDots(Qt::Vertical, lying);
    ASSERT_EQ(side.size(), 5);
    ASSERT_EQ(stacked.size(), 5);
    EXPECT_EQ(side.first(), QPoint(3, 50 - 6));
    EXPECT_EQ(side.last(), QPoint(3, 50 + 6));
    EXPECT_EQ(stacked.first(), QPoint(100 - 6, 3));
    EXPECT_EQ(stacked.at(1), QPoint(100 - 3, 3));
}

// The state carries an open comment from one line to the next: 0 is none, 1 an open brace and 2 an
// open "(*". A line entered with 2 stays a comment up to and including "*)", after which "if" is a
// keyword again.
TEST(PascalHighlighter, Scan_KindsOfEachCharacter) {
    // K keyword, N number, S string, C comment, . text.
    struct {
        QString line;
        int stateIn;
        QString kinds;
        int stateOut;
    } cases[] = {
        {"begin x := 12; end", 0, "KKKKK......NN..KKK", 0},
        {"s := 'it''s';", 0, ".....SSSSSSS.", 0},
        {"a{ c }b", 0, ".CCCCC.", 0},
        {"x // note", 0, "..CCCCCCC", 0},
        {"(* open", 0, "CCCCCCC", 2},
        {"still *) if", 2, "CCCCCCCC.KK", 0},
        {"{ open", 0, "CCCCCC", 1},
        {"'{not a comment}' #13", 0, "SSSSSSSSSSSSSSSSS.SSS", 0},
        {"Begin BEGINS", 0, "KKKKK.......", 0},
    };
    for (const auto& c : cases) {
        QList<TPascalHighlighter::TTokenKind> kinds;
        const int state = TPascalHighlighter::Scan(c.line, c.stateIn, kinds);
        // Each kind's number picks its letter from the string, so the order of the letters has to
        // follow the order of the enum's values.
        QString got;
        for (auto k : kinds)
            got += QString(".KNSC").at(int(k));
        EXPECT_EQ(got, c.kinds) << c.line.toStdString();
        EXPECT_EQ(state, c.stateOut) << c.line.toStdString();
    }
}

TEST(ScriptEditor, Marks_BreakpointsCurrentLineAndEmptyLines) {
    TScriptEditor editor;
    editor.SetScriptText("begin\n\n  x := 1;\nend.");
    editor.ToggleBreakpoint(3);
    EXPECT_EQ(editor.MarkOf(1), TScriptEditor::mkLine);
    EXPECT_EQ(editor.MarkOf(2), TScriptEditor::mkNone);
    EXPECT_EQ(editor.MarkOf(3), TScriptEditor::mkBreakpoint);
    // Execution reaching a line with a breakpoint gives a mark of its own for both together. The
    // cursor follows, and its block number is 2 because Qt counts blocks from 0.
    editor.SetExecutionLine(3);
    EXPECT_EQ(editor.MarkOf(3), TScriptEditor::mkCurrentBreakpoint);
    EXPECT_EQ(editor.textCursor().blockNumber(), 2);
    editor.SetExecutionLine(4);
    EXPECT_EQ(editor.MarkOf(4), TScriptEditor::mkCurrent);
    editor.ToggleBreakpoint(3);
    EXPECT_EQ(editor.Breakpoints(), QList<int>());
    // Marks are kept apart from the text: the empty line and the indentation come back as they
    // were set.
    EXPECT_EQ(editor.ScriptLines(), (QStringList{"begin", "", "  x := 1;", "end."}));
}
