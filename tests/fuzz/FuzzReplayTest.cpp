// Replays every input that once failed a fuzz target (tests/fixtures/fuzz/<target>/), and the
// target's seed inputs (tests/fuzz/seeds/<target>/; the projects of examples/ and the fixtures
// for the project reader), through the target's own entry function: each must come back,
// accepted or refused with one of the system's errors that says something. Every target
// replays something, so a replay can never pass by having nothing to do.
#include "FuzzEntries.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QString ReplayDir() {
    return FixturesDir() + QStringLiteral("/fuzz");
}

// The saved failures first, then the seeds the fuzzer starts from.
QStringList InputsOf(const QString& target) {
    QStringList files;
    const auto add = [&files](const QString& folder, const QStringList& patterns) {
        QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
        QStringList found;
        while (it.hasNext())
            found << it.next();
        found.sort();
        files += found;
    };
    add(ReplayDir() + QLatin1Char('/') + target, {});
    add(FixturesDir() + QStringLiteral("/../fuzz/seeds/") + target, {});
    if (target == QLatin1String("project")) {
        add(FixturesDir() + QStringLiteral("/../../examples"), {QStringLiteral("*.ovproj")});
        add(FixturesDir(), {QStringLiteral("*.ovproj")});
    }
    return files;
}

class FuzzReplay : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { FuzzSetUp(); }
};

TEST_P(FuzzReplay, SavedInputs_ReturnWithoutFault) {
    const TFuzzTarget* target = FindFuzzTarget(QString::fromLatin1(GetParam()));
    ASSERT_NE(target, nullptr);
    const QStringList files = InputsOf(QString::fromLatin1(target->name));
    ASSERT_FALSE(files.isEmpty()) << "nothing to replay for " << target->name
                                  << ": no saved inputs and no seeds";
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TFuzzResult result;
        ASSERT_NO_THROW(result = target->entry(file.readAll()));
        if (result.refused) {
            // "Class: message" with a message to show.
            const qsizetype colon = result.error.indexOf(QLatin1String(": "));
            ASSERT_GT(colon, 0) << result.error.toStdString();
            EXPECT_FALSE(result.error.mid(colon + 2).trimmed().isEmpty())
                << result.error.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values("project", "ovvars", "ini", "expr", "script", "filter",
                                           "remote", "textfile", "btrieve", "keytext", "toolout",
                                           "texttable", "translate", "xlsx", "xml", "client",
                                           "archive", "ftplist", "soap", "glabels", "pcx", "xmldoc",
                                           "template", "page", "pagetext", "inputform", "rtf",
                                           "http"),
                         [](const auto& info) { return std::string(info.param); });

// A folder of saved inputs that names no target would never be replayed.
TEST(FuzzReplayFolders, EveryFolder_NamesATarget) {
    const QStringList folders = QDir(ReplayDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders)
        EXPECT_NE(FindFuzzTarget(folder), nullptr) << folder.toStdString();
    for (const TFuzzTarget& target : FuzzTargets())
        EXPECT_TRUE(QString::fromLatin1(
                        "project ovvars ini expr script filter remote textfile "
                        "btrieve keytext toolout texttable translate xlsx xml "
                        "client archive ftplist soap glabels pcx xmldoc template page pagetext "
                        "inputform rtf http")
                        .split(QLatin1Char(' '))
                        .contains(QLatin1String(target.name)))
            << target.name << " is not replayed";
}

} // namespace
