#include "ScriptTestSupport.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

struct TStopCase {
    const char* name;
    const char* script;
};

// Loops whose bodies hold no statement, and a long sleep: nothing but the loop itself and the
// wait can notice the request.
const TStopCase StopCases[] = {
    {"repeat_until_file_exists",
     "begin repeat until FileExists('/nonexistent/orvaneflow-stop-flag'); end."},
    {"while_true_empty_block", "begin while True do begin end; end."},
    {"for_empty_block", "var i, j: Integer; begin for j := 1 to 1000000 do for i := 1 to "
                        "2000000000 do begin end; end."},
    {"sleep", "begin Sleep(600000); end."},
};

class ScriptStop : public ::testing::TestWithParam<TStopCase> {};

TEST_P(ScriptStop, StopOnRunThread_EndsTheScript) {
    TPrintingEngine p;
    p.engine->SetScript(QString::fromUtf8(GetParam().script));
    ASSERT_TRUE(p.engine->Compile())
        << p.engine->MessageTexts().join(QLatin1Char('\n')).toStdString();
    QString runError;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            p.engine->Execute();
        } catch (const Exception& e) {
            runError = e.ClassName() + QStringLiteral(": ") + e.Message();
        }
    }));
    thread->start();
    QElapsedTimer started;
    started.start();
    while (!p.engine->IsRunning() && started.elapsed() < 10000)
        QThread::msleep(1);
    QThread::msleep(50); // well inside the loop
    ASSERT_FALSE(thread->isFinished());
    QElapsedTimer timer;
    timer.start();
    p.engine->Stop();
    const bool ended = thread->wait(10000);
    const qint64 ms = timer.elapsed();
    ASSERT_TRUE(ended) << "the script did not stop";
    EXPECT_EQ(runError, QStringLiteral("EAbort: Operation aborted"));
    // The time is reported, not asserted: a loaded machine may take longer.
    std::printf("[ stop    ] %s ended %lld ms after the request\n", GetParam().name,
                static_cast<long long>(ms));
    RecordProperty("stop_ms", static_cast<int>(ms));
}

INSTANTIATE_TEST_SUITE_P(Loops, ScriptStop, ::testing::ValuesIn(StopCases),
                         [](const ::testing::TestParamInfo<TStopCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
