// The editor of the report action, off screen: its checks and what it stores, the variables
// page, and the template's input variables as the real report library lists them.

#include "actions/data/forms/report/OrvaneReportEditor.h"
#include "actions/data/DataActions.h"
#include "actions/data/forms/DataEditors.h"
#include "actions/data/forms/NameValueGrid.h"
#include "actions/data/report/ActionOrvaneReport.h"
#include "support/EditorCases.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QTabWidget>

namespace {

// Registration runs once, before the first case of the suite. The cases name their action class as
// a string, so the classes must be known by then.
class OrvaneReportEditor : public ::testing::TestWithParam<TEditorCase> {
protected:
    static void SetUpTestSuite() {
        RegisterDataActions();
        RegisterDataEditors();
    }
};

TEST_P(OrvaneReportEditor, LoadsRefusesOrSaves) {
    CheckEditorCase(GetParam());
}

// A row holds the case name, the action class, the properties set beforehand, the entries typed,
// the expected message (null when saving must succeed) and the properties stored afterwards. In
// "Saves" the action starts as paPrint, the caption "Export to PDF" is chosen and paPdf is stored,
// while %Dir% and %P% are stored as typed, not expanded.
const TEditorCase Cases[] = {
    {"NeedsFileName", "TOrvaneReportAction", {}, {}, "Enter file name.", {}},
    {"Saves",
     "TOrvaneReportAction",
     {{"FileName", "/a.ovrep"},
      {"Action", QVariant::fromValue(ReportActionTypes::paPrint)},
      {"PrinterName", "Office"},
      {"Pdf", "/a.pdf"}},
     {{"FileName", "%Dir%/b.ovrep"},
      {"Action", "Export to PDF"},
      {"PrinterName", "%P%"},
      {"Pdf", "%Dir%/b.pdf"}},
     nullptr,
     {{"FileName", "%Dir%/b.ovrep"},
      {"Action", "paPdf"},
      {"PrinterName", "%P%"},
      {"Pdf", "%Dir%/b.pdf"}}},
};

// GoogleTest builds the test names from these, so Name must be unique in the table and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OrvaneReportEditor, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Two input variables and one that is not asked for.
const char* const Template = R"(object Report1: TOrvaneReport
  Variables = <
    item
      Name = 'Customer'
    end
    item
      Name = 'Hidden'
      Prompt = False
    end
    item
      Name = 'Year'
    end>
  Page.Strings = (
    'object Form1: TqzrPageForm'
    'end')
end
)";

// Members are destroyed in reverse order: the form goes before the project whose action it edits,
// and the message recorder outlives both.
struct TOpenEditor {
    TInteractionScope boxes;
    TFlowProject project;
    TOrvaneReportAction* action = nullptr;
    std::unique_ptr<TEditorOrvaneReportForm> form;
    QString dir = NewTestFolder("report-editor");

    // The variables and mappings are set before the editor is created and prepared, so the form
    // has them to show. Cust and Dir are added in the order the pick list is expected to have.
    explicit TOpenEditor(const QStringList& lines) {
        RegisterDataActions();
        RegisterDataEditors();
        project.Variables()->Add()->SetVariableName(QStringLiteral("Cust"));
        project.Variables()->Add()->SetVariableName(QStringLiteral("Dir"));
        action = new TOrvaneReportAction();
        action->SetDisplayName(QStringLiteral("Report1"));
        action->SetNVarsToVar(lines);
        project.AddAction(action);
        form.reset(qobject_cast<TEditorOrvaneReportForm*>(CreateActionEditor(action)));
        form->PrepareEdit();
        form->show();
    }
    // The file is closed when QFile goes out of scope, so the text is on disk once this returns.
    void Write(const QString& name, const QByteArray& text) {
        QFile file(dir + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

TEST(OrvaneReportEditorPages, VariablesPage_ShowsAndStoresTheMappings) {
    TOpenEditor e({"Customer=Cust", "Year=Dir"});
    ASSERT_NE(e.form, nullptr);
    EXPECT_EQ(e.form->windowTitle(), "Orvane Report action");
    EXPECT_EQ(e.form->PageControl1->tabText(e.form->PageControl1->indexOf(e.form->tbVariables)),
              "Variables");
    EXPECT_EQ(e.form->eVariables->horizontalHeaderItem(0)->text(), "Orvane Report variable");
    EXPECT_EQ(e.form->eVariables->horizontalHeaderItem(1)->text(), "Orvane Flow variable");
    EXPECT_EQ(e.form->eVariables->PickList(), (QStringList{"Cust", "Dir"}));
    // Row 1, column 1 is the flow variable of Year, so Year=Dir becomes Year=Cust. The row for
    // Customer is left alone to show that untouched rows are stored too.
    e.form->eVariables->item(1, 1)->setText("Cust");
    e.form->eVariables->AppendRow("Extra", "Dir");
    // Without a file name OK is refused with "Enter file name." and the mappings would not be
    // stored.
    e.form->Field("FileName")->SetText("/x.ovrep");
    e.form->btnOk->click();
    EXPECT_TRUE(e.boxes->Messages.isEmpty()) << e.boxes->Messages.join('|').toStdString();
    EXPECT_EQ(e.action->NVarsToVar(), (QStringList{"Customer=Cust", "Year=Cust", "Extra=Dir"}));
}

// The library reads the file name as typed and lists only the variables it asks for; a
// template it cannot open, or none at all, leaves the grid empty.
TEST(OrvaneReportEditorPages, LoadVariables_ListsTheTemplatesInputVariables) {
    TOpenEditor e({"Old=Cust"});
    e.Write("input.ovrep", Template);
    e.Write("broken.ovrep", "object Report1: TOrvaneReport\n  Nope = 1\nend\n");
    e.Write("none.ovrep", "object Report1: TOrvaneReport\nend\n");
    // Hidden is left out because of its Prompt = False. The listed variables come with nothing
    // after the equals sign, as no flow variable has been chosen for them yet.
    const struct {
        QString typed;
        QStringList rows;
    } cases[] = {
        {e.dir + "/input.ovrep", {"Customer=", "Year="}},
        {e.dir + "/missing.ovrep", {}},
        {e.dir + "/broken.ovrep", {}},
        {e.dir + "/none.ovrep", {}},
        {"%Dir%/input.ovrep", {}}, // not expanded
    };
    for (const auto& c : cases) {
        // The old row is put back before each load. An empty result then proves that the load
        // cleared the grid, not that the case before had left it empty.
        e.form->eVariables->SetLines({"Old=Cust"});
        e.form->Field("FileName")->SetText(c.typed);
        e.form->btnLoadVariables->click();
        EXPECT_EQ(e.form->eVariables->Lines(), c.rows) << c.typed.toStdString();
    }
    // Files that are missing or broken are passed over silently: no message box appeared in any of
    // the cases.
    EXPECT_TRUE(e.boxes->Messages.isEmpty()) << e.boxes->Messages.join('|').toStdString();
}

} // namespace
