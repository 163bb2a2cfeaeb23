#pragma once

// The Pascal script engine: compiles a script text into a tree of typed nodes with resolved
// slots and runs it. Hosts declare their types, routines and classes to it with Pascal
// signatures and bind them to C++ code; the designer's debugger uses the hooks at the end.
//
// Compiler messages have one text form: "[Error] (line:col): message". A run-time error
// keeps its exception (hosts see the original class and message) and the engine remembers
// where it happened: the procedure number (0 is the main body, then the script's routines
// numbered from 1 in the order they are declared) and the position, the number of the
// statement within that procedure in compile order.

#include "ScriptValue.h"

#include "core/qzExceptions.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QMetaObject;
struct TFormatSettings;
class TScriptFormatSettings;
class TScriptStringList;
class TScriptEngine;
class TScriptCompiler;
struct TScriptProgram;
struct TScriptProc;
struct TScriptScope;
class TExecContext;
struct TFrame;
struct TNode;

OF_DECLARE_EXCEPTION(EScriptError, Exception)
OF_DECLARE_EXCEPTION(EStackOverflow, Exception)

// An exception raised by the script itself ("raise EConvertError.Create('...')"): carries
// the class name the script gave it.
class EScriptException : public Exception {
public:
    EScriptException(const QString& className, const QString& message)
        : Exception(message), m_className(className) {}
    QString ClassName() const override { return m_className; }

private:
    QString m_className;
};

// "Halt(Code)": ends the script at once; no handler of the script catches it. A host that
// does not ask for the code sees the silent abort.
class EScriptHalt : public EAbort {
public:
    explicit EScriptHalt(int code) : EAbort(QStringLiteral("Halt")), m_code(code) {}
    int Code() const { return m_code; }
    QString ClassName() const override { return QStringLiteral("EAbort"); }

private:
    int m_code;
};

enum class TParamMode : quint8 { Value, Const, Var, Out };

struct TScriptParam {
    QString name;
    TScriptType* type = nullptr;
    TParamMode mode = TParamMode::Value;
    bool hasDefault = false;
    Variant defaultValue;
    bool IsByRef() const { return mode == TParamMode::Var || mode == TParamMode::Out; }
};

struct TScriptSignature {
    QString name;
    std::vector<TScriptParam> params;
    TScriptType* result = nullptr; // null for procedures
    QString text;                  // the declaration as written, for completion lists
};

// What a bound C++ routine sees of a call: the object (methods), the arguments by position
// (var parameters can be written back) and the result.
class TScriptCall {
public:
    TScriptCall(TScriptEngine& engine, QObject* self, TValue** args,
                const std::vector<TScriptParam>& params, TValue* result, TScriptType* resultType)
        : m_engine(engine), m_self(self), m_args(args), m_params(params), m_result(result),
          m_resultType(resultType) {}

    TScriptEngine& Engine() const { return m_engine; }
    QObject* Self() const { return m_self; }
    template <class T> T* SelfAs() const { return qobject_cast<T*>(m_self); }
    int Count() const { return int(m_params.size()); }

    qint64 Int(int i) const { return m_args[i]->i; }
    double Float(int i) const;                        // a Currency argument as a real
    qint64 Curr(int i) const { return m_args[i]->i; } // a Currency argument, ten-thousandths
    bool Bool(int i) const { return m_args[i]->i != 0; }
    QString Str(int i) const;
    Variant Var(int i) const;
    QObject* Obj(int i) const { return ValueObject(*m_args[i]); }
    QList<Variant> Array(int i) const; // "array of const" and other array arguments
    TValue& Arg(int i) const { return *m_args[i]; }
    const TScriptType* ArgType(int i) const { return m_params[size_t(i)].type; }

    // Writes back a var parameter.
    void SetArg(int i, const Variant& value) const;

    void Result(qint64 v) const;
    void Result(int v) const { Result(qint64(v)); }
    void Result(bool v) const;
    void Result(double v) const;
    void Result(const QString& v) const;
    void Result(const char* v) const { Result(QString::fromUtf8(v)); }
    void Result(const Variant& v) const;
    void Result(QObject* v) const;
    void ResultCurrency(qint64 scaledBy10000) const;
    // The result's own cell, for results such as records that are filled field by field.
    TValue& ResultCell() const { return *m_result; }
    const TScriptType* ResultType() const { return m_resultType; }

private:
    TScriptEngine& m_engine;
    QObject* m_self;
    TValue** m_args;
    const std::vector<TScriptParam>& m_params;
    TValue* m_result;
    TScriptType* m_resultType;
};

