// The base editor of triggers and the editors of the time and idle kinds: checks, loading and
// saving, what OK and Cancel leave behind.

#include "ServerFormsSupport.h"
#include "core/qzFormat.h"
#include "server/FTimeTriggerEdit.h"
#include "server/FTriggerEdit.h"
#include "server/FlowServerClasses.h"
#include "server/TriggerKinds.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A list with the triggers "First" (the one edited) and "Other".
struct TEditFixture {
    TFlowServerFile List;
    TTimeTrigger* First;
    TManualTrigger* Other;
    QString Project;
    TEditFixture() {
        Project = WriteFormsProject(NewTestFolder(QStringLiteral("edit")), QStringLiteral("p"));
        First = new TTimeTrigger(&List);
        First->SetDisplayName(QStringLiteral("First"));
        First->SetProjectName(Project);
        List.AddTrigger(First);
        Other = new TManualTrigger(&List);
        Other->SetDisplayName(QStringLiteral("Other"));
        List.AddTrigger(Other);
    }
    std::unique_ptr<TTriggerEditForm> EditFirst() {
        std::unique_ptr<TTriggerEditForm> form(CreateTriggerEditor(First));
        form->NameBeforeEdit = First->DisplayName();
        form->TriggerList = &List;
        form->show();
        return form;
    }
};

struct TNameCase {
    const char* Name;
    const char* Project;
    const char* Message; // empty: accepted
};

class TriggerEditChecks : public ::testing::TestWithParam<TNameCase> {};

