#pragma once

// One pass from tokens to nodes: declarations are resolved as they are read (a routine must
// be declared before it is called, or declared "forward"), so every variable reference
// becomes a slot and every call a direct link.

#include "ScriptLexer.h"
#include "ScriptNodes.h"

#include <memory>
#include <vector>

struct TCompileError {
    int line;
    int col;
    QString text;
};

struct TScriptProperty;
struct TBlock;

// The reserved words of the language (lower case), as the compiler refuses them as names.
bool IsScriptReservedWord(const QString& lower);

class TScriptCompiler {
public:
    // program null: declarations for the engine (types and signatures that hosts register).
    TScriptCompiler(TScriptEngine& engine, TScriptProgram* program,
                    std::vector<std::unique_ptr<TNode>>* nodes);

    // Throw TCompileError on the first error.
    void CompileProgram(const QString& text);
    TExpr* CompileExpression(const QString& text, TScriptProc* scope);
    TScriptSignature ParseSignature(const QString& text, bool* isConstructor);
    TScriptProperty ParseProperty(const QString& text);
    TScriptType* ParseTypeDeclaration(const QString& text); // "Name = type"

private:
    struct TWith {
        TExpr* base;
        TScriptType* type;
    };
    struct TMemberHit {
        enum Kind { None, Field, Method, Property } kind = None;
        int field = 0;
        TScriptType* fieldType = nullptr;
        TScriptRoutine* method = nullptr;
        TScriptProperty* prop = nullptr;
    };

    // Tokens
    void Load(const QString& text);
    const TToken& Cur() const { return m_toks[m_pos]; }
    const TToken& Peek(int k = 1) const {
        size_t at = std::min(m_pos + size_t(k), m_toks.size() - 1);
        return m_toks[at];
    }
    void Next() {
        if (m_pos + 1 < m_toks.size())
            ++m_pos;
    }
    bool IsSym(int s) const { return Cur().kind == TTok::Sym && Cur().sym == s; }
    bool IsKw(const char* kw) const;
    bool AcceptSym(int s);
    bool AcceptKw(const char* kw);
    void ExpectSym(int s, const char* what);
    void ExpectKw(const char* kw);
    QString ExpectIdent();
    bool IsReserved(const QString& lower) const;
    [[noreturn]] void Error(const TToken& at, const QString& msg) const;
    [[noreturn]] void Error(const QString& msg) const { Error(Cur(), msg); }
    [[noreturn]] void Mismatch(const TToken& at, const TScriptType* a, const TScriptType* b) const;
    void Guard();

    template <class T> T* New(const TToken& at) {
        auto* n = new T;
        n->line = at.line;
        n->col = at.col;
        m_nodes->emplace_back(n);
        return n;
    }
    template <class T> T* NewStmt(const TToken& at) {
        T* n = New<T>(at);
        if (m_proc)
            n->pos = ++m_stmtCounter;
        if (m_program && n->hookable)
            m_program->lines.insert(at.line);
        return n;
    }
    TScriptType* NewType(TTypeKind kind);
    TScriptType* T(TTypeKind kind) const;

    // Declarations
    void ParseDeclarations(bool global);
    void ParseConstSection(bool global);
    void ParseTypeSection();
    void ParseVarSection(bool global);
    void ParseRoutine(bool isFunction);
    void ParseParams(std::vector<TScriptParam>& params);
    TScriptType* ParseType(const QString& name = QString());
    TScriptType* ParseTypeName();
    TValue EvalConst(TExpr* e);
    static TToken TokenOf(const TNode* n);
    static TExpr* StartAt(TExpr* e, const TNode* first);
    TScriptType* DeclareVariable(const TToken& at, const QString& name, TScriptType* type,
                                 bool global);
    void AddSymbol(const TToken& at, TScriptScope& scope, const QString& name, TSymbol sym);

    // Statements
    TStmt* ParseStatement();
    TBlock* ParseStatementList(const TToken& at);
    TStmt* ParseBegin();
    TStmt* ParseIf();
    TStmt* ParseWhile();
    TStmt* ParseRepeat();
    TStmt* ParseFor();
    TStmt* ParseCase();

