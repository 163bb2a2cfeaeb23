#pragma once

// What the compiler's source files share and nothing else uses.

#include "ScriptLexer.h"

namespace ScriptCompilerInternal {

// Operator codes used while parsing (symbols and keywords folded into one space).
enum : int {
    opAdd = '+',
    opSub = '-',
    opMul = '*',
    opSlash = '/',
    opEq = '=',
    opLt = '<',
    opGt = '>',
    opNe = symNE,
    opLe = symLE,
    opGe = symGE,
    opDiv = 1000,
    opMod,
    opAnd,
    opOr,
    opXor,
    opShl,
    opShr,
    opIn,
};

// Keeps the nesting count that Guard checks right on every way out of a parse routine.
struct TNestGuard {
    int& n;
    explicit TNestGuard(int& c) : n(c) { ++n; }
    ~TNestGuard() { --n; }
};

} // namespace ScriptCompilerInternal
