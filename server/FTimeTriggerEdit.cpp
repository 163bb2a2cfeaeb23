/*
 * Builds the editor forms for time triggers and idle triggers and moves their settings between
 * controls and trigger. LoadFromTrigger fills the controls, ValidateInput checks the typed text,
 * and SaveToTrigger writes the controls back, each after its base form counterpart. Saving
 * converts text to numbers without checking it again, so validation has to come first. In the time
 * form the recurrence combo box index doubles as the trigger's recurrence type, and the class of
 * the trigger's options object decides which controls are loaded or saved.
 */
#include "FTimeTriggerEdit.h"

#include "TimeTrigger.h"
#include "core/qzFormat.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "ui/qzEditorChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The order matters: index i stands for the bit 1 << i of TDayOfWeek when loading and saving. The
// names also form the check boxes' object names, such as cbMonday.
const char* const DayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};

// Times are held as fractions of a day, so 0.25 is 21600000 ms, or 06:00.
constexpr double MSecsPerDay = 86400000.0;

double TimeOf(const QTime& time) {
    return time.msecsSinceStartOfDay() / MSecsPerDay;
}

// Drops the whole days and rounds to the nearest millisecond. A fraction just below 1 can round up
// to 86400000, which QTime does not accept as a time of day; the remainder turns it into 0,
// midnight.
QTime ToQTime(double time) {
    const double fraction = time - std::floor(time);
    return QTime::fromMSecsSinceStartOfDay(int(std::llround(fraction * MSecsPerDay)) % 86400000);
}

// The counterpart of EncodeDate in SaveToTrigger; floor removes any time of day before the whole
// days are decoded.
QDate ToQDate(double date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(std::floor(date), year, month, day);
    return QDate(year, month, day);
}

// Focus moves first, so the user is already at the control in question when the message appears.
// ValidateInput tests no result after this call, so stopping there rests on ShowErrorAbort.
void Refuse(QWidget* control, const QString& message) {
    control->setFocus();
    ShowErrorAbort(TranslateText(message));
}

} // namespace

TTimeTriggerEditor::TTimeTriggerEditor(QWidget* parent) : TTriggerEditForm(parent) {
    setObjectName(QStringLiteral("TimeTriggerEditor"));
    setWindowTitle(QStringLiteral("Time trigger"));
    QWidget* page = AddKindTab(QStringLiteral("Reoccurence"));
    page->setObjectName(QStringLiteral("tbReoccurence"));
    auto* layout = new QVBoxLayout(page);

    auto* recurrenceRow = new QFormLayout();
    eRecurrence = new QComboBox(page);
    eRecurrence->setObjectName(QStringLiteral("eRecurrence"));
    // Keep this order equal to the values of TTimeTrigger::TRecurrenceType: the index is compared
    // with them and cast to them, with no table between.
    eRecurrence->addItems({QStringLiteral("Period"), QStringLiteral("Daily"),
                           QStringLiteral("Weekly"), QStringLiteral("Monthly"),
                           QStringLiteral("Once")});
    recurrenceRow->addRow(QStringLiteral("Recurrence:"), eRecurrence);
    layout->addLayout(recurrenceRow);

    auto* week = new QGroupBox(QStringLiteral("Day of week"), page);
    week->setObjectName(QStringLiteral("gbDayOfWeek"));
    auto* weekLayout = new QHBoxLayout(week);
    for (int i = 0; i < 7; ++i) {
        cbDays[i] = new QCheckBox(QString::fromLatin1(DayNames[i]), week);
        cbDays[i]->setObjectName(QStringLiteral("cb") + QString::fromLatin1(DayNames[i]));
        weekLayout->addWidget(cbDays[i]);
    }
    layout->addWidget(week);

    auto* when = new QGroupBox(QStringLiteral("Date/Time"), page);
    when->setObjectName(QStringLiteral("gbDateTime"));
    auto* whenLayout = new QFormLayout(when);
    eDate = new QDateEdit(when);
    eDate->setObjectName(QStringLiteral("eDate"));
    eDate->setCalendarPopup(true);
    eDate->setDate(QDate::currentDate());
    whenLayout->addRow(QStringLiteral("Date:"), eDate);
    eHour = new QTimeEdit(when);
    eHour->setObjectName(QStringLiteral("eHour"));
    eHour->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    whenLayout->addRow(QStringLiteral("Time:"), eHour);
    auto* periodRow = new QHBoxLayout();
    ePeriod = new QLineEdit(when);
    ePeriod->setObjectName(QStringLiteral("ePeriod"));
    ePeriodLength = new QComboBox(when);
    ePeriodLength->setObjectName(QStringLiteral("ePeriodLength"));
    // The index is cast to TRecurrencePeriod::TPeriodType when saving, so this order must match
    // that enum.
    ePeriodLength->addItems(
        {QStringLiteral("Day(s)"), QStringLiteral("Hour(s)"), QStringLiteral("Minute(s)")});
    ePeriodLength->setCurrentIndex(0);
    periodRow->addWidget(ePeriod, 1);
    periodRow->addWidget(ePeriodLength);
    whenLayout->addRow(QStringLiteral("After:"), periodRow);
    eDays = new QLineEdit(when);
    eDays->setObjectName(QStringLiteral("eDays"));
    whenLayout->addRow(QStringLiteral("Days of month:"), eDays);
    layout->addWidget(when);

    cbExactly = new QCheckBox(QStringLiteral("Exactly at the time (within one hour)"), page);
    cbExactly->setObjectName(QStringLiteral("cbExactly"));
    layout->addWidget(cbExactly);
    layout->addStretch(1);

    // Connected only after every control exists, because the handler touches all of them.
    connect(eRecurrence, &QComboBox::currentIndexChanged, this,
            &TTimeTriggerEditor::eRecurrenceChange);
    eRecurrence->setCurrentIndex(0);
    // Called directly because the combo box already stands at index 0 once its items are added;
    // setting 0 again emits no signal, and all controls would stay enabled.
    eRecurrenceChange();
    TranslateForm(this);
}

