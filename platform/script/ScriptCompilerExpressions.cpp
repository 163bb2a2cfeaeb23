// Expressions: operators by precedence, factors, calls with their overloads, members and
// designators.

#include "ScriptCompiler.h"
#include "ScriptCompilerInternal.h"
#include "ScriptMagic.h"
#include "ScriptOps.h"

using namespace ScriptCompilerInternal;

namespace {

// Deepest operator tree that Chain accepts: a depth of 1000 passes and 1001 is refused. Evaluating
// a tree recurses into its operands, so raising the limit also raises the native stack a running
// script may need.
constexpr int MaxExprDepth = 1000;

} // namespace

// --- Expressions -----------------------------------------------------------------------------

TExpr* TScriptCompiler::ParseExpr() {
    // Lowest precedence: comparisons, in and is. Operands come from ParseSimpleExpr, which takes
    // its own from ParseTerm, and that from ParseFactor, so the call order encodes the precedence:
    // a + b * c = d is read as (a + (b * c)) = d. The loop puts each result back into a, which
    // groups operators of one level to the left.
    Guard();
    // Parentheses, arguments and index lists lead back here through ParseFactor, so nested source
    // text uses native stack while compiling. m_nesting counts that recursion. Chain limits
    // something else: the depth of the finished tree, which grows in the loop below without
    // recursion in the parser.
    TNestGuard g(m_nesting);
    TExpr* a = ParseSimpleExpr();
    for (;;) {
        const TToken at = Cur();
        int op = 0;
        if (Cur().kind == TTok::Sym &&
            (Cur().sym == '=' || Cur().sym == '<' || Cur().sym == '>' || Cur().sym == symNE ||
             Cur().sym == symLE || Cur().sym == symGE))
            op = Cur().sym;
        else if (IsKw("in"))
            op = opIn;
        else if (IsKw("is")) {
            // The right side is a type name and not an expression, so it is read with
            // ParseTypeName and does not go through MakeBinary. Both sides must be class types.
            // The Boolean result goes back into the loop and can itself be compared.
            Next();
            TScriptType* t = ParseTypeName();
            if (!ClassOfType(a->type) || !ClassOfType(t))
                Error(at, QStringLiteral("Class type expected"));
            auto* n = New<TIsNode>(at);
            n->obj = a;
            n->cls = t->cls;
            n->SetType(T(TTypeKind::Boolean));
            a = n;
            continue;
        }
        if (!op)
            return a;
        Next();
        TExpr* b = ParseSimpleExpr();
        // Chain gets the operands as they were before MakeBinary converted them, because it works
        // out the new depth from theirs. A result equal to a tells it that the left node was
        // extended and not wrapped.
        a = Chain(at, StartAt(MakeBinary(at, op, a, b), a), a, b);
    }
}

// Operators nest to the left and are evaluated by recursion: a chain too long for the run's
// native stack is refused here instead of overflowing it at run time.
TExpr* TScriptCompiler::Chain(const TToken& at, TExpr* n, TExpr* a, TExpr* b) {
    // A folded constant is a leaf, whatever it was built from, so a long sum of literals does not
    // count towards the limit.
    if (n->IsConst())
        return n;
    // A new node lies one level above its deeper operand. When a string concatenation has merely
    // gained a part, n is a and the left depth stays. With operands of depth 1, x - y - z gives 2
    // and then 3, while s1 + s2 + s3 stays at 2.
    n->depth = std::max(n == a ? a->depth : a->depth + 1, b->depth + 1);
    if (n->depth > MaxExprDepth)
        Error(at, QStringLiteral("Expression too complex"));
    return n;
}

// Middle precedence. As or binds tighter than a comparison, a = b or c = d is read as (a = (b or
// c)) = d, so scripts need parentheses around comparisons joined by or. A leading sign is handled
// in ParseFactor and belongs to that factor alone.
TExpr* TScriptCompiler::ParseSimpleExpr() {
    TExpr* a = ParseTerm();
    for (;;) {
        const TToken at = Cur();
        int op = 0;
        if (IsSym('+') || IsSym('-'))
            op = Cur().sym;
        else if (IsKw("or"))
            op = opOr;
        else if (IsKw("xor"))
            op = opXor;
        if (!op)
            return a;
        Next();
        TExpr* b = ParseTerm();
        a = Chain(at, StartAt(MakeBinary(at, op, a, b), a), a, b);
    }
}

