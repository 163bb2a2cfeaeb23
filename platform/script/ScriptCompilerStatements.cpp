// Statements, and the assignments they and the initialisers compile to.

#include "ScriptCompiler.h"
#include "ScriptCompilerInternal.h"
#include "ScriptMagic.h"
#include "ScriptOps.h"

using namespace ScriptCompilerInternal;

// --- Statements ------------------------------------------------------------------------------

TBlock* TScriptCompiler::ParseStatementList(const TToken& at) {
    // The list stops at a closing word without consuming it, so the caller decides which closer is
    // legal: ParseBegin expects "end", ParseRepeat "until", ParseTry "finally" or "except".
    auto* block = New<TBlock>(at);
    for (;;) {
        if (IsKw("end") || IsKw("until") || IsKw("except") || IsKw("finally") ||
            Cur().kind == TTok::Eof)
            break;
        // Stray semicolons are skipped here, so "a;; b" and a trailing ";" before "end" add
        // nothing to the block.
        if (AcceptSym(';'))
            continue;
        if (TStmt* s = ParseStatement())
            block->stmts.push_back(s);
        // The last statement needs no semicolon, so the closers are tested again before one is
        // demanded. End of input is not tested here: a list cut off right after a statement gets
        // the semicolon error.
        if (IsKw("end") || IsKw("until") || IsKw("except") || IsKw("finally"))
            break;
        if (!AcceptSym(';'))
            Error(QStringLiteral("Semicolon (';') expected"));
    }
    return block;
}

// Chooses a parser by the first token, and leaves that token for the chosen parser to consume. A
// null result means the empty statement, so a caller must either skip it, as ParseStatementList
// does, or store a null body. Nested statements recurse through here, which is why the nesting
// guard lives for the whole call.
TStmt* TScriptCompiler::ParseStatement() {
    Guard();
    TNestGuard g(m_nesting);
    const TToken& t = Cur();
    if (IsSym(';'))
        return nullptr; // the empty statement: "if c then ;"
    if (t.kind == TTok::Ident) {
        const QString& k = t.lower;
        if (k == QLatin1String("begin"))
            return ParseBegin();
        if (k == QLatin1String("if"))
            return ParseIf();
        if (k == QLatin1String("while"))
            return ParseWhile();
        if (k == QLatin1String("repeat"))
            return ParseRepeat();
        if (k == QLatin1String("for"))
            return ParseFor();
        if (k == QLatin1String("case"))
            return ParseCase();
        if (k == QLatin1String("try"))
            return ParseTry();
        if (k == QLatin1String("raise"))
            return ParseRaise();
        if (k == QLatin1String("with"))
            return ParseWith();
        if (k == QLatin1String("goto"))
            Error(QStringLiteral("Labels and goto are not supported"));
        // The word is left in place because it belongs to the enclosing construct. In "if c then
        // else x" the then part becomes null and ParseIf still finds its "else".
        if (k == QLatin1String("else") || k == QLatin1String("end") ||
            k == QLatin1String("until") || k == QLatin1String("except") ||
            k == QLatin1String("finally"))
            return nullptr; // the empty statement

        // Any other reserved word is refused here, before ParseSimpleStatement could take it for a
        // name.
        if (IsReserved(k))
            Error(QStringLiteral("Statement expected"));
    }
    return ParseSimpleStatement();
}

TStmt* TScriptCompiler::ParseBegin() {
    // The token is copied, not referenced, because parsing moves on while the position is still
    // needed for the nodes built later. The other statement parsers do the same.
    const TToken at = Cur();
    ExpectKw("begin");
    TBlock* b = ParseStatementList(at);
    ExpectKw("end");
    return b;
}

// Only a Variant is converted; an integer or any other type is an error, so "if 1 then" does not
// compile.
TExpr* TScriptCompiler::AsBool(TExpr* e) {
    if (e->type->kind == TTypeKind::Variant)
        return Coerce(e, T(TTypeKind::Boolean), TokenOf(e));
    if (e->type->kind != TTypeKind::Boolean)
        Error(TokenOf(e), QStringLiteral("Type mismatch: Boolean expression expected"));
    return e;
}

// A Variant has no ordinal type of its own and is read as Int64; every other ordinal expression
// keeps its type.
TExpr* TScriptCompiler::AsOrdinal(TExpr* e) {
    if (e->type->kind == TTypeKind::Variant)
        return Coerce(e, m_engine.FindType(QStringLiteral("Int64")), TokenOf(e));
    if (!e->type->IsOrdinal())
        Error(TokenOf(e), QStringLiteral("Ordinal type required"));
    return e;
}

