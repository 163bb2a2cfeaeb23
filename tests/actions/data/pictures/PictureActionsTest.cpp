// The resize and watermark actions on real picture files: sizes, exact pixel values, the
// picture kinds, failures, and targets that would overwrite a picture still to be read.

#include "../../../flow/actions/ActionTestSupport.h"
#include "PictureTestSupport.h"
#include "actions/data/pictures/ActionResizeImage.h"
#include "actions/data/pictures/ActionWatermark.h"
#include "actions/data/DataActions.h"
#include "actions/data/pictures/PictureFileLoop.h"
#include "actions/data/pictures/PictureFiles.h"
#include "flow/qzFlowUtils.h"

#include <QBuffer>
#include <QtEndian>

#include <zlib.h>

namespace {

// Base of the tests below. GoogleTest builds a new fixture object for each test, so the folder and
// the project start fresh every time. A test puts pictures into src, adds an action that writes to
// out, calls Run and then looks at the files on disc and at the logged lines.
class PictureActions : public ::testing::Test {
protected:
    // D joins m_dir and a name with nothing between them, so the path from NewPictureFolder has to
    // end in a slash. Both folders exist before an action runs.
    void SetUp() override {
        RegisterDataActions();
        m_dir = NewPictureFolder();
        QDir().mkpath(m_dir + "src");
        QDir().mkpath(m_dir + "out");
    }
    // The worker count is set through a free function and so outlives the fixture. Putting it back
    // to 0 keeps the 1 and 4 of Resize_StopsAtTheFailingPicture out of the tests that follow.
    void TearDown() override { SetPictureWorkers(0); }
    QString D(const QString& name) const { return m_dir + name; }
    // Empty text stands for success, so a failed comparison with QString() prints the error of the
    // run itself. The project keeps its actions, so a test may change a setting and call this
    // again.
    QString Run() {
        const TRunResult result = RunProject(m_project);
        return result == rrSuccess ? QString() : ErrorMessage(m_project);
    }
    // Keeps the messages of executed actions alone and cuts each after its first ": ", so tests
    // compare the action's own words without what stands before them.
    QStringList Logged() const {
        QStringList lines;
        for (const TFlowMessage& m : m_project.Messages())
            if (m.Type == mtActionExecuted)
                lines << m.Text.mid(m.Text.indexOf(QLatin1String(": ")) + 2);
        return lines;
    }
    // The returned pointer lets a test change settings before a run or between two runs. Scaling
    // is off until SetResize(true) is called, which Resize_EveryWritableKind relies on when it
    // expects the size unchanged. The name "Resize" is the one that ScalesToTheTarget looks up.
    TResizeImageAction* AddResize(const QString& source, const QString& destination) {
        return Add<TResizeImageAction>(&m_project, "Resize", [&](TResizeImageAction* a) {
            a->SetSource(source);
            a->SetDestination(destination);
        });
    }
    // Tests that set nothing more rely on the defaults: the mark goes to the top left corner, as
    // ExactPixels expects, and the opacity is 40, as CaptionsHintsAndDescriptions checks.
    TWatermarkAction* AddWatermark(const QString& source, const QString& destination,
                                   const QString& mark) {
        return Add<TWatermarkAction>(&m_project, "Watermark", [&](TWatermarkAction* a) {
            a->SetSource(source);
            a->SetDestination(destination);
            a->SetWatermark(mark);
        });
    }

