// The designer program under a real X server: it starts with a project, runs it in the
// debugger on Ctrl+F9 and stops at the breakpoint. Pictures of the screen are taken on the way
// (kept in $ORVANEFLOW_SCREENSHOT_DIR when that is set; the README shows them).

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

const char ProjectText[] =
    "object TFlowProject\r\n  DisplayName = 'Backup'\r\n  Variables = <\r\n    item\r\n"
    "      VariableName = 'Target'\r\n      DefaultValue = '/srv/backup'\r\n    end>\r\n"
    "  Watches.Strings = (\r\n    'Target')\r\n  History = False\r\n  WriteLog = False\r\n"
    "  UseScript = False\r\n"
    "  object TGroupAction\r\n    Enabled = True\r\n    DisplayName = 'Prepare'\r\n"
    "    Description = 'make room'\r\n    Expanded = True\r\n    BreakPoint = False\r\n"
    "    object TSleepAction\r\n      Enabled = True\r\n      DisplayName = 'Wait a moment'\r\n"
    "      BreakPoint = False\r\n      Interval = 10\r\n    end\r\n"
    "    object TSleepAction\r\n      Enabled = True\r\n      DisplayName = 'Check space'\r\n"
    "      BreakPoint = True\r\n      Interval = 10\r\n    end\r\n  end\r\n"
    "  object TSleepAction\r\n    Enabled = False\r\n    DisplayName = 'Copy files'\r\n"
    "    BreakPoint = False\r\n    Interval = 10\r\n  end\r\nend\r\n";

bool RunTool(const QString& program, const QStringList& args, const QString& display) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    return p.waitForFinished(20000) && p.exitCode() == 0;
}

// A picture of the whole screen; true when it shows more than one colour.
bool Snap(const QString& display, const QString& file) {
    if (!RunTool("import", {"-window", "root", file}, display))
        return false;
    const QImage image(file);
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

TEST(DesignerProgram, UnderX_OpensAProjectAndPausesAtItsBreakpoint) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty() ||
        QStandardPaths::findExecutable("import").isEmpty())
        FAIL() << "xdotool and import are needed (xdotool, imagemagick)";
    QProcess server;
    const QString display = StartXvfb(server, "1000x700x24");
    ASSERT_FALSE(display.isEmpty());
    const QString dir = NewTestFolder("designer-x");
    const QString project = dir + "/backup.ovproj";
    {
        QFile f(project);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ProjectText);
    }
    QProcess designer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    designer.setProcessEnvironment(env);
    designer.start(BinDir() + "/OrvaneFlow", {project});
    ASSERT_TRUE(designer.waitForStarted(10000));
    // The window shows its title once it is up.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return RunTool("xdotool", {"search", "--name", "OrvaneFlow - backup.ovproj"}, display);
        },
        20000));
    QThread::msleep(500);
    EXPECT_TRUE(Snap(display, dir + "/designer-open.png"));

    RunTool("xdotool", {"search", "--name", "OrvaneFlow - backup.ovproj", "windowfocus", "--sync"},
            display);
    ASSERT_TRUE(RunTool("xdotool", {"key", "ctrl+F9"}, display));
    QThread::msleep(1500);
    EXPECT_TRUE(Snap(display, dir + "/designer-paused.png"));
    EXPECT_EQ(designer.state(), QProcess::Running);
    // Paused: the tree shows the current-action mark and the messages their running header.
    EXPECT_NE(QImage(dir + "/designer-open.png"), QImage(dir + "/designer-paused.png"));

    const QString keep = qEnvironmentVariable("ORVANEFLOW_SCREENSHOT_DIR");
    if (!keep.isEmpty())
        for (const char* name : {"designer-open.png", "designer-paused.png"}) {
            QFile::remove(keep + '/' + name);
            QFile::copy(dir + '/' + name, keep + '/' + name);
        }
    designer.kill();
    designer.waitForFinished(5000);
    server.kill();
    server.waitForFinished(5000);
}
