// The script engine against Lua 5.4 on the same programs: integer additions in a loop,
// building a string in a loop, a recursive Fibonacci, Currency additions (Lua: the same
// fixed-point sum in integers scaled by 10,000) and filling and sorting a list of 100,000
// strings. Compiling is outside the timing.

#include "flow/script/FlowScript.h"
#include "platform/script/ScriptEngine.h"
#include "support/BenchMain.h"

#include <benchmark/benchmark.h>

#ifdef OF_HAVE_LUA
#include <lua.hpp>
#endif

namespace {

// Each Pascal script has a Lua twin with the same function name, argument and expected result.
// RunPascal and RunLua load a script once, then time repeated calls by name and compare every
// result, so a wrong answer is reported as an error. Two further benchmarks time the Pascal side
// alone: compiling a long script and creating a project's script object.
const char* const PascalAdd = R"(
function Sum(n: Integer): Int64;
var i: Integer; s: Int64;
begin
  s := 0;
  for i := 1 to n do
    s := s + i;
  Result := s;
end;
begin end.)";

// i mod 10 is a single digit, so each pass appends one character and the final length equals n.
const char* const PascalString = R"(
function Build(n: Integer): Integer;
var i: Integer; s: String;
begin
  s := '';
  for i := 1 to n do
    s := s + IntToStr(i mod 10);
  Result := Length(s);
end;
begin end.)";

// Plain double recursion, so the cost is nearly all calls: Fib(27) takes 635,621 of them.
const char* const PascalFib = R"(
function Fib(n: Integer): Integer;
begin
  if n < 2 then
    Result := n
  else
    Result := Fib(n - 1) + Fib(n - 2);
end;
begin end.)";

// Adding 0.01 n times and multiplying by 100 gives n back: 10,000,000 additions make 100,000.00,
// and the result is 10,000,000.
const char* const PascalCurrency = R"(
function CurSum(n: Integer): Int64;
var i: Integer; c: Currency;
begin
  c := 0;
  for i := 1 to n do
    c := c + 0.01;
  Result := Round(c * 100);
end;
begin end.)";

// 7919 shares no factor with 100,000, so the list holds each number from 0 to 99,999 once, in
// scattered order. The largest product, 791,900,000, still fits in 32 bits. Only the count is
// returned, so the sorted order itself is not checked.
const char* const PascalSort = R"(
function FillSort(n: Integer): Integer;
var i: Integer; L: TStringList;
begin
  L := TStringList.Create;
  try
    for i := 1 to n do
      L.Add(IntToStr((i * 7919) mod n));
    L.Sort;
    Result := L.Count;
  finally
    L.Free;
  end;
end;
begin end.)";

const char* const LuaAdd = R"(
function Sum(n)
  local s = 0
  for i = 1, n do s = s + i end
  return s
end)";

// Lua's idiom for building a string piece by piece: a table joined at the end
// (repeated ".." would copy the whole string each time).
const char* const LuaString = R"(
function Build(n)
  local t = {}
  for i = 1, n do t[#t + 1] = tostring(i % 10) end
  return #table.concat(t)
end)";

const char* const LuaFib = R"(
function Fib(n)
  if n < 2 then return n end
  return Fib(n - 1) + Fib(n - 2)
end)";

// 0.01 scaled by 10,000 is 100, so the sum is 100 * n and dividing by 100 gives n. The floor
// division keeps the value an integer, where a single slash would give a float.
const char* const LuaCurrency = R"(
function CurSum(n)
  local c = 0
  for i = 1, n do c = c + 100 end
  return c // 100
end)";

const char* const LuaSort = R"(
function FillSort(n)
  local t = {}
  for i = 1, n do t[#t + 1] = tostring((i * 7919) % n) end
  table.sort(t)
  return #t
end)";

void RunPascal(benchmark::State& state, const char* script, const char* fn, int arg,
               qint64 expected) {
    TScriptEngine engine;
    engine.SetScript(QString::fromUtf8(script));
    if (!engine.Compile()) {
        state.SkipWithError(engine.MessageTexts().join(QLatin1Char('\n')).toUtf8().constData());
        return;
    }
    // Runs the script's main block, which is empty in these programs, once before the timed calls.
    engine.Execute();
    for (auto _ : state) {
        const Variant r = engine.CallProcedure(QString::fromLatin1(fn), {Variant(arg)});
        if (r.ToInt64() != expected)
            state.SkipWithError("wrong result");
    }
}

