#include "FlowExprEnvironment.h"

#include "FlowAction.h"
#include "expr/qzExprFunctions.h"

#include <QMetaProperty>

TFlowExprEnvironment::TFlowExprEnvironment() {
    RegisterExprFunctions(this);
}

namespace {

Variant PropertyValue(const QObject* object, const QMetaProperty& property) {
    const QVariant value = property.read(object);
    if (property.isEnumType() || property.isFlagType())
        return Variant(value.toInt());
    return Variant::FromQVariant(value);
}

} // namespace

// [First.Action.Property]: the actions are looked up in the project whose expression is
// being evaluated (the expression's context), each segment inside the action found before;
// the first segment (the top-level name the builder writes) is skipped when more than one
// action segment follows it, so that [Copy1.FileName] names a top-level action's property.
void TFlowExprEnvironment::CalcDataField(TqzRPNExpr* expr, const QString& fieldName,
                                         Variant& result) {
    const QStringList parts = fieldName.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return; // a reference without "." gives nothing
    const TFlowObject* node = qobject_cast<const TFlowObject*>(expr ? expr->Context() : nullptr);
    const int firstAction = parts.size() > 2 ? 1 : 0;
    for (int i = firstAction; node && i < parts.size() - 1; ++i)
        node = node->ActionByName(parts[i]);
    const TFlowAction* action = qobject_cast<const TFlowAction*>(node);
    if (action) {
        const QMetaObject* meta = action->metaObject();
        const QString name = parts.last();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (name.compare(QLatin1String(property.name()), Qt::CaseInsensitive) == 0 &&
                property.isStored()) {
                result = PropertyValue(action, property);
                return;
            }
        }
    }
    TqzExprEnvironment::CalcDataField(expr, fieldName, result);
}

TFlowExprEnvironment* FlowExprEnvironment() {
    static TFlowExprEnvironment environment;
    return &environment;
}