using TNativeFn = std::function<void(TScriptCall&)>;

struct TScriptRoutine {
    TScriptSignature sig;
    TNativeFn fn;
    bool isConstructor = false;
};

// Properties: the getter receives the index arguments and sets the result; the setter
// receives the index arguments followed by the new value. Without a getter or setter the
// property is read or written as the object's Q_PROPERTY of the same name.
struct TScriptProperty {
    QString name;
    TScriptType* type = nullptr;
    std::vector<TScriptParam> indexParams;
    bool canRead = true;
    bool canWrite = true;
    TNativeFn getter;
    TNativeFn setter;
    QString text;
};

class TScriptClass {
public:
    const QString& Name() const { return m_name; }
    TScriptClass* Parent() const { return m_parent; }
    const QMetaObject* MetaObject() const { return m_meta; }
    bool InheritsFrom(const TScriptClass* other) const;

    // "function ActionByIndex(const Index: Integer): TFlowAction"; "constructor Create".
    TScriptRoutine* AddMethod(const QString& declaration, TNativeFn fn = {});
    // "property Strings[Index: Integer]: String read write"; "property Count: Integer read".
    // Neither read nor write means both.
    TScriptProperty* AddProperty(const QString& declaration, TNativeFn getter = {},
                                 TNativeFn setter = {});
    // The property that "Obj[i]" stands for.
    void SetDefaultProperty(const QString& name);
    // Run-time binding of a member declared earlier.
    void BindMethod(const QString& name, TNativeFn fn);
    // How the script's constructors make an object of this class ("TStringList.Create").
    void SetFactory(std::function<QObject*()> factory) { m_factory = std::move(factory); }
    const std::function<QObject*()>& Factory() const { return m_factory; }
    void BindProperty(const QString& name, TNativeFn getter, TNativeFn setter = {});

    TScriptRoutine* FindMethod(const QString& name) const;
    TScriptProperty* FindProperty(const QString& name) const;
    TScriptProperty* DefaultProperty() const;
    // Own members in declaration order (completion lists).
    const std::vector<TScriptRoutine*>& Methods() const { return m_methodList; }
    const std::vector<TScriptProperty*>& Properties() const { return m_propertyList; }

private:
    friend class TScriptEngine;
    TScriptEngine* m_engine = nullptr;
    QString m_name;
    TScriptClass* m_parent = nullptr;
    const QMetaObject* m_meta = nullptr;
    QHash<QString, TScriptRoutine*> m_methods; // lower-case names
    QHash<QString, TScriptProperty*> m_properties;
    std::vector<TScriptRoutine*> m_methodList;
    std::vector<TScriptProperty*> m_propertyList;
    QString m_defaultProperty;
    std::function<QObject*()> m_factory;
    std::vector<std::unique_ptr<TScriptRoutine>> m_ownedMethods;
    std::vector<std::unique_ptr<TScriptProperty>> m_ownedProperties;
};

struct TScriptMessage {
    int line = 0;
    int col = 0;
    QString text;
    QString ToString() const; // "[Error] (line:col): text"
};

// The designer's debugger: called on the thread that runs the script. A hook ends the
// script by calling Stop() or by raising the silent abort (EAbort).
class IScriptDebugHooks {
public:
    virtual ~IScriptDebugHooks();
    // The script stopped at a breakpoint or after a step; commands may be given from here.
    virtual void OnBreakpoint(int line) = 0;
    // A statement at this line is about to run while single-stepping.
    virtual void OnLineInfo(int line) { (void)line; }
    // Called repeatedly while the script waits at a pause.
    virtual void OnIdle() {}
};

class TScriptEngine {
public:
    TScriptEngine();
    ~TScriptEngine();
    TScriptEngine(const TScriptEngine&) = delete;
    TScriptEngine& operator=(const TScriptEngine&) = delete;