    QString m_dir;
    TFlowProject m_project;
};

// ---- Resize ----

struct TSizeCase {
    // Size of the source, whether its proportions are kept, and the size expected when the target
    // box is the default 300 x 300.
    QSize Picture;
    bool Keep;
    QSize Expected;
};

// PictureActions is already a ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring a second Test base.
class ResizeSizes : public PictureActions, public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(ResizeSizes, ScalesToTheTarget) {
    const TSizeCase& c = GetParam();
    SaveWithQt(Solid(c.Picture.width(), c.Picture.height(), qRgb(10, 200, 30)), D("src/a.png"));
    // Width and height are not set, so the expected sizes rest on the default target of 300 x 300.
    AddResize(D("src/*.png"), D("out"))->SetResize(true);
    // This sets the flag by its property name and not through SetKeepAspectRatio, so the name
    // itself is under test too. Renaming the property would leave the flag at its default.
    m_project.ActionByName("Resize")->setProperty("KeepAspectRatio", c.Keep);
    ASSERT_EQ(Run(), QString());
    const QImage out(D("out/a.png"));
    EXPECT_EQ(out.size(), c.Expected);
    // A picture of one colour keeps it exactly, edges included.
    EXPECT_TRUE(SamePixels(out, Solid(c.Expected.width(), c.Expected.height(), qRgb(10, 200, 30))));
    EXPECT_EQ(Logged(), QStringList{"1 image(s) resized."});
}

// With proportions kept, the longer side becomes 300 and the other is divided by the same ratio:
// for 1000 x 500 the ratio is 1000 / 300 = 3.33, and 500 / 3.33 = 150. Without them both sides
// simply become 300.
INSTANTIATE_TEST_SUITE_P(Resize, ResizeSizes,
                         ::testing::Values(TSizeCase{{1000, 500}, true, {300, 150}},
                                           TSizeCase{{500, 1000}, true, {150, 300}},
                                           TSizeCase{{400, 400}, true, {300, 300}},
                                           TSizeCase{{1000, 500}, false, {300, 300}},
                                           // 300 / (1001 / 300) = 89.91 rounds to 90.
                                           TSizeCase{{1001, 300}, true, {300, 90}}));

// Halves of two colours scaled to half their size keep their colours away from the seam; the
// flips move each pixel where they say.
TEST_F(PictureActions, Resize_ExactPixelsAndFlips) {
    // Red fills columns 0 to 19 and blue 20 to 39. At half size the seam lies at column 10, so
    // columns 2 and 17, read below, are far enough away that smoothing at the seam does not reach
    // them.
    QImage halves(40, 20, QImage::Format_RGB32);
    halves.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            halves.setPixel(x, y, qRgb(0, 0, 255));
    SaveWithQt(halves, D("src/halves.png"));
    auto* resize = AddResize(D("src/halves.png"), D("out/"));
    resize->SetResize(true);
    // 20 x 10 has the same 2:1 shape as the source, so the result does not depend on whether
    // proportions are kept.
    resize->SetNewWidth(20);
    resize->SetNewHeight(10);
    ASSERT_EQ(Run(), QString());
    QImage out(D("out/halves.png"));
    ASSERT_EQ(out.size(), QSize(20, 10));
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(out.pixel(2, y), qRgb(255, 0, 0));
        EXPECT_EQ(out.pixel(17, y), qRgb(0, 0, 255));
    }

    // Flips without scaling: every pixel of a picture of distinct pixels lands mirrored.
    QImage distinct(3, 2, QImage::Format_RGB32);
    // Red tells the column (0, 100, 200) and green the row (0, 100), so the six pixels have six
    // different colours and one that lands in the wrong place is noticed.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            distinct.setPixel(x, y, qRgb(x * 100, y * 100, 7));
    // Saved under the name of the first picture, so the same action finds it without a change to
    // its paths.
    SaveWithQt(distinct, D("src/halves.png"));
    const struct { bool H, V; } flips[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& f : flips) {
        // The first half of the test switched scaling on. Left on, it would blow the 3 x 2 picture
        // up to 20 x 10 and the pixels could not be matched one to one.
        resize->SetResize(false);
        resize->SetFlipH(f.H);
        resize->SetFlipV(f.V);
        ASSERT_EQ(Run(), QString());
        out = QImage(D("out/halves.png"));
        ASSERT_EQ(out.size(), QSize(3, 2));
        // A horizontal flip of three columns moves x to 2 - x, so column 0 lands in column 2 and
        // column 1 stays. A vertical flip of two rows moves y to 1 - y.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(out.pixel(f.H ? 2 - x : x, f.V ? 1 - y : y), distinct.pixel(x, y))
                    << f.H << f.V << " at " << x << "," << y;
    }
}