TStmt* TScriptCompiler::ParseIf() {
    const TToken at = Cur();
    Next();
    auto* s = NewStmt<TIfStmt>(at);
    s->cond = AsBool(ParseExpr());
    s->test = LocalTestOf(s->cond);
    ExpectKw("then");
    // The inner ParseStatement takes an "else" before this one can look for it, so in "if a then
    // if b then x else y" the else belongs to "if b". Both branches may be null.
    s->then = ParseStatement();
    if (AcceptKw("else"))
        s->otherwise = ParseStatement();
    return s;
}

TStmt* TScriptCompiler::ParseWhile() {
    const TToken at = Cur();
    Next();
    auto* s = NewStmt<TWhileStmt>(at);
    s->cond = AsBool(ParseExpr());
    ExpectKw("do");
    // The depth is raised only around the body, after the condition has been parsed, and must be
    // lowered again by the same amount or later statements would count as inside a loop.
    ++m_loopDepth;
    s->body = ParseStatement();
    --m_loopDepth;
    return s;
}

TStmt* TScriptCompiler::ParseRepeat() {
    const TToken at = Cur();
    Next();
    auto* s = NewStmt<TRepeatStmt>(at);
    ++m_loopDepth;
    // The body is a statement list, so it needs no begin and end. The condition comes after the
    // depth is lowered and is therefore parsed outside the loop.
    s->body = ParseStatementList(at);
    --m_loopDepth;
    ExpectKw("until");
    s->cond = AsBool(ParseExpr());
    return s;
}

TStmt* TScriptCompiler::ParseFor() {
    const TToken at = Cur();
    Next();
    auto* s = NewStmt<TForStmt>(at);
    const TToken vt = Cur();
    // The variable is parsed before the form of the loop is known; "in" after it hands everything
    // read so far to ParseForIn. The ordinal check must wait until then, since a "for in" variable
    // may be a string, for example.
    TExpr* var = ParseDesignator();
    if (AcceptKw("in"))
        return ParseForIn(at, vt, var);
    if (!var->IsLValue() || !var->type->IsOrdinal())
        Error(vt, QStringLiteral("For loop control variable must be an ordinal variable"));
    ExpectSym(symAssign, "Assignment (':=')");
    s->var = var;
    s->isUnsigned = var->type->IsUnsigned64();
    // The slot is recorded only when the variable is a plain local; for other variables the loop
    // has just the var node.
    if (auto* local = dynamic_cast<TVarNode<TLocalLoc>*>(var))
        s->localSlot = local->slot;
    // Both bounds are converted to the variable's type, so the loop compares values of one type. A
    // bound that cannot be converted is reported at the variable, not at the bound.
    s->from = Coerce(ParseExpr(), var->type, vt);
    if (AcceptKw("downto"))
        s->down = true;
    else
        ExpectKw("to");
    s->to = Coerce(ParseExpr(), var->type, vt);
    ExpectKw("do");
    ++m_loopDepth;
    s->body = ParseStatement();
    --m_loopDepth;
    return s;
}