    // --- Declarations (kept across compiles) -------------------------------------------
    // The standard library is declared by the constructor; hosts add theirs.
    TScriptClass* AddClass(const QString& name, const QString& parentName,
                           const QMetaObject* meta = nullptr);
    TScriptClass* FindClass(const QString& name) const;
    // The script class of an object: its own class or the nearest registered ancestor.
    TScriptClass* ClassOf(const QObject* object) const;
    TScriptType* AddEnum(const QString& name, const QStringList& members);
    // "TFontStyles = set of TFontStyle", "TNames = array of String", a record type...
    TScriptType* AddType(const QString& declaration);
    TScriptType* FindType(const QString& name) const;
    void AddConstant(const QString& name, const Variant& value);
    // "function IntToStr(Value: Int64): String"
    TScriptRoutine* AddFunction(const QString& declaration, TNativeFn fn = {});
    void BindFunction(const QString& name, TNativeFn fn);
    // Another version of a routine under the same name ("IfThen" for numbers and for
    // strings): a call picks the one whose parameters fit its arguments best.
    TScriptRoutine* AddOverload(const QString& declaration, TNativeFn fn);
    // A variable of the host's: declared before compiling, bound before running.
    void AddVariable(const QString& name, const QString& typeName);
    void SetVariable(const QString& name, QObject* object);
    void SetVariable(const QString& name, const Variant& value);
    Variant GetVariable(const QString& name) const; // a script or host global, converted
    // Global routines in declaration order (completion lists).
    const std::vector<TScriptRoutine*>& Functions() const { return m_functionList; }

    // --- Compiling and running -----------------------------------------------------------
    void SetScript(const QString& text);
    void SetScript(const QStringList& lines);
    const QString& Script() const { return m_script; }
    bool Compile();
    bool IsCompiled() const { return m_program != nullptr; }
    const QList<TScriptMessage>& Messages() const { return m_messages; }
    QStringList MessageTexts() const;

    // Runs the main body. Exceptions pass on unchanged; the error position is kept below.
    void Execute();
    bool ProcedureExists(const QString& name) const;
    // Calls a routine of the script by name (case ignored) with the arguments converted
    // to its parameter types; answers a function's result (Empty for procedures).
    Variant CallProcedure(const QString& name, const QList<Variant>& args = {});

    // Where the last run-time error happened.
    int ErrorProcNo() const { return m_errorProc; }
    int ErrorPosition() const { return m_errorPos; }
    int ErrorLine() const { return m_errorLine; }
    int ErrorCol() const { return m_errorCol; }
    QString ErrorProcName() const { return m_errorProcName; }

    // Where Write and WriteLn send their text: one call a line (WriteLn) or a part of one
    // (Write). Without a sink the text is dropped.
    void SetOutput(std::function<void(const QString& text, bool endLine)> sink) {
        m_output = std::move(sink);
    }
    void Output(const QString& text, bool endLine) {
        if (m_output)
            m_output(text, endLine);
    }

    // Calls deeper than this fail with "Stack overflow"; so do calls that would leave the
    // thread's own stack with less than a safe reserve, whatever the depth.
    void SetMaxCallDepth(int depth) { m_maxCallDepth = depth; }
    int MaxCallDepth() const { return m_maxCallDepth; }

    // --- Debugging -----------------------------------------------------------------------
    void SetDebugHooks(IScriptDebugHooks* hooks);
    void SetBreakpoint(int line, bool set = true);
    bool HasBreakpoint(int line) const;
    void ClearBreakpoints();
    QList<int> Breakpoints() const;
    // Lines holding a statement (where a breakpoint can stop).
    QList<int> ExecutableLines() const;
    bool IsRunning() const { return m_running > 0; }
    bool IsPaused() const { return m_pauseState.load() == PausePaused; }
    int PausedLine() const { return m_pausedLine; }
    // Commands for a paused script (any thread).
    void Resume();
    void StepOver();
    void StepInto();
    // Ends the running script with the silent abort at its next statement or loop round.
    void Stop();
    bool StopRequested() const { return m_stopRequested.load(); }
    // Ends the script here when a stop was requested (long waits of native routines).
    void CheckStop();
    // The value of an expression in the paused frame as text, or "Unknown Identifier".
    QString Evaluate(const QString& expression);

