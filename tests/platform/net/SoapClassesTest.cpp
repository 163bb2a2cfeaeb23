// The SOAP client layer: reading WSDL documents, writing requests and reading answers, and the
// value texts in both directions whatever the user's number format.

#include "actions/data/net/HttpTcpTestSupport.h"
#include "platform/net/qzSOAPClasses.h"
#include "core/qzFormat.h"

#include <QDomDocument>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

// A file that can't be opened gives an empty array, not a failure here. LoadWsdl raises on an
// empty document, so a test that loads a missing fixture still fails, but with the XML error and
// not with the file's name.
QByteArray Fixture(const char* name) {
    QFile f(FixturesDir() + QStringLiteral("/soap/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Name, type, kind and type name of each parameter: "a:8:0:double".
QStringList Describe(const TSOAPParameters* list) {
    // The data type and the kind are written as the enum's integers, so reordering TSOAPDataType
    // or the parameter kinds changes the expected texts. Kind 0 is a simple value, 1 a record, 2
    // an array. Nested parameters are not listed; tests call this again on Parameters() to see
    // them.
    QStringList out;
    for (int i = 0; i < list->Count(); ++i) {
        const TSOAPParameter* p = list->Items(i);
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(p->Name())
                   .arg(int(p->DataType()))
                   .arg(int(p->ParameterType()))
                   .arg(p->DataTypeName());
    }
    return out;
}

// The user's numbers written with "," and grouped with ".", put back afterwards.
class CommaLocale {
public:
    // FormatSettings() hands out shared settings, so the whole record is saved before two of its
    // fields change. The destructor restores it even when an ASSERT leaves the test early.
    CommaLocale() : m_saved(FormatSettings()) {
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        FormatSettings().ThousandSeparator = QLatin1Char('.');
    }
    ~CommaLocale() { FormatSettings() = m_saved; }

private:
    TFormatSettings m_saved;
};

// Local time two hours ahead of UTC while it lives.
class ZoneAheadTwoHours {
public:
    // The sign in a POSIX TZ string is reversed: "XST-2" means local time is UTC plus two hours.
    // The C library may keep the old zone until tzset reads the variable again.
    ZoneAheadTwoHours() {
        setenv("TZ", "XST-2", 1);
        tzset();
    }
    // The zone becomes UTC whatever it was before, so tests that run later in this process see
    // UTC.
    ~ZoneAheadTwoHours() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// The four operations of one fixture cover the different shapes a message can take: simple values,
// an enumeration, a record and an rpc part.
TEST(SoapWsdl, Load_ReadsOperationsParametersActionsAndTypes) {
    TqzWebService service;
    service.LoadWsdl(Fixture("calc.wsdl"));
    ASSERT_EQ(service.Functions()->Count(), 4);
    EXPECT_EQ(service.ServiceLocation, QStringLiteral("http://example.invalid/calc"));

    // The lookup ignores case: "ADD" finds the operation, while FunctionName keeps the spelling of
    // the document.
    const TSOAPFunction* add = service.Functions()->Find(QStringLiteral("ADD"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->FunctionName, QStringLiteral("Add"));
    EXPECT_EQ(add->SoapMethNS, QStringLiteral("urn:calc"));
    EXPECT_EQ(add->SoapAction, QStringLiteral("urn:calc/Add")); // binding named "add"
    EXPECT_EQ(add->URL, QStringLiteral("http://example.invalid/calc"));
    EXPECT_TRUE(add->Supported);
    EXPECT_EQ(Describe(add->Parameters()), (QStringList{"a:8:0:double", "b:8:0:double"}));
    // An array result carries the type code of its elements (2, string) with kind 2, but the name
    // of the array type itself.
    EXPECT_EQ(Describe(add->Results()), (QStringList{"AddResult:8:0:double", "Exact:3:0:boolean",
                                                     "Words:2:2:ArrayOfString"}));

    const TSOAPFunction* paint = service.Functions()->Find(QStringLiteral("Paint"));
    ASSERT_TRUE(paint);
    // An enumeration is read as a plain string parameter (type 2, kind 0) that keeps its own type
    // name; the permitted texts go to AllowedValues, checked below.
    EXPECT_EQ(Describe(paint->Parameters()),
              (QStringList{"color:2:0:Color", "letter:9:0:char", "when:10:0:dateTime"}));
    EXPECT_EQ(paint->Parameters()->Items(0)->AllowedValues(), (QStringList{"Red", "Green"}));
    EXPECT_TRUE(paint->Supported);

    // An input of a record type has no simple type: the operation cannot be called.
    const TSOAPFunction* move = service.Functions()->Find(QStringLiteral("Move"));
    ASSERT_TRUE(move);
    EXPECT_EQ(Describe(move->Parameters()), QStringList{"to:0:1:Point"});
    EXPECT_FALSE(move->Supported);

    // rpc style: a part of a simple type is one parameter; one of a complex type without an
    // element adds nothing.
    const TSOAPFunction* greet = service.Functions()->Find(QStringLiteral("Greet"));
    ASSERT_TRUE(greet);
    EXPECT_EQ(Describe(greet->Parameters()), QStringList{"who:2:0:string"});
    EXPECT_TRUE(greet->SoapAction.isEmpty());
    EXPECT_TRUE(greet->Supported);

    // For an array type the last field names the element type, here "string". A record has no
    // simple type, so it shows type 0 and an empty type name, and its fields sit in its nested
    // Parameters().
    EXPECT_EQ(Describe(service.ComplexTypes()),
              (QStringList{"ArrayOfString:2:2:string", "Point:0:1:"}));
    EXPECT_EQ(Describe(service.ComplexTypes()->Items(1)->Parameters()),
              (QStringList{"x:1:0:int", "y:1:0:int"}));
}

TEST(SoapWsdl, OnlyASoap12Address_LeavesTheLocationEmpty) {
    // The address is cut out of the text by an exact match, so the string must stay identical to
    // the one in calc.wsdl. If it no longer matched, the document would load unchanged and the
    // location would not be empty.
    QByteArray wsdl = Fixture("calc.wsdl");
    wsdl.replace("<soap:address location=\"http://example.invalid/calc\"/>", "");
    TqzWebService service;
    service.LoadWsdl(wsdl);
    EXPECT_TRUE(service.ServiceLocation.isEmpty());
    EXPECT_TRUE(service.Functions()->Find(QStringLiteral("Add"))->URL.isEmpty());
}

TEST(SoapWsdl, Malformed_FailsWithItsMessage) {
    const QByteArray good = Fixture("calc.wsdl");
    // Cuts from the first occurrence of one text to the end of the next occurrence of the other,
    // on a copy, so each case starts from the whole fixture. Both texts must occur in the fixture,
    // since the positions found are not checked. Opening tags are given without ">" where
    // attributes follow the name.
    auto without = [&](const char* from, const char* to) {
        QByteArray w = good;
        const qsizetype a = w.indexOf(from);
        const qsizetype b = w.indexOf(to, a) + qsizetype(strlen(to));
        return w.remove(a, b - a);
    };
    // Each case lacks one node that the loader needs and names the message that must come out.
    // Cases with an empty message are refused while the XML is parsed, so their wording is left
    // open.
    const struct {
        const char* Name;
        QByteArray Document;
        const char* Message; // "" = any message
    } cases[] = {
        {"not XML", "<definitions><types>", ""},
        {"empty", "", ""},
        {"no definitions", "<other/>", "Can't find node definitions."},
        {"no types", without("<wsdl:types>", "</wsdl:types>"), "Can't find node types."},
        {"empty types", "<definitions><types/></definitions>", "Types node doesn't have childs."},
        {"no portType", without("<wsdl:portType", "</wsdl:portType>"), "Can't find node portType."},
        {"no binding", without("<wsdl:binding", "</wsdl:binding>"), "Can't find node binding."},
        {"no service", without("<wsdl:service", "</wsdl:service>"), "Can't find node service."},
        {"complex type without sequence",
         "<definitions><types><schema><complexType name='T'><all/></complexType></schema></types>"
         "</definitions>",
         "Can't find node sequence."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new service for each case keeps anything read before the exception out of the next
        // one.
        TqzWebService service;
        try {
            service.LoadWsdl(c.Document);
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            // With no expected text the message must still say something, so an exception without
            // words fails the case.
            if (*c.Message)
                EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
            else
                EXPECT_FALSE(e.Message().isEmpty());
        }
    }
}

TEST(SoapValues, TextToValue_ReadsSchemaFormsWhateverTheLocale) {
    // The comma is in force for the whole test: "1.5" must be read and "1,5" refused, the reverse
    // of what the user's own format would do.
    CommaLocale comma;
    EXPECT_EQ(SoapTextToValue(QStringLiteral("1.5"), sdtDouble).ToDouble(), 1.5);
    EXPECT_EQ(SoapTextToValue(QStringLiteral("-2.25E3"), sdtFloat).ToDouble(), -2250.0);
    EXPECT_EQ(SoapTextToValue(QStringLiteral("1234.5"), sdtDecimal).ToDouble(), 1234.5);
    EXPECT_TRUE(std::isinf(SoapTextToValue(QStringLiteral("INF"), sdtDouble).ToDouble()));
    // Empty text becomes Null for numbers, which keeps a missing value apart from 0.
    EXPECT_TRUE(SoapTextToValue(QString(), sdtDouble).IsNull());
    EXPECT_TRUE(SoapTextToValue(QString(), sdtInteger).IsNull());
    EXPECT_EQ(SoapTextToValue(QStringLiteral("42"), sdtInteger).ToInt(), 42);
    EXPECT_EQ(SoapTextToValue(QStringLiteral("-7"), sdtShort).ToInt(), -7);
    EXPECT_EQ(SoapTextToValue(QStringLiteral("9223372036854775807"), sdtInteger).ToInt64(),
              Q_INT64_C(9223372036854775807));
    // A char travels as its character code, so "65" is read as "A".
    EXPECT_EQ(SoapTextToValue(QStringLiteral("65"), sdtChar).ToString(), QStringLiteral("A"));
    // Strings keep their leading and trailing blanks.
    EXPECT_EQ(SoapTextToValue(QStringLiteral(" text "), sdtString).ToString(),
              QStringLiteral(" text "));
    // Text of anyType has no type to convert to, so the result is Empty, which is a different
    // state from the Null of an empty number.
    EXPECT_TRUE(SoapTextToValue(QStringLiteral("x"), sdtAnyType).IsEmpty());
    // Just the word "true", in either case, gives True; "1" and empty text give False and raise
    // nothing.
    const struct {
        const char* Text;
        bool Value;
    } booleans[] = {{"true", true}, {"TRUE", true}, {"false", false}, {"1", false}, {"", false}};
    for (const auto& b : booleans)
        EXPECT_EQ(SoapTextToValue(QString::fromUtf8(b.Text), sdtBoolean).ToBool(), b.Value)
            << b.Text;
    // A fraction is refused for an integer type; it is not rounded or cut.
    for (const auto& [text, type] : {std::pair{"1,5", sdtDouble}, std::pair{"abc", sdtDouble},
                                     std::pair{"1.5", sdtInteger}, std::pair{"x", sdtInteger}}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(SoapTextToValue(QString::fromUtf8(text), type), EConvertError);
    }
}

TEST(SoapValues, DateTime_InBothDirectionsWithTheLocalOffset) {
    // The zone has to be in place before the first conversion, since both directions ask for the
    // local offset.
    ZoneAheadTwoHours zone;
    // A TDateTime counts days, with the time as the fraction, so date and time are simply added.
    const TDateTime noon = EncodeDate(2024, 3, 5) + EncodeTime(12, 30, 15, 250);
    EXPECT_EQ(SoapValueToText(Variant::FromDateTime(noon), sdtDateTime),
              QStringLiteral("2024-03-05T12:30:15.250+02:00"));
    // An answer in UTC becomes local time.
    const Variant read = SoapTextToValue(QStringLiteral("2024-03-05T10:30:15.250Z"), sdtDateTime);
    // 10:30:15.250 in UTC plus the two hours of the zone is 12:30:15.250, the same moment as noon
    // above.
    ASSERT_TRUE(read.IsDate());
    // The tolerance is in days: 1e-8 is about 0.86 ms, so an error of one whole millisecond still
    // fails.
    EXPECT_NEAR(read.ToDateTime(), noon, 1e-8);
    EXPECT_THROW(SoapTextToValue(QStringLiteral("5.3.2024"), sdtDateTime), EConvertError);
}

// No zone is set here; the test counts on the process running in UTC. A zero offset is written as
// "Z", not "+00:00", and the milliseconds are written even when they are zero.
TEST(SoapValues, DateTime_InUtcEndsWithZ) {
    const TDateTime t = EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 59, 0);
    EXPECT_EQ(SoapValueToText(Variant::FromDateTime(t), sdtDateTime),
              QStringLiteral("2024-12-31T23:59:59.000Z"));
}

TEST(SoapValues, ValueToText_WritesSchemaFormsWhateverTheLocale) {
    CommaLocale comma;
    // Numbers are written without grouping and without an exponent: 1e21 becomes a 1 with 21
    // zeros. A char goes out as its code, so "A" is "65", the reverse of the reading above. Null
    // and Empty both give empty text.
    const struct {
        Variant Value;
        TSOAPDataType Type;
        const char* Text;
    } cases[] = {
        {Variant(1.5), sdtDouble, "1.5"},
        {Variant(1234567.25), sdtDouble, "1234567.25"},
        {Variant(0.1), sdtFloat, "0.1"},
        {Variant(1e21), sdtDecimal, "1000000000000000000000"},
        {Variant(12), sdtDecimal, "12"},
        {Variant(-3), sdtInteger, "-3"},
        {Variant(qint64(5000000000)), sdtInteger, "5000000000"},
        {Variant(true), sdtBoolean, "true"},
        {Variant(false), sdtBoolean, "false"},
        {Variant(QStringLiteral("A")), sdtChar, "65"},
        {Variant(QStringLiteral("text")), sdtString, "text"},
        {Variant(QStringLiteral("2.5")), sdtDouble, "2.5"}, // a literal mapping goes as written
        {Variant::Null(), sdtDouble, ""},
        {Variant(), sdtString, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(SoapValueToText(c.Value, c.Type), QString::fromUtf8(c.Text));
    }
}

TEST(SoapCall, Request_IsADocumentStyleEnvelopeInTheOperationNamespace) {
    // The function is built by hand, without a WSDL, so the request depends on just the fields set
    // here.
    TSOAPFunction f;
    f.FunctionName = QStringLiteral("Add");
    f.SoapMethNS = QStringLiteral("urn:calc");
    TSOAPParameter* a = f.Parameters()->Add();
    a->SetName(QStringLiteral("a"));
    a->SetDataType(sdtDouble);
    a->SetValue(Variant(2.5));
    TSOAPParameter* b = f.Parameters()->Add();
    b->SetName(QStringLiteral("b"));
    b->SetDataType(sdtString);
    // The value holds the characters that XML treats specially. In the text expected below "<" and
    // "&" are escaped, while ">" stays as it is.
    b->SetValue(Variant(QStringLiteral("<&>")));
    const QByteArray xml = f.RequestXml();
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\"?>")) << xml.toStdString();
    // Document style: the operation in its namespace, no encoding style, no xsi:type.
    EXPECT_TRUE(xml.contains("<SOAP-ENV:Body><Add xmlns=\"urn:calc\"><a>2.5</a>"
                             "<b>&lt;&amp;></b></Add></SOAP-ENV:Body>"))
        << xml.toStdString();
    EXPECT_FALSE(xml.contains("encodingStyle") || xml.contains("xsi:type")) << xml.toStdString();
    // Parsing with namespaces turned on gives local names and namespace URIs, which proves that
    // the prefixes resolve and don't merely look right in the text.
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(xml, true));
    const QDomElement envelope = doc.documentElement();
    EXPECT_EQ(envelope.localName(), QStringLiteral("Envelope"));
    EXPECT_EQ(envelope.namespaceURI(), QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"));
    const QDomElement body = envelope.firstChildElement();
    EXPECT_EQ(body.localName(), QStringLiteral("Body"));
    EXPECT_EQ(body.namespaceURI(), envelope.namespaceURI());
    // The parameter element has no prefix; it takes "urn:calc" from the default namespace declared
    // on the operation element around it.
    EXPECT_EQ(body.firstChildElement().firstChildElement().namespaceURI(),
              QStringLiteral("urn:calc"));
    // The second parse has namespaces turned off because the xmlns declarations then stay visible
    // as ordinary attributes.
    QDomDocument plain;
    ASSERT_TRUE(plain.setContent(xml, false));
    EXPECT_EQ(plain.documentElement().attribute(QStringLiteral("xmlns:xsd")),
              QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    EXPECT_EQ(plain.documentElement().attribute(QStringLiteral("xmlns:xsi")),
              QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
}

// Reads answers into the Add operation of the calc fixture. Each test gets a freshly loaded
// service, with its results filled with a marker text.
class SoapResponse : public ::testing::Test {
protected:
    void SetUp() override {
        m_service.LoadWsdl(Fixture("calc.wsdl"));
        m_add = m_service.Functions()->Find(QStringLiteral("Add"));
        ASSERT_TRUE(m_add);
        // The marker shows whether a result was written: after a fault it must still read
        // "before", so neither a new value nor a cleared one passes.
        for (int i = 0; i < m_add->Results()->Count(); ++i)
            m_add->Results()->Items(i)->SetValue(Variant(QStringLiteral("before")));
    }
    // The name must be one of the results, because the pointer from Find is used without a check.
    QString Result(const char* name) const {
        return m_add->Results()->Find(QString::fromLatin1(name))->Value().ToString();
    }
    // Declares the soap and xsi prefixes for the bodies. A body may still write
    // xsi:type="xsd:double" without declaring xsd, since a prefix inside an attribute's value
    // means nothing to the XML parser.
    static QByteArray Envelope(const QByteArray& body) {
        return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soap:Body>" +
               body + "</soap:Body></soap:Envelope>";
    }

    TqzWebService m_service;
    // Points into the function list of m_service and must not be used after a reload or deleted
    // here.
    TSOAPFunction* m_add = nullptr;
};

TEST_F(SoapResponse, Answer_FillsTheResultsByTheirTypes) {
    CommaLocale comma;
    // The answer holds an element that matches no result, "Unknown", which is skipped without an
    // error. The comma set above must not disturb reading 1.5.
    m_add->ReadResponse(Envelope("<AddResponse xmlns=\"urn:calc\"><AddResult>1.5</AddResult>"
                                 "<Exact>TRUE</Exact><Unknown>9</Unknown>"
                                 "<Words><string>one</string><string>two</string></Words>"
                                 "</AddResponse>"));
    EXPECT_TRUE(m_add->FaultText.isEmpty()) << m_add->FaultText.toStdString();
    EXPECT_EQ(m_add->Results()->Find(QStringLiteral("AddResult"))->Value().ToDouble(), 1.5);
    EXPECT_TRUE(m_add->Results()->Find(QStringLiteral("Exact"))->Value().ToBool());
    const TSOAPParameter* words = m_add->Results()->Find(QStringLiteral("Words"));
    // Each child element of the array becomes a nested parameter named after its node, in document
    // order, so equal names are allowed.
    EXPECT_EQ(Describe(words->Parameters()),
              (QStringList{"string:2:0:string", "string:2:0:string"}));
    EXPECT_EQ(words->Parameters()->Items(1)->Value().ToString(), QStringLiteral("two"));
}

TEST_F(SoapResponse, XsiTyped_MatchesTheFullNodeName) {
    // The result is given the prefixed name because the node is matched by its name as written,
    // "r:AddResult", and not by the local part.
    m_add->Results()->Find(QStringLiteral("AddResult"))->SetName(QStringLiteral("r:AddResult"));
    m_add->ReadResponse(Envelope("<AddResponse xmlns:r=\"urn:calc\">"
                                 "<r:AddResult xsi:type=\"xsd:double\">4</r:AddResult>"
                                 "<Exact xsi:type=\"xsd:boolean\">true</Exact></AddResponse>"));
    EXPECT_EQ(Result("r:AddResult"), QStringLiteral("4"));
    // The capital letter shows that the text "true" became a real boolean and was turned back into
    // text by the Variant.
    EXPECT_EQ(Result("Exact"), QStringLiteral("True"));
}

TEST_F(SoapResponse, FaultOrMissingNodes_GoToFaultTextAndLeaveTheResults) {
    // Lines of a fault end with CR LF, and each child of the detail node gets its own. For missing
    // nodes the CR LF comes before each message, and a missing envelope reports the body as
    // missing too.
    const struct {
        const char* Name;
        QByteArray Xml;
        const char* FaultText;
    } cases[] = {
        {"fault",
         Envelope("<soap:Fault><faultcode>soap:Server</faultcode>"
                  "<faultstring>Division by zero</faultstring></soap:Fault>"),
         "FaultCode: soap:Server\r\nFaultString: Division by zero\r\n"},
        {"fault with detail",
         Envelope("<soap:Fault><faultcode>c</faultcode><faultstring>s</faultstring>"
                  "<detail><a>x</a><b>y</b></detail></soap:Fault>"),
         "FaultCode: c\r\nFaultString: s\r\nDetail: x\r\ny\r\n"},
        {"no envelope", "<AddResponse/>",
         "\r\nCan't find Envelope node in response.\r\nCan't find Body node in response."},
        {"no body", "<soap:Envelope xmlns:soap=\"urn:x\"><Header/></soap:Envelope>",
         "\r\nCan't find Body node in response."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // All cases use the same function object, so each reading must replace the FaultText of
        // the one before; appended text would fail the exact comparison.
        m_add->ReadResponse(c.Xml);
        EXPECT_EQ(m_add->FaultText, QString::fromUtf8(c.FaultText));
        EXPECT_EQ(Result("AddResult"), QStringLiteral("before"));
    }
}

TEST_F(SoapResponse, MalformedNumberOrDocument_Raises) {
    // The wrapper here is <R>, not AddResponse: its name does not matter, and the reading gets as
    // far as the bad number.
    EXPECT_THROW(m_add->ReadResponse(Envelope("<R><AddResult>1,5</AddResult></R>")), EConvertError);
    // Text that isn't XML raises, unlike a well-formed answer without an envelope, which is
    // reported in FaultText.
    EXPECT_THROW(m_add->ReadResponse("<soap:Envelope"), Exception);
}

TEST_F(SoapResponse, AnyTypeArray_ReadsElementsOfAComplexTypeOfTheService) {
    // The fixture's WSDL has no such result, so one is added by hand: an array whose elements
    // announce their own type.
    TSOAPParameter* points = m_add->Results()->Add();
    points->SetName(QStringLiteral("Points"));
    points->SetParameterType(ptArray);
    points->SetDataType(sdtAnyType);
    m_add->ReadResponse(Envelope("<R><Points><p xsi:type=\"Point\"><x>1</x><y>2</y></p>"
                                 "<p xsi:type=\"Other\"/></Points></R>"));
    // A count check that stops the test, since the items are indexed right after it.
    ASSERT_EQ(points->Parameters()->Count(), 2);
    const TSOAPParameter* first = points->Parameters()->Items(0);
    // The element takes the name of its type, "Point", not that of its node, "p", and gets the
    // fields of the type that LoadWsdl stored.
    EXPECT_EQ(first->Name(), QStringLiteral("Point"));
    EXPECT_EQ(first->ParameterType(), ptRecord);
    EXPECT_EQ(Describe(first->Parameters()), (QStringList{"x:1:0:int", "y:1:0:int"}));
    EXPECT_EQ(first->Parameters()->Items(1)->Value().ToInt(), 2);
    // A type the service doesn't know still gives an element, so positions match the document, but
    // it has no fields.
    EXPECT_EQ(points->Parameters()->Items(1)->Parameters()->Count(), 0);
    // A field missing from an element fails the reading.
    try {
        m_add->ReadResponse(Envelope("<R><Points><p xsi:type=\"Point\"><x>1</x></p></Points></R>"));
        ADD_FAILURE() << "read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can't find node y."));
    }
}

TEST(SoapParameters, Assign_CopiesNameTypeValueAndAllowedValuesOnly) {
    TSOAPParameters list;
    TSOAPParameter* source = list.Add();
    source->SetName(QStringLiteral("color"));
    // The type name is set before the data type, and the text expected below still says "Color",
    // so SetDataType must leave a given name alone.
    source->SetDataTypeName(QStringLiteral("Color"));
    source->SetDataType(sdtString);
    source->SetParameterType(ptArray);
    source->SetValue(Variant(QStringLiteral("Red")));
    source->SetAllowedValues({QStringLiteral("Red"), QStringLiteral("Green")});
    source->Parameters()->Add()->SetName(QStringLiteral("inner"));
    // source is used again after this second Add, so the list must not move its items when it
    // grows.
    TSOAPParameter* copy = list.Add();
    copy->Assign(*source);
    // The copy stays a simple value with the type name "string": the array kind, the name "Color"
    // and the nested parameter are not carried over.
    EXPECT_EQ(Describe(&list), (QStringList{"color:2:2:Color", "color:2:0:string"}));
    EXPECT_EQ(copy->Value().ToString(), QStringLiteral("Red"));
    EXPECT_EQ(copy->AllowedValues(), source->AllowedValues());
    EXPECT_EQ(copy->Parameters()->Count(), 0);
}

} // namespace
