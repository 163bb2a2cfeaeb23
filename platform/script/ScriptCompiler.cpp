#include "ScriptCompiler.h"

#include "ScriptMagic.h"
#include "ScriptOps.h"

#include <QMetaProperty>

namespace {

const char* const ReservedWords[] = {
    "and",
    "array",
    "as",
    "begin",
    "case",
    "class",
    "const",
    "constructor",
    "destructor",
    "div",
    "do",
    "downto",
    "else",
    "end",
    "except",
    "exports",
    "finalization",
    "finally",
    "for",
    "function",
    "goto",
    "if",
    "implementation",
    "in",
    "inherited",
    "initialization",
    "interface",
    "is",
    "label",
    "mod",
    "nil",
    "not",
    "object",
    "of",
    "or",
    "packed",
    "procedure",
    "program",
    "property",
    "raise",
    "record",
    "repeat",
    "set",
    "shl",
    "shr",
    "then",
    "to",
    "try",
    "type",
    "unit",
    "until",
    "uses",
    "var",
    "while",
    "with",
    "xor",
};

const QSet<QString>& Reserved() {
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char* w : ReservedWords)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return set;
}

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

constexpr int MaxNesting = 400;
constexpr int MaxExprDepth = 1000;

} // namespace

TScriptCompiler::TScriptCompiler(TScriptEngine& engine, TScriptProgram* program,
                                 std::vector<std::unique_ptr<TNode>>* nodes)
    : m_engine(engine), m_program(program), m_nodes(nodes) {}

// --- Tokens ----------------------------------------------------------------------------------

void TScriptCompiler::Load(const QString& text) {
    TScriptLexer lexer;
    if (!lexer.Tokenize(text, m_toks))
        throw TCompileError{lexer.ErrorLine(), lexer.ErrorCol(), lexer.ErrorText()};
    m_pos = 0;
}

bool TScriptCompiler::IsKw(const char* kw) const {
    return Cur().kind == TTok::Ident && Cur().lower == QLatin1String(kw);
}

bool TScriptCompiler::AcceptSym(int s) {
    if (!IsSym(s))
        return false;
    Next();
    return true;
}

bool TScriptCompiler::AcceptKw(const char* kw) {
    if (!IsKw(kw))
        return false;
    Next();
    return true;
}

void TScriptCompiler::ExpectSym(int s, const char* what) {
    if (!AcceptSym(s))
        Error(QStringLiteral("%1 expected").arg(QLatin1String(what)));
}

void TScriptCompiler::ExpectKw(const char* kw) {
    if (!AcceptKw(kw))
        Error(QStringLiteral("'%1' expected").arg(QString::fromLatin1(kw).toUpper()));
}

bool IsScriptReservedWord(const QString& lower) {
    return Reserved().contains(lower);
}

bool TScriptCompiler::IsReserved(const QString& lower) const {
    return Reserved().contains(lower);
}

QString TScriptCompiler::ExpectIdent() {
    if (Cur().kind != TTok::Ident || IsReserved(Cur().lower))
        Error(QStringLiteral("Identifier expected"));
    QString s = Cur().text;
    Next();
    return s;
}

void TScriptCompiler::Mismatch(const TToken& at, const TScriptType* a, const TScriptType* b) const {
    Error(at, QStringLiteral("Incompatible types: '%1' and '%2'").arg(TypeName(a), TypeName(b)));
}

void TScriptCompiler::Error(const TToken& at, const QString& msg) const {
    throw TCompileError{at.line, at.col, msg};
}

// Deeply nested input must end in a message, not in a crash of the compiler's recursion.
void TScriptCompiler::Guard() {
    if (m_nesting > MaxNesting)
        Error(QStringLiteral("Nesting too deep"));
    const char probe = 0;
    if (&probe < NativeStackLimit())
        Error(QStringLiteral("Nesting too deep"));
}

namespace {
struct TNestGuard {
    int& n;
    explicit TNestGuard(int& c) : n(c) { ++n; }
    ~TNestGuard() { --n; }
};
} // namespace

TScriptType* TScriptCompiler::NewType(TTypeKind kind) {
    TScriptType* t;
    if (m_program) {
        m_program->types.push_back(std::make_unique<TScriptType>());
        t = m_program->types.back().get();
    } else {
        t = m_engine.NewType();
    }
    t->kind = kind;
    return t;
}

TScriptType* TScriptCompiler::T(TTypeKind kind) const {
    return m_engine.BuiltinType(kind);
}

QString TScriptCompiler::TypeName(const TScriptType* t) const {
    if (!t)
        return QStringLiteral("untyped");
    if (!t->name.isEmpty())
        return t->name;
    switch (t->kind) {
    case TTypeKind::Void:
        return QStringLiteral("procedure");
    case TTypeKind::Set:
        return QStringLiteral("Set");
    case TTypeKind::StaticArray:
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray:
        return QStringLiteral("Array");
    case TTypeKind::Record:
        return QStringLiteral("Record");
    case TTypeKind::Nil:
        return QStringLiteral("Nil");
    default:
        return QStringLiteral("?");
    }
}

// --- Program ---------------------------------------------------------------------------------

