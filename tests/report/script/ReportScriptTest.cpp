// Report scripts end to end: a template whose script fills a memory table in its main body and
// reacts to band, printable and page events, rendered and exported to PDF and read back with
// pdftotext; compile and run errors with their positions; scripts that never end.

#include "../ReportTestSupport.h"

#include "report/RirarProgress.h"
#include "report/qzPrinter.h"
#include "report/qzrBands.h"
#include "report/qzrGraph.h"
#include "report/qzrMemo.h"
#include "report/qzrRich.h"
#include "report/qzrScript.h"
#include "stream/qzClassRegistry.h"
#include "support/RecordingInteraction.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <thread>

namespace {

// Prints its Caption, which the scripts set.
class TProbe : public TqzrPrintable {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    Q_INVOKABLE explicit TProbe(QObject* owner = nullptr) : TqzrPrintable(owner) {}
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value) { m_caption = value; }
    // The point given to drawText is the left end of the baseline, here at half the height of the
    // print rectangle. The text is neither wrapped nor clipped to that rectangle, so each caption
    // should come back from the PDF as one line.
    void Print(int ofsX, int ofsY) override {
        QPainter* canvas = GetPage()->Printer().Canvas();
        canvas->setFont(Font()->ToQFont());
        const QRect r = PrintRect(ofsX, ofsY);
        canvas->drawText(QPoint(r.left(), r.top() + r.height() / 2), m_caption);
    }

private:
    QString m_caption;
};

// Writes a Pascal string literal, doubling inner quotes: it's becomes 'it''s'. The replacement
// works on a copy because replace changes its string in place.
QString Quoted(const QString& line) {
    return QLatin1Char('\'') + QString(line).replace("'", "''") + QLatin1Char('\'');
}

// A template: a page 150 x 100 mm with a title band, a loop over the memory table Lines with
// the printable Row, and a footer with Total; extra holds more page properties, code the script.
QStringList Template(const QStringList& code, const QStringList& rowsExtra = {},
                     const QStringList& pageExtra = {}) {
    // The page is an object text of its own, which is later stored line by line as strings inside
    // the report's text.
    QStringList page = {
        "object Form1: TqzrPageForm",           "  object Page1: TqzrPage",
        "    PageSettings.PageSize = psCustom", "    PageSettings.PageWidth = 1500",
        "    PageSettings.PageHeight = 1000",
    };
    // Page properties go in ahead of the first band, so they belong to Page1 and not to a child.
    for (const QString& e : pageExtra)
        page << "    " + e;
    page << "    object Title: TqzrBand"
         << "      Top = 0"
         << "      MMHeight = 100"
         << "      object TitleText: TProbe"
         << "        MMWidth = 1000"
         << "        MMHeight = 80"
         << "      end"
         << "    end"
         << "    object Rows: TqzrBand"
         << "      Top = 10"
         << "      MMHeight = 100"
         << "      BandType = btLoop"
         << "      Dataset = 'Lines'";
    // These lines land inside Rows before its Row printable. They can be properties or whole child
    // objects; the tests give the properties first.
    for (const QString& e : rowsExtra)
        page << "      " + e;
    page << "      object Row: TProbe"
         << "        MMWidth = 1000"
         << "        MMHeight = 80"
         << "      end"
         << "    end"
         << "    object Foot: TqzrBand"
         << "      Top = 20"
         << "      MMHeight = 100"
         << "      object Total: TProbe"
         << "        MMWidth = 1000"
         << "        MMHeight = 80"
         << "      end"
         << "    end"
         << "  end"
         << "end";
    QStringList t = {"object Report1: TOrvaneReport", "  Page.Strings = ("};
    // Quoting makes each page line a string of the outer text, so quotes already in it are
    // doubled: Dataset = 'Lines' becomes Dataset = ''Lines''.
    for (const QString& l : page)
        t << "    " + Quoted(l);
    // The closing parenthesis has to follow the last string, so it is appended to that line and
    // not added as a new one.
    t.last() += ")";
    t << "  Code.Strings = (";
    for (const QString& l : code)
        t << "    " + Quoted(l);
    // With no code there would be no string to close the list after, and the parenthesis would end
    // up on the Code.Strings line itself; one empty string avoids that.
    if (code.isEmpty())
        t << "    ''";
    t.last() += ")";
    // Scripts use these names as objects: Count holds an integer that starts at 0, and Lines is
    // the table that the loop band Rows runs over.
    t << "  Variables = <"
      << "    item"
      << "      Name = 'Count'"
      << "      Value = 0"
      << "      DataType = itInteger"
      << "    end>"
      << "  MemTables = <"
      << "    item"
      << "      Name = 'Lines'"
      << "      Fields = <"
      << "        item"
      << "          FieldName = 'Name'"
      << "          DataType = tdtString"
      << "          Size = 20"
      << "        end"
      << "        item"
      << "          FieldName = 'Qty'"
      << "          DataType = tdtInteger"
      << "          Size = 6"
      << "        end>"
      << "    end>"
      << "end";
    return t;
}

