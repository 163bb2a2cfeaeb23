#pragma once

#include "platform/script/ScriptEngine.h"

#include <QStringList>

#include <memory>

// An engine with a Print routine whose lines the test reads back.
// Collects what a script writes with Write and WriteLn, one entry a finished line.
struct TOutputLines {
    QStringList lines;
    QString pending;
    void Attach(TScriptEngine& engine) {
        engine.SetOutput([this](const QString& part, bool endLine) {
            pending += part;
            if (endLine) {
                lines << pending;
                pending.clear();
            }
        });
    }
};

struct TPrintingEngine {
    std::unique_ptr<TScriptEngine> engine = std::make_unique<TScriptEngine>();
    QStringList lines;

    TPrintingEngine() {
        engine->AddFunction(QStringLiteral("procedure Print(const S: String)"),
                            [this](TScriptCall& c) { lines << c.Str(0); });
    }
    // Compiles and runs; answers the printed lines, or "compile: <message>" or
    // "run: <class>: <message>".
    QString Run(const QString& script) {
        lines.clear();
        engine->SetScript(script);
        if (!engine->Compile())
            return QStringLiteral("compile: ") + engine->MessageTexts().join(QLatin1Char('|'));
        try {
            engine->Execute();
        } catch (const Exception& e) {
            lines << QStringLiteral("run: %1: %2").arg(e.ClassName(), e.Message());
        }
        return lines.join(QLatin1Char('\n'));
    }
};
