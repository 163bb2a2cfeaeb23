// Declarations: constants, types, variables and routines, resolved as they are read.

#include "ScriptCompiler.h"
#include "ScriptCompilerInternal.h"
#include "ScriptOps.h"

using namespace ScriptCompilerInternal;

// --- Declarations ----------------------------------------------------------------------------

void TScriptCompiler::ParseDeclarations(bool global) {
    // Sections may come in any order and repeat. The loop stops at the first token that opens none
    // of them and leaves it for the caller: ParseRoutine, which calls with global false, then
    // demands "begin". With global false, "implementation" and "uses" are not taken here either.
    for (;;) {
        if (global && AcceptKw("implementation")) {
            // From here on ParseRoutine expects a body after each heading that is not marked
            // forward.
            m_interface = false;
            continue;
        }
        // The names in a uses clause are read for syntax alone; nothing is looked up or recorded.
        if (global && AcceptKw("uses")) {
            do
                ExpectIdent();
            while (AcceptSym(','));
            ExpectSym(';', "Semicolon (';')");
            continue;
        }
        if (AcceptKw("const"))
            ParseConstSection(global);
        else if (AcceptKw("type"))
            ParseTypeSection();
        else if (AcceptKw("var"))
            ParseVarSection(global);
        else if (IsKw("procedure") || IsKw("function")) {
            // The keyword has to be tested before Next() moves past it, because ParseRoutine
            // starts at the routine's name.
            const bool isFunction = IsKw("function");
            Next();
            ParseRoutine(isFunction);
        } else if (IsKw("label") || IsKw("goto")) {
            Error(QStringLiteral("Labels and goto are not supported"));
        } else if (IsKw("constructor") || IsKw("destructor") || IsKw("class")) {
            Error(QStringLiteral("Classes can not be declared in scripts"));
        } else {
            break;
        }
    }
}

// The lower-case name is the key, so "Count" and "COUNT" collide, while sym.name keeps the
// spelling of the declaration. Only the scope passed in is checked, so a routine may reuse a name
// that exists further out.
void TScriptCompiler::AddSymbol(const TToken& at, TScriptScope& scope, const QString& name,
                                TSymbol sym) {
    const QString lower = name.toLower();
    if (scope.symbols.contains(lower))
        Error(at, QStringLiteral("Duplicate identifier '%1'").arg(name));
    sym.name = name;
    scope.symbols.insert(lower, std::move(sym));
}

TScriptScope& CurrentScopeOf(TScriptProgram* program, TScriptProc* proc, bool inRoutine) {
    return inRoutine ? proc->scope : program->globals;
}

// Two forms share this section. "N = 5" becomes a Const symbol that carries its value and takes no
// slot; "N: Integer = 5" becomes a Var symbol with a global slot and an initialising statement.
// The loop ends at a reserved word, so the next section keyword or "begin" is left unread.
void TScriptCompiler::ParseConstSection(bool global) {
    while (Cur().kind == TTok::Ident && !IsReserved(Cur().lower)) {
        const TToken at = Cur();
        const QString name = ExpectIdent();
        if (AcceptSym(':')) { // typed constant: an initialised variable
            TScriptType* type = ParseType();
            ExpectSym('=', "'='");
            // A routine's typed constant keeps its value between calls: it lives with the
            // globals, under a name only the routine sees.
            TSymbol sym;
            sym.kind = TSymKind::Var;
            sym.type = type;
            sym.where = TVarWhere::Global;
            // globalCount is both the number of global slots and the next free one, so taking a
            // slot and growing the count must stay one step. Slots are not reused.
            sym.slot = m_program->globalCount++;
            if (type->NeedsInit())
                m_program->globalInit.emplace_back(sym.slot, type);
            // The node is built from sym before AddSymbol moves sym away; swapping these two lines
            // would build it from a moved-from symbol.
            TExpr* target = MakeVarNode(at, sym);
            AddSymbol(at, global ? m_program->globals : m_proc->scope, name, std::move(sym));
            m_program->globalInitializers.push_back(ParseInitializer(at, target, type));
        } else {
            ExpectSym('=', "'='");
            TExpr* e = ParseExpr();
            // A set constructor is accepted on its own allConst flag, so a set whose elements are
            // all constant passes even when the node does not report IsConst().
            auto* set = dynamic_cast<TSetCtor*>(e);
            if (!e->IsConst() && !(set && set->allConst))
                Error(at, QStringLiteral("Constant expression expected"));
            TSymbol sym;
            sym.kind = TSymKind::Const;
            sym.type = e->type;
            sym.value = EvalConst(e);
            // The symbol is added after its expression has been evaluated, so a constant can not
            // refer to itself.
            AddSymbol(at, CurrentScopeOf(m_program, m_proc, m_inRoutine), name, std::move(sym));
        }
        ExpectSym(';', "Semicolon (';')");
    }
}