// The script that most tests build on: three lines in the main body, one of them empty.
const QStringList FillLines = {
    "procedure AddLine(const N: String; Q: Integer);",
    "begin",
    "  Lines.Insert; Lines.SetValue('Name', N); Lines.SetValue('Qty', Q); Lines.Post;",
    "end;",
    "procedure RowPrint;",
    "begin",
    "  Rows.Enabled := Lines.Value('Qty') > 0;",
    "  Row.Caption := Lines.Value('Name') + ' x' + IntToStr(Lines.Value('Qty'));",
    "end;",
    "procedure RowPrinted;",
    "begin",
    "  Count.Value := Count.Value + 1;",
    "  Total.Caption := 'Printed ' + IntToStr(Count.Value) + ' by ' + "
    "TComponent(Page1.Sender).Name;",
    "end;",
    "begin",
    "  AddLine('Apple', 3); AddLine('Pear', 0); AddLine('Plum', 12);",
    "  Lines.First;",
    "  TitleText.Caption := ReplaceKey('Fruit of [who]', 'who', 'Ann') + ' ' + "
    "FormatFloat('0.00', StrToNum('2.5'));",
    "end.",
};

// Each test gets its own report, built from template text by Load and exported by the test or by
// Run. The report stays alive after the export, so variables and page objects can still be
// inspected.
class ReportScript : public ReportTestBase {
protected:
    void SetUp() override {
        ReportTestBase::SetUp();
        // Has to come before a template is loaded, because the template names TProbe as a class.
        RegisterClass<TProbe>();
        SetReportLibraryMode(true);
    }

    // Each call replaces the previous report, so a reference or pointer taken from an earlier one
    // is no longer valid.
    TOrvaneReport& Load(const QStringList& lines) {
        report = std::make_unique<TOrvaneReport>();
        LoadTemplate(report.get(), lines);
        report->Printer().SetReferenceResolution(150, 150);
        report->OpenDatasets();
        return *report;
    }

    // Exports to PDF and reads the text back: the outer list has one entry per page, the inner one
    // its lines. It needs pdftotext, so the tests that call it skip first when the tool is
    // missing.
    QList<QStringList> Run(const QStringList& lines) {
        Load(lines);
        const QString pdf = folder + "/script.pdf";
        report->ExportPdf(pdf);
        return Pages(PdfText(pdf));
    }

    std::unique_ptr<TOrvaneReport> report;
};

// The title comes from ReplaceKey, which puts Ann in place of [who], and from FormatFloat, which
// turns 2.5 into 2.50. RowPrinted adds 1 to Count for a row that was printed, so Plum makes it 1,
// Pear leaves it and Apple makes it 2, which the footer shows.
TEST_F(ReportScript, MainBodyFillsAMemoryTable_BandEventsShapeWhatPrints) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed (poppler-utils)";
    const QList<QStringList> pages =
        Run(Template(FillLines, {"OnPrint = 'RowPrint'", "OnPrinted = 'RowPrinted'"}));
    // Title, two rows and footer are 10 mm high each, which fits on a page of 100 mm.
    ASSERT_EQ(pages.size(), 1);
    // Insert puts each record before the current one. Pear (quantity 0) switched its band
    // off; the footer saw two printed rows, the band as the sender of the last event.
    EXPECT_EQ(pages[0],
              (QStringList{"Fruit of Ann 2.50", "Plum x12", "Apple x3", "Printed 2 by Rows"}));
}

