// Replays every input that once failed a fuzz target (tests/fixtures/fuzz/<target>/)
// through the target's own entry function: each must come back, accepted or refused with
// one of the system's errors that says something.
#include "FuzzEntries.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QString ReplayDir() {
    return FixturesDir() + QStringLiteral("/fuzz");
}

class FuzzReplay : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { FuzzSetUp(); }
};

TEST_P(FuzzReplay, SavedInputs_ReturnWithoutFault) {
    const TFuzzTarget* target = FindFuzzTarget(QString::fromLatin1(GetParam()));
    ASSERT_NE(target, nullptr);
    const QDir dir(ReplayDir() + QLatin1Char('/') + QLatin1String(target->name));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no saved inputs for " << target->name;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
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
                                           "template", "page", "pagetext", "rtf"),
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
                        "client archive ftplist soap glabels pcx xmldoc template page pagetext rtf")
                        .split(QLatin1Char(' '))
                        .contains(QLatin1String(target.name)))
            << target.name << " is not replayed";
}

} // namespace