void TScriptCompiler::ParseTypeSection() {
    while (Cur().kind == TTok::Ident && !IsReserved(Cur().lower)) {
        const TToken at = Cur();
        const QString name = ExpectIdent();
        ExpectSym('=', "'='");
        // The type's own name enters the scope after its definition has been read, so the
        // definition can not see it. The members of an enumeration are added while ParseType runs,
        // and so stand in the scope before the type that holds them.
        TScriptType* t = ParseType(name);
        TSymbol sym;
        sym.kind = TSymKind::Type;
        sym.type = t;
        AddSymbol(at, m_inRoutine ? m_proc->scope : m_program->globals, name, std::move(sym));
        ExpectSym(';', "Semicolon (';')");
    }
}

// The value of a typed constant or an initialised variable: "(1, 2, 3)" for arrays (nested
// for more dimensions), "(X: 1; Y: 2)" for records, an expression otherwise.
TStmt* TScriptCompiler::ParseInitializer(const TToken& at, TExpr* target, TScriptType* type) {
    // Nested arrays and records recurse through this function. The nesting guard has to be a named
    // local: a temporary would be destroyed at the end of its own statement instead of lasting for
    // the whole call.
    Guard();
    TNestGuard g(m_nesting);
    if (type->kind == TTypeKind::StaticArray && IsSym('(')) {
        Next();
        auto* block = New<TBlock>(at);
        // The list must hold exactly one value per index. For array[1..3] and "(10, 20, 30)" the
        // loop builds assignments to elements 1, 2 and 3 and asks for a comma after the first two.
        // A short list fails at the missing comma, a long one at the closing bracket.
        for (qint64 k = type->low; k <= type->high; ++k) {
            auto* idx = New<TIndexNode>(at);
            // All the index nodes share the same target node as their base, so code that changes
            // that node in place changes it for every element.
            idx->base = target;
            TValue kv;
            kv.i = k;
            idx->index = MakeConst(at, T(TTypeKind::Integer), kv);
            idx->SetType(type->elem);
            // This node is made by hand and not by the expression parser, so its type and its
            // lvalue mark must be set here before it serves as the target of an assignment.
            idx->lvalue = true;
            block->stmts.push_back(ParseInitializer(at, idx, type->elem));
            if (k < type->high)
                ExpectSym(',', "Comma (',')");
        }
        ExpectSym(')', "Close round expected (')')");
        return block;
    }
    if (type->kind == TTypeKind::Record && IsSym('(')) {
        Next();
        auto* block = New<TBlock>(at);
        // Fields are matched by name, so they may come in any order and some may be left out; a
        // field not named gets no assignment. "()" gives an empty block, and a semicolon before
        // the closing bracket is accepted.
        while (!IsSym(')')) {
            const TToken ft = Cur();
            const QString field = ExpectIdent();
            int index = -1;
            for (size_t k = 0; k < type->fields.size(); ++k)
                if (type->fields[k].name.compare(field, Qt::CaseInsensitive) == 0)
                    index = int(k);
            if (index < 0)
                Error(ft, QStringLiteral("Unknown record field '%1'").arg(field));
            ExpectSym(':', "Colon (':')");
            auto* f = New<TFieldNode>(ft);
            f->base = target;
            f->index = index;
            f->lvalue = true;
            f->SetType(type->fields[size_t(index)].type);
            block->stmts.push_back(ParseInitializer(ft, f, f->type));
            if (!AcceptSym(';'))
                break;
        }
        ExpectSym(')', "Close round expected (')')");
        return block;
    }
    // Scalars arrive here even when the text starts with a bracket, so "(1 + 2) * 3" is read as an
    // ordinary expression. Coerce fits the value to the declared type before the assignment is
    // built.
    return MakeAssignment(at, target, Coerce(ParseExpr(), type, at));
}

