// The capture action on a throw-away X server (Xvfb) and the acquire action on SANE's test
// back-end, each compared with an outside program reading the same source: ImageMagick's
// import for the screen, SANE's scanimage for the scanner.

#include "../../../flow/actions/ActionTestSupport.h"
#include "PictureTestSupport.h"
#include "actions/data/pictures/ActionAquireImage.h"
#include "actions/data/pictures/ActionCaptureImage.h"
#include "actions/data/DataActions.h"
#include "platform/scanner/SaneScanner.h"

#include <QThread>

namespace {

// Runs a program to its end; its standard output.
QByteArray Output(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

// The "action executed" lines of a run, without the action's name in front.
QStringList Executed(const TFlowProject& project) {
    QStringList lines;
    for (const TFlowMessage& m : project.Messages())
        if (m.Type == mtActionExecuted)
            lines << m.Text.mid(m.Text.indexOf(QLatin1String(": ")) + 2);
    return lines;
}

class CaptureImage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new QProcess();
        s_display = StartXvfb(*s_server, QStringLiteral("320x240x24"));
    }
    static void TearDownTestSuite() {
        s_server->kill();
        s_server->waitForFinished(5000);
        delete s_server;
    }
    void SetUp() override {
        ASSERT_FALSE(s_display.isEmpty())
            << "Xvfb did not start (tools/install-deps.sh installs it)";
        RegisterDataActions();
        m_oldDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", s_display.toLatin1());
        m_dir = NewPictureFolder();
        // A backdrop of solid blocks: a red, a green, a blue and a white quarter and a lime
        // rectangle at (40, 30) of 60 x 50.
        QImage backdrop(320, 240, QImage::Format_RGB32);
        const QRgb quarters[] = {qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(0, 0, 255),
                                 qRgb(255, 255, 255)};
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                backdrop.setPixel(x, y, quarters[(x >= 160) + 2 * (y >= 120)]);
        for (int y = 30; y < 80; ++y)
            for (int x = 40; x < 100; ++x)
                backdrop.setPixel(x, y, qRgb(0, 255, 0));
        m_backdrop = backdrop;
        SaveWithQt(backdrop, m_dir + "backdrop.png");
        // Shown in a window that covers the screen (there is no window manager to move it),
        // until its pixels are on the screen.
        m_viewer.start("display",
                       {"-borderwidth", "0", "-geometry", "+0+0", m_dir + "backdrop.png"});
        ASSERT_TRUE(m_viewer.waitForStarted());
        Output("xdotool", {"search", "--sync", "--onlyvisible", "--name", "backdrop.png"});
        ASSERT_TRUE(WaitUntil(
            [] {
                const QImage probe = QImage::fromData(
                    Output("import", {"-window", "root", "-crop", "1x1+50+40", "png:-"}), "png");
                return !probe.isNull() && probe.pixel(0, 0) == qRgb(0, 255, 0);
            },
            10000));
    }
    void TearDown() override {
        m_viewer.kill();
        m_viewer.waitForFinished(5000);
        if (m_oldDisplay.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", m_oldDisplay);
    }
    QString Run() {
        const TRunResult result = RunProject(m_project);
        return result == rrSuccess ? QString() : ErrorMessage(m_project);
    }
    TCaptureImageAction* AddCapture(const QString& destination, TCaptureMode mode) {
        return Add<TCaptureImageAction>(&m_project, "Capture", [&](TCaptureImageAction* a) {
            a->SetDestination(destination);
            a->SetCaptureMode(mode);
        });
    }

    static QProcess* s_server;
    static QString s_display;
    QByteArray m_oldDisplay;
    QString m_dir;
    QImage m_backdrop;
    QProcess m_viewer;
    TFlowProject m_project;
};

QProcess* CaptureImage::s_server = nullptr;
QString CaptureImage::s_display;

TEST_F(CaptureImage, Screen_EqualsWhatImportSees) {
    AddCapture(m_dir + "shot.png", cmScreen);
    ASSERT_EQ(Run(), QString());
    const QImage shot(m_dir + "shot.png");
    EXPECT_EQ(shot.size(), QSize(320, 240));
    EXPECT_TRUE(SamePixels(shot, m_backdrop));
    const QImage imported = QImage::fromData(Output("import", {"-window", "root", "png:-"}), "png");
    EXPECT_TRUE(SamePixels(shot, imported));
    EXPECT_EQ(Executed(m_project), QStringList{m_dir + "shot.png image captured."});
}

// An area, in each format the extension chooses; the part outside the screen is black.
TEST_F(CaptureImage, Area_InEachFormat) {
    const struct {
        const char* Name;
        const char* Format;
    } kinds[] = {{"a.BMP", "bmp"}, {"a.png", "png"}, {"a.tif", "tiff"}, {"a.Jpg", "jpeg"}};
    for (const auto& k : kinds) {
        TFlowProject project;
        Add<TCaptureImageAction>(&project, "Capture", [&](TCaptureImageAction* a) {
            a->SetDestination(m_dir + k.Name);
            a->SetCaptureMode(cmArea);
            a->SetCaptureX(40);
            a->SetCaptureY(30);
            a->SetCaptureW(60);
            a->SetCaptureH(50);
        });
        ASSERT_EQ(RunProject(project), rrSuccess) << k.Name << ErrorMessage(project).toStdString();
        const QImage shot(m_dir + k.Name, k.Format);
        ASSERT_EQ(shot.size(), QSize(60, 50)) << k.Name;
        if (QByteArray(k.Format) == "jpeg") {
            EXPECT_LE(std::abs(qGreen(shot.pixel(30, 25)) - 255), 4);
            continue;
        }
        EXPECT_TRUE(SamePixels(shot, Solid(60, 50, qRgb(0, 255, 0)))) << k.Name;
    }

    auto* edge = AddCapture(m_dir + "edge.png", cmArea);
    edge->SetCaptureX(300);
    edge->SetCaptureY(220);
    edge->SetCaptureW(40);
    edge->SetCaptureH(30);
    ASSERT_EQ(Run(), QString());
    const QImage shot(m_dir + "edge.png");
    ASSERT_EQ(shot.size(), QSize(40, 30));
    EXPECT_EQ(shot.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(19, 19), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(20, 0), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(0, 20), qRgb(0, 0, 0));
}

// The window with the focus is taken with its rectangle; its handle is logged.
TEST_F(CaptureImage, ActiveWindow_TakesTheFocusedWindow) {
    SaveWithQt(Solid(50, 40, qRgb(255, 165, 0)), m_dir + "orange.png");
    QProcess viewer;
    viewer.start("display", {"-geometry", "+10+20", m_dir + "orange.png"});
    ASSERT_TRUE(viewer.waitForStarted());
    const QString window =
        QString::fromUtf8(Output("xdotool", {"search", "--sync", "--name", "orange.png"}))
            .section('\n', 0, 0);
    ASSERT_FALSE(window.isEmpty());
    QProcess::execute("xdotool", {"windowfocus", "--sync", window});

    AddCapture(m_dir + "window.png", cmActiveWindow);
    const QString result = Run();
    viewer.kill();
    viewer.waitForFinished(5000);
    ASSERT_EQ(result, QString());
    // The outer rectangle: the picture inside the window's border, as wide on every side.
    const QImage shot(m_dir + "window.png");
    const int border = (shot.width() - 50) / 2;
    ASSERT_GE(border, 0);
    EXPECT_EQ(shot.height(), 40 + 2 * border);
    EXPECT_TRUE(SamePixels(shot.copy(border, border, 50, 40), Solid(50, 40, qRgb(255, 165, 0))));
    EXPECT_EQ(Executed(m_project),
              (QStringList{window + ".", m_dir + "window.png image captured."}));
}

TEST_F(CaptureImage, OtherExtensionsOrNoWindow_Fail) {
    auto* capture = AddCapture(m_dir + "shot.jpeg", cmScreen);
    EXPECT_EQ(Run(), "Unknown format (.jpeg).");
    capture->SetDestination(m_dir + "shot");
    EXPECT_EQ(Run(), "Unknown format ().");
    capture->SetDestination(m_dir + "shot.tiff");
    EXPECT_EQ(Run(), "Unknown format (.tiff).");
    EXPECT_EQ(Names(m_dir), QStringList{"backdrop.png"});
    // Nothing has the focus on a bare X server.
    capture->SetDestination(m_dir + "shot.png");
    capture->SetCaptureMode(cmActiveWindow);
    EXPECT_EQ(Run(), "No window is active.");
}

TEST(CaptureImageStore, AreaIsStoredOnlyInAreaMode) {
    TCaptureImageAction capture;
    capture.SetCaptureX(5);
    EXPECT_EQ(capture.IsStored("CaptureX"), TComponent::TStoredRule::No);
    capture.SetCaptureMode(cmArea);
    EXPECT_EQ(capture.IsStored("CaptureX"), TComponent::TStoredRule::Yes);
    EXPECT_EQ(capture.IsStored("Destination"), TComponent::TStoredRule::Default);
    EXPECT_TRUE(capture.GetDescription().endsWith("\r\n\r\nCapture image and save to "));
}

// ---- Acquire ----

// SANE reads its back-ends from a folder of the tests' own: only "test", with a small picture
// of colour patterns. SANE takes the folder once per process, so every test shares it.
QString SaneConfig() {
    static const QString dir = [] {
        const QString path = TestScratchDir() + "/sane";
        QDir().mkpath(path);
        qputenv("SANE_CONFIG_DIR", path.toUtf8());
        return path;
    }();
    return dir;
}

class AquireImage : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDataActions();
        m_dir = NewPictureFolder();
        WriteFileBytes(SaneConfig() + "/dll.conf", "test\n");
        WriteFileBytes(SaneConfig() + "/test.conf",
                       "number_of_devices 2\nresolution 25.0\ntest-picture \"Color pattern\"\n"
                       "tl_x 0.0\ntl_y 0.0\nbr_x 40.0\nbr_y 30.0\n");
        TSaneScanner::Instance().Restart();
    }
    void TearDown() override {
        WriteFileBytes(SaneConfig() + "/dll.conf", "test\n");
        TSaneScanner::Instance().Restart();
    }
    QString Run() {
        const TRunResult result = RunProject(m_project);
        return result == rrSuccess ? QString() : ErrorMessage(m_project);
    }
    TAquireImageAction* AddAquire(const QString& source, const QString& destination,
                                  TImageFormat format) {
        return Add<TAquireImageAction>(&m_project, "Aquire", [&](TAquireImageAction* a) {
            a->SetSource(source);
            a->SetDestination(destination);
            a->SetRequestedImageFormat(format);
        });
    }
    // What SANE's own front end scans from the same source with the same mode.
    QImage ScanImage(const QStringList& options) {
        return QImage::fromData(
            Output("scanimage", QStringList{"-d", "test:0", "--format=pnm"} + options));
    }

    QString m_dir;
    TFlowProject m_project;
};