TEST_F(ReportScript, PageAndPrintableEvents_RunWithTheirSenders) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed (poppler-utils)";
    QStringList code = FillLines;
    // Drops the five lines of the main body, from its begin to the final end., so that more
    // procedures and another main body can follow. The number of removals has to match FillLines.
    code.removeLast();
    code.removeLast();
    code.removeLast();
    code.removeLast();
    code.removeLast();
    // BeforeRows is attached to the band's OnBeforePrint and turns the page once, before the first
    // row; run for each row, it would give three pages. The caption 'before' must not show up,
    // because RowOwnPrint overwrites it before Row prints.
    code << "procedure BeforeRows;"
         << "begin"
         << "  Row.Caption := 'before';"
         << "  PRINTER.NewPage;"
         << "end;"
         << "procedure PageStarted;"
         << "begin"
         << "  Count.Value := Count.Value + 100;"
         << "end;"
         << "procedure RowOwnPrint;"
         << "begin"
         << "  Row.Caption := TComponent(Page1.Sender).Name + ' ' + Lines.Value('Name') + ' on "
            "page ' + IntToStr(Page1.PageNumber);"
         << "end;"
         << "begin"
         << "  AddLine('Apple', 3); AddLine('Plum', 12); Lines.First;"
         << "end.";
    QStringList lines = Template(code, {"OnBeforePrint = 'BeforeRows'"});
    // The printable's own OnPrint.
    const qsizetype at = lines.indexOf("    '      object Row: TProbe'");
    // indexOf gives -1 when the wording or the indentation in Template changes; the check stops
    // the test before the insert goes to the wrong place.
    ASSERT_GT(at, 0);
    // Goes directly under the line that opens Row, so the event belongs to the printable and not
    // to the band. The quotes are doubled because the line is already a string inside the outer
    // text.
    lines.insert(at + 1, "    '        OnPrint = ''RowOwnPrint'''");
    const QList<QStringList> pages = Run(lines);
    // PRINTER.NewPage in the band event started page 2 without running the page's own event.
    ASSERT_EQ(pages.size(), 2);
    // The sender is Row, the printable whose event runs, and not the band Rows as in the test
    // before. Plum leads because Insert put it before Apple.
    EXPECT_EQ(pages[1], (QStringList{"Row Plum on page 2", "Row Apple on page 2"}));
    EXPECT_EQ(report->Variables()->VarByName("Count")->Value().ToInt(), 0);

    // The page's NewPage runs OnNewPage.
    QStringList withPageBreak = code;
    // The searched text has to equal the script line exactly, indentation included, or indexOf
    // finds nothing to replace.
    withPageBreak.replace(withPageBreak.indexOf("  PRINTER.NewPage;"), "  Page1.NewPage;");
    lines =
        Template(withPageBreak, {"OnBeforePrint = 'BeforeRows'"}, {"OnNewPage = 'PageStarted'"});
    Run(lines);
    // 100 means that PageStarted ran once, for the break that the script asked for; had starting
    // page 1 run it as well, Count would be 200.
    EXPECT_EQ(report->Variables()->VarByName("Count")->Value().ToInt(), 100);
}

