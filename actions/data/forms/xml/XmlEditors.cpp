/*
 * Builds the pages of three XML action editors and carries the choices made with radio buttons and
 * combo boxes between the page and the action. The constructors lay out the rows and add the fill
 * and check steps; the load and save overrides call their base class and add what the plain rows
 * do not cover. The read and write editors share the path, mode and variable rows through a common
 * base, which relies on each of them to set the file name field and to connect the path button.
 * File names and node paths have the project's variables replaced just before a document is read,
 * while the fields keep the text as typed.
 */
#include "XmlEditors.h"

#include "FXmlPath.h"
#include "actions/data/xml/ActionReadXML.h"
#include "actions/data/xml/ActionWriteXML.h"
#include "actions/data/xml/ActionXMLIterator.h"
#include "actions/data/xml/XmlDocument.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "ui/qzEditorChecks.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QString XmlFilter = QStringLiteral("Xml Files (*.xml)|*.xml");

// Without a project there is nothing to replace variables from, so the text is used as typed.
QString Expanded(const TActionEditForm* form, const QString& text) {
    TFlowProject* project = form->Project();
    return project ? project->ReplaceVariables(text) : text;
}

// Makes the note that opens a section of the page bold.
void BoldenSection(QWidget* details, const QString& caption) {
    // The label is found by its translated text, so the caption must be the one given to AddNote,
    // and the note must already be on the page. A label with the same text added later is not
    // touched.
    for (QLabel* label : details->findChildren<QLabel*>())
        if (label->text() == TranslateText(caption)) {
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
        }
}

} // namespace

// ---------------------------------------------------------------- XML iterator

TEditorXMLIteratorForm::TEditorXMLIteratorForm(QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("XML iterator action")));
    AddNote(QStringLiteral("XML"));
    BoldenSection(DetailsPage(), QStringLiteral("XML"));
    TEditField& file = AddFile("FileName", QStringLiteral("File name:"), XmlFilter);
    file.Required = QStringLiteral("Enter file name.");
    eFileName = static_cast<QLineEdit*>(file.Control);
    eFileName->setObjectName(QStringLiteral("eFileName"));
    // The button is found under the name the file row gave it and then renamed; later lookups must
    // use the new name.
    DetailsPage()
        ->findChild<QPushButton*>(QStringLiteral("btnFileName"))
        ->setObjectName(QStringLiteral("btnBroswe"));
    TEditField& path =
        AddExpression("Path", QStringLiteral("Path:"), QStringLiteral("Enter path."));
    ePath = static_cast<QLineEdit*>(path.Control);
    ePath->setObjectName(QStringLiteral("ePath"));
    // The row's button picks a path instead of building an expression.
    btnPath = DetailsPage()->findChild<QPushButton*>(QStringLiteral("btnPath"));
    // Drops the connections from the button to this form, so that the row's own handler does not
    // run on the same click. It has to come before the connect below, which it would otherwise
    // undo as well.
    disconnect(btnPath, nullptr, this, nullptr);
    connect(btnPath, &QPushButton::clicked, this, &TEditorXMLIteratorForm::btnPathClick);
}

// The path field changes only when a node is chosen with OK; after Cancel or a failed load it
// keeps its text.
void TEditorXMLIteratorForm::btnPathClick() {
    QString path;
    if (TSelectXmlPathForm::Execute(this, XmlFilePath(Expanded(this, eFileName->text())), path))
        ePath->setText(path);
}

// ---------------------------------------------------------------- read and write

TXmlValueEditForm::TXmlValueEditForm(QWidget* parent) : TFieldsEditForm(parent) {}

