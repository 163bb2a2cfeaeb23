/*
 * Reads a WSDL document into callable functions and carries out a call as a SOAP request over
 * HTTP. LoadWsdl goes through the document with the Read helpers, which fill lists of
 * TSOAPParameter with names, types and the layout of arrays and records. Call sends the XML made
 * by RequestXml and hands the reply to ReadResponse, which writes values into the result
 * parameters or text into FaultText. SoapValueToText and SoapTextToValue convert between Variant
 * and the wire text by the parameter's type. A WSDL has to be loaded before array elements of
 * complex types can be read, since ReadArray takes their layout from the service's ComplexTypes.
 */
#include "qzSOAPClasses.h"

#include "NetHttpClient.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"

#include <QBuffer>
#include <QDateTime>
#include <QDomDocument>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace {

const QString EnvelopeNS = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString SchemaNS = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString SchemaInstanceNS = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString CrLf = QStringLiteral("\r\n");

// Indexed by the value of TSOAPDataType, so the place of an entry has to match its enumerator;
// SoapTypeName treats sdtAnyType as the last one.
const char* const TypeNames[] = {"",        "int",   "string",       "boolean",
                                 "decimal", "float", "unsignedLong", "short",
                                 "double",  "char",  "dateTime",     "anytype"};

// The part of a name after its prefix (at most 1000 characters), or the whole name.
QString LocalName(const QString& name) {
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1, 1000);
}

QString Prefix(const QString& name) {
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : name.left(colon);
}

// Compares without prefix and case: "wsdl:portType" and "porttype" are the same name here. The
// namespace behind the prefix is not looked at.
bool IsNamed(const QDomNode& node, const QString& localName) {
    return LocalName(node.nodeName()).compare(localName, Qt::CaseInsensitive) == 0;
}

bool IsNamed(const QDomNode& node, const char* localName) {
    return IsNamed(node, QString::fromLatin1(localName));
}

// A node that is no element and a missing attribute both give an empty string; HasAttr tells a
// missing attribute from an empty one.
QString Attr(const QDomNode& node, const char* name) {
    return node.toElement().attribute(QString::fromLatin1(name));
}

bool HasAttr(const QDomNode& node, const char* name) {
    return node.isElement() && node.toElement().hasAttribute(QString::fromLatin1(name));
}

// A type reference's local part.
QString RefAttr(const QDomNode& node, const char* name) {
    return LocalName(Attr(node, name));
}

QDomNode RequireChild(const QDomNode& parent, const QString& localName) {
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling())
        if (IsNamed(n, localName))
            return n;
    throw Exception(QStringLiteral("Can't find node %1.").arg(localName));
}

QDomNode RequireChild(const QDomNode& parent, const char* localName) {
    return RequireChild(parent, QString::fromLatin1(localName));
}

bool IsUnbounded(const QDomNode& node) {
    return Attr(node, "maxOccurs").compare(QLatin1String("unbounded"), Qt::CaseInsensitive) == 0;
}

// A node without children gives its value; one with children the texts of its children, one
// line each.
QString NodeText(const QDomNode& node) {
    // For an element holding "x" and a child element with "y" the result is "x", CR LF, "y". An
    // empty element has no node value and gives an empty text.
    if (!node.hasChildNodes())
        return node.nodeValue();
    QString text;
    for (QDomNode n = node.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QString part = NodeText(n);
        text = text.isEmpty() ? part : text + CrLf + part;
    }
    return text;
}

// The one child element of a node; null when the node has none or several.
QDomNode OnlyChild(const QDomNode& node) {
    return node.childNodes().count() == 1 ? node.firstChild() : QDomNode();
}

QDomDocument ParseXml(const QByteArray& xml) {
    QDomDocument doc;
    QString error;
    int line = 0;
    int column = 0;
    // Namespace processing is off, so nodeName and attribute names keep their prefixes as written;
    // LocalName, Prefix and the look-ups of "xsi:type" depend on that. Text of white space alone
    // is dropped by setContent, which lets the callers count child nodes.
    if (!doc.setContent(xml, false, &error, &line, &column))
        throw Exception(QStringLiteral("%1 (line %2, column %3)").arg(error).arg(line).arg(column));
    return doc;
}