TEST_F(ReportScript, Failures_CarryTheirTextsAndPositions) {
    // The message is the start of the expected text, so a case can leave out the end, such as the
    // position after "at ".
    struct TCase {
        const char* name;
        QStringList code;
        QStringList rowsExtra;
        QString message;
    };
    const QList<TCase> cases = {
        {"compile error",
         {"begin", "  Lines.Frist;", "end."},
         {},
         "Compiling failed\r\nReport1: [Error] (2:9)"},
        {"run error in the main body",
         {"var Z: Integer;", "begin", "  Z := 0;", "  Z := 10 div Z;", "end."},
         {},
         "Execute failed\r\nReport1: Division by zero at 0.2 (line 4, column 3)"},
        {"run error in a band event",
         {"procedure P;", "begin", "  Lines.Value('NoSuchField');", "end;", "begin",
          "  Lines.Insert; Lines.SetValue('Name', 'x'); Lines.Post; Lines.First;", "end."},
         {"OnPrint = 'P'"},
         "Execute failed\r\nReport1: "},
        {"missing procedure",
         {"begin", "  Lines.Insert; Lines.SetValue('Name', 'x'); Lines.Post; Lines.First;", "end."},
         {"OnPrint = 'NoSuchProc'"},
         "Rows calls method NoSuchProc which is not implemented."},
        {"a graph series that does not exist",
         {"procedure P;", "begin", "  Chart.Add(3, 1, 'x', 0);", "end;", "begin",
          "  Lines.Insert; Lines.SetValue('Name', 'x'); Lines.Post; Lines.First;", "end."},
         {"OnBeforePrint = 'P'", "object Chart: TqzrGraph", "  MMWidth = 500", "  MMHeight = 300",
          "  Series = <", "    item", "    end>", "end"},
         "Execute failed\r\nReport1: Chart: no series 3 at "},
        {"recursion without end",
         {"procedure Deep(N: Integer);", "begin", "  Deep(N + 1);", "end;", "procedure P;", "begin",
          "  Deep(1);", "end;", "begin",
          "  Lines.Insert; Lines.SetValue('Name', 'x'); Lines.Post; Lines.First;", "end."},
         {"OnBeforePrint = 'P'"},
         "Execute failed\r\nReport1: Stack overflow at "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh report, so a failed script cannot influence the next case.
        Load(Template(c.code, c.rowsExtra));
        report->SetReportName("Report1");
        // The script is compiled and run during the export, so even a compile error comes from
        // ExportPdf and not from Load.
        const QString message = RaisedMessage([&] { report->ExportPdf(folder + "/fail.pdf"); });
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        // Only a compile error has to leave ScriptOK false; for the other cases the condition is
        // false whatever ScriptOK returns.
        EXPECT_FALSE(report->ScriptOK() && c.message.startsWith("Compiling"));
    }
}

TEST_F(ReportScript, PrintableMembers_AreCallsOnTheKindsThemselves) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed (poppler-utils)";
    const QString note = folder + "/note.txt";
    {
        // The block ends the file's life, which closes and flushes it before the script loads it.
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Loaded from a file");
    }
    // The path is pasted between the quotes of a Pascal string, so the folder name must not
    // contain a quote itself. Boxed's caption carries the line height of Notes out of the script,
    // to be parsed further down.
    const QStringList code = {
        "procedure Fill;",
        "begin",
        "  Chart.Add(0, 5, 'five', 0);",
        "  Chart.AddXY(0, 1, 7, 'seven', 0);",
        "  Note.LoadFromFile('" + note + "');",
        "  Boxed.Brush.Color := $0000FF; Boxed.Pen.Width := 3;",
        "  Boxed.Caption := 'line ' + IntToStr(Notes.MMLineHeight);",
        "end;",
        "begin",
        "  Lines.Insert; Lines.SetValue('Name', 'x'); Lines.Post; Lines.First;",
        "end.",
    };
    // The event property comes first, then the objects. They stand in two columns, at 0 and 400,
    // and two rows, at 0 and 50; the lower ones end at 90, inside the band's 100. The chart has
    // one series item, which makes index 0 valid in the script.
    const QStringList objects = {"OnBeforePrint = 'Fill'",
                                 "object Chart: TqzrGraph",
                                 "  MMTop = 0",
                                 "  MMWidth = 300",
                                 "  MMHeight = 50",
                                 "  Series = <",
                                 "    item",
                                 "    end>",
                                 "end",
                                 "object Note: TqzrRich",
                                 "  MMLeft = 400",
                                 "  MMWidth = 600",
                                 "  MMHeight = 50",
                                 "end",
                                 "object Boxed: TqzrLabel",
                                 "  MMTop = 50",
                                 "  MMWidth = 300",
                                 "  MMHeight = 40",
                                 "end",
                                 "object Notes: TqzrMemo",
                                 "  MMLeft = 400",
                                 "  MMTop = 50",
                                 "  MMWidth = 300",
                                 "  MMHeight = 40",
                                 "end"};
    const QList<QStringList> pages = Run(Template(code, objects));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].join(' ').contains("Loaded from a file"))
        << pages[0].join('|').toStdString();

    // The parent of the page is the form of the template; findChild searches all levels below it,
    // so printables nested in a band are found by name.
    QObject* form = report->PageRuntime()->parent();
    auto* chart = form->findChild<TqzrGraph*>("Chart");
    ASSERT_NE(chart, nullptr);
    const TChart drawn = chart->Chart();
    ASSERT_EQ(drawn.Series.size(), 1);
    ASSERT_EQ(drawn.Series[0].Points.size(), 2);
    // The points keep the order of the script's calls. Add gives only a Y value, so HasX is false
    // for the first point, while AddXY gives 1 and 7 for the second.
    EXPECT_EQ(drawn.Series[0].Points[0].Y, 5);
    EXPECT_FALSE(drawn.Series[0].Points[0].HasX);
    EXPECT_EQ(drawn.Series[0].Points[1].X, 1);
    EXPECT_EQ(drawn.Series[0].Points[1].Y, 7);
    EXPECT_EQ(drawn.Series[0].Points[1].Label, "seven");

    auto* boxed = form->findChild<TqzrLabel*>("Boxed");
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->Brush()->Color(), 0x0000FF);
    EXPECT_EQ(boxed->Pen()->Width(), 3);
    // A 10-point line with a tenth of spacing is about 4.5 mm.
    const int lineHeight = boxed->Caption().mid(5).toInt();
    EXPECT_GE(lineHeight, 35) << boxed->Caption().toStdString();
    EXPECT_LE(lineHeight, 60) << boxed->Caption().toStdString();
}