// Highest binary precedence. The word operators and, shl and shr share it with * and /, so a and b
// = c is (a and b) = c, and 1 + 2 shl 3 is 1 + (2 shl 3), which gives 17.
TExpr* TScriptCompiler::ParseTerm() {
    TExpr* a = ParseFactor();
    for (;;) {
        const TToken at = Cur();
        int op = 0;
        if (IsSym('*') || IsSym('/'))
            op = Cur().sym;
        else if (IsKw("div"))
            op = opDiv;
        else if (IsKw("mod"))
            op = opMod;
        else if (IsKw("and"))
            op = opAnd;
        else if (IsKw("shl"))
            op = opShl;
        else if (IsKw("shr"))
            op = opShr;
        else if (IsKw("as")) {
            // The node takes the named class as its static type, so members looked up on the
            // result are those of that class. As with is, a type name follows the operator, which
            // keeps this case out of MakeBinary.
            Next();
            TScriptType* t = ParseTypeName();
            if (!ClassOfType(a->type) || !ClassOfType(t))
                Error(at, QStringLiteral("Class type expected"));
            auto* n = New<TAsNode>(at);
            n->obj = a;
            n->cls = t->cls;
            n->SetType(t);
            a = n;
            continue;
        }
        if (!op)
            return a;
        Next();
        TExpr* b = ParseFactor();
        a = Chain(at, StartAt(MakeBinary(at, op, a, b), a), a, b);
    }
}

// Makes a fresh node on each call, also for a named constant met in ParseDesignator. MakeBinary
// relies on this when it appends to a string constant in place: the value stored with the symbol
// must not grow with it.
TExpr* TScriptCompiler::MakeConst(const TToken& at, TScriptType* type, const TValue& v) {
    auto* c = New<TConstNode>(at);
    c->SetType(type);
    c->value.i = v.i;
    c->value.s = v.s;
    c->value.box = v.box;
    return c;
}

// Evaluates e now and replaces it with a constant of the same type and source position. Callers
// must first set the type of e and check that its operands are constant. Expressions of category
// None or ValueBox come back unchanged, so for these the result need not be a TConstNode.
TExpr* TScriptCompiler::Fold(TExpr* e) {
    if (e->cat == TCat::None || e->cat == TCat::ValueBox)
        return e;
    TToken at{TTok::Eof, 0, e->line, e->col, 0, 0, {}, {}};
    return MakeConst(at, e->type, EvalConst(e));
}

TExpr* TScriptCompiler::ParseFactor() {
    // A sign or not calls this routine again without passing through ParseExpr, so the nesting is
    // counted here as well. Otherwise a long run of signs would deepen the stack uncounted.
    Guard();
    TNestGuard g(m_nesting);
    const TToken at = Cur();
    switch (at.kind) {
    case TTok::Int: {
        Next();
        TValue v;
        v.i = at.ival;
        // A literal marked UnsignedLiteral is a UInt64. Otherwise the value decides: 2147483647 is
        // an Integer and 2147483648 an Int64.
        return MakeConst(at,
                         at.sym == UnsignedLiteral ? m_engine.FindType(QStringLiteral("UInt64"))
                                                   : IntLiteralType(v.i),
                         v);
    }
    case TTok::Float: {
        Next();
        TValue v;
        v.d = at.fval;
        // The text is kept next to the double so that Coerce can build a currency from the decimal
        // digits. Going through the double would lose digits beyond its precision.
        v.s = at.text;
        return MakeConst(at, T(TTypeKind::Float), v);
    }
    case TTok::Str: {
        Next();
        TValue v;
        // The size counts UTF-16 units, so a character stored as a surrogate pair has size 2 and
        // stays a String, as does an empty literal.
        if (at.text.size() == 1) { // a one-character literal is a Char; it widens to String
            v.i = at.text.at(0).unicode();
            return MakeConst(at, T(TTypeKind::Char), v);
        }
        v.s = at.text;
        return MakeConst(at, T(TTypeKind::String), v);
    }
    case TTok::Sym:
        if (AcceptSym('(')) {
            TExpr* e = ParseExpr();
            ExpectSym(')', "Close round expected (')')");
            // Members and indexes may follow the closing bracket, as in (x as TFoo).Name.
            return ParsePostfix(e);
        }
        if (AcceptSym('-')) {
            // The operand is one factor with its postfixes, so -a * b is (-a) * b, and -x.y
            // negates the member and not x.
            TExpr* a = ParseFactor();
            TExpr* r = nullptr;
            if (a->type->kind == TTypeKind::Integer) {
                auto* n = New<TNegInt>(at);
                n->a = a;
                // The type has to be chosen after the negation: in -2147483648 the literal alone
                // is an Int64, but the negated value fits 32 bits again and becomes an Integer.
                if (a->IsConst()) { // folds in 64 bits; the value decides the type
                    n->SetType(m_engine.FindType(QStringLiteral("Int64")));
                    TExpr* k = Fold(n);
                    k->SetType(IntLiteralType(static_cast<TConstNode*>(k)->value.i));
                    return k;
                }
                // -Cardinal needs 64 bits; the types below 32 bits negate as Integer.
                TScriptType* t = EffectiveIntType(a);
                // An Integer variable is negated in 32 bits and a UInt64 keeps its type. For a
                // Cardinal of 4000000000 the result is -4000000000, which fits neither 32-bit
                // type, hence Int64.
                if (t->bits < 64)
                    t = m_engine.FindType(t->bits == 32 && !t->isSigned
                                              ? QStringLiteral("Int64")
                                              : QStringLiteral("Integer"));
                n->width = WidthOf(t);
                n->SetType(t);
                r = n;
            } else if (a->type->kind == TTypeKind::Float) {
                auto* n = New<TNegFloat>(at);
                n->a = a;
                n->SetType(a->type);
                r = n;
                // The text must follow the sign, or a later conversion to currency would read the
                // digits without it: 1.25 becomes -1.25, and a second negation strips the minus
                // again. Constants without a text take the ordinary fold below.
                if (auto* k = dynamic_cast<TConstNode*>(a); k && !k->value.s.isEmpty()) {
                    TExpr* f = Fold(r);
                    static_cast<TConstNode*>(f)->value.s = k->value.s.startsWith(QLatin1Char('-'))
                                                               ? k->value.s.mid(1)
                                                               : QLatin1Char('-') + k->value.s;
                    return f;
                }
            } else if (a->type->kind == TTypeKind::Currency) {
                auto* n = New<TNegCurr>(at);
                n->a = a;
                n->SetType(a->type);
                r = n;
            } else if (a->type->kind == TTypeKind::Variant) {
                // A variant is not folded, so the operation is left to the run. TVarUnary serves
                // both unary operators: negate keeps its default here and is cleared for not.
                auto* n = New<TVarUnary>(at);
                n->a = a;
                n->SetType(a->type);
                return n;
            } else {
                Error(at, QStringLiteral("Type mismatch"));
            }
            return a->IsConst() ? Fold(r) : r;
        }
        if (AcceptSym('+'))
            return ParseFactor();
        if (IsSym('['))
            return ParseSetLiteral();
        if (IsSym('@') || IsSym('^'))
            Error(QStringLiteral("Pointers are not supported"));
        break;
    case TTok::Ident:
        if (AcceptKw("not")) {
            // The operand is a single factor, so not a = b is (not a) = b. Boolean and Integer
            // operands get different nodes, and both keep the type of the operand.
            TExpr* a = ParseFactor();
            TExpr* r = nullptr;
            if (a->type->kind == TTypeKind::Boolean) {
                auto* n = New<TNotBool>(at);
                n->a = a;
                n->SetType(a->type);
                r = n;
            } else if (a->type->kind == TTypeKind::Integer) {
                auto* n = New<TNotInt>(at);
                n->a = a;
                n->SetType(a->type);
                r = n;
            } else if (a->type->kind == TTypeKind::Variant) {
                auto* n = New<TVarUnary>(at);
                n->negate = false;
                n->a = a;
                n->SetType(a->type);
                return n;
            } else {
                Error(at, QStringLiteral("Type mismatch"));
            }
            return a->IsConst() ? Fold(r) : r;
        }
        if (AcceptKw("nil")) {
            TValue v;
            return MakeConst(at, T(TTypeKind::Nil), v);
        }
        if (IsReserved(at.lower))
            Error(QStringLiteral("Expression expected"));
        return ParseDesignator();
    case TTok::Eof:
        break;
    }
    // Error does not return, which is why no value follows it. Symbols that start no factor and
    // the end of the source arrive here through break.
    Error(QStringLiteral("Expression expected"));
}