// Every kind that can be written goes through the action and reads back (the lossless ones
// exactly, JPEG near), each in its own format; TGA and PCX are read back by outside readers.
TEST_F(PictureActions, Resize_EveryWritableKind) {
    // The colour changes at column 8, where two of JPEG's 8 x 8 blocks meet, so no block mixes the
    // two colours before compression.
    QImage picture(16, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            picture.setPixel(x, y, x < 8 ? qRgb(200, 40, 40) : qRgb(30, 90, 220));
    // The expected picture is mirrored by Qt, independently of the action's own flip.
    const QImage flipped = picture.mirrored(true, false);
    const struct {
        const char* Name;
        // Null marks the kinds that Qt is not asked to handle here: SavePicture writes their
        // source and ImageMagick reads the result.
        const char* QtFormat; // how the test writes the source, and reads the result
        bool Exact;
        // Beginnings that contain zero bytes are given with their length. A QByteArray made from a
        // bare literal ends at the first zero, so "\0\0\1\0" would be empty, and startsWith holds
        // for an empty prefix whatever the file contains.
        QByteArray Magic; // how the file begins
    } kinds[] = {{"a.png", "png", true, "\x89PNG"},
                 {"b.bmp", "bmp", true, "BM"},
                 {"c.jpg", "jpeg", false, "\xff\xd8"},
                 {"d.jpeg", "jpeg", false, "\xff\xd8"},
                 {"e.ico", "ico", true, QByteArray("\0\0\1\0", 4)},
                 {"f.tiff", "tiff", true, "II*"},
                 {"g.tga", nullptr, true, QByteArray("\0\0\2", 3)},
                 {"h.pcx", nullptr, true, "\x0a\x05\x01"}};
    for (const auto& k : kinds) {
        const QString source = D("src/") + k.Name;
        if (k.QtFormat)
            SaveWithQt(picture, source, k.QtFormat);
        else
            SavePicture(picture, source);
    }
    // One run takes all eight kinds together. That is what lets the check of the first bytes
    // notice a format carried over from one picture to the next.
    auto* resize = AddResize(D("src/*"), D("out"));
    resize->SetFlipH(true);
    ASSERT_EQ(Run(), QString());
    EXPECT_EQ(Logged(), QStringList{"8 image(s) resized."});
    for (const auto& k : kinds) {
        const QString out = D("out/") + k.Name;
        const QImage read = k.QtFormat ? QImage(out, k.QtFormat) : ReadWithImageMagick(out);
        ASSERT_EQ(read.size(), flipped.size()) << k.Name;
        if (k.Exact) {
            EXPECT_TRUE(SamePixels(read, flipped)) << k.Name;
        } else {
            // After the flip, pixel (1, 1) comes from column 14 of the source, in the half
            // coloured (30, 90, 220). Without the flip red would be near 200 and blue near 40, far
            // outside the tolerance of 6 that JPEG's loss is given.
            EXPECT_LE(std::abs(qRed(read.pixel(1, 1)) - 30), 6) << k.Name;
            EXPECT_LE(std::abs(qBlue(read.pixel(1, 1)) - 220), 6) << k.Name;
        }
        // Each file is written in its own kind, not the first one's.
        EXPECT_TRUE(FileBytes(out).startsWith(k.Magic)) << k.Name;
    }
}

// The pattern "*.png" also finds the extension in capitals. The whole name is lower-cased for the
// target, not just the extension, and the source keeps its name.
TEST_F(PictureActions, Resize_CapitalsAreSavedUnderTheLowerCasedName) {
    SaveWithQt(Solid(4, 4, qRgb(1, 2, 3)), D("src/Holiday.PNG"));
    AddResize(D("src/*.png"), D("out"));
    ASSERT_EQ(Run(), QString());
    EXPECT_EQ(Names(D("out")), QStringList{"holiday.png"});
    EXPECT_EQ(Names(D("src")), QStringList{"Holiday.PNG"});
}

// A pattern that finds nothing is a successful run with a count of 0, not an error.
TEST_F(PictureActions, Resize_NoMatch_LogsNone) {
    AddResize(D("src/*.png"), D("out"));
    ASSERT_EQ(Run(), QString());
    EXPECT_EQ(Logged(), QStringList{"0 image(s) resized."});
}

// The value of Dir already ends in a slash, so the paths put none after the variable. The 8 x 8
// source also shows that small pictures are enlarged to the target.
TEST_F(PictureActions, Resize_VariablesInSourceAndDestination) {
    AddVariable(m_project, "Dir", m_dir);
    SaveWithQt(Solid(8, 8, qRgb(9, 9, 9)), D("src/v.png"));
    AddResize("%Dir%src/*.png", "%Dir%out")->SetResize(true);
    ASSERT_EQ(Run(), QString());
    EXPECT_EQ(QImage(D("out/v.png")).size(), QSize(300, 300));
}

// Kinds that are not registered, or that cannot be read here, fail with the file named.
TEST_F(PictureActions, Resize_UnsupportedKinds_Fail) {
    // The message gives the extension in capitals. A name without one leaves that place empty,
    // hence the two spaces. "tif" is refused although "tiff" can be written. "<src>" is replaced
    // by the real folder, and the cases ending in "(" leave the reader's own reason open.
    const struct {
        const char* Name;
        const char* Error;
    } cases[] = {
        {"a.tif", "Graphic files of TIF format are not supported or not registered"},
        {"a.gif", "Graphic files of GIF format are not supported or not registered"},
        {"noextension", "Graphic files of  format are not supported or not registered"},
        {"a.wmf", "Unable to read picture <src>a.wmf ("},
        {"a.png", "Unable to read picture <src>a.png ("}, // not a picture at all
    };
    // The source pattern takes whatever lies in src, so the folder is emptied for each case.
    // Otherwise the file of an earlier case could be the one that fails. A project of its own ties
    // the message to this run.
    for (const auto& c : cases) {
        QDir(D("src")).removeRecursively();
        QDir().mkpath(D("src"));
        WriteFileBytes(D("src/") + c.Name, "not a picture");
        TFlowProject project;
        Add<TResizeImageAction>(&project, "Resize", [&](TResizeImageAction* a) {
            a->SetSource(D("src/*"));
            a->SetDestination(D("out"));
        });
        ASSERT_EQ(RunProject(project), rrError) << c.Name;
        const QString expected = QString::fromUtf8(c.Error).replace("<src>", D("src/"));
        EXPECT_TRUE(ErrorMessage(project).startsWith(expected))
            << c.Name << ": " << ErrorMessage(project).toStdString();
    }
    // The cases share the folder out, so one check at the end covers them all.
    EXPECT_EQ(Names(D("out")), QStringList());
}

// ---- Headers that claim a huge picture ----

QByteArray PngChunk(const char* type, const QByteArray& body) {
    // A PNG chunk is a big-endian length, a four-letter type, the body and a checksum. The length
    // counts the body alone, 13 for IHDR, while the checksum covers type and body. It is computed
    // properly so that the claimed size, not a damaged chunk, is what gets the file refused.
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), chunk.data());
    const QByteArray typed = QByteArray(type, 4) + body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))),
        crc.data());
    return chunk + typed + crc;
}