TEST_F(ReportScript, DebugMode_StopsAtBreakpoints_StepsEvaluatesAndCancels) {
    Load(Template(FillLines, {"OnPrint = 'RowPrint'"}));
    // The debugger can only be reached in debug mode, so the mode has to be switched on before the
    // breakpoint is set.
    EXPECT_EQ(RaisedMessage([&] { report->Debugger(); }), "Report is not in debug mode");
    report->SetDebugMode(true);
    // Line 7 is the first statement of RowPrint, which runs for each of the three rows.
    report->Debugger().SetBreakpoint(7);
    QList<int> stops, steps;
    QStringList names;
    report->OnBreakpoint = [&](TqzrReport* sender, int line) {
        stops << line;
        if (line == 7)
            names << sender->Debugger().Evaluate("Lines.Value('Name')");
    };
    report->OnLineInfo = [&](TqzrReport*, int line) { steps << line; };
    report->OnIdle = [&](TqzrReport* sender) {
        if (sender->Debugger().PausedLine() == 7)
            sender->Debugger().StepOver();
        else
            sender->Debugger().Resume();
    };
    report->ExportPdf(folder + "/debug.pdf");
    // Each row stops at 7 by the breakpoint and at 8 by the step, so three rows give six stops.
    EXPECT_EQ(stops, (QList<int>{7, 8, 7, 8, 7, 8}));
    // OnLineInfo reports only the line reached by stepping, not the stop at the breakpoint.
    EXPECT_EQ(steps, (QList<int>{8, 8, 8}));
    EXPECT_EQ(names, (QStringList{"Plum", "Pear", "Apple"}));
    EXPECT_TRUE(QFile::exists(folder + "/debug.pdf"));

    // The breakpoint holds for the next run; cancelling the report at it ends the run.
    stops.clear();
    // Replaces the stepping handler. OnBreakpoint is still attached, so the single entry 7 in
    // stops shows that the run ended at its first stop.
    report->OnIdle = [&](TqzrReport* sender) { sender->Cancel(); };
    bool aborted = false;
    try {
        report->ExportPdf(folder + "/cancelled.pdf");
    } catch (const EAbort&) {
        aborted = true;
    }
    EXPECT_TRUE(aborted);
    EXPECT_EQ(stops, QList<int>{7});
    // A cancelled export leaves no file behind.
    EXPECT_FALSE(QFile::exists(folder + "/cancelled.pdf"));
}