// Brackets are parsed before their purpose is known: [1, 2] can end as a set, as an array
// constructor or as the ranges of in. Coerce and MakeBinary decide that later and recognise the
// literal by its TSetCtor node, so the node must reach them unwrapped.
TExpr* TScriptCompiler::ParseSetLiteral() {
    const TToken at = Cur();
    ExpectSym('[', "'['");
    auto* s = New<TSetCtor>(at);
    TScriptType* elem = nullptr;
    bool allConst = true;
    if (!IsSym(']')) {
        do {
            TExpr* lo = ParseExpr();
            TExpr* hi = nullptr;
            if (AcceptSym(symRange))
                hi = ParseExpr();
            // The first item alone sets the element type, and later items are not compared with it
            // here. For [] the type stays null, which Compatible accepts against every set type.
            if (!elem)
                elem = lo->type;
            allConst = allConst && lo->IsConst() && (!hi || hi->IsConst());
            // A null hi marks a single value. Coerce uses this to refuse ranges when the brackets
            // turn out to be an array.
            s->ranges.emplace_back(lo, hi);
        } while (AcceptSym(','));
    }
    ExpectSym(']', "Close block expected (']')");
    // The literal's type: a set of its element type; the context decides what it becomes.
    TScriptType* t = NewType(TTypeKind::Set);
    t->elem = elem;
    t->name = QStringLiteral("Set");
    s->SetType(t);
    s->allConst = allConst;
    return s;
}