// Width and height are the first two big-endian numbers of the header. At four bytes a pixel the
// claim comes to 1.6 billion bytes, while the data chunk holds 8. The explicit lengths keep the
// zero bytes inside the literals.
QByteArray HugePng() {
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(20000, ihdr.data());
    qToBigEndian<quint32>(20000, ihdr.data() + 4);
    ihdr[8] = char(8);
    ihdr[9] = char(6);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) +
           PngChunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
           PngChunk("IEND", {});
}

// A real picture file of 2 x 2 pixels whose header then claims 20000 x 20000.
QByteArray HugeJpeg() {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    Solid(2, 2, qRgb(1, 2, 3)).save(&buffer, "jpeg");
    // Finds the baseline frame header. After the two marker bytes come a two-byte length and one
    // byte of precision, so height and width stand 5 and 7 bytes from the marker, big-endian. Both
    // get the same value, so their order does not matter.
    const qsizetype sof = jpeg.indexOf("\xff\xc0");
    qToBigEndian<quint16>(20000, jpeg.data() + sof + 5);
    qToBigEndian<quint16>(20000, jpeg.data() + sof + 7);
    return jpeg;
}

QByteArray HugeBmp() {
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    Solid(2, 2, qRgb(1, 2, 3)).save(&buffer, "bmp");
    // Bytes 18 and 22 of a bitmap hold width and height as little-endian 32-bit numbers. The pixel
    // data stays that of the 2 x 2 picture.
    qToLittleEndian<qint32>(20000, bmp.data() + 18);
    qToLittleEndian<qint32>(20000, bmp.data() + 22);
    return bmp;
}

QByteArray HugePcx() {
    QByteArray h(128, '\0');
    h[0] = char(0x0A);
    h[1] = char(5);
    h[2] = char(1);
    h[3] = char(8);
    // PCX stores the last column and row, not the size, so 19999 claims 20000. The 20000 bytes per
    // line fit that width, which leaves the size as the reason for the refusal.
    qToLittleEndian<quint16>(19999, h.data() + 8);
    qToLittleEndian<quint16>(19999, h.data() + 10);
    h[65] = char(3);
    qToLittleEndian<quint16>(20000, h.data() + 66);
    return h + QByteArray(32, '\xc1');
}

