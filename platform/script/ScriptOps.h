#pragma once

// The node classes of compiled scripts. Each node knows its static type, so it reads and
// writes cells without tags or conversions; conversions are nodes of their own.

#include "ScriptCurrency.h"
#include "ScriptNodes.h"

#include "core/qzStringUtils.h"

#include <QObject>

#include <algorithm>
#include <cmath>
#include <limits>

[[noreturn]] void RaiseScriptError(const QString& className, const QString& message);
[[noreturn]] void RaiseRangeError();
[[noreturn]] void RaiseOutOfMemory();
[[noreturn]] void RaiseNilObject();
void ClearOutValue(TValue& v, const TScriptType* type);

// Evaluates e into a fresh or reused cell with assignment semantics.
inline void EvalInto(TExpr* e, TFrame& fr, TValue& dst) {
    switch (e->cat) {
    case TCat::Ord:
        dst.i = e->EvalInt(fr);
        break;
    case TCat::Float:
        dst.d = e->EvalFloat(fr);
        break;
    case TCat::Str:
        dst.s = e->EvalStr(fr);
        break;
    case TCat::Box:
        e->Eval(fr, dst);
        break;
    case TCat::ValueBox: {
        TValue t;
        e->Eval(fr, t);
        AssignValue(dst, t, e->type);
        break;
    }
    case TCat::None: {
        TValue t;
        e->Eval(fr, t);
        break;
    }
    }
}

// --- Constants and variables -----------------------------------------------------------------

struct TConstNode : TExpr {
    TValue value;
    qint64 EvalInt(TFrame&) override { return value.i; }
    double EvalFloat(TFrame&) override { return value.d; }
    QString EvalStr(TFrame&) override { return value.s; }
    void Eval(TFrame&, TValue& out) override {
        out.i = value.i;
        out.s = value.s;
        out.box = value.box;
    }
    bool IsConst() const override { return true; }
};

struct TLocalLoc {
    static TValue* Cell(TFrame& fr, int slot) { return &fr.locals[slot]; }
};
struct TGlobalLoc {
    static TValue* Cell(TFrame& fr, int slot) { return &fr.ctx->globals[size_t(slot)]; }
};
struct THostLoc {
    static TValue* Cell(TFrame& fr, int slot) { return &fr.ctx->hostVars[slot]; }
};
struct TRefLoc {
    static TValue* Cell(TFrame& fr, int slot) { return fr.locals[slot].ref; }
};

// A local or parameter of an enclosing routine, reached through the nested routines' frames.
struct TOuterVarNode : TExpr {
    int slot = 0;
    int hops = 1;
    bool byRef = false;
    TValue* Cell(TFrame& fr) const {
        TFrame* f = &fr;
        for (int k = 0; k < hops; ++k)
            f = f->outer;
        return byRef ? f->locals[slot].ref : &f->locals[slot];
    }
    qint64 EvalInt(TFrame& fr) override { return Cell(fr)->i; }
    double EvalFloat(TFrame& fr) override { return Cell(fr)->d; }
    QString EvalStr(TFrame& fr) override { return Cell(fr)->s; }
    void Eval(TFrame& fr, TValue& out) override {
        const TValue* c = Cell(fr);
        out.i = c->i;
        out.s = c->s;
        out.box = c->box;
    }
    TValue* Ref(TFrame& fr) override { return Cell(fr); }
    bool IsLValue() const override { return true; }
};

template <class Loc> struct TVarNode : TExpr {
    int slot = 0;
    qint64 EvalInt(TFrame& fr) override { return Loc::Cell(fr, slot)->i; }
    double EvalFloat(TFrame& fr) override { return Loc::Cell(fr, slot)->d; }
    QString EvalStr(TFrame& fr) override { return Loc::Cell(fr, slot)->s; }
    void Eval(TFrame& fr, TValue& out) override {
        const TValue* c = Loc::Cell(fr, slot);
        out.i = c->i;
        out.s = c->s;
        out.box = c->box;
    }
    TValue* Ref(TFrame& fr) override { return Loc::Cell(fr, slot); }
    bool IsLValue() const override { return true; }
};

// Reads a cell through an addressable base expression (fields, elements).
struct TCellExpr : TExpr {
    virtual TValue* CellOf(TFrame& fr, TValue& temp) = 0;
    virtual TValue* CellHeld(TFrame& fr, std::vector<TBoxRef>& hold) = 0;
    qint64 EvalInt(TFrame& fr) override {
        TValue t;
        return CellOf(fr, t)->i;
    }
    double EvalFloat(TFrame& fr) override {
        TValue t;
        return CellOf(fr, t)->d;
    }
    QString EvalStr(TFrame& fr) override {
        TValue t;
        return CellOf(fr, t)->s;
    }
    void Eval(TFrame& fr, TValue& out) override {
        TValue t;
        const TValue* c = CellOf(fr, t);
        out.i = c->i;
        out.s = c->s;
        out.box = c->box;
    }
    TValue* Ref(TFrame& fr) override;
    TValue* RefHeld(TFrame& fr, std::vector<TBoxRef>& hold) override;
    bool IsLValue() const override { return lvalue; }
    bool lvalue = false;
};

struct TFieldNode : TCellExpr {
    TExpr* base = nullptr;
    int index = 0;
    TValue* Cell(TFrame& fr, TValue& temp, std::vector<TBoxRef>* hold) {
        TValue* b = !base->IsLValue() ? (base->Eval(fr, temp), &temp)
                    : hold            ? base->RefHeld(fr, *hold)
                                      : base->Ref(fr);
        auto* rec = static_cast<TRecordBox*>(b->box.Get());
        if (!rec)
            RaiseNilObject();
        if (hold)
            hold->push_back(b->box);
        // A record fetched by value into temp must outlive this call: keep it alive in temp.
        return &rec->fields[size_t(index)];
    }
    TValue* CellOf(TFrame& fr, TValue& temp) override { return Cell(fr, temp, nullptr); }
    TValue* CellHeld(TFrame& fr, std::vector<TBoxRef>& hold) override {
        TValue unused;
        return Cell(fr, unused, &hold);
    }
};

