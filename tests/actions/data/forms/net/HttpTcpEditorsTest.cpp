// The editors of the TCP/IP, Get HTTP and web-service actions: what they show, refuse and
// store, and the web-service editor's WSDL loading from a file and over HTTP.

#include "actions/data/forms/net/HttpTcpEditors.h"
#include "actions/data/net/HttpTcpTestSupport.h"
#include "actions/data/net/ActionTCPIP.h"
#include "actions/data/net/ActionWebService.h"
#include "actions/data/DataActions.h"
#include "actions/data/forms/DataEditors.h"
#include "support/EditorCases.h"

#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// Drives the network action editors through their own widgets and compares the action's properties
// and the messages raised. Table rows go one by one to CheckEditorCase; the other tests build an
// action, hand it to a project and open its editor through Open. The web-service tests start from
// OpenStored, which fills in a whole call first, so that stored values can be told from values
// loaded out of a WSDL. Actions and editors must be registered before a component or editor is
// created by class, which is why both fixtures do it in SetUpTestSuite.
class HttpTcpEditorCases : public ::testing::TestWithParam<TEditorCase> {
protected:
    static void SetUpTestSuite() {
        RegisterDataActions();
        RegisterDataEditors();
    }
};

TEST_P(HttpTcpEditorCases, ShowsRefusesAndStores) {
    CheckEditorCase(GetParam());
}

// A row reads: test name, action class, properties set beforehand, texts entered, expected message
// (nullptr when the save must succeed) and properties expected afterwards. In TcpStored, Port
// starts as 81 and is not entered, so "81" must survive the save; in TcpPortNotANumber, "abc" is
// refused and Port must still be 47112. Placeholders such as %P% must be stored as typed. The
// row's name becomes the test's name, so it has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Editors, HttpTcpEditorCases,
    ::testing::Values(
        TEditorCase{
            "TcpStored",
            "TTcpIpAction",
            {{"Host", "srv"}, {"Port", 81}, {"Send", "hi"}},
            {{"Answer", "True"}, {"AssignToVar", "Total"}},
            nullptr,
            {{"Host", "srv"}, {"Port", "81"}, {"Answer", "true"}, {"AssignToVar", "Total"}}},
        TEditorCase{"TcpPortNotANumber",
                    "TTcpIpAction",
                    {},
                    {{"Port", "abc"}},
                    "'abc' is not a valid integer value",
                    {{"Port", "47112"}}},
        TEditorCase{"HttpNoLocation",
                    "TGetHTTPAction",
                    {},
                    {{"FileName", "/tmp/x"}},
                    "Enter location.",
                    {}},
        TEditorCase{"HttpNoFile",
                    "TGetHTTPAction",
                    {},
                    {{"Location", "http://h/x"}},
                    "Enter file name.",
                    {}},
        TEditorCase{"HttpStored",
                    "TGetHTTPAction",
                    {{"Location", "http://h/%P%"}},
                    {{"FileName", "/tmp/%F%"}},
                    nullptr,
                    {{"Location", "http://h/%P%"}, {"FileName", "/tmp/%F%"}}}),
    [](const auto& info) { return std::string(info.param.Name); });

class HttpTcpEditors : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterDataActions();
        RegisterDataEditors();
    }
    // Creates the editor for an action and returns it as T, or null with a recorded failure, so
    // callers assert on the result before using it. The variables Result and Total are added
    // before the editor is made, because the tests expect to find them in its lists. The action is
    // handed to the project and is not deleted here.
    template <class T> T* Open(TFlowAction* action) {
        action->SetDisplayName(QStringLiteral("Edited1"));
        m_project.Variables()->Add()->SetVariableName(QStringLiteral("Result"));
        m_project.Variables()->Add()->SetVariableName(QStringLiteral("Total"));
        m_project.AddAction(action);
        m_editor.reset(CreateActionEditor(action));
        auto* form = dynamic_cast<T*>(m_editor.get());
        // EXPECT is used because the fatal ASSERT macros return without a value and would not
        // compile in a function that returns a pointer.
        EXPECT_NE(form, nullptr);
        if (form) {
            form->PrepareEdit();
            // MalformedWsdl_IsShownAndTheEditorStaysAsItWas checks isVisible, which can be true
            // only after this call.
            form->show();
        }
        return form;
    }
    // Finds the label by its object name. A page without one gives an empty string, so the
    // comparison fails with a readable message instead of dereferencing null.
    static QString HeadingOf(QWidget* page) {
        auto* label = page->findChild<QLabel*>(QStringLiteral("lHeading"));
        return label ? label->text() : QString();
    }

    // Members are destroyed in reverse order: the editor goes first, then the project with the
    // action it edits, and the message recorder last. Keep this order when adding members.
    TInteractionScope m_boxes;
    TFlowProject m_project;
    std::unique_ptr<TActionEditForm> m_editor;
};

