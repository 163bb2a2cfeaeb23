// The libFuzzer entry of one target; tools/fuzz.sh builds one program per target, naming it
// with OF_FUZZ_TARGET.
#include "FuzzEntries.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
const TFuzzTarget* g_target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    // The application object lives as long as the process; no event loop runs. Drawing text
    // needs the font database, which only a GUI application has (off screen here, as in the
    // tests that replay the findings).
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new QGuiApplication(*argc, *argv);
    FuzzSetUp();
    g_target = FindFuzzTarget(QStringLiteral(OF_FUZZ_TARGET));
    if (!g_target) {
        std::fprintf(stderr, "No fuzz target named %s\n", OF_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_target->entry(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
