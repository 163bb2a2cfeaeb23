// The text-file iterator, write to file and replace text on real files.

#include "actions/system/SystemTestSupport.h"
#include "actions/system/files/ActionReplaceText.h"
#include "actions/system/files/ActionTxtFileIterator.h"
#include "actions/system/files/ActionWriteToFile.h"
#include "actions/system/files/FileActionCommon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct ReplaceCase {
    const char* Name;
    QStringList Lines;
    const char* Find;
    const char* Replace;
    const char* End;
    TReplaceMode Mode;
    bool CaseInsensitive;
    bool RegExpr;
    QStringList Expected;
    int Count;
    const char* Status;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.Name;
}

const ReplaceCase ReplaceCases[] = {
    {"ReplaceContinuesAfterInsertedText",
     {"aaa"},
     "a",
     "aa",
     "",
     rmReplace,
     false,
     false,
     {"aaaaaa"},
     3,
     "Replaced"},
    {"BetweenCountsEveryStart",
     {"a[1]b[22]c", "a[1"},
     "[",
     "x",
     "]",
     rmBetween,
     false,
     false,
     {"a[x]b[x]c", "a[1"},
     3,
     "Inserted between"},
    {"CaseInsensitiveKeepsTheRestOfTheLine",
     {"say HELLO there"},
     "Hello",
     "bye",
     "",
     rmReplace,
     true,
     false,
     {"say bye there"},
     1,
     "Replaced"},
    {"InsertBefore",
     {"x-y-"},
     "-",
     "+",
     "",
     rmInsertBefore,
     false,
     false,
     {"x+-y+-"},
     2,
     "Inserted before"},
    {"InsertAfter",
     {"x-y"},
     "-",
     "+",
     "",
     rmInsertAfter,
     false,
     false,
     {"x-+y"},
     1,
     "Inserted after"},
    {"DeleteNeverSpansLines",
     {"abab", "ab", "a", "b"},
     "ab",
     "",
     "",
     rmDelete,
     false,
     false,
     {"", "", "a", "b"},
     3,
     "Deleted"},
    {"EmptyFindFindsNothing", {"abc"}, "", "x", "", rmReplace, false, false, {"abc"}, 0, ""},
    {"RegExprInsertAfter",
     {"a12b3"},
     "[0-9]+",
     ";",
     "",
     rmInsertAfter,
     false,
     true,
     {"a12;b3;"},
     2,
     "Inserted after"},
    {"RegExprSpansLinesAndTakesRLiterally",
     {"one", "two"},
     "e\\r\\nt",
     "$0",
     "",
     rmReplace,
     false,
     true,
     {"on$0wo"},
     1,
     "Replaced"},
    {"RegExprInsertBeforeAndDelete",
     {"a1b2"},
     "\\d",
     "#",
     "",
     rmInsertBefore,
     false,
     true,
     {"a#1b#2"},
     2,
     "Inserted before"},
    {"RegExprCaseInsensitive",
     {"ABC abc"},
     "b",
     "_",
     "",
     rmDelete,
     true,
     true,
     {"AC ac"},
     2,
     "Deleted"},
};

class ReplaceRules : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceRules, ChangeTheLinesAndCount) {
    const ReplaceCase& c = GetParam();
    QStringList lines = c.Lines;
    QString status;
    const int count =
        ReplaceInLines(lines, QString::fromUtf8(c.Find), QString::fromUtf8(c.Replace),
                       QString::fromUtf8(c.End), c.Mode, c.CaseInsensitive, c.RegExpr, status);
    EXPECT_EQ(count, c.Count);
    EXPECT_EQ(lines, c.Expected);
    EXPECT_EQ(status, QString::fromUtf8(c.Status));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceRules, ::testing::ValuesIn(ReplaceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TextLines, SplitAtEveryKindOfBreakWithoutATrailingEmptyLine) {
    const struct {
        QByteArray Bytes;
        QStringList Lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\n", {"a", ""}},
        {"\r\n", {""}},
        {"caf\xc3\xa9\n", {QString::fromUtf8("caf\xc3\xa9")}},
    };
    const QString dir = NewFolder();
    for (const auto& c : cases) {
        WriteBytes(dir + "t.txt", c.Bytes);
        EXPECT_EQ(ReadTextLines(dir + "t.txt"), c.Lines) << c.Bytes.toStdString();
    }
    EXPECT_THROW(ReadTextLines(dir + "missing.txt"), Exception);
}

class TextFiles : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSystemActions();
        m_dir = NewFolder();
        AddVariable(m_project, "Line");
    }
    QString m_dir;
    TFlowProject m_project;
};

