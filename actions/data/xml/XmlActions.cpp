/*
 * Registers the XML actions, gives the read and write actions their common category and turns a
 * variable's value into the text a document stores.
 */
#include "XmlActions.h"

#include "ActionReadXML.h"
#include "ActionWriteXML.h"
#include "ActionXMLIterator.h"
#include "core/Variant.h"
#include "flow/FlowRegistry.h"

QString XmlValueText(const Variant& value) {
    return value.IsEmptyOrNull() ? QString() : value.ToString();
}

void RegisterXmlActions() {
    RegisterAction<TXMLIteratorAction>();
    RegisterAction<TReadXMLAction>();
    RegisterAction<TWriteXMLAction>();
}

QString TXmlNodeAction::GetCategory() const {
    return QStringLiteral("XML");
}