TEST_F(HttpTcpEditors, PagesCarryTheirTitlesAndHeadings) {
    const struct {
        const char* Class;
        const char* Caption;
        const char* Page;
        const char* Heading;
    } cases[] = {
        {"TTcpIpAction", "TCP/IP action", "TCP/IP", "TCP/IP Settings"},
        {"TGetHTTPAction", "Get HTTP action", "HTTP", "HTTP Settings"},
        {"TWebServiceAction", "Web service action", "Details", "Web service"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Class);
        // Each row gets a fresh project, declared before the editor so that it outlives it.
        TFlowProject project;
        auto* action =
            static_cast<TFlowAction*>(CreateComponent(QString::fromLatin1(c.Class), nullptr));
        project.AddAction(action);
        std::unique_ptr<TActionEditForm> editor(CreateActionEditor(action));
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->windowTitle(), QString::fromLatin1(c.Caption));
        QTabWidget* pages = editor->PageControl1;
        // This has to be fatal: with fewer pages widget(2) would be null, and HeadingOf would
        // dereference it.
        ASSERT_EQ(pages->count(), 3);
        EXPECT_EQ(pages->tabText(2), QString::fromLatin1(c.Page));
        EXPECT_EQ(HeadingOf(pages->widget(2)), QString::fromLatin1(c.Heading));
    }
}

TEST_F(HttpTcpEditors, Tcp_AnswerEnablesTheVariableListAndItsLabel) {
    auto* form = Open<TEditorTcpIpForm>(new TTcpIpAction());
    ASSERT_TRUE(form);
    auto* answer = form->Control<QCheckBox>("Answer");
    auto* list = form->Control<QComboBox>("AssignToVar");
    // The form layout pairs each field with its label. Qt does not disable that label along with
    // the field, so its state is checked separately.
    auto* label = form->DetailsPage()->findChild<QFormLayout*>()->labelForField(list);
    ASSERT_TRUE(answer && list && label);
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(label->isEnabled());
    // click() toggles the box as a user would: the first click turns the answer on, the second
    // turns it off again.
    answer->click();
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(label->isEnabled());
    answer->click();
    EXPECT_FALSE(list->isEnabled());
}

// Answer is set before the editor exists, so the list has to be enabled by loading alone, without
// a click.
TEST_F(HttpTcpEditors, Tcp_LoadingAnAnswerEnablesTheList) {
    auto* action = new TTcpIpAction();
    action->SetAnswer(true);
    action->SetAssignToVar(QStringLiteral("result")); // shown in the project's spelling
    auto* form = Open<TEditorTcpIpForm>(action);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->Control<QComboBox>("AssignToVar")->isEnabled());
    EXPECT_EQ(form->Control<QComboBox>("AssignToVar")->currentText(), QStringLiteral("Result"));
}