TEST_F(PictureActions, HugeHeaderInATinyFile_IsRefusedBeforeDecoding) {
    const struct {
        const char* Name;
        QByteArray File;
        const char* Says;
    } cases[] = {{"huge.png", HugePng(), "too large (20000 x 20000)"},
                 {"huge.jpg", HugeJpeg(), "too large (20000 x 20000)"},
                 {"huge.pcx", HugePcx(), "too large (20000 x 20000)"},
                 // Qt's bitmap reader refuses such a header itself.
                 {"huge.bmp", HugeBmp(), "Unable to read image data"}};
    for (const auto& c : cases) {
        const QString path = D("src/") + c.Name;
        WriteFileBytes(path, c.File);
        // LoadPicture reports failure by throwing, so reaching the line after it is the error.
        // ADD_FAILURE does not end the test, and the remaining cases still run.
        try {
            LoadPicture(path);
            ADD_FAILURE() << c.Name << " was read";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(c.Says))
                << c.Name << ": " << e.Message().toStdString();
        }
        QFile::remove(path);
    }
    // Through the action the run fails with the same reason.
    WriteFileBytes(D("src/huge.png"), HugePng());
    // The whole message is compared here: the path, then the reader's reason in brackets.
    AddResize(D("src/*.png"), D("out"))->SetResize(true);
    EXPECT_EQ(Run(), "Unable to read picture " + D("src/huge.png") +
                         " (the picture is too large (20000 x 20000)).");
}

// ---- Targets that are pictures still to be read ----

// Destination = source folder: each picture replaces itself in one safe step; no temporary
// file is left.
TEST_F(PictureActions, Resize_IntoItsOwnFolder_ReplacesEachPictureSafely) {
    SaveWithQt(Solid(40, 20, qRgb(5, 6, 7)), D("src/a.png"));
    SaveWithQt(Solid(20, 40, qRgb(8, 9, 10)), D("src/b.png"));
    auto* resize = AddResize(D("src/*.png"), D("src"));
    resize->SetResize(true);
    // Proportions are not kept by default, so the 40 x 20 and the 20 x 40 picture both become
    // exactly 10 x 10.
    resize->SetNewWidth(10);
    resize->SetNewHeight(10);
    ASSERT_EQ(Run(), QString());
    EXPECT_EQ(Names(D("src")), (QStringList{"a.png", "b.png"}));
    EXPECT_TRUE(SamePixels(QImage(D("src/a.png")), Solid(10, 10, qRgb(5, 6, 7))));
    EXPECT_TRUE(SamePixels(QImage(D("src/b.png")), Solid(10, 10, qRgb(8, 9, 10))));
}

// A picture written over itself that cannot be written whole (the disc fills) stays as it was.
TEST_F(PictureActions, Resize_IntoItsOwnFolder_FailedWriteKeepsTheSource) {
    // A bitmap is stored uncompressed here: even at three bytes a pixel, 200 x 200 takes 120000
    // bytes, well past the limit of 65536 set below. A format that compresses might fit, and the
    // write would then succeed.
    QImage noise(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            noise.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x ^ y) & 255));
    SaveWithQt(noise, D("src/a.bmp"), "bmp");
    const QByteArray before = FileBytes(D("src/a.bmp"));
    // The flip changes the picture, so a source that was replaced after all would differ from the
    // bytes kept in before.
    AddResize(D("src/*.bmp"), D("src"))->SetFlipV(true);
    // The run goes on in a child process that may not write past 64 KiB; 1: it failed.
    EXPECT_EQ(RunWithFileSizeLimit(64 * 1024, [&] { return Run().isEmpty() ? 0 : 1; }), 1);
    // The child process shares the disc with this one but not its memory, so the outcome is judged
    // by the files.
    EXPECT_EQ(FileBytes(D("src/a.bmp")), before);
    EXPECT_EQ(Names(D("src")), QStringList{"a.bmp"}) << "no temporary file is left";
}

// "Photo.png" is saved as "photo.png": when that is another picture of the list, it would be
// overwritten before it is read. The run is refused and both files stay as they were.
TEST_F(PictureActions, Resize_TargetIsAnotherPictureStillToBeRead_IsRefused) {
    // Needs a file system that tells capitals apart. On one that does not, the second save would
    // replace the first and no clash would be left to test.
    SaveWithQt(Solid(4, 4, qRgb(255, 0, 0)), D("src/Photo.png"));
    SaveWithQt(Solid(6, 6, qRgb(0, 255, 0)), D("src/photo.png"));
    const QByteArray upper = FileBytes(D("src/Photo.png"));
    const QByteArray lower = FileBytes(D("src/photo.png"));
    AddResize(D("src/*.png"), D("src"))->SetFlipH(true);
    // Both paths in the message are the same: photo.png is the target of Photo.png and also a
    // picture of the list. Writing photo.png over itself would be allowed, as the test of the own
    // folder shows.
    EXPECT_EQ(Run(), "Destination " + D("src/photo.png") + " would overwrite the picture " +
                         D("src/photo.png") + " that is read.");
    EXPECT_EQ(FileBytes(D("src/Photo.png")), upper);
    EXPECT_EQ(FileBytes(D("src/photo.png")), lower);
    EXPECT_EQ(Names(D("src")), (QStringList{"Photo.png", "photo.png"}));
}