// Gives a variable its storage and its symbol. A global takes the next program slot; a local takes
// a slot in the current routine's frame and records that routine's level, which tells a nested
// routine whose frame holds it. Types that need setting up are also listed with their slot, in
// globalInit or initSlots.
TScriptType* TScriptCompiler::DeclareVariable(const TToken& at, const QString& name,
                                              TScriptType* type, bool global) {
    TSymbol sym;
    sym.kind = TSymKind::Var;
    sym.type = type;
    if (global) {
        sym.where = TVarWhere::Global;
        sym.slot = m_program->globalCount++;
        if (type->NeedsInit())
            m_program->globalInit.emplace_back(sym.slot, type);
        AddSymbol(at, m_program->globals, name, std::move(sym));
    } else {
        sym.where = TVarWhere::Local;
        sym.slot = NewLocalSlot(type);
        sym.level = m_proc->level;
        AddSymbol(at, m_proc->scope, name, std::move(sym));
    }
    return type;
}

// frameSize is both the size of the frame and the next free slot. NewProc has already counted the
// parameters and the result, so locals start after them. A null type is allowed: it reserves a
// slot with no set-up entry.
int TScriptCompiler::NewLocalSlot(TScriptType* type) {
    const int slot = m_proc->frameSize++;
    if (type && type->NeedsInit())
        m_proc->initSlots.emplace_back(slot, type);
    return slot;
}

void TScriptCompiler::ParseVarSection(bool global) {
    while (Cur().kind == TTok::Ident && !IsReserved(Cur().lower)) {
        // The names must be collected first because the type follows them. In "A, B: Integer" both
        // variables then share one type object, but each has its own slot.
        std::vector<TToken> names;
        do {
            names.push_back(Cur());
            ExpectIdent();
        } while (AcceptSym(','));
        ExpectSym(':', "Colon (':')");
        TScriptType* type = ParseType();
        for (const TToken& n : names)
            DeclareVariable(n, n.text, type, global);
        if (IsSym('=')) {
            const TToken at = Cur();
            Next();
            if (names.size() != 1 || !global)
                Error(at, QStringLiteral("Only one global variable can be initialised"));
            // The variable was declared just above, so this lookup finds it. The initialiser is
            // parsed with the name already in scope and is queued in globalInitializers along with
            // those of typed constants, in source order.
            TWith* w = nullptr;
            TSymbol* sym = Lookup(names[0].lower, &w, nullptr);
            m_program->globalInitializers.push_back(
                ParseInitializer(at, MakeVarNode(at, *sym), type));
        }
        ExpectSym(';', "Semicolon (';')");
    }
}

// The name is looked up before it is consumed, so an error points at the name itself. An alias
// yields the very type object it stands for, which matters wherever types are compared by pointer.
TScriptType* TScriptCompiler::ParseTypeName() {
    const TToken at = Cur();
    if (Cur().kind != TTok::Ident)
        Error(QStringLiteral("Identifier expected"));
    TWith* w = nullptr;
    TSymbol* sym = Lookup(Cur().lower, &w, nullptr);
    if (!sym || sym->kind != TSymKind::Type) {
        // Hosts may name a class that they declare later (TFlowAction.GetProject returns
        // TFlowProject, declared after it).
        if (!m_program && !sym) {
            // With no program, the text being read is a host declaration. An unknown name then
            // creates a class with an empty parent name instead of raising "Unknown type", and the
            // type is fetched back through the engine.
            TScriptClass* cls = m_engine.AddClass(Cur().text, QString());
            Next();
            return m_engine.FindType(cls->Name());
        }
        if (!sym)
            Error(at, QStringLiteral("Unknown type '%1'").arg(at.text));
        Error(at, QStringLiteral("Type identifier expected"));
    }
    Next();
    return sym->type;
}

