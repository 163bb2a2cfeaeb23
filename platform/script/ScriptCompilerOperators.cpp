// The types of operands: compatibility, conversions, integer widths, currency operands and
// the binary operators.

#include "ScriptCompiler.h"
#include "ScriptCompilerInternal.h"
#include "ScriptOps.h"

using namespace ScriptCompilerInternal;

// --- Types of operands -----------------------------------------------------------------------

bool TScriptCompiler::Compatible(const TScriptType* a, const TScriptType* b) const {
    // Tells whether two types agree in kind, whatever their size or range: integers match one
    // another, and so do reals. Records, static arrays and classes match here just as the very
    // same type. Inheritance is left to Coerce.
    if (a == b)
        return true;
    if (!a || !b || a->kind != b->kind)
        return false;
    switch (a->kind) {
    case TTypeKind::Integer:
    case TTypeKind::Boolean:
    case TTypeKind::Char:
    case TTypeKind::String:
    case TTypeKind::Float:
    case TTypeKind::Currency:
    case TTypeKind::Variant:
        return true;
    case TTypeKind::Enum:
        return a->members == b->members;
    case TTypeKind::Set:
        // An empty literal has no element type and so goes with every set.
        return !a->elem || !b->elem || Compatible(a->elem, b->elem);
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray:
        return Compatible(a->elem, b->elem);
    default:
        return false;
    }
}

