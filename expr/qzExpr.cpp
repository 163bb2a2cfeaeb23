/*
 * Compiles an expression text and evaluates it, as often as wanted, against variables, data fields
 * and registered functions. Prepare runs a recursive-descent parser that appends each operator or
 * function behind its operands, then BuildSchedule works out the order in which the entries are
 * computed. The first GetValue turns that schedule into a general program working on a stack of
 * Variants; the second tries to translate it further into steps on plain doubles. The numeric
 * program gives way to the general one whenever a variable is not a Double or a result is not
 * finite, so errors and mixed types are settled in one place. EvaluateAt runs a single
 * subexpression of the same general program, which is how aggregate functions read their
 * parameter.
 */
#include "qzExpr.h"

#include "core/VariantOps.h"
#include "core/qzFormat.h"
#include "core/qzStringUtils.h"
#include "qzExprFunctions.h"

#include <cmath>

namespace {

// Nesting beyond this is refused at the token that opens one level too many, so that no
// text, however hostile, can exhaust the stack of the thread that compiles it.
constexpr int MaxNesting = 1000;

// Only a to z change, by the fixed distance of 32 ('a' is 97, 'A' is 65). Other letters, accented
// ones included, stay as they are, so names that hold them match only in the same case.
QChar AsciiUpper(QChar c) {
    const char16_t u = c.unicode();
    return u >= 'a' && u <= 'z' ? QChar(char16_t(u - 32)) : c;
}

QString UpperAscii(const QString& s) {
    QString r = s;
    for (QChar& c : r)
        c = AsciiUpper(c);
    return r;
}

} // namespace

// Folding replaces one character by one, so texts of different lengths can never match and are
// refused first. Folding is tried only where two characters differ.
bool SameTextAscii(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (pa[i] != pb[i] && AsciiUpper(pa[i]) != AsciiUpper(pb[i]))
            return false;
    return true;
}

TRPNObject::~TRPNObject() = default;

// ---------------------------------------------------------------------------------------
// Variables

TRPNVariableItem& TRPNVariables::Add(const QString& name, const Variant& value) {
    // A name that is already there is not refused; IndexOf goes on finding the earlier item. The
    // new generation tells GetValue that the value pointers it cached must be looked up again.
    m_items.push_back(TRPNVariableItem{name, value});
    ++m_generation;
    return m_items.back();
}

void TRPNVariables::Clear() {
    m_items.clear();
    ++m_generation;
}

void TRPNVariables::SetItem(int index, const TRPNVariableItem& item) {
    // The replaced item may carry another name, so this counts as a change of the list and not
    // just of a value.
    m_items.at(index) = item;
    ++m_generation;
}

int TRPNVariables::IndexOf(const QString& name) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (SameTextAscii(m_items[i].Name, name))
            return int(i);
    return -1;
}

// The answer is null for an unknown name. A new Value may be written through the pointer without a
// new generation, because GetValue's cached pointers lead to the same items and are read afresh at
// each run. A new Name may not: positions found by name would go stale unnoticed.
TRPNVariableItem* TRPNVariables::VarByName(const QString& name) {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_items[i];
}

TRPNVariables& TRPNVariables::operator=(const TRPNVariables& other) {
    if (this != &other) {
        m_items = other.m_items;
        // Counts on from its own generation instead of taking the other's, which could equal a
        // number already cached here while the items behind it are different.
        ++m_generation;
    }
    return *this;
}

void TRPNOperand::SetValue(const Variant& value) {
    m_value = value;
    // A folded value, or a register of the numeric program, may hold the old one.
    Owner()->m_program.clear();
    // With the program empty, the next GetValue goes through BuildProgram, which folds the
    // constants anew and allows another attempt at the numeric program.
    Owner()->m_fastResult = -1;
}

Variant TRPNVariable::Compute(Variant*) {
    return Lookup();
}

// Keeps the position together with the generation it was found under, so that a later change of
// the list can be noticed. The parser accepts only names it finds, so the exception here concerns
// a variable that has gone since the text was compiled.
const Variant& TRPNVariable::LookupByName() {
    TRPNVariables& vars = *m_variables;
    m_cachedIndex = vars.IndexOf(m_name);
    m_cachedGeneration = vars.Generation();
    if (m_cachedIndex < 0)
        throw EExprException(QStringLiteral("Can't find Variable %1.").arg(m_name));
    return vars.Item(m_cachedIndex).Value;
}

// ---------------------------------------------------------------------------------------
// Operators

bool TRPNOperator::IsUnary() const {
    // Plus and Minus are the signs; the operators with two operands are Add and Subtract. "a - -b"
    // therefore holds one Subtract and one Minus, although both were written with the same
    // character.
    return m_operatorType == TRPNOperatorType::Not || m_operatorType == TRPNOperatorType::Plus ||
           m_operatorType == TRPNOperatorType::Minus;
}

namespace {

[[noreturn]] void RaiseNotApplicable() {
    throw Exception(QStringLiteral("Operator not applicable."));
}

// Answers false, with result left unset, for an operator that is no comparison, so the caller must
// test the answer before it reads result. The order goes by character code: "a" (97) is greater
// than "B" (66).
bool TextCompare(TRPNOperatorType op, const QString& l, const QString& r, bool& result) {
    const int c = l.compare(r, Qt::CaseSensitive);
    switch (op) {
    case TRPNOperatorType::Equal:
        result = c == 0;
        return true;
    case TRPNOperatorType::NotEqual:
        result = c != 0;
        return true;
    case TRPNOperatorType::Less:
        result = c < 0;
        return true;
    case TRPNOperatorType::Greater:
        result = c > 0;
        return true;
    case TRPNOperatorType::LessEqual:
        result = c <= 0;
        return true;
    case TRPNOperatorType::GreaterEqual:
        result = c >= 0;
        return true;
    default:
        return false;
    }
}

TVarOp ToVarOp(TRPNOperatorType op) {
    switch (op) {
    case TRPNOperatorType::Equal:
        return TVarOp::CmpEQ;
    case TRPNOperatorType::NotEqual:
        return TVarOp::CmpNE;
    case TRPNOperatorType::Less:
        return TVarOp::CmpLT;
    case TRPNOperatorType::Greater:
        return TVarOp::CmpGT;
    case TRPNOperatorType::LessEqual:
        return TVarOp::CmpLE;
    case TRPNOperatorType::GreaterEqual:
        return TVarOp::CmpGE;
    case TRPNOperatorType::Add:
        return TVarOp::Add;
    case TRPNOperatorType::Subtract:
        return TVarOp::Subtract;
    case TRPNOperatorType::Or:
        return TVarOp::Or;
    case TRPNOperatorType::Multiply:
        return TVarOp::Multiply;
    case TRPNOperatorType::Divide:
        return TVarOp::Divide;
    // Whatever has no case of its own ends up as And. DivideAssign and ModAssign do not get this
    // far, since Calculate returns before the call for them.
    default:
        return TVarOp::And;
    }
}

} // namespace

Variant TRPNOperator::Calculate(const Variant& left, const Variant& right) const {
    // One text is enough to make the whole operation textual: 1 + 'a' gives "1a", and '10' < 9 is
    // true because "10" sorts before "9". Only joining and the six comparisons are defined for
    // texts; the rest raises.
    if (left.IsString() || right.IsString()) {
        const QString l = left.ToString(), r = right.ToString();
        if (m_operatorType == TRPNOperatorType::Add) {
            // The lengths are added in 64 bits and checked before the joined text is built.
            CheckTextLength(qint64(l.size()) + r.size());
            return Variant(l + r);
        }
        bool result;
        if (TextCompare(m_operatorType, l, r, result))
            return Variant(result);
        RaiseNotApplicable();
    }
    switch (m_operatorType) {
    case TRPNOperatorType::DivideAssign:
    case TRPNOperatorType::ModAssign:
        return Variant();
    case TRPNOperatorType::Add:
        // A null on the left counts as nothing yet, so a running sum may start from null: null + 5
        // is 5, and null - 5 is -5 below. A null on the right gets no such treatment here and goes
        // to VarBinaryOp.
        if (left.IsNull())
            return right;
        break;
    case TRPNOperatorType::Subtract:
        if (left.IsNull())
            return VarNegate(right);
        break;
    default:
        break;
    }
    return VarBinaryOp(ToVarOp(m_operatorType), left, right);
}

