// The Excel actions on real files: a new workbook written and read back by openpyxl, a
// workbook made by openpyxl opened, read and written, when a workbook is saved and when it is
// not, and the failures with their messages.

#include "flow/actions/ActionTestSupport.h"
#include "actions/data/office/ActionExcel.h"
#include "actions/data/office/ActionReadExcel.h"
#include "actions/data/office/ActionWriteExcel.h"
#include "actions/data/DataActions.h"
#include "core/qzFormat.h"
#include "flow/actions/ActionLoops.h"
#include "support/XlsxFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <unistd.h>

using namespace XlsxFixture;

namespace {

// Runs small flow projects against real .xlsx files and judges each run by its result and error
// text, by the messages it logged, and by the file left on disk, either byte for byte or as
// openpyxl reads it. The fixture gives a test a fresh folder and default format settings, and its
// helpers hang write and read actions under one Excel action, which those need as an ancestor.
// Messages are compared as whole texts, so the display names and the spelling of sheets and ranges
// given to the helpers are part of the expected results.
class ExcelActions : public ::testing::Test {
protected:
    // The format settings are shared by the whole process, and expected texts such as 2.5, True
    // and 2024-01-31 depend on them, so they are put back to their defaults here. The folder must
    // be new because some tests compare its complete listing.
    void SetUp() override {
        RegisterDataActions();
        FormatSettings() = TFormatSettings();
        m_dir = NewTestFolder(QStringLiteral("excel"));
    }