TScriptType* TScriptCompiler::ParseType(const QString& name) {
    Guard();
    TNestGuard g(m_nesting);
    const TToken at = Cur();
    TScriptType* t = nullptr;
    if (AcceptSym('(')) { // enumeration
        t = NewType(TTypeKind::Enum);
        t->name = name;
        // ord is the value the next member gets. It follows the previous member by one unless "="
        // sets it.
        qint64 ord = 0;
        bool explicitValues = false;
        qint64 lowest = 0;
        do {
            const TToken mt = Cur();
            const QString member = ExpectIdent();
            // "(lvLow = 1, lvHigh = 10)": members hold names by value, with gaps between.
            if (AcceptSym('=')) {
                TExpr* v = ParseExpr();
                if (!v->IsConst() || !v->type->IsOrdinal())
                    Error(mt, QStringLiteral("Constant expression expected"));
                ord = EvalConst(v).i;
                // members is indexed by ordinal value, so its size is the lowest value still free.
                // Requiring ord to be at least that size makes values rise strictly and keeps two
                // members from sharing one.
                if (ord < 0 || ord > 65535 || ord < t->members.size())
                    Error(mt, QStringLiteral("Enumeration values must rise from 0 to 65535"));
                explicitValues = true;
                if (t->members.isEmpty())
                    lowest = ord;
            }
            // Gaps are filled with empty names so that each member sits at its own value. For
            // "(lvLow = 1, lvHigh = 10)" one empty entry precedes lvLow, eight more follow it, and
            // lvHigh lands at index 10. The size is then 11 and the bounds become 1 and 10.
            while (t->members.size() < ord)
                t->members << QString();
            t->members << member;
            TSymbol sym;
            sym.kind = TSymKind::Const;
            sym.type = t;
            sym.value.i = ord++;
            // Members become constants of the surrounding scope, not of the type, so two
            // enumerations in one scope can not share a member name. Host declarations put them
            // among the engine's global declarations.
            AddSymbol(mt,
                      m_program ? (m_inRoutine ? m_proc->scope : m_program->globals)
                                : m_engine.GlobalDecls(),
                      member, std::move(sym));
        } while (AcceptSym(','));
        ExpectSym(')', "Close round expected (')')");
        if (explicitValues) {
            t->low = lowest;
            t->high = t->members.size() - 1;
        }
        return t;
    }
    // "packed" is accepted and has no effect; the type after it is read as usual.
    if (AcceptKw("packed")) {
    }
    if (AcceptKw("array")) {
        if (AcceptSym('[')) {
            struct TDim {
                qint64 low, high;
                TScriptType* index;
            };
            std::vector<TDim> dims;
            do {
                const TToken bt = Cur();
                // An ordinal type as the index: array[Boolean], array[TColor], array[Char].
                if (Cur().kind == TTok::Ident && Peek().kind == TTok::Sym &&
                    (Peek().sym == ',' || Peek().sym == ']')) {
                    // An identifier before "," or "]" may still be something other than a type. In
                    // that case nothing has been consumed, and the bound is parsed as an
                    // expression below.
                    TWith* w = nullptr;
                    TSymbol* ts = Lookup(Cur().lower, &w, nullptr);
                    if (ts && ts->kind == TSymKind::Type) {
                        Next();
                        if (!ts->type->IsOrdinal() ||
                            ts->type->OrdHigh() - ts->type->OrdLow() > 100000000)
                            Error(bt, QStringLiteral("Invalid array bounds"));
                        dims.push_back({ts->type->OrdLow(), ts->type->OrdHigh(), ts->type});
                        // In a do-while loop, continue jumps to the condition, so the comma before
                        // the next dimension is still read.
                        continue;
                    }
                }
                TExpr* lo = ParseSimpleExpr();
                qint64 a, b;
                if (AcceptSym(symRange)) {
                    TExpr* hi = ParseSimpleExpr();
                    if (!lo->IsConst() || !hi->IsConst() || !lo->type->IsOrdinal())
                        Error(bt, QStringLiteral("Constant expression expected"));
                    a = EvalConst(lo).i;
                    b = EvalConst(hi).i;
                } else if (lo->type && lo->type->IsOrdinal() && !lo->IsConst()) {
                    Error(bt, QStringLiteral("Constant expression expected"));
                } else {
                    Error(bt, QStringLiteral("'..' expected"));
                }
                if (b < a || b - a > 100000000)
                    Error(bt, QStringLiteral("Invalid array bounds"));
                // Integer bounds index by Int64 and not by the type of the bound's constant. Other
                // ordinals, such as characters and enumerations, keep the type of the lower bound.
                dims.push_back({a, b,
                                lo->type->kind == TTypeKind::Integer
                                    ? m_engine.FindType(QStringLiteral("Int64"))
                                    : lo->type});
            } while (AcceptSym(','));
            ExpectSym(']', "Close block expected (']')");
            ExpectKw("of");
            TScriptType* elem = ParseType();
            // All dimensions together: each element is a cell of its own.
            qint64 cells = 1;
            // Elements that are static arrays themselves count with all their cells. For
            // "array[0..9, 1..5] of array[0..1] of Integer" cells is 2 after this loop, then 20,
            // then 100. The limit is tested after each factor, so the product is stopped before it
            // can grow further.
            for (const TScriptType* e = elem; e->kind == TTypeKind::StaticArray; e = e->elem)
                cells *= e->high - e->low + 1;
            for (const TDim& d : dims) {
                cells *= d.high - d.low + 1;
                if (cells > MaxElements)
                    Error(at, QStringLiteral("Data type too large"));
            }
            // The dimensions are wrapped from the last to the first, so "array[1..2, 0..3] of T"
            // becomes an array[1..2] whose elements are array[0..3] of T. After the loop elem is
            // the outermost array, the only one that receives the declared name.
            for (auto it = dims.rbegin(); it != dims.rend(); ++it) {
                TScriptType* arr = NewType(TTypeKind::StaticArray);
                arr->elem = elem;
                arr->low = it->low;
                arr->high = it->high;
                arr->indexType = it->index;
                elem = arr;
            }
            elem->name = name;
            return elem;
        }
        ExpectKw("of");
        if (AcceptKw("const")) {
            t = NewType(TTypeKind::OpenArray);
            t->elem = T(TTypeKind::Variant);
            t->name = name.isEmpty() ? QStringLiteral("array of const") : name;
            return t;
        }
        t = NewType(TTypeKind::DynArray);
        t->elem = ParseType();
        t->name = name;
        return t;
    }
    if (AcceptKw("set")) {
        ExpectKw("of");
        TScriptType* elem = ParseType();
        // "set of Char" holds the first 256 characters, as the class library's AnsiChar sets.
        if (elem->kind == TTypeKind::Char && !elem->subrange) {
            // A separate type is made because elem is the Char type that other declarations use;
            // narrowing it in place would change them too. A character subrange skips this step
            // and is judged by its own bounds.
            TScriptType* ansi = NewType(TTypeKind::Char);
            ansi->name = QStringLiteral("AnsiChar");
            ansi->low = 0;
            ansi->high = 255;
            ansi->subrange = true;
            ansi->base = elem;
            elem = ansi;
        }
        // Both ends count, not just the number of values: 0..255 passes, while -1..5 and 250..260
        // fail.
        if (!elem->IsOrdinal() || elem->OrdLow() < 0 || elem->OrdHigh() > 255)
            Error(at, QStringLiteral("Sets may have at most 256 elements"));
        t = NewType(TTypeKind::Set);
        t->elem = elem;
        t->name = name;
        return t;
    }
    if (AcceptKw("record")) {
        t = NewType(TTypeKind::Record);
        t->name = name;
        while (!IsKw("end")) {
            std::vector<TToken> names;
            do {
                names.push_back(Cur());
                ExpectIdent();
            } while (AcceptSym(','));
            ExpectSym(':', "Colon (':')");
            TScriptType* ft = ParseType();
            for (const TToken& n : names) {
                // Each name is stored before the next is checked, so a repeat within one list, as
                // in "X, x: Integer", is caught as well as one from an earlier line.
                for (const TRecordField& f : t->fields)
                    if (f.name.compare(n.text, Qt::CaseInsensitive) == 0)
                        Error(n, QStringLiteral("Duplicate identifier '%1'").arg(n.text));
                t->fields.push_back({n.text, ft});
            }
            if (!AcceptSym(';'))
                break;
        }
        ExpectKw("end");
        return t;
    }
    if (IsKw("class") || IsKw("object"))
        Error(QStringLiteral("Classes can not be declared in scripts"));
    // Subrange a..b or a type name.
    if (Cur().kind != TTok::Ident || (Peek().kind == TTok::Sym && Peek().sym == symRange) ||
        (Cur().kind == TTok::Ident && IsSym('-'))) {
        // A subrange is recognised by its first tokens: anything but an identifier, or an
        // identifier directly followed by "..". A lower bound that begins with an identifier must
        // therefore be that identifier alone.
        TExpr* lo = ParseSimpleExpr();
        ExpectSym(symRange, "'..'");
        TExpr* hi = ParseSimpleExpr();
        if (!lo->IsConst() || !hi->IsConst() || !lo->type->IsOrdinal())
            Error(at, QStringLiteral("Constant expression expected"));
        if (!Compatible(lo->type, hi->type))
            Mismatch(at, lo->type, hi->type);
        const qint64 low = EvalConst(lo).i, high = EvalConst(hi).i;
        if (high < low)
            Error(at, QStringLiteral("Low bound exceeds high bound"));
        // A subrange keeps its base type's kind (and an enumeration's names) with bounds of
        // its own: High, Low, loops, sets and array indexes over it see only its members.
        const TScriptType* base = lo->type;
        t = NewType(base->kind == TTypeKind::Integer ? TTypeKind::Integer : base->kind);
        // The whole member list is copied, not just the part within the bounds, so an ordinal
        // still finds its name by index when low is above 0.
        t->members = base->members;
        t->name = name.isEmpty() ? (base->kind == TTypeKind::Integer ? QStringLiteral("Integer")
                                                                     : TypeName(base))
                                 : name;
        t->low = low;
        t->high = high;
        t->subrange = true;
        // A subrange of a subrange links straight to the original type, so one step through base
        // is enough.
        t->base = base->subrange && base->base ? base->base : lo->type;
        return t;
    }
    TScriptType* named = ParseTypeName();
    // "string[20]": a string that keeps at most that many characters.
    if (named->kind == TTypeKind::String && IsSym('[')) {
        Next();
        const TToken nt = Cur();
        TExpr* n = ParseExpr();
        if (!n->IsConst() || n->type->kind != TTypeKind::Integer || EvalConst(n).i < 1 ||
            EvalConst(n).i > 255)
            Error(nt, QStringLiteral("String length must be a constant from 1 to 255"));
        ExpectSym(']', "Close block expected (']')");
        t = NewType(TTypeKind::String);
        // For a string type, high carries the maximum length: string[20] stores 20.
        t->high = EvalConst(n).i;
        t->name = name.isEmpty() ? QStringLiteral("string[%1]").arg(t->high) : name;
        return t;
    }
    // A plain alias makes no new type. The declared name is given only to a type that has none, so
    // "TCount = Integer" leaves Integer's name alone.
    if (!name.isEmpty() && named->name.isEmpty())
        named->name = name;
    return named;
}

