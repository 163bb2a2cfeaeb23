#pragma once

// The engine's expression environment: the built-in functions, shared by every project's
// expression and by the expression builder.

#include "expr/qzExpr.h"

class TFlowExprEnvironment : public TqzExprEnvironment {
public:
    TFlowExprEnvironment();
    void CalcDataField(TqzRPNExpr* expr, const QString& fieldName, Variant& result) override;
};

// The process-wide environment, created with its functions on first use.
TFlowExprEnvironment* FlowExprEnvironment();
