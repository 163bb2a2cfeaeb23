// What the TCP/IP, Get HTTP and web-service actions write to a project file, their class
// answers, descriptions and registration, and their script properties.

#include "HttpTcpTestSupport.h"
#include "actions/data/net/ActionGetHTTP.h"
#include "actions/data/net/ActionTCPIP.h"
#include "actions/data/net/ActionWebService.h"
#include "actions/data/DataActions.h"
#include "flow/FlowRegistry.h"
#include "flow/script/FlowScript.h"
#include "stream/qzComponentStream.h"

#include <memory>

namespace {

// The lines an action writes after the base properties.
QStringList OwnLines(TFlowAction* action) {
    // Changes the action passed in: both base properties get fixed values, whatever the caller had
    // set. Their lines are filtered out again below.
    action->SetEnabled(true);
    action->SetDisplayName(QStringLiteral("A"));
    QStringList lines;
    WriteComponentToStrings(action, lines);
    QStringList own;
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        // Drops the object header, the closing end and the three base properties. Everything else
        // is kept in the order written, without its indentation, so a new property in the base
        // class would show up in every expected list until it is added here.
        if (t.startsWith(QLatin1String("object ")) || t == QLatin1String("end") ||
            t.startsWith(QLatin1String("Enabled =")) ||
            t.startsWith(QLatin1String("DisplayName =")) ||
            t.startsWith(QLatin1String("BreakPoint =")))
            continue;
        own << t;
    }
    return own;
}

TEST(HttpTcpStored, NewActionsAndFilledOnesWriteTheirProperties) {
    TTcpIpAction tcp;
    // Port and Answer are written even on an untouched action, while the empty Host, Send and
    // AssignToVar are left out. The lists compare element by element, so the order of the
    // properties is checked as well.
    EXPECT_EQ(OwnLines(&tcp), (QStringList{"Port = 47112", "Answer = False"}));
    tcp.SetHost(QStringLiteral("srv"));
    tcp.SetPort(7);
    tcp.SetSend(QStringLiteral("hi %X%"));
    tcp.SetAnswer(true);
    tcp.SetAssignToVar(QStringLiteral("R"));
    EXPECT_EQ(OwnLines(&tcp), (QStringList{"Host = 'srv'", "Port = 7", "Send = 'hi %X%'",
                                           "Answer = True", "AssignToVar = 'R'"}));
    TGetHTTPAction http;
    // A new download action stores nothing of its own, since both of its texts are empty; its time
    // limit does not appear either.
    EXPECT_TRUE(OwnLines(&http).isEmpty());
    http.SetLocation(QStringLiteral("http://h/x"));
    http.SetFileName(QStringLiteral("/t/x"));
    EXPECT_EQ(OwnLines(&http), (QStringList{"Location = 'http://h/x'", "FileName = '/t/x'"}));
}

TEST(HttpTcpStored, ProjectTextReadsBackIntoTheActions) {
    // The reader has to find the classes by the names in the text, so they are registered first.
    // Several tests here make this call in one process, so it must bear being repeated.
    RegisterDataActions();
    TFlowProject project;
    ReadComponentFromText(&project, QStringLiteral("object TFlowProject\r\n"
                                                   "  object T: TTcpIpAction\r\n"
                                                   "    DisplayName = 'T'\r\n"
                                                   "    Host = 'srv'\r\n"
                                                   "    Port = 4000\r\n"
                                                   "    Send = 'line'\r\n"
                                                   "    Answer = True\r\n"
                                                   "    AssignToVar = 'V'\r\n"
                                                   "  end\r\n"
                                                   "  object H: TGetHTTPAction\r\n"
                                                   "    DisplayName = 'H'\r\n"
                                                   "    Location = 'http://x/y'\r\n"
                                                   "    FileName = '/f'\r\n"
                                                   "  end\r\n"
                                                   "end\r\n"));
    // The object name and the DisplayName are the same in the text, so the lookup by name finds
    // the action either way. The cast gives null for a missing action or another class, and the
    // assertion below then stops the test before the pointers are used.
    auto* tcp = qobject_cast<TTcpIpAction*>(project.ActionByName(QStringLiteral("T")));
    auto* http = qobject_cast<TGetHTTPAction*>(project.ActionByName(QStringLiteral("H")));
    ASSERT_TRUE(tcp && http);
    EXPECT_EQ(tcp->Host(), QStringLiteral("srv"));
    EXPECT_EQ(tcp->Port(), 4000);
    EXPECT_EQ(tcp->Send(), QStringLiteral("line"));
    EXPECT_TRUE(tcp->Answer());
    EXPECT_EQ(tcp->AssignToVar(), QStringLiteral("V"));
    EXPECT_EQ(http->Location(), QStringLiteral("http://x/y"));
    EXPECT_EQ(http->FileName(), QStringLiteral("/f"));
}