// Enables just the controls that the chosen recurrence uses. The others are disabled but not
// cleared, so switching to another kind and back keeps what was entered.
void TTimeTriggerEditor::eRecurrenceChange() {
    const int kind = eRecurrence->currentIndex();
    const bool period = kind == TTimeTrigger::ttPeriod;
    const bool daily = kind == TTimeTrigger::ttDaily;
    const bool weekly = kind == TTimeTrigger::ttWeekly;
    const bool monthly = kind == TTimeTrigger::ttMonthly;
    const bool once = kind == TTimeTrigger::ttOnce;
    ePeriod->setEnabled(period);
    ePeriodLength->setEnabled(period);
    eHour->setEnabled(daily || weekly || monthly || once);
    cbExactly->setEnabled(daily);
    for (QCheckBox* box : cbDays)
        box->setEnabled(weekly);
    eDays->setEnabled(monthly);
    eDate->setEnabled(once);
}

void TTimeTriggerEditor::ValidateInput() {
    TTriggerEditForm::ValidateInput();
    switch (eRecurrence->currentIndex()) {
    case TTimeTrigger::ttPeriod: {
        // Comes before StrToInt, so that the conversion below works on text already checked as a
        // number.
        CheckEditNumber(ePeriod);
        // Hours and minutes beyond a day cannot be told apart from a shorter period by the
        // due test; a longer period is given in days.
        const int period = StrToInt(ePeriod->text());
        // For example, 23 hours pass, while 24 are refused and have to be entered as 1 day.
        if (ePeriodLength->currentIndex() == TRecurrencePeriod::ptHours &&
            (period < 0 || period > MaxPeriodHours))
            Refuse(ePeriod, QStringLiteral("Enter hours from 0 to 23."));
        // 90 minutes pass; 1440, a full day, are refused.
        if (ePeriodLength->currentIndex() == TRecurrencePeriod::ptMinutes &&
            (period < 0 || period > MaxPeriodMinutes))
            Refuse(ePeriod, QStringLiteral("Enter minutes from 0 to 1439."));
        break;
    }
    // The day list is checked for this kind alone, so text left in the disabled field does not
    // block saving another kind.
    case TTimeTrigger::ttMonthly:
        if (!TRecurrenceMonth::DaysAreValid(eDays->text()))
            Refuse(eDays,
                   QStringLiteral("Days of month are not valid. Delimited days with comma."));
        break;
    default:
        break;
    }
}