TEST_F(ReportScript, HostImports_DeclareAfterTheReportsClassesAndBindBeforeTheMainBody) {
    Load(Template({"begin", "  Count.Value := Twice(21);", "end."}));
    bool sawReportClasses = false;
    // Runs while the script is being set up for compiling. Declaring Twice here is what lets the
    // call in the main body compile, and TqzrGraph has to be known by then, so that host
    // declarations can build on the report's classes.
    report->OnCompImport = [&](TqzrReport*, TScriptEngine& compiler) {
        sawReportClasses = compiler.FindClass("TqzrGraph") != nullptr;
        compiler.AddFunction("function Twice(X: Integer): Integer");
    };
    // Supplies the code behind the declaration before the main body calls it: argument 0 is 21,
    // the result 42.
    report->OnExecImport = [&](TqzrReport*, TScriptEngine& exec) {
        exec.BindFunction("Twice", [](TScriptCall& c) { c.Result(c.Int(0) * 2); });
    };
    report->ExportPdf(folder + "/imports.pdf");
    EXPECT_TRUE(sawReportClasses);
    EXPECT_EQ(report->Variables()->VarByName("Count")->Value().ToInt(), 42);
}

TEST_F(ReportScript, AScriptWithoutCode_PrintsWithoutCompiling) {
    // The first template has no code lines and so holds one empty string; the second has only
    // blank lines. Both count as no script, so no engine is left to return.
    for (const QStringList& code : {QStringList{}, QStringList{"  ", ""}}) {
        Load(Template(code));
        report->ExportPdf(folder + "/empty.pdf");
        EXPECT_EQ(report->Script(), nullptr);
        EXPECT_TRUE(QFile::exists(folder + "/empty.pdf"));
    }
}

// Spin does not end by itself, so the test only finishes if Cancel reaches a running loop. The
// main body inserts one record because the band needs a row before it prints.
TEST_F(ReportScript, ALoopingBandEvent_IsStoppedWhenTheReportIsCancelled) {
    Load(Template({"procedure Spin;", "var I: Integer;", "begin", "  while True do I := I + 1;",
                   "end;", "begin",
                   "  Lines.Insert; Lines.SetValue('Name', 'x'); Lines.Post; Lines.First;", "end."},
                  {"OnPrint = 'Spin'"}));
    // Written by this thread and read by the canceller, hence atomic.
    std::atomic<bool> ended{false};
    std::thread canceller([&] {
        // Cancels until the run has ended (the first may come before the loop starts).
        while (!ended.load()) {
            // The pause keeps the canceller from using up a processor while the export runs.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            report->Cancel();
        }
    });
    bool aborted = false;
    try {
        report->ExportPdf(folder + "/loop.pdf");
    } catch (const EAbort&) {
        aborted = true;
    } catch (...) {
    }
    // Has to be set before the join, or the canceller would loop forever. The catch-all above
    // makes sure this point is reached, because destroying a thread that was not joined ends the
    // program.
    ended = true;
    canceller.join();
    EXPECT_TRUE(aborted);
    EXPECT_FALSE(QFile::exists(folder + "/loop.pdf"));
}