// "for X in C do": C is evaluated once into a hidden local, then walked by a hidden counter
// with an ordinary for loop: arrays by index, strings by character, sets by member, string
// lists by line.
TStmt* TScriptCompiler::ParseForIn(const TToken& at, const TToken& vt, TExpr* var) {
    // Builds a block of two statements: hidden := C, then a for loop over a hidden Int64 index
    // whose body is "X := item" followed by the user's statement. Each collection kind supplies
    // only the bounds, the item expression and, for sets, a filter.
    if (!var->IsLValue())
        Error(vt, QStringLiteral("For loop control variable must be a variable"));
    TScriptType* tInt = m_engine.FindType(QStringLiteral("Int64"));
    const TToken ct = Cur();
    TExpr* coll = ParseExpr();
    TScriptType* ctype = coll->type;
    // A one-character literal may be typed as Char, so it is widened to a string and walked as a
    // string of length one.
    if (ctype->kind == TTypeKind::Char)
        coll = Coerce(coll, T(TTypeKind::String), ct);
    ctype = coll->type;
    auto* block = New<TBlock>(at);
    TSymbol cs;
    cs.kind = TSymKind::Var;
    cs.type = ctype;
    cs.slot = NewLocalSlot(ctype);
    // The collection is stored before the loop is built around it. Everything below reads collVar,
    // never coll, otherwise a function call used as the collection would run again on each pass.
    block->stmts.push_back(MakeAssignment(at, MakeVarNode(at, cs), coll));
    TExpr* collVar = MakeVarNode(at, cs);
    TSymbol is;
    is.kind = TSymKind::Var;
    is.type = tInt;
    is.slot = NewLocalSlot(tInt);
    TExpr* idx = MakeVarNode(at, is);
    auto constOf = [&](qint64 v) {
        TValue cv;
        cv.i = v;
        return MakeConst(at, tInt, cv);
    };
    auto* loop = NewStmt<TForStmt>(at);
    loop->var = idx;
    loop->localSlot = is.slot;
    TExpr* item = nullptr;
    TExpr* onlyIf = nullptr;
    switch (ctype->kind) {
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray:
    case TTypeKind::StaticArray: {
        // A static array is walked over its declared bounds, so array[5..7] gives the indexes 5, 6
        // and 7. Dynamic and open arrays start at 0 and end at their high index.
        if (ctype->kind == TTypeKind::StaticArray) {
            loop->from = constOf(ctype->low);
            loop->to = constOf(ctype->high);
        } else {
            loop->from = constOf(0);
            auto* h = New<THighNode>(at);
            h->a = collVar;
            h->SetType(tInt);
            loop->to = h;
        }
        auto* n = New<TIndexNode>(at);
        n->base = collVar;
        n->index = idx;
        n->lvalue = true;
        // Only an open array is marked zero based; a static array is indexed with its declared
        // numbers, matching the bounds chosen above.
        n->zeroBased = ctype->kind == TTypeKind::OpenArray;
        n->SetType(ctype->elem);
        item = n;
        break;
    }
    case TTypeKind::String: {
        // Script strings count characters from 1, so 'abc' is walked from 1 to 3.
        loop->from = constOf(1);
        auto* h = New<THighNode>(at);
        h->a = collVar;
        h->isString = true;
        h->SetType(tInt);
        loop->to = h;
        auto* n = New<TStrIndexNode>(at);
        n->base = collVar;
        n->index = idx;
        n->SetType(T(TTypeKind::Char));
        item = n;
        break;
    }
    case TTypeKind::Set: {
        // A set type without an element type takes the type of the loop variable instead.
        TScriptType* et = ctype->elem ? ctype->elem : var->type;
        if (!et->IsOrdinal())
            Error(ct, QStringLiteral("Set of an ordinal type expected"));
        // The index runs over every possible member, clipped to what a set can hold: 0..255 for a
        // wide set, 0..63 otherwise. For elements of 10..20 it runs from 10 to 20; a lower bound
        // of -5 becomes 0.
        loop->from = constOf(std::max<qint64>(et->OrdLow(), 0));
        loop->to = constOf(std::min<qint64>(et->OrdHigh(), ctype->IsWideSet() ? 255 : 63));
        auto* n = New<TRetype>(at);
        n->src = idx;
        n->SetType(et);
        item = n;
        // The filter tests each candidate against the stored set, so the assignment to X and the
        // body run for members only. It is wrapped around the body further down.
        onlyIf = MakeBinary(at, opIn, item, collVar);
        break;
    }
    case TTypeKind::Class: {
        // A class qualifies by shape, not by name: it needs a Count property and a default
        // property with exactly one index. A Count method does not do.
        const TMemberHit count =
            FindMember(ctype, QStringLiteral("count"), QStringLiteral("Count"));
        TScriptClass* cls = ClassOfType(ctype);
        TScriptProperty* lines = cls ? cls->DefaultProperty() : nullptr;
        if (count.kind != TMemberHit::Property || !lines || lines->indexParams.size() != 1)
            Error(ct, QStringLiteral("'for in' needs an array, a string, a set or a list"));
        loop->from = constOf(0);
        // The last index is Count - 1, so an empty list gives 0 to -1 and the body does not run.
        loop->to = MakeBinary(at, '-', MakeMember(at, collVar, count), constOf(1));
        auto* n = New<TNativeCallNode>(at);
        n->kind = TNativeCallNode::PropGet;
        n->prop = lines;
        n->self = collVar;
        // The hidden index is bound like a written argument, so it is converted to the index type
        // the property declares.
        n->args = BindArgs(at, {idx}, lines->indexParams, lines->name);
        n->SetType(lines->type);
        item = n;
        break;
    }
    default:
        Error(ct, QStringLiteral("'for in' needs an array, a string, a set or a list"));
    }
    ExpectKw("do");
    auto* body = New<TBlock>(at);
    // The item is assigned before the user's statement and through MakeAssignment, so the usual
    // conversions and type errors apply to X, reported at the variable.
    body->stmts.push_back(MakeAssignment(vt, var, item));
    ++m_loopDepth;
    if (TStmt* b = ParseStatement())
        body->stmts.push_back(b);
    --m_loopDepth;
    if (onlyIf) {
        auto* cond = NewStmt<TIfStmt>(at);
        cond->cond = onlyIf;
        cond->then = body;
        loop->body = cond;
    } else {
        loop->body = body;
    }
    block->stmts.push_back(loop);
    return block;
}