    // The file name may hold a variable between percent signs. The returned action is the parent
    // to give to AddWrite and AddRead.
    TExcelAction* AddExcel(TFlowObject* parent, const QString& file, TExcelOperation operation) {
        return Add<TExcelAction>(parent, QStringLiteral("Excel"), [&](TExcelAction* a) {
            a->SetFileName(file);
            a->SetFileOperation(operation);
        });
    }
    // The value is handed over as text whatever its kind, so the type a cell ends up with is the
    // action's decision and not the helper's.
    static TWriteExcelAction* AddWrite(TFlowObject* parent, const QString& name,
                                       const QString& sheet, const QString& range,
                                       const QString& value) {
        return Add<TWriteExcelAction>(parent, name, [&](TWriteExcelAction* a) {
            a->SetWorksheet(sheet);
            a->SetRange(range);
            a->SetValue(value);
        });
    }
    // The variable is given by name and looked up when the project runs, which lets a failure case
    // name one that does not exist.
    static TReadExcelAction* AddRead(TFlowObject* parent, const QString& name, const QString& sheet,
                                     const QString& range, const QString& variable) {
        return Add<TReadExcelAction>(parent, name, [&](TReadExcelAction* a) {
            a->SetWorksheet(sheet);
            a->SetRange(range);
            a->SetAssignToVar(variable);
        });
    }
    // A workbook made by openpyxl (sheets Data and Other; see the script).
    QString MadeByOpenpyxl(const QString& name) {
        // A googletest ASSERT can only be used in a function that returns void, so a failure of
        // the script is noted with EXPECT and the path is returned all the same. The caller then
        // fails a second time on the file.
        const QString file = m_dir + QLatin1Char('/') + name;
        QString error;
        Openpyxl("make", file, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return file;
    }
    // Builds a message in the form Lines() is compared in: the number of its type, a bar, its
    // text. The text goes in last, so a percent sign inside it cannot be taken for a place marker.
    static QString Executed(const QString& text) {
        return QStringLiteral("%1|%2").arg(int(mtActionExecuted)).arg(text);
    }
    // Counts the lines that hold the part anywhere, each line once. With "saved." it gives the
    // number of saves in a run without naming the file.
    static int Count(const QStringList& lines, const QString& part) {
        int n = 0;
        for (const QString& l : lines)
            n += l.contains(part) ? 1 : 0;
        return n;
    }

    QString m_dir;
};

// Notes the type of a variable's value each time it runs.
class TTypeProbe : public TFlowAction {
public:
    // Belongs to the test, which must set it before the run and keep the vector alive until the
    // run is over.
    std::vector<TVarType>* Seen = nullptr;
    // Looks at the variable at the moment the probe's turn comes. A probe placed directly after a
    // read therefore records that read's type before the next read overwrites the value.
    void Execute() override {
        Seen->push_back(GetProject()->VariableByName(QStringLiteral("Result"))->GetValue().Type());
    }
    QString GetCaption() const override { return QStringLiteral("Probe"); }
};

} // namespace

// Covers the whole way of a value: text in the action, typed cell in the file, the value in the
// log, and the type an independent reader finds.
TEST_F(ExcelActions, Create_WritesTypedValuesThatOpenpyxlReadsBack) {
    TFlowProject project;
    // The Excel action gets its path through this variable, while the messages below are expected
    // with the path already filled in.
    AddVariable(project, QStringLiteral("Dir"), Variant(m_dir));
    AddVariable(project, QStringLiteral("i"), Variant(0));
    const QString file = m_dir + QStringLiteral("/new.xlsx");
    TExcelAction* excel = AddExcel(&project, QStringLiteral("%Dir%/new.xlsx"), eoCreate);
    // The text decides the type: "042" becomes the number 42, "50%" becomes 0.5, and a leading
    // equals sign makes a formula, whose value in the log is empty. A leading apostrophe keeps
    // "007" as text and is itself dropped.
    const struct {
        const char* range;
        const char* value;
        const char* logged; // the value read back
        const char* type;   // as openpyxl reads it
        QJsonValue read;
    } cases[] = {
        {"A1", "name", "name", "str", "name"}, {"B1", "042", "42", "int", 42},
        {"C1", "2.5", "2.5", "float", 2.5},    {"D1", "true", "True", "bool", true},
        {"E1", "50%", "0.5", "float", 0.5},    {"F1", "=B1*2", "", "str", "=B1*2"},
        {"G1", "'007", "007", "str", "007"},
    };
    // Numbers the actions W1, W2 and so on in table order. The check after the run walks the same
    // table and sets k back to 0 to arrive at the same names.
    int k = 0;
    // The sheet is called Sheet1 but is written as sheet1 here: sheet names match without regard
    // to case, and the message repeats the spelling of the action.
    for (const auto& c : cases)
        AddWrite(excel, QStringLiteral("W%1").arg(++k), QStringLiteral("sheet1"),
                 QString::fromLatin1(c.range), QString::fromLatin1(c.value));
    // Two levels down, inside a loop: the nearest Excel action is found further up.
    auto* loop = Add<TForLoopAction>(excel, QStringLiteral("Loop"), [](TForLoopAction* a) {
        // The loop gives i the values 1, 2 and 3, each of which must reach the range and the value
        // of the write inside it.
        a->SetStartValue(1);
        a->SetEndValue(3);
        a->SetStep(1);
        a->SetAssignToVar(QStringLiteral("i"));
    });
    // The variable stands in the middle of the address: with i = 2 the range becomes A20 and the
    // value "row 2". The three passes fill A10, A20 and A30.
    AddWrite(loop, QStringLiteral("InLoop"), QStringLiteral("Sheet1"), QStringLiteral("A%i%0"),
             QStringLiteral("row %i%"));

    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    const QStringList lines = Lines(project);
    EXPECT_TRUE(lines.contains(Executed(QStringLiteral("Excel: %1 created.").arg(file))))
        << lines.join('\n').toStdString();
    k = 0;
    for (const auto& c : cases)
        EXPECT_TRUE(
            lines.contains(Executed(QStringLiteral("W%1: Write %2 to sheet1 %3.")
                                        .arg(++k)
                                        .arg(QLatin1String(c.logged), QLatin1String(c.range)))))
            << c.range;
    // The third pass, with i = 3. The second is checked further down, in the file itself.
    EXPECT_TRUE(lines.contains(Executed(QStringLiteral("InLoop: Write row 3 to Sheet1 A30."))));
    // Ten writes take place, seven direct ones and three from the loop, yet the workbook is saved
    // once.
    EXPECT_EQ(Count(lines, QStringLiteral("saved.")), 1);
    EXPECT_TRUE(lines.contains(Executed(QStringLiteral("Excel: %1 saved.").arg(file))));
    // Written through a file beside it, which then took its name.
    EXPECT_EQ(QDir(m_dir).entryList(QDir::Files | QDir::Hidden), QStringList{"new.xlsx"});

    // An empty dump means that openpyxl gave nothing back, so the test stops there and shows its
    // error instead of failing on every cell.
    QString error;
    const QJsonObject dump = OpenpyxlDump(file, &error);
    ASSERT_FALSE(dump.isEmpty()) << error.toStdString();
    EXPECT_EQ(dump[QLatin1String("sheets")].toArray(), QJsonArray{"Sheet1"});
    // This workbook property makes a spreadsheet program work out all formulas when it opens the
    // file. The formula in F1 depends on it, as no result was logged for it.
    EXPECT_TRUE(dump[QLatin1String("fullCalcOnLoad")].toBool());
    const QJsonObject cells = dump[QLatin1String("cells")][QLatin1String("Sheet1")].toObject();
    // The type's name is compared along with the value because JSON has one kind of number only
    // and would not tell the int 42 from the float 42.0.
    for (const auto& c : cases)
        EXPECT_EQ(cells[QLatin1String(c.range)].toArray(), Typed(c.type, c.read)) << c.range;
    EXPECT_EQ(cells[QLatin1String("A20")].toArray(), Typed("str", "row 2"));
}

// A created workbook is saved even when nothing is written to it, unlike an opened one, which is
// saved only after a write.
TEST_F(ExcelActions, Create_WithoutChildren_SavesAnEmptyWorkbook) {
    TFlowProject project;
    const QString file = m_dir + QStringLiteral("/empty.xlsx");
    AddExcel(&project, file, eoCreate);
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_TRUE(Lines(project).contains(Executed(QStringLiteral("Excel: %1 saved.").arg(file))));
    QString error;
    const QJsonObject dump = OpenpyxlDump(file, &error);
    // The one sheet is there from the start, without any action asking for it.
    EXPECT_EQ(dump[QLatin1String("sheets")].toArray(), QJsonArray{"Sheet1"}) << error.toStdString();
}

// Places a read and a probe in turn for each case, then shows that reading alone leaves the file
// as it was.
TEST_F(ExcelActions, Open_ReadsValuesOfEveryKindAndDoesNotSaveWithoutAWrite) {
    const QString file = MadeByOpenpyxl(QStringLiteral("made.xlsx"));
    const QByteArray before = FileBytes(file);
    // Equal bytes alone would not prove that nothing was saved, since a save could write the same
    // content again. The time of the last change closes that gap.
    const QDateTime changed = QFileInfo(file).lastModified();
    TFlowProject project;
    AddVariable(project, QStringLiteral("Result"));
    TExcelAction* excel = AddExcel(&project, file, eoOpen);
    // Sheet names are tried in other cases and a cell with dollar signs. B2:A1 names its corners
    // in reverse and still gives the area from A1 to B2, its cells joined by commas and its rows
    // by semicolons: "name, qty" and then "tea, 3". A cell far outside the data, Z99, reads as
    // Empty and is no error.
    const struct {
        const char* sheet;
        const char* range;
        TVarType type;
        const char* logged;
    } cases[] = {
        {"Data", "A1", TVarType::String, "name"},
        {"data", "$B$2", TVarType::Int64, "3"},
        {"Data", "C2", TVarType::Double, "2.5"},
        {"Data", "D2", TVarType::Empty, ""}, // a formula openpyxl never calculated
        {"Data", "E2", TVarType::Boolean, "True"},
        {"Data", "F2", TVarType::Date, "2024-01-31"},
        {"Data", "Z99", TVarType::Empty, ""},
        {"Data", "B2:A1", TVarType::Array, "name, qty; tea, 3"},
        {"OTHER", "A1", TVarType::String, "keep"},
    };
    std::vector<TVarType> seen;
    int k = 0;
    for (const auto& c : cases) {
        // All reads fill the same variable, and they call it "result" although it was added as
        // "Result", so variable names are shown to ignore case too.
        AddRead(excel, QStringLiteral("R%1").arg(++k), QString::fromLatin1(c.sheet),
                QString::fromLatin1(c.range), QStringLiteral("result"));
        Add<TTypeProbe>(excel, QStringLiteral("P%1").arg(k),
                        [&](TTypeProbe* p) { p->Seen = &seen; });
    }
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    const QStringList lines = Lines(project);
    k = 0;
    for (const auto& c : cases) {
        EXPECT_TRUE(lines.contains(Executed(
            QStringLiteral("R%1: Read %2 %3 returns %4.")
                .arg(++k)
                .arg(QLatin1String(c.sheet), QLatin1String(c.range), QLatin1String(c.logged)))))
            << c.range << "\n"
            << lines.join('\n').toStdString();
        // k was raised while the message above was built, so this case's entry is at k - 1: the
        // first case has k = 1 and looks at seen[0]. The size is asserted first because a missing
        // probe entry would put the index past the end.
        ASSERT_LT(size_t(k - 1), seen.size());
        EXPECT_TRUE(seen[size_t(k - 1)] == c.type) << c.range;
    }
    EXPECT_TRUE(lines.contains(Executed(QStringLiteral("Excel: %1 opened.").arg(file))));
    EXPECT_EQ(Count(lines, QStringLiteral("saved.")), 0);
    EXPECT_EQ(FileBytes(file), before);
    EXPECT_EQ(QFileInfo(file).lastModified(), changed);
}

// Runs one project twice, first with its write action and then with that action switched off, so
// the write is the only difference between saving and not saving.
TEST_F(ExcelActions, Open_OneWrite_SavesOnceKeepingTheRestAndALaterReadOnlyRunDoesNotSave) {
    const QString file = MadeByOpenpyxl(QStringLiteral("made.xlsx"));
    // A second name of the same file: a save that writes the file in place would change it
    // too; one that writes a new file and renames it leaves it as it was.
    const QString link = m_dir + QStringLiteral("/link.xlsx");
    // The system call takes the names as bytes in the file system's encoding. The temporary byte
    // arrays behind the two pointers live until the end of this full expression, so the pointers
    // must not be kept beyond it.
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
    const QByteArray before = FileBytes(file);
    TFlowProject project;
    AddVariable(project, QStringLiteral("Result"));
    TExcelAction* excel = AddExcel(&project, file, eoOpen);
    TWriteExcelAction* write = AddWrite(excel, QStringLiteral("W"), QStringLiteral("Data"),
                                        QStringLiteral("B2"), QStringLiteral("7"));
    // Stands after the write and must return the new 7, not the 3 that openpyxl put into B2.
    AddRead(excel, QStringLiteral("R"), QStringLiteral("Data"), QStringLiteral("B2"),
            QStringLiteral("Result"));
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_TRUE(Lines(project).contains(Executed(QStringLiteral("R: Read Data B2 returns 7."))));
    EXPECT_EQ(Count(Lines(project), QStringLiteral("saved.")), 1);
    EXPECT_EQ(FileBytes(link), before);
    // Also the baseline for the second run, which must leave exactly these bytes.
    const QByteArray saved = FileBytes(file);
    EXPECT_NE(saved, before);

    QString error;
    const QJsonObject dump = OpenpyxlDump(file, &error);
    ASSERT_FALSE(dump.isEmpty()) << error.toStdString();
    // From here on the checks are about what the write did not touch: both sheets in their order,
    // the formulas as formulas, the bold cell and the merged area.
    EXPECT_EQ(dump[QLatin1String("sheets")].toArray(), (QJsonArray{"Data", "Other"}));
    EXPECT_TRUE(dump[QLatin1String("fullCalcOnLoad")].toBool());
    const QJsonObject data = dump[QLatin1String("cells")][QLatin1String("Data")].toObject();
    EXPECT_EQ(data[QLatin1String("B2")].toArray(), Typed("int", 7));
    EXPECT_EQ(data[QLatin1String("D2")].toArray(), Typed("str", "=B2*C2"));
    EXPECT_EQ(dump[QLatin1String("bold")][QLatin1String("Data")].toArray(), QJsonArray{"A1"});
    EXPECT_EQ(dump[QLatin1String("merged")][QLatin1String("Data")].toArray(), QJsonArray{"A5:B5"});
    // This formula on the other sheet takes its value from the cell just changed. It has to
    // survive as text, and the recalculation on load asked for above brings its result up to date.
    EXPECT_EQ(dump[QLatin1String("cells")][QLatin1String("Other")][QLatin1String("B2")].toArray(),
              Typed("str", "=Data!B2+1"));

    // The read stays active, so the workbook is still opened and used in the second run. The count
    // of 0 also relies on the message list starting anew with each run.
    write->SetEnabled(false);
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(Count(Lines(project), QStringLiteral("saved.")), 0);
    EXPECT_EQ(FileBytes(file), saved);
}

// Every case is a project of its own that must end in an error, name the cause, log no save and
// leave the bytes of its file unchanged.
TEST_F(ExcelActions, Failures_EndTheRunWithAClearMessageAndLeaveTheFileAlone) {
    const QString made = MadeByOpenpyxl(QStringLiteral("made.xlsx"));
    const QString damaged = m_dir + QStringLiteral("/damaged.xlsx");
    // An .xlsx file is a zip archive, which keeps its directory at the end. The first half thus
    // begins like a proper workbook but cannot be opened as one.
    QByteArray half = FileBytes(made);
    half.truncate(half.size() / 2);
    ASSERT_TRUE(PutFileBytes(damaged, half));
    const QString old = m_dir + QStringLiteral("/old.xls");
    // The space after the last escape is needed: without it the b of "binary" would be read as one
    // more hexadecimal digit of that escape.
    ASSERT_TRUE(PutFileBytes(old, QByteArray("\xD0\xCF\x11\xE0 binary workbook")));
    const QString missing = m_dir + QStringLiteral("/missing.xlsx");
    // InExcel puts the tested action under an Excel action, Alone puts it straight into the
    // project, where it has no Excel action above it.
    enum TWhere { InExcel, Alone };
    // The value is used by the write cases only. A1:XFD1048576 is a complete worksheet, 16384
    // columns by 1048576 rows or about 17 thousand million cells, far above the limit of 1048576,
    // so it has to be refused by its size.
    const struct {
        const char* what;
        QString file;
        TWhere where;
        bool write;
        const char* sheet;
        const char* range;
        const char* value;
        QString message; // contained in the run's error
    } cases[] = {
        {"unknown sheet", made, InExcel, true, "Nope", "A1", "1",
         QStringLiteral("Worksheet \"Nope\" does not exist in %1 (its worksheets: Data, Other).")
             .arg(made)},
        {"unknown sheet, read", made, InExcel, false, "Sheet1", "A1", "",
         QStringLiteral("Worksheet \"Sheet1\" does not exist")},
        {"bad range", made, InExcel, true, "Data", "A1:", "1",
         QStringLiteral("Range \"A1:\" is not a cell or an area such as A1 or A1:C3.")},
        {"huge range", made, InExcel, true, "Data", "A1:XFD1048576", "1",
         QStringLiteral(
             "Range \"A1:XFD1048576\" is too large: it may hold at most 1048576 cells.")},
        {"formula into an area", made, InExcel, true, "Data", "A1:A2", "=1",
         QStringLiteral("A formula can be written into one cell only, not into A1:A2.")},
        {"write outside", made, Alone, true, "Data", "A1", "1",
         QStringLiteral("Write Excel can only be used in Excel.")},
        {"read outside", made, Alone, false, "Data", "A1", "",
         QStringLiteral("Read Excel can only be used in Excel.")},
        {"unknown variable", made, InExcel, false, "Data", "A1", "",
         QStringLiteral("Variable with name Nothing doesn't exists.")},
        {"damaged", damaged, InExcel, true, "Data", "A1", "1",
         damaged + QStringLiteral(": Not a readable Excel workbook")},
        {"old format", old, InExcel, true, "Data", "A1", "1",
         QStringLiteral("cannot be read: save it as .xlsx")},
        {"missing", missing, InExcel, true, "Data", "A1", "1",
         QStringLiteral("Cannot open file \"%1\".").arg(missing)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, since several of them share the same made workbook.
        const QByteArray before = FileBytes(c.file);
        TFlowProject project;
        TFlowObject* parent = &project;
        if (c.where == InExcel) {
            TExcelAction* excel = AddExcel(&project, c.file, eoOpen);
            // A write before the failure: the workbook would be saved if the run went on.
            AddWrite(excel, QStringLiteral("First"), QStringLiteral("Data"), QStringLiteral("C9"),
                     QStringLiteral("x"));
            parent = excel;
        }
        // Every read assigns to "Nothing", a variable that no project here has. Only the "unknown
        // variable" case may get as far as that error; the other reads must fail earlier, on their
        // sheet or their place.
        if (c.write)
            AddWrite(parent, QStringLiteral("Act"), QLatin1String(c.sheet), QLatin1String(c.range),
                     QLatin1String(c.value));
        else
            AddRead(parent, QStringLiteral("Act"), QLatin1String(c.sheet), QLatin1String(c.range),
                    QStringLiteral("Nothing"));
        EXPECT_EQ(RunProject(project), rrError);
        // Some of the expected texts are only a part of the message, so it is searched and not
        // compared as a whole.
        EXPECT_TRUE(ErrorMessage(project).contains(c.message))
            << ErrorMessage(project).toStdString();
        EXPECT_EQ(Count(Lines(project), QStringLiteral("saved.")), 0);
        EXPECT_EQ(FileBytes(c.file), before);
    }
    // A failed open must not create the file it did not find.
    EXPECT_FALSE(QFile::exists(missing));
}

// Goes through the two ways a new workbook can fail: a child action that fails before the save,
// and a save into a folder that does not exist.
TEST_F(ExcelActions, Create_AFailingChildOrAFolderThatIsNotThere_SavesNothing) {
    for (const QString& file :
         {m_dir + QStringLiteral("/failed.xlsx"), m_dir + QStringLiteral("/no/such/folder.xlsx")}) {
        TFlowProject project;
        TExcelAction* excel = AddExcel(&project, file, eoCreate);
        AddWrite(excel, QStringLiteral("W"), QStringLiteral("Sheet1"), QStringLiteral("A1"),
                 QStringLiteral("1"));
        // Only the first file gets the failing child. For the second, the write succeeds and the
        // error can come from nothing but the save.
        if (!file.contains(QLatin1String("no/such")))
            AddWrite(excel, QStringLiteral("Bad"), QStringLiteral("Nope"), QStringLiteral("A1"),
                     QStringLiteral("1"));
        EXPECT_EQ(RunProject(project), rrError);
        if (file.contains(QLatin1String("no/such"))) {
            // The comparison ends after the path, leaving open what the message says next.
            EXPECT_TRUE(ErrorMessage(project).startsWith(
                QStringLiteral("Cannot save file \"%1\".").arg(file)))
                << ErrorMessage(project).toStdString();
        }
        EXPECT_FALSE(QFile::exists(file));
    }
    // Hidden files are listed as well, because a new workbook is first written to a file beside
    // its target, and that one must not stay behind either.
    EXPECT_EQ(QDir(m_dir).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The actions are never run and belong to no project, so the descriptions show the properties as
// entered, with %Dir% not filled in.
TEST_F(ExcelActions, ClassValuesAndDescriptions) {
    TExcelAction excel;
    excel.SetDisplayName(QStringLiteral("E"));
    excel.SetFileName(QStringLiteral("%Dir%/a.xlsx"));
    TWriteExcelAction write;
    write.SetDisplayName(QStringLiteral("W"));
    write.SetWorksheet(QStringLiteral("S"));
    write.SetRange(QStringLiteral("A1"));
    write.SetValue(QStringLiteral("v"));
    TReadExcelAction read;
    read.SetDisplayName(QStringLiteral("R"));
    read.SetWorksheet(QStringLiteral("S"));
    read.SetRange(QStringLiteral("B2"));
    read.SetAssignToVar(QStringLiteral("x"));
    // The table points to the three actions above, which live until the end of the test. The last
    // column holds the description's property lines, parted by a carriage return and a line feed.
    const struct {
        TFlowAction* action;
        const char* caption;
        const char* hint;
        int image;
        const char* lines;
    } cases[] = {
        {&excel, "Create or open excel file", "Create or open excel file.", 107,
         "File: %Dir%/a.xlsx"},
        {&write, "Write Excel", "Write Excel.", 109, "Worksheet: S\r\nRange: A1\r\nValue: v"},
        {&read, "Read Excel", "Read Excel.", 108,
         "Worksheet: S\r\nRange: B2\r\nAssign result to: x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.action->GetCaption(), QLatin1String(c.caption));
        EXPECT_EQ(c.action->GetHint(), QLatin1String(c.hint));
        EXPECT_EQ(c.action->GetCategory(), QStringLiteral("OLE"));
        EXPECT_EQ(c.action->GetImageIndex(), c.image);
        // Only the end is compared: an empty line followed by the property lines. Whatever text
        // comes before it is not fixed here.
        EXPECT_TRUE(c.action->GetDescription().endsWith(QStringLiteral("\r\n\r\n") +
                                                        QLatin1String(c.lines)))
            << c.action->GetDescription().toStdString();
    }
}
