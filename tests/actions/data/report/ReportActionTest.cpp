// The report action against the real report library and a real SQLite database: in a project
// run here, and in project files run by OrvaneFlowCmd. Project variables reach the template's
// variables (they choose the rows, so the PDF's page count shows them), and the failures carry
// clear messages: a missing template, library, printer or project variable.

#include "actions/data/DataActions.h"
#include "actions/data/report/ActionOrvaneReport.h"
#include "core/qzSQLite.h"
#include "flow/actions/ActionTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Rows of 10 mm on a 100 mm page with 10 mm margins: eight a page. The variables First and
// Last choose the rows.
const char* const Template = R"(object Report1: TOrvaneReport
  Variables = <
    item
      Name = 'First'
      Value = '1'
    end
    item
      Name = 'Last'
      Value = '1'
    end>
  Page.Strings = (
    'object Form1: TqzrPageForm'
    '  object Page1: TqzrPage'
    '    PageSettings.PageSize = psCustom'
    '    PageSettings.PageWidth = 1500'
    '    PageSettings.PageHeight = 1000'
    '    Title = ''Rows'''
    '    object Rows: TqzrBand'
    '      MMHeight = 100'
    '      BandType = btLoop'
    '      Dataset = ''Items'''
    '    end'
    '  end'
    'end')
  Queries = <
    item
      Name = 'Items'
      ConnectionType = 'TConnectionSQLite'
      Connection.DatabaseName = '%ReportFolder%/items.db'
      SQL.Strings = (
        'SELECT Id FROM Items WHERE Id >= :First AND Id <= :Last ORDER BY Id')
    end>
end
)";

struct TProcessRun {
    int exitCode = -1;
    QString output; // standard output and error
};

TProcessRun RunProcess(const QString& program, const QStringList& args,
                       const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    process.closeWriteChannel();
    TProcessRun r;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.output = QString::fromUtf8(process.readAll());
    return r;
}

// The page count pdfinfo reads, or -1 without a readable PDF.
int PdfPages(const QString& file) {
    const TProcessRun r = RunProcess(QStringLiteral("pdfinfo"), {file});
    for (const QString& line : r.output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

bool WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

class ReportAction : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDataActions();
        static int counter = 0;
        m_dir = NewTestFolder(QStringLiteral("report-action%1").arg(++counter));
        TSQLiteDatabase db;
        db.Open(m_dir + "/items.db");
        db.Execute(QStringLiteral("CREATE TABLE Items (Id INTEGER)"));
        for (int i = 1; i <= 20; ++i)
            db.Execute(QStringLiteral("INSERT INTO Items VALUES (%1)").arg(i));
        db.Close();
        ASSERT_TRUE(WriteFile(m_dir + "/rows.ovrep", Template));
        AddVariable(m_project, "Dir", Variant(m_dir));
        AddVariable(m_project, "From", Variant(3));
        m_to = AddVariable(m_project, "To", Variant(QStringLiteral("20")));
        AddVariable(m_project, "Nothing", Variant::Null());
    }
    TOrvaneReportAction* AddReport(const std::function<void(TOrvaneReportAction*)>& setup = {}) {
        return Add<TOrvaneReportAction>(&m_project, "Report", [&](TOrvaneReportAction* a) {
            a->SetFileName("%Dir%/rows.ovrep");
            a->SetNVarsToVar({"First=From", "Last=To"});
            a->SetAction(paPdf);
            a->SetPdf("%Dir%/out.pdf");
            if (setup)
                setup(a);
        });
    }
    QStringList Executed() const {
        QStringList lines;
        for (const TFlowMessage& m : m_project.Messages())
            if (m.Type == mtActionExecuted)
                lines << m.Text;
        return lines;
    }

    QString m_dir;
    TFlowProject m_project;
    TFlowVariable* m_to = nullptr;
};

TEST_F(ReportAction, NewAction_PrintsWithItsClassValues) {
    TOrvaneReportAction action;
    EXPECT_EQ(action.Action(), paPrint);
    EXPECT_EQ(action.GetCaption(), "Print Orvane Report");
    EXPECT_EQ(action.GetHint(), "Print, Preview or export to pdf Orvane Report.");
    EXPECT_EQ(action.GetCategory(), "Miscellaneous");
    EXPECT_EQ(action.GetImageIndex(), 66);
    action.SetFileName("/r/list.ovrep");
    EXPECT_TRUE(action.GetDescription().endsWith("\r\n\r\nReport: /r/list.ovrep"));
}

