// The Delphi dialect users write: one small program per item with the output it gives.

#include "ScriptTestSupport.h"
#include "platform/script/ScriptEngine.h"

#include <gtest/gtest.h>

namespace {

// A row of the table: a name for people, a whole Pascal program and the exact text it has to give.
// The members are plain pointers to string literals, which live as long as the test program, so
// the framework can copy rows without anything being owned. They are filled by position, so a row
// with script and output swapped still compiles and fails only when the test runs.
struct TDialectCase {
    // Shown when a case fails and when the framework prints the parameter. It is not part of the
    // test's name, so it may hold spaces, braces and commas, and two rows with the same text would
    // still run as separate tests.
    const char* item;
    const char* script;
    // An error at run time adds "run: ..." and Halt adds "halt" with its code after whatever was
    // printed before. A '|' can also come from the script itself: with LineBreak set to '|', the
    // Text of x, y and z is x|y|z|, and the joiner adds one more before the next line, hence
    // x|y|z||2q in the TStrings row.
    const char* output; // lines joined with '|'; "compile: ..." for a compile error
};

// Runs a program; answers its output lines joined with '|', the compile messages or the
// run-time error.
QString RunDialect(const QString& script) {
    // A new engine for each program keeps the settings of one case out of the next. Some scripts
    // change DecimalSeparator, NegCurrFormat or TrueBoolStrs, and a row after the first of them
    // expects FloatToStr(1.5) to give 1.5 again. Declarations are kept apart in the same way, so
    // several rows can declare a procedure P of their own.
    TScriptEngine engine;
    TOutputLines output;
    // Has to happen before Execute, or what the script prints would not be collected. The
    // collector is local to this call like the engine, so output of two cases cannot mix.
    output.Attach(engine);
    // A reference and not a copy: the handlers below append to the list that already holds the
    // script's output, which puts a halt or an error after the lines printed before it.
    QStringList& lines = output.lines;
    // The text goes in with nothing put in front of it, so positions in the messages can be
    // counted in the row's own script.
    engine.SetScript(script);
    // A refused program answers here without having run a single statement. The messages are
    // joined, so a row that expects one of them also fails when a follow-up error appears. For the
    // set of Word the position is (1:8), because "var s: " takes seven characters and the type
    // begins after it.
    if (!engine.Compile())
        return QStringLiteral("compile: ") + engine.MessageTexts().join(QLatin1Char('|'));
    // Only the run is guarded, since a failed compilation is told by the return value. The
    // script's own try..except comes first, and just what escapes it arrives below: the
    // EStringListError row prints its messages from inside the script and so has no "run:" line.
    try {
        // Errors that depend on values show up here. Trunc(1e30) compiles and raises EInvalidOp
        // when its statement runs, while a constant set to Trunc(x) with a variable x is refused
        // before this point. Likewise d := Sun does not compile for a Mon..Fri variable, but d :=
        // t with t holding Sun runs and gives 6.
        engine.Execute();
    } catch (const EScriptHalt& h) {
        // Adds the code even when it is zero. In the Halt(3) row neither the except part nor the
        // WriteLn after it may print, so "halt 3" has to be the whole result. This handler stands
        // before the general one because C++ tries handlers in order.
        lines << QStringLiteral("halt %1").arg(h.Code());
    } catch (const Exception& e) {
        // The class name is part of the text, so a row fixes the kind of exception as well as its
        // message: LongMonthNames[13] has to give "run: ERangeError: Range check error".
        lines << QStringLiteral("run: %1: %2").arg(e.ClassName(), e.Message());
    }
    // Text still waiting for its line end would be lost without this. It comes after a halt or
    // error line if there is one, because that was appended first. When nothing is waiting no line
    // is added; otherwise a script that ends with WriteLn would gain a stray '|'.
    if (!output.pending.isEmpty())
        lines << output.pending;
    // The '|' goes between lines and not after the last one, so an output that ends in '|' means
    // that the last line is empty. The first row does this on purpose: it closes with a bare
    // WriteLn.
    return lines.join(QLatin1Char('|'));
}

// A row often packs several checks into one line, so work its numbers out before changing it. In
// the nested-routine row n grows by 1 * 10 and twice by 2 * 10 to 50, and Fact(4) adds 24 for 74,
// while total is raised three times. In the for in row the sum 6 is multiplied by 2, 3 and 5 for
// 180. In the row on sets of up to 256 members, 0 + 100 + 102 + 200 + 255 is 657. The rows do not
// depend on one another.
const TDialectCase DialectCases[] = {
    {"WriteLn and Write with widths",
     "begin Write('a', 1, ' '); WriteLn(True, 'x':3, 7:4); WriteLn(2.5:6:2); WriteLn(2.5);"
     " WriteLn end.",
     "a1 TRUE  x   7|  2.50| 2.50000000000000E+0000|"},
    {"Halt ends the program, no handler catches it",
     "begin try Halt(3) except WriteLn('caught') end; WriteLn('after') end.", "halt 3"},
    {"Str and Val",
     "var s: string; i, c: Integer; d: Double; begin Str(42:5, s); WriteLn('[', s, ']');"
     " Str(3.14159:0:2, s); WriteLn(s); Val('123', i, c); WriteLn(i, ' ', c);"
     " Val('12x', i, c); WriteLn(c); Val('2.5', d, c); WriteLn(d:0:1, ' ', c) end.",
     "[   42]|3.14|123 0|3|2.5 0"},
    {"integer type names",
     "var a: DWord; b: Int8; c: UInt16; d: QWord; e: Int32; f: UInt8; g: NativeInt;"
     " begin a := 7; b := -8; c := 65535; d := 1; e := 2; f := 255; g := 3;"
     " WriteLn(a + b + c + d + e + f + g, ' ', High(UInt8), ' ', Low(Int16)) end.",
     "65795 255 -32768"},
    {"empty statements",
     "var i: Integer; begin if True then ; if False then else ; for i := 1 to 2 do ;"
     " case i of 2: ; end; try raise Exception.Create('e') except on E: Exception do ; end;"
     " ;; WriteLn('ok') end.",
     "ok"},
    {"the directives inline, experimental, safecall, deprecated",
     "function F: Integer; inline; begin Result := 1 end;\n"
     "procedure P; experimental; safecall; begin end;\n"
     "procedure Q; deprecated 'use P'; begin end;\n"
     "begin P; Q; WriteLn(F) end.",
     "1"},
    {"a statement that starts with a parenthesis",
     "var O: TObject; begin O := TStringList.Create; (O as TStringList).Add('x');"
     " WriteLn((O as TStringList).Count); O.Free end.",
     "1"},
    {"program heading with files", "program p(input, output); begin WriteLn('hi') end.", "hi"},
    {"conditional compilation",
     "{$DEFINE A}\nbegin\n{$IFDEF A} WriteLn('a'); {$ELSE} WriteLn('not a'); {$ENDIF}\n"
     "{$IFNDEF B} WriteLn('no b'); {$ENDIF}\n{$IFDEF B} not pascal (( {$ENDIF}\n"
     "{$UNDEF A}{$IFDEF A} WriteLn('still a'); {$ENDIF}\n"
     "{$IFDEF A}{$IFDEF C}{$ELSE} WriteLn('inner'); {$ENDIF}{$ELSE} WriteLn('outer else');"
     " {$ENDIF}\nend.",
     "a|no b|outer else"},
    {"an include directive is refused", "{$I common.inc}\nbegin end.",
     "compile: [Error] (1:1): Include files ({$I}) are not supported in scripts"},
    {"an unclosed {$IFDEF} is refused", "{$IFDEF X}\nbegin end.",
     "compile: [Error] (2:11): Missing {$ENDIF}"},
    {"a stray {$ENDIF} is refused", "begin {$ENDIF} end.",
     "compile: [Error] (1:7): Misplaced {$ENDIF}"},
    {"binary and octal numbers", "begin WriteLn(%101, ' ', &17) end.", "5 15"},
    {"overload: the best fitting version is called",
     "function D(i: Integer): string; overload; begin Result := 'int' end;\n"
     "function D(const s: string): string; overload; begin Result := 'str' end;\n"
     "function D(x: Double): string; overload; begin Result := 'real' end;\n"
     "function D(a, b: Integer): string; overload; begin Result := 'two' end;\n"
     "begin WriteLn(D(1), ' ', D('x'), ' ', D(1.5), ' ', D(1, 2), ' ', D('c')) end.",
     "int str real two str"},
    {"overload with a forward heading",
     "function F(i: Integer): Integer; overload; forward;\n"
     "function F(const s: string): Integer; overload; begin Result := F(Length(s)) end;\n"
     "function F(i: Integer): Integer; begin Result := i * 10 end;\n"
     "begin WriteLn(F('abc')) end.",
     "30"},
    {"a second routine of one name without overload is refused",
     "procedure P; begin end; procedure P(i: Integer); begin end; begin end.",
     "compile: [Error] (1:35): Duplicate identifier 'P'"},
    {"no version fits",
     "procedure P(i: Integer); overload; begin end;\n"
     "procedure P(s: string); overload; begin end;\nbegin P(True) end.",
     "compile: [Error] (3:8): There is no overloaded version of 'P' that can be called with "
     "these arguments"},
    {"Math routines and constants",
     "uses Math; begin WriteLn(IfThen(True, 1, 2), IfThen(False, 'a', 'b'), ' ',"
     " ArcTan2(1, 1) * 4:0:6, ' ', IsNan(NaN), ' ', Infinity > MaxDouble, ' ',"
     " SameValue(0.1 + 0.2, 0.3), ' ', Sign(-2.5), ' ', EnsureRange(15, 0, 10), ' ',"
     " Hi($1234), ' ', Lo($1234)) end.",
     "1b 3.141593 TRUE TRUE TRUE -1 10 18 52"},
    {"SysUtils and StrUtils routines",
     "var i: Integer; d: Double; begin WriteLn(TryStrToInt('12', i), i, ' ',"
     " TryStrToFloat('x', d), ' ', LastDelimiter('.', 'a.b.c'), ' ',"
     " FloatToStrF(1234.5, ffNumber, 15, 2), ' ', ContainsText('Hello', 'ELL'), ' ',"
     " IndexStr('b', ['a', 'b']), ' ', StrToCurr('1.25') * 2:0:2) end.",
     "TRUE12 FALSE 4 1,234.50 TRUE 1 2.50"},
    {"DateUtils routines",
     "uses DateUtils; var d: TDateTime; begin d := EncodeDateTime(2024, 2, 29, 22, 30, 0, 0);"
     " WriteLn(FormatDateTime('yyyy-mm-dd hh:nn', IncHour(d, 3)), ' ', DayOfTheWeek(d), ' ',"
     " HoursBetween(d, IncDay(d, 2)), ' ', FormatDateTime('yyyy-mm-dd', IncYear(d)), ' ',"
     " WeekOf(d)) end.",
     "2024-03-01 01:30 4 48 2025-02-28 9"},
    {"Random without an argument",
     "var d: Double; begin d := Random; WriteLn((d >= 0) and (d < 1)) end.", "TRUE"},
    {"enumerations with explicit values",
     "type TL = (lA = 1, lB = 5, lC, lD = 10); var l: TL; n: Integer; begin n := 0;"
     " for l := Low(TL) to High(TL) do Inc(n); WriteLn(Ord(lC), ' ', Ord(Low(TL)), ' ',"
     " Ord(High(TL)), ' ', n, ' ', lB, ' ', TL(10) = lD) end.",
     "6 1 10 10 lB TRUE"},
    {"enumeration values must rise", "type TL = (lA = 3, lB = 1); begin end.",
     "compile: [Error] (1:20): Enumeration values must rise from 0 to 65535"},
    {"arrays indexed by ordinal types",
     "type TF = (fA, fB, fC); var b: array[Boolean] of string; e: array[TF] of Integer;"
     " c: array[Char] of Byte; r: array['a'..'c'] of Integer; begin b[False] := 'no';"
     " b[True] := 'yes'; e[fC] := 3; Inc(c['x']); r['b'] := 7; WriteLn(b[1 > 0], e[fC],"
     " c['x'], r['b'], ' ', Low(r), High(r), ' ', Length(c), ' ', Ord(High(e))) end.",
     "yes317 ac 65536 2"},
    {"record, set and two-dimensional typed constants",
     "type TP = record X, Y: Integer; end; TS = set of 0..7;\n"
     "const P: TP = (X: 1; Y: 2); S: TS = [1, 3]; G: array[0..1, 0..2] of Integer ="
     " ((1, 2, 3), (4, 5, 6));\n"
     "  Q: array[0..1] of TP = ((X: 7; Y: 8), (X: 9; Y: 10));\n"
     "begin WriteLn(P.X + P.Y, ' ', 3 in S, ' ', G[1, 2], ' ', Q[1].Y) end.",
     "3 TRUE 6 10"},
    {"an unknown field in a record constant",
     "type TP = record X: Integer; end; const P: TP = (Z: 1); begin end.",
     "compile: [Error] (1:50): Unknown record field 'Z'"},
    {"local typed constants keep their value between calls",
     "function Next: Integer; const N: Integer = 0; Names: array[0..1] of string = ('a', 'b');"
     " begin Inc(N); Result := N end;\n"
     "begin Next; Next; WriteLn(Next) end.",
     "3"},
    {"initialised arrays in var",
     "var A: array[1..3] of string = ('x', 'y', 'z'); begin WriteLn(A[1] + A[3]) end.", "xz"},
    {"SizeOf",
     "type R = record A: Byte; B: Integer; end; var i: Int64; begin WriteLn(SizeOf(Byte),"
     " SizeOf(Word), SizeOf(Integer), SizeOf(i), SizeOf(Char), ' ', SizeOf(R), ' ',"
     " SizeOf(Double)) end.",
     "12482 8 8"},
    {"Concat of strings", "begin WriteLn(Concat('a', 'b', 'c'), Concat('x')) end.", "abcx"},
    {"Inc and Dec of a character in a string",
     "var s: string; begin s := 'abc'; Inc(s[1]); Dec(s[3]); Inc(s[2], 2); WriteLn(s) end.", "bdb"},
    {"string[N] keeps N characters",
     "var s: string[3]; begin s := 'abcdef'; WriteLn(s, Length(s)); s := 'x'; WriteLn(s) end.",
     "abc3|x"},
    {"for in over arrays, strings, sets and string lists",
     "type TD = (dA, dB, dC, dD); const P: array[1..3] of Integer = (2, 3, 5);\n"
     "var a: array of Integer; x, n: Integer; c: Char; d: TD; L: TStringList; s, o: string;\n"
     "begin a := [1, 2, 3]; n := 0; for x in a do n := n + x; for x in P do n := n * x;\n"
     " o := ''; for c in 'abc' do o := c + o; for d in [dB, dD] do o := o + IntToStr(Ord(d));\n"
     " L := TStringList.Create; L.CommaText := 'x,y'; for s in L do o := o + s; L.Free;\n"
     " for x in a do begin if x = 2 then Continue; if x = 3 then Break; o := o + '!' end;\n"
     " WriteLn(n, ' ', o) end.",
     "180 cba13xy!"},
    {"for in over something that is not a collection", "var x: Integer; begin for x in 5 do ; end.",
     "compile: [Error] (1:32): 'for in' needs an array, a string, a set or a list"},
    {"TStrings BeginUpdate, EndUpdate, Move, StrictDelimiter, LineBreak",
     "var L: TStringList; begin L := TStringList.Create; L.BeginUpdate; L.Add('a'); L.Add('b');"
     " L.Add('c'); L.EndUpdate; L.Move(0, 2); WriteLn(L.CommaText); L.Delimiter := ';';"
     " L.StrictDelimiter := True; L.DelimitedText := 'x y;z'; WriteLn(L.Count, L[0]);"
     " L.StrictDelimiter := False; L.DelimitedText := 'x y;z'; WriteLn(L.Count);"
     " L.LineBreak := '|'; WriteLn(L.Text); L.Text := 'p|q|'; WriteLn(L.Count, L[1]);"
     " L.Free end.",
     "b,c,a|2x y|3|x|y|z||2q"},
    {"varXxx constants",
     "var v: Variant; begin v := 1.5; WriteLn(VarType(v) = varDouble, ' ', varString, ' ',"
     " varUString) end.",
     "TRUE 256 258"},
    {"nested routines reach the outer routine's parameters and locals",
     "function Outer(k: Integer; var total: Integer): Integer;\n"
     "var n: Integer;\n"
     "  procedure Add(x: Integer);\n"
     "    procedure Deeper; begin n := n + x * k; Inc(total) end;\n"
     "  begin Deeper end;\n"
     "  procedure Twice(x: Integer); begin Add(x); Add(x) end;\n"
     "  function Fact(m: Integer): Integer;\n"
     "  begin if m <= 1 then Result := 1 else Result := m * Fact(m - 1) end;\n"
     "begin n := 0; Add(1); Twice(2); Result := n + Fact(4) end;\n"
     "var t: Integer; begin t := 0; WriteLn(Outer(10, t), ' ', t) end.",
     "74 3"},
    {"a nested routine sees the locals of its own call of a recursive routine",
     "function F(d: Integer): string;\n"
     "var mine: string;\n"
     "  function Tag: string; begin Result := '<' + mine + '>' end;\n"
     "  function Down: string; begin Result := F(d - 1) end;\n"
     "begin mine := IntToStr(d); if d > 0 then Result := Down + Tag else Result := Tag end;\n"
     "begin WriteLn(F(2)) end.",
     "<0><1><2>"},
    {"a nested routine is not visible outside its routine",
     "procedure P; procedure Q; begin end; begin Q end;\nbegin Q end.",
     "compile: [Error] (2:7): Unknown identifier 'Q'"},
    {"open arrays count from 0 whatever the bounds of the array passed",
     "function F(const A: array of Integer): Integer;\n"
     "begin Result := A[0] * 100 + Low(A) * 10 + High(A) end;\n"
     "var s: array[5..7] of Integer; begin s[5] := 4; WriteLn(F(s), ' ', F([9])) end.",
     "402 900"},
    {"var open arrays take static and dynamic arrays and write through",
     "procedure Fill(var A: array of string); var i: Integer;\n"
     "begin for i := 0 to High(A) do A[i] := IntToStr(i) end;\n"
     "var s: array[1..2] of string; d: array of string;\n"
     "begin SetLength(d, 3); Fill(s); Fill(d); WriteLn(s[1], s[2], ' ', d[0], d[2]) end.",
     "01 02"},
    {"a value open array is the routine's own copy",
     "procedure P(A: array of Integer); begin A[0] := 0 end;\n"
     "var d: array of Integer; begin d := [5]; P(d); WriteLn(d[0]) end.",
     "5"},
    {"a var open array needs an array of its element type",
     "procedure P(var A: array of Integer); begin end;\n"
     "var d: array of string; begin P(d) end.",
     "compile: [Error] (2:33): Types of actual and formal var parameters must be identical: "
     "'Array' and 'Array'"},
    {"subranges have bounds of their own",
     "type TDay = (Mon, Tue, Wed, Thu, Fri, Sat, Sun); TWork = Mon..Fri; TUp = 'A'..'Z';\n"
     "var d: TWork; n: Integer; a: array[TWork] of Integer; s: set of TWork;\n"
     "begin n := 0; for d := Low(TWork) to High(TWork) do Inc(n);\n"
     " s := [Low(TWork)..High(TWork)]; for d in s do Inc(n);\n"
     " WriteLn(Ord(High(TWork)), ' ', n, ' ', Length(a), ' ', Ord(Low(a)), High(TUp),"
     " Ord(Low(TWork))) end.",
     "4 10 5 0Z0"},
    {"a constant outside a subrange is a compile error",
     "type TDay = (Mon, Tue, Wed, Thu, Fri, Sat, Sun); TWork = Mon..Fri;\n"
     "var d: TWork; begin d := Sun end.",
     "compile: [Error] (2:26): Constant expression violates subrange bounds"},
    {"a constant outside an integer subrange is a compile error",
     "type TPercent = 0..100; var p: TPercent; begin p := 101 end.",
     "compile: [Error] (1:53): Constant expression violates subrange bounds"},
    {"values computed at run time are not range checked",
     "type TDay = (Mon, Tue, Wed, Thu, Fri, Sat, Sun); TWork = Mon..Fri;\n"
     "var d: TWork; t: TDay; begin t := Sun; d := t; WriteLn(Ord(d)) end.",
     "6"},
    {"a subrange's low bound above its high bound", "type TBad = 5..1; begin end.",
     "compile: [Error] (1:13): Low bound exceeds high bound"},
    {"TStrings objects follow their lines",
     "var L: TStringList; a, b: TObject;\n"
     "begin L := TStringList.Create; a := TObject.Create; b := TObject.Create;\n"
     " L.Add('z'); L.AddObject('b', b); L.AddObject('a', a); L.Sort;\n"
     " WriteLn(L.IndexOfObject(a), L.IndexOfObject(b), L.Objects[2] = nil);\n"
     " L.Delete(0); WriteLn(L.IndexOfObject(b)); L.Objects[1] := a; WriteLn(L.IndexOfObject(a));\n"
     " L.Insert(0, 'x'); L.Exchange(0, 1); WriteLn(L.IndexOfObject(a), L.IndexOfObject(b));\n"
     " L.Clear; L.Add('y'); WriteLn(L.Objects[0] = nil, L.IndexOfObject(a));\n"
     " L.Free; a.Free; b.Free end.",
     "01TRUE|0|1|20|TRUE-1"},
    {"string list index errors are EStringListError, a kind of EListError",
     "var L: TStringList; begin L := TStringList.Create;\n"
     " try WriteLn(L[5]) except on E: EStringListError do WriteLn('sl ', E.Message) end;\n"
     " try L.Objects[1] := nil except on E: EListError do WriteLn('l ', E.Message) end;\n"
     " L.Free end.",
     "sl List index out of bounds (5)|l List index out of bounds (1)"},
    {"with on a function's record result",
     "type TPoint = record X, Y: Integer; end; var calls: Integer;\n"
     "function P(x, y: Integer): TPoint; begin Inc(calls); Result.X := x; Result.Y := y end;\n"
     "begin calls := 0; with P(3, 4) do WriteLn(X * Y, ' ', X + Y); WriteLn(calls) end.",
     "12 7|1"},
    {"the format-settings globals change what the script's format routines give",
     "begin DecimalSeparator := ','; ThousandSeparator := '.';\n"
     " WriteLn(FloatToStr(1.5), ' ', FormatFloat('#,##0.00', 1234.5), ' ', Format('%.1f', "
     "[2.5]));\n"
     " ShortDateFormat := 'dd/mm/yyyy'; DateSeparator := '/';\n"
     " WriteLn(DateToStr(EncodeDate(2024, 3, 9)), ' ', ShortDateFormat) end.",
     "1,5 1.234,50 2,5|09/03/2024 dd/mm/yyyy"},
    {"the FormatSettings record and the name arrays",
     "begin FormatSettings.LongMonthNames[3] := 'Maerz';\n"
     " WriteLn(FormatDateTime('mmmm', EncodeDate(2024, 3, 1)), ' ', LongMonthNames[3], ' ',"
     " ShortDayNames[1], ' ', FormatSettings.DecimalSeparator, LongMonthNames[12]) end.",
     "Maerz Maerz Sun .December"},
    {"a month name past the twelfth", "begin WriteLn(LongMonthNames[13]) end.",
     "run: ERangeError: Range check error"},
    {"a variable of the script's own shadows a format setting",
     "var DecimalSeparator: Char; begin DecimalSeparator := ','; WriteLn(FloatToStr(1.5)) end.",
     "1.5"},
    {"sets of up to 256 members",
     "var b: set of Byte; c: set of Char; i, n: Integer; d: TSysCharSet; s: string;\n"
     "begin b := [0, 100..102, 255]; Include(b, 200); Exclude(b, 101); n := 0;\n"
     " for i in b do n := n + i; c := ['a'..'z'] - ['x']; d := ['0'..'9'];\n"
     " WriteLn(n, ' ', 255 in b, 101 in b, ' ', 'y' in c, 'x' in c, ' ', CharInSet('5', d),"
     " CharInSet('a', d));\n"
     " WriteLn(b = [0, 100, 102, 200, 255], ' ', [100] <= b, ' ', b >= [0, 1], ' ', b <> []);\n"
     " c := c + ['A']; s := ''; for i := 60 to 70 do if Chr(i) in c then s := s + Chr(i);"
     " WriteLn(s) end.",
     "657 TRUEFALSE TRUEFALSE TRUEFALSE|TRUE TRUE FALSE TRUE|A"},
    {"a character past the first 256 is in no set of Char",
     "var c: set of Char; begin c := ['a']; WriteLn(Chr(256 + 97) in c,"
     " CharInSet(Chr(256 + 97), ['a']), CharInSet('a', c)) end.",
     "FALSEFALSETRUE"},
    {"small and large sets mix",
     "var s: set of 0..10; b: set of Byte; begin s := [1, 2]; b := [2, 100]; b := b + s;"
     " s := s + [3]; WriteLn(1 in b, 100 in b, ' ', 3 in s, ' ', b * s = [1, 2]) end.",
     "TRUETRUE TRUE TRUE"},
    {"set constants of characters",
     "const Digits = ['0'..'9']; Vowels: set of Char = ['a', 'e']; var t: TSysCharSet;"
     " begin t := Digits + Vowels; WriteLn('7' in Digits, 'e' in Vowels, 'a' in t, 'b' in t) end.",
     "TRUETRUETRUEFALSE"},
    {"a set of more than 256 members", "var s: set of Word; begin end.",
     "compile: [Error] (1:8): Sets may have at most 256 elements"},
    {"constant expressions with Pi, Trunc, Round, Ord, Chr, Length and casts",
     "const TwoPi = 2 * Pi; T = Trunc(7.9); R = Round(2.5) + Round(3.5); C = Chr(Ord('A') + 2);\n"
     " L = Length('hello'); B = Byte(300); H = High(Byte) div 5; U = UpperCase('ab');\n"
     "var a: array[0..L] of Integer;\n"
     "begin WriteLn(TwoPi:0:4, ' ', T, ' ', R, ' ', C, L, ' ', B, ' ', H, U, ' ', High(a)) end.",
     "6.2832 7 6 C5 44 51AB 5"},
    {"a routine that fails on constants fails when the script runs",
     "var i: Int64; begin try i := Trunc(1e30); WriteLn(i) except on E: Exception do"
     " WriteLn(E.ClassName) end end.",
     "EInvalidOp"},
    {"a constant that needs a variable", "var x: Double; const C = Trunc(x); begin end.",
     "compile: [Error] (1:22): Constant expression expected"},
    {"Copy of arrays",
     "type TRec = record N: Integer; end;\n"
     "var a, b: array of Integer; r, q: array of TRec; s: array[1..3] of Integer;\n"
     "begin a := [10, 20, 30, 40]; b := Copy(a, 1, 2); b[0] := 0; WriteLn(Length(b), ' ', a[1],"
     " b[1]);\n"
     " b := Copy(a, 2); WriteLn(Length(b), b[0]); b := Copy(a, -5, 2);"
     " WriteLn(b[0], Length(Copy(a, 9)));\n"
     " SetLength(r, 1); r[0].N := 1; q := Copy(r); q[0].N := 2; WriteLn(r[0].N);\n"
     " s[1] := 7; s[2] := 8; s[3] := 9; b := Copy(s, 1, 5); WriteLn(Length(b), b[0]);\n"
     " WriteLn(Copy('hello', 2, 3)) end.",
     "2 2030|230|100|1|28|ell"},
    {"Concat and + of dynamic arrays and array literals",
     "var a, b, c: array of Integer;\n"
     "begin a := [1, 2]; b := [3]; c := Concat(a, b, [4, 5]); c := c + [6];"
     " WriteLn(Length(c), c[5]);\n"
     " c := a + b; a[0] := 9; WriteLn(Length(c), c[0]); WriteLn(Concat('x', 'y')) end.",
     "66|31|xy"},
    {"DivMod and div, mod with negative operands",
     "uses Math; var q, r: Integer; begin DivMod(-9, 5, q, r); WriteLn(q, ' ', r, ' ',"
     " -9 div 5, ' ', -9 mod 5, ' ', 9 mod -5) end.",
     "-1 -4 -1 -4 4"},
    {"negative amounts follow NegCurrFormat in every currency routine",
     "begin NegCurrFormat := 14; WriteLn(Format('%m', [-1.5]), CurrToStrF(-1.5, ffCurrency, 1),"
     " FloatToStrF(-1.5, ffCurrency, 15, 0)) end.",
     "($ 1.50)($ 1.5)($ 2)"},
    {"Str and Write of a real in a width",
     "var s: string; begin Str(1.8e12:9, s); WriteLn('[', s, ']', -2.5:11) end.",
     "[ 1.8E+0012]-2.50E+0000"},
    {"time stamps and the time constants",
     "var ts: TTimeStamp; begin ts := DateTimeToTimeStamp(EncodeDate(2024, 3, 9) + 0.5);"
     " WriteLn(ts.Date, ' ', ts.Time, ' ', MSecsPerDay, ' ', SecsPerDay) end.",
     "738954 43200000 86400000 86400"},
    {"ISO 8601 and Julian dates",
     "uses DateUtils; var d: TDateTime; begin "
     "WriteLn(TryISOStrToDateTime('2024-03-09T10:00:00+01:00',"
     " d), FormatDateTime(' hh:nn', d), FormatDateTime(' hh:nn', ISO8601ToDate("
     "'2024-03-09T10:00:00Z')), ' ', DateTimeToJulianDate(JulianDateToDateTime(2451545)):0:1)"
     " end.",
     "TRUE 09:00 10:00 2451545.0"},
    {"SwapEndian, SinCos, TryStrToDWord, FmtStr, AnsiStrComp, DateTimeToString",
     "uses Math; var w: Word; s, t: Extended; d: DWord; f: string; begin w := $0102;"
     " SinCos(0, s, t); FmtStr(f, '%.1f', [t]); DateTimeToString(f, f + ' yyyy', EncodeDate(2024, "
     "1, 1));"
     " WriteLn(SwapEndian(w), ' ', TryStrToDWord('4000000000', d), d, ' ', f, ' ',"
     " AnsiStrComp('b', 'a') > 0) end.",
     "513 TRUE4000000000 1.0 2024 TRUE"},
    {"path constants and the Boolean text lists",
     "begin TrueBoolStrs := ['Ja']; WriteLn(PathDelim, PathSep, ' ', BoolToStr(True, True),"
     " ' ', StrToBool('ja')) end.",
     "/: Ja TRUE"},
    {"TPoint, TRect, TShiftState, TIntegerSet and TVarType",
     "var p: TPoint; r: TRect; s: TShiftState; i: TIntegerSet; t: TVarType; begin"
     " p := Point(1, 2); r := Rect(0, 0, 5, 5); s := [ssAlt]; i := [31]; t := varDouble;"
     " WriteLn(p.Y, r.Right, ' ', PtInRect(r, p), ' ', ssAlt in s, ' ', 31 in i, ' ', t) end.",
     "25 TRUE TRUE TRUE 5"},
    {"an array constant to a dynamic array, and arrays compared with nil",
     "const C: array[1..2] of Integer = (4, 5); var a: array of Integer;"
     " begin a := C; a[0] := 9; WriteLn(C[1], a[0], Length(a), ' ', a <> nil, ' ',"
     " Assigned(a)); a := nil; WriteLn(a = nil) end.",
     "492 TRUE TRUE|TRUE"},
    {"a variant holding an array where an array is expected",
     "function F(const A: array of Integer): Integer; begin Result := Length(A) end;\n"
     "var v: Variant; d: array of Integer; begin v := VarArrayOf([1, 2]); d := v;"
     " WriteLn(F(v), d[1]) end.",
     "22"},
    {"a variant that is no array where an array is expected",
     "var v: Variant; d: array of Integer; begin v := 1; d := v end.",
     "run: EVariantTypeCastError: Could not convert variant of type (Integer) into type "
     "(Array Variant)"},
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// same namespace as TDialectCase. Without it the framework would print a row as raw bytes, which
// are only pointer values.
void PrintTo(const TDialectCase& c, std::ostream* os) {
    *os << c.item;
}

// Carries no state of its own, since RunDialect builds what a case needs. It exists to tie the
// parameter type to the test.
class ScriptDialect : public testing::TestWithParam<TDialectCase> {};

// One body serves the whole table. The framework runs it once per row as a separate test, so a
// failing row does not hold up the others and a single one can be picked with a filter.
TEST_P(ScriptDialect, GivesDelphisOutput) {
    // The framework keeps the row for as long as the test runs, so a reference is enough.
    const TDialectCase& c = GetParam();
    // The left side is a std::string, so the comparison is by content; between two plain char
    // pointers the macro would compare addresses. The match is exact, and spaces count: 2.5:6:2
    // fills six places, so 2.50 has to come with two spaces in front.
    EXPECT_EQ(RunDialect(QString::fromUtf8(c.script)).toStdString(), c.output) << c.item;
}

// ValuesIn takes the rows straight from the array, so a new row becomes a test without any other
// change. The full names have the form Items/ScriptDialect.GivesDelphisOutput/Item0.
INSTANTIATE_TEST_SUITE_P(Items, ScriptDialect, testing::ValuesIn(DialectCases),
                         [](const testing::TestParamInfo<TDialectCase>& info) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores, which rules out the item texts. The index counts from
                             // zero, so Item2 is the third row, the one for Str and Val. A row
                             // inserted in the middle renames the tests of the rows after it,
                             // while one added at the end leaves the existing names alone.
                             return "Item" + std::to_string(info.index);
                         });

} // namespace