namespace {

// Computes two doubles in place when the result needs none of the general rules; false when
// the general path must decide (division by zero, overflow).
inline bool TryDoubles(TRPNOperatorType op, double x, double y, Variant& result) {
    double r;
    switch (op) {
    case TRPNOperatorType::Add:
        r = x + y;
        break;
    case TRPNOperatorType::Subtract:
        r = x - y;
        break;
    case TRPNOperatorType::Multiply:
        r = x * y;
        break;
    case TRPNOperatorType::Divide:
        if (y == 0)
            return false;
        r = x / y;
        break;
    case TRPNOperatorType::Equal:
        result.SetBoolean(x == y);
        return true;
    case TRPNOperatorType::NotEqual:
        result.SetBoolean(x != y);
        return true;
    case TRPNOperatorType::Less:
        result.SetBoolean(x < y);
        return true;
    case TRPNOperatorType::Greater:
        result.SetBoolean(x > y);
        return true;
    case TRPNOperatorType::LessEqual:
        result.SetBoolean(x <= y);
        return true;
    case TRPNOperatorType::GreaterEqual:
        result.SetBoolean(x >= y);
        return true;
    default:
        return false;
    }
    // Catches overflow, as in 1e308 * 10. The result is written only on success: Run passes the
    // slot that may still hold the right operand, and the general path needs that operand
    // unchanged after a false.
    if (!std::isfinite(r))
        return false;
    result.SetDouble(r);
    return true;
}

} // namespace

Variant TRPNOperator::Compute(Variant* operands) {
    if (IsUnary()) {
        const Variant& v = operands[0];
        // The failure is raised again with the operator and its operand in the message, so the
        // user sees which part of a long expression went wrong.
        try {
            switch (m_operatorType) {
            case TRPNOperatorType::Not:
                return VarNot(v);
            case TRPNOperatorType::Minus:
                return VarNegate(v);
            default:
                // "+" keeps a number; a text is read as one.
                if (v.IsString())
                    return Variant(v.ToDouble());
                return v;
            }
        } catch (const Exception& e) {
            throw EExprException(QStringLiteral("Can't calculate %1 %2.\r\n%3.")
                                     .arg(m_operatorStr, VarToStrSafe(v), e.Message()));
        }
    }
    // The right operand is finished first and so lies lower on the value stack. For 7 - 2,
    // operands[0] is 2 and operands[1] is 7.
    const Variant& right = operands[0];
    const Variant& left = operands[1];
    try {
        return Calculate(left, right);
    } catch (const ETextTooLong&) {
        throw; // its operands are too long to quote in a message
    } catch (const Exception& e) {
        throw EExprException(
            QStringLiteral("Can't calculate %1%2%3.\r\n%4.")
                .arg(VarToStrSafe(left), m_operatorStr, VarToStrSafe(right), e.Message()));
    }
}

// ---------------------------------------------------------------------------------------
// Functions

void TRPNFunction::CheckParams() {
    // Letter n of the parameter types describes parameter n: "NS" asks for a number and then a
    // text. Letters without a case accept any value, and only positions that have both a letter
    // and a parameter are checked. The first mismatch raises, with positions counted from 1 in the
    // message.
    if (m_letters.isNull())
        m_letters = ParamTypes().toUpper().toLatin1();
    const char* letters = m_letters.constData();
    const int count = int(qMin(m_letters.size(), qsizetype(m_params.size())));
    for (int i = 0; i < count; ++i) {
        const Variant& p = m_params[i];
        const char letter = letters[i];
        const char* word = nullptr;
        switch (letter) {
        case 'B':
            if (!p.IsBoolean())
                word = "Boolean";
            break;
        case 'D':
            if (p.Type() != TVarType::Double && p.Type() != TVarType::Date)
                word = "DateTime";
            break;
        case 'N':
            if (!p.IsNumeric())
                word = "Number";
            break;
        case 'S':
            if (!p.IsString() || p.IsWideString())
                word = "String";
            break;
        default:
            break;
        }
        if (word)
            throw EExprException(
                QStringLiteral("Parameter %1 should be of type %2. Value of parameter is %3.")
                    .arg(QString::number(i + 1), QLatin1String(word), VarToStrSafe(p)));
    }
}

Variant TRPNFunction::Compute(Variant* operands) {
    // The operands arrive last parameter first, so they are turned round: for f(a; b; c),
    // operands[0] is c and m_params[0] becomes a. They are moved, not copied, because the caller
    // does not read these slots again: Run puts the result in the lowest and gives up the others.
    const int n = int(m_params.size());
    for (int i = 0; i < n; ++i)
        m_params[i] = std::move(operands[n - 1 - i]);
    CheckParams();
    return Calc();
}

// Counts one more record and reads no value. The index is the function's own position in the entry
// list, which is what ParamValue expects.
void TAggregateFunction::Aggregate(int index) {
    Q_UNUSED(index);
    ++m_count;
}

void TAggregateFunction::Reset() {
    m_value = 0;
    m_count = 0;
}

// In f([A] * 2) the entries are [A], 2, * and f at positions 0 to 3, so ParamValue(3) evaluates
// position 2, the whole product. With several parameters the entry before the function ends the
// last of them, and that is the one evaluated.
Variant TAggregateFunction::ParamValue(int index) {
    // The parameter's subexpression ends just before this entry.
    return Owner()->EvaluateAt(index - 1);
}

Variant TRPNDataField::Compute(Variant*) {
    Variant result;
    // Without an environment a plain one stands in for the call. Its CalcDataField raises for
    // every name, so the message is the same as for a field that the base class was asked for.
    if (TqzExprEnvironment* env = Owner()->Environment())
        env->CalcDataField(Owner(), m_fieldName, result);
    else
        TqzExprEnvironment().CalcDataField(Owner(), m_fieldName, result);
    return result;
}

// ---------------------------------------------------------------------------------------
// Environment

TqzExprEnvironment::TqzExprEnvironment() = default;
TqzExprEnvironment::~TqzExprEnvironment() = default;

void TqzExprEnvironment::RegisterFunction(const TRPNFunctionFactory& factory) {
    // A prototype is made without an expression, just to learn the name and to answer FunctionInfo
    // later, so a factory must cope with a null owner. The first registration of a name stays; a
    // later one is dropped silently.
    std::unique_ptr<TRPNFunction> prototype = factory(nullptr);
    const QString name = prototype->FunctionName();
    if (m_functionList.count(name))
        return;
    m_functionList.emplace(name, TRPNFunctionItem{factory, std::move(prototype)});
}

std::unique_ptr<TRPNFunction> TqzExprEnvironment::FindFunction(TqzRPNExpr* expr,
                                                               const QString& token) const {
    // Each call in a text gets an instance of its own, since an instance holds its parameter
    // values and, for an aggregate, its running count. The parameter list is sized here from the
    // type letters, and Compute fills exactly that many places.
    const auto it = m_functionList.find(token);
    if (it == m_functionList.end())
        return nullptr;
    std::unique_ptr<TRPNFunction> f = it->second.CClass(expr);
    f->m_letters = f->ParamTypes().toUpper().toLatin1();
    f->m_params.resize(f->m_letters.size());
    return f;
}

QStringList TqzExprEnvironment::FunctionNames() const {
    QStringList names;
    for (const auto& [name, item] : m_functionList)
        names << name;
    return names;
}

const TRPNFunction* TqzExprEnvironment::FunctionInfo(const QString& name) const {
    const auto it = m_functionList.find(name);
    return it == m_functionList.end() ? nullptr : it->second.Prototype.get();
}

void TqzExprEnvironment::CalcDataField(TqzRPNExpr*, const QString& fieldName, Variant&) {
    // The base class knows no fields. An override fills the Variant it is handed, which Compute of
    // the field entry then returns.
    throw EExprException(QStringLiteral("Can't find DataField %1.").arg(fieldName));
}

// ---------------------------------------------------------------------------------------
// Parser

enum class TTokenType : quint8 {
    End,
    Identifier,
    And,
    Or,
    Not,
    True,
    False,
    String,
    Date,
    Number,
    Field,
    LParen,
    RParen,
    Semicolon,
    Operator,
    Unknown,
};

// Works with one token of look-ahead: each grammar method starts with its first token already read
// and returns with the token after its last one read. Binding runs from Comparison (loosest)
// through Simple (+, -, OR) and Term (*, /, AND) to Factor. AND therefore binds tighter than "=":
// "a = 1 AND b = 2" is read as (a = (1 AND b)) = 2, and conditions joined by AND need parentheses.
class TqzRPNParser {
public:
    TqzRPNParser(TqzRPNExpr* owner, const QString& text) : m_owner(owner), m_text(text) {}