void TTimeTriggerEditor::LoadFromTrigger() {
    TTriggerEditForm::LoadFromTrigger();
    auto* trigger = qobject_cast<TTimeTrigger*>(Trigger);
    // With a trigger of another class, only the base form's fields are loaded.
    if (!trigger)
        return;
    cbExactly->setChecked(trigger->Exactly());
    eRecurrence->setCurrentIndex(trigger->Recurrence());
    // Needed when the loaded recurrence equals the index already shown, since no change signal
    // comes then. Otherwise it runs a second time with the same outcome.
    eRecurrenceChange();
    TRecurrence* options = trigger->Options();
    if (auto* period = qobject_cast<TRecurrencePeriod*>(options)) {
        ePeriodLength->setCurrentIndex(period->PeriodType());
        ePeriod->setText(QString::number(period->Period()));
    } else if (auto* daily = qobject_cast<TRecurrenceHour*>(options)) {
        eHour->setTime(ToQTime(daily->Time()));
    } else if (auto* weekly = qobject_cast<TRecurrenceDay*>(options)) {
        eHour->setTime(ToQTime(weekly->Time()));
        // Wednesday has i = 2, so its box follows bit 4.
        for (int i = 0; i < 7; ++i)
            cbDays[i]->setChecked(weekly->Days().testFlag(TRecurrenceDay::TDayOfWeek(1 << i)));
    } else if (auto* monthly = qobject_cast<TRecurrenceMonth*>(options)) {
        eHour->setTime(ToQTime(monthly->Time()));
        eDays->setText(monthly->Days());
    } else if (auto* once = qobject_cast<TRecurrenceDate*>(options)) {
        eHour->setTime(ToQTime(once->Time()));
        // A date below 1 counts as not set and leaves the control alone; on a first load that is
        // today, from the constructor.
        if (once->Date() >= 1)
            eDate->setDate(ToQDate(once->Date()));
    }
}

void TTimeTriggerEditor::SaveToTrigger() {
    TTriggerEditForm::SaveToTrigger();
    auto* trigger = qobject_cast<TTimeTrigger*>(Trigger);
    if (!trigger)
        return;
    trigger->SetExactly(cbExactly->isChecked());
    // Set before Options() is asked for, so that the object filled below is the one belonging to
    // the newly chosen recurrence, not to the previous one.
    trigger->SetRecurrence(TTimeTrigger::TRecurrenceType(eRecurrence->currentIndex()));
    const double time = TimeOf(eHour->time());
    TRecurrence* options = trigger->Options();
    if (auto* period = qobject_cast<TRecurrencePeriod*>(options)) {
        period->SetPeriodType(TRecurrencePeriod::TPeriodType(ePeriodLength->currentIndex()));
        // Relies on ValidateInput having accepted this text.
        period->SetPeriod(StrToInt(ePeriod->text()));
    } else if (auto* daily = qobject_cast<TRecurrenceHour*>(options)) {
        daily->SetTime(time);
    } else if (auto* weekly = qobject_cast<TRecurrenceDay*>(options)) {
        weekly->SetTime(time);
        // Starts empty and collects one bit per ticked box: Monday and Friday give 1 | 16 = 17.
        TRecurrenceDay::TDaysOfWeek days;
        for (int i = 0; i < 7; ++i)
            if (cbDays[i]->isChecked())
                days |= TRecurrenceDay::TDayOfWeek(1 << i);
        weekly->SetDays(days);
    } else if (auto* monthly = qobject_cast<TRecurrenceMonth*>(options)) {
        monthly->SetTime(time);
        monthly->SetDays(eDays->text());
    } else if (auto* once = qobject_cast<TRecurrenceDate*>(options)) {
        const QDate date = eDate->date();
        // Date and time are stored separately: the date as whole days, the time as the fraction
        // computed above.
        once->SetDate(EncodeDate(date.year(), date.month(), date.day()));
        once->SetTime(time);
    }
}

TIdleTriggerEditor::TIdleTriggerEditor(QWidget* parent) : TTriggerEditForm(parent) {
    setObjectName(QStringLiteral("IdleTriggerEditor"));
    setWindowTitle(QStringLiteral("Idle trigger"));
    QWidget* page = AddKindTab(QStringLiteral("Idle"));
    page->setObjectName(QStringLiteral("tbIdle"));
    auto* layout = new QFormLayout(page);
    ePeriod = new QLineEdit(page);
    ePeriod->setObjectName(QStringLiteral("ePeriod"));
    layout->addRow(QStringLiteral("Idle (min):"), ePeriod);
    // This control belongs to the base form; here it stays visible to the user but cannot be
    // changed.
    eAutoActivate->setEnabled(false);
    TranslateForm(this);
}

// Checks only that the text is a number; unlike the time form's period, no upper limit is applied
// here.
void TIdleTriggerEditor::ValidateInput() {
    TTriggerEditForm::ValidateInput();
    CheckEditNumber(ePeriod);
}

void TIdleTriggerEditor::LoadFromTrigger() {
    TTriggerEditForm::LoadFromTrigger();
    if (auto* trigger = qobject_cast<TIdleTrigger*>(Trigger))
        ePeriod->setText(QString::number(trigger->After()));
}

// The number is passed on unscaled, in the minutes that the field's label names.
void TIdleTriggerEditor::SaveToTrigger() {
    TTriggerEditForm::SaveToTrigger();
    if (auto* trigger = qobject_cast<TIdleTrigger*>(Trigger))
        trigger->SetAfter(StrToInt(ePeriod->text()));
}