TEST(ReportScriptDeclarations, CompletionLists_CarryOwnAndInheritedMembers) {
    // The lists are keyed by the class name in upper case, and an entry is the declaration, a bar
    // and its kind.
    const TCompletionLists lists = ReportCompletionLists();
    ASSERT_TRUE(lists.contains("TQZRMEMDATASET"));
    const TCompletionObject& mem = lists["TQZRMEMDATASET"];
    EXPECT_EQ(mem.InheritsFrom, "TQZRDATASET");
    EXPECT_TRUE(mem.Items.contains("Locate(const KeyFields: String; KeyValues: array of "
                                   "Variant): Boolean;|function"));
    EXPECT_TRUE(mem.Items.contains("First|procedure"));
    // Own members come first: the page's last declared property leads its list.
    EXPECT_EQ(lists["TQZRPAGE"].Items.first(), "background: String|property");
    EXPECT_TRUE(lists["TRIRARDIALOG"].Items.contains("Max: LONGINT|property"));
    // Inherited from the printable base.
    EXPECT_TRUE(lists["TQZRDBTEXT"].Items.contains("Caption: String|property"));
    EXPECT_TRUE(lists["TQZRDBTEXT"].Items.contains("MMLeft: Integer|property"));
    EXPECT_FALSE(lists.contains("TSHAPETYPE"));
}

TEST(ReportScriptDeclarations, SystemFunctions) {
    TScriptEngine engine;
    RegisterReportScriptTypes(engine);
    struct TCase {
        const char* expr;
        Variant expected;
    };
    // NextKey gives the first key in brackets, but nothing when a closing bracket comes first.
    // ReplaceKey changes only the first match, while ReplaceString changes each one; both respect
    // case. The last expression takes the final character of AppPath, so it holds in whatever
    // folder the program lies.
    const QList<TCase> cases = {
        {"NextKey('a [b] c [d]')", Variant("b")},
        {"NextKey('a ] [b]')", Variant("")},
        {"ReplaceKey('[x] and [x]', 'x', 'y')", Variant("y and [x]")},
        {"ReplaceKey('[X]', 'x', 'y')", Variant("[X]")},
        {"ReplaceString('aXbXc', 'X', '-')", Variant("a-b-c")},
        {"ReplaceString('aXbx', 'x', '-')", Variant("aXb-")},
        {"StrToNum('1.5')", Variant(1.5)},
        {"ExtractFileName('/a/b/c.txt')", Variant("c.txt")},
        {"ExtractFilePath('/a/b/c.txt')", Variant("/a/b/")},
        {"Copy(AppPath, Length(AppPath), 1)", Variant("/")},
    };
    for (const TCase& c : cases) {
        // One engine serves all cases: each gets its own script, which stores the expression in
        // the variable R, and is compiled again before it runs.
        engine.SetScript(
            QStringList{"var R: Variant;", QStringLiteral("begin R := %1; end.").arg(c.expr)});
        ASSERT_TRUE(engine.Compile()) << c.expr << engine.MessageTexts().join('\n').toStdString();
        engine.Execute();
        // Compared as text, so a number and a string that print alike count as equal.
        EXPECT_EQ(engine.GetVariable("R").ToString(), c.expected.ToString()) << c.expr;
    }
}

TEST(ReportScriptDeclarations, ProgressDialog_FromAScript) {
    TScriptEngine engine;
    RegisterReportScriptTypes(engine);
    TInstalledRecorder recorder;
    // One number checks both properties: 4 * 100 + 10 is 410, while swapped values would give
    // 1004.
    engine.SetScript(QStringList{"var D: TRirarDialog; R: Integer;", "begin",
                                 "  D := CreateRirarDialog;", "  D.Max := 10; D.Progress := 4;",
                                 "  D.LabelCaption := 'Working';",
                                 "  R := D.Progress * 100 + D.Max;", "end."});
    ASSERT_TRUE(engine.Compile()) << engine.MessageTexts().join('\n').toStdString();
    engine.Execute();
    EXPECT_EQ(engine.GetVariable("R").ToInt(), 410);
}

} // namespace

#include "ReportScriptTest.moc"