struct TIndexNode : TCellExpr {
    TExpr* base = nullptr;
    TExpr* index = nullptr;
    bool zeroBased = false; // open arrays count from 0 whatever the bounds of the array passed
    TValue* Cell(TFrame& fr, TValue& temp, std::vector<TBoxRef>* hold) {
        // The index first: a call in it may resize or free the array the base names.
        const qint64 k = index->EvalInt(fr);
        TValue* b = !base->IsLValue() ? (base->Eval(fr, temp), &temp)
                    : hold            ? base->RefHeld(fr, *hold)
                                      : base->Ref(fr);
        auto* arr = static_cast<TArrayBox*>(b->box.Get());
        if (!arr)
            RaiseRangeError();
        const qint64 at = zeroBased ? k : k - arr->low;
        if (at < 0 || at >= qint64(arr->items.size()))
            RaiseRangeError();
        if (hold)
            hold->push_back(b->box);
        return &arr->items[size_t(at)];
    }
    TValue* CellOf(TFrame& fr, TValue& temp) override { return Cell(fr, temp, nullptr); }
    TValue* CellHeld(TFrame& fr, std::vector<TBoxRef>& hold) override {
        TValue unused;
        return Cell(fr, unused, &hold);
    }
};

// s[i] of a string: a Char.
struct TStrIndexNode : TIntExpr {
    TExpr* base = nullptr;
    TExpr* index = nullptr;
    qint64 EvalInt(TFrame& fr) override {
        const QString s = base->EvalStr(fr);
        const qint64 k = index->EvalInt(fr);
        if (k < 1 || k > s.size())
            RaiseRangeError();
        return s.at(k - 1).unicode();
    }
};

// --- Conversions ---------------------------------------------------------------------------

struct TIntToFloat : TFloatExpr {
    TExpr* src = nullptr;
    bool isUnsigned = false; // UInt64
    double EvalFloat(TFrame& fr) override {
        const qint64 v = src->EvalInt(fr);
        return isUnsigned ? double(quint64(v)) : double(v);
    }
};
struct TIntToCurr : TIntExpr {
    TExpr* src = nullptr;
    bool isUnsigned = false; // UInt64
    qint64 EvalInt(TFrame& fr) override {
        const qint64 v = src->EvalInt(fr);
        return isUnsigned ? CurrFromUInt(quint64(v)) : CurrFromInt(v);
    }
};
struct TFloatToCurr : TIntExpr {
    TExpr* src = nullptr;
    qint64 EvalInt(TFrame& fr) override { return CurrFromDouble(src->EvalFloat(fr)); }
};
struct TCurrToFloat : TFloatExpr {
    TExpr* src = nullptr;
    double EvalFloat(TFrame& fr) override { return CurrToDouble(src->EvalInt(fr)); }
};
// Assignment to a "string[N]": the first N characters.
struct TStrLeft : TStrExpr {
    TExpr* src = nullptr;
    qsizetype count = 0;
    QString EvalStr(TFrame& fr) override { return src->EvalStr(fr).left(count); }
};
struct TCharToStr : TStrExpr {
    TExpr* src = nullptr;
    QString EvalStr(TFrame& fr) override { return QString(QChar(char16_t(src->EvalInt(fr)))); }
};
// Same cell, another static type (ordinal casts, class casts, integer width).
struct TRetype : TExpr {
    TExpr* src = nullptr;
    qint64 EvalInt(TFrame& fr) override { return TruncateOrdinal(src->EvalInt(fr), type); }
    double EvalFloat(TFrame& fr) override {
        const double d = src->EvalFloat(fr);
        return type->floatKind == TFloatKind::Single ? double(float(d)) : d;
    }
    QString EvalStr(TFrame& fr) override { return src->EvalStr(fr); }
    void Eval(TFrame& fr, TValue& out) override { src->Eval(fr, out); }
};
struct TStaticToDynArray : TExpr {
    TExpr* src = nullptr;
    void Eval(TFrame& fr, TValue& out) override {
        TValue t;
        src->Eval(fr, t);
        auto* copy = static_cast<TArrayBox*>(t.box.Get()->Clone());
        copy->low = 0;
        copy->isStatic = false;
        out.box = TBoxRef(copy);
    }
};
struct TToVariant : TExpr {
    TExpr* src = nullptr;
    void Eval(TFrame& fr, TValue& out) override {
        TValue t;
        EvalInto(src, fr, t);
        SetValueVariant(out, ValueToVariant(t, src->type));
    }
};
struct TFromVariant : TExpr {
    TExpr* src = nullptr;
    void Convert(TFrame& fr, TValue& out) {
        TValue t;
        src->Eval(fr, t);
        VariantToValue(ValueVariant(t), out, type);
    }
    qint64 EvalInt(TFrame& fr) override {
        TValue t;
        Convert(fr, t);
        return t.i;
    }
    double EvalFloat(TFrame& fr) override {
        TValue t;
        Convert(fr, t);
        return t.d;
    }
    QString EvalStr(TFrame& fr) override {
        TValue t;
        Convert(fr, t);
        return t.s;
    }
    void Eval(TFrame& fr, TValue& out) override { Convert(fr, out); }
};

// --- Operators ------------------------------------------------------------------------------

enum class TOp : quint8 {
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    And,
    Or,
    Xor,
    Shl,
    Shr,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    In,
};

inline qint64 CutToWidth(quint64 r, TIntWidth w) {
    switch (w) {
    case TIntWidth::S32:
        return qint32(quint32(r));
    case TIntWidth::U32:
        return qint64(quint32(r));
    default:
        return qint64(r);
    }
}

constexpr bool IsComparison(TOp op) {
    return op == TOp::Eq || op == TOp::Ne || op == TOp::Lt || op == TOp::Gt || op == TOp::Le ||
           op == TOp::Ge;
}

// A comparison operator on two values of one type.
template <TOp Op, class T> constexpr bool CompareBy(T x, T y) {
    if constexpr (Op == TOp::Eq)
        return x == y;
    else if constexpr (Op == TOp::Ne)
        return x != y;
    else if constexpr (Op == TOp::Lt)
        return x < y;
    else if constexpr (Op == TOp::Gt)
        return x > y;
    else if constexpr (Op == TOp::Le)
        return x <= y;
    else
        return x >= y;
}

