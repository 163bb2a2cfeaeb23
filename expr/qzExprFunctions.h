#pragma once

// The built-in functions of the expression language (IF, DATE, COPY, FORMAT, SUM, ...).

#include <functional>

class TqzExprEnvironment;

// Registers the 42 built-in functions into the environment, then calls the registration
// hook when one is set (a host adds functions of its own there).
void RegisterExprFunctions(TqzExprEnvironment* environment);

using TRegisterExprFunctionsHook = std::function<void(TqzExprEnvironment*)>;
void SetRegisterExprFunctionsHook(const TRegisterExprFunctionsHook& hook);
