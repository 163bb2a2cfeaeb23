// The editors of the file, folder, text-file and file-fact actions: each loads its action,
// refuses bad input with its message (staying open, the action unchanged) and saves good
// input back.

#include "../../../flow/forms/FormsTestSupport.h"
#include "actions/system/SystemActions.h"
#include "actions/system/forms/SystemEditors.h"
#include "core/Variant.h"
#include "flow/FlowRegistry.h"
#include "flow/forms/FActionEditFields.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>
#include <vector>

namespace {

using TValues = std::vector<std::pair<const char*, QString>>;

// One row drives one run: Before is set on the action, Inputs go into the controls in order, OK is
// clicked, and After is read from the action. A property left out of After is not checked.
struct TEditorCase {
    const char* Name;
    const char* Class;
    std::vector<std::pair<const char*, QVariant>> Before; // the action as stored
    TValues Inputs;                                       // what the user types or picks
    const char* Message;                                  // nullptr: accepted
    TValues After;                                        // stored afterwards, as text
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; failures then show the row's name.
void PrintTo(const TEditorCase& c, std::ostream* os) {
    *os << c.Name;
}

// A refused row repeats the old value in After to show that nothing was written. In
// FileExistsSaved the stored "total" is not typed again, yet is saved as "Total", the project's
// spelling. In FolderExistsNoVariable the list has no "Unknown", so OK is refused and the stored
// name stays.
const TEditorCase Cases[] = {
    {"FileExistsNoFile",
     "TFileExistsAction",
     {{"FileName", "a.txt"}},
     {{"FileName", ""}, {"AssignToVar", "Result"}},
     "Enter file name.",
     {{"FileName", "a.txt"}}},
    {"FileExistsNoVariable",
     "TFileExistsAction",
     {},
     {{"FileName", "a.txt"}, {"AssignToVar", ""}},
     "Select variable",
     {{"FileName", ""}}},
    {"FileExistsSaved",
     "TFileExistsAction",
     {{"AssignToVar", "total"}},
     {{"FileName", "/d/a b.txt"}},
     nullptr,
     {{"FileName", "/d/a b.txt"}, {"AssignToVar", "Total"}}},
    {"FolderExistsNoFolder",
     "TFolderExistsAction",
     {},
     {{"Folder", ""}, {"AssignToVar", "Result"}},
     "Enter folder.",
     {}},
    {"FolderExistsNoVariable",
     "TFolderExistsAction",
     {{"AssignToVar", "Unknown"}},
     {{"Folder", "/d"}},
     "Select variable",
     {{"Folder", ""}, {"AssignToVar", "Unknown"}}},
};

// Returns void because ASSERT_NE needs that; a failed assertion leaves just this helper, and the
// calling test goes on.
void Type(TFieldsEditForm& form, const char* property, const QString& text) {
    TEditField* field = form.Field(property);
    ASSERT_NE(field, nullptr) << property;
    if (auto* edit = qobject_cast<QLineEdit*>(field->Control))
        edit->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(field->Control)) {
        // An editable list takes free text; a fixed one is set by index. Matching ignores case,
        // and text that is not found gives -1, so a misspelt choice clears the selection.
        if (combo->isEditable())
            combo->setCurrentText(text);
        else
            combo->setCurrentIndex(text.isEmpty() ? -1
                                                  : combo->findText(text, Qt::MatchFixedString));
    } else if (auto* check = qobject_cast<QCheckBox*>(field->Control))
        check->setChecked(text == QLatin1String("True"));
}

// A missing field gives a marker text, so the comparison fails readably and no null pointer is
// followed.
QString FieldText(TFieldsEditForm& form, const char* property) {
    TEditField* field = form.Field(property);
    if (!field)
        return QStringLiteral("<no field>");
    // Choices are compared by position, since the caption shown differs from the stored value.
    if (field->Kind == TFieldKind::Choice)
        return QString::number(static_cast<QComboBox*>(field->Control)->currentIndex());
    return field->Text();
}

class FileEditors : public ::testing::TestWithParam<TEditorCase> {
protected:
    // Runs before the first test of a suite. The TEST_P and TEST_F tests here form two suites for
    // GoogleTest, so one process can register twice.
    static void SetUpTestSuite() {
        RegisterSystemActions();
        RegisterSystemEditors();
    }
};

TEST_P(FileEditors, LoadsRefusesOrSaves) {
    const TEditorCase& c = GetParam();
    // Must exist before OK is clicked: the refusal is read from its Messages.
    TInteractionScope boxes;
    TFlowProject project;
    // The variables are added before the editor is made, so that its variable list can offer them.
    project.Variables()->Add()->SetVariableName(QStringLiteral("Result"));
    project.Variables()->Add()->SetVariableName(QStringLiteral("Total"));
    auto* action =
        static_cast<TFlowAction*>(CreateComponent(QString::fromLatin1(c.Class), nullptr));
    ASSERT_NE(action, nullptr) << c.Class;
    action->SetDisplayName(QStringLiteral("Edited1"));
    project.AddAction(action);
    // setProperty returns false for a property the class does not declare, so a mistyped name in a
    // row stops the test here.
    for (const auto& [name, value] : c.Before)
        ASSERT_TRUE(action->setProperty(name, value)) << name;

    std::unique_ptr<TActionEditForm> editor(CreateActionEditor(action));
    auto* form = dynamic_cast<TFieldsEditForm*>(editor.get());
    ASSERT_NE(form, nullptr) << c.Class;
    // The controls are compared after this call; show matters too, because a refusal is partly
    // judged by the form still being visible.
    form->PrepareEdit();
    form->show();
    for (const auto& [name, value] : c.Before) {
        const TEditField* field = form->Field(name);
        ASSERT_NE(field, nullptr) << name;
        QString expected = field->Kind == TFieldKind::Choice ? QString::number(value.toInt())
                                                             : PropertyValueToText(value);
        // A variable list shows the project's own spelling, and nothing for an unknown name.
        if (field->Kind == TFieldKind::VariableList) {
            auto* combo = static_cast<QComboBox*>(field->Control);
            // With "total" stored this finds "Total" and expects that; with "Unknown" it gets -1
            // and expects an empty text.
            const int at = combo->findText(expected, Qt::MatchFixedString);
            expected = at < 0 ? QString() : combo->itemText(at);
        }
        EXPECT_EQ(FieldText(*form, name), expected) << name;
    }
    for (const auto& [name, text] : c.Inputs)
        Type(*form, name, text);
    form->btnOk->click();
    if (c.Message) {
        // The whole list is compared, so a second message would fail the row as well.
        EXPECT_EQ(boxes->Messages,
                  QStringList{QStringLiteral("Error: ") + QString::fromUtf8(c.Message)});
        EXPECT_TRUE(form->isVisible());
        EXPECT_NE(form->result(), QDialog::Accepted);
    } else {
        EXPECT_TRUE(boxes->Messages.isEmpty()) << boxes->Messages.join('|').toStdString();
        EXPECT_EQ(form->result(), QDialog::Accepted);
    }
    // Reads the action, not the form, so values saved before a refusal would show up.
    for (const auto& [name, text] : c.After)
        EXPECT_EQ(PropertyValueToText(action->property(name)), text) << name;
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Editors, FileEditors, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FileEditors, EveryActionHasItsEditorCaptionAndHeading) {
    const struct {
        const char* Class;
        const char* Caption;
        const char* Heading;
    } kinds[] = {
        {"TFileExistsAction", "File exists action", "File"},
        {"TFolderExistsAction", "Folder exists action", "Folder"},
    };
    for (const auto& k : kinds) {
        // No project is involved, so the test owns the action; declared before the form, it is
        // destroyed after it.
        std::unique_ptr<TFlowAction> action(
            static_cast<TFlowAction*>(CreateComponent(QString::fromLatin1(k.Class), nullptr)));
        ASSERT_NE(action, nullptr) << k.Class;
        std::unique_ptr<TActionEditForm> form(CreateActionEditor(action.get()));
        ASSERT_NE(form, nullptr) << k.Class;
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(k.Caption)) << k.Class;
        auto* heading = form->findChild<QLabel*>(QStringLiteral("lHeading"));
        ASSERT_NE(heading, nullptr) << k.Class;
        EXPECT_EQ(heading->text(), QString::fromUtf8(k.Heading)) << k.Class;
        EXPECT_EQ(form->PageControl1->count(), 3) << k.Class;
    }
}

} // namespace
