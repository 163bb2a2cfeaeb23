#pragma once

// Inside the script engine: the compiled program (a tree of typed nodes with resolved
// slots), its symbols and the run-time context. Nothing here is for hosts.

#include "ScriptEngine.h"

#include <QHash>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

struct TFrame;
class TExecContext;
struct TScriptProc;
struct TStmt;

// The debugger's stop: ends the script like the silent abort, and no script handler stops it.
class EScriptStop : public EAbort {
public:
    using EAbort::EAbort;
};

enum TFlow : int { flNormal = 0, flBreak, flContinue, flExit };

// How a value of a type moves between cells.
enum class TCat : quint8 { Ord, Float, Str, Box, ValueBox, None };
TCat CategoryOf(const TScriptType* t);

// The width and sign an integer operation is carried out in. Cells hold every integer
// sign- or zero-extended to 64 bits, so 32-bit results are cut back after the operation.
enum class TIntWidth : quint8 { S64, U64, S32, U32 };

struct TNode {
    int line = 0;
    int col = 0;
    virtual ~TNode() = default;
};

struct TExpr : TNode {
    TScriptType* type = nullptr;
    TCat cat = TCat::None;
    int depth = 1; // operator levels below and including this node (native recursion at run)
    // Each node implements the Eval form of its category; the others go through Eval.
    virtual qint64 EvalInt(TFrame& fr);
    virtual double EvalFloat(TFrame& fr);
    virtual QString EvalStr(TFrame& fr);
    virtual void Eval(TFrame& fr, TValue& out) = 0;
    // The address of the cell an assignable expression names; null when it names none.
    virtual TValue* Ref(TFrame&) { return nullptr; }
    // Ref for a cell that must stay valid while other script code runs (var parameters,
    // with): every array and record box on the way is kept alive in hold.
    virtual TValue* RefHeld(TFrame& fr, std::vector<TBoxRef>& hold) {
        (void)hold;
        return Ref(fr);
    }
    virtual bool IsLValue() const { return false; }
    // A constant folded at compile time.
    virtual bool IsConst() const { return false; }
    void SetType(TScriptType* t) {
        type = t;
        cat = CategoryOf(t);
    }
};

struct TIntExpr : TExpr {
    void Eval(TFrame& fr, TValue& out) override { out.i = EvalInt(fr); }
};
struct TFloatExpr : TExpr {
    void Eval(TFrame& fr, TValue& out) override { out.d = EvalFloat(fr); }
};
struct TStrExpr : TExpr {
    void Eval(TFrame& fr, TValue& out) override { out.s = EvalStr(fr); }
};

struct TStmt : TNode {
    int pos = 0;          // statement number within its procedure
    bool hookable = true; // compound statements are not stopped at
    virtual TFlow Exec(TFrame& fr) = 0;
};

// Value stack for frames: chunks that never move, so cell addresses stay valid.
class TValueStack {
public:
    struct Mark {
        int chunk;
        int top;
    };
    // Inline while the current chunk has room: every script call takes a frame here.
    TValue* Push(int n, Mark& mark) {
        mark = {m_chunk, m_top};
        if (m_chunk >= 0 && m_top + n <= m_chunks[size_t(m_chunk)].size) {
            TValue* p = m_chunks[size_t(m_chunk)].cells.get() + m_top;
            m_top += n;
            return p;
        }
        return PushChunk(n);
    }
    void Pop(const Mark& mark, TValue* base, int n) {
        for (int k = 0; k < n; ++k)
            base[k].Clear();
        m_chunk = mark.chunk;
        m_top = mark.top;
    }

private:
    TValue* PushChunk(int n);
    struct Chunk {
        std::unique_ptr<TValue[]> cells;
        int size;
    };
    std::vector<Chunk> m_chunks;
    int m_chunk = -1;
    int m_top = 0;
};

class TExecContext {
public:
    TScriptEngine* engine = nullptr;
    std::vector<TValue> globals;
    TValue* hostVars = nullptr;
    TValueStack stack;
    std::atomic<bool> hook{false};
    int depth = 0;
    const char* nativeLimit = nullptr;
};

struct TFrame {
    TValue* locals = nullptr;
    TExecContext* ctx = nullptr;
    TScriptProc* proc = nullptr;
    TStmt* cur = nullptr;
    int depth = 0;
    TFrame* outer = nullptr; // nested routines: the frame of the routine they are declared in
};

