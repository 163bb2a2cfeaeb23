// A damaged project's reader reports: one box listing them all in a window program, one line
// each where the service shows messages in turn (the console).

#include "flow/FlowProject.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"
#include "ui/qzGuiInteraction.h"
#include "ui/qzMsgBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

namespace {

// A project whose every property line but the first names no property.
QStringList DamagedProject(int badLines) {
    QStringList lines{QStringLiteral("object TFlowProject"), QStringLiteral("  History = False")};
    for (int i = 0; i < badLines; ++i)
        lines << QStringLiteral("  NoSuchProperty%1 = 1").arg(i);
    lines << QStringLiteral("end");
    return lines;
}

TEST(ReaderReports, WindowProgram_OneBoxListsEveryReport) {
    std::unique_ptr<IInteractionService> old = SetInteraction(std::make_unique<TGuiInteraction>());
    QStringList boxes;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&boxes] {
        if (auto* box = qobject_cast<TqzMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->Text();
            box->done(mrOk);
        }
    });
    closer.start();
    TFlowProject project;
    project.LoadFromStrings(DamagedProject(200));
    closer.stop();
    SetInteraction(std::move(old));
    ASSERT_EQ(boxes.size(), 1);
    const QStringList listed = boxes.first().split(QLatin1Char('\n'));
    ASSERT_EQ(listed.size(), 200);
    EXPECT_TRUE(listed.first().contains(QStringLiteral("NoSuchProperty0")));
    EXPECT_TRUE(listed.last().contains(QStringLiteral("NoSuchProperty199")));
    EXPECT_FALSE(project.History());
}

TEST(ReaderReports, ServiceThatShowsInTurn_GetsOneMessagePerReport) {
    TInstalledRecorder recorder;
    TFlowProject project;
    project.LoadFromStrings(DamagedProject(3));
    ASSERT_EQ(recorder.service->shown.size(), 3);
    for (const QString& line : recorder.service->shown)
        EXPECT_TRUE(line.startsWith(QStringLiteral("Error: "))) << line.toStdString();
}

} // namespace