void TScriptCompiler::CompileProgram(const QString& text) {
    Load(text);
    auto main = std::make_unique<TScriptProc>();
    main->name = QStringLiteral("main");
    main->index = 0;
    m_proc = main.get();
    m_program->procs.push_back(std::move(main));
    m_inRoutine = false;

    if (AcceptKw("program") || AcceptKw("unit")) {
        ExpectIdent();
        // "program p(input, output);": the file names change nothing.
        if (AcceptSym('(')) {
            do
                ExpectIdent();
            while (AcceptSym(','));
            ExpectSym(')', "Close round expected (')')");
        }
        ExpectSym(';', "Semicolon (';')");
    }
    for (;;) {
        if (AcceptKw("interface")) {
            m_interface = true;
            continue;
        }
        if (AcceptKw("implementation")) {
            m_interface = false;
            continue;
        }
        if (AcceptKw("uses")) {
            do
                ExpectIdent();
            while (AcceptSym(','));
            ExpectSym(';', "Semicolon (';')");
            continue;
        }
        break;
    }
    ParseDeclarations(true);

    m_proc = m_program->procs[0].get();
    m_inRoutine = false;
    m_stmtCounter = 0;
    const TToken& at = Cur();
    TBlock* body = nullptr;
    if (IsKw("begin") || IsKw("initialization")) {
        Next();
        body = ParseStatementList(at);
        ExpectKw("end");
        ExpectSym('.', "Period ('.')");
    } else if (IsKw("end")) {
        Next();
        ExpectSym('.', "Period ('.')");
    } else if (Cur().kind != TTok::Eof) {
        Error(QStringLiteral("'BEGIN' expected"));
    }
    if (!body)
        body = New<TBlock>(at);
    m_proc->body = body;
    m_proc->defined = true;
    for (auto& p : m_program->procs)
        if (!p->defined)
            Error(m_toks[0],
                  QStringLiteral("Unsatisfied forward or external declaration: '%1'").arg(p->name));
}

void TScriptCompiler::ParseDeclarations(bool global) {
    for (;;) {
        if (global && AcceptKw("implementation")) {
            m_interface = false;
            continue;
        }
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
            sym.slot = m_program->globalCount++;
            if (type->NeedsInit())
                m_program->globalInit.emplace_back(sym.slot, type);
            TExpr* target = MakeVarNode(at, sym);
            AddSymbol(at, global ? m_program->globals : m_proc->scope, name, std::move(sym));
            m_program->globalInitializers.push_back(ParseInitializer(at, target, type));
        } else {
            ExpectSym('=', "'='");
            TExpr* e = ParseExpr();
            auto* set = dynamic_cast<TSetCtor*>(e);
            if (!e->IsConst() && !(set && set->allConst))
                Error(at, QStringLiteral("Constant expression expected"));
            TSymbol sym;
            sym.kind = TSymKind::Const;
            sym.type = e->type;
            sym.value = EvalConst(e);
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
    Guard();
    TNestGuard g(m_nesting);
    if (type->kind == TTypeKind::StaticArray && IsSym('(')) {
        Next();
        auto* block = New<TBlock>(at);
        for (qint64 k = type->low; k <= type->high; ++k) {
            auto* idx = New<TIndexNode>(at);
            idx->base = target;
            TValue kv;
            kv.i = k;
            idx->index = MakeConst(at, T(TTypeKind::Integer), kv);
            idx->SetType(type->elem);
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
    return MakeAssignment(at, target, Coerce(ParseExpr(), type, at));
}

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

int TScriptCompiler::NewLocalSlot(TScriptType* type) {
    const int slot = m_proc->frameSize++;
    if (type && type->NeedsInit())
        m_proc->initSlots.emplace_back(slot, type);
    return slot;
}

void TScriptCompiler::ParseVarSection(bool global) {
    while (Cur().kind == TTok::Ident && !IsReserved(Cur().lower)) {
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
            TWith* w = nullptr;
            TSymbol* sym = Lookup(names[0].lower, &w, nullptr);
            m_program->globalInitializers.push_back(
                ParseInitializer(at, MakeVarNode(at, *sym), type));
        }
        ExpectSym(';', "Semicolon (';')");
    }
}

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
                if (ord < 0 || ord > 65535 || ord < t->members.size())
                    Error(mt, QStringLiteral("Enumeration values must rise from 0 to 65535"));
                explicitValues = true;
                if (t->members.isEmpty())
                    lowest = ord;
            }
            while (t->members.size() < ord)
                t->members << QString();
            t->members << member;
            TSymbol sym;
            sym.kind = TSymKind::Const;
            sym.type = t;
            sym.value.i = ord++;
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
                    TWith* w = nullptr;
                    TSymbol* ts = Lookup(Cur().lower, &w, nullptr);
                    if (ts && ts->kind == TSymKind::Type) {
                        Next();
                        if (!ts->type->IsOrdinal() ||
                            ts->type->OrdHigh() - ts->type->OrdLow() > 100000000)
                            Error(bt, QStringLiteral("Invalid array bounds"));
                        dims.push_back({ts->type->OrdLow(), ts->type->OrdHigh(), ts->type});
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
            for (const TScriptType* e = elem; e->kind == TTypeKind::StaticArray; e = e->elem)
                cells *= e->high - e->low + 1;
            for (const TDim& d : dims) {
                cells *= d.high - d.low + 1;
                if (cells > MaxElements)
                    Error(at, QStringLiteral("Data type too large"));
            }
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
            TScriptType* ansi = NewType(TTypeKind::Char);
            ansi->name = QStringLiteral("AnsiChar");
            ansi->low = 0;
            ansi->high = 255;
            ansi->subrange = true;
            ansi->base = elem;
            elem = ansi;
        }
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
        t->members = base->members;
        t->name = name.isEmpty() ? (base->kind == TTypeKind::Integer ? QStringLiteral("Integer")
                                                                     : TypeName(base))
                                 : name;
        t->low = low;
        t->high = high;
        t->subrange = true;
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
        t->high = EvalConst(n).i;
        t->name = name.isEmpty() ? QStringLiteral("string[%1]").arg(t->high) : name;
        return t;
    }
    if (!name.isEmpty() && named->name.isEmpty())
        named->name = name;
    return named;
}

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
    static const QSet<QString> names = {
        QStringLiteral("overload"), QStringLiteral("stdcall"),      QStringLiteral("register"),
        QStringLiteral("cdecl"),    QStringLiteral("pascal"),       QStringLiteral("safecall"),
        QStringLiteral("inline"),   QStringLiteral("experimental"), QStringLiteral("deprecated"),
        QStringLiteral("platform"), QStringLiteral("library"),      QStringLiteral("assembler"),
        QStringLiteral("far"),      QStringLiteral("near"),
    };
    return names;
}