    void NextToken();
    void ParseTop();

private:
    void Comparison();
    void Simple();
    void Term();
    void Factor();
    void FunctionCall(std::unique_ptr<TRPNFunction> function);
    void Expect(TTokenType type, const char* text);
    [[noreturn]] void Unexpected() const;
    [[noreturn]] void NotTerminated(const char* what) const;
    void AppendOperator(TRPNOperatorType type, const QString& text);
    bool OperatorIs(const char* op) const {
        return m_tokenType == TTokenType::Operator && m_token == QLatin1String(op);
    }

    TqzRPNExpr* m_owner;
    QString m_text;
    // Index just behind the current token, which is also the position that error messages give.
    int m_pos = 0;
    TTokenType m_tokenType = TTokenType::End;
    QString m_token;
    // Number of Factor calls in progress, checked against MaxNesting.
    int m_depth = 0;
};

void TqzRPNParser::NotTerminated(const char* what) const {
    throw EExprException(
        QStringLiteral("%1 not terminated in expression >%2<.").arg(QLatin1String(what), m_text));
}

void TqzRPNParser::Unexpected() const {
    // Filled in one step: the expression's own text may hold "%1".
    throw EExprException(QStringLiteral("Unexpected token >%1< in expression >%2< at position %3.")
                             .arg(m_token, m_text, QString::number(m_pos)));
}

// Only tests the current token; the caller reads on by itself.
void TqzRPNParser::Expect(TTokenType type, const char* text) {
    if (m_tokenType != type)
        throw EExprException(
            QStringLiteral("Token >%1< expected but >%2< found in expression >%3< at position %4.")
                .arg(QLatin1String(text), m_token, m_text, QString::number(m_pos)));
}