class WebServiceEditor : public HttpTcpEditors {
protected:
    // Opens an editor on an action that already holds a full call. The stored parameter is called
    // "old" although the mappings name "a" and "AddResult"; a test can thus see whether the
    // parameters were replaced or left alone.
    TEditorWebServiceForm* OpenStored() {
        auto* action = new TWebServiceAction();
        action->SetWsdl(QStringLiteral("old.wsdl"));
        action->SetFunctionName(QStringLiteral("Add"));
        TSOAPParameter* p = action->Parameters()->Add();
        p->SetName(QStringLiteral("old"));
        p->SetDataType(sdtInteger);
        action->SetURL(QStringLiteral("http://old/"));
        action->SetVarToParams({QStringLiteral("a=Result"), QStringLiteral("AddResult=Total")});
        m_action = action;
        return Open<TEditorWebServiceForm>(action);
    }
    static QString Wsdl() { return FixturesDir() + QStringLiteral("/soap/calc.wsdl"); }
    static QStringList Items(const QComboBox* combo) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }

    // Not owned: it points at the action that Open gave to the project, and stays null until
    // OpenStored runs.
    TWebServiceAction* m_action = nullptr;
};

// Before a WSDL is loaded the function list holds just the stored name, and both the list and the
// grid are locked.
TEST_F(WebServiceEditor, LoadFromAction_ShowsTheStoredCallOnly) {
    auto* form = OpenStored();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->eWSDL->text(), QStringLiteral("old.wsdl"));
    EXPECT_EQ(Items(form->eFunctions), QStringList{"Add"});
    EXPECT_FALSE(form->eFunctions->isEnabled());
    EXPECT_FALSE(form->eParameters->isEnabled());
    EXPECT_EQ(form->GridLines(), (QStringList{"a=Result", "AddResult=Total"}));
}

TEST_F(WebServiceEditor, OkWithoutLoad_LeavesTheCallAsStored) {
    auto* form = OpenStored();
    ASSERT_TRUE(form);
    form->eWSDL->setText(QStringLiteral("other.wsdl"));
    // Column 1 holds the variable, so this turns row 0 into "a=Changed". Without a load, OK must
    // drop both this edit and the new WSDL name, and still close without a message.
    form->eParameters->item(0, 1)->setText(QStringLiteral("Changed"));
    form->btnOk->click();
    EXPECT_TRUE(m_boxes->Messages.isEmpty()) << m_boxes->Messages.join('|').toStdString();
    EXPECT_EQ(m_action->Wsdl(), QStringLiteral("old.wsdl"));
    EXPECT_EQ(m_action->VarToParams(), (QStringList{"a=Result", "AddResult=Total"}));
    ASSERT_EQ(m_action->Parameters()->Count(), 1);
    EXPECT_EQ(m_action->Parameters()->Items(0)->Name(), QStringLiteral("old"));
    EXPECT_EQ(m_action->URL(), QStringLiteral("http://old/"));
}

TEST_F(WebServiceEditor, LoadFromFile_ListsCallableOperationsAndStoresTheChosenOne) {
    auto* form = OpenStored();
    ASSERT_TRUE(form);
    form->eWSDL->setText(Wsdl());
    form->Button1->click();
    EXPECT_TRUE(m_boxes->Messages.isEmpty()) << m_boxes->Messages.join('|').toStdString();
    EXPECT_TRUE(form->WsdlLoaded());
    EXPECT_TRUE(form->eFunctions->isEnabled());
    EXPECT_EQ(Items(form->eFunctions), (QStringList{"Add", "Paint", "Greet"})); // not Move
    EXPECT_EQ(form->eFunctions->currentText(), QStringLiteral("Add"));
    EXPECT_TRUE(form->eParameters->isEnabled());
    // Loading rebuilds the rows from the chosen operation and carries stored mappings over by
    // name: "a" and "AddResult" keep their variables, while "b", "Exact" and "Words" start empty.
    EXPECT_EQ(form->GridLines(),
              (QStringList{"a=Result", "b=", "AddResult=Total", "Exact=", "Words="}));

    // Choosing another operation rebuilds the grid again. Paint shares no name with the stored
    // mappings, so all three of its rows are empty.
    form->eFunctions->setCurrentText(QStringLiteral("Paint"));
    EXPECT_EQ(form->GridLines(), (QStringList{"color=", "letter=", "when="}));
    form->eParameters->item(0, 1)->setText(QStringLiteral("Result"));
    form->btnOk->click();
    EXPECT_TRUE(m_boxes->Messages.isEmpty()) << m_boxes->Messages.join('|').toStdString();
    // Unlike in OkWithoutLoad_LeavesTheCallAsStored, a load has taken place, so OK replaces the
    // WSDL name, the function, the address and the parameters together.
    EXPECT_EQ(m_action->Wsdl(), Wsdl());
    EXPECT_EQ(m_action->FunctionName(), QStringLiteral("Paint"));
    EXPECT_EQ(m_action->SoapAction(), QStringLiteral("urn:calc/Paint"));
    EXPECT_EQ(m_action->SoapMethNS(), QStringLiteral("urn:calc"));
    EXPECT_EQ(m_action->URL(), QStringLiteral("http://example.invalid/calc"));
    EXPECT_EQ(m_action->VarToParams(), (QStringList{"color=Result", "letter=", "when="}));
    // Paint's three parameters replace the single stored "old"; the count is fatal because
    // Items(0) is read next.
    ASSERT_EQ(m_action->Parameters()->Count(), 3);
    // Copies are basic parameters named by their stock type name.
    const TSOAPParameter* color = m_action->Parameters()->Items(0);
    EXPECT_EQ(color->DataType(), sdtString);
    EXPECT_EQ(color->DataTypeName(), QStringLiteral("string"));
    EXPECT_EQ(color->AllowedValues(), (QStringList{"Red", "Green"}));
    EXPECT_EQ(m_action->Results()->Count(), 0);
}