[[noreturn]] void RaiseDivByZero();

template <TOp Op, TIntWidth W = TIntWidth::S64> struct TIntBin : TIntExpr {
    TExpr* a = nullptr;
    TExpr* b = nullptr;
    static constexpr bool Narrow = W == TIntWidth::S32 || W == TIntWidth::U32;
    static qint64 Apply(qint64 x, qint64 y) {
        if constexpr (Op == TOp::Add)
            return CutToWidth(quint64(x) + quint64(y), W);
        else if constexpr (Op == TOp::Sub)
            return CutToWidth(quint64(x) - quint64(y), W);
        else if constexpr (Op == TOp::Mul)
            return CutToWidth(quint64(x) * quint64(y), W);
        else if constexpr (Op == TOp::IntDiv) {
            if (y == 0)
                RaiseDivByZero();
            if constexpr (W == TIntWidth::U64)
                return qint64(quint64(x) / quint64(y));
            if (y == -1)
                return CutToWidth(0 - quint64(x), W);
            return CutToWidth(quint64(x / y), W);
        } else if constexpr (Op == TOp::Mod) {
            if (y == 0)
                RaiseDivByZero();
            if constexpr (W == TIntWidth::U64)
                return qint64(quint64(x) % quint64(y));
            if (y == -1)
                return 0;
            return x % y;
        } else if constexpr (Op == TOp::And)
            return x & y;
        else if constexpr (Op == TOp::Or)
            return x | y;
        else if constexpr (Op == TOp::Xor)
            return CutToWidth(quint64(x ^ y), W);
        // Shift counts are taken modulo the width, as the processor does.
        else if constexpr (Op == TOp::Shl)
            return Narrow ? CutToWidth(quint64(quint32(x) << (y & 31)), W)
                          : qint64(quint64(x) << (y & 63));
        else if constexpr (Op == TOp::Shr)
            return Narrow ? CutToWidth(quint64(quint32(x) >> (y & 31)), W)
                          : qint64(quint64(x) >> (y & 63));
        else if constexpr (IsComparison(Op) && W == TIntWidth::U64)
            return CompareBy<Op>(quint64(x), quint64(y));
        else if constexpr (IsComparison(Op))
            return CompareBy<Op>(x, y);
        else
            return 0;
    }
    qint64 EvalInt(TFrame& fr) override {
        const qint64 x = a->EvalInt(fr);
        const qint64 y = b->EvalInt(fr);
        return Apply(x, y);
    }
};

// The common shapes "x op 1" and "local op 1" without the virtual reads of the operands.
template <TOp Op, TIntWidth W> struct TIntBinK : TIntExpr {
    TExpr* a = nullptr;
    qint64 k = 0;
    qint64 EvalInt(TFrame& fr) override { return TIntBin<Op, W>::Apply(a->EvalInt(fr), k); }
};
template <TOp Op, TIntWidth W> struct TIntBinLocalK : TIntExpr {
    int slot = 0;
    qint64 k = 0;
    qint64 EvalInt(TFrame& fr) override { return TIntBin<Op, W>::Apply(fr.locals[slot].i, k); }
};

// Currency sums and products on the ten-thousandths; comparisons are integer comparisons.
template <TOp Op> struct TCurrBin : TIntExpr {
    TExpr* a = nullptr;
    TExpr* b = nullptr;
    qint64 EvalInt(TFrame& fr) override {
        const qint64 x = a->EvalInt(fr);
        const qint64 y = b->EvalInt(fr);
        if constexpr (Op == TOp::Add)
            return CurrAdd(x, y);
        else if constexpr (Op == TOp::Sub)
            return CurrSub(x, y);
        else
            return CurrMul(x, y);
    }
};
template <TOp Op> struct TCurrBinLocalK : TIntExpr {
    int slot = 0;
    qint64 k = 0;
    qint64 EvalInt(TFrame& fr) override {
        const qint64 x = fr.locals[slot].i;
        if constexpr (Op == TOp::Add)
            return CurrAdd(x, k);
        else if constexpr (Op == TOp::Sub)
            return CurrSub(x, k);
        else
            return CurrMul(x, k);
    }
};
// A currency times a whole number: exact, without scaling the whole number first.
struct TCurrMulInt : TIntExpr {
    TExpr* curr = nullptr;
    TExpr* whole = nullptr;
    qint64 EvalInt(TFrame& fr) override {
        const qint64 x = curr->EvalInt(fr);
        return CurrMulInt(x, whole->EvalInt(fr));
    }
};
struct TNegCurr : TIntExpr {
    TExpr* a = nullptr;
    qint64 EvalInt(TFrame& fr) override { return CurrNeg(a->EvalInt(fr)); }
};
struct TAbsCurr : TIntExpr {
    TExpr* a = nullptr;
    qint64 EvalInt(TFrame& fr) override {
        const qint64 v = a->EvalInt(fr);
        return v < 0 ? CurrNeg(v) : v;
    }
};

// Integer sum of two locals: the hottest shape of loops, without two virtual reads.
struct TAddLocals : TIntExpr {
    int sa = 0, sb = 0;
    qint64 EvalInt(TFrame& fr) override {
        return qint64(quint64(fr.locals[sa].i) + quint64(fr.locals[sb].i));
    }
};

template <TOp Op> struct TFloatBin : TFloatExpr {
    TExpr* a = nullptr;
    TExpr* b = nullptr;
    double EvalFloat(TFrame& fr) override {
        const double x = a->EvalFloat(fr);
        const double y = b->EvalFloat(fr);
        if constexpr (Op == TOp::Add)
            return x + y;
        else if constexpr (Op == TOp::Sub)
            return x - y;
        else if constexpr (Op == TOp::Mul)
            return x * y;
        else {
            if (y == 0)
                RaiseScriptError(QStringLiteral("EZeroDivide"),
                                 QStringLiteral("Floating point division by zero"));
            return x / y;
        }
    }
};