TExpr* TScriptCompiler::Coerce(TExpr* e, TScriptType* to, const TToken& at) {
    TScriptType* from = e->type;
    // Converts e to the wanted type or ends in an error. When no conversion is needed, e itself
    // comes back and may keep its own type, so callers must not count on the result having exactly
    // the type they asked for.
    if (from == to)
        return e;
    // A constant outside a subrange is refused at compile time; values computed at run time
    // are not checked, as with range checks off.
    if (to->subrange && e->IsConst() && from->IsOrdinal() && Compatible(from, to)) {
        // For a subrange 1..10 the constant 11 is refused, while 10 passes and goes on to the
        // ordinary conversion below.
        const qint64 v = EvalConst(e).i;
        if (v < to->OrdLow() || v > to->OrdHigh())
            Error(at, QStringLiteral("Constant expression violates subrange bounds"));
    }
    if (from->kind == TTypeKind::Void)
        Error(at, QStringLiteral("Procedure has no value"));
    // Shared by the targets that accept a variant. It is not folded, because whether the value can
    // be converted shows when the script runs.
    auto fromVariant = [&]() -> TExpr* {
        auto* n = New<TFromVariant>(at);
        n->src = e;
        n->SetType(to);
        return n;
    };
    // Mismatch does not return, which is why cases can end in it without a break.
    switch (to->kind) {
    case TTypeKind::Integer:
        if (from->kind == TTypeKind::Integer) {
            // No node is needed when the target holds the value unchanged, as from Integer to
            // Int64. Going from Int64 to Integer, or between Integer and Cardinal, takes a
            // TRetype. A 64-bit target accepts integers of either sign without one.
            if (to->bits >= from->bits && (to->bits == 64 || to->isSigned == from->isSigned))
                return e;
            auto* n = New<TRetype>(at);
            n->src = e;
            n->SetType(to);
            return e->IsConst() ? Fold(n) : n;
        }
        if (from->kind == TTypeKind::Variant)
            return fromVariant();
        Mismatch(at, to, from);
    case TTypeKind::Float:
        if (from->kind == TTypeKind::Integer) {
            auto* n = New<TIntToFloat>(at);
            n->src = e;
            // A UInt64 from 9223372036854775808 upwards has its top bit set and would become a
            // negative real if it were read as signed.
            n->isUnsigned = from->IsUnsigned64();
            n->SetType(to);
            return e->IsConst() ? Fold(n) : n;
        }
        if (from->kind == TTypeKind::Currency) {
            auto* n = New<TCurrToFloat>(at);
            n->src = e;
            // The node yields the standard real type. A Single target needs a second pass through
            // Coerce, which then takes the step from real to real below.
            n->SetType(T(TTypeKind::Float));
            TExpr* r = e->IsConst() ? Fold(n) : n;
            return to->floatKind == TFloatKind::Single ? Coerce(r, to, at) : r;
        }
        if (from->kind == TTypeKind::Float) {
            // Reals other than Single need no node. The step to Single stays a node even for a
            // constant.
            if (to->floatKind != TFloatKind::Single)
                return e;
            auto* n = New<TRetype>(at);
            n->src = e;
            n->SetType(to);
            return n;
        }
        if (from->kind == TTypeKind::Variant)
            return fromVariant();
        Mismatch(at, to, from);
    case TTypeKind::Currency:
        if (from->kind == TTypeKind::Integer) {
            auto* n = New<TIntToCurr>(at);
            n->src = e;
            n->isUnsigned = from->IsUnsigned64();
            n->SetType(to);
            return e->IsConst() ? Fold(n) : n;
        }
        if (from->kind == TTypeKind::Float) {
            qint64 exact;
            // Tried first, so that 1.25 becomes the constant 12500, counted in ten-thousandths.
            // Constants with more decimals and reals computed at run time go on to the steps
            // below.
            if (ExactCurrencyConst(e, exact)) {
                TValue v;
                v.i = exact;
                return MakeConst(at, to, v);
            }
            auto* n = New<TFloatToCurr>(at);
            n->src = e;
            n->SetType(to);
            if (auto* k = dynamic_cast<TConstNode*>(e); k && !k->value.s.isEmpty()) {
                // A literal with more decimals: read from its text, rounded half to even.
                TValue v;
                // If the text can not be read as a currency, the fold below takes the value from
                // the double.
                if (TryTextToCurr(k->value.s, v.i, QLatin1Char('.')))
                    return MakeConst(at, to, v);
            }
            return e->IsConst() ? Fold(n) : n;
        }
        if (from->kind == TTypeKind::Variant)
            return fromVariant();
        Mismatch(at, to, from);
    case TTypeKind::String:
        if (from->kind == TTypeKind::String)
            return e;
        if (from->kind == TTypeKind::Char) {
            auto* n = New<TCharToStr>(at);
            n->src = e;
            n->SetType(to);
            return e->IsConst() ? Fold(n) : n;
        }
        if (from->kind == TTypeKind::Variant)
            return fromVariant();
        Mismatch(at, to, from);
    case TTypeKind::Char:
        // A String is not narrowed to a Char, whatever its length. One-character literals do not
        // need it, since ParseFactor already gives them the type Char.
        if (from->kind == TTypeKind::Char)
            return e;
        if (from->kind == TTypeKind::Variant)
            return fromVariant();
        Mismatch(at, to, from);
    case TTypeKind::Boolean:
        if (from->kind == TTypeKind::Boolean)
            return e;
        if (from->kind == TTypeKind::Variant)
            return fromVariant();
        Mismatch(at, to, from);
    case TTypeKind::Enum:
        if (Compatible(from, to))
            return e;
        if (from->kind == TTypeKind::Variant)
            return fromVariant();
        Mismatch(at, to, from);
    case TTypeKind::Set:
        if (from->kind == TTypeKind::Set && Compatible(from, to)) {
            // A literal is not tied to a form yet, so it is retyped in place and needs no widening
            // or narrowing node. This changes the caller's own node.
            if (auto* ctor = dynamic_cast<TSetCtor*>(e)) {
                ctor->SetType(to);
                return e;
            }
            // Sets come in two forms, told apart by IsWideSet, and code made for one form can not
            // take the other. A set that changes form gets a conversion node, and one that keeps
            // it passes unchanged.
            if (from->IsWideSet() && !to->IsWideSet()) {
                auto* n = New<TSetNarrow>(at);
                n->src = e;
                n->SetType(to);
                return n;
            }
            if (!from->IsWideSet() && to->IsWideSet()) {
                auto* n = New<TSetWiden>(at);
                n->src = e;
                n->SetType(to);
                return n;
            }
            return e;
        }
        Mismatch(at, to, from);
    case TTypeKind::Variant: {
        // These kinds are refused as variants. Other values are wrapped in a TToVariant, dynamic
        // and open arrays included. The wrapping is not folded, so a constant converted to a
        // Variant is no longer a TConstNode.
        if (from->kind == TTypeKind::Class || from->kind == TTypeKind::Record ||
            from->kind == TTypeKind::StaticArray || from->kind == TTypeKind::Set ||
            from->kind == TTypeKind::Nil)
            Mismatch(at, to, from);
        TExpr* src = e;
        if (auto* ctor = dynamic_cast<TSetCtor*>(e)) {
            (void)ctor;
            Mismatch(at, to, from);
        }
        if (from->kind == TTypeKind::DynArray || from->kind == TTypeKind::OpenArray) {
            // An array as a variant array.
        }
        auto* n = New<TToVariant>(at);
        n->src = src;
        n->SetType(to);
        return n;
    }
    case TTypeKind::Class:
        // The constant nil is retyped to the target class. An object of a descendant class passes
        // without a node.
        if (from->kind == TTypeKind::Nil) {
            auto* n = New<TRetype>(at);
            n->src = e;
            n->SetType(to);
            return n;
        }
        if (from->kind == TTypeKind::Class && from->cls->InheritsFrom(to->cls))
            return e;
        Mismatch(at, to, from);
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray:
        // Brackets meet an array target here, and their items are converted one by one: [1, 2] for
        // an array of reals becomes two folded real constants, and [] an array without items.
        if (auto* ctor = dynamic_cast<TSetCtor*>(e)) {
            auto* n = New<TArrayCtor>(at);
            for (auto& [lo, hi] : ctor->ranges) {
                if (hi)
                    Error(at, QStringLiteral("Ranges are not allowed in an array constructor"));
                TToken it{TTok::Eof, 0, lo->line, lo->col, 0, 0, {}, {}};
                // Checked ahead of the item's own conversion, which would refuse an object too,
                // but with a general message about types.
                if (to->elem->kind == TTypeKind::Variant && ClassOfType(lo->type))
                    Error(it, QStringLiteral("Objects can not be passed in an array of const"));
                n->items.push_back(Coerce(lo, to->elem, it));
            }
            n->elemType = to->elem;
            n->SetType(to);
            return n;
        }
        // A static array (an array constant) given to a dynamic array is copied into one
        // counted from 0, so that writing the dynamic array leaves the constant alone.
        if (from->kind == TTypeKind::StaticArray && to->kind == TTypeKind::DynArray &&
            Compatible(from->elem, to->elem)) {
            auto* n = New<TStaticToDynArray>(at);
            n->src = e;
            n->SetType(to);
            return n;
        }
        // A static array gets through here just for an open array target, as the dynamic one was
        // served above. It is passed without a copy, and ParsePostfix marks the indexes inside the
        // routine as counted from 0.
        if ((from->kind == TTypeKind::DynArray || from->kind == TTypeKind::OpenArray ||
             from->kind == TTypeKind::StaticArray) &&
            Compatible(from->elem, to->elem))
            return e;
        if (from->kind == TTypeKind::Nil && to->kind == TTypeKind::DynArray) {
            // For a dynamic array, nil is the empty array. Open arrays do not accept nil.
            TValue v;
            return MakeConst(at, to, v);
        }
        // A variant array gives its items; any other value fails when the script runs.
        if (from->kind == TTypeKind::Variant)
            return fromVariant();
        Mismatch(at, to, from);
    case TTypeKind::Record:
    case TTypeKind::StaticArray:
    default:
        Mismatch(at, to, from);
    }
}

