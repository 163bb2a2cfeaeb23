// Start-up triggers fire while the list arms its triggers at program start, and never because
// the window disarms and arms them around an edit or a deletion.

#include "TriggerTestSupport.h"
#include "server/TriggerKinds.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupTrigger, NotArmedAtStart_EditingOrDeletingNeverFiresIt) {
    struct {
        const char* Name;
        bool AutoActivate;
        bool Enabled;
    } const cases[] = {{"startup-noauto", false, true}, {"startup-disabled", true, false}};
    for (const auto& c : cases) {
        TTriggerFixture<TStartupTrigger> f(QString::fromLatin1(c.Name));
        f.Trigger->SetAutoActivate(c.AutoActivate);
        f.Trigger->SetEnabled(c.Enabled);
        f.List.ArmAtStart();
        // The user enables it and edits it: the window disarms and arms it.
        f.Trigger->SetEnabled(true);
        f.Trigger->SetActive(false);
        f.Trigger->SetActive(true);
        // Deleting: disarmed before the question.
        f.Trigger->SetActive(false);
        f.Settle(100);
        EXPECT_TRUE(f.Runs.isEmpty()) << c.Name;
        EXPECT_FALSE(f.Trigger->Fired()) << c.Name;
    }
}

TEST(StartupTrigger, ProjectThatCannotLoad_IsReported_OtherTriggersStillArmed) {
    TRecordingInteraction* shown = new TRecordingInteraction();
    auto previous = SetInteraction(std::unique_ptr<IInteractionService>(shown));
    {
        TTriggerFixture<TStartupTrigger> f(QStringLiteral("startup-missing"));
        f.Trigger->SetEnabled(true);
        f.Trigger->SetProjectName(QStringLiteral("/nonexistent/none.ovproj"));
        auto* manual = new TManualTrigger(&f.List);
        manual->SetDisplayName(QStringLiteral("After"));
        f.List.AddTrigger(manual);
        f.List.ArmAtStart();
        f.Settle(100);
        EXPECT_EQ(shown->Shown.size(), 1);
        EXPECT_TRUE(manual->Active());
        EXPECT_TRUE(f.Trigger->Active());
        EXPECT_TRUE(f.Runs.isEmpty());
    }
    SetInteraction(std::move(previous));
}

} // namespace