void TqzRPNParser::NextToken() {
    const int n = int(m_text.size());
    const QChar* s = m_text.constData();
    // Codes 1 to 32 count as blanks. Code 0 is left out on purpose: it ends the text just as its
    // real end does.
    while (m_pos < n && s[m_pos].unicode() >= 1 && s[m_pos].unicode() <= 32)
        ++m_pos;
    if (m_pos >= n || s[m_pos].unicode() == 0) {
        m_tokenType = TTokenType::End;
        m_token = QStringLiteral("EOF");
        return;
    }
    const int start = m_pos;
    const char16_t c = s[m_pos].unicode();
    // The dot belongs to names, so "Orders.Total" is one identifier. It also means that ".5" is
    // read as a name and not as a number; a number starts with a digit.
    auto isIdentStart = [](char16_t ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' || ch == '.';
    };
    if (isIdentStart(c)) {
        ++m_pos;
        while (m_pos < n && (isIdentStart(s[m_pos].unicode()) ||
                             (s[m_pos].unicode() >= '0' && s[m_pos].unicode() <= '9')))
            ++m_pos;
        m_token = m_text.mid(start, m_pos - start);
        m_tokenType = TTokenType::Identifier;
        // Keywords are recognised in any case. AND, OR and NOT keep the spelling of the text,
        // which later appears in messages as the operator; TRUE and FALSE are put in upper case.
        const QString upper = UpperAscii(m_token);
        if (upper == QLatin1String("AND"))
            m_tokenType = TTokenType::And;
        else if (upper == QLatin1String("OR"))
            m_tokenType = TTokenType::Or;
        else if (upper == QLatin1String("NOT"))
            m_tokenType = TTokenType::Not;
        else if (upper == QLatin1String("TRUE")) {
            m_tokenType = TTokenType::True;
            m_token = upper;
        } else if (upper == QLatin1String("FALSE")) {
            m_tokenType = TTokenType::False;
            m_token = upper;
        }
        return;
    }
    if (c == '\'') {
        QString value;
        ++m_pos;
        for (;;) {
            if (m_pos >= n || s[m_pos].unicode() == 0)
                NotTerminated("String");
            if (s[m_pos] == QLatin1Char('\'')) {
                // Two quotes in a row stand for one quote inside the text: 'it''s' gives it's. A
                // single one ends it.
                if (m_pos + 1 < n && s[m_pos + 1] == QLatin1Char('\'')) {
                    value += QLatin1Char('\'');
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                break;
            }
            value += s[m_pos++];
        }
        m_token = value;
        m_tokenType = TTokenType::String;
        return;
    }
    if (c == '"' || c == '[') {
        const QChar close = c == '"' ? QLatin1Char('"') : QLatin1Char(']');
        // There is no way to write the closing character inside a date or field name; the first
        // one found ends it. A code 0 before it ends the expression, so the bracket or quote
        // counts as never closed.
        const int end = int(m_text.indexOf(close, m_pos + 1));
        const int nul = int(m_text.indexOf(QChar(0), m_pos + 1));
        if (end < 0 || (nul >= 0 && nul < end))
            NotTerminated(c == '"' ? "Date" : "Square Bracket");
        m_token = m_text.mid(m_pos + 1, end - m_pos - 1);
        m_pos = end + 1;
        m_tokenType = c == '"' ? TTokenType::Date : TTokenType::Field;
        return;
    }
    if (c >= '0' && c <= '9') {
        const QChar sep = m_owner->DecimalSeparator();
        ++m_pos;
        // Takes digits and separators as they come and leaves it to StrToFloat to judge something
        // like 1.2.3. There is no exponent form: "2E3" becomes the number 2 followed by the name
        // E3, which ParseTop then refuses.
        while (m_pos < n &&
               ((s[m_pos].unicode() >= '0' && s[m_pos].unicode() <= '9') || s[m_pos] == sep))
            ++m_pos;
        m_token = m_text.mid(start, m_pos - start);
        m_tokenType = TTokenType::Number;
        return;
    }
    ++m_pos;
    switch (c) {
    case '(':
        m_tokenType = TTokenType::LParen;
        m_token = QStringLiteral("(");
        return;
    case ')':
        m_tokenType = TTokenType::RParen;
        m_token = QStringLiteral(")");
        return;
    case ';':
        m_tokenType = TTokenType::Semicolon;
        m_token = QStringLiteral(";");
        return;
    case '*':
    case '+':
    case '-':
    case '=':
        m_tokenType = TTokenType::Operator;
        m_token = QString(QChar(c));
        return;
    case '<':
    case '>':
    case '/':
    case '%': {
        // Zero stands for no next character, and no pair below contains it. The pairs are tried
        // first, so "<=" is never split into "<" and "=". A "%" is an operator only as part of
        // "%=".
        const char16_t next = m_pos < n ? s[m_pos].unicode() : 0;
        const bool pair = (c == '<' && (next == '=' || next == '>')) || (c == '>' && next == '=') ||
                          (c == '/' && next == '=') || (c == '%' && next == '=');
        if (pair) {
            ++m_pos;
            m_tokenType = TTokenType::Operator;
            m_token = m_text.mid(start, 2);
        } else if (c == '%') {
            m_tokenType = TTokenType::Unknown;
            m_token = QStringLiteral("%");
        } else {
            m_tokenType = TTokenType::Operator;
            m_token = QString(QChar(c));
        }
        return;
    }
    default:
        m_tokenType = TTokenType::Unknown;
        // The whole rest of the text becomes the token, so that the message shows where reading
        // stopped.
        m_token = m_text.mid(start);
        return;
    }
}

void TqzRPNParser::AppendOperator(TRPNOperatorType type, const QString& text) {
    // Callers do this after the operands have been parsed, which is what puts the list in postfix
    // order: a + b is stored as a, b, +.
    m_owner->Append(std::make_unique<TRPNOperator>(m_owner, type, text));
}

void TqzRPNParser::ParseTop() {
    NextToken();
    // An empty or all-blank text compiles to nothing; evaluating it says so.
    if (m_tokenType == TTokenType::End)
        return;
    Comparison();
    // A ")" or ";" that nothing consumed ends the expression; the rest is not read.
    if (m_tokenType != TTokenType::End && m_tokenType != TTokenType::RParen &&
        m_tokenType != TTokenType::Semicolon)
        Unexpected();
}

void TqzRPNParser::Comparison() {
    Simple();
    // The loop groups from the left: "a < b < c" compares the truth value of a < b with c.
    for (;;) {
        if (m_tokenType != TTokenType::Operator)
            return;
        TRPNOperatorType type;
        if (m_token == QLatin1String("="))
            type = TRPNOperatorType::Equal;
        else if (m_token == QLatin1String("<>"))
            type = TRPNOperatorType::NotEqual;
        else if (m_token == QLatin1String("<"))
            type = TRPNOperatorType::Less;
        else if (m_token == QLatin1String(">"))
            type = TRPNOperatorType::Greater;
        else if (m_token == QLatin1String("<="))
            type = TRPNOperatorType::LessEqual;
        else if (m_token == QLatin1String(">="))
            type = TRPNOperatorType::GreaterEqual;
        else
            return;
        // Saved first, because NextToken overwrites m_token and the operator is appended only
        // after its right side.
        const QString text = m_token;
        NextToken();
        Simple();
        AppendOperator(type, text);
    }
}

// OR shares this level with + and -, so "a OR b + c" is read as (a OR b) + c.
void TqzRPNParser::Simple() {
    Term();
    for (;;) {
        TRPNOperatorType type;
        if (OperatorIs("+"))
            type = TRPNOperatorType::Add;
        else if (OperatorIs("-"))
            type = TRPNOperatorType::Subtract;
        else if (m_tokenType == TTokenType::Or)
            type = TRPNOperatorType::Or;
        else
            return;
        const QString text = m_token;
        NextToken();
        Term();
        AppendOperator(type, text);
    }
}

// AND stands on the level of multiplication, and operators of this level group from the left: 12 /
// 2 * 3 is 18.
void TqzRPNParser::Term() {
    Factor();
    for (;;) {
        TRPNOperatorType type;
        if (OperatorIs("*"))
            type = TRPNOperatorType::Multiply;
        else if (OperatorIs("/"))
            type = TRPNOperatorType::Divide;
        else if (OperatorIs("/="))
            type = TRPNOperatorType::DivideAssign;
        else if (OperatorIs("%="))
            type = TRPNOperatorType::ModAssign;
        else if (m_tokenType == TTokenType::And)
            type = TRPNOperatorType::And;
        else
            return;
        const QString text = m_token;
        NextToken();
        Factor();
        AppendOperator(type, text);
    }
}

void TqzRPNParser::Factor() {
    // Parentheses, NOT, signs and function parameters all lead back to Factor, so counting here
    // covers every way to nest. The plain operand takes a level too: ((1)) reaches depth 3. The
    // destructor lowers the count on each way out, exceptions included.
    struct TDepth {
        int& depth;
        explicit TDepth(int& d) : depth(d) { ++depth; }
        ~TDepth() { --depth; }
    } guard(m_depth);
    if (m_depth > MaxNesting)
        throw EExprException(QStringLiteral("Expression nested too deeply: >%1< at position %2.")
                                 .arg(m_text, QString::number(m_pos)));

    switch (m_tokenType) {
    case TTokenType::LParen:
        // Parentheses leave no entry of their own; the order of the entries already expresses the
        // grouping.
        NextToken();
        Comparison();
        Expect(TTokenType::RParen, ")");
        NextToken();
        return;
    // NOT takes just the factor behind it: "NOT a = b" is (NOT a) = b.
    case TTokenType::Not: {
        const QString text = m_token;
        NextToken();
        Factor();
        AppendOperator(TRPNOperatorType::Not, text);
        return;
    }
    case TTokenType::Operator:
        // A sign stands where an operand is expected and applies to the term after it.
        if (OperatorIs("+") || OperatorIs("-")) {
            // The sign covers a whole term, so -a * b is stored as a, b, *, Minus, that is -(a *
            // b), while -a + b negates a alone.
            const TRPNOperatorType type =
                OperatorIs("+") ? TRPNOperatorType::Plus : TRPNOperatorType::Minus;
            const QString text = m_token;
            NextToken();
            Term();
            AppendOperator(type, text);
            return;
        }
        Unexpected();
    case TTokenType::True:
    case TTokenType::False:
        m_owner->Append(
            std::make_unique<TRPNOperand>(m_owner, Variant(m_tokenType == TTokenType::True)));
        NextToken();
        return;
    case TTokenType::String:
        m_owner->Append(std::make_unique<TRPNOperand>(m_owner, Variant(m_token)));
        NextToken();
        return;
    case TTokenType::Date:
        // The date is converted once, while compiling, so every evaluation reads a finished
        // constant.
        m_owner->Append(
            std::make_unique<TRPNOperand>(m_owner, Variant::FromDateTime(StrToDateTime(m_token))));
        NextToken();
        return;
    case TTokenType::Number: {
        QString text = m_token;
        // The expression may use another decimal separator than the application's settings, which
        // StrToFloat goes by. With "," here and "." there, "1,5" is handed over as "1.5". Only the
        // first separator is exchanged.
        const int sep = int(text.indexOf(m_owner->DecimalSeparator()));
        if (sep >= 0)
            text[sep] = FormatSettings().DecimalSeparator;
        m_owner->Append(std::make_unique<TRPNOperand>(m_owner, Variant(StrToFloat(text))));
        NextToken();
        return;
    }
    case TTokenType::Field:
        m_owner->Append(std::make_unique<TRPNDataField>(m_owner, m_token));
        NextToken();
        return;
    case TTokenType::Identifier: {
        const QString name = m_token;
        const QString upper = UpperAscii(name);
        // Functions are looked up before variables, so a variable that shares its name with a
        // function cannot be reached, and the name must be followed by "(".
        if (TqzExprEnvironment* env = m_owner->Environment()) {
            if (std::unique_ptr<TRPNFunction> f = env->FindFunction(m_owner, upper)) {
                f->SetFunctionStr(upper);
                FunctionCall(std::move(f));
                return;
            }
        }
        std::unique_ptr<TRPNVariable> var = m_owner->FindVariable(upper);
        if (!var && m_owner->m_onFindVariable) {
            // The handler gets the name as it was written and answers by setting the value; one
            // left null means that the name is unknown. The variable is then added to the list, so
            // the next mention of the name is found without asking again.
            Variant value = Variant::Null();
            m_owner->m_onFindVariable(m_owner, name, value);
            if (!value.IsNull()) {
                m_owner->Variables().Add(name, value);
                var = m_owner->FindVariable(upper);
            }
        }
        if (!var)
            throw EExprException(
                QStringLiteral("Unknown ident >%1< in expression >%2<.").arg(name, m_text));
        m_owner->Append(std::move(var));
        NextToken();
        return;
    }
    default:
        Unexpected();
    }
}

void TqzRPNParser::FunctionCall(std::unique_ptr<TRPNFunction> function) {
    NextToken();
    Expect(TTokenType::LParen, "(");
    // The function itself says how many parameters it takes, and the text must supply exactly that
    // number: a missing one fails at the expected ";", one too many at the expected ")".
    const int count = function->OperandCount();
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            Expect(TTokenType::Semicolon, ";");
        NextToken();
        Comparison();
    }
    // With parameters, Comparison has already moved on to the token behind the last one. Without
    // any, "(" is still the current token and must be passed here.
    if (count == 0)
        NextToken();
    Expect(TTokenType::RParen, ")");
    m_owner->Append(std::move(function));
    NextToken();
}

// ---------------------------------------------------------------------------------------
// Expression

namespace {
// Step kinds sort the schedule's entries by what they are, instruction kinds by how Run carries
// them out. DoOther is the general case, which calls the entry's Compute.
enum TStepKind : quint8 { StepOperand, StepVariable, StepBinary, StepOther };
enum TInstructionKind : quint8 { DoPush, DoBinary, DoIf, DoAbs, DoOther };
} // namespace

TqzRPNExpr::TqzRPNExpr() : m_decimalSeparator(FormatSettings().DecimalSeparator) {}

TqzRPNExpr::~TqzRPNExpr() {
    // Entries go last first, as they were built on each other.
    while (!m_list.empty())
        m_list.pop_back();
}

std::unique_ptr<TRPNVariable> TqzRPNExpr::FindVariable(const QString& token) {
    if (m_variables.IndexOf(token) < 0)
        return nullptr;
    // The entry refers to the variable by list and name instead of copying its value, so changes
    // made after compiling are seen. Every mention in the text gets an entry of its own.
    return std::make_unique<TRPNVariable>(this, &m_variables, token);
}

void TqzRPNExpr::Append(std::unique_ptr<TRPNObject> entry) {
    m_list.push_back(std::move(entry));
}

