// The format settings a script changes belong to its engine: other engines, on other threads
// or after it on the same one, and the host keep their own.

#include "ScriptTestSupport.h"

#include "core/qzFormat.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Runs a script on a fresh compile of the engine; answers its output lines joined with '|',
// or "halt N".
QString RunOn(TScriptEngine& engine, const QString& script) {
    TOutputLines output;
    output.Attach(engine);
    engine.SetScript(script);
    if (!engine.Compile())
        return QStringLiteral("compile: ") + engine.MessageTexts().join(QLatin1Char('|'));
    try {
        engine.Execute();
    } catch (const EScriptHalt& h) {
        return QStringLiteral("halt %1").arg(h.Code());
    }
    return output.lines.join(QLatin1Char('|'));
}

TEST(ScriptFormatSettings, ChangesStayWithTheEngine) {
    const QChar processSeparator = FormatSettings().DecimalSeparator;
    ASSERT_EQ(processSeparator, QLatin1Char('.'));
    TScriptEngine changed, other;
    EXPECT_EQ(RunOn(changed, QStringLiteral("begin DecimalSeparator := ','; "
                                            "WriteLn(FloatToStr(1.5)) end."))
                  .toStdString(),
              "1,5");
    EXPECT_EQ(FormatSettings().DecimalSeparator, processSeparator);
    EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(RunOn(other, QStringLiteral("begin WriteLn(FloatToStr(1.5), DecimalSeparator) end."))
                  .toStdString(),
              "1.5.");
    // The engine keeps what its scripts set, as the class library's globals last.
    EXPECT_EQ(RunOn(changed, QStringLiteral("begin WriteLn(FloatToStr(2.5)) end.")).toStdString(),
              "2,5");
}

TEST(ScriptFormatSettings, EnginesOnTwoThreadsKeepTheirOwn) {
    const QString loop =
        QStringLiteral("var i: Integer; begin %1 for i := 1 to 3000 do begin"
                       " if FloatToStr(0.5) <> '0%2' then Halt(1);"
                       " if DateToStr(EncodeDate(2024, 3, 9)) <> '%3' then Halt(2) end;"
                       " WriteLn('done') end.");
    const QString commaScript =
        loop.arg(QStringLiteral("DecimalSeparator := ','; ShortDateFormat := 'dd/mm/yyyy';"
                                " DateSeparator := '/';"),
                 QStringLiteral(",5"), QStringLiteral("09/03/2024"));
    const QString plainScript =
        loop.arg(QString(), QStringLiteral(".5"), DateToStr(EncodeDate(2024, 3, 9)));
    QString commaResult, plainResult;
    std::thread a([&] {
        TScriptEngine engine;
        commaResult = RunOn(engine, commaScript);
    });
    std::thread b([&] {
        TScriptEngine engine;
        plainResult = RunOn(engine, plainScript);
    });
    a.join();
    b.join();
    EXPECT_EQ(commaResult.toStdString(), "done");
    EXPECT_EQ(plainResult.toStdString(), "done");
    EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char('.'));
}

} // namespace