TScriptProc* TScriptCompiler::NewProc(const TToken& at, const QString& name,
                                      const TScriptSignature& sig) {
    auto p = std::make_unique<TScriptProc>();
    TScriptProc* proc = p.get();
    proc->name = name;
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
        std::vector<TScriptProc*> candidates = existing->overloads.empty()
                                                   ? std::vector<TScriptProc*>{existing->proc}
                                                   : existing->overloads;
        // The body of a forward heading repeats it; "overload" adds another routine.
        TScriptProc* pending = nullptr;
        for (TScriptProc* c : candidates)
            if (!c->defined && sameHeading(c))
                pending = c;
        if (pending && !forward) {
            proc = pending;
        } else if (overload) {
            for (TScriptProc* c : candidates)
                if (sameHeading(c))
                    Error(at, QStringLiteral("Overloaded procedure '%1' must be marked with the "
                                             "\"overload\" directive and differ in its parameters")
                                  .arg(name));
            proc = NewProc(at, name, sig);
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
        AddSymbol(at, declScope, name, std::move(sym));
    }
    if (forward)
        return;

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
    proc->defined = true;
    m_proc = outer;
    m_inRoutine = outerInRoutine;
    m_stmtCounter = outerStmtCounter;
}

TToken TScriptCompiler::TokenOf(const TNode* n) {
    TToken t;
    t.line = n->line;
    t.col = n->col;
    return t;
}

// A compound expression is reported where it starts.
TExpr* TScriptCompiler::StartAt(TExpr* e, const TNode* first) {
    e->line = first->line;
    e->col = first->col;
    return e;
}

TValue TScriptCompiler::EvalConst(TExpr* e) {
    TFrame fr;
    fr.ctx = &m_engine.Context(); // the routines folded while compiling call into the engine
    TValue v;
    try {
        EvalInto(e, fr, v);
    } catch (const Exception& ex) {
        Error(TokenOf(e), ex.Message());
    }
    return v;
}

// --- Symbols ---------------------------------------------------------------------------------

TSymbol* TScriptCompiler::Lookup(const QString& lower, TWith** with, TMemberHit* hit) {
    if (hit) {
        for (auto it = m_with.rbegin(); it != m_with.rend(); ++it) {
            TMemberHit h = FindMember(it->type, lower, lower);
            if (h.kind != TMemberHit::None) {
                *hit = h;
                *with = &*it;
                return nullptr;
            }
        }
    }
    for (auto it = m_blockScopes.rbegin(); it != m_blockScopes.rend(); ++it)
        if (TSymbol* s = (*it)->Find(lower))
            return s;
    if (m_inRoutine)
        for (TScriptProc* p = m_proc; p; p = p->parent)
            if (TSymbol* s = p->scope.Find(lower))
                return s;
    if (m_program)
        if (TSymbol* s = m_program->globals.Find(lower))
            return s;
    TSymbol* s = m_engine.GlobalDecls().Find(lower);
    if (!s && hit && m_program) {
        // The fields of FormatSettings are globals too: "DecimalSeparator := ','".
        TSymbol* fs = m_engine.GlobalDecls().Find(QStringLiteral("formatsettings"));
        TScriptClass* cls = fs && fs->kind == TSymKind::Const ? ClassOfType(fs->type) : nullptr;
        if (cls)
            for (TScriptProperty* p : cls->Properties())
                if (p->name.toLower() == lower) {
                    if (!m_settingsWith.base)
                        m_settingsWith = {MakeConst(Cur(), fs->type, fs->value), fs->type};
                    hit->kind = TMemberHit::Property;
                    hit->prop = p;
                    *with = &m_settingsWith;
                    return nullptr;
                }
    }
    return s;
}