// Looks a name up among the children of each schema (the first child of a "types" node).
QDomNode FindSchemaNode(const QDomNode& definitions, const QString& name) {
    for (QDomNode types = definitions.firstChild(); !types.isNull(); types = types.nextSibling()) {
        if (!IsNamed(types, "types"))
            continue;
        const QDomNode schema = types.firstChild();
        // The first node of that name wins, be it an element or a type, so the caller has to check
        // which kind it got.
        for (QDomNode n = schema.firstChild(); !n.isNull(); n = n.nextSibling())
            if (Attr(n, "name").compare(name, Qt::CaseInsensitive) == 0)
                return n;
    }
    return QDomNode();
}

// The details of a parameter's schema type: a restriction's base and enumeration, or an
// array or record made of a sequence.
void ReadTypeDetails(TSOAPParameter* p, const QDomNode& typeNode) {
    // A type with several children, or with an unexpected one, leaves the parameter as it was.
    const QDomNode child = OnlyChild(typeNode);
    if (child.isNull())
        return;
    if (IsNamed(child, "restriction")) {
        // Only the type changes: the schema name given before stays, since SetDataType fills an
        // empty name only. A "Color" restricting xsd:string becomes a string named "Color" whose
        // enumeration values are added to the allowed ones.
        p->SetDataType(SoapTypeOf(RefAttr(child, "base")));
        QStringList values = p->AllowedValues();
        for (QDomNode e = child.firstChild(); !e.isNull(); e = e.nextSibling())
            if (IsNamed(e, "enumeration") && !Attr(e, "value").isEmpty())
                values << Attr(e, "value");
        p->SetAllowedValues(values);
    } else if (IsNamed(child, "sequence")) {
        const int count = child.childNodes().count();
        // One unbounded child makes an array, two or more children a record; a single bounded
        // child changes nothing.
        if (count == 1 && IsUnbounded(child.firstChild())) {
            p->SetParameterType(ptArray);
            // An array of elements named "string" holds strings.
            p->SetDataType(SoapTypeOf(Attr(child.firstChild(), "name")));
        } else if (count > 1) {
            p->SetParameterType(ptRecord);
        }
    }
}

// Handles both ways a part can describe its data. A simple type, such as "xsd:int", gives one
// parameter named like the part. Otherwise the part's element is followed through its complexType
// and sequence, and each element in that sequence gives a parameter; where a step of this chain
// does not match, the list stays unchanged.
void ReadPart(const QDomNode& definitions, const QDomNode& part, TSOAPParameters* list) {
    const TSOAPDataType simple = SoapTypeOf(RefAttr(part, "type"));
    if (simple != sdtUnknown) {
        TSOAPParameter* p = list->Add();
        p->SetName(Attr(part, "name"));
        p->SetDataType(simple);
        return;
    }
    const QDomNode element = FindSchemaNode(definitions, RefAttr(part, "element"));
    if (element.isNull() || !IsNamed(element, "element"))
        return;
    const QDomNode complex = OnlyChild(element);
    if (complex.isNull() || !IsNamed(complex, "complexType"))
        return;
    const QDomNode sequence = OnlyChild(complex);
    if (sequence.isNull() || !IsNamed(sequence, "sequence"))
        return;
    for (QDomNode e = sequence.firstChild(); !e.isNull(); e = e.nextSibling()) {
        if (!IsNamed(e, "element"))
            continue;
        TSOAPParameter* p = list->Add();
        p->SetName(Attr(e, "name"));
        const QString typeName = RefAttr(e, "type");
        const TSOAPDataType type = SoapTypeOf(typeName);
        if (type != sdtUnknown) {
            p->SetDataType(type);
            continue;
        }
        // The schema name has to be in place before ReadTypeDetails, whose SetDataType would
        // otherwise enter the name of the base type. A type that is not resolved stays sdtUnknown,
        // by which LoadWsdl tells that the function is not supported.
        p->SetDataType(sdtUnknown);
        p->SetDataTypeName(typeName);
        const QDomNode typeNode = FindSchemaNode(definitions, typeName);
        if (!typeNode.isNull())
            ReadTypeDetails(p, typeNode);
    }
}