void TqzRPNExpr::Prepare() {
    // Everything derived from the old list goes along with it, since the steps and the program
    // hold pointers to its entries. The numeric steps are not cleared, but a negative m_fastResult
    // keeps GetValue from using them.
    while (!m_list.empty())
        m_list.pop_back();
    m_schedule.clear();
    m_steps.clear();
    m_scheduleStart.clear();
    m_scheduleEnd.clear();
    m_program.clear();
    m_folded.clear();
    m_fastResult = -1;
    try {
        TqzRPNParser parser(this, m_expression);
        parser.ParseTop();
        BuildSchedule();
    } catch (...) {
        // Leaves nothing half compiled behind: with an empty list GetValue says that the
        // expression is missing, and EvaluateAt refuses every index.
        while (!m_list.empty())
            m_list.pop_back();
        m_schedule.clear();
        m_steps.clear();
        throw;
    }
}

void TqzRPNExpr::BuildSchedule() {
    const int n = int(m_list.size());
    if (n == 0)
        return;
    // Where each entry's subexpression starts in the postfix list.
    std::vector<int> starts;
    // Works as a stack with one start per finished subexpression. An entry with k operands takes k
    // starts off, and the last one taken is the leftmost operand's, which becomes its own. For a +
    // b * c the entries are a, b, c, *, + at 0 to 4: * takes 2 and 1 and starts at 1, + takes 1
    // and 0 and starts at 0.
    starts.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int k = m_list[i]->OperandCount();
        // More operands asked for than there are finished values; without this test back() would
        // read an empty vector.
        if (k > int(starts.size()))
            throw EExprException(QStringLiteral("Expression missing."));
        int first = i;
        for (int j = 0; j < k; ++j) {
            first = starts.back();
            starts.pop_back();
        }
        m_list[i]->m_first = first;
        starts.push_back(first);
    }
    // Preorder with operands left to right, reversed, is the order in which a walk back
    // from the last entry finishes its entries (right operand first).
    std::vector<int> preorder;
    preorder.reserve(n);
    // A list of pending entries instead of recursion: a chain of thousands of additions makes a
    // tree just as deep, and the parser's limit does not count it, because such a chain is read in
    // a loop.
    std::vector<int> pending{n - 1};
    std::vector<int> children;
    while (!pending.empty()) {
        const int x = pending.back();
        pending.pop_back();
        preorder.push_back(x);
        children.clear();
        // The last operand ends right before its operator, and each one further left ends right
        // before the start of the one just found. For the + of a + b * c that gives 3 (the
        // product) and then 3's start minus 1, which is 0 (a).
        int end = x - 1;
        for (int j = 0; j < m_list[x]->OperandCount(); ++j) {
            children.push_back(end); // rightmost first
            end = m_list[end]->m_first - 1;
        }
        // Push rightmost first so that the leftmost is visited next.
        for (int child : children)
            pending.push_back(child);
    }
    // For a + b * c the preorder is +, a, *, b, c, so the schedule is c, b, *, a, +. The right
    // side of each operator is computed before its left side.
    m_schedule.assign(preorder.rbegin(), preorder.rend());
    m_scheduleEnd.assign(n, 0);
    m_scheduleStart.assign(n, 0);
    m_steps.clear();
    m_steps.reserve(n);
    for (int p = 0; p < n; ++p) {
        const int x = m_schedule[p];
        m_scheduleEnd[x] = p;
        // A subexpression fills neighbouring places in the schedule and ends with its own entry,
        // so its length gives its start. The product in a + b * c sits at place 2 and has 3
        // entries (3 - 1 + 1), so it starts at 2 - (3 - 1) = 0. EvaluateAt depends on these two
        // tables.
        m_scheduleStart[x] = p - (x - m_list[x]->m_first);
        TRPNObject* e = m_list[x].get();
        TStep step{e, StepOther, 0, e->OperandCount()};
        if (e->ObjectType() == otOperand)
            step.kind = StepOperand;
        else if (e->ObjectType() == otVariable)
            step.kind = StepVariable;
        else if (e->ObjectType() == otOperator && step.operands == 2) {
            step.kind = StepBinary;
            step.op = quint8(static_cast<TRPNOperator*>(e)->OperatorType());
        }
        m_steps.push_back(step);
    }
    // Every entry leaves one value at most, so the stack of a whole evaluation fits, with one
    // place to spare.
    m_slots.resize(n + 1);
}

// How a function entry runs: IF and ABS of the built-in library in line where they can.
static quint8 FunctionKind(const TRPNObject* entry, int operands) {
    if (entry->ObjectType() != otFunction)
        return DoOther;
    const TInlineFunction f = InlineFunctionOf(*static_cast<const TRPNFunction*>(entry));
    // The number of operands is checked as well, because Run and BuildFastProgram read three
    // places for IF and one for ABS without asking the entry.
    if (f == TInlineFunction::If && operands == 3)
        return DoIf;
    if (f == TInlineFunction::Abs && operands == 1)
        return DoAbs;
    return DoOther;
}

// The program has two parts. The first holds one instruction per schedule step, so that the
// subexpression of any entry can be run on its own (EvaluateAt); the second, which GetValue
// runs, folds constant parts and reads constants and variables where an operator takes them.
void TqzRPNExpr::BuildProgram() {
    m_program.clear();
    m_folded.clear();
    // The sources below keep the addresses of folded values, so this vector must not move its
    // contents. Each fold uses up one operator step, so there can never be more folds than the
    // room reserved here.
    m_folded.reserve(m_steps.size());
    m_program.reserve(m_steps.size() * 2);
    // First part: instruction p belongs to schedule place p, which lets EvaluateAt use schedule
    // places as instruction numbers. Nothing may be folded or left out here, and each operand is
    // pushed. The source of a push stands in the instruction's last field, right.
    for (const TStep& step : m_steps) {
        switch (step.kind) {
        case StepOperand:
            m_program.push_back(TInstruction{
                DoPush, 0, 0, nullptr, {}, {&static_cast<TRPNOperand*>(step.entry)->Value()}});
            break;
        case StepVariable:
            m_program.push_back(TInstruction{
                DoPush, 0, 0, nullptr, {}, {nullptr, static_cast<TRPNVariable*>(step.entry)}});
            break;
        case StepBinary:
            m_program.push_back(TInstruction{DoBinary, step.op, 2, step.entry, {}, {}});
            break;
        default:
            m_program.push_back(TInstruction{
                FunctionKind(step.entry, step.operands), 0, step.operands, step.entry, {}, {}});
            break;
        }
    }
    // What the value stack will hold at each point: a source not yet pushed (a constant or a
    // variable, read by the instruction that takes it) or a value an instruction left there.
    // Unpushed sources are always the top of the stack, in evaluation order.
    std::vector<TSource> stack;
    // Pushes the sources that still wait, lowest first, except for the top keep places. An
    // instruction puts its result above what has been pushed; a source below it that was still
    // waiting would later land above that result and swap places with it.
    auto pushPending = [&](size_t keep) {
        for (size_t i = 0; i + keep < stack.size(); ++i)
            if (stack[i].IsSet()) {
                m_program.push_back(TInstruction{DoPush, 0, 0, nullptr, {}, stack[i]});
                stack[i] = TSource();
            }
    };
    // Computes an operator at once when its operands are all constants. In 1 + 2 * 3 the product
    // becomes 6, which is then a constant for the sum, so a single push of 7 remains. The array
    // holds two operands, so count must be 1 or 2.
    auto tryFold = [&](TRPNObject* entry, int count) -> bool {
        Variant operands[2];
        for (int i = 0; i < count; ++i) {
            const TSource& s = stack[stack.size() - 1 - size_t(i)];
            // Texts are left alone: a number joined to a text takes the decimal separator in
            // force when it runs.
            if (!s.Constant || s.Constant->IsString() || s.Constant->IsArray())
                return false;
            operands[count - 1 - i] = *s.Constant; // operands[0] is the last operand
        }
        Variant result;
        try {
            result = entry->Compute(operands);
        } catch (...) {
            return false; // it fails at run time, with its message, as it always did
        }
        if (result.IsString() || result.IsArray())
            return false;
        m_folded.push_back(std::move(result));
        stack.resize(stack.size() - size_t(count));
        stack.push_back(TSource{&m_folded.back(), nullptr});
        return true;
    };
    for (const TStep& step : m_steps) {
        switch (step.kind) {
        case StepOperand:
            stack.push_back(TSource{&static_cast<TRPNOperand*>(step.entry)->Value(), nullptr});
            continue;
        case StepVariable:
            stack.push_back(TSource{nullptr, static_cast<TRPNVariable*>(step.entry)});
            continue;
        case StepBinary: {
            if (tryFold(step.entry, 2))
                continue;
            // The two operands may stay unpushed, since the instruction can read them where they
            // are; whatever lies below must be pushed now. In (b + c) * a the value a is finished
            // first and gets pushed before the addition. In a * (b + c) it is finished last, and
            // the multiplication reads it in place.
            pushPending(2);
            // The left operand is finished after the right one: when it was pushed, so was the
            // right one.
            const TSource right = stack[stack.size() - 2], left = stack[stack.size() - 1];
            m_program.push_back(TInstruction{DoBinary, step.op, 2, step.entry, left, right});
            stack.resize(stack.size() - 2);
            stack.push_back(TSource());
            continue;
        }
        default:
            break;
        }
        const int k = step.operands;
        // Operators with one operand are folded like the others. Functions are left to run at
        // every evaluation, since they may keep a state between them, as the aggregates do with
        // their count.
        if (step.entry->ObjectType() == otOperator && k == 1 && tryFold(step.entry, 1))
            continue;
        // Compute finds its operands side by side on the value stack, so none of them may be left
        // waiting.
        pushPending(0);
        m_program.push_back(TInstruction{FunctionKind(step.entry, k), 0, k, step.entry, {}, {}});
        stack.resize(stack.size() - size_t(k));
        stack.push_back(TSource());
    }
    // An expression that is a lone variable or has been folded into one constant gets its only
    // instruction here.
    pushPending(0);
    // The numeric program waits for a second evaluation: an expression evaluated once (a
    // condition in a run, say) would pay for building it and gain nothing.
    m_fastResult = -1;
    m_fastBuilt = false;
}

