// The editors of the XML actions and the XML path picker: checks in their order, what they
// store, the attribute list, and the paths the picker gives.

#include "actions/data/forms/xml/XmlEditors.h"
#include "actions/data/xml/ActionReadXML.h"
#include "actions/data/xml/ActionWriteXML.h"
#include "actions/data/xml/ActionXMLIterator.h"
#include "actions/data/DataActions.h"
#include "actions/data/xml/XmlDocument.h"
#include "actions/data/forms/DataEditors.h"
#include "actions/data/forms/xml/FXmlPath.h"
#include "support/EditorCases.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Writes the content to a file in a test folder and returns its path. The path comes back even
// when the file could not be opened, so such a failure shows in the test that reads it.
QString XmlFile(const QString& name, const QByteArray& content) {
    const QString path = NewTestFolder(QStringLiteral("xmleditors")) + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

// Registers the actions and their editors once for the suite, before a case asks for a class by
// its name.
class XmlEditors : public ::testing::TestWithParam<TEditorCase> {
protected:
    static void SetUpTestSuite() {
        RegisterDataActions();
        RegisterDataEditors();
    }
};

TEST_P(XmlEditors, LoadsRefusesOrSaves) {
    CheckEditorCase(GetParam());
}

// The refusal rows pin the order of the checks: file, then path, then variable.
// Read_NeedsPathAfterTheFile leaves out both path and variable and must get "Enter path.", so the
// path is checked first. Iterator_Saves types just a new path; the file name, with its
// %ProjectDir%, must come through unchanged. Write_SavesNodeValue sets no mode and expects
// xmNodeValue with an empty attribute.
const TEditorCase Cases[] = {
    {"Iterator_NeedsFile", "TXMLIteratorAction", {}, {{"Path", "/a"}}, "Enter file name.", {}},
    {"Iterator_NeedsPath", "TXMLIteratorAction", {}, {{"FileName", "a.xml"}}, "Enter path.", {}},
    {"Iterator_Saves",
     "TXMLIteratorAction",
     {{"FileName", "%ProjectDir%a.xml"}, {"Path", "/a"}},
     {{"Path", "/a/b"}},
     nullptr,
     {{"FileName", "%ProjectDir%a.xml"}, {"Path", "/a/b"}}},
    {"Write_NeedsFile",
     "TWriteXMLAction",
     {},
     {{"Path", "/a"}, {"AssignToVar", "Result"}},
     "Enter file name.",
     {}},
    {"Write_NeedsPath",
     "TWriteXMLAction",
     {},
     {{"FileName", "a.xml"}, {"AssignToVar", "Result"}},
     "Enter path.",
     {}},
    {"Write_NeedsVariable",
     "TWriteXMLAction",
     {},
     {{"FileName", "a.xml"}, {"Path", "/a"}},
     "Select variable",
     {}},
    {"Write_SavesNodeValue",
     "TWriteXMLAction",
     {{"FileName", "a.xml"}, {"Path", "/a"}, {"AssignToVar", "Total"}},
     {{"AssignToVar", "Result"}},
     nullptr,
     {{"FileName", "a.xml"},
      {"Path", "/a"},
      {"AssignToVar", "Result"},
      {"XmlMode", "xmNodeValue"},
      {"Attribute", ""}}},
    {"Read_NeedsFileInFileMode",
     "TReadXMLAction",
     {},
     {{"Path", "/a"}, {"AssignToVar", "Result"}},
     "Enter file name.",
     {}},
    {"Read_NeedsPathAfterTheFile", "TReadXMLAction", {}, {{"XMLFile", "a.xml"}}, "Enter path.", {}},
    {"Read_NeedsVariableLast",
     "TReadXMLAction",
     {},
     {{"XMLFile", "a.xml"}, {"Path", "/a"}},
     "Select variable",
     {}},
    {"Read_SavesFileMode",
     "TReadXMLAction",
     {{"XMLFile", "a.xml"}, {"Path", "/a"}, {"AssignToVar", "Result"}},
     {},
     nullptr,
     {{"XMLFile", "a.xml"}, {"XMLDocument", ""}, {"Path", "/a"}, {"AssignToVar", "Result"}}},
};

INSTANTIATE_TEST_SUITE_P(Editors, XmlEditors, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// An editor of a new action of class T in a project, shown.
template <class TForm, class TAction> struct TOpenEditor {
    // Builds the project with one variable, Result, and the action, but no form yet. Tests set the
    // action's properties and add other actions between this and Open, so that the form is
    // prepared with them in place.
    TOpenEditor() {
        RegisterDataActions();
        RegisterDataEditors();
        project.Variables()->Add()->SetVariableName(QStringLiteral("Result"));
        action = new TAction();
        action->SetDisplayName(QStringLiteral("Edited1"));
        project.AddAction(action);
    }
    // Makes a new form for the same action, so a second call shows what the first one stored. It
    // replaces and destroys the form before it; references from an earlier call must not be used
    // afterwards.
    TForm& Open() {
        form = std::make_unique<TForm>();
        form->SetAction(action);
        form->PrepareEdit();
        form->show();
        return *form;
    }
    // The order matters on destruction, which runs from the last member to the first: the form
    // goes while its action's project still exists, and the message recorder goes last.
    TInteractionScope boxes;
    TFlowProject project;
    TAction* action = nullptr;
    std::unique_ptr<TForm> form;
};

// The document mode keeps the iterator's name and clears the file, and the reverse; the
// choice of document offers only the project's XML iterators.
TEST(XmlEditorForms, ReadEditor_SourceModes) {
    TOpenEditor<TEditorReadXMLForm, TReadXMLAction> editor;
    auto* iterator = new TXMLIteratorAction();
    iterator->SetDisplayName(QStringLiteral("Items1"));
    // The iterator goes in at index 0, ahead of the read action that takes its document from it.
    editor.project.InsertAction(0, iterator);
    editor.action->SetXMLFile(QStringLiteral("old.xml"));
    // Both sources are set here, and the document wins when the form opens. The name is in another
    // case than the iterator's "Items1": it is still found, and OK stores the spelling of the
    // list.
    editor.action->SetXMLDocument(QStringLiteral("items1"));
    editor.action->SetPath(QStringLiteral("/name"));
    editor.action->SetAssignToVar(QStringLiteral("Result"));
    TEditorReadXMLForm& form = editor.Open();
    ASSERT_EQ(form.eXMLDocument->count(), 1); // the read action itself is no iterator
    EXPECT_EQ(form.eXMLDocument->itemText(0), QStringLiteral("Items1"));
    EXPECT_TRUE(form.rbXMLDocument->isChecked());
    // Nothing was edited, so this shows that OK alone settles the conflict: "items1" becomes
    // "Items1" and "old.xml" is cleared.
    form.btnOk->click();
    EXPECT_TRUE(editor.boxes->Messages.isEmpty()) << editor.boxes->Messages.join('|').toStdString();
    EXPECT_EQ(editor.action->XMLDocument(), QStringLiteral("Items1"));
    EXPECT_EQ(editor.action->XMLFile(), QString());

    // From here on the first form is gone. The new one starts in document mode, and switching to
    // the file must clear the stored iterator name.
    TEditorReadXMLForm& again = editor.Open();
    again.rbXMLFile->setChecked(true);
    again.eFileName->setText(QStringLiteral("new.xml"));
    again.btnOk->click();
    EXPECT_EQ(editor.action->XMLFile(), QStringLiteral("new.xml"));
    EXPECT_EQ(editor.action->XMLDocument(), QString());
}

TEST(XmlEditorForms, ReadEditor_DocumentModeWithoutIterator_AsksForOne) {
    TOpenEditor<TEditorReadXMLForm, TReadXMLAction> editor;
    TEditorReadXMLForm& form = editor.Open();
    // The path is filled but the variable is not. The single message about the document shows that
    // the source is checked before the variable, and that the first failed check ends the attempt.
    form.rbXMLDocument->setChecked(true);
    form.ePath->setText(QStringLiteral("/a"));
    form.btnOk->click();
    EXPECT_EQ(editor.boxes->Messages, QStringList{QStringLiteral("Error: Select XML document.")});
}

// "Attribute" enables the list, which fills with the attributes of the node at the path;
// saving "Node value" clears the attribute.
TEST(XmlEditorForms, WriteEditor_AttributeList) {
    TOpenEditor<TEditorWriteXMLForm, TWriteXMLAction> editor;
    const QString file = XmlFile(QStringLiteral("attrs.xml"), "<r><item id=\"1\" kind=\"a\"/></r>");
    editor.action->SetFileName(file);
    // The path is written in another case than the elements r and item. The list still fills, so
    // nodes are found ignoring case.
    editor.action->SetPath(QStringLiteral("/R/Item"));
    editor.action->SetXmlMode(XmlActions::xmAttribute);
    editor.action->SetAttribute(QStringLiteral("kind"));
    editor.action->SetAssignToVar(QStringLiteral("Result"));
    TEditorWriteXMLForm& form = editor.Open();
    EXPECT_TRUE(form.rbAttribute->isChecked());
    EXPECT_TRUE(form.eAttributes->isEnabled());
    // The attributes keep their order in the file, id before kind. The stored "kind" stays the
    // current text although it is the second entry.
    ASSERT_EQ(form.eAttributes->count(), 2);
    EXPECT_EQ(form.eAttributes->itemText(0), QStringLiteral("id"));
    EXPECT_EQ(form.eAttributes->itemText(1), QStringLiteral("kind"));
    EXPECT_EQ(form.eAttributes->currentText(), QStringLiteral("kind"));
    form.eAttributes->setCurrentText(QStringLiteral("id"));
    form.btnOk->click();
    EXPECT_EQ(editor.action->XmlMode(), XmlActions::xmAttribute);
    EXPECT_EQ(editor.action->Attribute(), QStringLiteral("id"));

    TEditorWriteXMLForm& again = editor.Open();
    // click() sends the clicked signal as a user's click does; setChecked() would send just
    // toggled.
    again.rbNodeValue->click();
    EXPECT_FALSE(again.eAttributes->isEnabled());
    again.btnOk->click();
    EXPECT_EQ(editor.action->XmlMode(), XmlActions::xmNodeValue);
    EXPECT_EQ(editor.action->Attribute(), QString());
    EXPECT_TRUE(editor.boxes->Messages.isEmpty()) << editor.boxes->Messages.join('|').toStdString();
}

// A malformed file shows the reader's error when the list is asked for; the editor stays.
TEST(XmlEditorForms, WriteEditor_AttributeListOfMalformedFile_ShowsTheError) {
    TOpenEditor<TEditorWriteXMLForm, TWriteXMLAction> editor;
    editor.action->SetFileName(XmlFile(QStringLiteral("bad.xml"), "<r><a></r>"));
    editor.action->SetPath(QStringLiteral("/r"));
    TEditorWriteXMLForm& form = editor.Open();
    // Choosing "Attribute" makes the editor read the file. Opening the form and this click
    // together must give one message, not one for each signal, and the list stays empty.
    form.rbAttribute->click();
    EXPECT_EQ(form.eAttributes->count(), 0);
    ASSERT_EQ(editor.boxes->Messages.size(), 1);
    // Just the start is compared, so the test does not depend on what the reader adds after it.
    EXPECT_TRUE(editor.boxes->Messages.front().startsWith(
        QStringLiteral("Error: Opening and ending tag mismatch.")))
        << editor.boxes->Messages.front().toStdString();
}

// ---------------------------------------------------------------- the picker

// Answers the next path picker: picks the item the path of names leads to and clicks OK.
void PickNextPath(const QStringList& names, QStringList* shown) {
    // A timer of zero fires as soon as an event loop runs, which here is the loop of the modal
    // dialog. By then the picker is the active modal widget.
    QTimer::singleShot(0, [=] {
        auto* form = qobject_cast<TSelectXmlPathForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Select XML path"));
        QTreeWidgetItem* item = nullptr;
        // Walks one level for each name; while item is null the search is among the top-level
        // items. For {"top", "child"} the first round finds top there and the second finds child
        // below it. Of siblings with the same name the first is taken.
        for (const QString& name : names) {
            QTreeWidgetItem* next = nullptr;
            const int count = item ? item->childCount() : form->vst->topLevelItemCount();
            for (int i = 0; i < count && !next; ++i) {
                QTreeWidgetItem* candidate = item ? item->child(i) : form->vst->topLevelItem(i);
                if (candidate->text(0) == name)
                    next = candidate;
            }
            ASSERT_NE(next, nullptr) << name.toStdString();
            item = next;
        }
        *shown = {item->text(0), item->text(1), item->text(2)};
        // The item has to be current before OK is clicked, since OK without a choice does nothing.
        form->vst->setCurrentItem(item);
        form->btnOk->click();
    });
}

// The tree holds the elements only (text, comments and instructions are skipped), each with
// its value when it holds only text and whether it has attributes; OK gives the path.
TEST(XmlPathPicker, IteratorEditor_PathButtonGivesThePickedPath) {
    TOpenEditor<TEditorXMLIteratorForm, TXMLIteratorAction> editor;
    // The declaration, the comment, the instruction and the line breaks between the elements must
    // not become items, or the picks by name below would meet other rows.
    const QString file =
        XmlFile(QStringLiteral("tree.xml"), "<?xml version=\"1.0\"?>\n<!-- c -->\n<top>\n"
                                            "  <?pi x?>\n  <child a=\"1\">text</child>\n"
                                            "  <other><deep>v</deep></other>\n</top>\n");
    TEditorXMLIteratorForm& form = editor.Open();
    form.eFileName->setText(file);
    QStringList shown;
    // One call answers one dialog, so it is repeated before each click.
    PickNextPath({"top", "child"}, &shown);
    form.btnPath->click();
    EXPECT_EQ(form.ePath->text(), QStringLiteral("/top/child"));
    EXPECT_EQ(shown, (QStringList{"child", "text", "Yes"}));
    PickNextPath({"top", "other", "deep"}, &shown);
    form.btnPath->click();
    EXPECT_EQ(form.ePath->text(), QStringLiteral("/top/other/deep"));
    PickNextPath({"top", "other"}, &shown);
    form.btnPath->click();
    // "other" holds an element and no text of its own, so its value is empty; without attributes
    // the last column reads "No". Compare "child" above, with "text" and "Yes".
    EXPECT_EQ(shown, (QStringList{"other", "", "No"}));
    EXPECT_TRUE(editor.boxes->Messages.isEmpty());
}

TEST(XmlPathPicker, FileThatCannotBeRead_ShowsTheErrorAndKeepsThePath) {
    TOpenEditor<TEditorXMLIteratorForm, TXMLIteratorAction> editor;
    TEditorXMLIteratorForm& form = editor.Open();
    // The file is well formed, but the reader refuses it for declaring an entity. No answer is
    // queued for a picker, as the error has to come before one opens.
    form.eFileName->setText(
        XmlFile(QStringLiteral("ent.xml"), "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"));
    // A path is there beforehand so that clearing it on failure would be noticed.
    form.ePath->setText(QStringLiteral("/kept"));
    form.btnPath->click();
    EXPECT_EQ(editor.boxes->Messages,
              QStringList{QStringLiteral("Error: Entity declarations are not allowed (line 1)")});
    EXPECT_EQ(form.ePath->text(), QStringLiteral("/kept"));
}

// In document mode the picker shows what the iterator's items hold, below no top element:
// the path it gives is one a read below the iterator takes.
TEST(XmlPathPicker, ReadEditor_DocumentModeOffersTheItemsElements) {
    TOpenEditor<TEditorReadXMLForm, TReadXMLAction> editor;
    auto* iterator = new TXMLIteratorAction();
    iterator->SetDisplayName(QStringLiteral("Orders1"));
    // The two orders differ on purpose: the first has id and name with loose text between them,
    // the second has other. This tells the first item's elements from a mixture of both.
    iterator->SetFileName(XmlFile(QStringLiteral("orders.xml"),
                                  "<orders><order><id>1</id>text<name>a</name></order>"
                                  "<order><other/></order></orders>"));
    iterator->SetPath(QStringLiteral("/orders"));
    editor.project.InsertAction(0, iterator);
    editor.action->SetXMLDocument(QStringLiteral("Orders1"));
    TEditorReadXMLForm& form = editor.Open();
    ASSERT_TRUE(form.rbXMLDocument->isChecked());
    QStringList shown;
    // "name" is looked for at the top level: neither orders nor order is shown in the tree. The
    // path is therefore "/name" and not "/orders/order/name".
    PickNextPath({"name"}, &shown);
    form.btnPath->click();
    EXPECT_EQ(form.ePath->text(), QStringLiteral("/name"));
    EXPECT_TRUE(editor.boxes->Messages.isEmpty()) << editor.boxes->Messages.join('|').toStdString();

    // Asks the iterator directly for the structure, filled in below a root made here. The loose
    // text is skipped, and "other" is missing because it occurs just in the second order.
    TXmlDocument items;
    TXmlDomNode* root = items.CreateDocumentElement(QStringLiteral("root"));
    iterator->BuildItemStructure(*root);
    QStringList names;
    for (const TXmlDomNode* node : root->ChildNodes())
        names << node->Name();
    EXPECT_EQ(names, (QStringList{"id", "name"})); // the first item's elements only
}

TEST(XmlPathPicker, OkWithoutChoice_DoesNothing) {
    // The start node has no children, so there is nothing to choose. The handler is called
    // directly on a form shown without a modal loop; it must leave the form open and the path
    // empty.
    TSelectXmlPathForm form;
    TXmlDocument empty;
    form.SetStartNode(empty.CreateDocumentElement(QStringLiteral("root")));
    form.show();
    form.btnOkClick();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Path(), QString());
}

} // namespace