TEST_F(AquireImage, ListsTheTestSources) {
    EXPECT_EQ(TSaneScanner::Instance().SourceNames(), (QStringList{"test:0", "test:1"}));
}

// The picture equals scanimage's in colour, grey and black and white; the resolution is kept.
TEST_F(AquireImage, ScansAsScanimageDoes) {
    const struct {
        TImageFormat Format;
        QStringList Options;
        int Depth;
    } cases[] = {{ifTrueColor, {"--mode", "Color", "--depth", "8"}, 32},
                 {ifGray256, {"--mode", "Gray", "--depth", "8"}, 8},
                 {ifBlackWhite, {"--mode", "Gray", "--depth", "1"}, 1}};
    for (const auto& c : cases) {
        TFlowProject project;
        Add<TAquireImageAction>(&project, "Aquire", [&](TAquireImageAction* a) {
            a->SetSource("test:0");
            a->SetDestination(m_dir + "scan.png");
            a->SetRequestedImageFormat(c.Format);
        });
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        const QImage scan(m_dir + "scan.png");
        const QImage reference = ScanImage(c.Options);
        ASSERT_FALSE(reference.isNull());
        EXPECT_EQ(scan.size(), QSize(39, 29)); // 40 x 30 mm at 25 dpi, as the back-end rounds
        EXPECT_EQ(scan.depth(), c.Depth) << int(c.Format);
        EXPECT_TRUE(SamePixels(scan, reference)) << int(c.Format);
        EXPECT_EQ(qRound(scan.dotsPerMeterX() * 0.0254), 25);
        EXPECT_EQ(Executed(project), QStringList{m_dir + "scan.png image aquired."});
    }
}