// A value that two labels of a case share is refused, as the run could take only one.
static void CheckCaseLabel(const TToken& at, const TCaseStmt& cs, const TCaseStmt::Branch& cur,
                           const TValue& lo, const TValue& hi) {
    // Two closed ranges are apart only if one ends before the other starts. 1..4 and 5..9 pass,
    // while 1..5 and 5..9 clash on 5. Strings use the same test with their own ordering, so 'b'
    // clashes with 'a'..'c'.
    auto overlaps = [&](const TCaseStmt::Branch& b) {
        for (const auto& [l, h] : b.ranges) {
            if (cs.isString ? !(hi.s < l.s || h.s < lo.s) : !(hi.i < l.i || h.i < lo.i))
                return true;
        }
        return false;
    };
    if (cs.isString ? hi.s < lo.s : hi.i < lo.i)
        return; // an empty range matches nothing
    // The branch being read is not yet in cs.branches, so it is checked on its own; this catches
    // "1, 1:" as well as a repeat in a later branch.
    if (overlaps(cur) || std::any_of(cs.branches.begin(), cs.branches.end(), overlaps))
        throw TCompileError{at.line, at.col, QStringLiteral("Duplicate case label")};
}

TStmt* TScriptCompiler::ParseCase() {
    const TToken at = Cur();
    Next();
    auto* s = NewStmt<TCaseStmt>(at);
    TExpr* sel = ParseExpr();
    // A Variant selector is compared as a string, and the labels below are converted to String
    // with it.
    if (sel->type->kind == TTypeKind::Variant)
        sel = Coerce(sel, T(TTypeKind::String), at);
    // A Char selector is not of kind String, so it is handled as an ordinal.
    s->isString = sel->type->IsStringLike() && sel->type->kind == TTypeKind::String;
    if (!s->isString && !sel->type->IsOrdinal())
        Error(at, QStringLiteral("Ordinal or string expression expected"));
    s->selector = sel;
    ExpectKw("of");
    while (!IsKw("else") && !IsKw("end")) {
        TCaseStmt::Branch br;
        do {
            const TToken lt = Cur();
            TExpr* lo = Coerce(ParseExpr(), sel->type, lt);
            if (!lo->IsConst())
                Error(lt, QStringLiteral("Constant expression expected"));
            TValue hi;
            bool range = false;
            if (AcceptSym(symRange)) {
                TExpr* h = Coerce(ParseExpr(), sel->type, lt);
                if (!h->IsConst())
                    Error(lt, QStringLiteral("Constant expression expected"));
                hi = EvalConst(h);
                range = true;
            }
            TValue lv = EvalConst(lo);
            // A single label is stored as a range with equal ends, so 7 becomes 7..7 and the
            // overlap check needs no special case. isRange keeps how it was written and must grow
            // in step with ranges.
            if (!range)
                hi = lv;
            CheckCaseLabel(lt, *s, br, lv, hi);
            br.ranges.emplace_back(lv, hi);
            br.isRange.push_back(range);
        } while (AcceptSym(','));
        ExpectSym(':', "Colon (':')");
        br.stmt = ParseStatement();
        s->branches.push_back(std::move(br));
        // A semicolon lets the loop look for another branch, "else" or "end". It also settles who
        // owns an else: in "1: if a then b; else c" the semicolon closes the if, so the else
        // belongs to the case.
        if (!AcceptSym(';'))
            break;
    }
    if (AcceptKw("else")) {
        TBlock* b = ParseStatementList(Cur());
        s->otherwise = b;
    }
    ExpectKw("end");
    return s;
}

