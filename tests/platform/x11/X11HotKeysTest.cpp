// Hot keys on a throw-away Xvfb: the text's value, a press sent with XTEST reaching the grab,
// and a combination that another program holds.

#include "platform/x11/X11HotKeys.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

TEST(X11HotKeys, TextsGiveEqualValuesForTheSameCombinationAndZeroForNoHotKey) {
    EXPECT_NE(HotKeyValueOfText(QStringLiteral("Ctrl+Alt+H")), 0u);
    EXPECT_EQ(HotKeyValueOfText(QStringLiteral("Ctrl+Alt+H")),
              HotKeyValueOfText(QStringLiteral("alt + ctrl + h")));
    EXPECT_NE(HotKeyValueOfText(QStringLiteral("Ctrl+Alt+H")),
              HotKeyValueOfText(QStringLiteral("Ctrl+Shift+H")));
    EXPECT_NE(HotKeyValueOfText(QStringLiteral("Win+F5")), HotKeyValueOfText(QStringLiteral("F5")));
    EXPECT_NE(HotKeyValueOfText(QStringLiteral("Alt+1")), HotKeyValueOfText(QStringLiteral("1")));
    for (const char* bad : {"", "Ctrl+", "Hyper+H", "Ctrl+NoSuchKey", "+", "Ctrl+Alt", "Ctrl++S",
                            "S+Ctrl", "Ctrl+SS"})
        EXPECT_EQ(HotKeyValueOfText(QString::fromLatin1(bad)), 0u) << bad;
}

TEST(X11HotKeys, PressReachesTheGrabAndATakenCombinationCannotBeRegistered) {
    QProcess server;
    const QString display = StartXvfb(server);
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start (tools/install-deps.sh installs it)";
    const QByteArray oldDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", display.toLatin1());
    {
        TX11HotKeys keys;
        QList<quint32> pressed;
        QObject::connect(&keys, &TX11HotKeys::Pressed, [&pressed](quint32 v) { pressed << v; });
        const quint32 value = HotKeyValueOfText(QStringLiteral("Ctrl+Alt+H"));
        ASSERT_TRUE(keys.Register(value));

        TX11HotKeys other; // another connection: to the X server, another program
        EXPECT_FALSE(other.Register(value));
        EXPECT_TRUE(other.Register(HotKeyValueOfText(QStringLiteral("Ctrl+Alt+J"))));

        // xdotool presses with XTEST, as a keyboard would; CapsLock on changes nothing.
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("ctrl+alt+k"),
                           QStringLiteral("Caps_Lock"), QStringLiteral("ctrl+alt+h"),
                           QStringLiteral("Caps_Lock")});
        EXPECT_TRUE(WaitUntil([&pressed] { return !pressed.isEmpty(); }, 5000));
        EXPECT_EQ(pressed, QList<quint32>{value});

        keys.Unregister(value);
        EXPECT_TRUE(other.Register(value));
    }
    if (oldDisplay.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", oldDisplay);
    server.kill();
    server.waitForFinished(5000);
}