TExpr* TScriptCompiler::MakeVarNode(const TToken& at, const TSymbol& sym) {
    TExpr* e = nullptr;
    // The order of these tests matters. A variable of an enclosing routine is recognised before a
    // by-reference one, because its slot lies in another frame, and TOuterVarNode carries byRef
    // along. The other way round, an outer var parameter would be looked up in the current frame.
    if (sym.kind == TSymKind::HostVar || sym.where == TVarWhere::Host) {
        auto* n = New<TVarNode<THostLoc>>(at);
        n->slot = sym.slot;
        e = n;
    } else if (sym.where == TVarWhere::Global) {
        auto* n = New<TVarNode<TGlobalLoc>>(at);
        n->slot = sym.slot;
        e = n;
    } else if (sym.level >= 0 && m_proc && sym.level < m_proc->level) {
        auto* n = New<TOuterVarNode>(at);
        n->slot = sym.slot;
        // In a routine of level 2, a variable of level 0 is 2 - 0 = 2 frames up and one of level 1
        // is a single frame up.
        n->hops = m_proc->level - sym.level;
        n->byRef = sym.byRef;
        e = n;
    } else if (sym.byRef) {
        auto* n = New<TVarNode<TRefLoc>>(at);
        n->slot = sym.slot;
        e = n;
    } else {
        // Plain locals have a node class of their own. MakeBinary looks for it with dynamic_cast
        // to build shorter nodes that hold the slot directly.
        auto* n = New<TVarNode<TLocalLoc>>(at);
        n->slot = sym.slot;
        e = n;
    }
    e->SetType(sym.type);
    return e;
}

// The caller has already consumed the opening bracket. Arguments are parsed without regard to the
// parameters, since an overload can be chosen only once the argument types are known. Conversion
// is left to BindArgs.
std::vector<TExpr*> TScriptCompiler::ParseRawArgs(int close) {
    std::vector<TExpr*> raw;
    if (AcceptSym(close))
        return raw;
    do
        raw.push_back(ParseExpr());
    while (AcceptSym(','));
    ExpectSym(close, close == ')' ? "Close round expected (')')" : "Close block expected (']')");
    return raw;
}

// Matches the parsed arguments with the parameters and returns one expression per parameter, in
// order. For the parameters (A; B = 5), the call F(x) gives x and a constant 5. Too many
// arguments, or a missing one without a default, end in an error.
std::vector<TExpr*> TScriptCompiler::BindArgs(const TToken& at, std::vector<TExpr*> raw,
                                              const std::vector<TScriptParam>& params,
                                              const QString& name) {
    if (raw.size() > params.size())
        Error(at, QStringLiteral("Invalid number of parameters in call to '%1'").arg(name));
    std::vector<TExpr*> args;
    for (size_t k = 0; k < params.size(); ++k) {
        const TScriptParam& p = params[k];
        if (k >= raw.size()) {
            if (!p.hasDefault)
                Error(at, QStringLiteral("Invalid number of parameters in call to '%1'").arg(name));
            TValue v;
            VariantToValue(p.defaultValue, v, p.type);
            args.push_back(MakeConst(at, p.type, v));
            continue;
        }
        TExpr* a = raw[k];
        // A token made from the argument's position, so that errors point at the argument and not
        // at the call.
        const TToken aat{TTok::Eof, 0, a->line, a->col, 0, 0, {}, {}};
        if (p.IsByRef()) {
            if (!a->IsLValue())
                Error(aat, QStringLiteral("Variable required for parameter '%1' of '%2'")
                               .arg(p.name, name));
            const TScriptType* ft = p.type;
            const TScriptType* at2 = a->type;
            // For these plain kinds an equal kind is enough, so an Int64 variable may stand for a
            // var Integer parameter. Enums, sets, currencies and records need the very same type
            // object.
            bool ok =
                ft == at2 || (ft->kind == at2->kind &&
                              (ft->kind == TTypeKind::Integer || ft->kind == TTypeKind::String ||
                               ft->kind == TTypeKind::Float || ft->kind == TTypeKind::Char ||
                               ft->kind == TTypeKind::Boolean || ft->kind == TTypeKind::Variant));
            // A variable of a descendant class is accepted for a parameter of its ancestor, but
            // not the reverse.
            if (ft->kind == TTypeKind::Class && at2->kind == TTypeKind::Class)
                ok = at2->cls->InheritsFrom(ft->cls);
            // Array types may be separate objects although their elements agree, so the element
            // types are compared and not the array types.
            if (ft->kind == TTypeKind::DynArray && at2->kind == TTypeKind::DynArray)
                ok = Compatible(ft->elem, at2->elem);
            // A var open array takes any array of its element type and writes through to it.
            if (ft->kind == TTypeKind::OpenArray &&
                (at2->kind == TTypeKind::DynArray || at2->kind == TTypeKind::StaticArray ||
                 at2->kind == TTypeKind::OpenArray))
                ok = Compatible(ft->elem, at2->elem);
            if (!ok)
                Error(aat, QStringLiteral("Types of actual and formal var parameters must be "
                                          "identical: '%1' and '%2'")
                               .arg(TypeName(at2), TypeName(ft)));
            // Passed on without Coerce: a conversion node would stand for a new value, and the
            // routine could no longer write to the caller's variable.
            args.push_back(a);
        } else {
            TExpr* c = Coerce(a, p.type, aat);
            // A value open array is the routine's own copy; an array literal is one already.
            if (p.type->kind == TTypeKind::OpenArray && p.mode == TParamMode::Value &&
                !dynamic_cast<TArrayCtor*>(c)) {
                // Coerce hands an array to an open array parameter as it is, so without this copy,
                // assignments to elements inside the routine would reach the caller's array.
                auto* n = New<TOpenArrayCopy>(TokenOf(c));
                n->src = c;
                n->SetType(p.type);
                c = n;
            }
            args.push_back(c);
        }
    }
    return args;
}

