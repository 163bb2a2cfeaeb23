// The compiler's frame: tokens and errors, the program and its main body, symbol lookup,
// and the single expressions and declarations that hosts compile.

#include "ScriptCompiler.h"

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

constexpr int MaxNesting = 400;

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

// --- Single expressions and declarations for hosts -------------------------------------------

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