TEST_F(WebServiceEditor, LoadOverHttp_ReadsTheServedWsdl) {
    TCannedHttpServer server;
    if (!server.Start())
        FAIL() << server.Why().toStdString();
    QFile f(Wsdl());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The document must be on the server before the button is clicked, since the click fetches it.
    server.Put(QStringLiteral("calc.wsdl"), f.readAll());
    auto* form = OpenStored();
    ASSERT_TRUE(form);
    form->eWSDL->setText(server.Url(QStringLiteral("calc.wsdl")));
    form->Button1->click();
    EXPECT_TRUE(m_boxes->Messages.isEmpty()) << m_boxes->Messages.join('|').toStdString();
    EXPECT_EQ(Items(form->eFunctions), (QStringList{"Add", "Paint", "Greet"}));
    // The headers are those the server received for this document; the two texts below must appear
    // in them exactly.
    const QByteArray headers = server.RequestHeaders(QStringLiteral("calc.wsdl"));
    EXPECT_TRUE(headers.contains("User-Agent: Mozilla/3.0 (compatible; Indy Library)"))
        << headers.toStdString();
    EXPECT_TRUE(headers.contains("Accept: text/html, */*")) << headers.toStdString();
}

TEST_F(WebServiceEditor, LoadOverHttp_FailureStatusIsShown) {
    TCannedHttpServer server;
    if (!server.Start())
        FAIL() << server.Why().toStdString();
    auto* form = OpenStored();
    ASSERT_TRUE(form);
    // Nothing was put on the server under this name, so it answers 404. The status line must reach
    // the user after "Error: ", and the WSDL must not count as loaded.
    form->eWSDL->setText(server.Url(QStringLiteral("missing.wsdl")));
    form->Button1->click();
    EXPECT_EQ(m_boxes->Messages, QStringList{"Error: 404 Not Found"});
    EXPECT_FALSE(form->WsdlLoaded());
}

TEST_F(WebServiceEditor, MalformedWsdl_IsShownAndTheEditorStaysAsItWas) {
    const QString bad = NewTestFolder(QStringLiteral("wsdl")) + QStringLiteral("/bad.wsdl");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Well-formed XML with a portType but no types element, so the load fails on the WSDL's
    // structure and not on XML parsing.
    f.write("<definitions><portType/></definitions>");
    // Closing flushes the text to disk before the editor reads the file.
    f.close();
    auto* form = OpenStored();
    ASSERT_TRUE(form);
    form->eWSDL->setText(bad);
    form->Button1->click();
    EXPECT_EQ(m_boxes->Messages, QStringList{"Error: Can't find node types."});
    EXPECT_FALSE(form->WsdlLoaded());
    EXPECT_FALSE(form->eFunctions->isEnabled());
    EXPECT_TRUE(form->isVisible());
}

} // namespace