// Both variables reach the template: rows 3 to 20 make three pages where the template's own
// values (1 to 1) make one. A line without a name is skipped, one naming a variable the
// template lacks changes nothing, a Null value is an empty text.
TEST_F(ReportAction, ExportPdf_HandsTheVariablesOverAndLogsTheExpandedNames) {
    AddReport([](TOrvaneReportAction* a) {
        a->SetNVarsToVar({"First=From", "=NoSuchVariable", "Last=To", "Missing=Nothing"});
    });
    const TRunResult result = RunProject(m_project);
    EXPECT_EQ(result, rrSuccess) << ErrorMessage(m_project).toStdString();
    EXPECT_EQ(PdfPages(m_dir + "/out.pdf"), 3);
    EXPECT_EQ(Executed(),
              QStringList{"Report: " + m_dir + "/rows.ovrep exported to " + m_dir + "/out.pdf."});
}

// The same action runs twice on the library it loaded once.
TEST_F(ReportAction, SecondRun_UsesTheLoadedLibraryAgain) {
    AddReport([](TOrvaneReportAction* a) { a->SetNVarsToVar({"Last=To"}); });
    EXPECT_EQ(RunProject(m_project), rrSuccess) << ErrorMessage(m_project).toStdString();
    EXPECT_EQ(PdfPages(m_dir + "/out.pdf"), 3);
    m_to->SetDefaultValue(Variant(8));
    m_to->SetValue(Variant(8));
    EXPECT_EQ(RunProject(m_project), rrSuccess) << ErrorMessage(m_project).toStdString();
    EXPECT_EQ(PdfPages(m_dir + "/out.pdf"), 1);
}

struct TFailCase {
    const char* Name;
    std::function<void(TOrvaneReportAction*, const QString& dir)> Setup;
    const char* Error; // %D is the test folder
};

class ReportActionFails : public ReportAction, public ::testing::WithParamInterface<TFailCase> {};

TEST_P(ReportActionFails, EndsWithAClearMessageAndNoPdf) {
    AddReport([&](TOrvaneReportAction* a) { GetParam().Setup(a, m_dir); });
    EXPECT_EQ(RunProject(m_project), rrError);
    EXPECT_EQ(ErrorMessage(m_project), QString::fromUtf8(GetParam().Error).replace("%D", m_dir));
    EXPECT_FALSE(QFileInfo::exists(m_dir + "/out.pdf"));
}

