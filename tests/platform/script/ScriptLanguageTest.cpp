/*
 * Pins down the behaviour of the script language and its built-in routines by running small
 * scripts and comparing everything they print. The table gives each script a new engine and fresh
 * format settings, so the cases do not depend on their order. Run joins the printed lines with
 * line breaks and puts an error that no handler took at the end, so results and failures are
 * checked by the same comparison. The stream tests go on to real files in the scratch directory;
 * the last one makes saving fail with a file-size limit and then checks from outside the script
 * that the earlier file is intact.
 */
#include "ScriptTestSupport.h"

#include "core/qzFormat.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

struct TCase {
    // Turned into the test's name by the generator below, so it has to stay unique when spaces and
    // signs have become underscores.
    const char* name;
    // May be a bare main block, a declaration part with a main block, or a whole unit, whose
    // initialization part then runs as the main block: the unit case prints Twice(4), which is 8.
    // An empty script is valid too and prints nothing.
    const char* script;
    // Each Print gives one line, and an error nobody handled follows as "run: class: message".
    // Many scripts print several values without a gap: 115p6015 in the records case is 11, 5, p,
    // 6, 0 and 15. The 11 and 5 show that q := p copied the record, and the 11 that Move changed p
    // itself through its var parameter.
    const char* expected;
};

