#pragma once

// Evaluates an expression the way a report's labels do: in the report's environment, with its
// variables.

#include "expr/qzExpr.h"
#include "report/qzReport.h"

inline Variant Evaluate(TqzrReport& report, const QString& text) {
    TqzRPNExpr expr;
    expr.SetEnvironment(report.ExprEnvironment());
    expr.SetOnFindVariable([&report](TqzRPNExpr*, const QString& name, Variant& value) {
        report.FindReportVariable(nullptr, name, value);
    });
    expr.SetExpression(text);
    expr.Prepare();
    return expr.GetValue();
}