std::vector<TExpr*> TScriptCompiler::ParseArgs(const std::vector<TScriptParam>& params,
                                               const QString& name, int close) {
    const TToken at = Cur();
    std::vector<TExpr*> raw;
    // With ')' the opening bracket is optional and still unread: a call without brackets leaves
    // raw empty, and BindArgs then fills in the defaults. With another closing bracket the caller
    // has already consumed the opening one.
    if (close != ')' || AcceptSym('('))
        raw = ParseRawArgs(close);
    return BindArgs(at, std::move(raw), params, name);
}

// How well an argument fits a parameter: 3 the same kind, 1 after a conversion, -1 not at all.
int TScriptCompiler::ArgFit(TExpr* a, const TScriptParam& p) {
    // Identical types score 4, and a Char given to a String scores 2. So 'a' prefers a Char
    // parameter to a String, and a String to a Variant, which needs a general conversion and
    // scores 1.
    if (a->type == p.type) // the very type beats a compatible one (Int64 and UInt64)
        return 4;
    if (Compatible(a->type, p.type))
        return 3;
    // An argument passed by reference can not be converted, so the conversions below are closed to
    // it.
    if (p.IsByRef())
        return -1;
    if (a->type->kind == TTypeKind::Char && p.type->kind == TTypeKind::String)
        return 2;
    // Coerce is called just to learn whether it throws. The node it returns is dropped, and
    // BindArgs converts again for the overload that wins.
    try {
        Coerce(a, p.type, TokenOf(a));
        return 1;
    } catch (const TCompileError&) {
        return -1;
    }
}

// The overload whose parameters fit the arguments best; ties go to the first declared.
template <class F>
size_t TScriptCompiler::PickOverload(const TToken& at, const std::vector<TExpr*>& raw, size_t count,
                                     const QString& name, F paramsOf) {
    size_t best = count;
    int bestScore = -1;
    for (size_t k = 0; k < count; ++k) {
        const std::vector<TScriptParam>& params = paramsOf(k);
        // Overloads with the wrong number of parameters drop out first. Looking at the first
        // omitted parameter is enough for the choice, as BindArgs still checks each remaining one
        // for a default.
        if (raw.size() > params.size() ||
            (raw.size() < params.size() && !params[raw.size()].hasDefault))
            continue;
        int score = 0;
        // The fits are added up, and a single misfit ends the overload with -1. Fits of 4 and 1
        // give 5 and lose to 3 and 3, which give 6. A call without arguments scores 0, which still
        // beats the initial -1.
        for (size_t i = 0; i < raw.size() && score >= 0; ++i) {
            const int fit = ArgFit(raw[i], params[i]);
            score = fit < 0 ? -1 : score + fit;
        }
        if (score > bestScore) {
            bestScore = score;
            best = k;
        }
    }
    if (best == count)
        Error(at, QStringLiteral("There is no overloaded version of '%1' that can be called "
                                 "with these arguments")
                      .arg(name));
    return best;
}

// A nested routine runs with its enclosing routine's frame: the caller finds that frame this
// many links up its own chain (-1: a global routine needs none).
int TScriptCompiler::LinkHops(const TScriptProc* callee) const {
    if (callee->level == 0)
        return -1;
    // A routine of level 1 calling one nested in it, of level 2, gets 1 - (2 - 1) = 0, its own
    // frame. Calling itself or a sibling gives 1 - 0 = 1, the enclosing frame it was itself given.
    return m_proc->level - (callee->level - 1);
}

