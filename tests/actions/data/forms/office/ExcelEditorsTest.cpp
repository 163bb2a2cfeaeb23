// The editors of the Excel actions: what they show, refuse and store.

#include "actions/data/forms/office/ExcelEditors.h"
#include "actions/data/office/ActionExcel.h"
#include "actions/data/DataActions.h"
#include "actions/data/forms/DataEditors.h"
#include "support/EditorCases.h"

namespace {

// Runs the open, write and read Excel action editors through a table of cases, with no workbook
// involved. Each case goes to CheckEditorCase, which needs the actions and editors registered
// first. Some cases expect a message that refuses the save, the others compare the properties
// afterwards.
class ExcelEditorCases : public ::testing::TestWithParam<TEditorCase> {
protected:
    static void SetUpTestSuite() {
        RegisterDataActions();
        RegisterDataEditors();
    }
};

TEST_P(ExcelEditorCases, ShowsRefusesAndStores) {
    CheckEditorCase(GetParam());
}

// WriteNoSheet enters nothing and expects the worksheet message, so that check precedes the one
// for the range. WriteStored clears Value from "v" to "", which must be accepted and stored.
// ExcelOpen starts from eoCreate and picks "Open", so eoOpen can only come from the save; its
// %ProjectDir% must stay unexpanded.
INSTANTIATE_TEST_SUITE_P(
    Editors, ExcelEditorCases,
    ::testing::Values(
        TEditorCase{"ExcelNoFile", "TExcelAction", {}, {}, "Enter file name.", {}},
        TEditorCase{
            "ExcelOpen",
            "TExcelAction",
            {{"FileName", "a.xlsx"}, {"FileOperation", QVariant::fromValue(ExcelTypes::eoCreate)}},
            {{"FileName", "%ProjectDir%b.xlsx"}, {"FileOperation", "Open"}},
            nullptr,
            {{"FileName", "%ProjectDir%b.xlsx"}, {"FileOperation", "eoOpen"}}},
        TEditorCase{"WriteNoSheet", "TWriteExcelAction", {}, {}, "Enter Worksheet.", {}},
        TEditorCase{
            "WriteNoRange", "TWriteExcelAction", {}, {{"Worksheet", "Sheet1"}}, "Enter range.", {}},
        TEditorCase{"WriteStored",
                    "TWriteExcelAction",
                    {{"Worksheet", "S"}, {"Range", "A1"}, {"Value", "v"}},
                    {{"Worksheet", "Data"}, {"Range", "B2:C3"}, {"Value", ""}},
                    nullptr,
                    {{"Worksheet", "Data"}, {"Range", "B2:C3"}, {"Value", ""}}},
        TEditorCase{"ReadNoVariable",
                    "TReadExcelAction",
                    {},
                    {{"Worksheet", "Sheet1"}, {"Range", "A1"}},
                    "Select variable",
                    {}},
        TEditorCase{"ReadStored",
                    "TReadExcelAction",
                    {{"Worksheet", "S"}, {"Range", "A1"}, {"AssignToVar", "result"}},
                    {{"AssignToVar", "Total"}},
                    nullptr,
                    {{"Worksheet", "S"}, {"Range", "A1"}, {"AssignToVar", "Total"}}}),
    [](const ::testing::TestParamInfo<TEditorCase>& info) { return std::string(info.param.Name); });

} // namespace