TEST_P(TriggerEditChecks, Ok_RefusesBadInput_StaysOpenAndTriggerUnchanged) {
    TInstalledRecorder boxes;
    TEditFixture f;
    auto form = f.EditFirst();
    form->eDescription->setText(QStringLiteral("changed"));
    form->eName->setText(QString::fromUtf8(GetParam().Name));
    form->eProject->setText(QString::fromUtf8(GetParam().Project));
    form->btnOk->click();
    const QString message = QString::fromUtf8(GetParam().Message);
    if (message.isEmpty()) {
        EXPECT_TRUE(boxes.service->shown.isEmpty()) << boxes.service->shown.join('|').toStdString();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(f.First->DisplayName(), QString::fromUtf8(GetParam().Name));
        EXPECT_EQ(f.First->Description(), QStringLiteral("changed"));
    } else {
        ASSERT_EQ(boxes.service->shown, QStringList{QStringLiteral("Error: ") + message});
        EXPECT_TRUE(form->isVisible());
        EXPECT_NE(form->result(), QDialog::Accepted);
        EXPECT_EQ(f.First->DisplayName(), QStringLiteral("First"));
        EXPECT_TRUE(f.First->Description().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerEditChecks,
    ::testing::Values(TNameCase{"", "p.ovproj", "Enter name."},
                      TNameCase{"my trigger", "p.ovproj", "This is not valid name."},
                      TNameCase{"1st", "p.ovproj", "This is not valid name."},
                      TNameCase{"Other", "p.ovproj", "Trigger with this name already exists."},
                      TNameCase{"oTHER", "p.ovproj", "Trigger with this name already exists."},
                      // Only the case changed: the search finds the trigger itself.
                      TNameCase{"FIRST", "p.ovproj", "Trigger with this name already exists."},
                      TNameCase{"First", "", "Enter project."}, TNameCase{"First", "p.ovproj", ""},
                      TNameCase{"Renamed_2", "p.ovproj", ""}));

TEST(TriggerEditForm, NewTrigger_ShowsKindAndGeneralPage_NameCheckedAgainstTheList) {
    TInstalledRecorder boxes;
    TEditFixture f;
    TIdleTrigger fresh;
    fresh.SetEnabled(true);
    std::unique_ptr<TTriggerEditForm> form(CreateTriggerEditor(&fresh));
    form->IsNew = true;
    form->TriggerList = &f.List;
    form->show();
    EXPECT_NE(dynamic_cast<TIdleTriggerEditor*>(form.get()), nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("New Idle trigger"));
    EXPECT_EQ(form->PageControl1->currentWidget(), form->tbGeneral);
    EXPECT_EQ(form->eHelp->toPlainText(), fresh.GetKindDescription());
    EXPECT_TRUE(form->eEnabled->isChecked());
    // An empty NameBeforeEdit: every name of the list is taken.
    form->eName->setText(QStringLiteral("first"));
    form->eProject->setText(f.Project);
    form->btnOk->click();
    EXPECT_EQ(boxes.service->shown,
              QStringList{QStringLiteral("Error: Trigger with this name already exists.")});
}

TEST(TriggerEditForm, Existing_ShowsRuntimePage_SavesEveryCommonSetting) {
    TInstalledRecorder boxes;
    TEditFixture f;
    f.First->SetComment({QStringLiteral("a"), QStringLiteral("b")});
    f.First->SetPauseAfterExecution(true);
    auto form = f.EditFirst();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit Time trigger"));
    EXPECT_EQ(form->PageControl1->currentWidget(), form->tbRuntime);
    EXPECT_EQ(form->eComment->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_TRUE(form->ePauseAfterExecution->isChecked());
    EXPECT_EQ(form->eProject->text(), f.Project);

    form->eDescription->setText(QStringLiteral("every day"));
    form->eEnabled->setChecked(true);
    form->eAutoActivate->setChecked(false);
    form->ePauseOnFailure->setChecked(true);
    form->ePauseAfterExecution->setChecked(false);
    form->eComment->setPlainText(QStringLiteral("one\ntwo\nthree"));
    form->eEnableRemoteExecution->setChecked(true);
    form->btnOk->click();
    ASSERT_TRUE(boxes.service->shown.isEmpty()) << boxes.service->shown.join('|').toStdString();
    EXPECT_EQ(f.First->Description(), QStringLiteral("every day"));
    EXPECT_TRUE(f.First->Enabled());
    EXPECT_FALSE(f.First->AutoActivate());
    EXPECT_TRUE(f.First->PauseOnFailure());
    EXPECT_FALSE(f.First->PauseAfterExecution());
    EXPECT_EQ(f.First->Comment(),
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_TRUE(f.First->EnableRemoteExecution());
}

TEST(TriggerEditForm, KindTab_TakesTheChosenProject_CancelPutsTheOldOneBack) {
    TInstalledRecorder boxes;
    TEditFixture f;
    auto form = f.EditFirst();
    const QString other =
        WriteFormsProject(NewTestFolder(QStringLiteral("edit-other")), QStringLiteral("q"));
    form->eProject->setText(other);
    form->PageControl1->setCurrentIndex(2);
    EXPECT_EQ(f.First->ProjectName(), other); // the kind's lists show this project's variables
    form->btnCancel->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(f.First->ProjectName(), f.Project);
}

// A kind that registered no editor (every kind of the server has one).
class TKindWithoutEditor : public TFlowTrigger {
public:
    QString GetKindName() const override { return QStringLiteral("Bare trigger"); }
};

TEST(TriggerEditForm, KindWithoutEditorOfItsOwn_GetsTheBaseForm) {
    TKindWithoutEditor manual;
    std::unique_ptr<TTriggerEditForm> form(CreateTriggerEditor(&manual));
    EXPECT_EQ(form->metaObject(), &TTriggerEditForm::staticMetaObject);
    EXPECT_EQ(form->Trigger, &manual);
    EXPECT_EQ(form->PageControl1->count(), 2);
}

// ---------------------------------------------------------------- time trigger editor

struct TPeriodCase {
    int Unit; // 0 days, 1 hours, 2 minutes
    const char* Period;
    const char* Message; // empty: accepted
};

class TimeEditorPeriod : public ::testing::TestWithParam<TPeriodCase> {};

TEST_P(TimeEditorPeriod, Ok_RefusesPeriodsTheDueTestCannotMeasure) {
    TInstalledRecorder boxes;
    TEditFixture f;
    auto form = f.EditFirst();
    auto* editor = dynamic_cast<TTimeTriggerEditor*>(form.get());
    ASSERT_NE(editor, nullptr);
    editor->eRecurrence->setCurrentIndex(TTimeTrigger::ttPeriod);
    editor->ePeriodLength->setCurrentIndex(GetParam().Unit);
    editor->ePeriod->setText(QString::fromUtf8(GetParam().Period));
    editor->btnOk->click();
    const QString message = QString::fromUtf8(GetParam().Message);
    if (message.isEmpty()) {
        ASSERT_TRUE(boxes.service->shown.isEmpty()) << boxes.service->shown.join('|').toStdString();
        auto* period = qobject_cast<TRecurrencePeriod*>(f.First->Options());
        ASSERT_NE(period, nullptr);
        EXPECT_EQ(period->PeriodType(), GetParam().Unit);
        EXPECT_EQ(period->Period(), QString::fromUtf8(GetParam().Period).toInt());
    } else {
        EXPECT_EQ(boxes.service->shown, QStringList{QStringLiteral("Error: ") + message});
        EXPECT_TRUE(editor->isVisible());
        // The stored rule is the one from before: one day.
        auto* period = qobject_cast<TRecurrencePeriod*>(f.First->Options());
        ASSERT_NE(period, nullptr);
        EXPECT_EQ(period->PeriodType(), TRecurrencePeriod::ptDays);
        EXPECT_EQ(period->Period(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeEditorPeriod,
    ::testing::Values(TPeriodCase{0, "30", ""}, TPeriodCase{0, "400", ""}, TPeriodCase{1, "0", ""},
                      TPeriodCase{1, "23", ""}, TPeriodCase{1, "24", "Enter hours from 0 to 23."},
                      TPeriodCase{1, "-1", "Enter hours from 0 to 23."}, TPeriodCase{2, "1439", ""},
                      TPeriodCase{2, "1440", "Enter minutes from 0 to 1439."},
                      TPeriodCase{2, "100000", "Enter minutes from 0 to 1439."},
                      TPeriodCase{0, "", "Enter number."}, TPeriodCase{1, "x2", "Enter number."}));

TEST(TimeTriggerEditor, Monthly_EveryItemMustBeANumber) {
    struct {
        const char* Days;
        bool Accepted;
    } const cases[] = {
        {"1,15,31", true}, {"5", true}, {"1,,2", false}, {"1;2", false}, {"first", false}};
    for (const auto& c : cases) {
        TInstalledRecorder boxes;
        TEditFixture f;
        auto form = f.EditFirst();
        auto* editor = static_cast<TTimeTriggerEditor*>(form.get());
        editor->eRecurrence->setCurrentIndex(TTimeTrigger::ttMonthly);
        editor->eDays->setText(QString::fromLatin1(c.Days));
        editor->btnOk->click();
        if (c.Accepted) {
            EXPECT_TRUE(boxes.service->shown.isEmpty()) << c.Days;
            auto* month = qobject_cast<TRecurrenceMonth*>(f.First->Options());
            ASSERT_NE(month, nullptr) << c.Days;
            EXPECT_EQ(month->Days(), QString::fromLatin1(c.Days));
        } else {
            EXPECT_EQ(boxes.service->shown,
                      QStringList{QStringLiteral(
                          "Error: Days of month are not valid. Delimited days with comma.")})
                << c.Days;
            EXPECT_EQ(f.First->Recurrence(), TTimeTrigger::ttPeriod) << c.Days;
        }
    }
}

TEST(TimeTriggerEditor, Recurrence_EnablesOnlyItsControls) {
    TEditFixture f;
    auto form = f.EditFirst();
    auto* e = static_cast<TTimeTriggerEditor*>(form.get());
    // period, unit, time, exactly, weekdays, days of month, date
    struct {
        int Recurrence;
        bool Enabled[7];
    } const cases[] = {
        {TTimeTrigger::ttPeriod, {true, true, false, false, false, false, false}},
        {TTimeTrigger::ttDaily, {false, false, true, true, false, false, false}},
        {TTimeTrigger::ttWeekly, {false, false, true, false, true, false, false}},
        {TTimeTrigger::ttMonthly, {false, false, true, false, false, true, false}},
        {TTimeTrigger::ttOnce, {false, false, true, false, false, false, true}},
    };
    for (const auto& c : cases) {
        e->eRecurrence->setCurrentIndex(c.Recurrence);
        const bool actual[7] = {e->ePeriod->isEnabled(),   e->ePeriodLength->isEnabled(),
                                e->eHour->isEnabled(),     e->cbExactly->isEnabled(),
                                e->cbDays[3]->isEnabled(), e->eDays->isEnabled(),
                                e->eDate->isEnabled()};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(actual[i], c.Enabled[i]) << "recurrence " << c.Recurrence << " control " << i;
    }
}

TEST(TimeTriggerEditor, EachRecurrence_SavesItsRule_AndLoadsItBack) {
    TInstalledRecorder boxes;
    TEditFixture f;
    const double halfPastEight = 8.5 / 24;
    const TDateTime now = EncodeDate(2024, 5, 1) + 9.0 / 24;
    {
        auto form = f.EditFirst();
        auto* e = static_cast<TTimeTriggerEditor*>(form.get());
        e->eRecurrence->setCurrentIndex(TTimeTrigger::ttWeekly);
        e->eHour->setTime(QTime(8, 30));
        e->cbDays[0]->setChecked(true); // Monday
        e->cbDays[4]->setChecked(true); // Friday
        e->btnOk->click();
    }
    ASSERT_TRUE(boxes.service->shown.isEmpty()) << boxes.service->shown.join('|').toStdString();
    auto* weekly = qobject_cast<TRecurrenceDay*>(f.First->Options());
    ASSERT_NE(weekly, nullptr);
    EXPECT_EQ(weekly->Days(), TRecurrenceDay::dwMonday | TRecurrenceDay::dwFriday);
    EXPECT_NEAR(weekly->Time(), halfPastEight, 1e-9);
    // Wednesday 1 May 2024, 09:00: Monday 08:30 of that week is due for a trigger last run
    // the week before.
    EXPECT_TRUE(weekly->IsDueAt(now, now - 7));
    {
        auto form = f.EditFirst();
        auto* e = static_cast<TTimeTriggerEditor*>(form.get());
        EXPECT_EQ(e->eRecurrence->currentIndex(), TTimeTrigger::ttWeekly);
        EXPECT_EQ(e->eHour->time(), QTime(8, 30));
        EXPECT_TRUE(e->cbDays[0]->isChecked());
        EXPECT_FALSE(e->cbDays[1]->isChecked());
        EXPECT_TRUE(e->cbDays[4]->isChecked());
        e->eRecurrence->setCurrentIndex(TTimeTrigger::ttOnce);
        e->eDate->setDate(QDate(2024, 12, 24));
        e->eHour->setTime(QTime(18, 0, 5));
        e->btnOk->click();
    }
    auto* once = qobject_cast<TRecurrenceDate*>(f.First->Options());
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(once->Date(), EncodeDate(2024, 12, 24));
    EXPECT_NEAR(once->Time(), (18 * 3600 + 5) / 86400.0, 1e-9);
    {
        auto form = f.EditFirst();
        auto* e = static_cast<TTimeTriggerEditor*>(form.get());
        EXPECT_EQ(e->eDate->date(), QDate(2024, 12, 24));
        EXPECT_EQ(e->eHour->time(), QTime(18, 0, 5));
        e->eRecurrence->setCurrentIndex(TTimeTrigger::ttDaily);
        e->cbExactly->setChecked(true);
        e->btnOk->click();
    }
    auto* daily = qobject_cast<TRecurrenceHour*>(f.First->Options());
    ASSERT_NE(daily, nullptr);
    EXPECT_NEAR(daily->Time(), (18 * 3600 + 5) / 86400.0, 1e-9);
    EXPECT_TRUE(f.First->Exactly());
    EXPECT_TRUE(boxes.service->shown.isEmpty()) << boxes.service->shown.join('|').toStdString();
}

// ---------------------------------------------------------------- idle trigger editor

TEST(IdleTriggerEditor, SavesMinutes_RefusesText_AutoActivateOff) {
    TInstalledRecorder boxes;
    TEditFixture f;
    auto* idle = new TIdleTrigger(&f.List);
    idle->SetDisplayName(QStringLiteral("Idle1"));
    idle->SetProjectName(f.Project);
    f.List.AddTrigger(idle);
    std::unique_ptr<TTriggerEditForm> form(CreateTriggerEditor(idle));
    form->NameBeforeEdit = idle->DisplayName();
    form->TriggerList = &f.List;
    form->show();
    auto* e = dynamic_cast<TIdleTriggerEditor*>(form.get());
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->eAutoActivate->isEnabled());
    EXPECT_EQ(e->ePeriod->text(), QStringLiteral("10"));
    e->ePeriod->setText(QStringLiteral("ten"));
    e->btnOk->click();
    EXPECT_EQ(boxes.service->shown, QStringList{QStringLiteral("Error: Enter number.")});
    EXPECT_EQ(idle->After(), 10);
    boxes.service->shown.clear();
    e->ePeriod->setText(QStringLiteral("25"));
    e->btnOk->click();
    EXPECT_TRUE(boxes.service->shown.isEmpty());
    EXPECT_EQ(idle->After(), 25);
}

} // namespace