// A missing list and an empty "()" both add nothing. Otherwise each group is spread into single
// parameters: "const A, B: Integer; var C: string" gives A and B in mode Const and C in mode Var,
// in that order, which later decides their slots.
void TScriptCompiler::ParseParams(std::vector<TScriptParam>& params) {
    if (!AcceptSym('('))
        return;
    if (AcceptSym(')'))
        return;
    do {
        TParamMode mode = TParamMode::Value;
        if (AcceptKw("const"))
            mode = TParamMode::Const;
        else if (AcceptKw("var"))
            mode = TParamMode::Var;
        else if (IsKw("out") && Peek().kind == TTok::Ident) {
            // "out" counts as a mode only when another identifier follows, so a parameter may
            // itself be called Out, as in "Out: Integer".
            Next();
            mode = TParamMode::Out;
        }
        std::vector<TToken> names;
        do {
            names.push_back(Cur());
            ExpectIdent();
        } while (AcceptSym(','));
        ExpectSym(':', "Colon (':')");
        TScriptType* type = nullptr;
        // "array of T" in a parameter list is an open array: any array of T, counted from 0.
        if (IsKw("array") && Peek().kind == TTok::Ident && Peek().lower == QLatin1String("of") &&
            !(Peek(2).kind == TTok::Ident && Peek(2).lower == QLatin1String("const"))) {
            // Skips "array" and "of". "array of const" is kept out by the condition above and goes
            // to ParseType, which makes it an open array of Variant.
            Next();
            Next();
            type = NewType(TTypeKind::OpenArray);
            type->elem = ParseType();
        } else {
            type = ParseType();
        }
        bool hasDefault = false;
        Variant def;
        if (AcceptSym('=')) {
            TExpr* e = ParseExpr();
            if (!e->IsConst())
                Error(QStringLiteral("Constant expression expected"));
            // The default is converted to the parameter's type before it is evaluated and stored.
            // It then applies to every name of the group, so "A, B: Integer = 5" gives both a
            // default of 5.
            e = Coerce(e, type, names.back());
            hasDefault = true;
            def = ValueToVariant(EvalConst(e), type);
        }
        for (const TToken& n : names) {
            TScriptParam p;
            p.name = n.text;
            p.type = type;
            p.mode = mode;
            p.hasDefault = hasDefault;
            p.defaultValue = def;
            params.push_back(std::move(p));
        }
    } while (AcceptSym(';'));
    ExpectSym(')', "Close round expected (')')");
}

