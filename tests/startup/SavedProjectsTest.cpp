// Every project of the fixtures and examples, read from its file and saved again, gives the
// very bytes (and the very read reports) that the reader and writer gave when the files in
// fixtures/saved/ were made: changes to either keep the file format byte for byte.
//
// After a deliberate change of the format, OF_UPDATE_SAVED_PROJECTS=1 writes them anew.

#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "flow/FlowProject.h"
#include "startup/EngineStartup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SavedProjects, LoadAndSave_GiveTheBytesOfTheRecordedSaves) {
    StartEngine(TEngineHost::Console);
    QStringList reports;
    struct TRestore {
        std::unique_ptr<IInteractionService> previous;
        ~TRestore() { SetInteraction(std::move(previous)); }
    } restore{SetInteraction(std::make_unique<TUnattendedInteraction>(
        [&reports](const QString& line) { reports << line; }))};
    const QString fixtures = FixturesDir();
    const QString saved = fixtures + QStringLiteral("/saved");
    const bool update = qEnvironmentVariableIntValue("OF_UPDATE_SAVED_PROJECTS") == 1;
    const QString scratch = NewTestFolder(QStringLiteral("saved-projects"));

    QStringList sources;
    for (const QString& root : {fixtures, fixtures + QStringLiteral("/../../examples")}) {
        QDirIterator it(root, {QStringLiteral("*.ovproj")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QFileInfo(it.next()).canonicalFilePath();
            sources << path;
        }
    }
    sources.sort();
    ASSERT_GE(sources.size(), 10) << "fixtures not found below " << fixtures.toStdString();

    const QString repo = QFileInfo(fixtures + QStringLiteral("/../..")).canonicalFilePath();
    for (const QString& source : sources) {
        const QString name =
            QDir(repo).relativeFilePath(source).replace(QLatin1Char('/'), QLatin1Char('_'));
        SCOPED_TRACE(name.toStdString());
        // Read from a copy, so that no variables file beside the fixture takes part.
        const QString copy = scratch + QLatin1Char('/') + name;
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(source, copy));
        reports.clear();
        QString result;
        try {
            TFlowProject project;
            project.SetFileName(copy);
            project.LoadFromFile();
            project.SaveToFile();
            result = QString::fromUtf8(ReadAll(copy));
        } catch (const Exception& e) {
            result = QStringLiteral("raised ") + e.ClassName() + QLatin1String(": ") + e.Message();
        }
        const QByteArray got =
            (result + QStringLiteral("\r\n-- reports:\r\n") + reports.join(QLatin1String("\r\n")))
                .toUtf8();
        const QString golden = saved + QLatin1Char('/') + name + QStringLiteral(".saved");
        if (update) {
            QDir().mkpath(saved);
            QFile out(golden);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(got);
            continue;
        }
        const QByteArray expected = ReadAll(golden);
        ASSERT_FALSE(expected.isEmpty()) << "no recorded save " << golden.toStdString();
        EXPECT_EQ(got, expected);
    }
}

} // namespace