// Sixteen greys or colours come as a palette of that many.
TEST_F(AquireImage, SixteenGreysOrColours) {
    auto* aquire = AddAquire("test:0", m_dir + "scan.bmp", ifGray16);
    ASSERT_EQ(Run(), QString());
    QImage scan(m_dir + "scan.bmp", "bmp");
    for (int y = 0; y < scan.height(); ++y)
        for (int x = 0; x < scan.width(); ++x)
            ASSERT_EQ(qRed(scan.pixel(x, y)) % 17, 0) << x << "," << y;
    aquire->SetRequestedImageFormat(ifColor16);
    ASSERT_EQ(Run(), QString());
    scan = QImage(m_dir + "scan.bmp", "bmp");
    QSet<QRgb> colours;
    for (int y = 0; y < scan.height(); ++y)
        for (int x = 0; x < scan.width(); ++x)
            colours.insert(scan.pixel(x, y));
    EXPECT_LE(colours.size(), 16);
    EXPECT_GT(colours.size(), 2);
}

// A name that is not in the list keeps the source chosen before; nothing but the picture is
// left behind, in the destination folder or the temporary one.
TEST_F(AquireImage, UnknownSourceKeepsTheLastAndNoFileIsLeft) {
    EXPECT_EQ(TSaneScanner::Instance().SelectSource("test:1"), "test:1");
    EXPECT_EQ(TSaneScanner::Instance().SelectSource("no such scanner"), "test:1");

    const QString temp = m_dir + "tmp";
    QDir().mkpath(temp);
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.toUtf8());
    QDir().mkpath(m_dir + "out");
    AddAquire("no such scanner", m_dir + "out/scan.tif", ifTrueColor);
    const QString result = Run();
    qputenv("TMPDIR", oldTemp);
    ASSERT_EQ(result, QString());
    EXPECT_EQ(Names(m_dir + "out"), QStringList{"scan.tif"});
    EXPECT_EQ(Names(temp), QStringList());
    EXPECT_EQ(QImage(m_dir + "out/scan.tif", "tiff").size(), QSize(39, 29));
}