// Directives after a routine heading that change nothing for a script.
static const QSet<QString>& RoutineDirectives() {
    // The names are in lower case because ParseRoutine looks them up by the token's lower-case
    // text.
    static const QSet<QString> names = {
        QStringLiteral("overload"), QStringLiteral("stdcall"),      QStringLiteral("register"),
        QStringLiteral("cdecl"),    QStringLiteral("pascal"),       QStringLiteral("safecall"),
        QStringLiteral("inline"),   QStringLiteral("experimental"), QStringLiteral("deprecated"),
        QStringLiteral("platform"), QStringLiteral("library"),      QStringLiteral("assembler"),
        QStringLiteral("far"),      QStringLiteral("near"),
    };
    return names;
}

// The program's procs list owns the routine; symbols, procByName and parent hold plain pointers to
// it. m_proc must still be the enclosing routine here, since it supplies the parent and the level.
TScriptProc* TScriptCompiler::NewProc(const TToken& at, const QString& name,
                                      const TScriptSignature& sig) {
    auto p = std::make_unique<TScriptProc>();
    TScriptProc* proc = p.get();
    proc->name = name;
    // The index is the routine's position in procs, so it has to be taken before the routine is
    // appended.
    proc->index = int(m_program->procs.size());
    proc->line = at.line;
    proc->sig = sig;
    if (m_inRoutine) { // a nested routine reaches its enclosing routines' frames
        proc->parent = m_proc;
        proc->level = m_proc->level + 1;
    }
    m_program->procs.push_back(std::move(p));
    // Parameters and the result take the first slots.
    for (size_t k = 0; k < sig.params.size(); ++k) {
        const TScriptParam& prm = sig.params[k];
        TSymbol ps;
        ps.kind = TSymKind::Var;
        ps.type = prm.type;
        // A parameter's slot is its position. For a function with parameters A and B, A has slot
        // 0, B slot 1, the result slot 2, and the first local slot 3.
        ps.slot = int(k);
        ps.byRef = prm.IsByRef();
        ps.level = proc->level;
        AddSymbol(at, proc->scope, prm.name, std::move(ps));
    }
    proc->frameSize = int(sig.params.size());
    if (sig.result) {
        proc->resultSlot = proc->frameSize++;
        if (sig.result->NeedsInit())
            proc->initSlots.emplace_back(proc->resultSlot, sig.result);
        TSymbol rs;
        rs.kind = TSymKind::Var;
        rs.type = sig.result;
        rs.slot = proc->resultSlot;
        rs.isResult = true;
        rs.level = proc->level;
        // "result" lives in the routine's own scope, so a local variable declared with that name
        // is refused by AddSymbol as a duplicate.
        proc->scope.symbols.insert(QStringLiteral("result"), rs);
    }
    return proc;
}