namespace {
// The order matters in two places: the table of labels in GetValue follows it, and
// BuildFastProgram takes every two-operand code from FastEqual on as giving a truth value. A new
// code needs its labels at the same position in that table.
enum TFastCode : quint8 {
    FastAdd,
    FastSubtract,
    FastMultiply,
    FastDivide,
    FastEqual,
    FastNotEqual,
    FastLess,
    FastGreater,
    FastLessEqual,
    FastGreaterEqual,
    FastAnd,
    FastOr,
    FastNot,
    FastNegate,
    FastIf, // a: condition, b: value when true, c: value when false
    FastAbs,
    FastEnd, // the program's last step: the value is in its register
};
// Where a step's operands come from, in the two low bits of its form: registers, or the
// previous step's result for a, for b, or for both.
constexpr quint8 FastLastA = 1;
constexpr quint8 FastLastB = 2;
// Four forms for each code: FastMultiply is 2, so with its first operand from the previous step it
// becomes 2 * 4 + 1 = 9, the place of the label Multiply_A.
constexpr quint8 FastForm(quint8 code, quint8 from = 0) {
    return quint8(code << 2 | from);
}

// The shortcut of a binary operator on two numbers (true) or two truth values (false).
bool FastBinaryCode(TRPNOperatorType op, bool& numbers, quint8& code) {
    numbers = true;
    switch (op) {
    case TRPNOperatorType::Add:
        code = FastAdd;
        return true;
    case TRPNOperatorType::Subtract:
        code = FastSubtract;
        return true;
    case TRPNOperatorType::Multiply:
        code = FastMultiply;
        return true;
    case TRPNOperatorType::Divide:
        code = FastDivide;
        return true;
    case TRPNOperatorType::Equal:
        code = FastEqual;
        return true;
    case TRPNOperatorType::NotEqual:
        code = FastNotEqual;
        return true;
    case TRPNOperatorType::Less:
        code = FastLess;
        return true;
    case TRPNOperatorType::Greater:
        code = FastGreater;
        return true;
    case TRPNOperatorType::LessEqual:
        code = FastLessEqual;
        return true;
    case TRPNOperatorType::GreaterEqual:
        code = FastGreaterEqual;
        return true;
    case TRPNOperatorType::And:
        numbers = false;
        code = FastAnd;
        return true;
    case TRPNOperatorType::Or:
        numbers = false;
        code = FastOr;
        return true;
    // An operator without a numeric code rules out the numeric program for the whole expression.
    default:
        return false;
    }
}
} // namespace

// Translates the folded program (the second part) register by register. The value stack's
// depth is known at every instruction, so each stack place becomes the register that holds
// its value, and a push becomes no step at all.
void TqzRPNExpr::BuildFastProgram() {
    // Every early return below means that the expression cannot be done in doubles. m_fastResult
    // then stays at -1, and GetValue remembers the attempt and keeps to the general program.
    m_fastSteps.clear();
    m_fastVariables.clear();
    m_fastRegisters.clear();
    m_fastResult = -1;
    // Registers hold doubles only, with 1 for true and 0 for false. Whether a value is a number or
    // a truth value is therefore followed here, while translating, and mixtures such as 1 + TRUE
    // are left to the general rules.
    struct TValue {
        int reg;
        bool boolean;
    };
    std::vector<double> constants;
    std::vector<TRPNVariable*> variables;
    std::vector<TFastStep> steps;
    int temporaries = 0; // numbered after constants and variables once their count is known
    // Constants and variables are still being collected while steps are written, so final register
    // numbers are not known yet. These two bits mark the kind, the rest is a number within that
    // kind, and place() below turns both into the final number.
    constexpr int TemporaryBit = 1 << 30;
    constexpr int VariableBit = 1 << 29;
    std::vector<TValue> stack;
    auto source = [&](const TSource& s, TValue& out) -> bool {
        if (s.Variable) {
            size_t i = 0;
            while (i < variables.size() && variables[i] != s.Variable)
                ++i;
            if (i == variables.size())
                variables.push_back(s.Variable);
            // A variable is taken to be a number without looking at its present value; GetValue
            // checks the type before each numeric run.
            out = TValue{VariableBit | int(i), false};
            return true;
        }
        const Variant& c = *s.Constant;
        if (c.Type() != TVarType::Double && c.Type() != TVarType::Boolean)
            return false;
        const bool boolean = c.Type() == TVarType::Boolean;
        constants.push_back(boolean ? (c.BooleanValue() ? 1.0 : 0.0) : c.DoubleValue());
        out = TValue{int(constants.size()) - 1, boolean};
        return true;
    };
    auto pop = [&]() {
        const TValue v = stack.back();
        stack.pop_back();
        return v;
    };
    auto result = [&](quint8 code, int a, int b, int c, bool boolean) {
        const int d = TemporaryBit | temporaries++;
        steps.push_back(TFastStep{code, a, b, c, d});
        stack.push_back(TValue{d, boolean});
    };
    // Starts behind the first part, which has one instruction per step.
    for (size_t p = m_steps.size(); p < m_program.size(); ++p) {
        const TInstruction& in = m_program[p];
        switch (in.kind) {
        case DoPush: {
            TValue v;
            if (!source(in.right, v))
                return;
            stack.push_back(v);
            continue;
        }
        case DoBinary: {
            bool numbers = false;
            quint8 code = 0;
            if (!FastBinaryCode(TRPNOperatorType(in.op), numbers, code))
                return;
            // The same places the program's own binary step reads.
            const size_t stacked = (in.right.IsSet() ? 0 : 1) + (in.left.IsSet() ? 0 : 1);
            if (stack.size() < stacked)
                return;
            TValue right, left;
            if (in.right.IsSet()) {
                if (!source(in.right, right))
                    return;
            } else {
                // The right operand is the lower of the stacked ones and the left is on top, the
                // same layout that Run uses.
                right = stack[stack.size() - stacked];
            }
            if (in.left.IsSet()) {
                if (!source(in.left, left))
                    return;
            } else {
                left = stack.back();
            }
            stack.resize(stack.size() - stacked);
            // Arithmetic and comparisons need two numbers, AND and OR two truth values. Comparing
            // two truth values, for example, is left to the general program.
            if (left.boolean != !numbers || right.boolean != !numbers)
                return;
            // Dividing by a constant power of two is multiplying by its reciprocal, which is
            // exact: the same value at a fraction of the cost.
            if (code == FastDivide && !(right.reg & (TemporaryBit | VariableBit))) {
                int exponent = 0;
                const double divisor = constants[size_t(right.reg)];
                // frexp splits a number into a fraction and a power of two, and the fraction is
                // exactly 0.5 for powers of two only: 8 is 0.5 * 2^4, so x / 8 becomes x * 0.125.
                // Zero gives the fraction 0 and stays a division. isnormal keeps out divisors so
                // large or small that the reciprocal would be subnormal or infinite.
                if (std::fabs(std::frexp(divisor, &exponent)) == 0.5 &&
                    std::isnormal(1 / divisor)) {
                    constants.push_back(1 / divisor);
                    right.reg = int(constants.size()) - 1;
                    code = FastMultiply;
                }
            }
            const bool boolean = code >= FastEqual;
            result(code, left.reg, right.reg, 0, boolean);
            continue;
        }
        case DoIf: {
            if (stack.size() < 3)
                return;
            // The parameters were finished last to first, so the condition is on top. The three
            // are initialised in the order written, which the pops rely on.
            const TValue condition = pop(), whenTrue = pop(), whenFalse = pop();
            // The result's kind is fixed while translating, so both values must be of the same
            // kind. Both are computed before the choice is made, here as in the general program.
            if (!condition.boolean || whenTrue.boolean != whenFalse.boolean)
                return;
            result(FastIf, condition.reg, whenTrue.reg, whenFalse.reg, whenTrue.boolean);
            continue;
        }
        case DoAbs: {
            if (stack.empty() || stack.back().boolean)
                return;
            result(FastAbs, pop().reg, 0, 0, false);
            continue;
        }
        default:
            break;
        }
        // Only signs and NOT remain as possible steps. Any other function, or a data field, ends
        // the translation.
        if (in.entry->ObjectType() != otOperator || in.operands != 1 || stack.empty())
            return;
        const TValue v = pop();
        switch (static_cast<TRPNOperator*>(in.entry)->OperatorType()) {
        case TRPNOperatorType::Minus:
            if (v.boolean)
                return;
            result(FastNegate, v.reg, 0, 0, false);
            break;
        case TRPNOperatorType::Not:
            if (!v.boolean)
                return;
            result(FastNot, v.reg, 0, 0, true);
            break;
        case TRPNOperatorType::Plus:
            if (v.boolean)
                return;
            stack.push_back(v); // a number stays as it is
            break;
        default:
            return;
        }
    }
    if (stack.size() != 1)
        return;
    // Registers: constants, variables, then the steps' results.
    const int firstVariable = int(constants.size());
    // For x * 2 + 1 the constants 1 and 2 take registers 0 and 1, x takes 2, the product 3 and the
    // sum 4.
    const int firstTemporary = firstVariable + int(variables.size());
    auto place = [&](int reg) {
        if (reg & TemporaryBit)
            return firstTemporary + (reg & ~TemporaryBit);
        if (reg & VariableBit)
            return firstVariable + (reg & ~VariableBit);
        return reg;
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        TFastStep& step = steps[i];
        step.a = place(step.a);
        step.b = place(step.b);
        step.c = place(step.c);
        step.d = place(step.d);
        // The steps are renumbered front to back, so the previous step's d is already final and
        // can be compared. In x * 2 + 1 the sum's left operand is register 3, which the
        // multiplication has just written, so it takes its FastLastA form. Operations with one
        // operand do not use b and are kept out of the second test.
        quint8 from = 0;
        if (i > 0 && step.a == steps[i - 1].d)
            from |= FastLastA;
        if (i > 0 && step.b == steps[i - 1].d && step.code != FastNot && step.code != FastNegate &&
            step.code != FastAbs)
            from |= FastLastB;
        step.code = FastForm(step.code, from);
    }
    // This closing step ends the run, so the steps need no counter and no test for the end.
    steps.push_back(TFastStep{FastForm(FastEnd), 0, 0, 0, 0});
    m_fastRegisters = std::move(constants);
    // The constants already stand at the front with their values; resizing adds the places for
    // variables and results, which each run fills before reading them.
    m_fastRegisters.resize(size_t(firstTemporary + temporaries));
    m_fastFirstVariable = firstVariable;
    m_fastVariables = std::move(variables);
    m_fastValues.assign(m_fastVariables.size(), nullptr);
    m_fastGeneration = 0; // looked up at the first run
    m_fastSteps = std::move(steps);
    m_fastBoolean = stack.back().boolean;
    // Set last: a number of zero or more tells GetValue that a complete numeric program is ready.
    m_fastResult = place(stack.back().reg);
}

