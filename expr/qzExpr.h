#pragma once

// Expressions: a one-line text is compiled once (Prepare) into a postfix list of entries and
// evaluated as often as wanted (GetValue). Names resolve to a function of the environment,
// then to a variable of the expression, then to what OnFindVariable supplies; a name in
// square brackets is a data field that the environment resolves.
//
// Evaluation visits the entries in the order in which the class library's walk backwards
// from the last entry would (right operand before left, last parameter first), so errors
// surface in the same order; the order is worked out once at Prepare, which keeps
// evaluation free of recursion however deeply an expression nests.

#include "core/Variant.h"
#include "core/qzExceptions.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

OF_DECLARE_EXCEPTION(EExprException, Exception)

class TqzRPNExpr;
class TqzExprEnvironment;
class TqzRPNParser;

enum TRPNObjectType { otOperand, otOperator, otFunction, otDataField, otVariable };

// One entry of the compiled list.
class TRPNObject {
public:
    TRPNObject(TqzRPNExpr* owner, TRPNObjectType type) : m_owner(owner), m_objectType(type) {}
    virtual ~TRPNObject();

    TqzRPNExpr* Owner() const { return m_owner; }
    TRPNObjectType ObjectType() const { return m_objectType; }

    // The entry as text: an operator as written, a literal's value, a name, a field name.
    virtual QString GetString() const = 0;
    // How many values of the list this entry consumes.
    virtual int OperandCount() const { return 0; }
    // Computes the entry from its operands, given in stack order: operands[0] is the last
    // (rightmost) operand, operands[OperandCount() - 1] the first.
    virtual Variant Compute(Variant* operands) = 0;
    virtual bool IsAggregate() const { return false; }
    virtual void SetValue(const Variant&) {}

private:
    friend class TqzRPNExpr;
    TqzRPNExpr* m_owner;
    TRPNObjectType m_objectType;
    int m_first = 0; // index of the first entry of this entry's subexpression
};

class TRPNOperand : public TRPNObject {
public:
    TRPNOperand(TqzRPNExpr* owner, const Variant& value)
        : TRPNObject(owner, otOperand), m_value(value) {}
    QString GetString() const override { return VarToStrSafe(m_value); }
    Variant Compute(Variant*) override { return m_value; }
    void SetValue(const Variant& value) override;
    const Variant& Value() const { return m_value; }

private:
    Variant m_value;
};

enum class TRPNOperatorType : quint8 {
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Add,
    Subtract,
    Or,
    Multiply,
    Divide,
    DivideAssign, // "/=": parsed, computes nothing
    ModAssign,    // "%=": parsed, computes nothing
    And,
    Not,
    Plus,  // sign
    Minus, // sign
};

class TRPNOperator : public TRPNObject {
public:
    TRPNOperator(TqzRPNExpr* owner, TRPNOperatorType type, const QString& text)
        : TRPNObject(owner, otOperator), m_operatorType(type), m_operatorStr(text) {}
    TRPNOperatorType OperatorType() const { return m_operatorType; }
    const QString& OperatorStr() const { return m_operatorStr; }
    bool IsUnary() const;
    QString GetString() const override { return m_operatorStr; }
    int OperandCount() const override { return IsUnary() ? 1 : 2; }
    Variant Compute(Variant* operands) override;

private:
    Variant Calculate(const Variant& left, const Variant& right) const;
    TRPNOperatorType m_operatorType;
    QString m_operatorStr;
};

// Base of every expression function. Each call in an expression is its own instance.
class TRPNFunction : public TRPNObject {
public:
    explicit TRPNFunction(TqzRPNExpr* owner) : TRPNObject(owner, otFunction) {}

    // What the function builder shows and the parser checks.
    virtual QString FunctionName() const = 0;
    // One letter per parameter: B Boolean, D date-time or double, N number, S text, A/V any.
    virtual QString ParamTypes() const = 0;
    virtual QString Group() const = 0;
    virtual QString ParamNames() const { return QString(); }
    virtual QString Description() const { return QString(); }

    virtual Variant Calc() = 0;
    virtual void CheckParams();
    virtual void Aggregate(int index) { Q_UNUSED(index); }
    virtual void Reset() {}

    QString GetString() const override { return m_functionStr; }
    int OperandCount() const override { return int(m_params.size()); }
    Variant Compute(Variant* operands) override;

    std::vector<Variant>& Params() { return m_params; }
    const QString& FunctionStr() const { return m_functionStr; }
    void SetFunctionStr(const QString& name) { m_functionStr = name; }

protected:
    std::vector<Variant> m_params;

private:
    friend class TqzExprEnvironment;
    QString m_functionStr;
    QByteArray m_letters; // ParamTypes, kept at creation: checked at every evaluation
};