void TScriptCompiler::ParseRoutine(bool isFunction) {
    const TToken at = Cur();
    const QString name = ExpectIdent();
    TScriptSignature sig;
    sig.name = name;
    ParseParams(sig.params);
    if (isFunction) {
        ExpectSym(':', "Colon (':')");
        sig.result = ParseType();
    }
    ExpectSym(';', "Semicolon (';')");
    // A unit's interface part holds only headings; the bodies follow in its implementation.
    bool forward = m_interface;
    bool overload = false;
    // "begin", "var" and other keywords are identifier tokens too, so the loop ends at the first
    // word that is no directive.
    while (Cur().kind == TTok::Ident) {
        const QString d = Cur().lower;
        if (d == QLatin1String("forward"))
            forward = true;
        else if (d == QLatin1String("overload"))
            overload = true;
        else if (!RoutineDirectives().contains(d))
            break;
        Next();
        // "deprecated 'use X instead'"
        if ((d == QLatin1String("deprecated") || d == QLatin1String("experimental")) &&
            Cur().kind == TTok::Str)
            Next();
        ExpectSym(';', "Semicolon (';')");
    }

    const QString lower = name.toLower();
    TScriptProc* proc = nullptr;
    // Two headings agree when they have the same number of parameters, with the same types and
    // modes in order, and both or neither return a result. Parameter names and defaults do not
    // count.
    auto sameHeading = [&](const TScriptProc* p) {
        bool same = p->sig.params.size() == sig.params.size() &&
                    (p->sig.result == nullptr) == (sig.result == nullptr);
        for (size_t k = 0; same && k < sig.params.size(); ++k)
            same = p->sig.params[k].type == sig.params[k].type &&
                   p->sig.params[k].mode == sig.params[k].mode;
        return same;
    };
    TScriptScope& declScope = m_inRoutine ? m_proc->scope : m_program->globals;
    if (TSymbol* existing = declScope.Find(lower)) {
        if (existing->kind != TSymKind::Proc)
            Error(at, QStringLiteral("Duplicate identifier '%1'").arg(name));
        // A name with a single routine keeps it in proc and leaves overloads empty; the list
        // exists from the second routine on. Both forms are brought to one list here.
        std::vector<TScriptProc*> candidates = existing->overloads.empty()
                                                   ? std::vector<TScriptProc*>{existing->proc}
                                                   : existing->overloads;
        // The body of a forward heading repeats it; "overload" adds another routine.
        TScriptProc* pending = nullptr;
        for (TScriptProc* c : candidates)
            if (!c->defined && sameHeading(c))
                pending = c;
        if (pending && !forward) {
            // The body joins the routine made for its heading, so calls already compiled against
            // that heading reach it. The parameter symbols and slots are those created from the
            // earlier heading.
            proc = pending;
        } else if (overload) {
            for (TScriptProc* c : candidates)
                if (sameHeading(c))
                    Error(at, QStringLiteral("Overloaded procedure '%1' must be marked with the "
                                             "\"overload\" directive and differ in its parameters")
                                  .arg(name));
            // existing points into declScope. NewProc adds symbols to the new routine's own scope
            // only, so the pointer stays valid for the lines below.
            proc = NewProc(at, name, sig);
            // The first routine must enter the list before the new one, or it would vanish from
            // the candidates once overloads is no longer empty.
            if (existing->overloads.empty())
                existing->overloads.push_back(existing->proc);
            existing->overloads.push_back(proc);
        } else if (candidates.size() == 1 && !candidates[0]->defined && !forward) {
            Error(
                at,
                QStringLiteral("Declaration of '%1' differs from previous declaration").arg(name));
        } else {
            Error(at, QStringLiteral("Duplicate identifier '%1'").arg(name));
        }
    } else {
        proc = NewProc(at, name, sig);
        if (!m_inRoutine) // hosts call global routines by name, never nested ones
            m_program->procByName.insert(lower, proc);
        TSymbol sym;
        sym.kind = TSymKind::Proc;
        sym.proc = proc;
        sym.type = sig.result ? sig.result : T(TTypeKind::Void);
        // The name is added before the body is parsed, which lets the routine call itself.
        AddSymbol(at, declScope, name, std::move(sym));
    }
    // defined stays false for a bare heading; that is how a later body finds it as pending.
    if (forward)
        return;

    // Routines nest, so this function can run again inside ParseDeclarations below. The enclosing
    // routine's state is kept in locals and put back at the end, so that its own declarations and
    // statements carry on where they stopped.
    TScriptProc* outer = m_proc;
    const bool outerInRoutine = m_inRoutine;
    const int outerStmtCounter = m_stmtCounter;
    m_proc = proc;
    m_inRoutine = true;
    m_stmtCounter = 0;
    ParseDeclarations(false);
    const TToken bt = Cur();
    ExpectKw("begin");
    TBlock* body = ParseStatementList(bt);
    ExpectKw("end");
    ExpectSym(';', "Semicolon (';')");
    proc->body = body;
    // Once this is set the routine can no longer be picked as pending, so a second body with the
    // same heading is reported as an error.
    proc->defined = true;
    m_proc = outer;
    m_inRoutine = outerInRoutine;
    m_stmtCounter = outerStmtCounter;
}