void ReadMessage(const QDomNode& definitions, const QString& messageName, TSOAPParameters* list) {
    for (QDomNode m = definitions.firstChild(); !m.isNull(); m = m.nextSibling()) {
        // The message name is compared with case, unlike the look-ups through IsNamed. An unknown
        // message leaves the list unchanged.
        if (!IsNamed(m, "message") || Attr(m, "name") != messageName)
            continue;
        for (QDomNode part = m.firstChild(); !part.isNull(); part = part.nextSibling())
            ReadPart(definitions, part, list);
        return;
    }
}

// Describes a named complex type for later use by ReadArray. The number of nodes in its sequence
// decides the kind: one unbounded node makes an array, two or more a record with a nested
// parameter for each, and otherwise the type stays ptComplex without fields. A complex type
// without a sequence raises.
void ReadComplexType(const QDomNode& definitions, const QDomNode& complex, TSOAPParameters* list) {
    const QDomNode sequence = RequireChild(complex, "sequence");
    TSOAPParameter* p = list->Add();
    p->SetName(Attr(complex, "name"));
    p->SetParameterType(ptComplex);
    const int count = sequence.childNodes().count();
    if (count == 1) {
        const QDomNode only = sequence.firstChild();
        if (IsUnbounded(only)) {
            p->SetParameterType(ptArray);
            // The element's name stands for its type: "string" gives an array of strings, while
            // "Person" is no simple type and is kept as the type name.
            p->SetDataType(SoapTypeOf(Attr(only, "name")));
            if (p->DataType() == sdtUnknown)
                p->SetDataTypeName(Attr(only, "name"));
        }
    } else if (count > 1) {
        p->SetParameterType(ptRecord);
        for (QDomNode f = sequence.firstChild(); !f.isNull(); f = f.nextSibling()) {
            TSOAPParameter* field = p->Parameters()->Add();
            field->SetName(Attr(f, "name"));
            if (HasAttr(f, "type"))
                field->SetDataType(SoapTypeOf(RefAttr(f, "type")));
            if (field->DataType() == sdtUnknown) {
                const QDomNode typeNode = FindSchemaNode(definitions, RefAttr(f, "type"));
                if (!typeNode.isNull())
                    ReadTypeDetails(field, typeNode);
            }
        }
    }
}

QString TwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString DateTimeText(TDateTime value) {
    const QDateTime local = DateTimeToQDateTime(value);
    QString text = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    // The offset in minutes, its sign split off below so that hours and minutes are both positive:
    // -12600 seconds give -210, written as "-03:30".
    const int offset = local.offsetFromUtc() / 60;
    if (offset == 0)
        return text + QLatin1Char('Z');
    const int magnitude = std::abs(offset);
    return text + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) + TwoDigits(magnitude / 60) +
           QLatin1Char(':') + TwoDigits(magnitude % 60);
}

TDateTime ParseDateTime(const QString& text) {
    const QString t = text.trimmed();
    QDateTime value = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!value.isValid())
        value = QDateTime::fromString(t, Qt::ISODate);
    if (!value.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    // A time without an offset is taken as local time, as the service meant it.
    return QDateTimeToDateTime(value.toLocalTime());
}

QString FloatText(double value, bool decimal) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // The shortest text that reads back as the same number; a decimal has no exponent.
    return QLocale::c().toString(value, decimal ? 'f' : 'g', QLocale::FloatingPointShortest);
}

Variant ParseInteger(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    // The size of the number decides the Variant, not the declared type: "42" becomes an int,
    // "3000000000" a signed 64-bit value, and "18446744073709551615", too large for that, an
    // unsigned one.
    const qint64 v = t.toLongLong(&ok);
    if (ok)
        return v >= INT_MIN && v <= INT_MAX ? Variant(int(v)) : Variant(v);
    const quint64 u = t.toULongLong(&ok);
    if (ok)
        return Variant::FromUInt64(u);
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

Variant ParseFloat(const QString& text) {
    const QString t = text.trimmed();
    if (t == QLatin1String("INF") || t == QLatin1String("+INF"))
        return Variant(HUGE_VAL);
    if (t == QLatin1String("-INF"))
        return Variant(-HUGE_VAL);
    if (t == QLatin1String("NaN"))
        return Variant(std::nan(""));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // The C locale would take "1,000" as one thousand: a schema number has no group marks.
    if (!ok || t.contains(QLatin1Char(',')))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return Variant(v);
}

} // namespace

// ---------------------------------------------------------------- values