template <TOp Op> struct TFloatCmp : TIntExpr {
    TExpr* a = nullptr;
    TExpr* b = nullptr;
    qint64 EvalInt(TFrame& fr) override {
        const double x = a->EvalFloat(fr);
        const double y = b->EvalFloat(fr);
        return CompareBy<Op>(x, y);
    }
};

template <TOp Op> struct TStrCmp : TIntExpr {
    TExpr* a = nullptr;
    TExpr* b = nullptr;
    qint64 EvalInt(TFrame& fr) override {
        const int c = QString::compare(a->EvalStr(fr), b->EvalStr(fr), Qt::CaseSensitive);
        return CompareBy<Op>(c, 0);
    }
};

struct TConcat : TStrExpr {
    std::vector<TExpr*> parts; // a + b + c in one node
    QString EvalStr(TFrame& fr) override {
        QString r = parts[0]->EvalStr(fr);
        for (size_t k = 1; k < parts.size(); ++k) {
            const QString part = parts[k]->EvalStr(fr);
            // A runaway join fails at the text limit instead of taking the host's memory.
            CheckTextLength(qint64(r.size()) + part.size());
            r += part;
        }
        return r;
    }
};

struct TNegInt : TIntExpr {
    TExpr* a = nullptr;
    TIntWidth width = TIntWidth::S64;
    qint64 EvalInt(TFrame& fr) override { return CutToWidth(0 - quint64(a->EvalInt(fr)), width); }
};
struct TNegFloat : TFloatExpr {
    TExpr* a = nullptr;
    double EvalFloat(TFrame& fr) override { return -a->EvalFloat(fr); }
};
struct TNotBool : TIntExpr {
    TExpr* a = nullptr;
    qint64 EvalInt(TFrame& fr) override { return a->EvalInt(fr) == 0; }
};
struct TNotInt : TIntExpr {
    TExpr* a = nullptr;
    qint64 EvalInt(TFrame& fr) override { return TruncateOrdinal(~a->EvalInt(fr), type); }
};
struct TAndThen : TIntExpr {
    TExpr* a = nullptr;
    TExpr* b = nullptr;
    qint64 EvalInt(TFrame& fr) override { return a->EvalInt(fr) != 0 && b->EvalInt(fr) != 0; }
};
struct TOrElse : TIntExpr {
    TExpr* a = nullptr;
    TExpr* b = nullptr;
    qint64 EvalInt(TFrame& fr) override { return a->EvalInt(fr) != 0 || b->EvalInt(fr) != 0; }
};

// Variants: the class library's variant arithmetic and comparison.
Variant VariantBinary(TOp op, const Variant& a, const Variant& b);
Variant VariantNegate(const Variant& a);
Variant VariantNot(const Variant& a);

struct TVarBin : TExpr {
    TOp op = TOp::Add;
    TExpr* a = nullptr;
    TExpr* b = nullptr;
    void Eval(TFrame& fr, TValue& out) override {
        TValue x, y;
        a->Eval(fr, x);
        b->Eval(fr, y);
        SetValueVariant(out, VariantBinary(op, ValueVariant(x), ValueVariant(y)));
    }
};
struct TVarCmp : TIntExpr {
    TOp op = TOp::Eq;
    TExpr* a = nullptr;
    TExpr* b = nullptr;
    qint64 EvalInt(TFrame& fr) override {
        TValue x, y;
        a->Eval(fr, x);
        b->Eval(fr, y);
        return VariantBinary(op, ValueVariant(x), ValueVariant(y)).ToBool();
    }
};
struct TVarUnary : TExpr {
    bool negate = true;
    TExpr* a = nullptr;
    void Eval(TFrame& fr, TValue& out) override {
        TValue x;
        a->Eval(fr, x);
        SetValueVariant(out, negate ? VariantNegate(ValueVariant(x)) : VariantNot(ValueVariant(x)));
    }
};

struct TObjCmp : TIntExpr {
    bool equal = true;
    TExpr* a = nullptr;
    TExpr* b = nullptr;
    qint64 EvalInt(TFrame& fr) override {
        TValue x, y;
        a->Eval(fr, x);
        b->Eval(fr, y);
        return (ValueObject(x) == ValueObject(y)) == equal;
    }
};

struct TArrayNilCmp : TIntExpr {
    bool equal = true;
    TExpr* a = nullptr;
    qint64 EvalInt(TFrame& fr) override {
        TValue x;
        a->Eval(fr, x);
        const auto* arr = static_cast<const TArrayBox*>(x.box.Get());
        return (!arr || arr->items.empty()) == equal;
    }
};