// Called once from a derived constructor, which sets eFileName itself, as this class only declares
// it and NodeAttributes reads it.
void TXmlValueEditForm::AddPathAndValue(const QString& modeLabel, const QString& variableLabel) {
    TEditField& path = AddExpression("Path", QStringLiteral("Path:"));
    ePath = static_cast<QLineEdit*>(path.Control);
    ePath->setObjectName(QStringLiteral("ePath"));
    btnPath = DetailsPage()->findChild<QPushButton*>(QStringLiteral("btnPath"));
    // From here the button has no handler. The derived constructor connects its own btnPathClick
    // after this call, since btnPath is null before it.
    disconnect(btnPath, nullptr, this, nullptr);

    // Both radio buttons get this widget as their parent, and Qt makes radio buttons of one parent
    // exclusive, so no button group is needed here.
    auto* mode = new QWidget();
    auto* row = new QHBoxLayout(mode);
    row->setContentsMargins(0, 0, 0, 0);
    rbNodeValue = new QRadioButton(TranslateText(QStringLiteral("Node value")), mode);
    rbNodeValue->setObjectName(QStringLiteral("rbNodeValue"));
    rbAttribute = new QRadioButton(TranslateText(QStringLiteral("Attribute")), mode);
    rbAttribute->setObjectName(QStringLiteral("rbAttribute"));
    eAttributes = new QComboBox(mode);
    eAttributes->setObjectName(QStringLiteral("eAttributes"));
    eAttributes->setEditable(true);
    // Text typed and confirmed with Enter is not added to the list, so a count above zero in
    // rbNodeValueClick means that names were read from the file.
    eAttributes->setInsertPolicy(QComboBox::NoInsert);
    eAttributes->setEnabled(false);
    row->addWidget(rbNodeValue);
    row->addWidget(rbAttribute);
    row->addWidget(eAttributes, 1);
    AddWidgetRow(modeLabel, mode);
    // setChecked does not emit clicked, so the handler does not run here; the list was disabled
    // above to match this choice.
    rbNodeValue->setChecked(true);
    connect(rbNodeValue, &QRadioButton::clicked, this, &TXmlValueEditForm::rbNodeValueClick);
    connect(rbAttribute, &QRadioButton::clicked, this, &TXmlValueEditForm::rbNodeValueClick);

    TEditField& variable = AddVariableList("AssignToVar", variableLabel);
    eAssignToVar = static_cast<QComboBox*>(variable.Control);
    eAssignToVar->setObjectName(QStringLiteral("eAssignToVar"));
}