QString SoapTypeName(TSOAPDataType type) {
    const int i = int(type);
    return i >= 0 && i <= int(sdtAnyType) ? QString::fromLatin1(TypeNames[i]) : QString();
}

TSOAPDataType SoapTypeOf(const QString& typeName) {
    // Matching ignores case, which is why "anyType" is found under "anytype". "unsignedLong" is
    // read as sdtInteger, so this function does not return sdtUnsignedLong; ParseInteger still
    // covers the unsigned range.
    static const struct {
        const char* Name;
        TSOAPDataType Type;
    } map[] = {{"boolean", sdtBoolean},   {"int", sdtInteger},    {"unsignedLong", sdtInteger},
               {"decimal", sdtDecimal},   {"float", sdtFloat},    {"short", sdtShort},
               {"dateTime", sdtDateTime}, {"double", sdtDouble},  {"char", sdtChar},
               {"string", sdtString},     {"anytype", sdtAnyType}};
    for (const auto& m : map)
        if (typeName.compare(QLatin1String(m.Name), Qt::CaseInsensitive) == 0)
            return m.Type;
    return sdtUnknown;
}

QString SoapValueToText(const Variant& value, TSOAPDataType type) {
    if (value.IsEmptyOrNull())
        return QString();
    switch (type) {
    case sdtChar: {
        // The letter A is sent as "65"; SoapTextToValue turns it back.
        const QString text = value.ToString();
        // One character travels as its code; any other text as it is.
        return text.size() == 1 ? QString::number(text.at(0).unicode()) : text;
    }
    case sdtDateTime:
        return DateTimeText(value.ToDateTime());
    case sdtBoolean:
        return value.IsBoolean()
                   ? (value.ToBool() ? QStringLiteral("true") : QStringLiteral("false"))
                   : value.ToString();
    case sdtInteger:
    case sdtUnsignedLong:
    case sdtShort:
    case sdtDecimal:
    case sdtFloat:
    case sdtDouble:
        // Booleans are kept out of the number branch and go out as ToString writes them. For an
        // unsigned value the cast reads the result of ToInt64 as unsigned, so -1 there is written
        // as 18446744073709551615.
        if (value.IsOrdinal() && !value.IsBoolean())
            return value.IsUInt64() ? QString::number(quint64(value.ToInt64()))
                                    : QString::number(value.ToInt64());
        if (value.IsFloat())
            return FloatText(value.ToDouble(), type == sdtDecimal);
        return value.ToString();
    default:
        return value.ToString();
    }
}

Variant SoapTextToValue(const QString& text, TSOAPDataType type) {
    // Empty text becomes Null for numbers and dates, but stays an empty string for sdtString.
    switch (type) {
    case sdtInteger:
    case sdtUnsignedLong:
    case sdtShort:
        return text.isEmpty() ? Variant::Null() : ParseInteger(text);
    case sdtBoolean:
        return Variant(text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    case sdtDecimal:
    case sdtFloat:
    case sdtDouble:
        return text.isEmpty() ? Variant::Null() : ParseFloat(text);
    case sdtChar: {
        const int code = StrToInt(text.trimmed());
        return Variant(QString(QChar(char16_t(code))));
    }
    case sdtDateTime:
        return text.isEmpty() ? Variant::Null() : Variant::FromDateTime(ParseDateTime(text));
    case sdtAnyType:
        // The declared type says nothing about the text, so no value is read here; ReadArray goes
        // by the element's xsi:type instead.
        return Variant();
    default:
        return Variant(text);
    }
}

// ---------------------------------------------------------------- parameters

TSOAPParameter::TSOAPParameter(TCollection* collection)
    : TCollectionItem(collection), m_parameters(std::make_unique<TSOAPParameters>(this)) {}

TSOAPParameter::~TSOAPParameter() = default;

void TSOAPParameter::SetDataType(TSOAPDataType type) {
    m_dataType = type;
    // Fills the name only when it is empty, so a schema type name set earlier survives a later
    // change to its base type.
    if (m_dataTypeName.isEmpty())
        m_dataTypeName = SoapTypeName(type);
}

void TSOAPParameter::Assign(const TSOAPParameter& other) {
    m_name = other.m_name;
    SetDataType(other.m_dataType);
    m_value = other.m_value;
    m_allowedValues = other.m_allowedValues;
}

// Gives the first match, ignoring case, or null when there is none; callers have to test for that.
TSOAPParameter* TSOAPParameters::Find(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name().compare(name, Qt::CaseInsensitive) == 0)
            return Items(i);
    return nullptr;
}

