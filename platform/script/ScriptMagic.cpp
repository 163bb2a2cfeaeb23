/*
 * Turns calls with their own syntax or typing rules, such as a value with a width or High of a
 * type name, into nodes, and holds the run-time nodes for text output, halting and number
 * conversion. Both parse methods take the name token, already consumed, and an id that selects the
 * case, then read the argument list from the current token onwards. Types and assignability are
 * settled while parsing, so Exec and the evaluation methods run without checking them again. This
 * depends on Error not returning: the lines after it use what it has just tested.
 */
#include "ScriptMagic.h"
#include "ScriptCompiler.h"
#include "ScriptOps.h"

#include "core/Variant.h"

// One argument of Write, WriteLn or Str: the value and its optional ":width:decimals".
struct TWriteItem {
    TExpr* value = nullptr;
    // Null when the part is left out. ParseWriteItem never sets decimals without a width, and both
    // are expressions evaluated afresh at each execution.
    TExpr* width = nullptr;
    TExpr* decimals = nullptr;
};

namespace {

// The text Write gives a value: numbers right-aligned in the width; reals without decimals
// in the scientific form of the run-time library.
QString WriteText(const TWriteItem& item, TFrame& fr) {
    // The width is evaluated before the value, which matters if both call functions with side
    // effects.
    TExpr* e = item.value;
    const qint64 width = item.width ? item.width->EvalInt(fr) : 0;
    QString text;
    switch (e->type->kind) {
    // Ordinals travel as qint64, so an unsigned 64-bit value above High(Int64) is negative here
    // until it is cast back.
    case TTypeKind::Integer:
        text = e->type->isSigned ? QString::number(e->EvalInt(fr))
                                 : QString::number(quint64(e->EvalInt(fr)));
        break;
    case TTypeKind::Boolean:
        text = e->EvalInt(fr) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        break;
    case TTypeKind::Char:
        text = QChar(char16_t(e->EvalInt(fr)));
        break;
    case TTypeKind::Enum: {
        const qint64 k = e->EvalInt(fr);
        // An ordinal without a member name, possible after arithmetic or a cast, prints as its
        // number instead of indexing outside the list.
        text = k >= 0 && k < e->type->members.size() ? e->type->members[k] : QString::number(k);
        break;
    }
    case TTypeKind::Float: {
        const double d = e->EvalFloat(fr);
        // Only this branch reads the decimals, which is why ParseWriteItem turns an integer that
        // has them into a real. A count outside 0..64 is moved to the nearer bound.
        if (item.decimals) {
            text =
                QString::number(d, 'f', int(std::clamp<qint64>(item.decimals->EvalInt(fr), 0, 64)));
        } else {
            // " 1.50000000000000E+0000": sign place, 15 significant digits, 4-digit exponent.
            // A width gives the digits that fit in it, but never fewer than one on either
            // side of the point: a narrow width widens the text rather than drop them.
            const int digits = item.width ? int(std::clamp<qint64>(width - 8, 2, 18)) : 15;
            // The 8 taken off the width are the sign place, the point and the six characters of
            // the exponent. Width 12 leaves 4 digits, so 1.5 gives " 1.500E+0000", exactly 12
            // characters; width 3 still gives 2 digits and 10 characters. The precision of printf
            // counts digits after the point, hence one less.
            QString m = QString::asprintf("%.*E", digits - 1, d);
            const qsizetype ePos = m.indexOf(QLatin1Char('E'));
            const QString mant = m.left(ePos);
            // printf writes at least two exponent digits, as in "E+00", so the exponent is read
            // back as a number and written again with its sign and four digits.
            const int exp = m.mid(ePos + 1).toInt();
            // A negative mantissa already starts with its minus sign; the blank keeps other values
            // equally long, so columns line up.
            text = (d < 0 ? QString() : QStringLiteral(" ")) + mant + QStringLiteral("E") +
                   (exp < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
                   QStringLiteral("%1").arg(std::abs(exp), 4, 10, QLatin1Char('0'));
        }
        break;
    }
    case TTypeKind::String:
        text = e->EvalStr(fr);
        break;
    default: {
        // Kinds without a branch of their own, a Variant among them, are converted to text through
        // a Variant. ParseWriteItem has already refused records, arrays, sets and objects.
        TValue v;
        e->Eval(fr, v);
        text = VarToStrSafe(ValueToVariant(v, e->type));
        break;
    }
    }
    // A width only pads and never cuts: 42 in width 6 gets four blanks, while a zero, negative or
    // too small width changes nothing. The cap of 100000 keeps a huge width from allocating a huge
    // string.
    if (width > text.size())
        text = QString(qsizetype(std::min<qint64>(width, 100000)) - text.size(), QLatin1Char(' ')) +
               text;
    return text;
}

// Serves Write, WriteLn and Str; a target set by the parser makes it Str. The whole text is built
// before it goes anywhere, so an exception in a later item leaves nothing written, and Str may
// read its own target variable.
struct TWriteStmt : TStmt {
    std::vector<TWriteItem> items;
    bool endLine = false;
    TExpr* target = nullptr; // Str: the string variable
    TFlow Exec(TFrame& fr) override {
        QString text;
        for (const TWriteItem& item : items)
            text += WriteText(item, fr);
        // The reference is taken only after the items have run, so nothing they do can leave it
        // stale.
        if (target)
            target->Ref(fr)->s = text;
        else
            fr.ctx->engine->Output(text, endLine);
        return flNormal;
    }
};

// Leaves by a C++ exception, which unwinds every nested Exec at once instead of passing a flow
// value up. Without an argument the code is 0.
struct THaltStmt : TStmt {
    TExpr* code = nullptr;
    TFlow Exec(TFrame& fr) override { throw EScriptHalt(code ? int(code->EvalInt(fr)) : 0); }
};

// Val(S, V, Code): Code is 0, or the position of the first character that does not belong.
struct TValStmt : TStmt {
    // The text may be any string expression, but target and code are written through Ref and must
    // be variables; the parser checks that.
    TExpr* text = nullptr;
    TExpr* target = nullptr;
    TExpr* code = nullptr;
    TFlow Exec(TFrame& fr) override {
        const QString s = text->EvalStr(fr);
        // Leading blanks are skipped but still count in the reported position, because start and
        // end index the whole string.
        qsizetype start = 0;
        while (start < s.size() && s[start] == QLatin1Char(' '))
            ++start;
        const bool isFloat = target->type->kind == TTypeKind::Float;
        const bool isCurr = target->type->kind == TTypeKind::Currency;
        qint64 bad = 0;
        qint64 iv = 0;
        double dv = 0;
        if (start == s.size()) {
            // Empty or blank text fails just past its end: "" gives 1 and three blanks give 4.
            bad = s.size() + 1;
        } else {
            // The longest prefix that converts decides where the error is.
            qsizetype end = s.size();
            bool ok = false;
            // Shortens the text from the right until it converts; end then stands just after the
            // good prefix. For "  12x" the part "12x" fails and "12" converts with end at 4, so
            // the code becomes 5, the one-based place of the x. If not even one character
            // converts, the error is at the first non-blank.
            for (; end > start; --end) {
                const QString part = s.mid(start, end - start);
                if (isFloat) {
                    dv = part.toDouble(&ok);
                } else if (isCurr) {
                    // Decimal digits straight to ten-thousandths, as StrToCurr reads them; a
                    // blank at either end is a bad character here, not padding.
                    ok = !part.front().isSpace() && !part.back().isSpace() &&
                         TryTextToCurr(part, iv, QLatin1Char('.'));
                } else if (part.startsWith(QLatin1Char('$')) || part.startsWith(QLatin1Char('-'))) {
                    // The sign is taken off first so that it can stand before a hexadecimal
                    // number: "-$1F" is read as 31 and then negated.
                    const bool neg = part.startsWith(QLatin1Char('-'));
                    const QString body = neg ? part.mid(1) : part;
                    iv = body.startsWith(QLatin1Char('$')) ? body.mid(1).toLongLong(&ok, 16)
                                                           : body.toLongLong(&ok, 10);
                    if (neg)
                        iv = -iv;
                } else {
                    iv = part.startsWith(QLatin1Char('+')) ? part.mid(1).toLongLong(&ok, 10)
                                                           : part.toLongLong(&ok, 10);
                }
                if (ok)
                    break;
            }
            if (!ok)
                bad = start + 1;
            else if (end < s.size())
                bad = end + 1;
        }
        TValue* t = target->Ref(fr);
        // After a failed conversion the target keeps its old value, even when a prefix was
        // readable.
        if (bad == 0) {
            if (isFloat)
                t->d = dv;
            else if (isCurr)
                t->i = iv;
            else
                t->i = TruncateOrdinal(iv, target->type);
        }
        // A value too large for the target's type is fitted to it without an error, so the code is
        // still 0. The code is stored last and therefore wins if the same variable is passed for
        // both.
        code->Ref(fr)->i = TruncateOrdinal(bad, code->type);
        return flNormal;
    }
};

} // namespace

// The first switch takes statements that may stand without parentheses or whose first argument
// need not be a variable. The others share the code after it, which reads the open round and the
// target before the second switch.
TStmt* TScriptCompiler::ParseMagicStatement(const TToken& at, int magic) {
    switch (magic) {
    case mgBreak:
    case mgContinue: {
        // Refused here so that the flow value returned at run time has an enclosing loop to act
        // on.
        if (m_loopDepth == 0)
            Error(at, QStringLiteral("'%1' is only allowed in a loop").arg(at.text));
        auto* s = NewStmt<TFlowStmt>(at);
        s->flow = magic == mgBreak ? flBreak : flContinue;
        // An empty pair of parentheses is accepted, as in Break().
        if (AcceptSym('('))
            ExpectSym(')', "Close round expected (')')");
        return s;
    }
    case mgWrite:
    case mgWriteLn: {
        auto* s = NewStmt<TWriteStmt>(at);
        s->endLine = magic == mgWriteLn;
        // WriteLn and WriteLn() both leave the items empty, and the node then writes an empty text
        // with a line end.
        if (AcceptSym('(')) {
            if (!AcceptSym(')')) {
                do
                    s->items.push_back(ParseWriteItem());
                while (AcceptSym(','));
                ExpectSym(')', "Close round expected (')')");
            }
        }
        return s;
    }
    case mgHalt: {
        auto* s = NewStmt<THaltStmt>(at);
        if (AcceptSym('(')) {
            s->code = Coerce(ParseExpr(), m_engine.FindType(QStringLiteral("Int64")), at);
            ExpectSym(')', "Close round expected (')')");
        }
        return s;
    }
    case mgStr: {
        ExpectSym('(', "Open round expected ('(')");
        auto* s = NewStmt<TWriteStmt>(at);
        s->items.push_back(ParseWriteItem());
        ExpectSym(',', "Comma (',')");
        // The token is kept before the argument is parsed, so that an error points at the
        // argument's start and not behind it.
        const TToken vt = Cur();
        s->target = ParseExpr();
        if (!s->target->IsLValue() || s->target->type->kind != TTypeKind::String)
            Error(vt, QStringLiteral("Variable of a string type required"));
        ExpectSym(')', "Close round expected (')')");
        return s;
    }
    case mgVal: {
        ExpectSym('(', "Open round expected ('(')");
        auto* s = NewStmt<TValStmt>(at);
        s->text = Coerce(ParseExpr(), T(TTypeKind::String), at);
        ExpectSym(',', "Comma (',')");
        const TToken vt = Cur();
        s->target = ParseExpr();
        // These are the three kinds TValStmt tells apart: a real goes to the double field, an
        // integer or currency to the integer field. Allowing another kind here needs a branch
        // there as well.
        if (!s->target->IsLValue() || (s->target->type->kind != TTypeKind::Integer &&
                                       s->target->type->kind != TTypeKind::Float &&
                                       s->target->type->kind != TTypeKind::Currency))
            Error(vt, QStringLiteral("Variable of a number type required"));
        ExpectSym(',', "Comma (',')");
        const TToken ct = Cur();
        s->code = ParseExpr();
        if (!s->code->IsLValue() || s->code->type->kind != TTypeKind::Integer)
            Error(ct, QStringLiteral("Variable of an integer type required"));
        ExpectSym(')', "Close round expected (')')");
        return s;
    }
    case mgExit: {
        auto* s = NewStmt<TExitStmt>(at);
        if (AcceptSym('(')) {
            if (!AcceptSym(')')) {
                // A negative result slot marks a procedure. Exit() with nothing inside never gets
                // here and is the same as a bare Exit.
                if (!m_inRoutine || m_proc->resultSlot < 0)
                    Error(at, QStringLiteral("Exit with a value is only allowed in a function"));
                // Exit(v) compiles as an assignment to the result variable followed by the exit,
                // so v gets the conversions and checks of an ordinary assignment. The variable
                // must already be in the routine's scope.
                TSymbol* r = m_proc->scope.Find(QStringLiteral("result"));
                TExpr* target = MakeVarNode(at, *r);
                TExpr* v = ParseExpr();
                ExpectSym(')', "Close round expected (')')");
                // The assignment is a part of Exit, so whatever it adds to the statement counter
                // is taken back and Exit counts as one statement.
                const int saved = m_stmtCounter;
                s->assignResult = MakeAssignment(at, target, v);
                m_stmtCounter = saved;
            }
        }
        return s;
    }
    default:
        break;
    }
    ExpectSym('(', "Open round expected ('(')");
    const TToken vt = Cur();
    TExpr* target = ParseExpr();
    switch (magic) {
    case mgInc:
    case mgDec: {
        // Inc(s[i]): the character becomes the next one, written back through the string.
        if (auto* si = dynamic_cast<TStrIndexNode*>(target)) {
            // A character inside a string is handled before the lvalue test below, and the result
            // is an ordinary assignment node instead of TIncDec.
            TScriptType* tInt = m_engine.FindType(QStringLiteral("Int64"));
            TExpr* amount = nullptr;
            if (AcceptSym(','))
                amount = Coerce(ParseExpr(), tInt, vt);
            ExpectSym(')', "Close round expected (')')");
            if (!amount) {
                TValue one;
                one.i = 1;
                amount = MakeConst(at, tInt, one);
            }
            // TRetype changes the type a value is seen as, so the character can be added to as a
            // number and the sum seen as a character again. Inc(s[1], 2) on 'a' computes 97 + 2 =
            // 99 and stores 'c'.
            auto* ord = New<TRetype>(at);
            ord->src = si;
            ord->SetType(tInt);
            auto* ch = New<TRetype>(at);
            ch->src = MakeBinary(at, magic == mgDec ? '-' : '+', ord, amount);
            ch->SetType(T(TTypeKind::Char));
            return MakeAssignment(at, target, ch);
        }
        if (!target->IsLValue() || !target->type->IsOrdinal())
            Error(vt, QStringLiteral("Variable of an ordinal type required"));
        auto* s = NewStmt<TIncDec>(at);
        s->target = target;
        s->dec = magic == mgDec;
        // Without a second argument the amount stays null, which stands for a step of one.
        if (AcceptSym(','))
            s->amount = Coerce(ParseExpr(), m_engine.FindType(QStringLiteral("Int64")), vt);
        ExpectSym(')', "Close round expected (')')");
        return s;
    }
    case mgSetLength: {
        if (!target->IsLValue() ||
            (target->type->kind != TTypeKind::DynArray && target->type->kind != TTypeKind::String))
            Error(vt, QStringLiteral("Variable of a string or dynamic array type required"));
        ExpectSym(',', "Comma (',')");
        auto* s = NewStmt<TSetLengthStmt>(at);
        s->target = target;
        // Exactly one length is read; a second one, as for a two-dimensional array, stops at the
        // missing close round.
        s->length = Coerce(ParseExpr(), m_engine.FindType(QStringLiteral("Int64")), vt);
        ExpectSym(')', "Close round expected (')')");
        return s;
    }
    case mgInclude:
    case mgExclude: {
        if (!target->IsLValue() || target->type->kind != TTypeKind::Set)
            Error(vt, QStringLiteral("Variable of a set type required"));
        ExpectSym(',', "Comma (',')");
        auto* s = NewStmt<TIncludeStmt>(at);
        s->target = target;
        s->exclude = magic == mgExclude;
        // The set's storage form is known from its type, so it is decided once here and not at
        // each execution.
        s->wide = target->type->IsWideSet();
        s->member = Coerce(ParseExpr(), target->type->elem, vt);
        ExpectSym(')', "Close round expected (')')");
        return s;
    }
    case mgFreeAndNil: {
        if (!target->IsLValue() || !ClassOfType(target->type))
            Error(vt, QStringLiteral("Object variable required"));
        auto* s = NewStmt<TFreeStmt>(at);
        s->target = target;
        // Asks the node to reset the variable too, not only to free the object.
        s->clearVar = true;
        ExpectSym(')', "Close round expected (')')");
        return s;
    }
    default:
        break;
    }
    // Reached when a magic function is used as a statement, such as Length(s), but only after its
    // first argument has been parsed.
    Error(at, QStringLiteral("Statement expected"));
}

// SizeOf as the 64-bit compiler answers it: references (strings, dynamic arrays, objects)
// take 8 bytes; records are laid out with their fields' natural alignment.
static qint64 SizeOfType(const TScriptType* t, qint64* align = nullptr) {
    qint64 size = 8;
    switch (t->kind) {
    case TTypeKind::Integer:
        size = std::max(t->bits / 8, 1);
        break;
    case TTypeKind::Boolean:
        size = 1;
        break;
    case TTypeKind::Char:
        size = 2;
        break;
    case TTypeKind::Float:
        size = t->floatKind == TFloatKind::Single ? 4 : 8;
        break;
    case TTypeKind::Variant:
        size = 24;
        break;
    case TTypeKind::Enum:
        size = t->OrdHigh() < 256 ? 1 : 2;
        break;
    case TTypeKind::Set: {
        // Bits are counted from ordinal 0, not from the lowest element. A highest ordinal of 9
        // needs 2 bytes; 20 needs 3 and is rounded up to 4; 39 needs 5 and keeps them.
        const qint64 bytes = (t->elem ? t->elem->OrdHigh() : 0) / 8 + 1;
        size = bytes <= 1 ? 1 : bytes <= 2 ? 2 : bytes <= 4 ? 4 : bytes;
        if (align)
            *align = std::min<qint64>(size, 4);
        return size;
    }
    case TTypeKind::StaticArray: {
        qint64 a = 1;
        // Elements follow each other without gaps, because a record's size is already a multiple
        // of its alignment. The array aligns as one element does, however long it is.
        size = (t->high - t->low + 1) * SizeOfType(t->elem, &a);
        if (align)
            *align = a;
        return size;
    }
    case TTypeKind::Record: {
        qint64 offset = 0, maxAlign = 1;
        for (const TRecordField& f : t->fields) {
            qint64 a = 1;
            const qint64 s = SizeOfType(f.type, &a);
            // Rounds the offset up to the field's alignment before adding its size. For a byte, a
            // 32-bit integer and a byte, the offset goes to 1, then from 4 to 8, then to 9.
            offset = (offset + a - 1) / a * a + s;
            maxAlign = std::max(maxAlign, a);
        }
        if (align)
            *align = maxAlign;
        // The end is rounded up as well, so that the next record in an array starts aligned: the 9
        // bytes above become 12. A record without fields has size 0.
        return std::max<qint64>((offset + maxAlign - 1) / maxAlign * maxAlign, 0);
    }
    default:
        size = 8;
        break;
    }
    if (align)
        *align = size;
    return size;
}

// SizeOf and Concat read their own arguments; the other functions share one argument, with a
// second for Max and Min. A case either returns its node directly or leaves it in r for the
// constant folding at the end.
TExpr* TScriptCompiler::ParseMagicFunction(const TToken& at, int magic) {
    TScriptType* tInt = m_engine.FindType(QStringLiteral("Int64"));
    if (magic == mgSizeOf) {
        ExpectSym('(', "Open round expected ('(')");
        TScriptType* t = nullptr;
        // Only a lone name directly before the close round can be a type here; a cast such as
        // Integer(x) must go to ParseExpr. A name that is not a type is left unconsumed for it
        // too.
        if (Cur().kind == TTok::Ident && Peek().kind == TTok::Sym && Peek().sym == ')') {
            TWith* w = nullptr;
            TSymbol* s = Lookup(Cur().lower, &w, nullptr);
            if (s && s->kind == TSymKind::Type) {
                t = s->type;
                Next();
            }
        }
        if (!t)
            t = ParseExpr()->type;
        ExpectSym(')', "Close round expected (')')");
        // An expression is parsed only for its type and its node is dropped, so a call inside
        // SizeOf does not run.
        TValue v;
        v.i = SizeOfType(t);
        return MakeConst(at, tInt, v);
    }
    if (magic == mgConcat) {
        ExpectSym('(', "Open round expected ('(')");
        const std::vector<TExpr*> raw = ParseRawArgs(')');
        if (raw.empty())
            Error(at, QStringLiteral("Not enough actual parameters"));
        // One dynamic array among the arguments makes the whole call an array concatenation, and
        // the first such array gives the result type.
        for (TExpr* r : raw)
            if (r->type->kind == TTypeKind::DynArray)
                return MakeArrayConcat(at, raw, r->type);
        // Strings are joined from the left, Concat(a, b, c) being (a + b) + c. A single argument
        // is just converted to a string.
        TExpr* e = Coerce(raw[0], T(TTypeKind::String), at);
        for (size_t k = 1; k < raw.size(); ++k)
            e = MakeBinary(at, '+', e, Coerce(raw[k], T(TTypeKind::String), TokenOf(raw[k])));
        return e;
    }
    ExpectSym('(', "Open round expected ('(')");
    const TToken vt = Cur();
    TExpr* a = nullptr;
    TScriptType* typeArg = nullptr;
    // High and Low also take a type.
    if ((magic == mgHigh || magic == mgLow) && Cur().kind == TTok::Ident) {
        TWith* w = nullptr;
        TSymbol* s = Lookup(Cur().lower, &w, nullptr);
        // A type name followed by an open round is a cast, so High(Byte(x)) is parsed as an
        // expression. When a type is taken, a stays null, which only the High and Low case allows.
        if (s && s->kind == TSymKind::Type && !(Peek().kind == TTok::Sym && Peek().sym == '(')) {
            typeArg = s->type;
            Next();
        }
    }
    if (!typeArg)
        a = ParseExpr();
    TExpr* b = nullptr;
    if (magic == mgMax || magic == mgMin) {
        ExpectSym(',', "Comma (',')");
        b = ParseExpr();
    }
    ExpectSym(')', "Close round expected (')')");
    TExpr* r = nullptr;
    // Fills only the integer field, so the type passed in must be an ordinal one.
    auto constOf = [&](qint64 v, TScriptType* t) {
        TValue cv;
        cv.i = v;
        return MakeConst(at, t, cv);
    };
    switch (magic) {
    case mgOrd: {
        a = AsOrdinal(a);
        auto* n = New<TRetype>(at);
        n->src = a;
        n->SetType(tInt);
        r = n;
        break;
    }
    case mgChr: {
        a = Coerce(a, tInt, vt);
        auto* n = New<TRetype>(at);
        n->src = a;
        n->SetType(T(TTypeKind::Char));
        r = n;
        break;
    }
    case mgSucc:
    case mgPred: {
        a = AsOrdinal(a);
        auto* n = New<TSuccPred>(at);
        n->a = a;
        n->delta = magic == mgSucc ? 1 : -1;
        // Only integers carry a type to wrap in; for characters, booleans and enumerations it is
        // null.
        n->wrapType = a->type->kind == TTypeKind::Integer ? a->type : nullptr;
        n->SetType(a->type);
        r = n;
        break;
    }
    case mgHigh:
    case mgLow: {
        TScriptType* t = typeArg ? typeArg : a->type;
        // The bounds are fixed by the type, so the result is a constant and the array expression
        // is not evaluated. It has the index type: High of an array ['a'..'e'] is the character
        // 'e'.
        if (t->kind == TTypeKind::StaticArray)
            return constOf(magic == mgHigh ? t->high : t->low, t->indexType ? t->indexType : tInt);
        if (t->IsOrdinal())
            return constOf(magic == mgHigh ? t->OrdHigh() : t->OrdLow(), t);
        // Without a value there is no length to ask for, so the name of a string or dynamic array
        // type is refused.
        if (!a || (t->kind != TTypeKind::DynArray && t->kind != TTypeKind::OpenArray &&
                   t->kind != TTypeKind::String))
            Error(vt, QStringLiteral("Array, string or ordinal type required"));
        // Strings are indexed from 1 and these arrays from 0, so Low is known now; High needs a
        // node that reads the length at run time.
        if (magic == mgLow)
            return constOf(t->kind == TTypeKind::String ? 1 : 0, tInt);
        auto* n = New<THighNode>(at);
        n->a = a;
        n->isString = t->kind == TTypeKind::String;
        n->SetType(tInt);
        return n;
    }
    case mgLength: {
        TScriptType* t = a->type;
        if (t->kind == TTypeKind::StaticArray)
            return constOf(t->high - t->low + 1, tInt);
        if (t->kind == TTypeKind::Char || t->kind == TTypeKind::Variant)
            a = Coerce(a, T(TTypeKind::String), vt);
        else if (t->kind != TTypeKind::String && t->kind != TTypeKind::DynArray &&
                 t->kind != TTypeKind::OpenArray)
            Error(vt, QStringLiteral("String or array expected"));
        auto* n = New<TLengthNode>(at);
        n->a = a;
        // Taken from a, not from t: a character or Variant has just been converted to a string,
        // while t still describes the original argument.
        n->isString = a->type->kind == TTypeKind::String;
        n->SetType(tInt);
        r = n;
        break;
    }
    case mgAssigned: {
        // A dynamic array is not an object, so Assigned becomes the comparison "not equal to nil".
        if (a->type->kind == TTypeKind::DynArray) {
            auto* n = New<TArrayNilCmp>(at);
            n->equal = false;
            n->a = a;
            n->SetType(T(TTypeKind::Boolean));
            return n;
        }
        if (!ClassOfType(a->type) && a->type->kind != TTypeKind::Nil)
            Error(vt, QStringLiteral("Object expected"));
        auto* n = New<TAssignedNode>(at);
        n->a = a;
        n->SetType(T(TTypeKind::Boolean));
        return n;
    }
    case mgAbs:
    case mgSqr: {
        // A Variant's number type is unknown while compiling, so it is treated as a real and the
        // result is real too.
        if (a->type->kind == TTypeKind::Variant)
            a = Coerce(a, T(TTypeKind::Float), vt);
        if (a->type->kind == TTypeKind::Integer) {
            if (magic == mgAbs) {
                // Abs keeps its operand's type: Abs(Low(Integer)) wraps to itself, and an
                // unsigned value is its own absolute value.
                auto* n = New<TAbsInt>(at);
                n->a = a;
                n->isUnsigned = !a->type->isSigned;
                n->SetType(a->type);
                r = n;
            } else {
                // The product has type Int64 whatever the operand's width: 100000 squared is
                // 10000000000, which 32 bits cannot hold.
                auto* n = New<TIntBin<TOp::Mul>>(at);
                n->a = a;
                n->b = a;
                n->SetType(tInt);
                r = n;
            }
        } else if (a->type->kind == TTypeKind::Currency) {
            if (magic == mgAbs) {
                auto* n = New<TAbsCurr>(at);
                n->a = a;
                n->SetType(a->type);
                r = n;
            } else {
                // Currency is held in ten-thousandths, so it needs its own multiplication. 1.5 is
                // 15000, and the plain product 225000000 must be scaled down to 22500, which is
                // 2.25.
                auto* n = New<TCurrBin<TOp::Mul>>(at);
                n->a = a;
                n->b = a;
                n->SetType(a->type);
                r = n;
            }
        } else if (a->type->kind == TTypeKind::Float) {
            if (magic == mgAbs) {
                auto* n = New<TAbsFloat>(at);
                n->a = a;
                n->SetType(a->type);
                r = n;
            } else {
                auto* n = New<TFloatBin<TOp::Mul>>(at);
                n->a = a;
                n->b = a;
                n->SetType(a->type);
                r = n;
            }
        } else {
            Error(vt, QStringLiteral("Number expected"));
        }
        break;
    }
    // Built as (a and 1) <> 0. Testing the bit also works for negative numbers, where the
    // remainder of -3 divided by 2 would be -1 and not 1.
    case mgOdd: {
        a = Coerce(a, tInt, vt);
        auto* n = New<TIntBin<TOp::And>>(at);
        n->a = a;
        n->b = constOf(1, tInt);
        auto* c = New<TIntBin<TOp::Ne>>(at);
        c->a = n;
        c->b = constOf(0, tInt);
        c->SetType(T(TTypeKind::Boolean));
        n->SetType(tInt);
        r = c;
        break;
    }
    case mgMax:
    case mgMin: {
        // max(a, b) = if a > b ...: built from a comparison and a choice node.
        const bool ints =
            a->type->kind == TTypeKind::Integer && b->type->kind == TTypeKind::Integer;
        // Two currencies, or a currency and a whole number, compare on the ten-thousandths.
        const bool currs =
            (a->type->kind == TTypeKind::Currency || b->type->kind == TTypeKind::Currency) &&
            (a->type->kind == TTypeKind::Currency || a->type->kind == TTypeKind::Integer) &&
            (b->type->kind == TTypeKind::Currency || b->type->kind == TTypeKind::Integer);
        // A UInt64 on either side compares both as UInt64, past High(Int64) too.
        const bool unsigned64 = ints && (a->type->IsUnsigned64() || b->type->IsUnsigned64());
        // Both operands are converted to one type before they are compared. Were the largest
        // UInt64 compared as Int64, it would be -1 and lose to 1. A currency with a real falls
        // through to Float.
        TScriptType* t = unsigned64 ? m_engine.FindType(QStringLiteral("UInt64"))
                         : ints     ? tInt
                         : currs    ? T(TTypeKind::Currency)
                                    : T(TTypeKind::Float);
        a = Coerce(a, t, vt);
        b = Coerce(b, t, vt);
        // A single node evaluates each operand exactly once, so a function call passed to Max does
        // not run again to deliver the result.
        struct TMaxMin : TExpr {
            TExpr* a;
            TExpr* b;
            bool max;
            bool isUnsigned;
            qint64 EvalInt(TFrame& fr) override {
                const qint64 x = a->EvalInt(fr), y = b->EvalInt(fr);
                if (isUnsigned)
                    return qint64(max ? std::max(quint64(x), quint64(y))
                                      : std::min(quint64(x), quint64(y)));
                return max ? std::max(x, y) : std::min(x, y);
            }
            double EvalFloat(TFrame& fr) override {
                const double x = a->EvalFloat(fr), y = b->EvalFloat(fr);
                return max ? std::max(x, y) : std::min(x, y);
            }
            void Eval(TFrame& fr, TValue& out) override {
                if (cat == TCat::Ord)
                    out.i = EvalInt(fr);
                else
                    out.d = EvalFloat(fr);
            }
        };
        // The fields declare no defaults, so all four are set here before the node can be
        // evaluated.
        auto* n = New<TMaxMin>(at);
        n->a = a;
        n->b = b;
        n->max = magic == mgMax;
        n->isUnsigned = unsigned64;
        n->SetType(t);
        r = n;
        break;
    }
    default:
        Error(at, QStringLiteral("Expression expected"));
    }
    // With constant operands the node is computed now: Max(2, 3) becomes the constant 3. The test
    // uses the operands after conversion, and a missing second operand does not prevent folding.
    return (a && a->IsConst() && (!b || b->IsConst())) ? Fold(r) : r;
}

TWriteItem TScriptCompiler::ParseWriteItem() {
    TScriptType* tInt = m_engine.FindType(QStringLiteral("Int64"));
    TWriteItem item;
    const TToken vt = Cur();
    item.value = ParseExpr();
    // Keeps the kind from before any conversion, so a currency that is already turned into a real
    // still passes the decimals test below as a currency.
    const TTypeKind k = item.value->type->kind;
    if (k == TTypeKind::Void || k == TTypeKind::Record || k == TTypeKind::StaticArray ||
        k == TTypeKind::DynArray || k == TTypeKind::Set || k == TTypeKind::Class ||
        k == TTypeKind::OpenArray)
        Error(vt, QStringLiteral("Illegal type in Write/WriteLn statement"));
    // A currency is written as the real it stands for.
    if (k == TTypeKind::Currency)
        item.value = Coerce(item.value, T(TTypeKind::Float), vt);
    if (AcceptSym(':')) {
        item.width = Coerce(ParseExpr(), tInt, vt);
        if (AcceptSym(':')) {
            if (k != TTypeKind::Float && k != TTypeKind::Integer && k != TTypeKind::Currency)
                Error(vt, QStringLiteral("Decimals are only allowed for real values"));
            // An integer with decimals is written as a real: 5:8:2 gives "5.00" behind four
            // blanks.
            item.value = Coerce(item.value, T(TTypeKind::Float), vt);
            item.decimals = Coerce(ParseExpr(), tInt, vt);
        }
    }
    return item;
}
