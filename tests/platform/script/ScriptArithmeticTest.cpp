/*
 * Runs small Pascal scripts in the engine and compares all they print, or the error that ends
 * them, with a fixed text. Three tables feed a single parameterized test, which makes a new engine
 * for each row, so rows share no state and a new row is a new test. The tables cover language
 * rules, Currency arithmetic and the widths of the integer types. The two tests at the end work
 * from the host's side: they pass Variants into functions and global variables and check that type
 * and digits come back unchanged. There the order is script, compile, values, run, then reading.
 */
#include "ScriptTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One row of a table. The fields point to string literals, which live as long as the program, so
// rows can be copied freely.
struct TDelphiCase {
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores and
    // must be unique within its table.
    const char* name;
    // Line breaks inside the script count: compile errors are reported as (line:column) of this
    // text, so changing a script can move the position that its row expects.
    const char* script;
    // Printed lines are joined with "\n", without one at the end. An error is the last line, as
    // "compile: " with the message or "run: " with the exception class and message; what was
    // printed before a run-time error stays in front of it.
    const char* expected; // what Delphi prints (or its compiler error, in this engine's words)
};

// Rules that are easy to lose in the engine. A cast to Boolean keeps the low byte: $100 has 0
// there and gives False, $101 has 1 and gives True, and the variable 512 ($200) must agree with
// the constants. An out parameter is emptied before the call, so 'abc' comes back as 'x', while
// var gives 'abcx'. Case labels may not repeat, also inside a range: 3 lies in 1..5, and the error
// points at column 51, where the second label stands.
const TDelphiCase DelphiCases[] = {
    {"free_on_nil_does_nothing",
     "var L: TStringList; begin L := nil; try Print('body') finally L.Free end; Print('after') "
     "end.",
     "body\nafter"},
    {"method_on_nil_still_raises", "var L: TStringList; begin L := nil; L.Clear end.",
     "run: EAccessViolation: Access violation: the object is nil"},
    {"boolean_cast_keeps_one_byte",
     "begin if Boolean($100) then Print('True') else Print('False');\n"
     "  if Boolean($101) then Print('True') else Print('False') end.",
     "False\nTrue"},
    {"boolean_cast_at_run_time",
     "var i: Integer; begin i := 512; if Boolean(i) then Print('True') else Print('False') "
     "end.",
     "False"},
    {"out_string_starts_empty",
     "procedure P(out s: String); begin s := s + 'x' end;\n"
     "var t: String; begin t := 'abc'; P(t); Print(t) end.",
     "x"},
    {"out_dynamic_array_starts_empty",
     "type TA = array of Integer;\n"
     "procedure P(out a: TA); begin Print(IntToStr(Length(a))) end;\n"
     "var b: TA; begin SetLength(b, 3); P(b); Print(IntToStr(Length(b))) end.",
     "0\n0"},
    {"var_string_keeps_its_value",
     "procedure P(var s: String); begin s := s + 'x' end;\n"
     "var t: String; begin t := 'abc'; P(t); Print(t) end.",
     "abcx"},
    {"duplicate_case_label",
     "var i: Integer; begin case i of 1: Print('a'); 2, 1: Print('b'); end end.",
     "compile: [Error] (1:51): Duplicate case label"},
    {"case_range_overlaps",
     "var i: Integer; begin case i of 1..5: Print('a'); 3: Print('b'); end end.",
     "compile: [Error] (1:51): Duplicate case label"},
    {"duplicate_string_case_label",
     "var s: String; begin case s of 'a': Print('a'); 'b', 'a': Print('b'); end end.",
     "compile: [Error] (1:54): Duplicate case label"},
    {"distinct_case_labels",
     "var i: Integer; begin i := 4; case i of 1..3: Print('a'); 4, 5: Print('b'); end end.", "b"},
};

// Holds no state; it ties the row type to the suite name that the three instantiations below refer
// to.
class ScriptDelphi : public ::testing::TestWithParam<TDelphiCase> {};