TEST_F(TextFiles, Iterator_OnePassPerLineAndNoneForAnEmptyFile) {
    WriteBytes(m_dir + "in.txt", "first\r\nsecond\n");
    WriteBytes(m_dir + "empty.txt", "");
    QStringList seen;
    auto* iterator = Add<TTxtFileIteratorAction>(&m_project, "It", [&](TTxtFileIteratorAction* a) {
        a->SetSource(m_dir + "in.txt");
        a->SetAssignToVar("Line");
    });
    Add<TChildProbe>(iterator, "Body", [&](TChildProbe* a) {
        a->Work = [&] { seen << m_project.VariableByName("Line")->GetValue().ToString(); };
    });
    Add<TTxtFileIteratorAction>(
        &m_project, "Empty", [&](TTxtFileIteratorAction* a) { a->SetSource(m_dir + "empty.txt"); });
    ASSERT_EQ(RunProject(m_project), rrSuccess) << ErrorMessage(m_project).toStdString();
    EXPECT_EQ(seen, (QStringList{"first", "second"}));
    EXPECT_EQ(RunLog(m_project),
              (QStringList{"It: Executed for line 1", "It: Executed for line 2"}));
}

TEST_F(TextFiles, Iterator_MissingFileOrVariableFails) {
    WriteBytes(m_dir + "in.txt", "x\n");
    const struct {
        QString File, Variable;
    } cases[] = {{m_dir + "missing.txt", ""}, {m_dir + "in.txt", "Nope"}};
    for (const auto& c : cases) {
        TFlowProject project;
        Add<TTxtFileIteratorAction>(&project, "It", [&](TTxtFileIteratorAction* a) {
            a->SetSource(c.File);
            a->SetAssignToVar(c.Variable);
        });
        EXPECT_EQ(RunProject(project), rrError);
        EXPECT_TRUE(RunLog(project).filter("Executed").isEmpty());
    }
    TFlowProject project;
    Add<TTxtFileIteratorAction>(
        &project, "It", [&](TTxtFileIteratorAction* a) { a->SetSource(m_dir + "none.txt"); });
    RunProject(project);
    EXPECT_EQ(ErrorMessage(project),
              "Cannot open file \"" + m_dir + "none.txt\". No such file or directory");
}

