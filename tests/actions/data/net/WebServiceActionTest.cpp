// The web-service action against the canned HTTP server on loopback: the request it sends,
// results into variables, faults, missing mappings, transport failures and the abort request.

#include "HttpTcpTestSupport.h"
#include "actions/data/net/ActionWebService.h"
#include "actions/data/DataActions.h"
#include "core/qzFormat.h"
#include "stream/qzComponentStream.h"

#include <QTimer>

namespace {

// Calls a SOAP service through the web-service action, with a local HTTP server that returns
// answers stored under a path. AddCall loads the WSDL fixture and fills the action from its Add
// function; a test then stores the answer, adds variables, runs the project and compares the
// request, the variables and the log. The mapping lines tie parameters and results to variables by
// name. Number format settings belong to the whole process, so the fixture saves them and puts
// them back. The last test uses no server and checks that an action survives being stored and read
// again.
QByteArray Fixture(const char* name) {
    QFile f(FixturesDir() + QStringLiteral("/soap/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Wraps a body in a SOAP 1.1 envelope. The body goes in as it is, so it must be well-formed XML
// and may use the soap prefix declared here, as the fault test does.
QByteArray Envelope(const QByteArray& body) {
    return "<?xml version=\"1.0\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
           body + "</soap:Body></soap:Envelope>";
}

class WebService : public TCannedHttpSuite {
protected:
    void SetUp() override {
        TCannedHttpSuite::SetUp();
        // Saved after the base class has been set up, because one of the tests changes the
        // separators.
        m_saved = FormatSettings();
    }
    void TearDown() override { FormatSettings() = m_saved; }

    // An action that calls Add of the calc service at the server's path, as the editor would
    // leave it after loading the WSDL.
    TWebServiceAction* AddCall(const QString& path, const QStringList& mappings) {
        // The service lives just for this call and owns the function found below, so the action
        // has to be filled before it returns.
        TqzWebService service;
        service.LoadWsdl(Fixture("calc.wsdl"));
        const TSOAPFunction* add = service.Functions()->Find(QStringLiteral("Add"));
        return Add<TWebServiceAction>(&m_project, QStringLiteral("WS"), [&](TWebServiceAction* a) {
            a->SetWsdl(QStringLiteral("calc.wsdl"));
            a->SetFunctionName(add->FunctionName);
            a->Parameters()->AssignParameters(*add->Parameters());
            a->Results()->AssignParameters(*add->Results());
            a->SetSoapMethNS(add->SoapMethNS);
            a->SetSoapAction(add->SoapAction);
            a->SetURL(s_server->Url(path));
            // Each line reads name=target. For a parameter the target is a variable or a constant;
            // for a result it is the variable that receives it.
            a->SetVarToParams(mappings);
        });
    }

    TFlowProject m_project;
    TFormatSettings m_saved;
};

// Follows one call through: variables into the request, the canned answer into typed results, and
// the log line at the end.
TEST_F(WebService, Call_SendsTheMappedValuesAndStoresTheResults) {
    // The user's numbers use ",": the request must still carry schema numbers.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ThousandSeparator = QLatin1Char('.');
    s_server->Put(QStringLiteral("add"),
                  Envelope("<AddResponse xmlns=\"urn:calc\"><AddResult>4.25</AddResult>"
                           "<Exact>true</Exact><Words><string>x</string><string>y</string>"
                           "</Words></AddResponse>"),
                  200, "Content-Type: text/xml; charset=utf-8");
    AddVariable(m_project, QStringLiteral("First"), Variant(1.75));
    TFlowVariable* sum = AddVariable(m_project, QStringLiteral("Sum"));
    TFlowVariable* exact = AddVariable(m_project, QStringLiteral("Exact"));
    TFlowVariable* words = AddVariable(m_project, QStringLiteral("Words"));
    // Names ignore case on both sides: "first" finds First and "B" finds the parameter b. No
    // variable is called 2.5, so that text goes out as the value itself.
    AddCall(QStringLiteral("add"),
            {"a=first", "B=2.5", "AddResult=Sum", "Exact=Exact", "Words=Words"});
    ASSERT_EQ(RunProject(m_project), rrSuccess) << ErrorMessage(m_project).toStdString();

    const QByteArray request = s_server->Request(QStringLiteral("add"));
    // With the user's separators 1.75 would be written as 1,75, which is no schema number.
    EXPECT_TRUE(request.contains("<Add xmlns=\"urn:calc\"><a>1.75</a><b>2.5</b></Add>"))
        << request.toStdString();
    EXPECT_TRUE(
        s_server->RequestHeaders(QStringLiteral("add")).contains("SOAPAction: \"urn:calc/Add\""))
        << s_server->RequestHeaders(QStringLiteral("add")).toStdString();
    // The answer must be read by schema rules too: the point in 4.25 is the thousand separator of
    // the current settings.
    EXPECT_EQ(sum->GetValue().ToDouble(), 4.25);
    EXPECT_TRUE(exact->GetValue().ToBool());
    // Results copied from a WSDL are basic: an array arrives as the lines of its elements.
    EXPECT_EQ(words->GetValue().ToString(), QStringLiteral("x\r\ny"));
    EXPECT_TRUE(Lines(m_project).contains(
        QStringLiteral("%1|WS: Function Add executed.").arg(int(mtActionExecuted))))
        << Lines(m_project).join(QLatin1Char('\n')).toStdString();
}

TEST_F(WebService, Fault_FailsWithItsLinesJoinedByBlanks) {
    // The fault comes with HTTP status 500, as SOAP 1.1 has it, so the body must be read in spite
    // of the status to get at the message.
    s_server->Put(QStringLiteral("fault"),
                  Envelope("<soap:Fault><faultcode>soap:Client</faultcode>"
                           "<faultstring>Bad a</faultstring></soap:Fault>"),
                  500);
    TFlowVariable* sum =
        AddVariable(m_project, QStringLiteral("Sum"), Variant(QStringLiteral("old")));
    AddCall(QStringLiteral("fault"), {"AddResult=Sum"});
    EXPECT_EQ(RunProject(m_project), rrError);
    // Each line of the fault is followed by a blank, the last one included, hence the blank at the
    // end.
    EXPECT_EQ(ErrorMessage(m_project),
              QStringLiteral("FaultCode: soap:Client FaultString: Bad a "));
    // A fault leaves the mapped variable with its old value.
    EXPECT_EQ(sum->GetValue().ToString(), QStringLiteral("old"));
}

TEST_F(WebService, ResultWithoutMapping_FailsAfterTheCallWasLogged) {
    s_server->Put(QStringLiteral("plain"),
                  Envelope("<AddResponse><AddResult>3</AddResult></AddResponse>"));
    TFlowVariable* sum = AddVariable(m_project, QStringLiteral("Sum"));
    AddCall(QStringLiteral("plain"), {"AddResult=Sum"}); // Exact and Words have no line
    EXPECT_EQ(RunProject(m_project), rrError);
    // A result without a mapping line gives an empty variable name, which leaves two blanks in the
    // message.
    EXPECT_EQ(ErrorMessage(m_project), QStringLiteral("Variable with name  doesn't exists."));
    EXPECT_EQ(sum->GetValue().ToDouble(), 3.0); // the results before it are stored
    // The call is logged before its results are stored, so the line is there although the run
    // fails.
    EXPECT_TRUE(Lines(m_project).contains(
        QStringLiteral("%1|WS: Function Add executed.").arg(int(mtActionExecuted))));
}

TEST_F(WebService, TransportFailures_FailTheAction) {
    s_server->Put(QStringLiteral("notxml"), "this is no XML");
    // The four fail at different points: at the HTTP status, on connecting, on parsing the answer
    // and on the address itself. Only a part of each message is compared, without regard to case.
    const struct {
        const char* Name;
        QString Url;
        const char* Contains;
    } cases[] = {
        {"404", s_server->Url(QStringLiteral("nothing-here")), "404 Not Found"},
        {"refused", QStringLiteral("http://127.0.0.1:%1/x").arg(RefusingPort()), "refused"},
        {"not XML", s_server->Url(QStringLiteral("notxml")), "line 1"},
        {"no URL", QString(), "Invalid URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFlowProject project;
        // Built by hand without parameters or mappings, since none of these calls gets as far as
        // storing a result.
        auto* a = new TWebServiceAction();
        a->SetDisplayName(QStringLiteral("WS"));
        a->SetEnabled(true);
        a->SetFunctionName(QStringLiteral("Add"));
        a->SetURL(c.Url);
        project.AddAction(a);
        EXPECT_EQ(RunProject(project), rrError);
        EXPECT_TRUE(
            ErrorMessage(project).contains(QString::fromUtf8(c.Contains), Qt::CaseInsensitive))
            << ErrorMessage(project).toStdString();
    }
}

TEST_F(WebService, StallingService_AbortRequestEndsTheRun) {
    AddCall(QStringLiteral("stall"), {});
    // The timer fires in this thread, so the run must let events through while it waits. No
    // mappings are needed because no answer arrives to be stored.
    QTimer::singleShot(300, [this] { m_project.RequestAbort(); });
    EXPECT_EQ(RunProject(m_project), rrAborted);
}

// Fills an action by hand, writes the project as text lines, reads them into a second project and
// compares the two property by property.
TEST(WebServiceStored, ParametersResultsAndMappingsSurviveTheProjectFile) {
    // Registered first so that reading the text can create the action from its class name.
    RegisterDataActions();
    TFlowProject project;
    auto* a = Add<TWebServiceAction>(&project, QStringLiteral("WS"), [](TWebServiceAction* w) {
        w->SetWsdl(QStringLiteral("http://h/calc?wsdl"));
        w->SetFunctionName(QStringLiteral("Paint"));
        TSOAPParameter* p = w->Parameters()->Add();
        p->SetName(QStringLiteral("color"));
        p->SetDataType(sdtString);
        p->SetAllowedValues({QStringLiteral("Red"), QStringLiteral("Green")});
        p->SetValue(Variant(QStringLiteral("Red")));
        TSOAPParameter* r = w->Results()->Add();
        r->SetName(QStringLiteral("ok"));
        r->SetDataType(sdtBoolean);
        r->SetParameterType(ptArray);
        // A parameter holds a list of its own, so this checks that nesting is stored and not just
        // the top level.
        r->Parameters()->Add()->SetName(QStringLiteral("inner"));
        w->SetSoapMethNS(QStringLiteral("urn:calc"));
        w->SetSoapAction(QStringLiteral("urn:calc/Paint"));
        w->SetURL(QStringLiteral("http://h/calc"));
        w->SetVarToParams({QStringLiteral("color=C"), QStringLiteral("ok=R")});
    });
    QStringList lines;
    WriteComponentToStrings(&project, lines);
    TFlowProject copy;
    ReadComponentFromStrings(&copy, lines);
    // The cast gives null both when the action is absent and when it has another class. The
    // assertion then prints the stored text and stops before b is used.
    auto* b = qobject_cast<TWebServiceAction*>(copy.ActionByName(QStringLiteral("WS")));
    ASSERT_TRUE(b) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(b->Wsdl(), a->Wsdl());
    EXPECT_EQ(b->FunctionName(), QStringLiteral("Paint"));
    ASSERT_EQ(b->Parameters()->Count(), 1);
    EXPECT_EQ(b->Parameters()->Items(0)->Name(), QStringLiteral("color"));
    EXPECT_EQ(b->Parameters()->Items(0)->DataType(), sdtString);
    // The type name was not set above; it follows from the data type.
    EXPECT_EQ(b->Parameters()->Items(0)->DataTypeName(), QStringLiteral("string"));
    EXPECT_EQ(b->Parameters()->Items(0)->AllowedValues(), (QStringList{"Red", "Green"}));
    EXPECT_EQ(b->Parameters()->Items(0)->Value().ToString(), QStringLiteral("Red"));
    ASSERT_EQ(b->Results()->Count(), 1);
    EXPECT_EQ(b->Results()->Items(0)->ParameterType(), ptArray);
    ASSERT_EQ(b->Results()->Items(0)->Parameters()->Count(), 1);
    EXPECT_EQ(b->Results()->Items(0)->Parameters()->Items(0)->Name(), QStringLiteral("inner"));
    EXPECT_EQ(b->SoapMethNS(), QStringLiteral("urn:calc"));
    EXPECT_EQ(b->SoapAction(), QStringLiteral("urn:calc/Paint"));
    EXPECT_EQ(b->URL(), QStringLiteral("http://h/calc"));
    EXPECT_EQ(b->VarToParams(), a->VarToParams());
    // The part from the base class is cut off, so just the text this class appends is compared.
    EXPECT_EQ(b->GetDescription().mid(b->TFlowAction::GetDescription().size()),
              QStringLiteral("\r\n\r\nWsdl: http://h/calc?wsdl\r\nFunction: Paint"));
}

} // namespace