// --- Integer widths and currency operands ----------------------------------------------------

// The type an integer expression computes in: a subrange in that of its bounds.
TScriptType* TScriptCompiler::EffectiveIntType(TExpr* e) {
    TScriptType* t = e->type;
    // A type whose low lies above its high has no bounds to go by and is used as it is. Otherwise
    // the bounds choose: 0..100 computes as Integer, 0..3000000000 as Cardinal and -1..3000000000
    // as Int64. The signed test comes first, so small positive ranges stay signed.
    if (t->kind != TTypeKind::Integer || t->low > t->high)
        return t;
    if (t->low >= std::numeric_limits<qint32>::min() &&
        t->high <= std::numeric_limits<qint32>::max())
        return m_engine.FindType(QStringLiteral("Integer"));
    if (t->low >= 0 && t->high <= std::numeric_limits<quint32>::max())
        return m_engine.FindType(QStringLiteral("Cardinal"));
    return m_engine.FindType(QStringLiteral("Int64"));
}

// A whole-number literal's type: Integer when it fits, else Int64.
TScriptType* TScriptCompiler::IntLiteralType(qint64 v) {
    return m_engine.FindType(v >= std::numeric_limits<qint32>::min() &&
                                     v <= std::numeric_limits<qint32>::max()
                                 ? QStringLiteral("Integer")
                                 : QStringLiteral("Int64"));
}

TIntWidth TScriptCompiler::WidthOf(const TScriptType* t) {
    // Nodes compute in 32 or 64 bits, so narrower types are given the 32-bit width of their own
    // signedness.
    if (t->bits == 64)
        return t->isSigned ? TIntWidth::S64 : TIntWidth::U64;
    return t->isSigned ? TIntWidth::S32 : TIntWidth::U32;
}

// The result type of + - * div mod and or xor on two integers: in 32 bits (Integer, or
// Cardinal when both are unsigned) unless a Cardinal meets a signed type (Int64) or either is
// 64 bits wide (Int64, UInt64 when either is unsigned). A constant takes the other side's
// type when its value fits there.
TScriptType* TScriptCompiler::IntResultType(TExpr* a, TExpr* b) {
    TScriptType* ta = EffectiveIntType(a);
    TScriptType* tb = EffectiveIntType(b);
    // Lets a constant follow the variable beside it. For a Cardinal c, c + 1 stays Cardinal, as 1
    // lies within its range. The value -1 does not fit, so that constant stays an Integer and the
    // result becomes Int64. Next to a type below 32 bits a constant keeps its own type.
    auto adapt = [](TExpr* c, TScriptType* ct, TScriptType* other) {
        auto* k = dynamic_cast<TConstNode*>(c);
        if (!k || ct->IsUnsigned64() || other->bits < 32)
            return ct;
        const qint64 v = k->value.i;
        const bool fits =
            other->IsUnsigned64() ? v >= 0 : v >= other->OrdLow() && v <= other->OrdHigh();
        return fits ? other : ct;
    };
    // Two constants do not adapt to each other. For them intArith takes the type from the folded
    // value, unless the result is a UInt64.
    if (!a->IsConst() || !b->IsConst()) {
        if (a->IsConst())
            ta = adapt(a, ta, tb);
        else if (b->IsConst())
            tb = adapt(b, tb, ta);
    }
    auto type = [this](const char* name) { return m_engine.FindType(QString::fromLatin1(name)); };
    if (ta->bits == 64 || tb->bits == 64)
        return ta->IsUnsigned64() || tb->IsUnsigned64() ? type("UInt64") : type("Int64");
    const bool cardA = ta->bits == 32 && !ta->isSigned;
    const bool cardB = tb->bits == 32 && !tb->isSigned;
    // When a is the Cardinal, the sign of b decides, otherwise that of a. Cardinal with a 16-bit
    // unsigned type stays Cardinal, while Cardinal with Integer moves to Int64, which holds the
    // values of both.
    if (cardA || cardB)
        return (cardA ? !tb->isSigned : !ta->isSigned) ? type("Cardinal") : type("Int64");
    // Types below 32 bits also end here, so 200 + 100 from two 8-bit variables is computed as 300
    // and does not wrap.
    return type("Integer");
}

