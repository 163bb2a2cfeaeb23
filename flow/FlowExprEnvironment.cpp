#include "FlowExprEnvironment.h"

#include "qzExprFunctions.h"

TFlowExprEnvironment::TFlowExprEnvironment() { RegisterExprFunctions(this); }

void TFlowExprEnvironment::CalcDataField(TqzRPNExpr* expr, const QString& fieldName,
                                         Variant& result) {
    TqzExprEnvironment::CalcDataField(expr, fieldName, result);
}

TFlowExprEnvironment* FlowExprEnvironment() {
    static TFlowExprEnvironment environment;
    return &environment;
}