// The body is the same for all tables. A row expecting an error needs no special path, because Run
// returns errors as text in the same string as the output.
TEST_P(ScriptDelphi, GivesDelphisResult) {
    // A new engine for each row, so variables and output of one script can't reach another.
    TPrintingEngine p;
    EXPECT_EQ(p.Run(QString::fromUtf8(GetParam().script)), QString::fromUtf8(GetParam().expected));
}

// The prefix goes in front of the suite name, so the first row runs as
// Table/ScriptDelphi.GivesDelphisResult/free_on_nil_does_nothing and can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Table, ScriptDelphi, ::testing::ValuesIn(DelphiCases),
                         [](const ::testing::TestParamInfo<TDelphiCase>& info) {
                             // Without this function GoogleTest would number the rows, and
                             // inserting one would rename all those after it.
                             return std::string(info.param.name);
                         });

// Currency is a 64-bit whole number of ten-thousandths: sums are exact, products and
// quotients round half to even when they are stored, and leaving the range is an error.
const TDelphiCase CurrencyCases[] = {
    {"ten_tenths_make_one",
     "var c: Currency; i: Integer; begin c := 0; for i := 1 to 10 do c := c + 0.1;\n"
     "  if c = 1 then Print('equal') else Print('differs'); Print(CurrToStr(c)) end.",
     "equal\n1"},
    {"ten_tenths_from_a_variable",
     "var c, d: Currency; i: Integer; begin d := 0.1; c := 0; for i := 1 to 10 do c := c + d;\n"
     "  if c = 1 then Print('equal') else Print('differs') end.",
     "equal"},
    {"the_range_ends_are_exact",
     "var c: Currency; begin c := 922337203685477.5807; Print(CurrToStr(c));\n"
     "  c := -922337203685477.5807; Print(CurrToStr(c)); c := c - 0.0001; Print(CurrToStr(c)) "
     "end.",
     "922337203685477.5807\n-922337203685477.5807\n-922337203685477.5808"},
    {"sum_past_the_range",
     "var c: Currency; begin c := 922337203685477.5807; c := c + 0.0001; Print('no') end.",
     "run: EOverflow: Floating point overflow"},
    {"product_past_the_range",
     "var c: Currency; begin c := 1000000000; c := c * c; Print('no') end.",
     "run: EOverflow: Floating point overflow"},
    {"int64_past_the_range",
     "var c: Currency; i: Int64; begin i := 1000000000000000; c := i; Print('no') end.",
     "run: EOverflow: Floating point overflow"},
    {"double_past_the_range",
     "var c: Currency; d: Double; begin d := 1e20; c := d; Print('no') end.",
     "run: EOverflow: Floating point overflow"},
    {"product_rounds_half_to_even",
     "var c: Currency; begin c := 0.0001; Print(CurrToStr(c * 0.5)); c := 0.0003;\n"
     "  Print(CurrToStr(c * 0.5)); c := 1.2345; Print(CurrToStr(c * 1.5)); c := 2.5;\n"
     "  Print(CurrToStr(c * c)); c := -0.0003; Print(CurrToStr(c * 0.5)) end.",
     "0\n0.0002\n1.8518\n6.25\n-0.0002"},
    {"quotient_rounds_when_stored",
     "var c: Currency; begin c := 10; c := c / 3; Print(CurrToStr(c)); c := 2; c := c / 3;\n"
     "  Print(CurrToStr(c)); c := -2; c := c / 3; Print(CurrToStr(c)); c := 1; c := c / 8;\n"
     "  Print(CurrToStr(c)) end.",
     "3.3333\n0.6667\n-0.6667\n0.125"},
    {"whole_numbers_times_currency_stay_exact",
     "var c: Currency; i: Integer; begin c := 0.0001; i := 3; Print(CurrToStr(c * i));\n"
     "  Print(CurrToStr(i * c + 1)); Print(CurrToStr(c - i)) end.",
     "0.0003\n1.0003\n-2.9999"},
    {"comparisons",
     "var c, d: Currency; begin c := 0.1; d := 0.2;\n"
     "  if c + d = 0.3 then Print('sum equal');\n"
     "  c := 2.5; if c > 2 then Print('gt int'); if c < 2.50001 then Print('lt real');\n"
     "  if c >= d then Print('ge'); if c <> d then Print('ne') end.",
     "sum equal\ngt int\nlt real\nge\nne"},
    {"round_and_trunc",
     "var c: Currency; begin c := 2.5; Print(IntToStr(Round(c))); c := 3.5;\n"
     "  Print(IntToStr(Round(c))); c := -2.5; Print(IntToStr(Round(c))); c := -2.7;\n"
     "  Print(IntToStr(Trunc(c))); c := 922337203685477.5807; Print(IntToStr(Round(c)));\n"
     "  Print(IntToStr(Trunc(c))) end.",
     "2\n4\n-2\n-2\n922337203685478\n922337203685477"},
    {"to_and_from_other_numbers",
     "var c: Currency; d: Double; i: Integer; begin c := 1.5; d := c; Print(FloatToStr(d));\n"
     "  Print(FloatToStr(c)); i := 3; c := i; Print(CurrToStr(c)); Print(CurrToStr(c + i / 2));\n"
     "  d := 0.00015; c := d; Print(CurrToStr(c)); d := 0.00025; c := d; Print(CurrToStr(c)) "
     "end.",
     "1.5\n1.5\n3\n4.5\n0.0001\n0.0003"},
    {"str_to_curr_reads_exactly",
     "var c: Currency; begin c := StrToCurr('922337203685477.5807'); Print(CurrToStr(c));\n"
     "  Print(CurrToStr(StrToCurr('-0.0001'))); Print(CurrToStr(StrToCurr('1.23456')));\n"
     "  Print(CurrToStr(StrToCurr('1.5E2'))); Print(CurrToStr(StrToCurrDef('x', 2.25)));\n"
     "  c := StrToCurr('922337203685478') end.",
     "922337203685477.5807\n-0.0001\n1.2346\n150\n2.25\n"
     "run: EConvertError: '922337203685478' is not a valid floating point value"},
    {"format_of_currency",
     "var c: Currency; begin c := 1234.5; Print(Format('%m', [c])); Print(Format('%.4f', [c]));\n"
     "  c := 922337203685477.5807; Print(Format('%.4f', [c])); Print(Format('%m', [c]));\n"
     "  Print(Format('%n', [c])); c := -0.125; Print(Format('%.2f', [c])) end.",
     "$1,234.50\n1234.5000\n922337203685477.5807\n$922,337,203,685,477.58\n"
     "922,337,203,685,477.58\n-0.13"},
    {"variant_keeps_currency_exact",
     "var c, d: Currency; v: Variant; begin c := 922337203685477.5807; v := c;\n"
     "  Print(IntToStr(VarType(v))); d := v; Print(CurrToStr(d)); Print(VarToStr(v));\n"
     "  c := 1.0001; v := c; v := v * 3; d := v; Print(CurrToStr(d)) end.",
     "6\n922337203685477.5807\n922337203685477.5807\n3.0003"},
    {"negation_and_abs",
     "var c: Currency; begin c := -922337203685477.5807; Print(CurrToStr(Abs(c)));\n"
     "  Print(CurrToStr(-c)); c := -c - 0.0001; Print(CurrToStr(-c)) end.",
     "922337203685477.5807\n922337203685477.5807\n-922337203685477.5806"},
    {"locals_of_a_routine",
     "function Acc(n: Integer): Currency; var c: Currency; i: Integer;\n"
     "  begin c := 0; for i := 1 to n do c := c + 0.1; Result := c end;\n"
     "function Top: Currency; var c: Currency;\n"
     "  begin c := 922337203685477.5807; c := c + 0.0001; Result := c end;\n"
     "begin Print(CurrToStr(Acc(10))); Print(CurrToStr(Top)) end.",
     "1\nrun: EOverflow: Floating point overflow"},
    {"constants_and_functions",
     "const Price: Currency = 19.99; Rate = 0.07;\n"
     "function Tax(c: Currency): Currency; begin Result := c * Rate end;\n"
     "begin Print(CurrToStr(Tax(Price))); Print(CurrToStr(Price * 3)) end.",
     "1.3993\n59.97"},
    {"val_reads_currency_exactly",
     "var c: Currency; n: Integer; begin Val('922337203685477.5807', c, n);\n"
     "  Print(CurrToStr(c) + ' ' + IntToStr(n)); Val('  -922337203685477.5808', c, n);\n"
     "  Print(CurrToStr(c) + ' ' + IntToStr(n)); Val('1.23456', c, n);\n"
     "  Print(CurrToStr(c) + ' ' + IntToStr(n)); Val('1.5E2', c, n);\n"
     "  Print(CurrToStr(c) + ' ' + IntToStr(n)); c := c + 0.0001; Print(CurrToStr(c)) end.",
     "922337203685477.5807 0\n-922337203685477.5808 0\n1.2346 0\n150 0\n150.0001"},
    {"val_into_currency_reports_the_bad_character",
     "var c: Currency; n: Integer; begin Val('12.5x', c, n); Print(IntToStr(n));\n"
     "  Val('12 ', c, n); Print(IntToStr(n)); Val('x', c, n); Print(IntToStr(n));\n"
     "  Val(' 1.2.3', c, n); Print(IntToStr(n)); Val('922337203685478', c, n);\n"
     "  if n <> 0 then Print('out of range refused') end.",
     "5\n3\n1\n5\nout of range refused"},
};