const TFailCase FailCases[] = {
    {"MissingTemplate",
     [](TOrvaneReportAction* a, const QString&) { a->SetFileName("%Dir%/x.ovrep"); },
     "Report %D/x.ovrep doesn't exists."},
    {"MissingProjectVariable",
     [](TOrvaneReportAction* a, const QString&) { a->SetNVarsToVar({"First=Nope"}); },
     "Unknown Orvane Report Error"},
    {"BrokenTemplate",
     [](TOrvaneReportAction* a, const QString& dir) {
         WriteFile(dir + "/broken.ovrep", "object Report1: TOrvaneReport\n  Nope = 1\nend\n");
         a->SetFileName("%Dir%/broken.ovrep");
     },
     "Unknown Orvane Report Error"},
    {"MissingPrinter",
     [](TOrvaneReportAction* a, const QString&) {
         a->SetAction(paPrint);
         a->SetPrinterName("No Such Printer");
     },
     "Unknown Orvane Report Error"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReportActionFails, ::testing::ValuesIn(FailCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- through OrvaneFlowCmd

class ReportActionCmd : public ReportAction {
protected:
    // A project file with the two variables and one report action.
    QString WriteProject(const QString& action, const QString& printer = QString()) {
        const QString text =
            QStringLiteral("object TFlowProject\n"
                           "  History = True\n"
                           "  WriteLog = True\n"
                           "  Variables = <\n"
                           "    item\n      VariableName = 'From'\n      DefaultValue = '3'\n"
                           "    end\n"
                           "    item\n      VariableName = 'To'\n      DefaultValue = '20'\n"
                           "    end>\n"
                           "  object TOrvaneReportAction\n"
                           "    Enabled = True\n"
                           "    DisplayName = 'Report1'\n"
                           "    FileName = '%1/rows.ovrep'\n"
                           "    NVarsToVar.Strings = (\n      'First=From'\n      'Last=To')\n"
                           "    Action = %2\n"
                           "    PrinterName = '%3'\n"
                           "    Pdf = '%1/cmd.pdf'\n"
                           "  end\n"
                           "end\n")
                .arg(m_dir, action, printer);
        const QString path = m_dir + "/report.ovproj";
        EXPECT_TRUE(WriteFile(path, text.toUtf8()));
        return path;
    }
    // Runs the project; the run's status (0: success) and its log lines come from the history
    // database the program wrote, the program's own output for what the library said.
    struct TCmdRun {
        int status = -1;
        QString log;
        QString output;
    };
    TCmdRun RunCmd(const QString& program, const QString& project) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString common = m_dir + "/common";
        QDir().mkpath(common);
        QDir().mkpath(m_dir + "/user");
        env.insert("ORVANEFLOW_COMMON_APPDATA", common);
        env.insert("ORVANEFLOW_USER_APPDATA", m_dir + "/user");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        TCmdRun r;
        const TProcessRun run = RunProcess(program, {project}, env);
        r.output = run.output;
        const QString history = common + "/OrvaneFlow/OVLog.sqlite";
        if (!QFileInfo::exists(history)) {
            ADD_FAILURE() << "no history (exit " << run.exitCode << "): " << r.output.toStdString();
            return r;
        }
        TSQLiteDatabase db;
        db.Open(history, false);
        TSQLiteStatement q(db, QStringLiteral("SELECT Status, Log FROM History ORDER BY Id DESC"));
        if (q.Step()) {
            r.status = q.Column(0).ToInt();
            r.log = q.Column(1).ToString();
        }
        return r;
    }
};

TEST_F(ReportActionCmd, ProjectHandsTwoVariablesToTheTemplateAndExportsAPdf) {
    const TCmdRun r = RunCmd(BinDir() + "/OrvaneFlowCmd", WriteProject("paPdf"));
    EXPECT_EQ(r.status, 0) << r.log.toStdString() << r.output.toStdString();
    EXPECT_EQ(PdfPages(m_dir + "/cmd.pdf"), 3);
    EXPECT_TRUE(
        r.log.contains("[OK]Report1: " + m_dir + "/rows.ovrep exported to " + m_dir + "/cmd.pdf."))
        << r.log.toStdString();
}

TEST_F(ReportActionCmd, MissingTemplate_FailsWithItsName) {
    const QString project = WriteProject("paPdf");
    QFile::remove(m_dir + "/rows.ovrep");
    const TCmdRun r = RunCmd(BinDir() + "/OrvaneFlowCmd", project);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.log.contains("Report " + m_dir + "/rows.ovrep doesn't exists."))
        << r.log.toStdString();
}

// A runner without the library beside it (and none on the system's search path) still starts
// and runs the project; the action says what is missing.
TEST_F(ReportActionCmd, MissingLibrary_FailsNamingTheLibrary) {
    const QString alone = m_dir + "/alone";
    QDir().mkpath(alone);
    ASSERT_TRUE(QFile::copy(BinDir() + "/OrvaneFlowCmd", alone + "/OrvaneFlowCmd"));
    const TCmdRun r = RunCmd(alone + "/OrvaneFlowCmd", WriteProject("paPdf"));
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.log.contains("Can't load the report library liboqviewer.so"))
        << r.log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_dir + "/cmd.pdf"));
}

// The library tells why on standard error; the action fails as a failed report call.
TEST_F(ReportActionCmd, MissingPrinter_FailsNamingThePrinter) {
    const TCmdRun r = RunCmd(BinDir() + "/OrvaneFlowCmd", WriteProject("paPrint", "No Such"));
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.output.contains("Can't find printer No Such")) << r.output.toStdString();
    EXPECT_TRUE(r.log.contains("Unknown Orvane Report Error")) << r.log.toStdString();
}

} // namespace
