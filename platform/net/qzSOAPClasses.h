#pragma once

// The system's own small SOAP client: reads a WSDL document into a list of operations with
// their input and output parameters (TqzWebService) and calls one operation over HTTP,
// reading the answer back into the output parameters (TSOAPFunction). The documents are
// built and read on QtXml's document object model; numbers, Booleans and dates travel in the
// XML Schema forms, never in the user's locale.

#include "NetWait.h"
#include "core/Variant.h"
#include "stream/qzComponent.h"

#include <QIODevice>
#include <QStringList>

#include <memory>

class QDomNode;

namespace SoapTypes {
Q_NAMESPACE

enum TSOAPDataType {
    sdtUnknown,
    sdtInteger,
    sdtString,
    sdtBoolean,
    sdtDecimal,
    sdtFloat,
    sdtUnsignedLong,
    sdtShort,
    sdtDouble,
    sdtChar,
    sdtDateTime,
    sdtAnyType,
};
Q_ENUM_NS(TSOAPDataType)

enum TSOAPParameterType { ptBasic, ptRecord, ptArray, ptComplex };
Q_ENUM_NS(TSOAPParameterType)

} // namespace SoapTypes

using namespace SoapTypes;

// The schema type name of a simple type ("int", "string", ...; empty for sdtUnknown).
QString SoapTypeName(TSOAPDataType type);
// The simple type a schema type name stands for (ignoring case; sdtUnknown when none).
TSOAPDataType SoapTypeOf(const QString& typeName);
// A value as the request carries it for the type (XML Schema forms).
QString SoapValueToText(const Variant& value, TSOAPDataType type);
// A returned text as a value of the type; raises the conversion error on a malformed number
// or date.
Variant SoapTextToValue(const QString& text, TSOAPDataType type);

class TSOAPParameters;

class TSOAPParameter : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(SoapTypes::TSOAPDataType DataType READ DataType WRITE SetDataType)
    Q_PROPERTY(
        SoapTypes::TSOAPParameterType ParameterType READ ParameterType WRITE SetParameterType)
    Q_PROPERTY(Variant Value READ Value WRITE SetValue)
    Q_PROPERTY(QStringList AllowedValues READ AllowedValues WRITE SetAllowedValues)
    Q_PROPERTY(TSOAPParameters* Parameters READ Parameters)
    Q_PROPERTY(QString DataTypeName READ DataTypeName WRITE SetDataTypeName)
public:
    Q_INVOKABLE explicit TSOAPParameter(TCollection* collection = nullptr);
    ~TSOAPParameter() override;

    QString Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    TSOAPDataType DataType() const { return m_dataType; }
    // Also names the type (DataTypeName) when it has no name yet.
    void SetDataType(TSOAPDataType type);
    TSOAPParameterType ParameterType() const { return m_parameterType; }
    void SetParameterType(TSOAPParameterType type) { m_parameterType = type; }
    Variant Value() const { return m_value; }
    void SetValue(const Variant& value) { m_value = value; }
    QStringList AllowedValues() const { return m_allowedValues; }
    void SetAllowedValues(const QStringList& values) { m_allowedValues = values; }
    TSOAPParameters* Parameters() const { return m_parameters.get(); }
    QString DataTypeName() const { return m_dataTypeName; }
    void SetDataTypeName(const QString& name) { m_dataTypeName = name; }

    // Copies Name, DataType (through its setter), Value and AllowedValues only: a copy is a
    // basic parameter named by its stock type name.
    void Assign(const TSOAPParameter& other);

private:
    QString m_name;
    TSOAPDataType m_dataType = sdtUnknown;
    TSOAPParameterType m_parameterType = ptBasic;
    Variant m_value;
    QStringList m_allowedValues;
    std::unique_ptr<TSOAPParameters> m_parameters;
    QString m_dataTypeName;
};