// The ends of the range are those of a signed 64-bit count: 9223372036854775807 is
// 922337203685477.5807. Half to even means 0.0003 * 0.5, or 1.5 units, gives 0.0002, and 0.0001 *
// 0.5 gives 0. A Double is rounded by its true binary value: the one nearest 0.00015 lies just
// below the half and gives 0.0001, the one for 0.00025 lies just above and gives 0.0003. Format
// differs, rounding halves away from zero: -0.125 prints as -0.13. Val reports the bad character's
// position from 1, counting leading blanks, so ' 1.2.3' gives 5.
INSTANTIATE_TEST_SUITE_P(Currency, ScriptDelphi, ::testing::ValuesIn(CurrencyCases),
                         [](const ::testing::TestParamInfo<TDelphiCase>& info) {
                             // Names need to be unique under one prefix, so locals_of_a_routine
                             // can stand in this table and in the next one. Both repeat their
                             // rules for variables inside a routine, where the results must equal
                             // those for global variables.
                             return std::string(info.param.name);
                         });

// Each integer type keeps its own width and sign: 32-bit operands are computed in 32 bits,
// Integer with Cardinal in 64, UInt64 unsigned.
const TDelphiCase IntegerWidthCases[] = {
    {"integer_shr_at_32_bits", "var i: Integer; begin i := -8; Print(IntToStr(i shr 1)) end.",
     "2147483644"},
    {"int64_shr_at_64_bits", "var k: Int64; begin k := -8; Print(IntToStr(k shr 1)) end.",
     "9223372036854775804"},
    {"integer_shl_wraps",
     "var i, n: Integer; begin i := $40000000; Print(IntToStr(i shl 1)); i := 1; n := 33;\n"
     "  Print(IntToStr(i shl n)) end.",
     "-2147483648\n2"},
    {"integer_sum_wraps_before_widening",
     "var i: Integer; k: Int64; begin i := 2147483647; k := i + 1; Print(IntToStr(k));\n"
     "  i := 100000; k := i * i; Print(IntToStr(k)) end.",
     "-2147483648\n1410065408"},
    {"cardinal_wraps",
     "var c, d: Cardinal; k: Int64; begin c := 4000000000; d := 1000000000; k := c + d;\n"
     "  Print(IntToStr(k)); c := 0; k := c - 1; Print(IntToStr(k)); c := 4294967295;\n"
     "  Inc(c); Print(IntToStr(c)) end.",
     "705032704\n4294967295\n0"},
    {"integer_with_cardinal_is_int64",
     "var i: Integer; c: Cardinal; begin i := -1; c := 4000000000; Print(IntToStr(i + c));\n"
     "  Print(IntToStr(i * c)); if i < c then Print('less') end.",
     "3999999999\n-4000000000\nless"},
    {"not_at_the_operands_width",
     "var b: Byte; w: Word; c: Cardinal; i: Integer; k: Int64; begin b := 0; w := 0; c := 0;\n"
     "  i := 0; k := 0; Print(IntToStr(not b)); Print(IntToStr(not w)); Print(IntToStr(not c));\n"
     "  Print(IntToStr(not i)); Print(IntToStr(not k)) end.",
     "255\n65535\n4294967295\n-1\n-1"},
    {"unsigned_div_and_mod",
     "var c: Cardinal; u: UInt64; begin c := 4294967295; Print(IntToStr(c div 2));\n"
     "  Print(IntToStr(c mod 10)); u := 18446744073709551615; Print(IntToStr(u div 10));\n"
     "  Print(IntToStr(u mod 10)) end.",
     "2147483647\n5\n1844674407370955161\n5"},
    {"uint64_is_unsigned",
     "var u: UInt64; begin u := 1; u := u shl 63; Print(IntToStr(u));\n"
     "  Print(IntToStr(High(UInt64))); u := 18446744073709551615; Print(IntToStr(u));\n"
     "  Print(Format('%u', [u])); Print(Format('%d', [u])); u := 1; u := u shl 63;\n"
     "  if u > 1 then Print('big'); Print(IntToHex(u, 1)) end.",
     "9223372036854775808\n18446744073709551615\n18446744073709551615\n"
     "18446744073709551615\n18446744073709551615\nbig\n8000000000000000"},
    {"uint64_to_real_and_back",
     "var u: UInt64; d: Double; i: Integer; begin u := 18446744073709551615; d := u;\n"
     "  Print(FloatToStr(d)); i := -1; u := i; Print(IntToStr(u)); u := u + 2;\n"
     "  Print(IntToStr(u)) end.",
     "1.84467440737096E19\n18446744073709551615\n1"},
    {"int_to_hex_at_the_arguments_width",
     "var i: Integer; k: Int64; c: Cardinal; begin i := -1; k := -1; c := 4294967295;\n"
     "  Print(IntToHex(i, 8)); Print(IntToHex(k, 8)); Print(IntToHex(-1, 2));\n"
     "  Print(IntToHex(c, 4)); i := 255; Print(IntToHex(i, 1)) end.",
     "FFFFFFFF\nFFFFFFFFFFFFFFFF\nFFFFFFFF\nFFFFFFFF\nFF"},
    {"hex_literals_past_int64_are_uint64",
     "var k: Int64; begin Print(IntToStr($FFFFFFFFFFFFFFFF)); Print(IntToHex($FFFFFFFFFFFFFFFF, "
     "4));\n"
     "  k := $FFFFFFFFFFFFFFFF; Print(IntToStr(k)); Print(IntToStr($FFFFFFFF)) end.",
     "18446744073709551615\nFFFFFFFFFFFFFFFF\n-1\n4294967295"},
    {"high_and_low_of_each_type",
     "begin Print(IntToStr(High(Cardinal))); Print(IntToStr(Low(Int64)));\n"
     "  Print(IntToStr(High(UInt64))); Print(IntToStr(Low(UInt64)));\n"
     "  Print(IntToStr(High(QWord))); Print(IntToStr(High(NativeInt)));\n"
     "  Print(IntToStr(Low(SmallInt))); Print(IntToStr(High(LongWord)));\n"
     "  Print(IntToStr(Low(ShortInt))); Print(IntToStr(High(Word))) end.",
     "4294967295\n-9223372036854775808\n18446744073709551615\n0\n18446744073709551615\n"
     "9223372036854775807\n-32768\n4294967295\n-128\n65535"},
    {"assignment_wraps_to_the_target",
     "var b: Byte; s: ShortInt; w: Word; sm: SmallInt; c: Cardinal; i: Integer; k: Int64;\n"
     "begin k := 300; b := k; s := k; Print(IntToStr(b) + ' ' + IntToStr(s)); k := -1; w := k;\n"
     "  c := k; Print(IntToStr(w) + ' ' + IntToStr(c)); k := 40000; sm := k;\n"
     "  k := 3000000000; i := k; Print(IntToStr(sm) + ' ' + IntToStr(i)) end.",
     "44 44\n65535 4294967295\n-25536 -1294967296"},
    {"small_types_compute_as_integer",
     "var b: Byte; s: ShortInt; w: Word; begin b := 200; Print(IntToStr(b + b));\n"
     "  s := -8; Print(IntToStr(s shr 1)); w := $8000; Print(IntToStr(w shl 1));\n"
     "  Print(IntToStr(b * w)) end.",
     "400\n2147483644\n65536\n6553600"},
    {"locals_of_a_routine",
     "function Half(i: Integer): Int64; begin Result := i shr 1 end;\n"
     "function Next(i: Integer): Int64; var k: Int64; begin k := i + 1; Result := k end;\n"
     "function Sum(n: Integer): Int64; var i: Integer; s: Int64;\n"
     "  begin s := 9223372036854775800; for i := 1 to n do s := s + i; Result := s end;\n"
     "begin Print(IntToStr(Half(-8))); Print(IntToStr(Next(2147483647)));\n"
     "  Print(IntToStr(Sum(10))) end.",
     "2147483644\n-2147483648\n-9223372036854775761"},
    {"constant_expressions_are_not_cut",
     "const Big = 2147483647 + 1; begin Print(IntToStr(Big)); Print(IntToStr(1 shl 40));\n"
     "  Print(IntToStr(High(Integer) + 1)) end.",
     "2147483648\n1099511627776\n2147483648"},
    {"max_and_min_of_uint64_compare_unsigned",
     "var u, v: UInt64; begin u := $8000000000000000; v := 1; Print(IntToStr(Max(u, v)));\n"
     "  Print(IntToStr(Min(u, v))); Print(IntToStr(Max(UInt64($8000000000000000), UInt64(1))));\n"
     "  Print(IntToStr(Min(High(UInt64), UInt64(5)))); v := High(UInt64);\n"
     "  if Max(u, v) = v then Print('max is the top') end.",
     "9223372036854775808\n1\n9223372036854775808\n5\nmax is the top"},
    {"for_over_uint64_compares_unsigned",
     "var u: UInt64; n: Integer; begin n := 0;\n"
     "  for u := High(UInt64) - 2 to High(UInt64) do begin Inc(n); Print(IntToStr(u)) end;\n"
     "  Print(IntToStr(n)); n := 0;\n"
     "  for u := $7FFFFFFFFFFFFFFE to $8000000000000001 do Inc(n); Print(IntToStr(n)); n := 0;\n"
     "  for u := $8000000000000001 downto $7FFFFFFFFFFFFFFE do Inc(n); Print(IntToStr(n));\n"
     "  n := 0; for u := High(UInt64) to 1 do Inc(n); Print(IntToStr(n)); n := 0;\n"
     "  for u := 1 downto High(UInt64) do Inc(n); Print(IntToStr(n)) end.",
     "18446744073709551613\n18446744073709551614\n18446744073709551615\n3\n4\n4\n0\n0"},
    {"for_over_uint64_in_a_routine",
     "function Count(a, b: UInt64): Integer; var u: UInt64;\n"
     "  begin Result := 0; for u := a to b do Inc(Result) end;\n"
     "begin Print(IntToStr(Count(High(UInt64) - 2, High(UInt64))));\n"
     "  Print(IntToStr(Count($7FFFFFFFFFFFFFFF, $8000000000000000)));\n"
     "  Print(IntToStr(Count(High(UInt64), 1))) end.",
     "3\n2\n0"},
    {"succ_pred_and_abs_keep_the_operands_type",
     "var i: Integer; b: Byte; w: Word; c: Cardinal; u: UInt64; k: Int64;\n"
     "begin i := High(Integer); i := Succ(i); Print(IntToStr(i)); i := Succ(High(Integer));\n"
     "  Print(IntToStr(i)); i := Low(Integer); Print(IntToStr(Abs(i)));\n"
     "  Print(IntToStr(Pred(i))); b := Pred(Byte(0)); Print(IntToStr(b)); b := 0;\n"
     "  Print(IntToStr(Pred(b))); w := 65535; Print(IntToStr(Succ(w))); c := 0;\n"
     "  Print(IntToStr(Pred(c))); u := High(UInt64); Print(IntToStr(Pred(u)));\n"
     "  Print(IntToStr(Succ(u))); u := $8000000000000000; Print(IntToStr(Succ(u)));\n"
     "  Print(IntToStr(Pred(u))); u := $8000000000000001; Print(IntToStr(Abs(u)));\n"
     "  k := Low(Int64); Print(IntToStr(Abs(k))); i := -5; Print(IntToStr(Abs(i))) end.",
     "-2147483648\n-2147483648\n-2147483648\n2147483647\n255\n255\n0\n4294967295\n"
     "18446744073709551614\n0\n9223372036854775809\n9223372036854775807\n"
     "9223372036854775809\n-9223372036854775808\n5"},
};