TEST(HttpTcpRegistration, EveryClassKnownByNameAndListedUnderItsCaption) {
    RegisterDataActions();
    const struct {
        const char* ClassName;
        const char* Caption;
        int Image;
        const char* Hint;
    } cases[] = {
        {"TWebServiceAction", "Web service", 29,
         "Execute web service and assign results to variables."},
        {"TTcpIpAction", "TCP/IP action", 67, "Send a line of text to TCP/IP server."},
        {"TGetHTTPAction", "Get HTTP action", 74, "Download a file using HTTP protocol."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ClassName);
        // Made without an owner, so the unique_ptr is the one that deletes it at the end of each
        // round.
        const std::unique_ptr<TComponent> made(CreateComponent(c.ClassName, nullptr));
        auto* action = qobject_cast<TFlowAction*>(made.get());
        ASSERT_TRUE(action);
        // The cast above accepts any flow action; this comparison pins the exact class.
        EXPECT_STREQ(action->metaObject()->className(), c.ClassName);
        EXPECT_EQ(action->GetCaption(), QString::fromLatin1(c.Caption));
        EXPECT_EQ(action->GetCategory(), QStringLiteral("Internet"));
        EXPECT_EQ(action->GetImageIndex(), c.Image);
        EXPECT_EQ(action->GetHint(), QString::fromLatin1(c.Hint));
        // The second way to a class: from the caption to the registry entry. The index is checked
        // before use, because a caption that is not listed must not reach Entry(), and the entry
        // has to lead back to the same class name as the creation by name did.
        const int index = ActionRegistry().IndexOf(QString::fromLatin1(c.Caption));
        ASSERT_GE(index, 0);
        EXPECT_STREQ(ActionRegistry().Entry(index)->ActionClass->className(), c.ClassName);
    }
}

TEST(HttpTcpRegistration, Descriptions_ShowStoredValuesUnderTheBase) {
    TFlowProject project;
    auto* tcp = Add<TTcpIpAction>(&project, QStringLiteral("T"), [](TTcpIpAction* a) {
        a->SetHost(QStringLiteral("%H%"));
        a->SetSend(QStringLiteral("go"));
    });
    auto* http = Add<TGetHTTPAction>(&project, QStringLiteral("G"), [](TGetHTTPAction* a) {
        a->SetLocation(QStringLiteral("http://x/%P%"));
        a->SetFileName(QStringLiteral("/f"));
    });
    auto own = [](const TFlowAction* a) {
        // The qualified call skips the override and gives the base text alone; cutting off that
        // many characters leaves what the action adds. This relies on each override starting with
        // the base description, and it compares lengths only, not the text that is cut.
        return a->GetDescription().mid(a->TFlowAction::GetDescription().size());
    };
    // A blank line separates the base text from the action's own part. The values appear as
    // stored: %H% is not expanded, and Port shows its default 47112 although nobody set it. Answer
    // and AssignToVar are not part of the description.
    EXPECT_EQ(own(tcp), QStringLiteral("\r\n\r\nHost: %H%\r\nPort: 47112\r\nSend: go"));
    EXPECT_EQ(own(http), QStringLiteral("\r\n\r\nLocation: http://x/%P%\r\nFile name: /f"));
}

TEST(HttpTcpRegistration, ScriptSetsTheProperties) {
    RegisterDataActions();
    // Installs the engine for the whole process, not just for this project, so it is taken out
    // again after the run.
    InstallProjectScriptEngine();
    TFlowProject project;
    auto* tcp = Add<TTcpIpAction>(&project, QStringLiteral("T"));
    auto* http = Add<TGetHTTPAction>(&project, QStringLiteral("G"));
    auto* ws = Add<TWebServiceAction>(&project, QStringLiteral("W"));
    project.SetUseScript(true);
    project.SetScript(QStringList{
        "var t: TTcpIpAction; g: TGetHTTPAction; w: TWebServiceAction;", "begin",
        "  t := TTcpIpAction(ActiveProject.ActionByName('T'));",
        "  t.Host := 'h'; t.Port := 9; t.Send := 's'; t.Answer := True; t.AssignToVar := 'v';",
        "  t.Enabled := False;", "  g := TGetHTTPAction(ActiveProject.ActionByName('G'));",
        "  g.Location := 'http://l'; g.FileName := 'f'; g.Enabled := False;",
        "  w := TWebServiceAction(ActiveProject.ActionByName('W'));",
        "  w.Wsdl := 'x.wsdl'; w.FunctionName := 'Add'; w.URL := 'http://u';",
        "  w.VarToParams.Add('a=b'); w.Enabled := False;", "end."});
    // An EXPECT rather than an ASSERT, so a failed run still reaches the next line and the script
    // factory does not stay set for later tests.
    EXPECT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    SetProjectScriptFactory(nullptr);
    EXPECT_EQ(tcp->Host(), QStringLiteral("h"));
    EXPECT_EQ(tcp->Port(), 9);
    EXPECT_EQ(tcp->Send(), QStringLiteral("s"));
    EXPECT_TRUE(tcp->Answer());
    EXPECT_EQ(tcp->AssignToVar(), QStringLiteral("v"));
    EXPECT_EQ(http->Location(), QStringLiteral("http://l"));
    EXPECT_EQ(http->FileName(), QStringLiteral("f"));
    EXPECT_EQ(ws->Wsdl(), QStringLiteral("x.wsdl"));
    EXPECT_EQ(ws->FunctionName(), QStringLiteral("Add"));
    EXPECT_EQ(ws->URL(), QStringLiteral("http://u"));
    // The script calls Add on the list it gets from the property, so this shows that the change
    // reaches the action's own list and not a copy.
    EXPECT_EQ(ws->VarToParams(), QStringList{"a=b"});
}

} // namespace