// Some results rest on rules that are easy to break. Division truncates toward zero, so -7 div 2
// is -3. Round takes halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4, printed as 24. Inc
// on a Byte of 255 wraps to 0. Static arrays are copied on assignment, while dynamic ones are
// shared until SetLength: after b := a, writing b[0] also changes a[0], but growing a to 4 leaves
// b at 3, hence xx43y. A Variant 5 plus '7' adds to 12, whereas '7' plus 'x' joins to 7x.
const TCase Cases[] = {
    {"empty", "", ""},
    {"unit form",
     "unit Hooks;\ninterface\nuses SysUtils;\nfunction Twice(n: Integer): Integer;\n"
     "implementation\nuses Classes;\nfunction Twice(n: Integer): Integer; begin Result := n * 2 "
     "end;\n"
     "initialization\n  Print(IntToStr(Twice(4)));\nend.",
     "8"},
    {"main only", "begin Print('hi') end.", "hi"},
    {"comments", "{ a } (* b *) // c\nbegin { x } Print('ok'); (* y *) end.", "ok"},
    {"case of identifiers", "var Abc: Integer; begin aBC := 4; PRINT(IntToStr(abc)) end.", "4"},
    {"integer arithmetic",
     "begin Print(IntToStr(7 div 2) + ' ' + IntToStr(7 mod 3) + ' ' + IntToStr(-7 div 2) + ' ' +"
     " IntToStr(2 + 3 * 4) + ' ' + IntToStr(1 shl 10) + ' ' + IntToStr($FF and 15)) end.",
     "3 1 -3 14 1024 15"},
    {"integer wraps like the compiled type",
     "var i: Integer; b: Byte; begin i := 2147483647; i := i + 1; b := 255; Inc(b);"
     " Print(IntToStr(i) + ' ' + IntToStr(b)) end.",
     "-2147483648 0"},
    {"float arithmetic", "var d: Double; begin d := 7 / 2; Print(FloatToStr(d * 2 + 0.5)) end.",
     "7.5"},
    {"boolean short circuit",
     "function Boom: Boolean; begin Print('boom'); Result := True end;\n"
     "begin if False and Boom then Print('x'); if True or Boom then Print('y') end.",
     "y"},
    {"if else chain",
     "var i: Integer; begin for i := 1 to 3 do if i = 1 then Print('one') else if i = 2 then"
     " Print('two') else Print('many') end.",
     "one\ntwo\nmany"},
    {"case ordinals",
     "var i: Integer; begin for i := 0 to 6 do case i of 0: Print('zero'); 1, 2: Print('small');"
     " 3..4: Print('mid') else Print('big') end end.",
     "zero\nsmall\nsmall\nmid\nmid\nbig\nbig"},
    {"case strings",
     "procedure P(s: String); begin case s of 'a': Print('A'); 'b', 'c': Print('BC') else"
     " Print('?') end end; begin P('a'); P('c'); P('zz') end.",
     "A\nBC\n?"},
    {"for downto and loop variable",
     "var i: Integer; s: String; begin for i := 5 downto 3 do s := s + IntToStr(i); Print(s) end.",
     "543"},
    {"for over enumeration",
     "type TC = (cRed, cGreen, cBlue); var c: TC; n: Integer; begin for c := cRed to cBlue do"
     " n := n + Ord(c); Print(IntToStr(n) + IntToStr(Ord(High(TC)))) end.",
     "32"},
    {"while break continue",
     "var i, s: Integer; begin i := 0; while True do begin Inc(i); if i > 10 then Break;"
     " if Odd(i) then Continue; s := s + i end; Print(IntToStr(s)) end.",
     "30"},
    {"repeat until", "var i: Integer; begin repeat Inc(i, 3) until i > 10; Print(IntToStr(i)) end.",
     "12"},
    {"nested loops break only inner",
     "var i, j, n: Integer; begin for i := 1 to 3 do for j := 1 to 3 do begin if j = 2 then Break;"
     " Inc(n) end; Print(IntToStr(n)) end.",
     "3"},
    {"procedures var const value params",
     "procedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t end;\n"
     "procedure NoChange(x: Integer); begin x := 99 end;\n"
     "function Twice(const s: String): String; begin Result := s + s end;\n"
     "var x, y: Integer; begin x := 1; y := 2; Swap(x, y); NoChange(x);"
     " Print(IntToStr(x) + IntToStr(y) + Twice('ab')) end.",
     "21abab"},
    {"function name as result and exit",
     "function F(n: Integer): Integer; begin F := n * 2; if n > 2 then Exit; F := -1 end;\n"
     "function G(n: Integer): String; begin if n = 0 then Exit('zero'); Result := 'other' end;\n"
     "begin Print(IntToStr(F(1)) + ' ' + IntToStr(F(3)) + ' ' + G(0) + ' ' + G(1)) end.",
     "-1 6 zero other"},
    {"recursion",
     "function Fact(n: Integer): Int64; begin if n <= 1 then Result := 1 else Result := n * Fact(n "
     "- 1) end;\n"
     "begin Print(IntToStr(Fact(20))) end.",
     "2432902008176640000"},
    {"forward declaration",
     "function IsEven(n: Integer): Boolean; forward;\n"
     "function IsOdd(n: Integer): Boolean; begin if n = 0 then Result := False else Result := "
     "IsEven(n - 1) end;\n"
     "function IsEven(n: Integer): Boolean; begin if n = 0 then Result := True else Result := "
     "IsOdd(n - 1) end;\n"
     "begin if IsEven(10) and IsOdd(7) then Print('ok') end.",
     "ok"},
    {"strings and chars",
     "var s: String; c: Char; begin s := 'Hello'; c := s[1]; s[1] := 'J'; Print(s + c + "
     "IntToStr(Length(s))"
     " + IntToStr(Ord('A')) + Chr(66) + #67#$44 + 'it''s') end.",
     "JelloH565BCDit's"},
    {"string routines",
     "var s: String; begin s := '  abc,def  '; s := Trim(s); Print(UpperCase(s) + '|' + Copy(s, 2, "
     "3) + '|'"
     " + IntToStr(Pos('def', s)) + '|' + StringReplace(s, ',', ';', [rfReplaceAll]) + '|' + "
     "LowerCase('XyZ'));"
     " Delete(s, 1, 4); Insert('>', s, 1); Print(s + '|' + Copy('abcdef', 3) + '|' + "
     "QuotedStr('a''b')"
     " + '|' + StringOfChar('-', 3) + '|' + IntToHex(255, 4)) end.",
     "ABC,DEF|bc,|5|abc;def|xyz\n>def|cdef|'a''b'|---|00FF"},
    {"format",
     "begin Print(Format('%d-%s-%.2f-%5d|%-4s|%x|%%', [42, 'ab', 3.14159, 7, 'z', 255])) end.",
     "42-ab-3.14-    7|z   |FF|%"},
    {"format mismatch", "begin Print(Format('%d', ['x'])) end.",
     "run: EConvertError: Format '%d' invalid or incompatible with argument"},
    {"conversions",
     "begin Print(IntToStr(StrToInt('12') + 1) + ' ' + FloatToStr(StrToFloat('2.5') * 2) + ' ' +"
     " IntToStr(StrToIntDef('x', 5)) + ' ' + IntToStr(Round(2.5)) + IntToStr(Round(3.5)) + ' ' +"
     " IntToStr(Trunc(-2.7)) + ' ' + FormatFloat('#,##0.00', 1234.5) + ' ' + BoolToStr(True, "
     "True)) end.",
     "13 5 5 24 -2 1,234.50 True"},
    {"bad conversion", "begin Print(IntToStr(StrToInt('12x'))) end.",
     "run: EConvertError: '12x' is not a valid integer value"},
    {"dates",
     "var d: TDateTime; y, m, dd: Word; begin d := EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, "
     "0);"
     " Print(FormatDateTime('yyyy-mm-dd hh:nn:ss', d)); DecodeDate(IncMonth(d, 12), y, m, dd);"
     " Print(IntToStr(y) + '/' + IntToStr(m) + '/' + IntToStr(dd) + ' ' + IntToStr(DayOfWeek(d)) + "
     "' '"
     " + DateToStr(EncodeDate(2000, 1, 2))) end.",
     "2024-02-29 13:05:09\n2025/2/28 5 2000-01-02"},
    {"variants",
     "var v, w: Variant; begin v := 5; w := '7'; Print(VarToStr(v + w) + ' ' + VarToStr(v * 2) + ' "
     "' +"
     " VarToStr(w + 'x')); v := 'abc'; if v = 'abc' then Print('eq'); v := Null; if VarIsNull(v) "
     "then"
     " Print('null') end.",
     "12 10 7x\neq\nnull"},
    {"variant cast error", "var v: Variant; i: Integer; begin v := 'abc'; i := v end.",
     "run: EVariantTypeCastError: Could not convert variant of type (String) into type (Integer)"},
    {"enums and sets",
     "type TDay = (Mon, Tue, Wed, Thu); TDays = set of TDay; var s: TDays; d: TDay; n: String;"
     " begin s := [Mon, Wed]; Include(s, Thu); Exclude(s, Mon); for d := Mon to Thu do if d in s "
     "then"
     " n := n + IntToStr(Ord(d)); if [Wed] <= s then n := n + '+'; if Tue in [Mon..Wed] then n := "
     "n + '!';"
     " Print(n) end.",
     "23+!"},
    {"char in set literal",
     "var s: String; i, n: Integer; begin s := 'a1_B?'; for i := 1 to Length(s) do if s[i] in "
     "['a'..'z',"
     " 'A'..'Z', '_'] then Inc(n); Print(IntToStr(n)) end.",
     "3"},
    {"static arrays",
     "var a: array[1..5] of Integer; m: array[0..1, 0..2] of String; i: Integer; begin for i := "
     "Low(a) to"
     " High(a) do a[i] := i * i; m[1, 2] := 'x'; m[0][1] := 'y'; Print(IntToStr(a[3] + a[5]) + "
     "m[1, 2] +"
     " m[0, 1] + IntToStr(Length(a))) end.",
     "34xy5"},
    {"array value semantics",
     "type TA = array[0..2] of Integer; var a, b: TA; begin a[0] := 1; b := a; b[0] := 2;"
     " Print(IntToStr(a[0]) + IntToStr(b[0])) end.",
     "12"},
    {"dynamic arrays",
     "var a, b: array of String; i: Integer; begin SetLength(a, 3); for i := 0 to High(a) do"
     " a[i] := IntToStr(i); b := a; b[0] := 'x'; SetLength(a, 4); a[3] := 'y';"
     " Print(a[0] + b[0] + IntToStr(Length(a)) + IntToStr(Length(b)) + a[3]) end.",
     "xx43y"},
    {"array out of range", "var a: array of Integer; begin SetLength(a, 2); a[2] := 1 end.",
     "run: ERangeError: Range check error"},
    {"records",
     "type TPoint = record X, Y: Integer; Name: String; end; TLine = record A, B: TPoint; end;\n"
     "procedure Move(var p: TPoint); begin p.X := p.X + 10 end;\n"
     "function Make(x: Integer): TPoint; begin Result.X := x; Result.Y := x * 2 end;\n"
     "var p, q: TPoint; l: TLine; arr: array[0..1] of TPoint; begin p.X := 1; p.Name := 'p'; q := "
     "p;"
     " q.X := 5; Move(p); l.A := Make(3); arr[1] := l.A; arr[1].Y := 0; with l.B do begin X := 7; "
     "Y := 8 end;"
     " Print(IntToStr(p.X) + IntToStr(q.X) + q.Name + IntToStr(l.A.Y) + IntToStr(arr[1].Y) +"
     " IntToStr(l.B.X + l.B.Y)) end.",
     "115p6015"},
    {"constants",
     "const N = 10; S = 'ab' + 'c'; F = N * 1.5; T: array[0..2] of String = ('x', 'y', 'z');"
     " begin Print(IntToStr(N) + S + FloatToStr(F) + T[2]) end.",
     "10abc15z"},
    {"global initialised variable", "var Count: Integer = 3; begin Print(IntToStr(Count)) end.",
     "3"},
    {"try except on class",
     "begin try StrToInt('x') except on E: EConvertError do Print('conv ' + E.Message); on E: "
     "Exception do"
     " Print('other') end end.",
     "conv 'x' is not a valid integer value"},
    {"exception across procedure calls",
     "procedure Inner; begin raise Exception.Create('deep') end;\n"
     "procedure Middle; begin try Inner finally Print('cleanup') end end;\n"
     "begin try Middle except on E: Exception do Print(E.ClassName + ': ' + E.Message) end end.",
     "cleanup\nException: deep"},
    {"handler order and else",
     "begin try raise EListError.Create('l') except on E: EConvertError do Print('c'); else "
     "Print('else') end end.",
     "else"},
    {"reraise",
     "begin try try raise EConvertError.CreateFmt('n=%d', [5]) except Print('inner'); raise end "
     "except"
     " on E: EConvertError do Print('outer ' + E.Message) end end.",
     "inner\nouter n=5"},
    {"unhandled exception reaches host", "begin raise EAbort.Create('gone') end.",
     "run: EAbort: gone"},
    {"division by zero", "var a, b: Integer; begin b := 0; a := 1 div b end.",
     "run: EDivByZero: Division by zero"},
    {"string list",
     "var L: TStringList; i: Integer; begin L := TStringList.Create; try L.Add('b'); L.Add('a');"
     " L.Values['k'] := 'v'; L.Sorted := True; for i := 0 to L.Count - 1 do Print(L[i]);"
     " Print(L.Values['k'] + IntToStr(L.IndexOf('B')) + L.CommaText); L.Text := 'x'#13#10'y';"
     " Print(IntToStr(L.Count) + L.Strings[1]) finally L.Free end end.",
     "a\nb\nk=v\nv1a,b,k=v\n2y"},
    {"with on object",
     "var L: TStringList; begin L := TStringList.Create; with L do begin Add('one'); Add('two');"
     " Print(IntToStr(Count)) end; L.Free end.",
     "2"},
    {"is and as",
     "var o: TObject; L: TStrings; begin o := TStringList.Create; if o is TStrings then "
     "Print('yes');"
     " L := o as TStrings; L.Add('q'); Print(TStringList(o)[0]); if not (o is Exception) then "
     "Print('no');"
     " o.Free end.",
     "yes\nq\nno"},
    {"nil object access", "var L: TStringList; begin L.Add('x') end.",
     "run: EAccessViolation: Access violation: the object is nil"},
    {"list index error", "var L: TStringList; begin L := TStringList.Create; Print(L[3]) end.",
     "run: EStringListError: List index out of bounds (3)"},
};

