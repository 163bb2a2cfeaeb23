// Common main of every test program: pins what varies between machines (locale, time zone,
// settings folders, platform) before anything reads it, then runs the tests inside a
// QApplication so that widgets, queued calls and run threads behave as in the programs.
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

static std::unique_ptr<QTemporaryDir> g_scratch;

QString TestScratchDir() {
    return g_scratch->path();
}

int main(int argc, char** argv) {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8().constData(), 0);
    g_scratch = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/orvaneflow-test-XXXXXX");
    const QByteArray base = g_scratch->path().toUtf8();
    QDir().mkpath(g_scratch->path() + "/user");
    QDir().mkpath(g_scratch->path() + "/common");
    setenv("ORVANEFLOW_USER_APPDATA", (base + "/user").constData(), 1);
    setenv("ORVANEFLOW_COMMON_APPDATA", (base + "/common").constData(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/user").constData(), 1);
    setenv("XDG_DATA_HOME", (base + "/common").constData(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int rc = RUN_ALL_TESTS();
    g_scratch.reset();
    return rc;
}
