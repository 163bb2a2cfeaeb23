// Throughput of the expression evaluator: compile-and-evaluate and evaluate-only for typical
// conditions and expressions, beside muparser for those it can express.

#include "expr/qzExpr.h"
#include "flow/FlowExprEnvironment.h"
#include "support/BenchMain.h"

#include <benchmark/benchmark.h>

#ifdef OF_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

struct TBenchCase {
    const char* name;
    const char* ours;
    const char* muparser; // nullptr: not expressible there
};

const TBenchCase Cases[] = {
    {"arith_vars", "a * b + c", "a*b+c"},
    {"arith_nested", "(a + 1) * (b - 2) / 4 - c", "(a+1)*(b-2)/4-c"},
    {"compare", "a > 1", "a>1"},
    {"condition_and", "(a > 1) AND (b < 5)", "(a>1)&&(b<5)"},
    {"if_max", "IF(a > b; a; b)", "a>b?a:b"},
    {"function_abs", "ABS(a - b) * 2", "abs(a-b)*2"},
    {"long_sum", "a + b + c + a + b + c + a + b + c + 1", "a+b+c+a+b+c+a+b+c+1"},
    {"text_join", "'Name: ' + s + '!'", nullptr},
    {"text_compare", "UPPER(s) = 'ABC'", nullptr},
    {"text_functions", "COPY(s; 2; 1) + NUMTOSTR(LEN(s))", nullptr},
    {"date_parts", "DAY(d) + MONTH(d) * 100", nullptr},
};

void FillVariables(TqzRPNExpr& expr) {
    expr.AddVariable(QStringLiteral("a"), Variant(3.0));
    expr.AddVariable(QStringLiteral("b"), Variant(4.0));
    expr.AddVariable(QStringLiteral("c"), Variant(5.0));
    expr.AddVariable(QStringLiteral("s"), Variant(QStringLiteral("abc")));
    expr.AddVariable(QStringLiteral("d"), Variant::FromDateTime(45351.0));
}

void OursEval(benchmark::State& state, const TBenchCase& c) {
    TqzRPNExpr expr;
    expr.SetEnvironment(FlowExprEnvironment());
    FillVariables(expr);
    expr.SetExpression(QString::fromUtf8(c.ours));
    expr.Prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(expr.GetValue());
}

void OursCompileEval(benchmark::State& state, const TBenchCase& c) {
    TqzRPNExpr expr;
    expr.SetEnvironment(FlowExprEnvironment());
    FillVariables(expr);
    const QString text = QString::fromUtf8(c.ours);
    for (auto _ : state) {
        expr.SetExpression(text);
        expr.Prepare();
        benchmark::DoNotOptimize(expr.GetValue());
    }
}

#ifdef OF_HAVE_MUPARSER
void MuEval(benchmark::State& state, const TBenchCase& c) {
    double a = 3, b = 4, cc = 5;
    mu::Parser p;
    p.DefineVar("a", &a);
    p.DefineVar("b", &b);
    p.DefineVar("c", &cc);
    p.SetExpr(c.muparser);
    p.Eval();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.Eval());
}

void MuCompileEval(benchmark::State& state, const TBenchCase& c) {
    double a = 3, b = 4, cc = 5;
    mu::Parser p;
    p.DefineVar("a", &a);
    p.DefineVar("b", &b);
    p.DefineVar("c", &cc);
    for (auto _ : state) {
        p.SetExpr(c.muparser); // a new text: parsed again at the next Eval
        benchmark::DoNotOptimize(p.Eval());
    }
}
#endif

int Register() {
    for (const TBenchCase& c : Cases) {
        benchmark::RegisterBenchmark((std::string("Ours_Eval/") + c.name).c_str(), OursEval, c);
        benchmark::RegisterBenchmark((std::string("Ours_CompileEval/") + c.name).c_str(),
                                     OursCompileEval, c);
#ifdef OF_HAVE_MUPARSER
        if (c.muparser) {
            benchmark::RegisterBenchmark((std::string("MuParser_Eval/") + c.name).c_str(), MuEval,
                                         c);
            benchmark::RegisterBenchmark((std::string("MuParser_CompileEval/") + c.name).c_str(),
                                         MuCompileEval, c);
        }
#endif
    }
    return 0;
}

const int Registered = Register();

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