// The loop stops at the failing picture: the ones before it are written, none after it, even
// while several pictures are worked on at once.
TEST_F(PictureActions, Resize_StopsAtTheFailingPicture) {
    // With four workers, pictures behind the broken one may already be in work when it fails, and
    // they still must not appear in out. Both folders are made anew so that nothing from the first
    // round counts in the second.
    for (int workers : {1, 4}) {
        SetPictureWorkers(workers);
        QDir(D("out")).removeRecursively();
        QDir().mkpath(D("out"));
        QDir(D("src")).removeRecursively();
        QDir().mkpath(D("src"));
        for (const char* name : {"a.png", "b.png", "d.png", "e.png"})
            SaveWithQt(Solid(8, 8, qRgb(1, 1, 1)), D("src/") + name);
        WriteFileBytes(D("src/c.png"), "broken");
        // The pictures are taken in the order the folder lists them.
        QStringList found;
        FindFiles(nullptr, "*.png", D("src"), found, false);
        QStringList before;
        // The files listed ahead of c.png are the ones expected in out. If the folder happens to
        // list c.png first, the list is empty and nothing may be written.
        for (const QString& file : found.mid(0, found.indexOf(D("src/c.png"))))
            before << QFileInfo(file).fileName();
        // The folder's own order can be any, so the names are sorted for the comparison with what
        // Names returns.
        before.sort();
        TFlowProject project;
        Add<TResizeImageAction>(&project, "Resize", [&](TResizeImageAction* a) {
            a->SetSource(D("src/*.png"));
            a->SetDestination(D("out"));
        });
        ASSERT_EQ(RunProject(project), rrError);
        EXPECT_TRUE(ErrorMessage(project).startsWith("Unable to read picture " + D("src/c.png")))
            << ErrorMessage(project).toStdString();
        EXPECT_EQ(Names(D("out")), before) << workers << " worker(s)";
    }
}

// ---- Watermark ----

struct TBlendCase {
    // One colour for the picture, one for the mark, the opacity in percent and the colour expected
    // where they overlap.
    const char* Name;
    QRgb Picture, Mark;
    int Opacity;
    QRgb Expected;
};

class WatermarkBlend : public PictureActions, public ::testing::WithParamInterface<TBlendCase> {};

TEST_P(WatermarkBlend, ExactPixels) {
    const TBlendCase& c = GetParam();
    SaveWithQt(Solid(6, 4, c.Picture), D("src/p.png"));
    SaveWithQt(Solid(2, 2, c.Mark), D("mark.png"));
    AddWatermark(D("src/*.png"), D("out"), D("mark.png"))->SetOpacity(c.Opacity);
    ASSERT_EQ(Run(), QString());
    const QImage out(D("out/p.png"));
    // The 2 x 2 mark covers (0, 0) to (1, 1) of the 6 x 4 picture. Column 2 is the first one
    // beside it and (5, 3) is the far corner, so a mark drawn too large or in the wrong place
    // shows up.
    EXPECT_EQ(out.pixel(0, 0), c.Expected);
    EXPECT_EQ(out.pixel(1, 1), c.Expected);
    // Outside the watermark the picture is as it was.
    EXPECT_EQ(out.pixel(2, 0), c.Picture);
    EXPECT_EQ(out.pixel(5, 3), c.Picture);
    // The watermark action logs the same words as the resize action.
    EXPECT_EQ(Logged(), QStringList{"1 image(s) resized."});
}

// Each channel is picture x (100 - opacity) / 100 plus mark x opacity / 100, with the opacity held
// between 0 and 100: 300 acts as 100 and -20 as 0. The blue of "Sums" is 150 + 102 = 252, and
// white on white gives 153 + 102 = 255.
INSTANTIATE_TEST_SUITE_P(
    Watermark, WatermarkBlend,
    ::testing::Values(
        // 255 x 50 / 100 = 127.5 rounds to the even 128.
        TBlendCase{"HalfWhiteOnBlack", qRgb(0, 0, 0), qRgb(255, 255, 255), 50, qRgb(128, 128, 128)},
        TBlendCase{"FullReplaces", qRgb(10, 20, 30), qRgb(200, 100, 50), 100, qRgb(200, 100, 50)},
        TBlendCase{"NoneKeeps", qRgb(10, 20, 30), qRgb(200, 100, 50), 0, qRgb(10, 20, 30)},
        TBlendCase{"AboveHundredIsHundred", qRgb(10, 20, 30), qRgb(200, 100, 50), 300,
                   qRgb(200, 100, 50)},
        // 0.6 x 200 + 0.4 x 100 = 160; 0.6 x 100 + 0.4 x 255 = 162; the sum is clamped at 255.
        TBlendCase{"Sums", qRgb(200, 100, 250), qRgb(100, 255, 255), 40, qRgb(160, 162, 252)},
        TBlendCase{"Clamps", qRgb(255, 255, 255), qRgb(255, 255, 255), 40, qRgb(255, 255, 255)},
        TBlendCase{"NegativeIsNone", qRgb(10, 20, 30), qRgb(200, 100, 50), -20, qRgb(10, 20, 30)}),
    [](const auto& info) { return std::string(info.param.Name); });