Variant TqzRPNExpr::RunProgram() {
    // Runs the second, folded part. Only EvaluateAt uses the first.
    return Run(int(m_steps.size()), int(m_program.size()) - 1);
}

// Runs instructions first to last of the program on the value stack above what is in use.
Variant TqzRPNExpr::Run(int first, int last) {
    auto read = [](const TSource& s) -> const Variant& {
        return s.Variable ? s.Variable->Lookup() : *s.Constant;
    };
    // The working top is kept in a local variable; m_top is brought up to date just before a call
    // that may evaluate another part of this expression.
    const int base = m_top;
    int top = base;
    // This pointer is held during the whole run, calls into functions included, so m_slots must
    // not be resized before the run ends.
    Variant* values = m_slots.data();
    try {
        for (int p = first; p <= last; ++p) {
            const TInstruction& in = m_program[size_t(p)];
            switch (in.kind) {
            case DoPush:
                values[top++] = read(in.right);
                break;
            case DoBinary: {
                // The right operand is read first, as the schedule finishes it first.
                const int stacked = (in.right.IsSet() ? 0 : 1) + (in.left.IsSet() ? 0 : 1);
                // Place of the lowest stacked operand, or the first free one when neither is
                // stacked. The result goes there.
                const int at = top - stacked;
                const Variant& right = in.right.IsSet() ? read(in.right) : values[at];
                const Variant& left = in.left.IsSet() ? read(in.left) : values[top - 1];
                top = at + 1;
                if (left.Type() == TVarType::Double && right.Type() == TVarType::Double &&
                    TryDoubles(TRPNOperatorType(in.op), left.DoubleValue(), right.DoubleValue(),
                               values[at]))
                    break;
                // Two truth values are joined right here. With any other mixture, AND and OR go
                // through Compute.
                if (left.IsBoolean() && right.IsBoolean() &&
                    (in.op == quint8(TRPNOperatorType::And) ||
                     in.op == quint8(TRPNOperatorType::Or))) {
                    const bool value = in.op == quint8(TRPNOperatorType::And)
                                           ? left.BooleanValue() && right.BooleanValue()
                                           : left.BooleanValue() || right.BooleanValue();
                    values[at].SetBoolean(value);
                    break;
                }
                // The general path takes both operands from the stack.
                if (in.right.IsSet())
                    values[at] = right;
                // A right operand read from a source never meets a stacked left one, because
                // BuildProgram pushes everything below a stacked value. Storing the right operand
                // at values[at] thus cannot overwrite the left.
                if (in.left.IsSet())
                    values[at + 1] = left;
                Variant result = in.entry->Compute(values + at);
                values[at] = std::move(result);
                break;
            }
            case DoIf: {
                // The condition is the first parameter, finished last.
                const Variant& condition = values[top - 1];
                // From the top down lie the condition, the value when true and the value when
                // false. A false condition has nothing to move, as its value is already in the
                // result's place. A condition that is not Boolean goes to the function itself.
                if (condition.IsBoolean()) {
                    if (condition.BooleanValue())
                        values[top - 3] = std::move(values[top - 2]);
                    top -= 2;
                    break;
                }
                m_top = top;
                Variant result = in.entry->Compute(values + top - 3);
                values[top - 3] = std::move(result);
                top -= 2;
                break;
            }
            case DoAbs:
                if (values[top - 1].Type() == TVarType::Double) {
                    values[top - 1].SetDouble(std::fabs(values[top - 1].DoubleValue()));
                    break;
                }
                [[fallthrough]];
            default: {
                const int k = in.operands;
                m_top = top; // a nested evaluation starts above this one's values
                Variant result = in.entry->Compute(values + top - k);
                // With no operands k is 0, and the result takes the first free place. The result
                // is held in a local until Compute has returned, since its operands lie in these
                // same slots.
                values[top - k] = std::move(result);
                top = top - k + 1;
                break;
            }
            }
        }
    } catch (...) {
        // Puts the stack mark back, so that the expression can be evaluated again after a failure.
        m_top = base;
        throw;
    }
    m_top = base;
    return std::move(values[top - 1]);
}