// Builds a call to a script or native routine whose name is already consumed. With overloads the
// order is fixed: parse the arguments, pick by their types, then bind to the chosen signature.
// Without overloads ParseArgs does it in one step. A routine without a result gets the type Void,
// which Coerce and MakeBinary refuse as a value.
TExpr* TScriptCompiler::MakeCall(const TToken& at, const TSymbol& sym) {
    if (sym.kind == TSymKind::Proc && !sym.overloads.empty()) {
        const TToken pt = Cur();
        std::vector<TExpr*> raw;
        if (AcceptSym('('))
            raw = ParseRawArgs(')');
        TScriptProc* proc =
            sym.overloads[PickOverload(pt, raw, sym.overloads.size(), sym.proc->name,
                                       [&](size_t k) -> const std::vector<TScriptParam>& {
                                           return sym.overloads[k]->sig.params;
                                       })];
        auto* n = New<TCallProcNode>(at);
        n->proc = proc;
        n->linkHops = LinkHops(proc);
        n->args = BindArgs(pt, std::move(raw), proc->sig.params, proc->name);
        n->SetType(proc->sig.result ? proc->sig.result : T(TTypeKind::Void));
        return n;
    }
    if (sym.kind == TSymKind::Native && !sym.nativeOverloads.empty()) {
        const TToken pt = Cur();
        std::vector<TExpr*> raw;
        if (AcceptSym('('))
            raw = ParseRawArgs(')');
        TScriptRoutine* r = sym.nativeOverloads[PickOverload(
            pt, raw, sym.nativeOverloads.size(), sym.routine->sig.name,
            [&](size_t k) -> const std::vector<TScriptParam>& {
                return sym.nativeOverloads[k]->sig.params;
            })];
        auto* n = New<TNativeCallNode>(at);
        n->kind = TNativeCallNode::Function;
        n->routine = r;
        n->args = BindArgs(pt, std::move(raw), r->sig.params, r->sig.name);
        n->SetType(r->sig.result ? r->sig.result : T(TTypeKind::Void));
        // Native calls may fold to a constant, while calls of script routines stay calls even when
        // their arguments are constant.
        return FoldPure(n);
    }
    if (sym.kind == TSymKind::Proc) {
        auto* n = New<TCallProcNode>(at);
        n->proc = sym.proc;
        n->linkHops = LinkHops(sym.proc);
        n->args = ParseArgs(sym.proc->sig.params, sym.proc->name);
        n->SetType(sym.proc->sig.result ? sym.proc->sig.result : T(TTypeKind::Void));
        return n;
    }
    auto* n = New<TNativeCallNode>(at);
    n->kind = TNativeCallNode::Function;
    n->routine = sym.routine;
    if (sym.routine->sig.name.compare(QLatin1String("Copy"), Qt::CaseInsensitive) == 0 &&
        IsSym('(')) {
        // Copy of an array, or of a string by the library's routine.
        const TToken pt = Cur();
        // The arguments are read before the decision, because the type of the first one chooses
        // between the array copy and the library routine. As the brackets are consumed here,
        // BindArgs is called directly and not through ParseArgs.
        Next();
        std::vector<TExpr*> raw = ParseRawArgs(')');
        if (!raw.empty() && (raw[0]->type->kind == TTypeKind::DynArray ||
                             raw[0]->type->kind == TTypeKind::OpenArray ||
                             raw[0]->type->kind == TTypeKind::StaticArray))
            return MakeArrayCopy(at, raw);
        n->args = BindArgs(pt, std::move(raw), sym.routine->sig.params, sym.routine->sig.name);
    } else {
        n->args = ParseArgs(sym.routine->sig.params, sym.routine->sig.name);
    }
    n->SetType(sym.routine->sig.result ? sym.routine->sig.result : T(TTypeKind::Void));
    return FoldPure(n);
}

TExpr* TScriptCompiler::MakeArrayCopy(const TToken& at, const std::vector<TExpr*>& raw) {
    if (raw.size() > 3)
        Error(at, QStringLiteral("Too many actual parameters"));
    TScriptType* tInt = m_engine.FindType(QStringLiteral("Int64"));
    TScriptType* t = raw[0]->type;
    // Copying a static or open array yields a dynamic array, so a new type with the same elements
    // is made for the result. A dynamic array keeps its own type.
    if (t->kind != TTypeKind::DynArray) {
        TScriptType* dyn = NewType(TTypeKind::DynArray);
        dyn->elem = t->elem;
        t = dyn;
    }
    auto* n = New<TArrayCopy>(at);
    n->src = raw[0];
    // Copy(a) sets neither index nor count and Copy(a, 2) just the index. What is not given stays
    // at the node's default.
    if (raw.size() > 1)
        n->index = Coerce(raw[1], tInt, TokenOf(raw[1]));
    if (raw.size() > 2)
        n->count = Coerce(raw[2], tInt, TokenOf(raw[2]));
    n->SetType(t);
    return n;
}

TExpr* TScriptCompiler::MakeArrayConcat(const TToken& at, const std::vector<TExpr*>& parts,
                                        TScriptType* type) {
    auto* n = New<TArrayConcat>(at);
    // The conversion turns a literal such as [1, 2] into an array constructor and a static array
    // into a dynamic one, so the parts share one form.
    for (TExpr* p : parts)
        n->parts.push_back(Coerce(p, type, TokenOf(p)));
    n->SetType(type);
    return n;
}

