#pragma once

// Routines the compiler builds itself because their parameters are not of one type
// (Inc on any ordinal, Length of a string or an array, High of a type...).

enum TMagic : int {
    mgInc = 1,
    mgDec,
    mgSetLength,
    mgInclude,
    mgExclude,
    mgBreak,
    mgContinue,
    mgExit,
    mgFreeAndNil,
    mgWrite,
    mgWriteLn,
    mgHalt,
    mgStr,
    mgVal,
    // functions from here
    mgOrd,
    mgChr,
    mgSucc,
    mgPred,
    mgHigh,
    mgLow,
    mgLength,
    mgAssigned,
    mgAbs,
    mgSqr,
    mgOdd,
    mgMax,
    mgMin,
    mgSizeOf,
    mgConcat,
};

inline bool IsStatementMagic(int m) {
    return m < mgOrd;
}

struct TMagicName {
    const char* name;
    TMagic magic;
};

inline constexpr TMagicName MagicNames[] = {
    {"Inc", mgInc},           {"Dec", mgDec},           {"SetLength", mgSetLength},
    {"Include", mgInclude},   {"Exclude", mgExclude},   {"Break", mgBreak},
    {"Continue", mgContinue}, {"Exit", mgExit},         {"FreeAndNil", mgFreeAndNil},
    {"Ord", mgOrd},           {"Chr", mgChr},           {"Succ", mgSucc},
    {"Pred", mgPred},         {"High", mgHigh},         {"Low", mgLow},
    {"Length", mgLength},     {"Assigned", mgAssigned}, {"Abs", mgAbs},
    {"Sqr", mgSqr},           {"Odd", mgOdd},           {"Max", mgMax},
    {"Min", mgMin},           {"Write", mgWrite},       {"WriteLn", mgWriteLn},
    {"Halt", mgHalt},         {"Str", mgStr},           {"Val", mgVal},
    {"SizeOf", mgSizeOf},     {"Concat", mgConcat},
};