// Results wrap at the operands' width before they are widened: 100000 * 100000 is 10000000000,
// less 2 * 4294967296 leaves 1410065408, even when an Int64 receives it. A shift count is cut as
// well: 1 shl 33 shifts by 1 and gives 2. Constant expressions are the exception, so 2147483647 +
// 1 stays 2147483648. A for loop up to High(UInt64) has to stop before stepping past the top,
// where the counter would wrap to 0. From $7FFFFFFFFFFFFFFE to $8000000000000001 makes 4 passes; a
// signed comparison would make none.
INSTANTIATE_TEST_SUITE_P(IntegerWidth, ScriptDelphi, ::testing::ValuesIn(IntegerWidthCases),
                         [](const ::testing::TestParamInfo<TDelphiCase>& info) {
                             // Takes the name from the row, as for the other tables, so a failing
                             // width shows up by its rule and not by its index.
                             return std::string(info.param.name);
                         });

// A host passes and takes Currency through the system's Variant without a detour through
// a real number.
TEST(ScriptCurrency, HostVariantsStayExact) {
    TScriptEngine engine;
    // The main part is empty, so the functions run when the host calls them. Twice takes its
    // argument as Currency; Tenth takes a Variant and converts it inside the script, which tests
    // the second way in.
    engine.SetScript(QStringLiteral(
        "function Twice(c: Currency): Currency; begin Result := c + c end;\n"
        "function Tenth(v: Variant): Currency; begin Result := v; Result := Result / 10 end;\n"
        "begin end."));
    // Stops the test when the script doesn't compile, and shows the compiler's messages, since the
    // calls below would have nothing to run.
    ASSERT_TRUE(engine.Compile()) << engine.MessageTexts().join('\n').toStdString();
    // Runs the empty main part before the functions are called, the same order as a host that
    // executes a script and then calls into it.
    engine.Execute();
    // FromCurrency takes the raw count of ten-thousandths, not an amount: 4611686018427387903
    // stands for 461168601842738.7903. It is 2^62 - 1, so doubling it stays just inside the range,
    // while its 62 significant bits are more than the 53 a Double can hold.
    const Variant r = engine.CallProcedure(QStringLiteral("Twice"),
                                           {Variant::FromCurrency(qint64(4611686018427387903))});
    // The type is checked as well as the value: a result returned as a Double could look right for
    // small amounts.
    EXPECT_EQ(r.Type(), TVarType::Currency);
    // Twice the argument is 2^63 - 2, one unit below the top. A detour through a Double would
    // round it to 2^63 and lose the last digits.
    EXPECT_EQ(r.ToCurrency(), qint64(9223372036854775806));
    // 123456 units are 12.3456, and the script divides them by 10.
    const Variant t =
        engine.CallProcedure(QStringLiteral("Tenth"), {Variant::FromCurrency(qint64(123456))});
    // The Variant parameter and the division must not turn the result into a real number, because
    // the function is declared to return Currency.
    EXPECT_EQ(t.Type(), TVarType::Currency);
    EXPECT_EQ(t.ToCurrency(), 12346); // 1.23456 rounds to four decimals when stored
    // The largest Currency added to itself leaves the range. The script's overflow has to reach
    // the host as an Exception and must not return a wrapped number.
    EXPECT_THROW(engine.CallProcedure(QStringLiteral("Twice"),
                                      {Variant::FromCurrency(qint64(9223372036854775807))}),
                 Exception);
}