    TStmt* ParseTry();
    TStmt* ParseRaise();
    TStmt* ParseWith();
    TStmt* ParseSimpleStatement();
    TStmt* ParseMagicStatement(const TToken& at, int magic);
    struct TWriteItem ParseWriteItem();
    TStmt* ParseForIn(const TToken& at, const TToken& vt, TExpr* var);
    TStmt* ParseInitializer(const TToken& at, TExpr* target, TScriptType* type);
    TScriptProc* NewProc(const TToken& at, const QString& name, const TScriptSignature& sig);
    int ArgFit(TExpr* a, const TScriptParam& p);
    template <class F>
    size_t PickOverload(const TToken& at, const std::vector<TExpr*>& raw, size_t count,
                        const QString& name, F paramsOf);
    TStmt* MakeAssignment(const TToken& at, TExpr* target, TExpr* src);

    // Expressions
    TExpr* ParseExpr();
    TExpr* ParseSimpleExpr();
    TExpr* ParseTerm();
    TExpr* ParseFactor();
    TExpr* ParseDesignator();
    TExpr* ParsePostfix(TExpr* e);
    TExpr* ParseSetLiteral();
    TExpr* ParseMagicFunction(const TToken& at, int magic);
    std::vector<TExpr*> ParseArgs(const std::vector<TScriptParam>& params, const QString& name,
                                  int close = ')');
    std::vector<TExpr*> ParseRawArgs(int close = ')');
    std::vector<TExpr*> BindArgs(const TToken& at, std::vector<TExpr*> raw,
                                 const std::vector<TScriptParam>& params, const QString& name);
    TExpr* MakeVarNode(const TToken& at, const TSymbol& sym);
    TExpr* MakeCall(const TToken& at, const TSymbol& sym);
    int LinkHops(const TScriptProc* callee) const;
    TExpr* MakeMember(const TToken& at, TExpr* base, const TMemberHit& hit);
    TMemberHit FindMember(TScriptType* type, const QString& lower, const QString& name);
    TExpr* MakeBinary(const TToken& at, int op, TExpr* a, TExpr* b);
    TScriptType* EffectiveIntType(TExpr* e);
    TScriptType* IntLiteralType(qint64 v);
    static TIntWidth WidthOf(const TScriptType* t);
    TScriptType* IntResultType(TExpr* a, TExpr* b);
    TScriptType* ShiftResultType(TExpr* a);
    bool ExactCurrencyConst(TExpr* e, qint64& value);
    bool CurrencyOperand(TExpr* e);
    struct TLocalTest LocalTestOf(TExpr* cond);
    TExpr* Chain(const TToken& at, TExpr* n, TExpr* a, TExpr* b);
    TExpr* MakeConst(const TToken& at, TScriptType* type, const TValue& v);
    TExpr* Fold(TExpr* e);
    TExpr* FoldPure(struct TNativeCallNode* n);
    TExpr* MakeArrayCopy(const TToken& at, const std::vector<TExpr*>& raw);
    TExpr* MakeArrayConcat(const TToken& at, const std::vector<TExpr*>& parts, TScriptType* type);
    TExpr* Coerce(TExpr* e, TScriptType* to, const TToken& at);
    TExpr* AsBool(TExpr* e);
    TExpr* AsOrdinal(TExpr* e);
    bool Compatible(const TScriptType* a, const TScriptType* b) const;
    QString TypeName(const TScriptType* t) const;
    TScriptClass* ClassOfType(TScriptType* t) const {
        return t && t->kind == TTypeKind::Class ? t->cls : nullptr;
    }

    // Symbols
    TSymbol* Lookup(const QString& lower, TWith** with, TMemberHit* hit);
    int NewLocalSlot(TScriptType* type);

    TScriptEngine& m_engine;
    TScriptProgram* m_program;
    std::vector<std::unique_ptr<TNode>>* m_nodes;
    std::vector<TToken> m_toks;
    size_t m_pos = 0;
    TScriptProc* m_proc = nullptr; // routine being compiled (the main body too)
    bool m_inRoutine = false;      // inside a declared routine (locals live in its frame)
    bool m_interface = false;      // in a unit's interface part
    std::vector<TScriptScope*> m_blockScopes;
    std::vector<std::unique_ptr<TScriptScope>> m_ownedScopes;
    std::vector<TWith> m_with;
    TWith m_settingsWith{nullptr, nullptr}; // the record FormatSettings, for its bare fields
    int m_loopDepth = 0;
    int m_exceptDepth = 0;
    int m_stmtCounter = 0;
    int m_nesting = 0;
};