TStmt* TScriptCompiler::ParseTry() {
    const TToken at = Cur();
    Next();
    TBlock* body = ParseStatementList(at);
    // The body stops at any closer, and this word picks the node: finally gives a TTryFinally,
    // anything but except is an error.
    if (AcceptKw("finally")) {
        auto* s = NewStmt<TTryFinally>(at);
        s->body = body;
        s->fin = ParseStatementList(at);
        ExpectKw("end");
        return s;
    }
    ExpectKw("except");
    auto* s = NewStmt<TTryExcept>(at);
    s->body = body;
    // The depth covers the handlers, the else part and a plain except list, but not the protected
    // body or a finally part.
    ++m_exceptDepth;
    if (IsKw("on")) {
        while (AcceptKw("on")) {
            TTryExcept::Handler h;
            const TToken ht = Cur();
            QString varName;
            // A colon after the next token separates "on E: EFoo do" from "on EFoo do", where the
            // first name is already the class. The lookahead is needed because both forms start
            // with an identifier.
            if (Peek().kind == TTok::Sym && Peek().sym == ':') {
                varName = ExpectIdent();
                Next();
            }
            TScriptType* et = ParseTypeName();
            if (!ClassOfType(et))
                Error(ht, QStringLiteral("Exception class expected"));
            h.cls = et->cls;
            ExpectKw("do");
            if (!varName.isEmpty()) {
                // m_ownedScopes keeps the scope alive, while m_blockScopes holds only a raw
                // pointer to make it visible. Popping it after the handler's statement ends the
                // reach of the name, so two handlers can both use E, each with its own slot.
                m_ownedScopes.push_back(std::make_unique<TScriptScope>());
                TScriptScope* sc = m_ownedScopes.back().get();
                TSymbol sym;
                sym.kind = TSymKind::Var;
                sym.type = et;
                sym.where = TVarWhere::Local;
                sym.slot = NewLocalSlot(et);
                h.varSlot = sym.slot;
                AddSymbol(ht, *sc, varName, std::move(sym));
                m_blockScopes.push_back(sc);
                h.stmt = ParseStatement();
                m_blockScopes.pop_back();
            } else {
                h.stmt = ParseStatement();
            }
            s->handlers.push_back(h);
            // After the last handler only "else" or "end" may follow; plain statements cannot be
            // mixed in after "on" handlers.
            if (!AcceptSym(';'))
                break;
        }
        if (AcceptKw("else"))
            s->otherwise = ParseStatementList(at);
    } else {
        s->except = ParseStatementList(at);
    }
    --m_exceptDepth;
    ExpectKw("end");
    return s;
}

TStmt* TScriptCompiler::ParseRaise() {
    const TToken at = Cur();
    Next();
    auto* s = NewStmt<TRaiseStmt>(at);
    // With nothing to raise, this is the bare form that raises the current exception again, and
    // obj is left unset. The words tested are those that can directly follow a statement.
    if (IsSym(';') || IsKw("end") || IsKw("else") || IsKw("except") || IsKw("finally") ||
        IsKw("until"))
        return s;
    TExpr* e = ParseExpr();
    TScriptClass* cls = ClassOfType(e->type);
    if (!cls || !cls->InheritsFrom(m_engine.FindClass(QStringLiteral("Exception"))))
        Error(at, QStringLiteral("Exception object expected"));
    s->obj = e;
    return s;
}