// Sets of up to 64 members are bit masks; wider ones are TWideSet texts.
struct TSetCtor : TExpr {
    std::vector<std::pair<TExpr*, TExpr*>> ranges; // second null for single members
    bool allConst = true;                          // every member a constant
    qint64 EvalInt(TFrame& fr) override {
        quint64 m = 0;
        for (auto& [lo, hi] : ranges) {
            qint64 a = lo->EvalInt(fr);
            qint64 b = hi ? hi->EvalInt(fr) : a;
            for (qint64 k = std::max<qint64>(a, 0); k <= b && k < 64; ++k)
                m |= quint64(1) << k;
        }
        return qint64(m);
    }
    QString EvalStr(TFrame& fr) override {
        TWideSet m;
        for (auto& [lo, hi] : ranges) {
            qint64 a = lo->EvalInt(fr);
            qint64 b = hi ? hi->EvalInt(fr) : a;
            for (qint64 k = std::max<qint64>(a, 0); k <= b && k < 256; ++k)
                m.Set(k, true);
        }
        return m.ToString();
    }
    void Eval(TFrame& fr, TValue& out) override {
        if (cat == TCat::Str)
            out.s = EvalStr(fr);
        else
            out.i = EvalInt(fr);
    }
};
// A set of up to 64 members where a wider one is wanted, and back (members above 63 go).
struct TSetWiden : TStrExpr {
    TExpr* src = nullptr;
    QString EvalStr(TFrame& fr) override {
        TWideSet m;
        m.w[0] = quint64(src->EvalInt(fr));
        return m.ToString();
    }
};
struct TSetNarrow : TIntExpr {
    TExpr* src = nullptr;
    qint64 EvalInt(TFrame& fr) override { return qint64(TWideSet::From(src->EvalStr(fr)).w[0]); }
};
struct TSetBin : TExpr {
    TOp op = TOp::Add;
    TExpr* a = nullptr;
    TExpr* b = nullptr;
    bool wide = false; // the operands are wide sets
    QString EvalStr(TFrame& fr) override {
        const TWideSet x = TWideSet::From(a->EvalStr(fr)), y = TWideSet::From(b->EvalStr(fr));
        TWideSet r;
        for (int k = 0; k < 4; ++k)
            r.w[k] = op == TOp::Add   ? x.w[k] | y.w[k]
                     : op == TOp::Sub ? x.w[k] & ~y.w[k]
                                      : x.w[k] & y.w[k];
        return r.ToString();
    }
    void Eval(TFrame& fr, TValue& out) override {
        if (cat == TCat::Str)
            out.s = EvalStr(fr);
        else
            out.i = EvalInt(fr);
    }
    qint64 EvalInt(TFrame& fr) override {
        if (wide) { // only comparisons give an ordinal from wide sets
            const TWideSet x = TWideSet::From(a->EvalStr(fr)), y = TWideSet::From(b->EvalStr(fr));
            bool eq = true, le = true, ge = true;
            for (int k = 0; k < 4; ++k) {
                eq = eq && x.w[k] == y.w[k];
                le = le && (x.w[k] & ~y.w[k]) == 0;
                ge = ge && (y.w[k] & ~x.w[k]) == 0;
            }
            switch (op) {
            case TOp::Eq:
                return eq;
            case TOp::Ne:
                return !eq;
            case TOp::Le:
                return le;
            case TOp::Ge:
                return ge;
            default:
                return 0;
            }
        }
        const quint64 x = quint64(a->EvalInt(fr)), y = quint64(b->EvalInt(fr));
        switch (op) {
        case TOp::Add:
            return qint64(x | y);
        case TOp::Sub:
            return qint64(x & ~y);
        case TOp::Mul:
            return qint64(x & y);
        case TOp::Eq:
            return x == y;
        case TOp::Ne:
            return x != y;
        case TOp::Le:
            return (x & ~y) == 0;
        case TOp::Ge:
            return (y & ~x) == 0;
        default:
            return 0;
        }
    }
};
struct TInSet : TIntExpr {
    TExpr* a = nullptr;
    TExpr* set = nullptr;
    bool wide = false;
    qint64 EvalInt(TFrame& fr) override {
        const qint64 k = a->EvalInt(fr);
        if (wide)
            return TWideSet::From(set->EvalStr(fr)).Has(k);
        return k >= 0 && k < 64 && ((quint64(set->EvalInt(fr)) >> k) & 1);
    }
};
// "c in ['a'..'z', '_']": ranges of any ordinal, without a mask.
struct TInRanges : TIntExpr {
    TExpr* a = nullptr;
    std::vector<std::pair<TExpr*, TExpr*>> ranges;
    qint64 EvalInt(TFrame& fr) override {
        const qint64 k = a->EvalInt(fr);
        for (auto& [lo, hi] : ranges) {
            const qint64 x = lo->EvalInt(fr);
            if (hi ? (k >= x && k <= hi->EvalInt(fr)) : k == x)
                return 1;
        }
        return 0;
    }
};

// [a, b, c] as an open array or dynamic array argument.
struct TArrayCtor : TExpr {
    std::vector<TExpr*> items;
    TScriptType* elemType = nullptr;
    void Eval(TFrame& fr, TValue& out) override {
        auto* arr = new TArrayBox;
        arr->items.resize(items.size());
        for (size_t k = 0; k < items.size(); ++k)
            EvalInto(items[k], fr, arr->items[k]);
        out.box = TBoxRef(arr);
    }
};

// Copy(A, Index, Count) of an array: a new dynamic array of the elements asked for that exist.
struct TArrayCopy : TExpr {
    TExpr* src = nullptr;
    TExpr* index = nullptr; // null: from the first
    TExpr* count = nullptr; // null: to the last
    void Eval(TFrame& fr, TValue& out) override {
        TValue t;
        src->Eval(fr, t);
        qint64 from = index ? index->EvalInt(fr) : 0;
        qint64 n = count ? count->EvalInt(fr) : std::numeric_limits<qint64>::max();
        auto* a = static_cast<TArrayBox*>(t.box.Get());
        const qint64 size = a ? qint64(a->items.size()) : 0;
        from = std::clamp<qint64>(from, 0, size);
        n = std::clamp<qint64>(n, 0, size - from);
        if (n == 0) {
            out.box.Reset();
            return;
        }
        auto* r = new TArrayBox;
        TBoxRef keep(r);
        r->items.resize(size_t(n));
        for (qint64 k = 0; k < n; ++k)
            AssignValue(r->items[size_t(k)], a->items[size_t(from + k)], type->elem);
        out.box = std::move(keep);
    }
};
// Concat(A, B, ...) and A + B of dynamic arrays: a new array of all their elements in turn.
struct TArrayConcat : TExpr {
    std::vector<TExpr*> parts;
    void Eval(TFrame& fr, TValue& out) override {
        std::vector<TValue> held(parts.size());
        qint64 total = 0;
        for (size_t k = 0; k < parts.size(); ++k) {
            parts[k]->Eval(fr, held[k]);
            if (auto* a = static_cast<TArrayBox*>(held[k].box.Get()))
                total += qint64(a->items.size());
        }
        if (total > MaxElements)
            RaiseOutOfMemory();
        if (total == 0) {
            out.box.Reset();
            return;
        }
        auto* r = new TArrayBox;
        TBoxRef keep(r);
        r->items.resize(size_t(total));
        size_t at = 0;
        for (const TValue& h : held)
            if (auto* a = static_cast<TArrayBox*>(h.box.Get()))
                for (const TValue& item : a->items)
                    AssignValue(r->items[at++], item, type->elem);
        out.box = std::move(keep);
    }
};