void TSOAPParameters::AssignParameters(const TSOAPParameters& other) {
    // Cleared before copying, so other must not be this very list.
    Clear();
    for (int i = 0; i < other.Count(); ++i)
        Add()->Assign(*other.Items(i));
}

// ---------------------------------------------------------------- functions

TSOAPFunction::TSOAPFunction(TSOAPFunctionItem* ownerItem)
    : m_ownerItem(ownerItem), m_parameters(std::make_unique<TSOAPParameters>()),
      m_results(std::make_unique<TSOAPParameters>()) {}

TSOAPFunction::~TSOAPFunction() = default;

// Goes from the owner item over its collection to the service. Null for a function made on its
// own, and then ReadArray cannot resolve complex types.
TqzWebService* TSOAPFunction::Service() const {
    if (!m_ownerItem)
        return nullptr;
    auto* functions = qobject_cast<TSOAPFunctions*>(m_ownerItem->Collection());
    return functions ? functions->Service() : nullptr;
}

// Builds Envelope, Body and one call element named after the function, with a child for each
// parameter in list order: "Add" with a = 1 and b = 2 gives Add holding a with "1" and b with "2".
QByteArray TSOAPFunction::RequestXml() const {
    QDomDocument doc;
    doc.appendChild(
        doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\"")));
    QDomElement envelope = doc.createElementNS(EnvelopeNS, QStringLiteral("SOAP-ENV:Envelope"));
    envelope.setAttribute(QStringLiteral("xmlns:xsd"), SchemaNS);
    envelope.setAttribute(QStringLiteral("xmlns:xsi"), SchemaInstanceNS);
    doc.appendChild(envelope);
    // The prefix and the operation's default namespace are declared once, where they start;
    // the elements below are in them by inheritance.
    QDomElement body = doc.createElement(QStringLiteral("SOAP-ENV:Body"));
    envelope.appendChild(body);
    QDomElement call = doc.createElement(FunctionName);
    call.setAttribute(QStringLiteral("xmlns"), SoapMethNS);
    body.appendChild(call);
    for (int i = 0; i < m_parameters->Count(); ++i) {
        const TSOAPParameter* p = m_parameters->Items(i);
        QDomElement e = doc.createElement(p->Name());
        // As a text node the value is escaped when written, so "<" or "&" in it does not end up as
        // markup.
        e.appendChild(doc.createTextNode(SoapValueToText(p->Value(), p->DataType())));
        call.appendChild(e);
    }
    return doc.toByteArray(-1);
}

// A transport failure or an error status raises, but a SOAP fault does not: it ends in FaultText,
// which the caller has to look at after the call.
void TSOAPFunction::Call(const TNetAbortRequested& abortRequested, int timeoutMs) {
    // Cleared before the request, so that an old fault does not remain when Send raises.
    FaultText.clear();
    TNetHttpClient http(abortRequested, timeoutMs);
    const TNetHttpReply reply = http.Send("POST", URL,
                                          {{"Content-Type", "text/xml; charset=utf-8"},
                                           {"SOAPAction", '"' + SoapAction.toUtf8() + '"'}},
                                          RequestXml());
    // A fault comes with status 500 and is read like any answer; other error statuses are
    // the transport's failure.
    if (reply.Status != 500 && (reply.Status < 200 || reply.Status > 299))
        throw Exception(HttpStatusText(reply));
    ReadResponse(reply.Body);
}

