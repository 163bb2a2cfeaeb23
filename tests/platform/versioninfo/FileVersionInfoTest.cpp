#include "platform/versioninfo/FileVersionInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds a small Windows program holding the given resource script with the MinGW resource
// compiler and linker (Debian's binutils-mingw-w64); returns its path.
QString BuildProgram(const QString& name, const QByteArray& rc) {
    const QString dir = TestScratchDir() + QLatin1String("/pe-") + name;
    QDir().mkpath(dir);
    QFile script(dir + QLatin1String("/v.rc"));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(rc);
    script.close();
    auto run = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        const bool ok =
            p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        EXPECT_TRUE(ok) << program.toStdString() << ": " << p.readAll().toStdString();
        return ok;
    };
    if (!run(QStringLiteral("x86_64-w64-mingw32-windres"),
             {QStringLiteral("--preprocessor=cpp"), QStringLiteral("v.rc"), QStringLiteral("-O"),
              QStringLiteral("coff"), QStringLiteral("-o"), QStringLiteral("v.o")}) ||
        !run(QStringLiteral("x86_64-w64-mingw32-ld"),
             {QStringLiteral("-e"), QStringLiteral("0"), QStringLiteral("-o"),
              QStringLiteral("v.exe"), QStringLiteral("v.o")}))
        return QString();
    return dir + QLatin1String("/v.exe");
}

const QByteArray VersionScript = R"(1 VERSIONINFO
FILEVERSION 2,1,0,45
PRODUCTVERSION 3,0,0,0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040704e4"
    BEGIN
      VALUE "CompanyName", "Orvane Test Works\0"
      VALUE "FileDescription", "Version fixture\0"
      VALUE "InternalName", "fixture\0"
      VALUE "LegalCopyright", "(c) nobody\0"
      VALUE "OriginalFilename", "fixture.exe\0"
      VALUE "ProductName", "Fixture\0"
      VALUE "ProductVersion", "3.0\0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x407, 1252
  END
END
)";

TEST(FileVersionInfo, ReadsTheVersionResourceOfAWindowsProgram) {
    const QString exe = BuildProgram(QStringLiteral("full"), VersionScript);
    ASSERT_FALSE(exe.isEmpty());
    TFileVersionInfo info;
    info.Load(exe);
    EXPECT_EQ(info.Major, 2);
    EXPECT_EQ(info.Minor, 1);
    EXPECT_EQ(info.Release, 0);
    EXPECT_EQ(info.Build, 45);
    EXPECT_EQ(info.CompanyName, QStringLiteral("Orvane Test Works"));
    EXPECT_EQ(info.FileDescription, QStringLiteral("Version fixture"));
    EXPECT_EQ(info.InternalName, QStringLiteral("fixture"));
    EXPECT_EQ(info.LegalCopyright, QStringLiteral("(c) nobody"));
    EXPECT_EQ(info.OriginalFilename, QStringLiteral("fixture.exe"));
    EXPECT_EQ(info.ProductName, QStringLiteral("Fixture"));
    EXPECT_EQ(info.ProductVersion, QStringLiteral("3.0"));

    EXPECT_EQ(GetFileVersion(exe, 1), QStringLiteral("2"));
    EXPECT_EQ(GetFileVersion(exe, 2), QStringLiteral("2.1"));
    EXPECT_EQ(GetFileVersion(exe, 4), QStringLiteral("2.1.0.45"));
    EXPECT_EQ(GetFileVersion(exe, 7), QStringLiteral("2.1.0.45"));
    EXPECT_EQ(GetFileVersion(exe, 0), QString());
    EXPECT_EQ(GetFileVersion(exe, -1), QString());
}

TEST(FileVersionInfo, StringTableOfAnotherLanguageGivesEmptyTexts) {
    // The translation names a table that is not there: numbers yes, texts empty.
    QByteArray rc = VersionScript;
    rc.replace("0x407, 1252", "0x409, 1200");
    const QString exe = BuildProgram(QStringLiteral("otherlang"), rc);
    ASSERT_FALSE(exe.isEmpty());
    TFileVersionInfo info;
    info.Load(exe);
    EXPECT_EQ(info.Build, 45);
    EXPECT_EQ(info.CompanyName, QString());
}