TScriptCompiler::TMemberHit TScriptCompiler::FindMember(TScriptType* type, const QString& lower,
                                                        const QString& name) {
    TMemberHit hit;
    if (!type)
        return hit;
    if (type->kind == TTypeKind::Record) {
        for (size_t k = 0; k < type->fields.size(); ++k)
            if (type->fields[k].name.toLower() == lower) {
                hit.kind = TMemberHit::Field;
                hit.field = int(k);
                hit.fieldType = type->fields[k].type;
                return hit;
            }
        return hit;
    }
    TScriptClass* cls = ClassOfType(type);
    if (!cls)
        return hit;
    if (TScriptRoutine* m = cls->FindMethod(lower)) {
        hit.kind = TMemberHit::Method;
        hit.method = m;
        return hit;
    }
    if (TScriptProperty* p = cls->FindProperty(lower)) {
        hit.kind = TMemberHit::Property;
        hit.prop = p;
        return hit;
    }
    // A Q_PROPERTY that nobody declared is still reachable, with the type it has in C++.
    for (TScriptClass* c = cls; c; c = c->Parent()) {
        const QMetaObject* meta = c->MetaObject();
        if (!meta)
            continue;
        for (int k = 0; k < meta->propertyCount(); ++k) {
            const QMetaProperty mp = meta->property(k);
            if (QString::fromLatin1(mp.name()).toLower() != lower)
                continue;
            TScriptType* pt = nullptr;
            const int id = mp.metaType().id();
            if (mp.isEnumType() || id == QMetaType::Int || id == QMetaType::LongLong ||
                id == QMetaType::UInt || id == QMetaType::Short)
                pt = m_engine.FindType(QStringLiteral("Integer"));
            else if (id == QMetaType::Bool)
                pt = T(TTypeKind::Boolean);
            else if (id == QMetaType::QString)
                pt = T(TTypeKind::String);
            else if (id == QMetaType::Double || id == QMetaType::Float)
                pt = T(TTypeKind::Float);
            else if (mp.metaType() == QMetaType::fromType<Variant>())
                pt = T(TTypeKind::Variant);
            else if (id == QMetaType::QStringList)
                pt = m_engine.FindType(QStringLiteral("TStrings"));
            else if (mp.metaType().flags() & QMetaType::PointerToQObject) {
                TScriptClass* pc = nullptr;
                if (const QMetaObject* pm = mp.metaType().metaObject())
                    for (const QMetaObject* mo = pm; mo && !pc; mo = mo->superClass())
                        pc = m_engine.m_classByMeta.value(mo);
                pt = m_engine.FindType(pc ? pc->Name() : QStringLiteral("TObject"));
            }
            if (!pt)
                return hit;
            TScriptProperty* p = cls->AddProperty(
                QStringLiteral("property %1: %2").arg(QString::fromLatin1(mp.name()), pt->name));
            p->canWrite = mp.isWritable();
            hit.kind = TMemberHit::Property;
            hit.prop = p;
            return hit;
        }
    }
    (void)name;
    return hit;
}

// --- Statements ------------------------------------------------------------------------------

TBlock* TScriptCompiler::ParseStatementList(const TToken& at) {
    auto* block = New<TBlock>(at);
    for (;;) {
        if (IsKw("end") || IsKw("until") || IsKw("except") || IsKw("finally") ||
            Cur().kind == TTok::Eof)
            break;
        if (AcceptSym(';'))
            continue;
        if (TStmt* s = ParseStatement())
            block->stmts.push_back(s);
        if (IsKw("end") || IsKw("until") || IsKw("except") || IsKw("finally"))
            break;
        if (!AcceptSym(';'))
            Error(QStringLiteral("Semicolon (';') expected"));
    }
    return block;
}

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
        if (k == QLatin1String("else") || k == QLatin1String("end") ||
            k == QLatin1String("until") || k == QLatin1String("except") ||
            k == QLatin1String("finally"))
            return nullptr; // the empty statement

        if (IsReserved(k))
            Error(QStringLiteral("Statement expected"));
    }
    return ParseSimpleStatement();
}

TStmt* TScriptCompiler::ParseBegin() {
    const TToken at = Cur();
    ExpectKw("begin");
    TBlock* b = ParseStatementList(at);
    ExpectKw("end");
    return b;
}

TExpr* TScriptCompiler::AsBool(TExpr* e) {
    if (e->type->kind == TTypeKind::Variant)
        return Coerce(e, T(TTypeKind::Boolean), TokenOf(e));
    if (e->type->kind != TTypeKind::Boolean)
        Error(TokenOf(e), QStringLiteral("Type mismatch: Boolean expression expected"));
    return e;
}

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
    TExpr* var = ParseDesignator();
    if (AcceptKw("in"))
        return ParseForIn(at, vt, var);
    if (!var->IsLValue() || !var->type->IsOrdinal())
        Error(vt, QStringLiteral("For loop control variable must be an ordinal variable"));
    ExpectSym(symAssign, "Assignment (':=')");
    s->var = var;
    s->isUnsigned = var->type->IsUnsigned64();
    if (auto* local = dynamic_cast<TVarNode<TLocalLoc>*>(var))
        s->localSlot = local->slot;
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
    if (!var->IsLValue())
        Error(vt, QStringLiteral("For loop control variable must be a variable"));
    TScriptType* tInt = m_engine.FindType(QStringLiteral("Int64"));
    const TToken ct = Cur();
    TExpr* coll = ParseExpr();
    TScriptType* ctype = coll->type;
    if (ctype->kind == TTypeKind::Char)
        coll = Coerce(coll, T(TTypeKind::String), ct);
    ctype = coll->type;
    auto* block = New<TBlock>(at);
    TSymbol cs;
    cs.kind = TSymKind::Var;
    cs.type = ctype;
    cs.slot = NewLocalSlot(ctype);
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
        n->zeroBased = ctype->kind == TTypeKind::OpenArray;
        n->SetType(ctype->elem);
        item = n;
        break;
    }
    case TTypeKind::String: {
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
        TScriptType* et = ctype->elem ? ctype->elem : var->type;
        if (!et->IsOrdinal())
            Error(ct, QStringLiteral("Set of an ordinal type expected"));
        loop->from = constOf(std::max<qint64>(et->OrdLow(), 0));
        loop->to = constOf(std::min<qint64>(et->OrdHigh(), ctype->IsWideSet() ? 255 : 63));
        auto* n = New<TRetype>(at);
        n->src = idx;
        n->SetType(et);
        item = n;
        onlyIf = MakeBinary(at, opIn, item, collVar);
        break;
    }
    case TTypeKind::Class: {
        const TMemberHit count =
            FindMember(ctype, QStringLiteral("count"), QStringLiteral("Count"));
        TScriptClass* cls = ClassOfType(ctype);
        TScriptProperty* lines = cls ? cls->DefaultProperty() : nullptr;
        if (count.kind != TMemberHit::Property || !lines || lines->indexParams.size() != 1)
            Error(ct, QStringLiteral("'for in' needs an array, a string, a set or a list"));
        loop->from = constOf(0);
        loop->to = MakeBinary(at, '-', MakeMember(at, collVar, count), constOf(1));
        auto* n = New<TNativeCallNode>(at);
        n->kind = TNativeCallNode::PropGet;
        n->prop = lines;
        n->self = collVar;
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
    auto overlaps = [&](const TCaseStmt::Branch& b) {
        for (const auto& [l, h] : b.ranges) {
            if (cs.isString ? !(hi.s < l.s || h.s < lo.s) : !(hi.i < l.i || h.i < lo.i))
                return true;
        }
        return false;
    };
    if (cs.isString ? hi.s < lo.s : hi.i < lo.i)
        return; // an empty range matches nothing
    if (overlaps(cur) || std::any_of(cs.branches.begin(), cs.branches.end(), overlaps))
        throw TCompileError{at.line, at.col, QStringLiteral("Duplicate case label")};
}