// A value open array parameter: a copy of the array passed, counted from 0.
struct TOpenArrayCopy : TExpr {
    TExpr* src = nullptr;
    void Eval(TFrame& fr, TValue& out) override {
        TValue t;
        src->Eval(fr, t);
        auto* from = static_cast<TArrayBox*>(t.box.Get());
        if (!from) {
            out.box.Reset();
            return;
        }
        auto* copy = static_cast<TArrayBox*>(from->Clone());
        copy->low = 0;
        copy->isStatic = false;
        out.box = TBoxRef(copy);
    }
};

struct TIsNode : TIntExpr {
    TExpr* obj = nullptr;
    TScriptClass* cls = nullptr;
    qint64 EvalInt(TFrame& fr) override;
};
struct TAsNode : TExpr {
    TExpr* obj = nullptr;
    TScriptClass* cls = nullptr;
    void Eval(TFrame& fr, TValue& out) override;
};

// --- Calls ----------------------------------------------------------------------------------

// Calls produce a whole value whatever kind of result the caller asks for; Derived::Call
// fills it.
template <class Derived> struct TCallingExpr : TExpr {
    qint64 EvalInt(TFrame& fr) override {
        TValue r;
        static_cast<Derived*>(this)->Call(fr, r);
        return r.i;
    }
    double EvalFloat(TFrame& fr) override {
        TValue r;
        static_cast<Derived*>(this)->Call(fr, r);
        return r.d;
    }
    QString EvalStr(TFrame& fr) override {
        TValue r;
        static_cast<Derived*>(this)->Call(fr, r);
        return std::move(r.s);
    }
    void Eval(TFrame& fr, TValue& out) override { static_cast<Derived*>(this)->Call(fr, out); }
};

struct TCallProcNode : TCallingExpr<TCallProcNode> {
    TScriptProc* proc = nullptr;
    std::vector<TExpr*> args;
    int linkHops = -1; // nested routines: how many frames up the caller finds the callee's outer
    void Call(TFrame& fr, TValue& result);
    qint64 EvalInt(TFrame& fr) override;
    template <class F> void Invoke(TFrame& fr, F&& take);
    qint8 byValue = -1; // every parameter is a value parameter (-1: not looked at yet)
};

// Native routines, methods, constructors and property reads share one calling sequence.
struct TNativeCallNode : TCallingExpr<TNativeCallNode> {
    enum Kind : quint8 { Function, Method, Constructor, PropGet };
    Kind kind = Function;
    TScriptRoutine* routine = nullptr;
    TScriptProperty* prop = nullptr;
    TScriptClass* cls = nullptr; // constructors
    TExpr* self = nullptr;
    bool nilSelfIsNoOp = false; // Free on nil does nothing
    std::vector<TExpr*> args;
    void Call(TFrame& fr, TValue& result);
};

// Reads or writes a property of an object: bound accessors, else the Q_PROPERTY.
void ReadProperty(TScriptEngine& engine, QObject* self, TScriptProperty* prop, TValue** args,
                  TValue& result);
void WriteProperty(TScriptEngine& engine, QObject* self, TScriptProperty* prop, TValue** args,
                   TValue& value);

// --- Statements ------------------------------------------------------------------------------

struct TBlock : TStmt {
    std::vector<TStmt*> stmts;
    TBlock() { hookable = false; }
    TFlow Exec(TFrame& fr) override {
        for (TStmt* s : stmts)
            if (TFlow f = RunStmt(s, fr))
                return f;
        return flNormal;
    }
};

struct TExprStmt : TStmt {
    TExpr* expr = nullptr;
    TFlow Exec(TFrame& fr) override {
        TValue t;
        expr->Eval(fr, t);
        return flNormal;
    }
};

struct TAssignOrd : TStmt {
    TExpr* target = nullptr;
    TExpr* src = nullptr;
    TScriptType* type = nullptr;
    TFlow Exec(TFrame& fr) override {
        const qint64 v = TruncateOrdinal(src->EvalInt(fr), type);
        target->Ref(fr)->i = v;
        return flNormal;
    }
};
struct TAssignLocalInt64 : TStmt {
    int slot = 0;
    TExpr* src = nullptr;
    TFlow Exec(TFrame& fr) override {
        fr.locals[slot].i = src->EvalInt(fr);
        return flNormal;
    }
};
// "s := s + i" and "c := c + 0.01" on locals: the accumulator of loops, in one step.
struct TAddToLocal : TStmt {
    int slot = 0;
    int other = 0; // the added local, or -1 for the constant
    qint64 k = 0;
    bool currency = false;
    TFlow Exec(TFrame& fr) override {
        qint64& x = fr.locals[slot].i;
        const qint64 y = other >= 0 ? fr.locals[other].i : k;
        x = currency ? CurrAdd(x, y) : qint64(quint64(x) + quint64(y));
        return flNormal;
    }
};
struct TAssignLocalInt32 : TStmt {
    int slot = 0;
    TExpr* src = nullptr;
    TFlow Exec(TFrame& fr) override {
        fr.locals[slot].i = qint32(src->EvalInt(fr));
        return flNormal;
    }
};
struct TAssignFloat : TStmt {
    TExpr* target = nullptr;
    TExpr* src = nullptr;
    bool single = false;
    TFlow Exec(TFrame& fr) override {
        double v = src->EvalFloat(fr);
        if (single)
            v = double(float(v));
        target->Ref(fr)->d = v;
        return flNormal;
    }
};
struct TAssignStr : TStmt {
    TExpr* target = nullptr;
    TExpr* src = nullptr;
    TFlow Exec(TFrame& fr) override {
        QString v = src->EvalStr(fr);
        target->Ref(fr)->s = std::move(v);
        return flNormal;
    }
};
// s := s + x + y: appends in place instead of copying s.
struct TAppendStr : TStmt {
    TExpr* target = nullptr;
    std::vector<TExpr*> parts;
    TFlow Exec(TFrame& fr) override {
        QString v;
        if (parts.size() == 1) {
            v = parts[0]->EvalStr(fr);
        } else {
            for (TExpr* p : parts)
                v += p->EvalStr(fr);
        }
        QString& s = target->Ref(fr)->s;
        // A runaway append fails at the text limit instead of taking the host's memory.
        CheckTextLength(qint64(s.size()) + v.size());
        s += v;
        return flNormal;
    }
};
struct TAssignBox : TStmt {
    TExpr* target = nullptr;
    TExpr* src = nullptr;
    TFlow Exec(TFrame& fr) override {
        TValue t;
        src->Eval(fr, t);
        AssignValue(*target->Ref(fr), t, target->type);
        return flNormal;
    }
};
struct TPropSetStmt : TStmt {
    TExpr* self = nullptr;
    TScriptProperty* prop = nullptr;
    std::vector<TExpr*> args;
    TExpr* value = nullptr;
    TFlow Exec(TFrame& fr) override;
};
struct TStrCharSet : TStmt {
    TExpr* target = nullptr;
    TExpr* index = nullptr;
    TExpr* ch = nullptr;
    TFlow Exec(TFrame& fr) override {
        const qint64 k = index->EvalInt(fr);
        const qint64 c = ch->EvalInt(fr);
        QString& s = target->Ref(fr)->s;
        if (k < 1 || k > s.size())
            RaiseRangeError();
        s[k - 1] = QChar(char16_t(c));
        return flNormal;
    }
};