    // --- Internal --------------------------------------------------------------------------
    TScriptScope& GlobalDecls() { return *m_decls; }
    TExecContext& Context() { return *m_ctx; }
    TScriptType* BuiltinType(TTypeKind kind);
    TScriptType* NewType();
    void OnStatement(int line, TFrame& frame);
    void RecordError(int procNo, const QString& procName, int pos, int line, int col);
    bool ErrorRecorded() const { return m_errorRecorded; }
    void ClearErrorRecord() { m_errorRecorded = false; }
    QObject* ConstructObject(TScriptClass* cls);
    void TrackObject(QObject* object);
    void ReleaseObject(QObject* object);
    // The list a script sees for a string-list property of a host object: one per object
    // and property, read afresh from the property, and gone with the object.
    TScriptStringList* BoundStringList(QObject* owner, const QByteArray& property);

private:
    friend class TScriptCompiler;
    friend class TScriptClass;
    enum PauseState { PauseNone, PausePaused, PauseRun, PauseStepOver, PauseStepInto };
    void RegisterStandardLibrary();
    void RegisterStandardClasses();
    void RegisterStreamClasses();
    void RegisterUnitLibrary();
    void RegisterFormatSettings();
    void RegisterRtlLibrary();
    // The texts BoolToStr(B, True) writes and StrToBool reads: the script's TrueBoolStrs
    // and FalseBoolStrs, or "True" and "False" while they are empty.
    QStringList BoolStrs(bool value) const;
    // 1 or 0 for a text of either list or a number, -1 for anything else.
    int ReadBoolText(const QString& text) const;
    // A variable the engine declares for its scripts, whatever the script declares itself.
    Variant GetHostVariable(const QString& name) const;
    TScriptSignature ParseSignature(const QString& text, bool* isConstructor = nullptr);
    TScriptProperty ParseProperty(const QString& text);
    void EnterRun();
    void LeaveRun();
    void Pause(int line, TFrame& frame);
    void FreeOwnedObjects();
    void UpdateHook();

    std::vector<std::unique_ptr<TScriptType>> m_types;
    TScriptType* m_voidType = nullptr;
    TScriptType* m_nilType = nullptr;
    TScriptType* m_int64Type = nullptr;
    TScriptType* m_boolType = nullptr;
    TScriptType* m_charType = nullptr;
    TScriptType* m_stringType = nullptr;
    TScriptType* m_doubleType = nullptr;
    TScriptType* m_currencyType = nullptr;
    TScriptType* m_variantType = nullptr;
    std::vector<std::unique_ptr<TScriptClass>> m_classes;
    std::vector<std::unique_ptr<TScriptRoutine>> m_functions;
    std::vector<TScriptRoutine*> m_functionList;
    std::vector<std::unique_ptr<TNode>> m_declNodes;
    std::unique_ptr<TScriptScope> m_decls;
    QHash<const QMetaObject*, TScriptClass*> m_classByMeta;

    QString m_script;
    QList<TScriptMessage> m_messages;
    std::unique_ptr<TScriptProgram> m_program;
    std::unique_ptr<TExecContext> m_ctx;
    std::vector<TValue> m_hostVars; // values of the host's variables, by declaration slot
    QList<QPointer<QObject>> m_ownedObjects;
    QHash<QPair<const QObject*, QByteArray>, QPointer<TScriptStringList>> m_boundLists;
    std::unique_ptr<TScriptFormatSettings> m_formatSettings;
    TFormatSettings* m_outerFormatSettings = nullptr; // the thread's settings before a run

    std::function<void(const QString&, bool)> m_output;
    int m_maxCallDepth = 10000;
    int m_running = 0;
    int m_errorProc = -1;
    int m_errorPos = -1;
    int m_errorLine = 0;
    int m_errorCol = 0;
    QString m_errorProcName;
    bool m_errorRecorded = false;

    IScriptDebugHooks* m_hooks = nullptr;
    QSet<int> m_breakpoints;
    std::atomic<int> m_pauseState{PauseNone};
    mutable std::mutex m_breakpointLock;
    std::atomic<bool> m_stopRequested{false};
    int m_pausedLine = 0;
    int m_lastLine = -1;
    int m_stepDepth = 0;
    TFrame* m_pausedFrame = nullptr;
    TScriptProc* m_pausedProc = nullptr;
};