TStmt* TScriptCompiler::ParseCase() {
    const TToken at = Cur();
    Next();
    auto* s = NewStmt<TCaseStmt>(at);
    TExpr* sel = ParseExpr();
    if (sel->type->kind == TTypeKind::Variant)
        sel = Coerce(sel, T(TTypeKind::String), at);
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
            if (!range)
                hi = lv;
            CheckCaseLabel(lt, *s, br, lv, hi);
            br.ranges.emplace_back(lv, hi);
            br.isRange.push_back(range);
        } while (AcceptSym(','));
        ExpectSym(':', "Colon (':')");
        br.stmt = ParseStatement();
        s->branches.push_back(std::move(br));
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
    ++m_exceptDepth;
    if (IsKw("on")) {
        while (AcceptKw("on")) {
            TTryExcept::Handler h;
            const TToken ht = Cur();
            QString varName;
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
        m_with.push_back({base, e->type});
        ++pushed;
        chain.push_back(s);
    } while (AcceptSym(','));
    ExpectKw("do");
    TStmt* body = ParseStatement();
    for (size_t k = 0; k < pushed; ++k)
        m_with.pop_back();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        static_cast<TWithStmt*>(*it)->body = body;
        body = *it;
    }
    (void)at;
    return body;
}

TStmt* TScriptCompiler::MakeAssignment(const TToken& at, TExpr* target, TExpr* src) {
    if (auto* pg = dynamic_cast<TNativeCallNode*>(target);
        pg && pg->kind == TNativeCallNode::PropGet) {
        if (!pg->prop->canWrite)
            Error(at, QStringLiteral("Property '%1' is read only").arg(pg->prop->name));
        auto* s = NewStmt<TPropSetStmt>(at);
        s->self = pg->self;
        s->prop = pg->prop;
        s->args = pg->args;
        s->value = Coerce(src, pg->prop->type, TokenOf(src));
        return s;
    }
    if (auto* si = dynamic_cast<TStrIndexNode*>(target)) {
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
        const bool wide = target->type->kind == TTypeKind::Currency ||
                          (target->type->kind == TTypeKind::Integer && target->type->bits == 64 &&
                           target->type->low > target->type->high);
        if (local && wide) {
            // An accumulator of the target's own type adds in place.
            auto* sum = dynamic_cast<TAddLocals*>(src);
            auto* curr = dynamic_cast<TCurrBinLocalK<TOp::Add>*>(src);
            if (sum && sum->sa == local->slot && src->type == target->type) {
                auto* s = NewStmt<TAddToLocal>(at);
                s->slot = local->slot;
                s->other = sum->sb;
                return s;
            }
            if (curr && curr->slot == local->slot) {
                auto* s = NewStmt<TAddToLocal>(at);
                s->slot = local->slot;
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
        if (sym && sym->kind == TSymKind::Magic && IsStatementMagic(sym->magic)) {
            Next();
            return ParseMagicStatement(at, sym->magic);
        }
    }
    TExpr* e = nullptr;
    if (AcceptSym('(')) { // "(O as TStringList).Add('x')"
        e = ParseExpr();
        ExpectSym(')', "Close round expected (')')");
        e = ParsePostfix(e);
    } else {
        e = ParseDesignator();
    }
    if (AcceptSym(symAssign)) {
        TExpr* src = ParseExpr();
        return MakeAssignment(at, e, src);
    }
    if (IsSym('='))
        Error(QStringLiteral("Assignment (':=') expected"));
    if (!dynamic_cast<TCallProcNode*>(e) &&
        !(dynamic_cast<TNativeCallNode*>(e) &&
          static_cast<TNativeCallNode*>(e)->kind != TNativeCallNode::PropGet))
        Error(at, QStringLiteral("Statement expected"));
    auto* s = NewStmt<TExprStmt>(at);
    s->expr = e;
    return s;
}

// --- Expressions -----------------------------------------------------------------------------

TExpr* TScriptCompiler::ParseExpr() {
    Guard();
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
        a = Chain(at, StartAt(MakeBinary(at, op, a, b), a), a, b);
    }
}

// Operators nest to the left and are evaluated by recursion: a chain too long for the run's
// native stack is refused here instead of overflowing it at run time.
TExpr* TScriptCompiler::Chain(const TToken& at, TExpr* n, TExpr* a, TExpr* b) {
    if (n->IsConst())
        return n;
    n->depth = std::max(n == a ? a->depth : a->depth + 1, b->depth + 1);
    if (n->depth > MaxExprDepth)
        Error(at, QStringLiteral("Expression too complex"));
    return n;
}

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

TExpr* TScriptCompiler::MakeConst(const TToken& at, TScriptType* type, const TValue& v) {
    auto* c = New<TConstNode>(at);
    c->SetType(type);
    c->value.i = v.i;
    c->value.s = v.s;
    c->value.box = v.box;
    return c;
}

TExpr* TScriptCompiler::Fold(TExpr* e) {
    if (e->cat == TCat::None || e->cat == TCat::ValueBox)
        return e;
    TToken at{TTok::Eof, 0, e->line, e->col, 0, 0, {}, {}};
    return MakeConst(at, e->type, EvalConst(e));
}

TExpr* TScriptCompiler::ParseFactor() {
    Guard();
    TNestGuard g(m_nesting);
    const TToken at = Cur();
    switch (at.kind) {
    case TTok::Int: {
        Next();
        TValue v;
        v.i = at.ival;
        return MakeConst(at,
                         at.sym == UnsignedLiteral ? m_engine.FindType(QStringLiteral("UInt64"))
                                                   : IntLiteralType(v.i),
                         v);
    }
    case TTok::Float: {
        Next();
        TValue v;
        v.d = at.fval;
        v.s = at.text;
        return MakeConst(at, T(TTypeKind::Float), v);
    }
    case TTok::Str: {
        Next();
        TValue v;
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
            return ParsePostfix(e);
        }
        if (AcceptSym('-')) {
            TExpr* a = ParseFactor();
            TExpr* r = nullptr;
            if (a->type->kind == TTypeKind::Integer) {
                auto* n = New<TNegInt>(at);
                n->a = a;
                if (a->IsConst()) { // folds in 64 bits; the value decides the type
                    n->SetType(m_engine.FindType(QStringLiteral("Int64")));
                    TExpr* k = Fold(n);
                    k->SetType(IntLiteralType(static_cast<TConstNode*>(k)->value.i));
                    return k;
                }
                // -Cardinal needs 64 bits; the types below 32 bits negate as Integer.
                TScriptType* t = EffectiveIntType(a);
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
    Error(QStringLiteral("Expression expected"));
}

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
            if (!elem)
                elem = lo->type;
            allConst = allConst && lo->IsConst() && (!hi || hi->IsConst());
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
        n->hops = m_proc->level - sym.level;
        n->byRef = sym.byRef;
        e = n;
    } else if (sym.byRef) {
        auto* n = New<TVarNode<TRefLoc>>(at);
        n->slot = sym.slot;
        e = n;
    } else {
        auto* n = New<TVarNode<TLocalLoc>>(at);
        n->slot = sym.slot;
        e = n;
    }
    e->SetType(sym.type);
    return e;
}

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
        const TToken aat{TTok::Eof, 0, a->line, a->col, 0, 0, {}, {}};
        if (p.IsByRef()) {
            if (!a->IsLValue())
                Error(aat, QStringLiteral("Variable required for parameter '%1' of '%2'")
                               .arg(p.name, name));
            const TScriptType* ft = p.type;
            const TScriptType* at2 = a->type;
            bool ok =
                ft == at2 || (ft->kind == at2->kind &&
                              (ft->kind == TTypeKind::Integer || ft->kind == TTypeKind::String ||
                               ft->kind == TTypeKind::Float || ft->kind == TTypeKind::Char ||
                               ft->kind == TTypeKind::Boolean || ft->kind == TTypeKind::Variant));
            if (ft->kind == TTypeKind::Class && at2->kind == TTypeKind::Class)
                ok = at2->cls->InheritsFrom(ft->cls);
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
            args.push_back(a);
        } else {
            TExpr* c = Coerce(a, p.type, aat);
            // A value open array is the routine's own copy; an array literal is one already.
            if (p.type->kind == TTypeKind::OpenArray && p.mode == TParamMode::Value &&
                !dynamic_cast<TArrayCtor*>(c)) {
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
    if (close != ')' || AcceptSym('('))
        raw = ParseRawArgs(close);
    return BindArgs(at, std::move(raw), params, name);
}

// How well an argument fits a parameter: 3 the same kind, 1 after a conversion, -1 not at all.
int TScriptCompiler::ArgFit(TExpr* a, const TScriptParam& p) {
    if (a->type == p.type) // the very type beats a compatible one (Int64 and UInt64)
        return 4;
    if (Compatible(a->type, p.type))
        return 3;
    if (p.IsByRef())
        return -1;
    if (a->type->kind == TTypeKind::Char && p.type->kind == TTypeKind::String)
        return 2;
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
        if (raw.size() > params.size() ||
            (raw.size() < params.size() && !params[raw.size()].hasDefault))
            continue;
        int score = 0;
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
    return m_proc->level - (callee->level - 1);
}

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
    if (t->kind != TTypeKind::DynArray) {
        TScriptType* dyn = NewType(TTypeKind::DynArray);
        dyn->elem = t->elem;
        t = dyn;
    }
    auto* n = New<TArrayCopy>(at);
    n->src = raw[0];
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
    for (TExpr* p : parts)
        n->parts.push_back(Coerce(p, type, TokenOf(p)));
    n->SetType(type);
    return n;
}

// Routines whose result depends on their arguments alone are computed while compiling when
// the arguments are constants, so they may stand in constant expressions ("2 * Pi").
TExpr* TScriptCompiler::FoldPure(TNativeCallNode* n) {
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
    for (TExpr* a : n->args)
        if (!a->IsConst())
            return n;
    // A call that fails stays a call: the script sees its error when it runs, where it may
    // handle it.
    TFrame fr;
    fr.ctx = &m_engine.Context();
    TValue v;
    try {
        EvalInto(n, fr, v);
    } catch (const Exception&) {
        return n;
    } catch (const std::bad_alloc&) {
        return n;
    }
    return MakeConst(TokenOf(n), n->type, v);
}

TExpr* TScriptCompiler::MakeMember(const TToken& at, TExpr* base, const TMemberHit& hit) {
    switch (hit.kind) {
    case TMemberHit::Field: {
        auto* n = New<TFieldNode>(at);
        n->base = base;
        n->index = hit.field;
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
            if (t->kind == TTypeKind::Class) {
                if (!ClassOfType(a->type) && a->type->kind != TTypeKind::Nil)
                    Error(at, QStringLiteral("Invalid typecast"));
                auto* n = New<TRetype>(at);
                n->src = a;
                n->SetType(t);
                e = n;
            } else if (t->IsOrdinal() && (a->type->IsOrdinal())) {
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

// --- Types of operands -----------------------------------------------------------------------

bool TScriptCompiler::Compatible(const TScriptType* a, const TScriptType* b) const {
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
    if (from == to)
        return e;
    // A constant outside a subrange is refused at compile time; values computed at run time
    // are not checked, as with range checks off.
    if (to->subrange && e->IsConst() && from->IsOrdinal() && Compatible(from, to)) {
        const qint64 v = EvalConst(e).i;
        if (v < to->OrdLow() || v > to->OrdHigh())
            Error(at, QStringLiteral("Constant expression violates subrange bounds"));
    }
    if (from->kind == TTypeKind::Void)
        Error(at, QStringLiteral("Procedure has no value"));
    auto fromVariant = [&]() -> TExpr* {
        auto* n = New<TFromVariant>(at);
        n->src = e;
        n->SetType(to);
        return n;
    };
    switch (to->kind) {
    case TTypeKind::Integer:
        if (from->kind == TTypeKind::Integer) {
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
            n->isUnsigned = from->IsUnsigned64();
            n->SetType(to);
            return e->IsConst() ? Fold(n) : n;
        }
        if (from->kind == TTypeKind::Currency) {
            auto* n = New<TCurrToFloat>(at);
            n->src = e;
            n->SetType(T(TTypeKind::Float));
            TExpr* r = e->IsConst() ? Fold(n) : n;
            return to->floatKind == TFloatKind::Single ? Coerce(r, to, at) : r;
        }
        if (from->kind == TTypeKind::Float) {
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
            if (auto* ctor = dynamic_cast<TSetCtor*>(e)) {
                ctor->SetType(to);
                return e;
            }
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
        if (auto* ctor = dynamic_cast<TSetCtor*>(e)) {
            auto* n = New<TArrayCtor>(at);
            for (auto& [lo, hi] : ctor->ranges) {
                if (hi)
                    Error(at, QStringLiteral("Ranges are not allowed in an array constructor"));
                TToken it{TTok::Eof, 0, lo->line, lo->col, 0, 0, {}, {}};
                if (to->elem->kind == TTypeKind::Variant && ClassOfType(lo->type))
                    Error(it, QStringLiteral("Objects can not be passed in an array of const"));
                n->items.push_back(Coerce(lo, to->elem, it));
            }
            n->elemType = to->elem;
            n->SetType(to);
            return n;
        }
        if ((from->kind == TTypeKind::DynArray || from->kind == TTypeKind::OpenArray ||
             from->kind == TTypeKind::StaticArray) &&
            Compatible(from->elem, to->elem))
            return e;
        if (from->kind == TTypeKind::Nil && to->kind == TTypeKind::DynArray) {
            TValue v;
            return MakeConst(at, to, v);
        }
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
    auto adapt = [](TExpr* c, TScriptType* ct, TScriptType* other) {
        auto* k = dynamic_cast<TConstNode*>(c);
        if (!k || ct->IsUnsigned64() || other->bits < 32)
            return ct;
        const qint64 v = k->value.i;
        const bool fits =
            other->IsUnsigned64() ? v >= 0 : v >= other->OrdLow() && v <= other->OrdHigh();
        return fits ? other : ct;
    };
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
    if (cardA || cardB)
        return (cardA ? !tb->isSigned : !ta->isSigned) ? type("Cardinal") : type("Int64");
    return type("Integer");
}

// A shift keeps the left operand's width: Integer for the types up to 32 bits that are not
// Cardinal.
TScriptType* TScriptCompiler::ShiftResultType(TExpr* a) {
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
    try {
        // The literal's text when there is one: a double has fewer digits than a currency.
        if (k->value.s.isEmpty() || !TryTextToCurr(k->value.s, value, QLatin1Char('.')))
            value = CurrFromDouble(k->value.d);
    } catch (const Exception&) {
        return false;
    }
    return CurrToDouble(value) == k->value.d;
}

bool TScriptCompiler::CurrencyOperand(TExpr* e) {
    qint64 unused;
    return e->type->kind == TTypeKind::Currency || e->type->kind == TTypeKind::Integer ||
           ExactCurrencyConst(e, unused);
}

TExpr* TScriptCompiler::MakeBinary(const TToken& at, int op, TExpr* a, TExpr* b) {
    TScriptType* ta = a->type;
    TScriptType* tb = b->type;
    const TTypeKind ka = ta->kind, kb = tb->kind;
    if (ka == TTypeKind::Void || kb == TTypeKind::Void)
        Error(at, QStringLiteral("Procedure has no value"));
    TScriptType* tBool = T(TTypeKind::Boolean);
    TScriptType* tInt = m_engine.FindType(QStringLiteral("Int64"));
    TScriptType* tFloat = T(TTypeKind::Float);
    const bool consts = a->IsConst() && b->IsConst();
    auto done = [&](TExpr* n) { return consts ? Fold(n) : n; };

    auto intBinAt = [&](auto tag, TScriptType* type, auto width) -> TExpr* {
        constexpr TOp O = decltype(tag)::value;
        constexpr TIntWidth W = decltype(width)::value;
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
            auto* n = New<TInRanges>(at);
            n->a = a;
            // A subrange's value is looked for in ranges of its whole base type.
            TScriptType* rt = a->type->subrange && a->type->base ? a->type->base : a->type;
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
        n->wide = tb->IsWideSet();
        n->SetType(tBool);
        return n;
    }

    // Variants take the class library's variant operations.
    if ((ka == TTypeKind::Variant || kb == TTypeKind::Variant) && ka != TTypeKind::Class &&
        kb != TTypeKind::Class) {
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
            vop = TOp::Ge;
            break;
        }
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
    const bool ords = ta->IsOrdinal() && tb->IsOrdinal() &&
                      (ka == kb && (ka != TTypeKind::Enum || Compatible(ta, tb)));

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
        if (dynamic_cast<TSetCtor*>(a) && !dynamic_cast<TSetCtor*>(b))
            st = tb;
        else if (dynamic_cast<TSetCtor*>(b) && !dynamic_cast<TSetCtor*>(a))
            st = ta;
        // Both sides in one form: a narrow set joins a wide one widened.
        if (ta->IsWideSet() != tb->IsWideSet() && !st->IsWideSet())
            st = ta->IsWideSet() ? ta : tb;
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
        if (op == '*' && (ka == TTypeKind::Integer || kb == TTypeKind::Integer)) {
            auto* n = New<TCurrMulInt>(at);
            n->curr = Coerce(ka == TTypeKind::Integer ? b : a, tCurr, at);
            n->whole = Coerce(ka == TTypeKind::Integer ? a : b, tInt, at);
            n->SetType(tCurr);
            return done(n);
        }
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
                static_cast<TConstNode*>(a)->value.s += EvalConst(b).s;
                return a;
            }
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

    if (isCmp) {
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
    Mismatch(at, ta, tb);
}

TExpr* TScriptCompiler::CompileExpression(const QString& text, TScriptProc* scope) {
    Load(text);
    m_proc = scope;
    m_inRoutine = scope && scope->index != 0;
    TExpr* e = ParseExpr();
    if (Cur().kind != TTok::Eof)
        Error(QStringLiteral("Unexpected text after the expression"));
    return e;
}

TScriptSignature TScriptCompiler::ParseSignature(const QString& text, bool* isConstructor) {
    Load(text);
    bool isFunction = false;
    if (AcceptKw("function"))
        isFunction = true;
    else if (AcceptKw("constructor")) {
        if (isConstructor)
            *isConstructor = true;
    } else
        ExpectKw("procedure");
    TScriptSignature sig;
    sig.name = ExpectIdent();
    ParseParams(sig.params);
    if (isFunction && AcceptSym(':'))
        sig.result = ParseType();
    AcceptSym(';');
    if (Cur().kind != TTok::Eof)
        Error(QStringLiteral("Unexpected text after the declaration"));
    sig.text = text.trimmed();
    return sig;
}

TScriptProperty TScriptCompiler::ParseProperty(const QString& text) {
    Load(text);
    AcceptKw("property");
    TScriptProperty p;
    p.name = ExpectIdent();
    if (AcceptSym('[')) {
        do {
            std::vector<TToken> names;
            AcceptKw("const");
            do {
                names.push_back(Cur());
                ExpectIdent();
            } while (AcceptSym(','));
            ExpectSym(':', "Colon (':')");
            TScriptType* t = ParseType();
            for (const TToken& n : names) {
                TScriptParam prm;
                prm.name = n.text;
                prm.type = t;
                p.indexParams.push_back(prm);
            }
        } while (AcceptSym(';'));
        ExpectSym(']', "Close block expected (']')");
    }
    ExpectSym(':', "Colon (':')");
    p.type = ParseType();
    bool read = false, write = false;
    for (;;) {
        if (AcceptKw("read"))
            read = true;
        else if (AcceptKw("write"))
            write = true;
        else
            break;
    }
    if (!read && !write)
        read = write = true;
    p.canRead = read;
    p.canWrite = write;
    AcceptSym(';');
    if (Cur().kind != TTok::Eof)
        Error(QStringLiteral("Unexpected text after the declaration"));
    p.text = text.trimmed();
    return p;
}

TScriptType* TScriptCompiler::ParseTypeDeclaration(const QString& text) {
    Load(text);
    const QString name = ExpectIdent();
    ExpectSym('=', "'='");
    TScriptType* t = ParseType(name);
    AcceptSym(';');
    if (Cur().kind != TTok::Eof)
        Error(QStringLiteral("Unexpected text after the declaration"));
    TSymbol sym;
    sym.kind = TSymKind::Type;
    sym.type = t;
    sym.name = name;
    m_engine.GlobalDecls().symbols.insert(name.toLower(), sym);
    return t;
}