TEST(FileVersionInfo, WithoutTranslationTableNothingIsFilled) {
    QByteArray rc = VersionScript;
    rc.replace("  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x407, 1252\n  END\n",
               "");
    const QString exe = BuildProgram(QStringLiteral("notrans"), rc);
    ASSERT_FALSE(exe.isEmpty());
    TFileVersionInfo info;
    info.Load(exe);
    EXPECT_EQ(info.Major, 0);
    EXPECT_EQ(info.CompanyName, QString());
    EXPECT_EQ(GetFileVersion(exe, 4), QStringLiteral("0.0.0.0"));
}

TEST(FileVersionInfo, FilesWithoutResourceGiveZeros) {
    const QString text = TestScratchDir() + QLatin1String("/plain.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("MZ but not a program\n");
    f.close();
    EXPECT_EQ(GetFileVersion(text, 4), QStringLiteral("0.0.0.0"));
    // An ELF program, this test itself.
    EXPECT_EQ(GetFileVersion(QStringLiteral("/proc/self/exe"), 4), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(GetFileVersion(TestScratchDir() + QLatin1String("/missing.exe"), 3),
              QStringLiteral("0.0.0"));
}

TEST(FileVersionInfo, DamagedProgramsNeverCrash) {
    const QString exe = BuildProgram(QStringLiteral("damaged"), VersionScript);
    ASSERT_FALSE(exe.isEmpty());
    QFile f(exe);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    const QString bad = TestScratchDir() + QLatin1String("/bad.exe");
    auto loadBytes = [&](const QByteArray& bytes) {
        QFile out(bad);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(bytes);
        out.close();
        return GetFileVersion(bad, 4); // must return, whatever it finds
    };
    // Cut anywhere before the version block ends: nothing to read.
    const QByteArray key = QByteArray("V\0S\0_\0V\0E\0R\0", 12);
    const qsizetype block = good.indexOf(key);
    ASSERT_GT(block, 0);
    for (int cut = 0; cut < block + 100; cut += 37)
        EXPECT_EQ(loadBytes(good.left(cut)), QStringLiteral("0.0.0.0")) << cut;
    EXPECT_EQ(loadBytes(good), QStringLiteral("2.1.0.45"));
    QRandomGenerator rng(1234);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = good;
        for (int k = 0; k < 8; ++k)
            bytes[int(rng.bounded(good.size()))] = char(rng.bounded(256));
        const QString version = loadBytes(bytes);
        EXPECT_EQ(version.count(QLatin1Char('.')), 3);
    }
}

} // namespace

TEST(FileVersionInfo, ASmallProgramIsReadWithinATightAddressSpace) {
    const QString exe = BuildProgram(QStringLiteral("tight"), VersionScript);
    ASSERT_FALSE(exe.isEmpty());
    // A child with 200 MB of address space beyond what it holds already (a sanitizer's
    // reservations count too) queries the version; 0 when it read it.
    QFile statm(QStringLiteral("/proc/self/statm"));
    ASSERT_TRUE(statm.open(QIODevice::ReadOnly));
    const rlim_t held = statm.readAll().split(' ').value(0).toULongLong() * ::sysconf(_SC_PAGESIZE);
    ASSERT_GT(held, 0u);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 3;
        const rlimit limit{held + (rlim_t(200) << 20), held + (rlim_t(200) << 20)};
        if (::setrlimit(RLIMIT_AS, &limit) == 0) {
            try {
                code = GetFileVersion(exe, 4) == QStringLiteral("2.1.0.45") ? 0 : 1;
            } catch (const std::bad_alloc&) {
                code = 2;
            }
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong version, 2: out of memory, 3: no limit";
}