// A function that accumulates over records (driven by DoAggregate, once per record).
class TAggregateFunction : public TRPNFunction {
public:
    using TRPNFunction::TRPNFunction;
    bool IsAggregate() const override { return true; }
    Variant Calc() override { return Variant(m_value); }
    // Base step: counts the record; subclasses then fold in their parameter's value.
    void Aggregate(int index) override;
    void Reset() override;

    double Value() const { return m_value; }
    int Count() const { return m_count; }

protected:
    // The value of this entry's parameter for the current record.
    Variant ParamValue(int index);
    double m_value = 0;
    int m_count = 0;
};

class TRPNDataField : public TRPNObject {
public:
    TRPNDataField(TqzRPNExpr* owner, const QString& fieldName)
        : TRPNObject(owner, otDataField), m_fieldName(fieldName) {}
    QString GetString() const override { return m_fieldName; }
    Variant Compute(Variant*) override;
    bool IsAggregate() const override { return true; }

private:
    QString m_fieldName;
};

struct TRPNVariableItem {
    QString Name;
    Variant Value;
    // The name shown in lists.
    QString DisplayName() const { return Name; }
};

// The named values of one expression. Lookups ignore ASCII case; the first match wins.
class TRPNVariables {
public:
    TRPNVariableItem& Add(const QString& name = QString(), const Variant& value = Variant());
    void Clear();
    int Count() const { return int(m_items.size()); }
    const TRPNVariableItem& Item(int index) const { return m_items[size_t(index)]; }
    void SetItem(int index, const TRPNVariableItem& item);
    void SetValue(int index, const Variant& value) { m_items.at(index).Value = value; }
    TRPNVariableItem* VarByName(const QString& name);
    int IndexOf(const QString& name) const;
    // Changes whenever names are added, removed or renamed: cached look-ups check it.
    quint64 Generation() const { return m_generation; }
    TRPNVariables& operator=(const TRPNVariables& other);

private:
    std::vector<TRPNVariableItem> m_items;
    quint64 m_generation = 1;
};

class TRPNVariable : public TRPNObject {
public:
    TRPNVariable(TqzRPNExpr* owner, TRPNVariables* variables, const QString& name)
        : TRPNObject(owner, otVariable), m_variables(variables), m_name(name) {}
    QString GetString() const override { return m_name; }
    Variant Compute(Variant*) override;
    // The current value of the variable; raises when the expression no longer has it.
    const Variant& Lookup() {
        // The cached position stays valid while no name was added, removed or renamed.
        if (m_cachedGeneration == m_variables->Generation() && m_cachedIndex >= 0)
            return m_variables->Item(m_cachedIndex).Value;
        return LookupByName();
    }

private:
    const Variant& LookupByName();
    TRPNVariables* m_variables;
    QString m_name;
    int m_cachedIndex = -1;
    quint64 m_cachedGeneration = 0;
};

using TRPNFunctionFactory = std::function<std::unique_ptr<TRPNFunction>(TqzRPNExpr*)>;

// What the registry holds for one function name: the maker and an instance that answers
// the class-level questions (group, parameter names, description) for the builder.
struct TRPNFunctionItem {
    TRPNFunctionFactory CClass;
    std::unique_ptr<TRPNFunction> Prototype;
};

// The function registry and the resolution of data fields, shared by many expressions.
class TqzExprEnvironment {
public:
    TqzExprEnvironment();
    virtual ~TqzExprEnvironment();

    // A name already present stays as first registered.
    void RegisterFunction(const TRPNFunctionFactory& factory);
    template <class T> void RegisterFunction() {
        RegisterFunction([](TqzRPNExpr* owner) { return std::make_unique<T>(owner); });
    }
    // A new instance for one call site, or nothing.
    std::unique_ptr<TRPNFunction> FindFunction(TqzRPNExpr* expr, const QString& token) const;
    // Sorted by name ignoring case.
    QStringList FunctionNames() const;
    const TRPNFunction* FunctionInfo(const QString& name) const;

    // Resolves a bracketed name; the base knows no fields.
    virtual void CalcDataField(TqzRPNExpr* expr, const QString& fieldName, Variant& result);

private:
    struct TCaseless {
        bool operator()(const QString& a, const QString& b) const {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        }
    };
    std::map<QString, TRPNFunctionItem, TCaseless> m_functionList;
};

using TOnFindVariableEvent =
    std::function<void(TqzRPNExpr* sender, const QString& variableName, Variant& value)>;

class TqzRPNExpr {
public:
    TqzRPNExpr();
    ~TqzRPNExpr();
    TqzRPNExpr(const TqzRPNExpr&) = delete;
    TqzRPNExpr& operator=(const TqzRPNExpr&) = delete;

