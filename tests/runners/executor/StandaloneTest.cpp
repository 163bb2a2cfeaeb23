// The project a standalone program carries after its code, and the trailer that finds it.

#include "flow/qzStandalone.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

// Writes small made-up programs to a scratch folder, lets WriteStandaloneProgram append a project
// and checks what ReadStandaloneProject finds. The layout is program bytes, project text, then a
// trailer of 24 bytes that ends the file. Reading has three outcomes: the text, false with an
// empty text when there is no trailer, or EStandaloneError when the trailer or the file is bad.
QString Scratch(const QString& name) {
    QDir().mkpath(TestScratchDir() + "/standalone");
    return TestScratchDir() + "/standalone/" + name;
}

// Returns void because ASSERT_TRUE needs that; after a failed open the caller still goes on. The
// QFile closes on return, so the bytes are on file before the caller reads them.
void WriteBytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The literal is split because the E would otherwise be read as part of the hex escape. The size
// is 22 * 50 = 1100 bytes.
const QByteArray Program = QByteArray("\x7f"
                                      "ELF fake program code ",
                                      22)
                               .repeated(50);
const QByteArray ProjectText = "object TFlowProject\r\n  DisplayName = 'x'\r\nend\r\n";

TEST(Standalone, WriteThenRead_GivesProjectBack_KeepsRunBits) {
    const QString program = Scratch("program");
    WriteBytes(program, Program);
    // The source gets its run bit here, so that the check on the target shows it was carried over.
    QFile::setPermissions(program,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString target = Scratch("tool");
    WriteStandaloneProgram(program, ProjectText, target);
    // 1100 + 47 + 24 = 1171 bytes.
    EXPECT_EQ(QFileInfo(target).size(), Program.size() + ProjectText.size() + 24);
    EXPECT_TRUE(QFileInfo(target).isExecutable());
    QByteArray text;
    ASSERT_TRUE(ReadStandaloneProject(target, text));
    EXPECT_EQ(text, ProjectText);

    // A standalone program made from a standalone program carries only the new project.
    const QString again = Scratch("tool2");
    WriteStandaloneProgram(target, "other", again);
    // 1100 + 5 + 24 = 1129 bytes: the first project and its trailer are gone.
    EXPECT_EQ(QFileInfo(again).size(), Program.size() + 5 + 24);
    ASSERT_TRUE(ReadStandaloneProject(again, text));
    EXPECT_EQ(text, QByteArray("other"));
}

TEST(Standalone, FullDisk_RaisesAndKeepsTheOldProgram) {
    const QString program = Scratch("program-full");
    WriteBytes(program, Program);
    const QString target = Scratch("tool-full");
    WriteBytes(target, "the old tool");
    // The limit of 1100 bytes leaves room for the program but not for the project after it. The
    // result 0 means the error was raised.
    const int result = RunWithFileSizeLimit(Program.size(), [&]() {
        try {
            WriteStandaloneProgram(program, ProjectText, target);
            return 1;
        } catch (const EStandaloneError&) {
            return 0;
        }
    });
    EXPECT_EQ(result, 0);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the old tool"));
}

TEST(Standalone, PlainProgram_CarriesNothing) {
    const QString program = Scratch("plain");
    WriteBytes(program, Program);
    // Filled beforehand to show that the reader empties it.
    QByteArray text = "stale";
    EXPECT_FALSE(ReadStandaloneProject(program, text));
    EXPECT_TRUE(text.isEmpty());
    // Four bytes are too short to hold a trailer, which still counts as a plain program.
    WriteBytes(program, "tiny");
    EXPECT_FALSE(ReadStandaloneProject(program, text));
    EXPECT_THROW(ReadStandaloneProject(Scratch("missing"), text), EStandaloneError);
}

// A trailer with the magic whose fields do not fit the file is reported, never trusted.
TEST(Standalone, DamagedTrailers_AreReported) {
    auto trailer = [](quint32 type, quint32 language, quint64 length) {
        // Starts from a real trailer to keep its first 8 bytes, then overwrites the fields behind
        // them.
        QByteArray t = StandaloneTrailer(0);
        qToLittleEndian<quint32>(type, t.data() + 8);
        qToLittleEndian<quint32>(language, t.data() + 12);
        qToLittleEndian<quint64>(length, t.data() + 16);
        return t;
    };
    // Type 10 with language 0 is the sound pair, and the two "wrong" cases give the right length
    // so that one field alone is bad. The huge length is 2^64 - 1; adding 24 to it in 64 bits
    // wraps round to 23, which would seem to fit.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"longer than the file", Program + ProjectText + trailer(10, 0, 1u << 20)},
        {"huge length", Program + ProjectText + trailer(10, 0, ~quint64(0))},
        {"zero length", Program + trailer(10, 0, 0)},
        {"wrong type", Program + ProjectText + trailer(3, 0, ProjectText.size())},
        {"wrong language", Program + ProjectText + trailer(10, 1033, ProjectText.size())},
        {"only a trailer, length 1", trailer(10, 0, 1)},
    };
    for (const auto& c : cases) {
        const QString file = Scratch("damaged");
        WriteBytes(file, c.Bytes);
        QByteArray text;
        EXPECT_THROW(ReadStandaloneProject(file, text), EStandaloneError) << c.Name;
    }
}

TEST(Standalone, CurrentProgramFile_IsThisTestProgram) {
    const QString self = CurrentProgramFile();
    EXPECT_TRUE(QFileInfo(self).isExecutable());
    // Must match the name of the test executable.
    EXPECT_TRUE(self.endsWith(QStringLiteral("test_runners_executor")));
}

} // namespace