// Runs the numeric program where there is one, else (and where it gives up) the general one.
// The numeric program lives in this function rather than one it calls: a function that takes
// its labels' addresses is never inlined, and a call of its own cost a fifth of a short
// expression's time.
Variant TqzRPNExpr::GetValue() {
    // Each step's form is a place in this table; a step ends by jumping to the next step's
    // place, so every operation has its own jump, which the processor learns to foresee from
    // the operation before it, and no step goes back through one shared switch.
#define OF_FAST_PLACES(name) &&name, &&name##_A, &&name##_B, &&name##_AB
    // Taking a label's address with && is an extension of GCC and Clang. The entries follow the
    // order of TFastCode, each with its four forms in the order of FastForm.
    static const void* const Places[] = {
        OF_FAST_PLACES(Add),          OF_FAST_PLACES(Subtract), OF_FAST_PLACES(Multiply),
        OF_FAST_PLACES(Divide),       OF_FAST_PLACES(Equal),    OF_FAST_PLACES(NotEqual),
        OF_FAST_PLACES(Less),         OF_FAST_PLACES(Greater),  OF_FAST_PLACES(LessEqual),
        OF_FAST_PLACES(GreaterEqual), OF_FAST_PLACES(And),      OF_FAST_PLACES(Or),
        OF_FAST_PLACES(Not),          OF_FAST_PLACES(Negate),   OF_FAST_PLACES(If),
        OF_FAST_PLACES(Abs),          OF_FAST_PLACES(End),
    };
#undef OF_FAST_PLACES
    // Checks that the table has four places for each code up to FastEnd. It cannot notice entries
    // in the wrong order.
    static_assert(sizeof(Places) / sizeof(Places[0]) == size_t(FastForm(FastEnd + 1)));
    // A numeric program exists only for a compiled, non-empty list whose program is built.
    if (m_fastResult < 0) {
        if (m_list.empty() || m_schedule.empty())
            throw Exception(QStringLiteral("Expression missing."));
        // The first evaluation builds and runs the general program, the second tries to build the
        // numeric one, and those after it come here again only if there is none. SetValue and
        // Prepare start this over.
        if (m_program.empty()) {
            BuildProgram();
            return RunProgram();
        }
        if (m_fastBuilt)
            return RunProgram(); // there is no numeric program for it
        BuildFastProgram();
        m_fastBuilt = true;
        if (m_fastResult < 0)
            return RunProgram();
        // The addresses are filled in here because labels are known only inside the function that
        // holds them.
        for (TFastStep& step : m_fastSteps)
            step.place = Places[step.code];
    }
    {
        double* r = m_fastRegisters.data();
        // The variables' places stay valid while no name is added, removed or renamed.
        if (m_fastGeneration != m_variables.Generation()) {
            try {
                for (size_t i = 0; i < m_fastVariables.size(); ++i)
                    m_fastValues[i] = &m_fastVariables[i]->Lookup();
            } catch (...) {
                // The generation is not taken over on this way out, so the lookup is tried again
                // at the next evaluation.
                goto general; // which raises it in its place
            }
            m_fastGeneration = m_variables.Generation();
        }
        // Variable values are copied into their registers at every run, in the order of
        // m_fastVariables, so a changed value needs no rebuilding. A value of another type sends
        // only this run to the general program; the numeric one stays for the next.
        double* v = r + m_fastFirstVariable;
        for (const Variant* x : m_fastValues) {
            if (x->Type() != TVarType::Double)
                goto general;
            *v++ = x->DoubleValue();
        }
        // The last result stays at hand for the next step, which mostly takes it: a chain such
        // as a + b + c + ... then waits on no memory between its steps. Each operation has a place
        // for each source of its operands (the last result or a register), chosen when the
        // program is built, so a step makes no choice of its own.
        const TFastStep* s = m_fastSteps.data();
        // The starting value is never used, as the first step has no step before it and always
        // reads registers.
        double last = 0;
        // Arithmetic out of range is the general program's to report (by zero too).
#define OF_FAST_CHECKED                                                                            \
    if (!std::isfinite(result))                                                                    \
        goto general;
// Both operands are read before the result is stored. The result goes into its register as well as
// into last, since a later step, the third operand of If or the final answer may read it from
// there.
#define OF_FAST_ONE(label, x_, y_, formula, check)                                                 \
    label : {                                                                                      \
        [[maybe_unused]] const double x = x_, y = y_;                                              \
        const double result = (formula);                                                           \
        check;                                                                                     \
        r[s->d] = last = result;                                                                   \
        ++s;                                                                                       \
        goto * s->place;                                                                           \
    }
// Makes the four labels of one operation. Operations with one operand also read a second, which
// their formula ignores; its register number is 0, which always exists.
#define OF_FAST_FORMS(name, formula, check)                                                        \
    OF_FAST_ONE(name, r[s->a], r[s->b], formula, check)                                            \
    OF_FAST_ONE(name##_A, last, r[s->b], formula, check)                                           \
    OF_FAST_ONE(name##_B, r[s->a], last, formula, check)                                           \
    OF_FAST_ONE(name##_AB, last, last, formula, check)
        // Enters the first step. For a lone variable or constant that is already the closing step.
        goto * s->place;
        // Only the four arithmetic operations are checked. Division needs no test for zero
        // beforehand: 1 / 0 gives infinity and 0 / 0 gives NaN, and neither is finite.
        OF_FAST_FORMS(Add, x + y, OF_FAST_CHECKED)
        OF_FAST_FORMS(Subtract, x - y, OF_FAST_CHECKED)
        OF_FAST_FORMS(Multiply, x * y, OF_FAST_CHECKED)
        OF_FAST_FORMS(Divide, x / y, OF_FAST_CHECKED)
        OF_FAST_FORMS(Equal, x == y, )
        OF_FAST_FORMS(NotEqual, x != y, )
        OF_FAST_FORMS(Less, x < y, )
        OF_FAST_FORMS(Greater, x > y, )
        OF_FAST_FORMS(LessEqual, x <= y, )
        OF_FAST_FORMS(GreaterEqual, x >= y, )
        OF_FAST_FORMS(And, x != 0 && y != 0, )
        OF_FAST_FORMS(Or, x != 0 || y != 0, )
        OF_FAST_FORMS(Not, x == 0, )
        OF_FAST_FORMS(Negate, -x, )
        OF_FAST_FORMS(If, x != 0 ? y : r[s->c], )
        OF_FAST_FORMS(Abs, std::fabs(x), )
#undef OF_FAST_FORMS
#undef OF_FAST_ONE
#undef OF_FAST_CHECKED
    End:
    End_A:
    End_B:
    End_AB:
        // Registers hold truth values as numbers, so the kind found while translating decides
        // which Variant is made: 1 becomes true for a comparison and stays 1 for a sum.
        return m_fastBoolean ? Variant(r[m_fastResult] != 0) : Variant(r[m_fastResult]);
    }
general:
    // Starts over from the beginning. The abandoned numeric run has written only to its own
    // registers, so no partial result carries over.
    return RunProgram();
}

Variant TqzRPNExpr::EvaluateAt(int index) {
    // The index is a position in the entry list, not in the schedule; the two tables below
    // translate it.
    if (index < 0 || index >= int(m_list.size()) || m_schedule.empty())
        RaiseListIndexError(index);
    // Room for a whole evaluation above whatever is in use.
    if (int(m_slots.size()) < m_top + int(m_list.size()) + 1) {
        if (m_top > 0)
            RaiseListIndexError(index); // never from inside an evaluation: slots would move
        m_slots.resize(m_list.size() + 1);
    }
    if (m_program.empty())
        BuildProgram();
    // Runs just the instructions of this subexpression, in the first part of the program. For the
    // product in a + b * c, entry 3, these are instructions 0 to 2.
    return Run(m_scheduleStart[index], m_scheduleEnd[index]);
}

void TqzRPNExpr::DoAggregate() {
    // Goes through the list in postfix order, so a function inside another's parameter is stepped
    // before the outer one. Each gets its own position, which ParamValue needs to find the
    // parameter.
    for (int i = 0; i < int(m_list.size()); ++i)
        if (m_list[i]->ObjectType() == otFunction)
            static_cast<TRPNFunction*>(m_list[i].get())->Aggregate(i);
}

void TqzRPNExpr::Reset() {
    for (const auto& e : m_list)
        if (e->ObjectType() == otFunction)
            static_cast<TRPNFunction*>(e.get())->Reset();
}

// One aggregate function anywhere in the expression, however deeply nested, is enough.
bool TqzRPNExpr::IsAggregate() const {
    for (const auto& e : m_list)
        if (e->ObjectType() == otFunction && e->IsAggregate())
            return true;
    return false;
}