// "with A, B do S" is built as nested statements, one per expression. Each expression gets a
// hidden local slot, and the node reading that slot goes on m_with as the base for member names.
TStmt* TScriptCompiler::ParseWith() {
    const TToken at = Cur();
    Next();
    std::vector<TStmt*> chain;
    size_t pushed = 0;
    do {
        const TToken et = Cur();
        TExpr* e = ParseExpr();
        auto* s = NewStmt<TWithStmt>(et);
        s->src = e;
        TExpr* base = nullptr;
        if (ClassOfType(e->type)) {
            s->slot = NewLocalSlot(e->type);
            auto* v = New<TVarNode<TLocalLoc>>(et);
            v->slot = s->slot;
            v->SetType(e->type);
            base = v;
        } else if (e->type->kind == TTypeKind::Record && e->IsLValue()) {
            // A record that can be assigned to is held by reference, so writes in the body reach
            // the original. The slot gets no type because it holds the reference and not a record.
            s->slot = NewLocalSlot(nullptr);
            s->byRef = true;
            auto* v = New<TVarNode<TRefLoc>>(et);
            v->slot = s->slot;
            v->SetType(e->type);
            base = v;
        } else if (e->type->kind == TTypeKind::Record) {
            // A record that is a value (a function's result): the body works on a copy.
            s->slot = NewLocalSlot(e->type);
            s->isValue = true;
            auto* v = New<TVarNode<TLocalLoc>>(et);
            v->slot = s->slot;
            v->SetType(e->type);
            base = v;
        } else {
            Error(et, QStringLiteral("Record or object expected"));
        }
        // Pushed before the next expression is parsed, so in "with A, B do" the name B may be a
        // member of A.
        m_with.push_back({base, e->type});
        ++pushed;
        chain.push_back(s);
    } while (AcceptSym(','));
    ExpectKw("do");
    TStmt* body = ParseStatement();
    // Exactly the entries pushed here are removed, leaving those of an outer with in place.
    for (size_t k = 0; k < pushed; ++k)
        m_with.pop_back();
    // Folding from the back makes the last expression the innermost: for A, B the statement goes
    // into B, then B into A, and A is returned.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        static_cast<TWithStmt*>(*it)->body = body;
        body = *it;
    }
    (void)at;
    return body;
}

// Turns a parsed target and source into the statement node that stores the value. Properties and
// string characters are matched first, because their nodes describe reads and need setters of
// their own; the rest must be an lvalue and is split by storage category. Both ":=" and the hidden
// assignments of ParseForIn come through here.
TStmt* TScriptCompiler::MakeAssignment(const TToken& at, TExpr* target, TExpr* src) {
    if (auto* pg = dynamic_cast<TNativeCallNode*>(target);
        pg && pg->kind == TNativeCallNode::PropGet) {
        if (!pg->prop->canWrite)
            Error(at, QStringLiteral("Property '%1' is read only").arg(pg->prop->name));
        auto* s = NewStmt<TPropSetStmt>(at);
        // The read node already holds the object and the bound index arguments, so the setter
        // takes them over and only the value is converted.
        s->self = pg->self;
        s->prop = pg->prop;
        s->args = pg->args;
        s->value = Coerce(src, pg->prop->type, TokenOf(src));
        return s;
    }
    if (auto* si = dynamic_cast<TStrIndexNode*>(target)) {
        // Writing s[i] changes the string itself, so the string, not the character, has to be
        // assignable.
        if (!si->base->IsLValue())
            Error(at, QStringLiteral("Left side cannot be assigned to"));
        auto* s = NewStmt<TStrCharSet>(at);
        s->target = si->base;
        s->index = si->index;
        s->ch = Coerce(src, T(TTypeKind::Char), TokenOf(src));
        return s;
    }
    if (!target->IsLValue())
        Error(at, QStringLiteral("Left side cannot be assigned to"));
    src = Coerce(src, target->type, TokenOf(src));
    // A positive high on a string type is its maximum length. With a limit of 3, 'abcde' is stored
    // as 'abc'.
    if (target->type->kind == TTypeKind::String && target->type->high > 0) {
        auto* cut = New<TStrLeft>(at);
        cut->src = src;
        cut->count = target->type->high;
        cut->SetType(target->type);
        src = cut;
    }
    switch (target->cat) {
    case TCat::Ord: {
        auto* local = dynamic_cast<TVarNode<TLocalLoc>*>(target);
        // For a 64-bit integer, low above high marks a type without a usable range; one with an
        // ordinary low..high is kept away from the in-place additions.
        const bool wide = target->type->kind == TTypeKind::Currency ||
                          (target->type->kind == TTypeKind::Integer && target->type->bits == 64 &&
                           target->type->low > target->type->high);
        if (local && wide) {
            // An accumulator of the target's own type adds in place.
            auto* sum = dynamic_cast<TAddLocals*>(src);
            auto* curr = dynamic_cast<TCurrBinLocalK<TOp::Add>*>(src);
            // Matches only when the target is the first operand: "x := x + y" adds y's slot to x,
            // while "x := y + x" is compiled as a normal assignment.
            if (sum && sum->sa == local->slot && src->type == target->type) {
                auto* s = NewStmt<TAddToLocal>(at);
                s->slot = local->slot;
                s->other = sum->sb;
                return s;
            }
            if (curr && curr->slot == local->slot) {
                auto* s = NewStmt<TAddToLocal>(at);
                s->slot = local->slot;
                // Here -1 stands for no second slot; the amount to add is the constant k.
                s->other = -1;
                s->k = curr->k;
                s->currency = true;
                return s;
            }
        }
        if (local && wide && target->type->kind == TTypeKind::Currency) {
            auto* s = NewStmt<TAssignLocalInt64>(at);
            s->slot = local->slot;
            s->src = src;
            return s;
        }
        if (local && target->type->kind == TTypeKind::Integer &&
            (target->type->bits == 64 || (target->type->bits == 32 && target->type->isSigned))) {
            if (target->type->bits == 64) {
                auto* s = NewStmt<TAssignLocalInt64>(at);
                s->slot = local->slot;
                s->src = src;
                return s;
            }
            auto* s = NewStmt<TAssignLocalInt32>(at);
            s->slot = local->slot;
            s->src = src;
            return s;
        }
        // Everything without a shortcut lands here: globals, fields, and locals of narrower or
        // unsigned 32-bit types. The node carries the type along with the value.
        auto* s = NewStmt<TAssignOrd>(at);
        s->target = target;
        s->src = src;
        s->type = target->type;
        return s;
    }
    case TCat::Float: {
        auto* s = NewStmt<TAssignFloat>(at);
        s->target = target;
        s->src = src;
        s->single = target->type->floatKind == TFloatKind::Single;
        return s;
    }
    case TCat::Str: {
        // s := s + ... appends in place.
        if (auto* cc = dynamic_cast<TConcat*>(src)) {
            auto* lv = dynamic_cast<TVarNode<TLocalLoc>*>(cc->parts[0]);
            auto* tv = dynamic_cast<TVarNode<TLocalLoc>*>(target);
            auto* lg = dynamic_cast<TVarNode<TGlobalLoc>*>(cc->parts[0]);
            auto* tg = dynamic_cast<TVarNode<TGlobalLoc>*>(target);
            if ((lv && tv && lv->slot == tv->slot) || (lg && tg && lg->slot == tg->slot)) {
                auto* s = NewStmt<TAppendStr>(at);
                s->target = target;
                // The first part is the target itself and is dropped: for "s := s + a + b" only a
                // and b are appended.
                s->parts.assign(cc->parts.begin() + 1, cc->parts.end());
                return s;
            }
        }
        auto* s = NewStmt<TAssignStr>(at);
        s->target = target;
        s->src = src;
        return s;
    }
    default: {
        auto* s = NewStmt<TAssignBox>(at);
        s->target = target;
        s->src = src;
        return s;
    }
    }
}