#ifdef OF_HAVE_LUA
void RunLua(benchmark::State& state, const char* script, const char* fn, int arg, qint64 expected) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, script) != LUA_OK) {
        // The message belongs to the Lua state, so it must be handed over before lua_close frees
        // it.
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        // The function goes on the stack before its argument; lua_call removes both and leaves one
        // result. The pop after the check keeps the stack level, which would otherwise grow by one
        // value per pass.
        lua_getglobal(L, fn);
        lua_pushinteger(L, arg);
        lua_call(L, 1, 1);
        if (lua_tointeger(L, -1) != expected)
            state.SkipWithError("wrong result");
        lua_pop(L, 1);
    }
    lua_close(L);
}
#endif

constexpr int AddCount = 10000000;
// The cast comes before the multiplication because the product exceeds 32 bits; the sum is
// 50,000,005,000,000.
constexpr qint64 AddSum = qint64(AddCount) * (AddCount + 1) / 2;
constexpr int StringCount = 1000000;
constexpr int FibArg = 27;
// The 27th Fibonacci number, so it has to change together with FibArg.
constexpr qint64 FibValue = 196418;
constexpr int CurrencyCount = 10000000;
constexpr int SortCount = 100000;

void Pascal_IntegerAdditions(benchmark::State& s) {
    RunPascal(s, PascalAdd, "Sum", AddCount, AddSum);
}
void Pascal_StringBuilding(benchmark::State& s) {
    // The count serves as both argument and expected result, as in the currency and sort
    // benchmarks.
    RunPascal(s, PascalString, "Build", StringCount, StringCount);
}
void Pascal_Fibonacci27(benchmark::State& s) {
    RunPascal(s, PascalFib, "Fib", FibArg, FibValue);
}
void Pascal_CurrencyAdditions(benchmark::State& s) {
    RunPascal(s, PascalCurrency, "CurSum", CurrencyCount, CurrencyCount);
}
void Pascal_StringListFillSort(benchmark::State& s) {
    RunPascal(s, PascalSort, "FillSort", SortCount, SortCount);
}
BENCHMARK(Pascal_IntegerAdditions)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_CurrencyAdditions)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_StringListFillSort)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_StringBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_Fibonacci27)->Unit(benchmark::kMillisecond);

// Compiling a script of 50,000 lines: 1,000 small routines and calls to them.
void Pascal_Compile50000Lines(benchmark::State& state) {
    QString script = QStringLiteral("var Total: Integer;\n");
    for (int k = 0; k < 1000; ++k)
        script += QStringLiteral(
                      "procedure P%1(a: Integer);\nvar x: Integer;\nbegin\n  x := a * 2;\n"
                      "  if x > 10 then\n    Total := Total + x\n  else\n    Total := Total - 1;\n"
                      "end;\n")
                      .arg(k);
    script += QStringLiteral("begin\n");
    for (int k = script.count(QLatin1Char('\n')); k < 50000; ++k)
        script += QStringLiteral("  P%1(%2);\n").arg(k % 1000).arg(k % 13);
    script += QStringLiteral("end.\n");
    TScriptEngine engine;
    for (auto _ : state) {
        engine.SetScript(script);
        if (!engine.Compile())
            state.SkipWithError("does not compile");
    }
}
BENCHMARK(Pascal_Compile50000Lines)->Unit(benchmark::kMillisecond);

// What every project pays once for its script object: the engine with the standard library
// and the flow declarations.
void Pascal_NewProjectScript(benchmark::State& state) {
    // Made outside the loop, so only building and destroying the temporary script object and one
    // class lookup are timed.
    TFlowProject project;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TFlowProjectScript(&project).Engine().FindClass(QStringLiteral("TFlowProject")));
}
BENCHMARK(Pascal_NewProjectScript)->Unit(benchmark::kMicrosecond);

#ifdef OF_HAVE_LUA
// The Lua side uses the same constants as the Pascal side, so changing a count keeps both
// workloads equal. Without OF_HAVE_LUA only the Pascal benchmarks are built.
void Lua_IntegerAdditions(benchmark::State& s) {
    RunLua(s, LuaAdd, "Sum", AddCount, AddSum);
}
void Lua_StringBuilding(benchmark::State& s) {
    RunLua(s, LuaString, "Build", StringCount, StringCount);
}
void Lua_Fibonacci27(benchmark::State& s) {
    RunLua(s, LuaFib, "Fib", FibArg, FibValue);
}
void Lua_CurrencyAdditions(benchmark::State& s) {
    RunLua(s, LuaCurrency, "CurSum", CurrencyCount, CurrencyCount);
}
void Lua_StringListFillSort(benchmark::State& s) {
    RunLua(s, LuaSort, "FillSort", SortCount, SortCount);
}
BENCHMARK(Lua_IntegerAdditions)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_CurrencyAdditions)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_StringListFillSort)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_StringBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Fibonacci27)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