// "local op constant", the most common condition, read without a call.
struct TLocalTest {
    int slot = -1; // -1: none
    TOp op = TOp::Eq;
    qint64 k = 0;
    bool Eval(const TFrame& fr) const {
        const qint64 x = fr.locals[slot].i;
        switch (op) {
        case TOp::Eq:
            return x == k;
        case TOp::Ne:
            return x != k;
        case TOp::Lt:
            return x < k;
        case TOp::Gt:
            return x > k;
        case TOp::Le:
            return x <= k;
        default:
            return x >= k;
        }
    }
};

struct TIfStmt : TStmt {
    TExpr* cond = nullptr;
    TStmt* then = nullptr;
    TStmt* otherwise = nullptr;
    TLocalTest test; // cond in a simpler form, when it has one
    TFlow Exec(TFrame& fr) override {
        if (test.slot >= 0 ? test.Eval(fr) : cond->EvalInt(fr) != 0)
            return then ? RunStmt(then, fr) : flNormal;
        return otherwise ? RunStmt(otherwise, fr) : flNormal;
    }
};
struct TWhileStmt : TStmt {
    TExpr* cond = nullptr;
    TStmt* body = nullptr;
    TFlow Exec(TFrame& fr) override {
        while (cond->EvalInt(fr)) {
            if (body) {
                const TFlow f = RunStmt(body, fr);
                if (f == flBreak)
                    break;
                if (f == flExit)
                    return f;
            }
            BackEdge(fr);
        }
        return flNormal;
    }
};
struct TRepeatStmt : TStmt {
    TExpr* cond = nullptr;
    TBlock* body = nullptr;
    TFlow Exec(TFrame& fr) override {
        do {
            const TFlow f = body->Exec(fr);
            if (f == flBreak)
                break;
            if (f == flExit)
                return f;
            BackEdge(fr);
        } while (!cond->EvalInt(fr));
        return flNormal;
    }
};
struct TForStmt : TStmt {
    TExpr* var = nullptr;
    TExpr* from = nullptr;
    TExpr* to = nullptr;
    TStmt* body = nullptr;
    bool down = false;
    bool isUnsigned = false; // a UInt64 counter: its bounds compare unsigned
    int localSlot = -1;      // the loop variable is a plain local
    TFlow Exec(TFrame& fr) override {
        const qint64 a = from->EvalInt(fr);
        const qint64 b = to->EvalInt(fr);
        if (isUnsigned ? (down ? quint64(a) < quint64(b) : quint64(a) > quint64(b))
                       : (down ? a < b : a > b))
            return flNormal;
        // The counter steps unsigned: a UInt64 loop may cross 2^63, and the bound ends it
        // before it could wrap.
        if (localSlot >= 0 && !down && body) { // the usual loop, with its tests hoisted
            TValue* cell = &fr.locals[localSlot];
            for (quint64 k = quint64(a);; ++k) {
                cell->i = qint64(k);
                const TFlow f = RunStmt(body, fr);
                if (f == flBreak)
                    break;
                if (f == flExit)
                    return f;
                if (k == quint64(b))
                    break;
                BackEdge(fr);
            }
            return flNormal;
        }
        TValue* cell = localSlot >= 0 ? &fr.locals[localSlot] : var->Ref(fr);
        for (quint64 k = quint64(a);; down ? --k : ++k) {
            cell->i = qint64(k);
            if (body) {
                const TFlow f = RunStmt(body, fr);
                if (f == flBreak)
                    break;
                if (f == flExit)
                    return f;
            }
            if (k == quint64(b))
                break;
            BackEdge(fr);
            if (localSlot < 0)
                cell = var->Ref(fr);
        }
        return flNormal;
    }
};
struct TCaseStmt : TStmt {
    struct Branch {
        std::vector<std::pair<TValue, TValue>> ranges; // constants; strings compare by text
        std::vector<bool> isRange;
        TStmt* stmt = nullptr;
    };
    TExpr* selector = nullptr;
    bool isString = false;
    std::vector<Branch> branches;
    TStmt* otherwise = nullptr;
    TFlow Exec(TFrame& fr) override {
        if (isString) {
            const QString s = selector->EvalStr(fr);
            for (Branch& b : branches)
                for (size_t k = 0; k < b.ranges.size(); ++k) {
                    const auto& [lo, hi] = b.ranges[k];
                    if (b.isRange[k] ? (s >= lo.s && s <= hi.s) : s == lo.s)
                        return b.stmt ? RunStmt(b.stmt, fr) : flNormal;
                }
        } else {
            const qint64 v = selector->EvalInt(fr);
            for (Branch& b : branches)
                for (size_t k = 0; k < b.ranges.size(); ++k) {
                    const auto& [lo, hi] = b.ranges[k];
                    if (b.isRange[k] ? (v >= lo.i && v <= hi.i) : v == lo.i)
                        return b.stmt ? RunStmt(b.stmt, fr) : flNormal;
                }
        }
        return otherwise ? RunStmt(otherwise, fr) : flNormal;
    }
};
struct TFlowStmt : TStmt {
    TFlow flow = flBreak;
    TFlow Exec(TFrame&) override { return flow; }
};
struct TExitStmt : TStmt {
    TStmt* assignResult = nullptr;
    TFlow Exec(TFrame& fr) override {
        if (assignResult)
            assignResult->Exec(fr);
        return flExit;
    }
};
struct TTryExcept : TStmt {
    struct Handler {
        TScriptClass* cls = nullptr;
        int varSlot = -1; // local slot of "E", or -1
        bool global = false;
        TStmt* stmt = nullptr;
    };
    TBlock* body = nullptr;
    TBlock* except = nullptr; // a plain "except ... end"
    std::vector<Handler> handlers;
    TStmt* otherwise = nullptr;
    TTryExcept() { hookable = false; }
    TFlow Exec(TFrame& fr) override;
};
struct TTryFinally : TStmt {
    TBlock* body = nullptr;
    TBlock* fin = nullptr;
    TTryFinally() { hookable = false; }
    TFlow Exec(TFrame& fr) override {
        TFlow f;
        try {
            f = body->Exec(fr);
        } catch (...) {
            fin->Exec(fr);
            throw;
        }
        const TFlow g = fin->Exec(fr);
        return g != flNormal ? g : f;
    }
};
struct TRaiseStmt : TStmt {
    TExpr* obj = nullptr; // null: raise the exception being handled again
    TFlow Exec(TFrame& fr) override;
};
struct TWithStmt : TStmt {
    TExpr* src = nullptr;
    int slot = 0;
    bool byRef = false;   // records: the slot refers to the record's cell
    bool isValue = false; // records without a cell of their own: the slot holds a copy
    TStmt* body = nullptr;
    TFlow Exec(TFrame& fr) override {
        std::vector<TBoxRef> hold; // the record's array or record stays alive for the body
        if (byRef) {
            fr.locals[slot].ref = src->RefHeld(fr, hold);
        } else if (isValue) {
            EvalInto(src, fr, fr.locals[slot]);
        } else {
            src->Eval(fr, fr.locals[slot]);
            if (!ValueObject(fr.locals[slot]))
                RaiseNilObject();
        }
        return body ? RunStmt(body, fr) : flNormal;
    }
};
struct TIncDec : TStmt {
    TExpr* target = nullptr;
    TExpr* amount = nullptr; // null: 1
    bool dec = false;
    TFlow Exec(TFrame& fr) override {
        const qint64 n = amount ? amount->EvalInt(fr) : 1;
        TValue* c = target->Ref(fr);
        c->i = TruncateOrdinal(dec ? qint64(quint64(c->i) - quint64(n))
                                   : qint64(quint64(c->i) + quint64(n)),
                               target->type);
        return flNormal;
    }
};
struct TSetLengthStmt : TStmt {
    TExpr* target = nullptr;
    TExpr* length = nullptr;
    TFlow Exec(TFrame& fr) override;
};
struct TIncludeStmt : TStmt {
    TExpr* target = nullptr;
    TExpr* member = nullptr;
    bool exclude = false;
    bool wide = false;
    TFlow Exec(TFrame& fr) override {
        const qint64 k = member->EvalInt(fr);
        TValue* c = target->Ref(fr);
        if (wide) {
            TWideSet m = TWideSet::From(c->s);
            m.Set(k, !exclude);
            c->s = m.ToString();
            return flNormal;
        }
        if (k >= 0 && k < 64)
            c->i = exclude ? qint64(quint64(c->i) & ~(quint64(1) << k))
                           : qint64(quint64(c->i) | (quint64(1) << k));
        return flNormal;
    }
};
// Script-side "Free" and FreeAndNil: ends an object the script created.
struct TFreeStmt : TStmt {
    TExpr* target = nullptr;
    bool clearVar = false;
    TFlow Exec(TFrame& fr) override;
};