// A watermark larger than the picture, at the bottom right: only its bottom-right part lands.
TEST_F(PictureActions, Watermark_LargerMarkAtBottomRight_DrawsTheInsidePart) {
    SaveWithQt(Solid(3, 2, qRgb(0, 0, 0)), D("src/p.png"));
    QImage mark(5, 4, QImage::Format_RGB32);
    // Red grows by 50 per column and green by 50 per row, so each pixel of the mark tells where it
    // came from.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            mark.setPixel(x, y, qRgb(x * 50, y * 50, 9));
    SaveWithQt(mark, D("mark.png"));
    auto* a = AddWatermark(D("src/p.png"), D("out"), D("mark.png"));
    a->SetOpacity(100);
    a->SetPosition(wpBottomRight);
    ASSERT_EQ(Run(), QString());
    const QImage out(D("out/p.png"));
    ASSERT_EQ(out.size(), QSize(3, 2));
    // The mark starts at 3 - 5 = -2 and 2 - 4 = -2, so its first two columns and rows fall
    // outside. Picture pixel (0, 0) shows mark pixel (2, 2), which is (100, 100, 9).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(out.pixel(x, y), mark.pixel(x + 2, y + 2)) << x << "," << y;
}

TEST_F(PictureActions, Watermark_Positions) {
    // The sides differ, so mixing up width and height would put the dot in the wrong place. Each
    // run reads the untouched source again, so no dot of an earlier position remains, and the loop
    // checks the whole picture for that.
    SaveWithQt(Solid(5, 4, qRgb(0, 0, 0)), D("src/p.png"));
    SaveWithQt(Solid(1, 1, qRgb(255, 255, 255)), D("mark.png"));
    const struct {
        TWatermarkPosition Position;
        QPoint At;
    } cases[] = {
        {wpTopLeft, {0, 0}}, {wpTopRight, {4, 0}}, {wpBottomLeft, {0, 3}}, {wpBottomRight, {4, 3}}};
    auto* a = AddWatermark(D("src/p.png"), D("out"), D("mark.png"));
    a->SetOpacity(100);
    for (const auto& c : cases) {
        a->SetPosition(c.Position);
        ASSERT_EQ(Run(), QString());
        const QImage out(D("out/p.png"));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(out.pixel(x, y),
                          QPoint(x, y) == c.At ? qRgb(255, 255, 255) : qRgb(0, 0, 0))
                    << int(c.Position) << " at " << x << "," << y;
    }
}

// A black-and-white picture gets the black pixels of the watermark whatever the opacity; a
// palette picture gets the nearest colour of its palette.
TEST_F(PictureActions, Watermark_BlackAndWhiteAndPalettePictures) {
    QImage bw(4, 4, QImage::Format_Mono);
    bw.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    bw.fill(1);
    SaveWithQt(bw, D("src/bw.png"));
    QImage mark(2, 1, QImage::Format_RGB32);
    mark.setPixel(0, 0, qRgb(0, 0, 0));
    mark.setPixel(1, 0, qRgb(255, 255, 255));
    SaveWithQt(mark, D("mark.png"));
    auto* a = AddWatermark(D("src/bw.png"), D("out"), D("mark.png"));
    // On a colour picture opacity 0 changes nothing, as "NoneKeeps" shows. The black pixel
    // expected at (0, 0) can therefore only come from the separate treatment of one-bit pictures.
    a->SetOpacity(0);
    ASSERT_EQ(Run(), QString());
    QImage out(D("out/bw.png"));
    EXPECT_EQ(out.depth(), 1);
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(0, 1), qRgb(255, 255, 255));

    QImage pal(3, 3, QImage::Format_Indexed8);
    pal.setColorTable({qRgb(0, 0, 0), qRgb(100, 100, 100), qRgb(250, 250, 250)});
    pal.fill(0);
    // Takes the place of the black-and-white source under the same name, so the action is used
    // again with its paths unchanged.
    SaveWithQt(pal, D("src/bw.png"));
    SaveWithQt(Solid(1, 1, qRgb(210, 210, 210)), D("mark.png"));
    a->SetOpacity(50); // 105 on black: nearest is 100
    ASSERT_EQ(Run(), QString());
    out = QImage(D("out/bw.png"));
    // The result must still be a palette picture. The blended 105 is not in its table, so a result
    // turned into full colour would hold 105 and not 100.
    EXPECT_EQ(out.format(), QImage::Format_Indexed8);
    EXPECT_EQ(out.pixel(0, 0), qRgb(100, 100, 100));
    EXPECT_EQ(out.pixel(1, 1), qRgb(0, 0, 0));
}

