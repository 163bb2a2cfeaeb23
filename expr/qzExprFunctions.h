#pragma once

// The built-in functions of the expression language (IF, DATE, COPY, FORMAT, SUM, ...).

#include <functional>

class TqzExprEnvironment;
class TRPNFunction;

// Registers the 42 built-in functions into the environment, then calls the registration
// hook when one is set (a host adds functions of its own there).
void RegisterExprFunctions(TqzExprEnvironment* environment);

using TRegisterExprFunctionsHook = std::function<void(TqzExprEnvironment*)>;
void SetRegisterExprFunctionsHook(const TRegisterExprFunctionsHook& hook);

// Built-in functions that the evaluator computes in line when their parameters already have
// the expected type; any other case takes the function's own path, with its checks.
enum class TInlineFunction { None, If, Abs };
TInlineFunction InlineFunctionOf(const TRPNFunction& function);