class TSOAPParameters : public TCollection {
    Q_OBJECT
public:
    using TCollection::TCollection;
    TSOAPParameter* Add() { return static_cast<TSOAPParameter*>(AddItem()); }
    TSOAPParameter* Items(int index) const { return static_cast<TSOAPParameter*>(Item(index)); }
    // The first parameter of that name (ignoring case); nullptr when none.
    TSOAPParameter* Find(const QString& name) const;
    // Replaces the items by copies made through TSOAPParameter::Assign.
    void AssignParameters(const TSOAPParameters& other);

protected:
    TCollectionItem* CreateItem() override { return new TSOAPParameter(this); }
};

Q_DECLARE_METATYPE(TSOAPParameters*)

class TSOAPFunctionItem;
class TqzWebService;

// One operation of a service.
class TSOAPFunction {
public:
    explicit TSOAPFunction(TSOAPFunctionItem* ownerItem = nullptr);
    ~TSOAPFunction();

    TSOAPFunctionItem* OwnerItem() const { return m_ownerItem; }
    // The service whose function list holds this function; nullptr for a standalone one.
    TqzWebService* Service() const;

    QString FunctionName;
    TSOAPParameters* Parameters() const { return m_parameters.get(); }
    TSOAPParameters* Results() const { return m_results.get(); }
    QString SoapMethNS;
    QString SoapAction;
    QString URL;
    QString FaultText;
    bool Supported = true;

    // Sends the operation with the current value of every input parameter, fills the output
    // parameters from the answer and FaultText from a fault or a malformed answer. Transport,
    // parser and conversion failures raise. abortRequested ends the wait silently;
    // timeoutMs limits a silent server.
    void Call(const TNetAbortRequested& abortRequested = {}, int timeoutMs = DefaultNetTimeout);
    // The request document Call sends.
    QByteArray RequestXml() const;
    // Reads an answer document into the results and FaultText (what Call does with the
    // answer); raises the parser's message on a document that is not well-formed.
    void ReadResponse(const QByteArray& xml);

private:
    void ReadArray(TSOAPParameter* parameter, const QDomNode& node);

    TSOAPFunctionItem* m_ownerItem;
    std::unique_ptr<TSOAPParameters> m_parameters;
    std::unique_ptr<TSOAPParameters> m_results;
};

class TSOAPFunctionItem : public TCollectionItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSOAPFunctionItem(TCollection* collection = nullptr);
    ~TSOAPFunctionItem() override;
    TSOAPFunction* Function() const { return m_function.get(); }

private:
    std::unique_ptr<TSOAPFunction> m_function;
};

class TSOAPFunctions : public TCollection {
    Q_OBJECT
public:
    explicit TSOAPFunctions(TqzWebService* service);
    TqzWebService* Service() const { return m_service; }
    TSOAPFunction* Add() { return static_cast<TSOAPFunctionItem*>(AddItem())->Function(); }
    TSOAPFunction* Items(int index) const {
        return static_cast<TSOAPFunctionItem*>(Item(index))->Function();
    }
    // The function of that name (ignoring case); nullptr when none.
    TSOAPFunction* Find(const QString& name) const;

protected:
    TCollectionItem* CreateItem() override { return new TSOAPFunctionItem(this); }

private:
    TqzWebService* m_service;
};

class TqzWebService : public TComponent {
    Q_OBJECT
public:
    explicit TqzWebService(QObject* owner = nullptr);
    ~TqzWebService() override;

    TSOAPFunctions* Functions() const { return m_functions.get(); }
    TSOAPParameters* ComplexTypes() const { return m_complexTypes.get(); }
    QString ServiceLocation;

    // Clears the lists and reads the WSDL document from the stream's start; raises the
    // parser's message or "Can't find node X." (what was read before stays).
    void LoadWsdl(QIODevice& stream);
    void LoadWsdl(const QByteArray& document);

private:
    std::unique_ptr<TSOAPFunctions> m_functions;
    std::unique_ptr<TSOAPParameters> m_complexTypes;
};