// Host variables of Currency and UInt64 keep every digit both ways.
TEST(ScriptCurrency, HostVariablesStayExact) {
    TScriptEngine engine;
    // Host variables are added before the script is compiled, because the script uses Price and
    // Big without declaring them.
    engine.AddVariable(QStringLiteral("Price"), QStringLiteral("Currency"));
    engine.AddVariable(QStringLiteral("Big"), QStringLiteral("UInt64"));
    // Price and Big belong to the host, Copy is declared by the script itself. The assignment to
    // Copy tests that the value also stays exact when it moves from a host variable to a script
    // variable.
    engine.SetScript(QStringLiteral("var Copy: Currency;\n"
                                    "begin Price := Price + 0.0001; Big := Big - 1; Copy := Price "
                                    "end."));
    // An unknown name or type of a host variable would show up here, with the compiler's message,
    // and not as a wrong value later.
    ASSERT_TRUE(engine.Compile()) << engine.MessageTexts().join('\n').toStdString();
    // One unit below the top of the range: adding 0.0001, which is one unit, reaches
    // 9223372036854775807 exactly and does not overflow. The values are set after compiling and
    // before the run that reads them.
    engine.SetVariable(QStringLiteral("Price"), Variant::FromCurrency(qint64(9223372036854775806)));
    // The largest UInt64 has the top bit set, so treating it as signed anywhere would turn it into
    // -1.
    engine.SetVariable(QStringLiteral("Big"),
                       Variant::FromUInt64(std::numeric_limits<quint64>::max()));
    engine.Execute();
    const Variant price = engine.GetVariable(QStringLiteral("Price"));
    // Reading the variable back must give a Currency again, not a Double or a text with the same
    // digits.
    EXPECT_EQ(price.Type(), TVarType::Currency);
    EXPECT_EQ(price.ToCurrency(), qint64(9223372036854775807));
    // GetVariable also finds a global that the script declared, so Copy is read without having
    // been added by the host.
    EXPECT_EQ(engine.GetVariable(QStringLiteral("Copy")).ToCurrency(), qint64(9223372036854775807));
    const Variant big = engine.GetVariable(QStringLiteral("Big"));
    // The unsigned type has to survive the subtraction in the script as well as the way back to
    // the host.
    EXPECT_TRUE(big.IsUInt64());
    // The text is compared because it shows every digit: as a signed number this would be -2, and
    // as a Double it would be rounded to 18446744073709551616.
    EXPECT_EQ(big.ToString(), "18446744073709551614");
}

} // namespace
