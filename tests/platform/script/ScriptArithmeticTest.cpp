#include "ScriptTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TDelphiCase {
    const char* name;
    const char* script;
    const char* expected; // what Delphi prints (or its compiler error, in this engine's words)
};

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

class ScriptDelphi : public ::testing::TestWithParam<TDelphiCase> {};

TEST_P(ScriptDelphi, GivesDelphisResult) {
    TPrintingEngine p;
    EXPECT_EQ(p.Run(QString::fromUtf8(GetParam().script)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptDelphi, ::testing::ValuesIn(DelphiCases),
                         [](const ::testing::TestParamInfo<TDelphiCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