// A shift keeps the left operand's width: Integer for the types up to 32 bits that are not
// Cardinal.
TScriptType* TScriptCompiler::ShiftResultType(TExpr* a) {
    // The right operand has no say: an Integer shifted by an Int64 count stays an Integer.
    TScriptType* t = EffectiveIntType(a);
    if (t->bits == 64)
        return t->isSigned ? m_engine.FindType(QStringLiteral("Int64"))
                           : m_engine.FindType(QStringLiteral("UInt64"));
    if (t->bits == 32 && !t->isSigned)
        return m_engine.FindType(QStringLiteral("Cardinal"));
    return m_engine.FindType(QStringLiteral("Integer"));
}

// A comparison of a local with a constant as a test without a call.
TLocalTest TScriptCompiler::LocalTestOf(TExpr* cond) {
    // Looks for the node MakeBinary builds when a plain local is compared with a constant, and
    // copies its slot, operator and constant. The operator is a template argument, so each of the
    // six comparisons needs its own cast, and at most one succeeds. UInt64 comparisons have
    // another width and are not recognised. Without a match t comes back as constructed.
    TLocalTest t;
    auto take = [&](auto tag) {
        constexpr TOp O = decltype(tag)::value;
        if (auto* n = dynamic_cast<TIntBinLocalK<O, TIntWidth::S64>*>(cond)) {
            t.slot = n->slot;
            t.op = O;
            t.k = n->k;
        }
    };
    take(std::integral_constant<TOp, TOp::Eq>());
    take(std::integral_constant<TOp, TOp::Ne>());
    take(std::integral_constant<TOp, TOp::Lt>());
    take(std::integral_constant<TOp, TOp::Gt>());
    take(std::integral_constant<TOp, TOp::Le>());
    take(std::integral_constant<TOp, TOp::Ge>());
    return t;
}

// The ten-thousandths of a real constant when it has no more than four decimals.
bool TScriptCompiler::ExactCurrencyConst(TExpr* e, qint64& value) {
    auto* k = dynamic_cast<TConstNode*>(e);
    if (!k || e->type->kind != TTypeKind::Float)
        return false;
    // A conversion that throws counts as not exact, so the caller falls back to its other ways and
    // the script sees no error from this attempt.
    try {
        // The literal's text when there is one: a double has fewer digits than a currency.
        if (k->value.s.isEmpty() || !TryTextToCurr(k->value.s, value, QLatin1Char('.')))
            value = CurrFromDouble(k->value.d);
    } catch (const Exception&) {
        return false;
    }
    // The way back is the test: 1.25 gives 12500 and then 1.25 again, while 0.00001 gives 0, which
    // differs. As value may be written even when the answer is false, callers must use it just
    // after true.
    return CurrToDouble(value) == k->value.d;
}

bool TScriptCompiler::CurrencyOperand(TExpr* e) {
    // Integers qualify whatever their size. A real variable does not, even if it holds 1.25 at run
    // time, because the choice between currency and real arithmetic is made while compiling.
    qint64 unused;
    return e->type->kind == TTypeKind::Currency || e->type->kind == TTypeKind::Integer ||
           ExactCurrencyConst(e, unused);
}