// Routines whose result depends on their arguments alone are computed while compiling when
// the arguments are constants, so they may stand in constant expressions ("2 * Pi").
TExpr* TScriptCompiler::FoldPure(TNativeCallNode* n) {
    // The lookup uses the lower-case name, so entries must be written in lower case. A routine
    // that depends on outside state must not be added, as its result would be fixed while
    // compiling.
    static const QSet<QString> pure = {
        QStringLiteral("pi"),        QStringLiteral("trunc"),     QStringLiteral("round"),
        QStringLiteral("sqrt"),      QStringLiteral("sin"),       QStringLiteral("cos"),
        QStringLiteral("tan"),       QStringLiteral("arctan"),    QStringLiteral("exp"),
        QStringLiteral("ln"),        QStringLiteral("frac"),      QStringLiteral("int"),
        QStringLiteral("power"),     QStringLiteral("intpower"),  QStringLiteral("ceil"),
        QStringLiteral("floor"),     QStringLiteral("log10"),     QStringLiteral("log2"),
        QStringLiteral("uppercase"), QStringLiteral("lowercase"), QStringLiteral("upcase"),
        QStringLiteral("inttostr"),  QStringLiteral("inttohex"),
    };
    if (!n->routine->sig.result || !pure.contains(n->routine->sig.name.toLower()))
        return n;
    // A call without arguments, such as Pi, passes this loop untouched and is folded.
    for (TExpr* a : n->args)
        if (!a->IsConst())
            return n;
    // A call that fails stays a call: the script sees its error when it runs, where it may
    // handle it.
    TFrame fr;
    // The frame gets a context and nothing more. That is enough because constant arguments read no
    // variables.
    fr.ctx = &m_engine.Context();
    TValue v;
    try {
        EvalInto(n, fr, v);
    } catch (const Exception&) {
        return n;
    } catch (const std::bad_alloc&) {
        return n;
    }
    // The constant takes the type of the call, so callers must use SetType before they call
    // FoldPure.
    return MakeConst(TokenOf(n), n->type, v);
}

TExpr* TScriptCompiler::MakeMember(const TToken& at, TExpr* base, const TMemberHit& hit) {
    switch (hit.kind) {
    case TMemberHit::Field: {
        auto* n = New<TFieldNode>(at);
        n->base = base;
        n->index = hit.field;
        // A field can be written or passed by reference just when its base can. BindArgs asks
        // IsLValue for this.
        n->lvalue = base->IsLValue();
        n->SetType(hit.fieldType);
        return n;
    }
    case TMemberHit::Method: {
        if (hit.method->isConstructor)
            Error(at, QStringLiteral("Constructors are called on the class"));
        auto* n = New<TNativeCallNode>(at);
        n->kind = TNativeCallNode::Method;
        n->routine = hit.method;
        n->self = base;
        // "L.Free" on nil does nothing, so that "try ... finally L.Free end" always works.
        n->nilSelfIsNoOp =
            hit.method->sig.params.empty() &&
            hit.method->sig.name.compare(QLatin1String("Free"), Qt::CaseInsensitive) == 0;
        n->args = ParseArgs(hit.method->sig.params, hit.method->sig.name);
        n->SetType(hit.method->sig.result ? hit.method->sig.result : T(TTypeKind::Void));
        return n;
    }
    case TMemberHit::Property: {
        auto* n = New<TNativeCallNode>(at);
        n->kind = TNativeCallNode::PropGet;
        n->prop = hit.prop;
        n->self = base;
        // An indexed property requires its brackets here. For one without index parameters a
        // following bracket is left unread, and ParsePostfix applies it to the value of the
        // property.
        if (!hit.prop->indexParams.empty()) {
            const TToken it = Cur();
            ExpectSym('[', "'['");
            n->args = BindArgs(it, ParseRawArgs(']'), hit.prop->indexParams, hit.prop->name);
        }
        n->SetType(hit.prop->type);
        return n;
    }
    case TMemberHit::None:
        break;
    }
    return base;
}

