#pragma once

// Arithmetic, logic and comparison on variants: the one set of rules that the expression
// evaluator, the Case action and the script engine share.
//
// In short (the tests hold the full table):
// - Null on either side gives Null for arithmetic and logic; in comparisons Null equals only
//   Null and is less than every other value.
// - Empty counts as the zero of the other side (0, '' or False); Empty with Empty is 0.
// - Boolean is -1 (True) or 0 in arithmetic; two Booleans stay Boolean in and/or/xor/not.
// - Whole numbers stay whole (Integer, widened to Int64 and then Double on overflow); a Double
//   makes the result Double; Currency with whole numbers stays Currency; "/" is always real.
// - Dates: date +/- number and number + date give a date, date - date gives days (Double).
// - Texts: text + text joins; a text with a number, date or Boolean is read as that kind
//   (failure: "Could not convert variant of type (String) into type (...)").

#include "Variant.h"
#include "qzExceptions.h"

OF_DECLARE_EXCEPTION(EInvalidOp, Exception)
OF_DECLARE_EXCEPTION(EIntOverflow, Exception)

enum class TVarOp : quint8 {
    Add,
    Subtract,
    Multiply,
    Divide,    // real division
    IntDivide, // whole-number division, truncated towards zero
    Modulus,   // remainder of IntDivide, sign of the dividend
    And,
    Or,
    Xor,
    CmpEQ,
    CmpNE,
    CmpLT,
    CmpLE,
    CmpGT,
    CmpGE,
};

Variant VarBinaryOp(TVarOp op, const Variant& left, const Variant& right);
Variant VarNegate(const Variant& value);
Variant VarNot(const Variant& value);

// Comparison with the rules above: -1, 0 or 1 (Null is less than anything else, Null equals
// Null). Raises the conversion error when a text cannot be read as the other side's kind.
int VarCompareValues(const Variant& left, const Variant& right);
bool VarSameValue(const Variant& left, const Variant& right);

inline Variant VarAdd(const Variant& l, const Variant& r) {
    return VarBinaryOp(TVarOp::Add, l, r);
}
inline Variant VarSub(const Variant& l, const Variant& r) {
    return VarBinaryOp(TVarOp::Subtract, l, r);
}
inline Variant VarMul(const Variant& l, const Variant& r) {
    return VarBinaryOp(TVarOp::Multiply, l, r);
}
inline Variant VarDiv(const Variant& l, const Variant& r) {
    return VarBinaryOp(TVarOp::Divide, l, r);
}