// Magic routines evaluated as expressions.
struct TLengthNode : TIntExpr {
    TExpr* a = nullptr;
    bool isString = true;
    qint64 EvalInt(TFrame& fr) override {
        if (isString)
            return a->EvalStr(fr).size();
        TValue t;
        a->Eval(fr, t);
        auto* arr = static_cast<TArrayBox*>(t.box.Get());
        return arr ? qint64(arr->items.size()) : 0;
    }
};
struct THighNode : TIntExpr { // dynamic arrays and strings
    TExpr* a = nullptr;
    bool isString = false;
    qint64 EvalInt(TFrame& fr) override {
        if (isString)
            return a->EvalStr(fr).size();
        TValue t;
        a->Eval(fr, t);
        auto* arr = static_cast<TArrayBox*>(t.box.Get());
        return arr ? qint64(arr->items.size()) - 1 : -1;
    }
};
struct TAssignedNode : TIntExpr {
    TExpr* a = nullptr;
    qint64 EvalInt(TFrame& fr) override {
        TValue t;
        a->Eval(fr, t);
        return ValueObject(t) != nullptr;
    }
};
struct TAbsInt : TIntExpr {
    TExpr* a = nullptr;
    bool isUnsigned = false;
    qint64 EvalInt(TFrame& fr) override {
        const qint64 v = a->EvalInt(fr);
        if (isUnsigned || v >= 0)
            return v;
        return TruncateOrdinal(qint64(0 - quint64(v)), type); // Abs(Low(...)) wraps to itself
    }
};
struct TAbsFloat : TFloatExpr {
    TExpr* a = nullptr;
    double EvalFloat(TFrame& fr) override { return std::fabs(a->EvalFloat(fr)); }
};
struct TSuccPred : TIntExpr {
    TExpr* a = nullptr;
    qint64 delta = 1;
    const TScriptType* wrapType = nullptr; // integers wrap at their own width
    qint64 EvalInt(TFrame& fr) override {
        const qint64 v = qint64(quint64(a->EvalInt(fr)) + quint64(delta));
        return wrapType ? TruncateOrdinal(v, wrapType) : v; // Succ(High(Int64)) wraps
    }
};