TEST_F(AquireImage, OtherExtensionsOrNoSource_Fail) {
    auto* aquire = AddAquire("test:0", m_dir + "scan.jpeg", ifTrueColor);
    EXPECT_EQ(Run(), "Unknown format (.jpeg).");
    EXPECT_EQ(Names(m_dir), QStringList());
    // Without back-ends there is nothing to choose.
    WriteFileBytes(SaneConfig() + "/dll.conf", "\n");
    TSaneScanner::Instance().Restart();
    aquire->SetDestination(m_dir + "scan.png");
    EXPECT_EQ(Run(), "No source is selected");
}

} // namespace

namespace {

// Every picture action reads back from its project file as it was written; the capture area
// is written only in area mode.
TEST(PictureActionsFile, PropertiesTravelThroughTheProjectFile) {
    RegisterDataActions();
    const QString dir = NewPictureFolder();
    TFlowProject project;
    Add<TCaptureImageAction>(&project, "Screen", [](TCaptureImageAction* a) {
        a->SetDestination("/s.png");
        a->SetCaptureX(11);
    });
    Add<TCaptureImageAction>(&project, "Area", [](TCaptureImageAction* a) {
        a->SetCaptureMode(cmArea);
        a->SetCaptureX(-3);
        a->SetCaptureH(9);
    });
    Add<TAquireImageAction>(&project, "Scan", [](TAquireImageAction* a) {
        a->SetSource("test:1");
        a->SetRequestedImageFormat(ifColor16);
        a->SetShowProgress(true);
    });
    project.SetFileName(dir + "p.ovproj");
    project.SaveToFile();
    const QByteArray text = FileBytes(dir + "p.ovproj");
    EXPECT_EQ(text.count("CaptureX"), 1) << text.toStdString();
    EXPECT_TRUE(text.contains("RequestedImageFormat = ifColor16")) << text.toStdString();

    TFlowProject loaded;
    loaded.SetFileName(dir + "p.ovproj");
    loaded.LoadFromFile();
    auto* screen = qobject_cast<TCaptureImageAction*>(loaded.ActionByName("Screen"));
    auto* area = qobject_cast<TCaptureImageAction*>(loaded.ActionByName("Area"));
    auto* scan = qobject_cast<TAquireImageAction*>(loaded.ActionByName("Scan"));
    ASSERT_TRUE(screen && area && scan);
    EXPECT_EQ(screen->Destination(), "/s.png");
    EXPECT_EQ(screen->CaptureX(), 0);
    EXPECT_EQ(area->CaptureMode(), cmArea);
    EXPECT_EQ(area->CaptureX(), -3);
    EXPECT_EQ(area->CaptureH(), 9);
    EXPECT_EQ(scan->Source(), "test:1");
    EXPECT_EQ(scan->RequestedImageFormat(), ifColor16);
    EXPECT_TRUE(scan->ShowProgress());
}

} // namespace
