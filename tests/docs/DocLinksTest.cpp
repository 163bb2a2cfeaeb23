// The README and the pages of docs/ link each other and their pictures by relative names; a
// page moved or renamed without its links leaves readers at a dead end.
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QString RepositoryRoot() {
    return QDir::cleanPath(FixturesDir() + QStringLiteral("/../.."));
}

// The relative targets of a Markdown text's links and pictures, without their anchors.
QStringList RelativeLinks(const QString& text) {
    static const QRegularExpression link(QStringLiteral(R"(\]\(([^)\s]+)\))"));
    QStringList targets;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        QString target = it.next().captured(1);
        if (target.startsWith(QLatin1Char('#')) || target.contains(QLatin1String("://")) ||
            target.startsWith(QLatin1String("mailto:")))
            continue;
        target = target.section(QLatin1Char('#'), 0, 0);
        targets << target;
    }
    return targets;
}

TEST(DocLinks, TheScannerFindsRelativeLinksOnly) {
    EXPECT_EQ(RelativeLinks(QStringLiteral("[a](docs/x.md) ![p](images/p.png) [w](https://e.org) "
                                           "[s](#top) [t](y.md#part)")),
              (QStringList{"docs/x.md", "images/p.png", "y.md"}));
}

TEST(DocLinks, EveryRelativeLinkOfTheReadmeAndTheDocsNamesAFile) {
    const QDir root(RepositoryRoot());
    QStringList pages{root.filePath(QStringLiteral("README.md"))};
    const QDir docs(root.filePath(QStringLiteral("docs")));
    for (const QString& name : docs.entryList({QStringLiteral("*.md")}, QDir::Files))
        pages << docs.filePath(name);
    ASSERT_GT(pages.size(), 5) << "the docs folder was not found below "
                               << root.path().toStdString();
    int links = 0;
    for (const QString& page : pages) {
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (const QString& target : RelativeLinks(text)) {
            ++links;
            const QString path = QFileInfo(page).dir().filePath(target);
            EXPECT_TRUE(QFileInfo::exists(path))
                << QFileInfo(page).fileName().toStdString() << " links " << target.toStdString()
                << ", which does not exist";
        }
    }
    EXPECT_GT(links, 10);
}

} // namespace