TStmt* TScriptCompiler::ParseSimpleStatement() {
    const TToken at = Cur();
    if (Cur().kind == TTok::Ident) {
        TWith* w = nullptr;
        TMemberHit hit;
        TSymbol* sym = Lookup(Cur().lower, &w, &hit);
        // Statement magics are caught before ParseDesignator sees the name, since they have a
        // parser of their own. Other symbols fall through to the ordinary path.
        if (sym && sym->kind == TSymKind::Magic && IsStatementMagic(sym->magic)) {
            Next();
            return ParseMagicStatement(at, sym->magic);
        }
    }
    TExpr* e = nullptr;
    if (AcceptSym('(')) { // "(O as TStringList).Add('x')"
        e = ParseExpr();
        ExpectSym(')', "Close round expected (')')");
        // The parenthesis was consumed here, so the selectors and calls after it must be attached
        // by hand.
        e = ParsePostfix(e);
    } else {
        e = ParseDesignator();
    }
    if (AcceptSym(symAssign)) {
        TExpr* src = ParseExpr();
        return MakeAssignment(at, e, src);
    }
    // Caught separately so that "x = 1" gets a message about the assignment sign and not the
    // general one below.
    if (IsSym('='))
        Error(QStringLiteral("Assignment (':=') expected"));
    // Without an assignment, only a call counts as a statement. Reading a variable or a property,
    // as in "x;" or "List.Count;", is refused.
    if (!dynamic_cast<TCallProcNode*>(e) &&
        !(dynamic_cast<TNativeCallNode*>(e) &&
          static_cast<TNativeCallNode*>(e)->kind != TNativeCallNode::PropGet))
        Error(at, QStringLiteral("Statement expected"));
    auto* s = NewStmt<TExprStmt>(at);
    s->expr = e;
    return s;
}