    TqzExprEnvironment* Environment() const { return m_environment; }
    void SetEnvironment(TqzExprEnvironment* environment) { m_environment = environment; }
    const QString& Expression() const { return m_expression; }
    void SetExpression(const QString& expression) { m_expression = expression; }
    QChar DecimalSeparator() const { return m_decimalSeparator; }
    void SetDecimalSeparator(QChar separator) { m_decimalSeparator = separator; }
    void SetOnFindVariable(const TOnFindVariableEvent& handler) { m_onFindVariable = handler; }
    // What the host evaluates for (a project, a report): environments read it to resolve
    // data fields against the right object. Not owned.
    QObject* Context() const { return m_context; }
    void SetContext(QObject* context) { m_context = context; }

    TRPNVariables& Variables() { return m_variables; }
    void SetVariables(const TRPNVariables& variables) { m_variables = variables; }
    void ClearVariables() { m_variables.Clear(); }
    void AddVariable(const QString& name, const Variant& value) { m_variables.Add(name, value); }

    // Compiles Expression; raises EExprException on syntax errors and unknown names.
    void Prepare();
    // Evaluates the compiled list; "Expression missing." when it is empty.
    Variant GetValue();

    int Count() const { return int(m_list.size()); }
    TRPNObject* Item(int index) const { return m_list.at(index).get(); }

    // Report aggregation: every accumulating entry takes the current record into account.
    void DoAggregate();
    void Reset();
    bool IsAggregate() const;

    // The value of the subexpression that ends at entry `index` (for aggregate entries).
    Variant EvaluateAt(int index);

    // A variable entry for Token when Variables holds that name (ignoring ASCII case).
    std::unique_ptr<TRPNVariable> FindVariable(const QString& token);

private:
    friend class TqzRPNParser;
    friend class TRPNOperand;
    void Append(std::unique_ptr<TRPNObject> entry);
    void BuildSchedule();
    Variant Run(int first, int last);
    void BuildProgram();
    Variant RunProgram();

    TqzExprEnvironment* m_environment = nullptr;
    QString m_expression;
    QChar m_decimalSeparator;
    TOnFindVariableEvent m_onFindVariable;
    QObject* m_context = nullptr;
    TRPNVariables m_variables;
    std::vector<std::unique_ptr<TRPNObject>> m_list;
    // Entry indices in evaluation order; each entry's subexpression is one contiguous run
    // of it, ending at m_scheduleEnd[index].
    struct TStep {
        TRPNObject* entry;
        quint8 kind; // TStepKind
        quint8 op;   // TRPNOperatorType of binary operators
        int operands;
    };
    std::vector<int> m_schedule;
    std::vector<TStep> m_steps; // m_schedule with what the loop needs of each entry
    std::vector<int> m_scheduleEnd;
    std::vector<int> m_scheduleStart;
    // What GetValue runs: the schedule with operators computed at compile time where their
    // operands are constants, and constants and variables read in place by the operator
    // that takes them. Built at the first GetValue after Prepare.
    struct TSource {
        const Variant* Constant = nullptr;
        TRPNVariable* Variable = nullptr;
        bool IsSet() const { return Constant || Variable; }
    };
    struct TInstruction {
        quint8 kind; // TInstructionKind
        quint8 op;   // TRPNOperatorType of binary operators
        int operands;
        TRPNObject* entry;
        TSource left, right; // unset: the operand is on the value stack
    };
    std::vector<TInstruction> m_program;
    std::vector<Variant> m_folded; // reserved up front: instructions point into it
    // The same program over plain numbers and truth values, for expressions whose every
    // operation has a numeric shortcut: registers hold the constants, then the variables
    // (read once per evaluation), then each step's result, so no step moves a Variant. It is
    // built at the program's second evaluation. A variable that holds no number, a division
    // by zero or a result out of range leaves it to the program above, which gives the value
    // or the error it always gave.
    struct TFastStep {
        quint8 code;                 // the operation and its operands' sources
        int a, b, c;                 // operand registers
        int d;                       // result register
        const void* place = nullptr; // where GetValue carries the step out; set when built
    };
    void BuildFastProgram();
    std::vector<TFastStep> m_fastSteps;
    std::vector<TRPNVariable*> m_fastVariables; // loaded into registers from m_fastFirstVariable
    std::vector<const Variant*> m_fastValues;   // their values, found under m_fastGeneration
    quint64 m_fastGeneration = 0;
    std::vector<double> m_fastRegisters;
    int m_fastFirstVariable = 0;
    int m_fastResult = -1; // the register of the value; -1: no such program
    bool m_fastBoolean = false;
    bool m_fastBuilt = false; // BuildFastProgram ran for this program (a program or none)
    // Value slots of the evaluation; the slots above the current top hold stale values.
    std::vector<Variant> m_slots;
    int m_top = 0;
};

// Compares ignoring ASCII case only, as names in expressions are matched.
bool SameTextAscii(const QString& a, const QString& b);