// Walks Envelope, Body and response element by local name and writes into the existing items of
// m_results; a result the answer does not mention keeps its value, and an element without a
// matching result is skipped.
void TSOAPFunction::ReadResponse(const QByteArray& xml) {
    FaultText.clear();
    const QDomDocument doc = ParseXml(xml);
    bool envelopeFound = false;
    bool bodyFound = false;
    for (QDomNode envelope = doc.firstChild(); !envelope.isNull();
         envelope = envelope.nextSibling()) {
        if (!IsNamed(envelope, "Envelope"))
            continue;
        envelopeFound = true;
        for (QDomNode body = envelope.firstChild(); !body.isNull(); body = body.nextSibling()) {
            if (!IsNamed(body, "Body"))
                continue;
            bodyFound = true;
            for (QDomNode child = body.firstChild(); !child.isNull(); child = child.nextSibling()) {
                if (IsNamed(child, "Fault")) {
                    const QDomNode fault = body.firstChild();
                    for (QDomNode f = fault.firstChild(); !f.isNull(); f = f.nextSibling()) {
                        if (IsNamed(f, "faultcode"))
                            FaultText += QStringLiteral("FaultCode: ") + NodeText(f) + CrLf;
                        else if (IsNamed(f, "faultstring"))
                            FaultText += QStringLiteral("FaultString: ") + NodeText(f) + CrLf;
                        else if (IsNamed(f, "detail"))
                            FaultText += QStringLiteral("Detail: ") + NodeText(f) + CrLf;
                    }
                    return;
                }
                // Values are read only when Body holds a single node, the response element whose
                // children are the results; a Fault is looked for in either case.
                if (body.childNodes().count() != 1)
                    continue;
                for (QDomNode r = child.firstChild(); !r.isNull(); r = r.nextSibling()) {
                    if (SoapTypeOf(RefAttr(r, "xsi:type")) != sdtUnknown) {
                        if (TSOAPParameter* p = m_results->Find(r.nodeName()))
                            p->SetValue(SoapTextToValue(NodeText(r), p->DataType()));
                        continue;
                    }
                    TSOAPParameter* p = m_results->Find(LocalName(r.nodeName()));
                    if (!p)
                        continue;
                    if (p->ParameterType() == ptBasic)
                        p->SetValue(SoapTextToValue(NodeText(r), p->DataType()));
                    else if (p->ParameterType() == ptArray)
                        ReadArray(p, r);
                }
            }
        }
    }
    // A missing Envelope or Body is reported through FaultText and not raised; without an Envelope
    // both lines are added.
    if (!envelopeFound)
        FaultText += CrLf + QStringLiteral("Can't find Envelope node in response.");
    if (!bodyFound)
        FaultText += CrLf + QStringLiteral("Can't find Body node in response.");
}

// Adds one nested parameter for each child of the node. The array's data type decides the rest: a
// simple type converts the text directly, sdtAnyType takes the layout from the complex type named
// by the child, and an unknown type leaves an element with a name but no value.
void TSOAPFunction::ReadArray(TSOAPParameter* parameter, const QDomNode& node) {
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        TSOAPParameter* element = parameter->Parameters()->Add();
        element->SetName(LocalName(child.nodeName()));
        const TSOAPDataType type = parameter->DataType();
        if (type == sdtUnknown) {
            element->SetDataType(sdtUnknown);
            continue;
        }
        element->SetDataType(type);
        if (type != sdtAnyType) {
            element->SetValue(SoapTextToValue(NodeText(child), type));
            continue;
        }
        if (!HasAttr(child, "xsi:type"))
            continue;
        const TqzWebService* service = Service();
        const TSOAPParameter* complex =
            service ? service->ComplexTypes()->Find(Attr(child, "xsi:type")) : nullptr;
        if (!complex)
            continue;
        element->SetName(complex->Name());
        element->SetParameterType(complex->ParameterType());
        // Copies the layout of the complex type field by field and fills it from the child nodes;
        // a field the answer leaves out raises in RequireChild.
        for (int i = 0; i < complex->Parameters()->Count(); ++i) {
            const TSOAPParameter* field = complex->Parameters()->Items(i);
            const QDomNode sub = RequireChild(child, field->Name());
            TSOAPParameter* p = element->Parameters()->Add();
            p->SetName(field->Name());
            // Set before the value is read, as ReadArray takes the type of the elements from p.
            p->SetDataType(field->DataType());
            p->SetParameterType(field->ParameterType());
            if (field->ParameterType() == ptBasic)
                p->SetValue(SoapTextToValue(NodeText(sub), field->DataType()));
            else if (field->ParameterType() == ptArray)
                ReadArray(p, sub);
        }
    }
}

TSOAPFunctionItem::TSOAPFunctionItem(TCollection* collection)
    : TCollectionItem(collection), m_function(std::make_unique<TSOAPFunction>(this)) {}

TSOAPFunctionItem::~TSOAPFunctionItem() = default;

