// The editor of the label-printing action: its checks and what it stores, the variables page
// and loading the variables of a label.

#include "actions/data/forms/office/NiceLabelEditor.h"
#include "actions/data/office/ActionNiceLabel.h"
#include "actions/data/DataActions.h"
#include "actions/data/forms/DataEditors.h"
#include "actions/data/forms/NameValueGrid.h"
#include "support/EditorCases.h"
#include "support/LabelTestSupport.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QTabWidget>

namespace {

// Tests the label-printing editor in two ways. Table cases go through CheckEditorCase for the file
// name check and the plain fields. The page tests build a TOpenEditor, which sets up a project, an
// action with mappings and a shown form, and then work the variables grid, the printer list and
// the load button. Messages raised on the way are collected in its boxes member.
class NiceLabelEditor : public ::testing::TestWithParam<TEditorCase> {
protected:
    static void SetUpTestSuite() {
        RegisterDataActions();
        RegisterDataEditors();
    }
};

TEST_P(NiceLabelEditor, LoadsRefusesOrSaves) {
    CheckEditorCase(GetParam());
}

// In Saves each field starts with a value other than the one entered, so a field that was not
// written back would show. Copies is kept as text, which lets the placeholder "%N%" through where
// a number would be "2".
const TEditorCase Cases[] = {
    {"NeedsFileName", "TNiceLabelAction", {}, {}, "Enter file name.", {}},
    {"Saves",
     "TNiceLabelAction",
     {{"FileName", "/a.glabels"}, {"Preview", true}, {"PrinterName", "Office"}, {"Copies", "2"}},
     {{"FileName", "%Dir%/b.glabels"},
      {"Preview", "False"},
      {"PrinterName", "Hall"},
      {"Copies", "%N%"}},
     nullptr,
     {{"FileName", "%Dir%/b.glabels"},
      {"Preview", "false"},
      {"PrinterName", "Hall"},
      {"Copies", "%N%"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NiceLabelEditor, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Holds everything an open editor needs. Members are destroyed in reverse order, so the form goes
// before the project that holds its action, and the message recorder goes last.
struct TOpenEditor {
    TInteractionScope boxes;
    TFlowProject project;
    TNiceLabelAction* action = nullptr;
    std::unique_ptr<TEditorNiceLabelForm> form;
    QString dir = NewTestFolder("nicelabel-editor");

    // Takes the mappings as "label variable=flow variable" lines. They are set before the editor
    // is created, so the grid shows them once PrepareEdit has run.
    explicit TOpenEditor(const QStringList& lines) {
        RegisterDataActions();
        RegisterDataEditors();
        project.Variables()->Add()->SetVariableName(QStringLiteral("Cust"));
        TFlowVariable* folder = project.Variables()->Add();
        folder->SetVariableName(QStringLiteral("Dir"));
        // Dir holds this test's own folder, so "%Dir%/address.glabels" typed in the form leads to
        // a file the test wrote there.
        folder->SetValue(Variant(dir));
        action = new TNiceLabelAction();
        action->SetDisplayName(QStringLiteral("Label1"));
        action->SetNVarsToVar(lines);
        project.AddAction(action);
        form.reset(qobject_cast<TEditorNiceLabelForm*>(CreateActionEditor(action)));
        form->PrepareEdit();
        form->show();
    }
};

TEST(NiceLabelEditorPages, VariablesPage_ShowsAndStoresTheMappings) {
    TOpenEditor e({"Customer=Cust", "City=Town"});
    ASSERT_NE(e.form, nullptr);
    EXPECT_EQ(e.form->PageControl1->tabText(e.form->PageControl1->indexOf(e.form->tbVariables)),
              "Variables");
    EXPECT_EQ(e.form->eVariables->horizontalHeaderItem(0)->text(), "Nice Label variable");
    EXPECT_EQ(e.form->eVariables->horizontalHeaderItem(1)->text(), "Orvane Flow variable");
    // "City=Town" is shown although the project has no variable Town; the pick list offers just
    // the project's own two.
    EXPECT_EQ(e.form->eVariables->Lines(), (QStringList{"Customer=Cust", "City=Town"}));
    EXPECT_EQ(e.form->eVariables->PickList(), (QStringList{"Cust", "Dir"}));
    // Row 1, column 1 is the variable of City, so "City=Town" becomes "City=Cust".
    e.form->eVariables->item(1, 1)->setText("Cust");
    e.form->eVariables->AppendRow("Extra", "Dir");
    e.form->eVariables->AppendRow("", ""); // an empty row is no mapping
    // Without a file name the save would be refused with "Enter file name." and no mapping stored.
    e.form->Field("FileName")->SetText("/x.glabels");
    e.form->btnOk->click();
    EXPECT_TRUE(e.boxes->Messages.isEmpty()) << e.boxes->Messages.join('|').toStdString();
    EXPECT_EQ(e.action->NVarsToVar(), (QStringList{"Customer=Cust", "City=Cust", "Extra=Dir"}));
}

// The printer list offers CUPS's destinations and keeps a name typed or stored.
TEST(NiceLabelEditorPages, PrinterList_OffersTheInstalledPrinters) {
    const QString dir = NewTestFolder("nicelabel-lpstat");
    ASSERT_TRUE(WriteTestFile(dir + "/lpstat", "#!/bin/sh\nprintf 'Office\\nHall\\n'\n"));
    // The script can be started through PATH only if it is executable.
    QFile::setPermissions(dir + "/lpstat", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The folder goes in front so that this lpstat is found before a real one, and it has to be
    // set before the editor below is created.
    const TScopedEnv path("PATH", dir + ":" + qEnvironmentVariable("PATH"));
    TOpenEditor e({});
    auto* printers = e.form->Control<QComboBox>("PrinterName");
    ASSERT_NE(printers, nullptr);
    EXPECT_TRUE(printers->isEditable());
    QStringList items;
    for (int i = 0; i < printers->count(); ++i)
        items << printers->itemText(i);
    EXPECT_EQ(items, (QStringList{"Office", "Hall"}));
    // No printer is stored, so the field stays blank and does not fall to the first entry.
    EXPECT_EQ(printers->currentText(), "");
}

TEST(NiceLabelEditorPages, LoadVariables_ListsTheLabelsFieldsWithEmptyValues) {
    TOpenEditor e({"Old=Cust"});
    const QString& dir = e.dir;
    ASSERT_TRUE(WriteTestFile(dir + "/address.glabels", LabelDocument()));
    e.form->Field("FileName")->SetText("%Dir%/address.glabels");
    e.form->btnLoadVariables->click();
    EXPECT_TRUE(e.boxes->Messages.isEmpty()) << e.boxes->Messages.join('|').toStdString();
    // The label's fields replace the old row; "Old=Cust" is gone and nothing is mapped yet.
    EXPECT_EQ(e.form->eVariables->Lines(), (QStringList{"Customer=", "City="}));
}

TEST(NiceLabelEditorPages, LoadVariablesOfAMissingOrDamagedLabel_ShowsTheError) {
    TOpenEditor e({"Old=Cust"});
    const QString& dir = e.dir;
    ASSERT_TRUE(WriteTestFile(dir + "/damaged.glabels", "not a label"));
    e.form->Field("FileName")->SetText("%Dir%/none.glabels");
    e.form->btnLoadVariables->click();
    e.form->Field("FileName")->SetText("%Dir%/damaged.glabels");
    e.form->btnLoadVariables->click();
    // Both failures add to the same list, so the count must be checked before the entries are read
    // by index.
    ASSERT_EQ(e.boxes->Messages.size(), 2);
    EXPECT_EQ(e.boxes->Messages[0], "Error: Label " + dir + "/none.glabels doesn't exists.");
    // Just the start is compared; the reason after the colon is left open. The path appears with
    // %Dir% already expanded.
    EXPECT_TRUE(e.boxes->Messages[1].startsWith("Error: Label " + dir +
                                                "/damaged.glabels can't be opened: "))
        << e.boxes->Messages[1].toStdString();
    // A failed load leaves the grid empty: "Old=Cust" does not come back.
    EXPECT_TRUE(e.form->eVariables->Lines().isEmpty());
}

} // namespace