// Chooses the node for an operator by the types of its operands. The order of the tests is part of
// the rule: joined arrays, in, variants, sets and currency come before the general operators and
// comparisons, and what matches nothing ends in Mismatch. The lambdas capture a and b by
// reference, so they see earlier conversions, while ta, tb and the flags keep describing the
// original operands.
TExpr* TScriptCompiler::MakeBinary(const TToken& at, int op, TExpr* a, TExpr* b) {
    TScriptType* ta = a->type;
    TScriptType* tb = b->type;
    const TTypeKind ka = ta->kind, kb = tb->kind;
    if (ka == TTypeKind::Void || kb == TTypeKind::Void)
        Error(at, QStringLiteral("Procedure has no value"));
    TScriptType* tBool = T(TTypeKind::Boolean);
    TScriptType* tInt = m_engine.FindType(QStringLiteral("Int64"));
    TScriptType* tFloat = T(TTypeKind::Float);
    // Determined before any conversion. When both operands are constant, done replaces the new
    // node with its value.
    const bool consts = a->IsConst() && b->IsConst();
    auto done = [&](TExpr* n) { return consts ? Fold(n) : n; };

    auto intBinAt = [&](auto tag, TScriptType* type, auto width) -> TExpr* {
        constexpr TOp O = decltype(tag)::value;
        constexpr TIntWidth W = decltype(width)::value;
        // Three shapes, the most specific first. For a plain local i, i + 1 puts slot and constant
        // into one node, and r.x + 1 keeps just the constant inside. Other pairs get two child
        // nodes, including 1 + i with the constant on the left, and two constants, which the
        // caller folds.
        if (auto* k = dynamic_cast<TConstNode*>(b); k && !a->IsConst()) {
            if (auto* local = dynamic_cast<TVarNode<TLocalLoc>*>(a)) {
                auto* n = New<TIntBinLocalK<O, W>>(at);
                n->slot = local->slot;
                n->k = k->value.i;
                n->SetType(type);
                return n;
            }
            auto* n = New<TIntBinK<O, W>>(at);
            n->a = a;
            n->k = k->value.i;
            n->SetType(type);
            return n;
        }
        using N = TIntBin<O, W>;
        auto* n = New<N>(at);
        n->a = a;
        n->b = b;
        n->SetType(type);
        return n;
    };
#define WIDTHTAG(w) std::integral_constant<TIntWidth, TIntWidth::w>()
    auto intBinW = [&](auto tag, TScriptType* type, TIntWidth w) -> TExpr* {
        // The width is a template argument of the nodes, so a width worked out while compiling the
        // script has to be mapped to one of four instantiations.
        switch (w) {
        case TIntWidth::U64:
            return intBinAt(tag, type, WIDTHTAG(U64));
        case TIntWidth::S32:
            return intBinAt(tag, type, WIDTHTAG(S32));
        case TIntWidth::U32:
            return intBinAt(tag, type, WIDTHTAG(U32));
        default:
            return intBinAt(tag, type, WIDTHTAG(S64));
        }
    };
#undef WIDTHTAG
    // Comparisons and Boolean xor: 64 bits hold every value; UInt64 compares unsigned.
    auto intBin = [&](auto tag, TScriptType* type) -> TExpr* {
        // Signed 64 bits give the right order even for an Integer of -1 against a Cardinal of
        // 4000000000, which no single 32-bit width could compare. Operands of other kinds, such as
        // currencies and characters, also take the signed form.
        const bool u64 =
            a->type->kind == TTypeKind::Integer && b->type->kind == TTypeKind::Integer &&
            (EffectiveIntType(a)->IsUnsigned64() || EffectiveIntType(b)->IsUnsigned64());
        return done(intBinW(tag, type, u64 ? TIntWidth::U64 : TIntWidth::S64));
    };
    // Integer arithmetic at the operands' width; constants fold in 64 bits and take the type
    // their value needs, as the compiler's constant expressions do.
    auto intArith = [&](auto tag, bool shift) -> TExpr* {
        TScriptType* rt = shift ? ShiftResultType(a) : IntResultType(a, b);
        if (consts) {
            // With constants, 2147483647 + 1 gives 2147483648 and the type Int64, whereas an
            // Integer variable plus 1 is computed in 32 bits. A UInt64 result keeps its type,
            // because IntLiteralType would read the value as signed.
            const bool u64 = rt->IsUnsigned64();
            TExpr* n = Fold(intBinW(tag, u64 ? rt : tInt, u64 ? TIntWidth::U64 : TIntWidth::S64));
            if (!u64)
                n->SetType(IntLiteralType(static_cast<TConstNode*>(n)->value.i));
            return n;
        }
        return intBinW(tag, rt, WidthOf(rt));
    };
    auto floatBin = [&](auto tag) -> TExpr* {
        using N = TFloatBin<decltype(tag)::value>;
        // Converting first lets integers and currencies take part: 7 / 2 becomes a division of two
        // reals and folds to 3.5.
        a = Coerce(a, tFloat, at);
        b = Coerce(b, tFloat, at);
        auto* n = New<N>(at);
        n->a = a;
        n->b = b;
        n->SetType(tFloat);
        return done(n);
    };
    auto floatCmp = [&](auto tag) -> TExpr* {
        using N = TFloatCmp<decltype(tag)::value>;
        a = Coerce(a, tFloat, at);
        b = Coerce(b, tFloat, at);
        auto* n = New<N>(at);
        n->a = a;
        n->b = b;
        n->SetType(tBool);
        return done(n);
    };
    auto strCmp = [&](auto tag) -> TExpr* {
        using N = TStrCmp<decltype(tag)::value>;
        // A Char operand becomes a String here, so that it can be compared with a longer text.
        a = Coerce(a, T(TTypeKind::String), at);
        b = Coerce(b, T(TTypeKind::String), at);
        auto* n = New<N>(at);
        n->a = a;
        n->b = b;
        n->SetType(tBool);
        return done(n);
    };
#define OPTAG(o) std::integral_constant<TOp, TOp::o>()
    const bool isCmp =
        op == '=' || op == opNe || op == '<' || op == '>' || op == opLe || op == opGe;

    // A + B of dynamic arrays (and array literals) joins them.
    if (op == '+' && (ka == TTypeKind::DynArray || kb == TTypeKind::DynArray))
        return MakeArrayConcat(at, {a, b}, ka == TTypeKind::DynArray ? ta : tb);

    if (op == opIn) {
        a = AsOrdinal(a);
        if (auto* ctor = dynamic_cast<TSetCtor*>(b)) {
            // A literal on the right is tested range by range and is not built as a set first. A
            // null upper bound stays null for a single value, and [] simply gives no ranges.
            auto* n = New<TInRanges>(at);
            n->a = a;
            // A subrange's value is looked for in ranges of its whole base type.
            TScriptType* rt = a->type->subrange && a->type->base ? a->type->base : a->type;
            // For x of the subrange 1..10, the test x in [0..20] is legal thanks to the base type.
            // Converted to the subrange itself, the constants 0 and 20 would be refused by Coerce.
            for (auto& [lo, hi] : ctor->ranges) {
                TToken it{TTok::Eof, 0, lo->line, lo->col, 0, 0, {}, {}};
                n->ranges.emplace_back(Coerce(lo, rt, it), hi ? Coerce(hi, rt, it) : nullptr);
            }
            n->SetType(tBool);
            return n;
        }
        if (kb != TTypeKind::Set)
            Error(at, QStringLiteral("Set type expected"));
        auto* n = New<TInSet>(at);
        n->a = a;
        n->set = b;
        // The form of the set is fixed here from its type, so no widening or narrowing node is
        // needed.
        n->wide = tb->IsWideSet();
        n->SetType(tBool);
        return n;
    }

    // Variants take the class library's variant operations.
    if ((ka == TTypeKind::Variant || kb == TTypeKind::Variant) && ka != TTypeKind::Class &&
        kb != TTypeKind::Class) {
        // One variant is enough to make both sides variants, so an Integer plus a Variant is a
        // variant addition. Coerce refuses operands that have no variant form, such as sets and
        // records.
        a = Coerce(a, T(TTypeKind::Variant), at);
        b = Coerce(b, T(TTypeKind::Variant), at);
        TOp vop;
        switch (op) {
        case '+':
            vop = TOp::Add;
            break;
        case '-':
            vop = TOp::Sub;
            break;
        case '*':
            vop = TOp::Mul;
            break;
        case '/':
            vop = TOp::Div;
            break;
        case opDiv:
            vop = TOp::IntDiv;
            break;
        case opMod:
            vop = TOp::Mod;
            break;
        case opAnd:
            vop = TOp::And;
            break;
        case opOr:
            vop = TOp::Or;
            break;
        case opXor:
            vop = TOp::Xor;
            break;
        case opShl:
            vop = TOp::Shl;
            break;
        case opShr:
            vop = TOp::Shr;
            break;
        case '=':
            vop = TOp::Eq;
            break;
        case opNe:
            vop = TOp::Ne;
            break;
        case '<':
            vop = TOp::Lt;
            break;
        case '>':
            vop = TOp::Gt;
            break;
        case opLe:
            vop = TOp::Le;
            break;
        default:
            // Only opGe can be left here: in has returned above, and the parse routines pass no
            // code beyond those listed.
            vop = TOp::Ge;
            break;
        }
        // A comparison gives a Boolean and so can serve as a condition, while the other operators
        // give a Variant again. Neither node is folded.
        if (isCmp) {
            auto* n = New<TVarCmp>(at);
            n->op = vop;
            n->a = a;
            n->b = b;
            n->SetType(tBool);
            return n;
        }
        auto* n = New<TVarBin>(at);
        n->op = vop;
        n->a = a;
        n->b = b;
        n->SetType(T(TTypeKind::Variant));
        return n;
    }

    const bool ints = ka == TTypeKind::Integer && kb == TTypeKind::Integer;
    const bool nums = ta->IsNumeric() && tb->IsNumeric();
    const bool bools = ka == TTypeKind::Boolean && kb == TTypeKind::Boolean;
    const bool strs = ta->IsStringLike() && tb->IsStringLike();
    const bool sets = ka == TTypeKind::Set && kb == TTypeKind::Set;
    const bool objs = (ka == TTypeKind::Class || ka == TTypeKind::Nil) &&
                      (kb == TTypeKind::Class || kb == TTypeKind::Nil);
    // Both sides must be of one kind here, and two enums must also be compatible, so values of
    // unrelated enums can not be compared.
    const bool ords = ta->IsOrdinal() && tb->IsOrdinal() &&
                      (ka == kb && (ka != TTypeKind::Enum || Compatible(ta, tb)));

    // The operators < and > are missing on purpose of the rule: sets are compared by =, <>, <= and
    // >=, and other operators run on to the Mismatch at the end.
    if (sets && (op == '+' || op == '-' || op == '*' || op == '=' || op == opNe || op == opLe ||
                 op == opGe)) {
        if (!Compatible(ta, tb))
            Mismatch(at, ta, tb);
        auto* n = New<TSetBin>(at);
        n->op = op == '+'    ? TOp::Add
                : op == '-'  ? TOp::Sub
                : op == '*'  ? TOp::Mul
                : op == '='  ? TOp::Eq
                : op == opNe ? TOp::Ne
                : op == opLe ? TOp::Le
                             : TOp::Ge;
        // An untyped literal takes the other side's set type.
        TScriptType* st = ta->elem ? ta : tb;
        // In s + [1, 2] the literal takes the type of s. With two literals or two other sets the
        // left type leads, unless it has no element type, as with [].
        if (dynamic_cast<TSetCtor*>(a) && !dynamic_cast<TSetCtor*>(b))
            st = tb;
        else if (dynamic_cast<TSetCtor*>(b) && !dynamic_cast<TSetCtor*>(a))
            st = ta;
        // Both sides in one form: a narrow set joins a wide one widened.
        if (ta->IsWideSet() != tb->IsWideSet() && !st->IsWideSet())
            st = ta->IsWideSet() ? ta : tb;
        // This retypes a literal in place or adds a widening node where one is needed, so that
        // wide below holds for both sides.
        a = Coerce(a, st, at);
        b = Coerce(b, st, at);
        n->a = a;
        n->b = b;
        n->wide = st->IsWideSet();
        n->SetType(isCmp || op == opLe || op == opGe ? tBool : st);
        return n;
    }

    // Currency with currency, whole numbers and real constants of four decimals at most is
    // computed on the ten-thousandths; with other reals, and in "/", as a real.
    if (nums && (ka == TTypeKind::Currency || kb == TTypeKind::Currency) && CurrencyOperand(a) &&
        CurrencyOperand(b) && (op == '+' || op == '-' || op == '*' || isCmp)) {
        TScriptType* tCurr = T(TTypeKind::Currency);
        // 1.5 * 3 multiplies 15000 by the plain 3 and gives 45000, which is 4.5. Scaled to 30000,
        // the whole number would call for a division by 10000 after the product.
        if (op == '*' && (ka == TTypeKind::Integer || kb == TTypeKind::Integer)) {
            auto* n = New<TCurrMulInt>(at);
            n->curr = Coerce(ka == TTypeKind::Integer ? b : a, tCurr, at);
            n->whole = Coerce(ka == TTypeKind::Integer ? a : b, tInt, at);
            n->SetType(tCurr);
            return done(n);
        }
        // A constant such as 0.1 becomes 1000 here, so decimal sums stay exact. As both sides now
        // have the same scale, comparisons can use the integer nodes: for a local c, c > 1.5
        // becomes a test of its slot against 15000.
        a = Coerce(a, tCurr, at);
        b = Coerce(b, tCurr, at);
        auto currBin = [&](auto tag) -> TExpr* {
            if (auto* k = dynamic_cast<TConstNode*>(b); k && !a->IsConst())
                if (auto* local = dynamic_cast<TVarNode<TLocalLoc>*>(a)) {
                    auto* n = New<TCurrBinLocalK<decltype(tag)::value>>(at);
                    n->slot = local->slot;
                    n->k = k->value.i;
                    n->SetType(tCurr);
                    return n;
                }
            auto* n = New<TCurrBin<decltype(tag)::value>>(at);
            n->a = a;
            n->b = b;
            n->SetType(tCurr);
            return done(n);
        };
        switch (op) {
        case '+':
            return currBin(OPTAG(Add));
        case '-':
            return currBin(OPTAG(Sub));
        case '*':
            return currBin(OPTAG(Mul));
        case '=':
            return intBin(OPTAG(Eq), tBool);
        case opNe:
            return intBin(OPTAG(Ne), tBool);
        case '<':
            return intBin(OPTAG(Lt), tBool);
        case '>':
            return intBin(OPTAG(Gt), tBool);
        case opLe:
            return intBin(OPTAG(Le), tBool);
        default:
            return intBin(OPTAG(Ge), tBool);
        }
    }

    switch (op) {
    case '+':
        if (strs) {
            a = Coerce(a, T(TTypeKind::String), at);
            b = Coerce(b, T(TTypeKind::String), at);
            // Literals are joined into the first one in place, so that a long run of them
            // folds in linear time and memory.
            if (consts && a->type->kind == TTypeKind::String && dynamic_cast<TConstNode*>(a)) {
                // The left node may be changed because MakeConst makes a new one for each use of a
                // constant. 'ab' + 'cd' + 'ef' extends the same node twice.
                static_cast<TConstNode*>(a)->value.s += EvalConst(b).s;
                return a;
            }
            // A concatenation on the left takes the new part itself, so s1 + s2 + s3 is one node
            // with three parts and not two nested ones. Chain notices this by n == a. Brackets on
            // the right, as in s1 + (s2 + s3), still nest.
            TConcat* n = dynamic_cast<TConcat*>(a);
            if (!n || a->IsConst()) {
                n = New<TConcat>(at);
                n->parts.push_back(a);
            }
            n->parts.push_back(b);
            n->SetType(T(TTypeKind::String));
            if (consts)
                return Fold(n);
            return n;
        }
        if (ints) {
            if (auto* la = dynamic_cast<TVarNode<TLocalLoc>*>(a))
                if (auto* lb = dynamic_cast<TVarNode<TLocalLoc>*>(b))
                    if (TScriptType* rt = IntResultType(a, b); WidthOf(rt) == TIntWidth::S64) {
                        // The sum of two plain locals computed as Int64 gets a node that holds
                        // both slots and no children. It is not given a width, so sums of other
                        // widths go on to intArith.
                        auto* n = New<TAddLocals>(at);
                        n->sa = la->slot;
                        n->sb = lb->slot;
                        n->SetType(rt);
                        return n;
                    }
            return intArith(OPTAG(Add), false);
        }
        if (nums)
            return floatBin(OPTAG(Add));
        break;
    case '-':
        if (ints)
            return intArith(OPTAG(Sub), false);
        if (nums)
            return floatBin(OPTAG(Sub));
        break;
    case '*':
        if (ints)
            return intArith(OPTAG(Mul), false);
        if (nums)
            return floatBin(OPTAG(Mul));
        break;
    case '/':
        // Whole numbers are divided as reals too. The operator for whole-number division is div,
        // which takes no reals.
        if (nums)
            return floatBin(OPTAG(Div));
        break;
    case opDiv:
        if (ints)
            return intArith(OPTAG(IntDiv), false);
        break;
    case opMod:
        if (ints)
            return intArith(OPTAG(Mod), false);
        break;
    case opShl:
        if (ints)
            return intArith(OPTAG(Shl), true);
        break;
    case opShr:
        if (ints)
            return intArith(OPTAG(Shr), true);
        break;
    case opAnd:
        // The operand types choose the meaning: Booleans get a logic node and integers are
        // combined bit by bit, so 6 and 3 folds to 2. A Boolean with an Integer matches neither
        // and ends as a mismatch.
        if (bools) {
            auto* n = New<TAndThen>(at);
            n->a = a;
            n->b = b;
            n->SetType(tBool);
            return done(n);
        }
        if (ints)
            return intArith(OPTAG(And), false);
        break;
    case opOr:
        if (bools) {
            auto* n = New<TOrElse>(at);
            n->a = a;
            n->b = b;
            n->SetType(tBool);
            return done(n);
        }
        if (ints)
            return intArith(OPTAG(Or), false);
        break;
    case opXor:
        if (bools)
            return intBin(OPTAG(Xor), tBool);
        if (ints)
            return intArith(OPTAG(Xor), false);
        break;
    default:
        break;
    }

    // Operators whose operands matched nothing above also come this way. They skip the block and
    // end in Mismatch.
    if (isCmp) {
        // Two integers are taken here, ahead of the test for numbers, because a double can not
        // tell 9007199254740993 from 9007199254740992.
        if (ords || (ka == TTypeKind::Char && kb == TTypeKind::Char)) {
            switch (op) {
            case '=':
                return intBin(OPTAG(Eq), tBool);
            case opNe:
                return intBin(OPTAG(Ne), tBool);
            case '<':
                return intBin(OPTAG(Lt), tBool);
            case '>':
                return intBin(OPTAG(Gt), tBool);
            case opLe:
                return intBin(OPTAG(Le), tBool);
            default:
                return intBin(OPTAG(Ge), tBool);
            }
        }
        // What remains are pairs with a real, or a currency beside a real that is not an exact
        // four-decimal constant. They are compared as reals.
        if (nums) {
            switch (op) {
            case '=':
                return floatCmp(OPTAG(Eq));
            case opNe:
                return floatCmp(OPTAG(Ne));
            case '<':
                return floatCmp(OPTAG(Lt));
            case '>':
                return floatCmp(OPTAG(Gt));
            case opLe:
                return floatCmp(OPTAG(Le));
            default:
                return floatCmp(OPTAG(Ge));
            }
        }
        if (strs) {
            switch (op) {
            case '=':
                return strCmp(OPTAG(Eq));
            case opNe:
                return strCmp(OPTAG(Ne));
            case '<':
                return strCmp(OPTAG(Lt));
            case '>':
                return strCmp(OPTAG(Gt));
            case opLe:
                return strCmp(OPTAG(Le));
            default:
                return strCmp(OPTAG(Ge));
            }
        }
        // An empty dynamic array is nil.
        if ((ka == TTypeKind::DynArray && kb == TTypeKind::Nil) ||
            (ka == TTypeKind::Nil && kb == TTypeKind::DynArray)) {
            // The array may stand on either side of the operator. An order such as a < nil has no
            // meaning here and ends in Mismatch.
            if (op == '=' || op == opNe) {
                auto* n = New<TArrayNilCmp>(at);
                n->equal = op == '=';
                n->a = ka == TTypeKind::DynArray ? a : b;
                n->SetType(tBool);
                return n;
            }
        }
        // Objects and nil can be tested for equality alone. The two classes need not be related,
        // as their types are not compared.
        if (objs && (op == '=' || op == opNe)) {
            auto* n = New<TObjCmp>(at);
            n->equal = op == '=';
            n->a = a;
            n->b = b;
            n->SetType(tBool);
            return n;
        }
    }
#undef OPTAG
    // The message names the types the operands had on entry, since ta and tb were taken before any
    // conversion.
    Mismatch(at, ta, tb);
}