TSOAPFunctions::TSOAPFunctions(TqzWebService* service) : TCollection(service), m_service(service) {}

TSOAPFunction* TSOAPFunctions::Find(const QString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FunctionName.compare(name, Qt::CaseInsensitive) == 0)
            return Items(i);
    return nullptr;
}

// ---------------------------------------------------------------- the service

TqzWebService::TqzWebService(QObject* owner)
    : TComponent(owner), m_functions(std::make_unique<TSOAPFunctions>(this)),
      m_complexTypes(std::make_unique<TSOAPParameters>(this)) {}

TqzWebService::~TqzWebService() = default;

void TqzWebService::LoadWsdl(QIODevice& stream) {
    stream.seek(0);
    LoadWsdl(stream.readAll());
}

// The steps depend on their order. The old lists go first, so a document that fails to parse
// leaves them empty; complex types and functions follow; the address comes last, because it is
// written into the functions already made. Of several portType, binding or service nodes the first
// is read.
void TqzWebService::LoadWsdl(const QByteArray& document) {
    m_functions->Clear();
    m_complexTypes->Clear();
    const QDomDocument doc = ParseXml(document);
    const QDomNode definitions = RequireChild(doc, "definitions");
    const QString targetNamespace = Attr(definitions, "targetNamespace");

    const QDomNode types = RequireChild(definitions, "types");
    if (!types.hasChildNodes())
        throw Exception(QStringLiteral("Types node doesn't have childs."));
    for (QDomNode schema = types.firstChild(); !schema.isNull(); schema = schema.nextSibling())
        for (QDomNode n = schema.firstChild(); !n.isNull(); n = n.nextSibling())
            if (IsNamed(n, "complextype"))
                ReadComplexType(definitions, n, m_complexTypes.get());

    const QDomNode portType = RequireChild(definitions, "portType");
    for (QDomNode op = portType.firstChild(); !op.isNull(); op = op.nextSibling()) {
        if (!IsNamed(op, "operation"))
            continue;
        TSOAPFunction* f = m_functions->Add();
        f->FunctionName = Attr(op, "name");
        f->SoapMethNS = targetNamespace;
        const QDomNode binding = RequireChild(definitions, "binding");
        for (QDomNode b = binding.firstChild(); !b.isNull(); b = b.nextSibling()) {
            if (!IsNamed(b, "operation") ||
                Attr(b, "name").compare(f->FunctionName, Qt::CaseInsensitive) != 0)
                continue;
            // The binding's operation holds an inner operation node, such as "soap:operation",
            // that carries the soapAction.
            for (QDomNode s = b.firstChild(); !s.isNull(); s = s.nextSibling())
                if (IsNamed(s, "operation"))
                    f->SoapAction = Attr(s, "soapAction");
            break;
        }
        for (QDomNode io = op.firstChild(); !io.isNull(); io = io.nextSibling()) {
            if (IsNamed(io, "input"))
                ReadMessage(definitions, RefAttr(io, "message"), f->Parameters());
            else if (IsNamed(io, "output"))
                ReadMessage(definitions, RefAttr(io, "message"), f->Results());
        }
        // Record and array parameters whose element type is not simple stay sdtUnknown and make
        // the function unsupported; a restriction of a simple type passes. Results are not tested.
        for (int i = 0; i < f->Parameters()->Count(); ++i)
            if (f->Parameters()->Items(i)->DataType() == sdtUnknown)
                f->Supported = false;
    }

    const QDomNode service = RequireChild(definitions, "service");
    for (QDomNode port = service.firstChild(); !port.isNull(); port = port.nextSibling()) {
        if (!IsNamed(port, "port"))
            continue;
        for (QDomNode a = port.firstChild(); !a.isNull(); a = a.nextSibling()) {
            // The prefix as written decides here: "soap:address" is taken, "soap12:address" and
            // "http:address" are passed over. With several matches the last one stays, in
            // ServiceLocation as in the functions.
            if (!IsNamed(a, "address") ||
                Prefix(a.nodeName()).compare(QLatin1String("soap"), Qt::CaseInsensitive) != 0)
                continue;
            ServiceLocation = Attr(a, "location");
            for (int i = 0; i < m_functions->Count(); ++i)
                m_functions->Items(i)->URL = ServiceLocation;
        }
    }
}
