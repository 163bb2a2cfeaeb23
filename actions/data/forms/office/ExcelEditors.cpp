/*
 * Describes the forms of three Excel actions as fields bound to action properties by name. The
 * constructors only declare rows and the messages for required input; none of the classes
 * overrides loading or saving, so both are left to the base form. RegisterExcelEditors links each
 * form to its action class name.
 */
#include "ExcelEditors.h"

#include "core/qzTranslate.h"
#include "flow/forms/FActionEdit.h"

TExcelEditor::TExcelEditor(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Create/Open excel file action")));
    // Held by reference, so that the message set below reaches the form's own field and not a
    // copy.
    TEditField& file = AddFile("FileName", QStringLiteral("File name:"),
                               QStringLiteral("Excel Files (*.xls; *.xlsx)|*.xls;*.xlsx"));
    file.Required = QStringLiteral("Enter file name.");
    AddChoice("FileOperation", QStringLiteral("Operation"),
              {QStringLiteral("Create"), QStringLiteral("Open")});
}

TWriteExcelEditor::TWriteExcelEditor(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Write Excel action")));
    AddText("Worksheet", QStringLiteral("Worksheet:"), true, QStringLiteral("Enter Worksheet."));
    AddText("Range", QStringLiteral("Range:"), true, QStringLiteral("Enter range."));
    AddText("Value", QStringLiteral("Value:"), true);
}

TReadExcelEditor::TReadExcelEditor(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Read Excel action")));
    AddText("Worksheet", QStringLiteral("Worksheet:"), true, QStringLiteral("Enter Worksheet."));
    AddText("Range", QStringLiteral("Range:"), true, QStringLiteral("Enter range."));
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"), QStringLiteral("Select variable"));
}

void RegisterExcelEditors() {
    // The action names are plain strings that the compiler does not check, so a renamed action
    // class has to be changed here too.
    RegisterActionEditor("TExcelAction", &TExcelEditor::staticMetaObject);
    RegisterActionEditor("TWriteExcelAction", &TWriteExcelEditor::staticMetaObject);
    RegisterActionEditor("TReadExcelAction", &TReadExcelEditor::staticMetaObject);
}