TExpr* TScriptCompiler::ParseDesignator() {
    const TToken at = Cur();
    if (Cur().kind != TTok::Ident || IsReserved(Cur().lower))
        Error(QStringLiteral("Identifier expected"));
    TWith* with = nullptr;
    TMemberHit hit;
    // Lookup must see the name before Next moves on. When the name belongs to the object of a with
    // statement, hit describes the member and with->base is the object, and this answer is used
    // before sym is looked at.
    TSymbol* sym = Lookup(Cur().lower, &with, &hit);
    Next();
    if (with)
        return ParsePostfix(MakeMember(at, with->base, hit));
    if (!sym)
        Error(at, QStringLiteral("Unknown identifier '%1'").arg(at.text));
    TExpr* e = nullptr;
    switch (sym->kind) {
    case TSymKind::Var:
    case TSymKind::HostVar:
        e = MakeVarNode(at, *sym);
        break;
    case TSymKind::Const:
        e = MakeConst(at, sym->type, sym->value);
        break;
    case TSymKind::Proc:
        // The function's own name on the left of ":=" is its result.
        if ((sym->proc == m_proc || std::find(sym->overloads.begin(), sym->overloads.end(),
                                              m_proc) != sym->overloads.end()) &&
            m_inRoutine && IsSym(symAssign) && m_proc->resultSlot >= 0) {
            // F := 1 inside F writes the result variable. A mention such as F(n - 1) on the right
            // side has no := directly behind the name and becomes a call.
            TSymbol* r = m_proc->scope.Find(QStringLiteral("result"));
            e = MakeVarNode(at, *r);
            break;
        }
        e = MakeCall(at, *sym);
        break;
    case TSymKind::Native:
        e = MakeCall(at, *sym);
        break;
    case TSymKind::Magic:
        if (IsStatementMagic(sym->magic))
            Error(at, QStringLiteral("'%1' can not be used in an expression").arg(at.text));
        e = ParseMagicFunction(at, sym->magic);
        break;
    case TSymKind::Type: {
        TScriptType* t = sym->type;
        if (AcceptSym('(')) { // a cast
            TExpr* a = ParseExpr();
            ExpectSym(')', "Close round expected (')')");
            // Unlike as, this cast makes a TRetype and compares no classes: a class value or nil
            // as operand is all that is asked while compiling.
            if (t->kind == TTypeKind::Class) {
                if (!ClassOfType(a->type) && a->type->kind != TTypeKind::Nil)
                    Error(at, QStringLiteral("Invalid typecast"));
                auto* n = New<TRetype>(at);
                n->src = a;
                n->SetType(t);
                e = n;
            } else if (t->IsOrdinal() && (a->type->IsOrdinal())) {
                // Ordinals convert among each other, and constants fold: Integer('A') becomes 65.
                // Other targets go through Coerce, so a cast to them allows no more than an
                // implicit conversion does.
                auto* n = New<TRetype>(at);
                n->src = a;
                n->SetType(t);
                e = a->IsConst() ? Fold(n) : n;
            } else {
                e = Coerce(a, t, at);
            }
            break;
        }
        if (t->kind == TTypeKind::Class && IsSym('.')) {
            Next();
            const TToken mt = Cur();
            const QString mname = ExpectIdent();
            TScriptRoutine* m = t->cls->FindMethod(mname.toLower());
            if (!m)
                Error(mt, QStringLiteral("Unknown identifier '%1'").arg(mname));
            auto* n = New<TNativeCallNode>(mt);
            // A constructor's result has the class named in the script, which need not be the
            // class that declares it. Other methods called this way get cls and no self.
            n->kind = m->isConstructor ? TNativeCallNode::Constructor : TNativeCallNode::Method;
            n->routine = m;
            n->cls = t->cls;
            n->args = ParseArgs(m->sig.params, m->sig.name);
            n->SetType(m->isConstructor ? t : (m->sig.result ? m->sig.result : T(TTypeKind::Void)));
            e = n;
            break;
        }
        Error(at, QStringLiteral("Type identifier not allowed here"));
    }
    }
    return ParsePostfix(e);
}

// Applies members and indexes in source order, with each node wrapping the one before: a.b[1].c is
// a member of an element of a member. It returns at the first token that continues nothing.
TExpr* TScriptCompiler::ParsePostfix(TExpr* e) {
    for (;;) {
        const TToken at = Cur();
        if (AcceptSym('.')) {
            const TToken mt = Cur();
            const QString name = ExpectIdent();
            if (e->type->kind != TTypeKind::Record && !ClassOfType(e->type))
                Error(mt, QStringLiteral("Record or object expected"));
            TMemberHit hit = FindMember(e->type, name.toLower(), name);
            if (hit.kind == TMemberHit::None)
                Error(mt, QStringLiteral("Unknown identifier '%1'").arg(name));
            e = MakeMember(mt, e, hit);
            continue;
        }
        if (IsSym('[')) {
            Next();
            TScriptType* t = e->type;
            if (TScriptClass* cls = ClassOfType(t)) {
                // On an object, brackets mean the default property, which receives the indexes
                // together. For arrays each index is a step of its own.
                TScriptProperty* p = cls->DefaultProperty();
                if (!p)
                    Error(at, QStringLiteral("Class has no default property"));
                auto* n = New<TNativeCallNode>(at);
                n->kind = TNativeCallNode::PropGet;
                n->prop = p;
                n->self = e;
                n->args = BindArgs(at, ParseRawArgs(']'), p->indexParams, p->name);
                n->SetType(p->type);
                e = n;
                continue;
            }
            std::vector<TExpr*> idx = ParseRawArgs(']');
            // a[i, j] means the same as a[i][j]: each index wraps the previous node, so the type
            // is tested anew each time. With an array of strings, names[2, 1] therefore ends as a
            // Char.
            for (TExpr* i : idx) {
                if (e->type->kind == TTypeKind::String) {
                    auto* n = New<TStrIndexNode>(at);
                    n->base = e;
                    n->index = Coerce(i, m_engine.FindType(QStringLiteral("Int64")), at);
                    n->SetType(T(TTypeKind::Char));
                    e = n;
                } else if (e->type->kind == TTypeKind::StaticArray ||
                           e->type->kind == TTypeKind::DynArray ||
                           e->type->kind == TTypeKind::OpenArray) {
                    auto* n = New<TIndexNode>(at);
                    n->base = e;
                    n->index = AsOrdinal(i);
                    n->lvalue = e->IsLValue();
                    // Behind an open array there may be a static array with a low bound of its
                    // own, passed as it is. The routine counts from 0 all the same, and this flag
                    // tells the node so.
                    n->zeroBased = e->type->kind == TTypeKind::OpenArray;
                    n->SetType(e->type->elem);
                    e = n;
                } else {
                    Error(at, QStringLiteral("Array type required"));
                }
            }
            continue;
        }
        if (IsSym('(') && (e->type->kind == TTypeKind::Void))
            Error(QStringLiteral("Too many parameters"));
        return e;
    }
}