// A destination with an extension is one file that every picture overwrites in turn.
TEST_F(PictureActions, Watermark_OneDestinationFile_HoldsTheLastPicture) {
    SaveWithQt(Solid(2, 2, qRgb(10, 10, 10)), D("src/a.png"));
    SaveWithQt(Solid(2, 2, qRgb(20, 20, 20)), D("src/b.png"));
    SaveWithQt(Solid(1, 1, qRgb(0, 0, 0)), D("mark.png"));
    // Opacity 0 leaves the pictures' own grey, 10 or 20, and so tells which one was written last.
    // The target's extension also decides the format: PNG sources end up in a BMP file.
    AddWatermark(D("src/*.png"), D("out/result.bmp"), D("mark.png"))->SetOpacity(0);
    ASSERT_EQ(Run(), QString());
    EXPECT_EQ(Names(D("out")), QStringList{"result.bmp"});
    EXPECT_EQ(QImage(D("out/result.bmp"), "bmp").pixel(1, 1), qRgb(20, 20, 20));
}

// The watermark is read for every picture: writing over it is refused before anything is
// written, as is a missing watermark.
TEST_F(PictureActions, Watermark_OverTheWatermarkOrWithoutOne_Fails) {
    SaveWithQt(Solid(2, 2, qRgb(10, 10, 10)), D("src/a.png"));
    SaveWithQt(Solid(1, 1, qRgb(255, 0, 0)), D("src/mark.png"));
    const QByteArray mark = FileBytes(D("src/mark.png"));
    // The source names a.png alone, so mark.png is no picture of the list. The refusal shows that
    // the watermark is counted among the files that are read.
    auto* a = AddWatermark(D("src/a.png"), D("src/mark.png"), D("src/mark.png"));
    EXPECT_EQ(Run(), "Destination " + D("src/mark.png") + " would overwrite the picture " +
                         D("src/mark.png") + " that is read.");
    EXPECT_EQ(FileBytes(D("src/mark.png")), mark);

    // With a harmless destination the missing watermark is the one thing left to fail. It gives
    // the same message as an unreadable picture, and out stays empty.
    a->SetDestination(D("out"));
    a->SetWatermark(D("missing.png"));
    EXPECT_TRUE(Run().startsWith("Unable to read picture " + D("missing.png")));
    EXPECT_EQ(Names(D("out")), QStringList());
}

// ---- Class values ----

TEST_F(PictureActions, CaptionsHintsAndDescriptions) {
    // Nothing is run here, so the paths need not exist.
    auto* resize = AddResize("/in/*.jpg", "/out");
    resize->SetKeepAspectRatio(true);
    EXPECT_EQ(resize->GetCaption(), "Resize image");
    EXPECT_EQ(resize->GetCategory(), "Images");
    EXPECT_EQ(resize->GetImageIndex(), 28);
    // Just the end of the description is compared, with its \r\n line breaks, so the text in front
    // of it may change. The size shown is the default target.
    EXPECT_TRUE(resize->GetDescription().endsWith(
        "\r\n\r\nSource: /in/*.jpg\r\nDestination: /out\r\nResize to: 300 x 300\r\n"
        "Keey aspect ratio: True"))
        << resize->GetDescription().toStdString();
    auto* mark = AddWatermark("/in/*.png", "/out/x.png", "/w.png");
    EXPECT_EQ(mark->GetCaption(), "Watermark");
    EXPECT_EQ(mark->GetImageIndex(), 78);
    EXPECT_EQ(mark->Opacity(), 40);
    EXPECT_TRUE(mark->GetDescription().endsWith(
        "\r\n\r\nSource: /in/*.png\r\nDestination: /out/x.png\r\nWatermark: /w.png"));
}

} // namespace