TEST_F(TextFiles, WriteToFile_AppendsALineEachTimeAndKeepsThePermissions) {
    for (int i = 0; i < 2; ++i) {
        TFlowProject project;
        Add<TWriteToFileAction>(&project, "W", [&](TWriteToFileAction* a) {
            a->SetFileName(m_dir + "out.txt");
            a->SetText("abc");
        });
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        EXPECT_EQ(RunLog(project), QStringList{"W: abc written to " + m_dir + "out.txt."});
        if (i == 0)
            ::chmod(QFile::encodeName(m_dir + "out.txt").constData(), 0600);
    }
    EXPECT_EQ(ReadBytes(m_dir + "out.txt"), QByteArray("abc\r\nabc\r\n"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(m_dir + "out.txt").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TextFiles, WriteToFile_MissingFolderOrFolderNameFailsAndRunsNoChildren) {
    QDir().mkpath(m_dir + "folder");
    for (const QString& name : {m_dir + "no/such/out.txt", m_dir + "folder"}) {
        TFlowProject project;
        int childRuns = 0;
        auto* write = Add<TWriteToFileAction>(&project, "W", [&](TWriteToFileAction* a) {
            a->SetFileName(name);
            a->SetText("abc");
        });
        Add<TChildProbe>(write, "Child", [&](TChildProbe* a) { a->Work = [&] { ++childRuns; }; });
        EXPECT_EQ(RunProject(project), rrError) << name.toStdString();
        EXPECT_TRUE(ErrorMessage(project).startsWith("Cannot write file \"" + name + "\". "))
            << ErrorMessage(project).toStdString();
        EXPECT_EQ(childRuns, 0);
    }
    EXPECT_TRUE(QFileInfo(m_dir + "folder").isDir());
}

TEST_F(TextFiles, WriteToFile_FullDiskLeavesTheFileAsItWas) {
    WriteBytes(m_dir + "log.txt", "kept\r\n");
    const int result = RunWithFileSizeLimit(8, [&] {
        TFlowProject project;
        Add<TWriteToFileAction>(&project, "W", [&](TWriteToFileAction* a) {
            a->SetFileName(m_dir + "log.txt");
            a->SetText("a longer line");
        });
        return RunProject(project) == rrError ? 1 : 0;
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadBytes(m_dir + "log.txt"), QByteArray("kept\r\n"));
    EXPECT_EQ(QDir(m_dir).entryList(QDir::Files | QDir::Hidden), QStringList{"log.txt"});
}

TEST_F(TextFiles, WriteToFile_AppendsInPlaceAnotherWritersLinesStay) {
    WriteBytes(m_dir + "log.txt", "first\r\n");
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(m_dir + "log.txt").constData(), &before), 0);
    // Another process keeps the log open for appending, as a logger does.
    const int other = ::open(QFile::encodeName(m_dir + "log.txt").constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(other, 0);
    TFlowProject project;
    Add<TWriteToFileAction>(&project, "W", [&](TWriteToFileAction* a) {
        a->SetFileName(m_dir + "log.txt");
        a->SetText("ours");
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    ASSERT_EQ(::write(other, "theirs\r\n", 8), 8);
    ::close(other);
    EXPECT_EQ(ReadBytes(m_dir + "log.txt"), QByteArray("first\r\nours\r\ntheirs\r\n"));
    struct stat after;
    ASSERT_EQ(::stat(QFile::encodeName(m_dir + "log.txt").constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(TextFiles, WriteToFile_AFailedWriteCutsTheFileBackToItsOldLength) {
    WriteBytes(m_dir + "log.txt", "kept\r\n");
    // Room for part of the line only: the write stops in its middle.
    const int result = RunWithFileSizeLimit(10, [&] {
        TFlowProject project;
        Add<TWriteToFileAction>(&project, "W", [&](TWriteToFileAction* a) {
            a->SetFileName(m_dir + "log.txt");
            a->SetText("a longer line");
        });
        return RunProject(project) == rrError ? 1 : 0;
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadBytes(m_dir + "log.txt"), QByteArray("kept\r\n"));
}

TEST_F(TextFiles, WriteToFile_ATargetThatIsNotARegularFileIsRefused) {
    const QString pipe = m_dir + "pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QStringList targets{pipe};
    // The null device's numbers; making a node needs the right to, which tests may lack.
    const QString device = m_dir + "device";
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        targets << device;
    for (const QString& target : targets) {
        struct stat before;
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &before), 0);
        TFlowProject project;
        Add<TWriteToFileAction>(&project, "W", [&](TWriteToFileAction* a) {
            a->SetFileName(target);
            a->SetText("line");
        });
        TPipeRescuer rescuer(pipe);
        EXPECT_EQ(RunProject(project), rrError) << target.toStdString();
        EXPECT_FALSE(rescuer.Finish()) << "waited on " << target.toStdString();
        EXPECT_EQ(ErrorMessage(project),
                  "Cannot write file \"" + target + "\". It is not a regular file.");
        struct stat after;
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << target.toStdString();
    }
}

TEST_F(TextFiles, Replace_RewritesWithCRLFOnlyWhenSomethingChanged) {
    WriteBytes(m_dir + "same.txt", "no match\nhere");
    WriteBytes(m_dir + "changed.txt", "Hello\nworld");
    TFlowProject project;
    Add<TReplaceTextAction>(&project, "R1", [&](TReplaceTextAction* a) {
        a->SetFileName(m_dir + "same.txt");
        a->SetFindText("zzz");
    });
    Add<TReplaceTextAction>(&project, "R2", [&](TReplaceTextAction* a) {
        a->SetFileName(m_dir + "changed.txt");
        a->SetFindText("world");
        a->SetReplaceText("there");
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(RunLog(project),
              (QStringList{"R1: 0 occurence(s) found. .", "R2: 1 occurence(s) found. Replaced."}));
    EXPECT_EQ(ReadBytes(m_dir + "same.txt"), QByteArray("no match\nhere"));
    EXPECT_EQ(ReadBytes(m_dir + "changed.txt"), QByteArray("Hello\r\nthere\r\n"));
}

TEST_F(TextFiles, Replace_KeepsTheFilesEncodingAndEveryCharacterItDidNotReplace) {
    const struct {
        const char* Name;
        QByteArray Before;
        const char* Find;
        const char* Replace;
        bool RegExpr;
        QByteArray After;
    } cases[] = {
        {"Utf8WithMark",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9 old\r\n",
         "old", "n\xC3\xA9w", false,
         "\xEF\xBB\xBF"
         "caf\xC3\xA9 n\xC3\xA9w\r\n"},
        {"Utf8WithoutMark", "caf\xC3\xA9 old\r\n", "old", "new", false, "caf\xC3\xA9 new\r\n"},
        {"EightBit", "caf\xE9 old\r\n\x80 \xFF\r\n", "old", "\xC3\xA9t\xC3\xA9", false,
         "caf\xE9 \xE9t\xE9\r\n\x80 \xFF\r\n"},
        {"EightBitRegExpr", "caf\xE9 old\r\n", "o.d", "\xE2\x82\xAC", true, "caf\xE9 \x80\r\n"},
    };
    for (const auto& c : cases) {
        const QString file = m_dir + c.Name + ".txt";
        WriteBytes(file, c.Before);
        TFlowProject project;
        Add<TReplaceTextAction>(&project, "R", [&](TReplaceTextAction* a) {
            a->SetFileName(file);
            a->SetFindText(c.Find);
            a->SetReplaceText(QString::fromUtf8(c.Replace));
            a->SetFindWithRegExpr(c.RegExpr);
        });
        ASSERT_EQ(RunProject(project), rrSuccess) << c.Name << ErrorMessage(project).toStdString();
        EXPECT_EQ(ReadBytes(file).toHex(' '), c.After.toHex(' ')) << c.Name;
    }
}

TEST_F(TextFiles, Replace_ATextTheEightBitFileCannotHoldFailsAndLeavesIt) {
    const QByteArray content("caf\xE9 old\r\n");
    WriteBytes(m_dir + "f.txt", content);
    TFlowProject project;
    Add<TReplaceTextAction>(&project, "R", [&](TReplaceTextAction* a) {
        a->SetFileName(m_dir + "f.txt");
        a->SetFindText("old");
        a->SetReplaceText(QString::fromUtf8("\xE2\x86\x92")); // an arrow: no code in the page
    });
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_TRUE(ErrorMessage(project).startsWith("Cannot write file \"" + m_dir + "f.txt\". "))
        << ErrorMessage(project).toStdString();
    EXPECT_EQ(ReadBytes(m_dir + "f.txt"), content);
}

TEST_F(TextFiles, Replace_FailuresLeaveTheFileUntouched) {
    const QByteArray content("a(b\nc\n");
    WriteBytes(m_dir + "f.txt", content);
    const struct {
        const char* Name;
        const char* Find;
        bool RegExpr;
        TReplaceMode Mode;
        bool BreakOnNothing;
        QString Error;
    } cases[] = {
        {"BadExpression", "a(b", true, rmReplace, false, "missing closing parenthesis"},
        {"RegExprBetween", "a", true, rmBetween, false,
         "Insert Between is not supported with regular expression."},
        {"NothingReplaced", "zzz", false, rmReplace, true, "Nothing replaced."},
    };
    for (const auto& c : cases) {
        TFlowProject project;
        Add<TReplaceTextAction>(&project, "R", [&](TReplaceTextAction* a) {
            a->SetFileName(m_dir + "f.txt");
            a->SetFindText(c.Find);
            a->SetReplaceText("x");
            a->SetFindWithRegExpr(c.RegExpr);
            a->SetReplaceMode(c.Mode);
            a->SetBreakOnNothingReplaced(c.BreakOnNothing);
        });
        EXPECT_EQ(RunProject(project), rrError) << c.Name;
        EXPECT_EQ(ErrorMessage(project), c.Error) << c.Name;
        EXPECT_EQ(ReadBytes(m_dir + "f.txt"), content) << c.Name;
    }
}

} // namespace