// Adds no state of its own; it only hands the current case to the test body through GetParam.
class ScriptLanguage : public ::testing::TestWithParam<TCase> {};

TEST_P(ScriptLanguage, RunsAsExpected) {
    // Puts the host's format settings back to their defaults before the engine is created, so that
    // separators or date formats left by an earlier test cannot reach this one. Expected texts
    // such as 1,234.50 and 2000-01-02 need fixed settings.
    FormatSettings() = TFormatSettings();
    // A new engine for each case keeps one script's globals, types and errors away from the next.
    TPrintingEngine p;
    // The comparison is exact, so the order of the output counts as well: "cleanup" must come
    // before the exception text when a finally block runs on the way to the handler.
    EXPECT_EQ(p.Run(QString::fromUtf8(GetParam().script)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptLanguage, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                             // Only letters, digits and underscores are allowed in the name, so
                             // "for downto and loop variable" becomes
                             // for_downto_and_loop_variable.
                             std::string n = info.param.name;
                             // Goes through unsigned char because a negative value passed to
                             // isalnum is undefined behaviour.
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

} // namespace

namespace {

// Passes the same text from a string stream through a memory stream into a file and back into a
// string list, so a wrong position or count at one step shows in the lines printed after it.
TEST(ScriptStreams, StringMemoryAndFileStreams) {
    TPrintingEngine p;
    const QString file = TestScratchDir() + QStringLiteral("/stream.txt");
    // The one call of arg fills in every %1, so creating, reopening and the name of the missing
    // file all use the same path. M.Position := 0 is needed because the read before it left M at
    // its end, where there is nothing to copy. F is freed before the file is opened again, so that
    // the reader finds it closed and complete.
    const QString script =
        QStringLiteral(
            "var S: TStringStream; M: TMemoryStream; F: TFileStream; B: String; L: TStringList;\n"
            "begin\n"
            "  S := TStringStream.Create('hello world');\n"
            "  S.Read(B, 5); Print(B + ' ' + IntToStr(S.Position) + ' ' + IntToStr(S.Size));\n"
            "  M := TMemoryStream.Create;\n"
            "  M.WriteBuffer('abc', 3); M.CopyFrom(S, 0); M.Seek(-5, soFromEnd);\n"
            "  M.ReadBuffer(B, 5); Print(B + ' ' + IntToStr(M.Size));\n"
            "  F := TFileStream.Create('%1', fmCreate);\n"
            "  M.Position := 0; F.CopyFrom(M, M.Size); if F is TFileStream then Print('file'); "
            "F.Free;\n"
            "  F := TFileStream.Create('%1', fmOpenRead or fmShareDenyNone);\n"
            "  L := TStringList.Create; L.LoadFromStream(F); Print(L[0]); F.Free;\n"
            "  try TFileStream.Create('%1.missing', fmOpenRead) except on E: EFOpenError do "
            "Print('no file') end;\n"
            "  try S.ReadBuffer(B, 100) except on E: Exception do Print(E.ClassName) end;\n"
            "end.")
            .arg(file);
    // Reading 5 of the 11 characters leaves S at position 5. CopyFrom with a count of 0 copies the
    // whole source from its start and not just the rest, so M holds 3 + 11 = 14. Seeking to 5
    // before the end puts M at 9, where "world" begins. The final ReadBuffer asks for 100
    // characters, more than S has, and must raise an error, unlike Read, which may return fewer.
    EXPECT_EQ(p.Run(script),
              QStringLiteral("hello 5 11\nworld 14\nfile\nabchello world\nno file\nEReadError"));
}

// The disk is not really full: a limit of 1000 bytes on file size makes writing 5000 characters
// fail partway. The script has to see an exception, and the file that was there before must
// survive.
TEST(ScriptStreams, SaveToFileOnAFullDisk_RaisesAndKeepsTheOldFile) {
    const QString file = TestScratchDir() + QStringLiteral("/full.txt");
    // Lists and memory streams each have their own SaveToFile, so both are tried. The %1 stands
    // for the target path and is filled in further down.
    for (const char* save :
         {"L := TStringList.Create; L.Text := StringOfChar('x', 5000); L.SaveToFile('%1')",
          "M := TMemoryStream.Create; B := StringOfChar('y', 5000); M.WriteBuffer(B, 5000); "
          "M.SaveToFile('%1')"}) {
        // Names the save statement in a failure message, as both rounds share the same checks.
        SCOPED_TRACE(save);
        QFile old(file);
        // Written anew in each round, so the second does not depend on what the first left behind,
        // and before the limit applies. Closing the file puts the text on disk before the script
        // runs.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("old text");
        old.close();
        // The inner arg puts the path into the save statement first, and the outer one then sets
        // that statement into the script. Text inserted by arg is not searched again, so a %1
        // still left in the statement would stay as it is.
        const QString script = QStringLiteral("var L: TStringList; M: TMemoryStream; B: String;\n"
                                              "begin\n"
                                              "  try %1; Print('saved') except on E: Exception do "
                                              "Print(E.ClassName + ': ' + E.Message) end;\n"
                                              "end.")
                                   .arg(QString::fromLatin1(save).arg(file));
        // The callback answers 0 if the script printed exactly the expected error and 1 otherwise,
        // and that number is what is checked after the call.
        const int result = RunWithFileSizeLimit(1000, [&]() {
            // Engine and script both live inside the callback, so the whole run takes place under
            // the limit.
            TPrintingEngine p;
            // Comparing the full text also proves that "saved" was not printed, which would mean
            // the failed write went unnoticed.
            return p.Run(script) == QStringLiteral(
                                        "EFCreateError: Cannot create file \"%1\". File too large")
                                        .arg(file)
                       ? 0
                       : 1;
        });
        EXPECT_EQ(result, 0);
        // Opens the path again through the same QFile, which was closed above, and so reads what
        // is on disk now.
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        // A save that emptied or overwrote the target before failing would leave nothing, or a run
        // of x or y, in place of these eight bytes.
        EXPECT_EQ(old.readAll(), QByteArray("old text"));
    }
}

} // namespace
