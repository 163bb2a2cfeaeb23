#pragma once

// A translator for tests: answers from a table keyed by the English text, records what it was
// asked, and is made global for one test.

#include "core/qzCRC32.h"
#include "core/qzTranslate.h"

#include <QHash>
#include <QStringList>
#include <gtest/gtest.h>

// Answers from a table keyed by the English text and counts what it was asked.
class TTableEngine : public TqzTranslateEngine {
public:
    QHash<QString, QString> table;
    QStringList asked;
    void Translate(qint32 id, const QString& def, QString& result) override {
        EXPECT_EQ(id, TextCRC32(def));
        asked.append(def);
        result = table.value(def, def);
    }
};

// A translator made global for one test; the global reference is cleared at the end.
struct TGlobal {
    TqzTranslate translator;
    TTableEngine engine;
    TGlobal() {
        translator.SetTranslateEngine(&engine);
        translator.SetState(tsTranslate);
        translator.SetIsGlobal(true);
    }
};