inline TFlow RunStmt(TStmt* s, TFrame& fr) {
    if (s->hookable) {
        fr.cur = s;
        if (fr.ctx->hook.load(std::memory_order_relaxed))
            fr.ctx->engine->OnStatement(s->line, fr);
    }
    return s->Exec(fr);
}

// Every loop checks here before its next round, so a stop request ends even a loop whose body
// has no statement.
inline void BackEdge(TFrame& fr) {
    if (fr.ctx->hook.load(std::memory_order_relaxed))
        fr.ctx->engine->CheckStop();
}

// The most elements one array or string may have (the cells of static arrays together).
constexpr qint64 MaxElements = 100000000;

// --- Symbols ---------------------------------------------------------------------------------

enum class TSymKind : quint8 { Var, Const, Type, Proc, Native, Magic, HostVar };

enum class TVarWhere : quint8 { Local, Global, Host };

struct TSymbol {
    TSymKind kind = TSymKind::Var;
    QString name;
    TScriptType* type = nullptr;
    // Var
    TVarWhere where = TVarWhere::Local;
    int slot = 0;
    bool byRef = false; // var parameter, or a with-alias of a record
    bool isResult = false;
    int level = -1; // locals: nesting level of the routine that owns the slot (-1: the current)
    // Const
    TValue value;
    // Proc / Native / Magic
    TScriptProc* proc = nullptr;
    TScriptRoutine* routine = nullptr;
    int magic = 0;
    // Overloaded routines: every version, the first one also in proc / routine.
    std::vector<TScriptProc*> overloads;
    std::vector<TScriptRoutine*> nativeOverloads;
};

struct TScriptScope {
    QHash<QString, TSymbol> symbols; // lower-case names
    TSymbol* Find(const QString& lowerName) {
        auto it = symbols.find(lowerName);
        return it == symbols.end() ? nullptr : &it.value();
    }
};

struct TScriptProc {
    QString name;
    int index = 0;
    int line = 0;
    TScriptSignature sig;
    int frameSize = 0;
    int resultSlot = -1;
    int level = 0;                 // 0 for the main body and global routines, +1 per nesting
    TScriptProc* parent = nullptr; // the routine a nested routine is declared in
    TStmt* body = nullptr;
    bool defined = false;
    std::vector<std::pair<int, TScriptType*>> initSlots; // cells that need a box first
    TScriptScope scope;                                  // params and locals (debugger)
};

struct TScriptProgram {
    std::vector<std::unique_ptr<TNode>> nodes; // owns every node, so no deep recursion frees them
    std::vector<std::unique_ptr<TScriptProc>> procs; // 0 is the main body
    std::vector<std::unique_ptr<TScriptType>> types;
    TScriptScope globals;
    int globalCount = 0;
    std::vector<std::pair<int, TScriptType*>> globalInit;
    std::vector<TStmt*> globalInitializers; // "var X: Integer = 5;"
    QHash<QString, TScriptProc*> procByName;
    QSet<int> lines;
};

// Calls a script routine with arguments already converted to cells (CallProcedure).
void CallScriptProc(TScriptProc* proc, TExecContext& ctx, TValue* args, TValue* result);
const char* NativeStackLimit();
[[noreturn]] void RaiseStackOverflow();
// Raises the native-stack guard's "Stack overflow" when needed. The limit of the thread
// that entered the engine is kept in the context, so a call does not look it up.
inline void CheckNativeStack(const TExecContext& ctx) {
    const char probe = 0;
    const char* limit = ctx.nativeLimit ? ctx.nativeLimit : NativeStackLimit();
    if (limit && &probe < limit)
        RaiseStackOverflow();
}
// Every entry into the engine from outside sets the limit of the calling thread for as long
// as it runs, and gives back the one it found (an entry may nest inside another).
struct TNativeLimitScope {
    TExecContext& ctx;
    const char* saved;
    explicit TNativeLimitScope(TExecContext& c)
        : ctx(c), saved(std::exchange(c.nativeLimit, NativeStackLimit())) {}
    ~TNativeLimitScope() { ctx.nativeLimit = saved; }
    TNativeLimitScope(const TNativeLimitScope&) = delete;
    TNativeLimitScope& operator=(const TNativeLimitScope&) = delete;
};