// Names are read only on the step from disabled to enabled, and only into an empty list. A second
// click on Attribute reads nothing, and a list that already has names is kept. If the node gave no
// names, going to Node value and back tries again.
void TXmlValueEditForm::rbNodeValueClick() {
    const bool attribute = rbAttribute->isChecked();
    const bool enabling = attribute && !eAttributes->isEnabled();
    eAttributes->setEnabled(attribute);
    if (!enabling || eAttributes->count() > 0)
        return;
    try {
        // Adding items to an empty combo box selects the first one and overwrites the edit text.
        // The text is kept and put back, so a stored or typed attribute survives, and an empty
        // field stays empty instead of taking the first name.
        const QString current = eAttributes->currentText();
        eAttributes->addItems(NodeAttributes());
        eAttributes->setCurrentText(current);
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

QStringList TXmlValueEditForm::NodeAttributes() {
    const QString fileName = XmlFilePath(Expanded(this, eFileName->text()));
    // A file the action will make has no attributes to offer yet.
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return {};
    TXmlDocument document;
    document.LoadFromFile(fileName);
    QStringList names;
    // A path that leads to no node gives an empty list, not an error. The names are copied, as the
    // document ends with this method.
    if (const TXmlDomNode* node = document.FindNode(Expanded(this, ePath->text())))
        for (const TXmlDomNode::TAttribute& attribute : node->Attributes())
            names << attribute.Name;
    return names;
}

// The base loads first, because the last call may read attribute names by way of the file name and
// path fields. The stored attribute is set before that call too, so that filling the list puts it
// back.
void TXmlValueEditForm::LoadFromAction() {
    TFieldsEditForm::LoadFromAction();
    const bool attribute = Action()->property("XmlMode").toInt() == int(XmlActions::xmAttribute);
    (attribute ? rbAttribute : rbNodeValue)->setChecked(true);
    eAttributes->setCurrentText(attribute ? Action()->property("Attribute").toString() : QString());
    // Called by hand, since setChecked does not emit clicked; it enables or disables the attribute
    // list to match the mode.
    rbNodeValueClick();
}

void TXmlValueEditForm::SaveToAction() {
    TFieldsEditForm::SaveToAction();
    const bool attribute = rbAttribute->isChecked();
    Action()->setProperty("XmlMode", QVariant::fromValue(attribute ? XmlActions::xmAttribute
                                                                   : XmlActions::xmNodeValue));
    // In node value mode the attribute is stored empty, so a name left in the disabled list does
    // not reach the action.
    Action()->setProperty("Attribute", attribute ? eAttributes->currentText() : QString());
}

// ---------------------------------------------------------------- Read XML

TEditorReadXMLForm::TEditorReadXMLForm(QWidget* parent) : TXmlValueEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Read XML action")));
    AddNote(QStringLiteral("Source"));
    BoldenSection(DetailsPage(), QStringLiteral("Source"));
    rbXMLFile = new QRadioButton(TranslateText(QStringLiteral("XML file")));
    rbXMLFile->setObjectName(QStringLiteral("rbXMLFile"));
    AddWidgetRow(QString(), rbXMLFile);
    TEditField& file = AddFile("XMLFile", QStringLiteral("File name:"), XmlFilter);
    eFileName = static_cast<QLineEdit*>(file.Control);
    eFileName->setObjectName(QStringLiteral("eFileName"));
    auto* document = new QWidget();
    auto* row = new QHBoxLayout(document);
    row->setContentsMargins(0, 0, 0, 0);
    rbXMLDocument = new QRadioButton(TranslateText(QStringLiteral("XML Document")), document);
    rbXMLDocument->setObjectName(QStringLiteral("rbXMLDocument"));
    eXMLDocument = new QComboBox(document);
    eXMLDocument->setObjectName(QStringLiteral("eXMLDocument"));
    row->addWidget(rbXMLDocument);
    row->addWidget(eXMLDocument, 1);
    AddWidgetRow(QString(), document);
    // The two choices stand in rows of their own.
    auto* source = new QButtonGroup(this);
    // Qt's own exclusion works only among buttons of one parent, and these two have different
    // ones; the group is what clears one when the other is checked.
    source->addButton(rbXMLFile);
    source->addButton(rbXMLDocument);
    rbXMLFile->setChecked(true);

    AddNote(QStringLiteral("XML File"));
    BoldenSection(DetailsPage(), QStringLiteral("XML File"));
    AddPathAndValue(QStringLiteral("Read:"), QStringLiteral("Assign to:"));
    connect(btnPath, &QPushButton::clicked, this, &TEditorReadXMLForm::btnPathClick);

    // LoadFromAction selects from this list by name, so the list must be filled before the action
    // is loaded.
    AddFillStep([this] { FillDocuments(); });
    // Only the chosen source has to be given. That is why the file row has no Required text of its
    // own, unlike the one in the iterator editor.
    AddCheckStep([this] {
        if (rbXMLDocument->isChecked())
            CheckComboSelected(eXMLDocument, QStringLiteral("Select XML document."));
        else
            CheckEditText(eFileName, QStringLiteral("Enter file name."));
    });
    AddCheckStep([this] { CheckEditText(ePath, QStringLiteral("Enter path.")); });
    AddCheckStep([this] { CheckComboSelected(eAssignToVar, QStringLiteral("Select variable")); });
}

// Offers the project's actions that implement IXMLIteratorSource, by display name. Clearing the
// list loses the selection, so the current text is taken first and selected again afterwards.
void TEditorReadXMLForm::FillDocuments() {
    const QString current = eXMLDocument->currentText();
    eXMLDocument->clear();
    if (TFlowProject* project = Project())
        for (const TFlowAction* action : project->GetActionList())
            if (dynamic_cast<const IXMLIteratorSource*>(action))
                eXMLDocument->addItem(action->DisplayName());
    SelectComboItem(eXMLDocument, current);
}

void TEditorReadXMLForm::LoadFromAction() {
    // The radio button follows the combo box, not the stored property: with no item selected the
    // index is -1 and the file is taken as the source.
    SelectComboItem(eXMLDocument, Action()->property("XMLDocument").toString());
    (eXMLDocument->currentIndex() >= 0 ? rbXMLDocument : rbXMLFile)->setChecked(true);
    TXmlValueEditForm::LoadFromAction();
}

// Only one source stays in the action, the other is emptied. The base must save first: it writes
// the file row, and XMLFile is cleared after that when a document is the source.
void TEditorReadXMLForm::SaveToAction() {
    TXmlValueEditForm::SaveToAction();
    if (rbXMLDocument->isChecked()) {
        Action()->setProperty("XMLFile", QString());
        Action()->setProperty("XMLDocument", eXMLDocument->currentText());
    } else {
        Action()->setProperty("XMLDocument", QString());
    }
}

void TEditorReadXMLForm::btnPathClick() {
    QString path;
    if (!rbXMLDocument->isChecked()) {
        if (TSelectXmlPathForm::Execute(this, XmlFilePath(Expanded(this, eFileName->text())), path))
            ePath->setText(path);
        return;
    }
    // The items an iterator reaches, as far as its file shows them, below a stand-in root.
    TXmlDocument items;
    // The document is a local that owns this root and its children, so they live until the dialog
    // has closed.
    TXmlDomNode* root = items.CreateDocumentElement(QStringLiteral("root"));
    try {
        // Without a project the pointer is null, the cast of null gives null too, and the picker
        // opens over an empty tree.
        TFlowAction* found =
            Project() ? Project()->ActionByName(eXMLDocument->currentText()) : nullptr;
        if (auto* source = dynamic_cast<IXMLIteratorSource*>(found))
            source->BuildItemStructure(*root);
    } catch (const Exception& e) {
        ShowError(e.Message());
        return;
    }
    // The root's name stays out of the path: an element a with a child b below the root is picked
    // as /a/b, not /root/a/b.
    if (TSelectXmlPathForm::ExecuteOnNode(this, root, path))
        ePath->setText(path);
}

// ---------------------------------------------------------------- Write XML

TEditorWriteXMLForm::TEditorWriteXMLForm(QWidget* parent) : TXmlValueEditForm(parent) {
    setWindowTitle(TranslateText(QStringLiteral("Write XML action")));
    AddNote(QStringLiteral("XML"));
    BoldenSection(DetailsPage(), QStringLiteral("XML"));
    TEditField& file = AddFile("FileName", QStringLiteral("File name:"), XmlFilter);
    eFileName = static_cast<QLineEdit*>(file.Control);
    eFileName->setObjectName(QStringLiteral("eFileName"));
    DetailsPage()
        ->findChild<QPushButton*>(QStringLiteral("btnFileName"))
        ->setObjectName(QStringLiteral("btnBroswe"));
    AddPathAndValue(QStringLiteral("Write:"), QStringLiteral("Variable:"));
    connect(btnPath, &QPushButton::clicked, this, &TEditorWriteXMLForm::btnPathClick);
    // Checked in the order of the rows: file name, path, variable.
    AddCheckStep([this] { CheckEditText(eFileName, QStringLiteral("Enter file name.")); });
    AddCheckStep([this] { CheckEditText(ePath, QStringLiteral("Enter path.")); });
    AddCheckStep([this] { CheckComboSelected(eAssignToVar, QStringLiteral("Select variable")); });
}

// The picker reads the target file itself, so it offers only nodes the file already has; any other
// path has to be typed.
void TEditorWriteXMLForm::btnPathClick() {
    QString path;
    if (TSelectXmlPathForm::Execute(this, XmlFilePath(Expanded(this, eFileName->text())), path))
        ePath->setText(path);
}

// Ties each action's class name to the meta-object of its form. Qt can create an object from a
// meta-object only through a Q_INVOKABLE constructor, so a form added here needs one.
void RegisterXmlEditors() {
    RegisterActionEditor("TXMLIteratorAction", &TEditorXMLIteratorForm::staticMetaObject);
    RegisterActionEditor("TReadXMLAction", &TEditorReadXMLForm::staticMetaObject);
    RegisterActionEditor("TWriteXMLAction", &TEditorWriteXMLForm::staticMetaObject);
}
