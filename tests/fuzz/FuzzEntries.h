#pragma once

// The fuzz targets' entry functions. Each feeds one input of outside data through a reader
// of the system and returns when the reader accepted it or refused it with one of the
// system's own errors; anything else (a crash, a sanitizer report, a foreign exception)
// is a fault. The fuzzers (tools/fuzz.sh) and the replay test call the same functions.

#include <QByteArray>
#include <QString>

#include <vector>

struct TFuzzResult {
    bool refused = false; // the reader raised one of the system's exceptions
    QString error;        // its class and message
};

using TFuzzEntry = TFuzzResult (*)(const QByteArray& data);

struct TFuzzTarget {
    const char* name; // the folder below tests/fixtures/fuzz and the name tools/fuzz.sh takes
    TFuzzEntry entry;
};

const std::vector<TFuzzTarget>& FuzzTargets();
const TFuzzTarget* FindFuzzTarget(const QString& name);

// Once per process, before the first entry: registers the classes project files name and
// makes the scratch folder the file readers work in.
void FuzzSetUp();
