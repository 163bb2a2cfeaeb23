#pragma once

// The polled kinds: the server timer asks them at every tick whether they are due. A time
// trigger measures its recurrence against its last execution; an idle trigger fires once per
// spell without user input.

#include "FlowServerClasses.h"

#include <functional>
#include <optional>

class TTimeTrigger;

// The clock the due tests read; tests put a fixed one in. Nothing put in: the local time.
void SetTriggerClock(std::function<TDateTime()> clock);
TDateTime TriggerClockNow();

// One recurrence rule. `now` is N and `last` L (0 when the trigger never fired).
class TRecurrence : public TComponent {
    Q_OBJECT
public:
    explicit TRecurrence(QObject* owner = nullptr) : TComponent(owner) {}
    TTimeTrigger* Trigger = nullptr;
    virtual bool IsDueAt(TDateTime now, TDateTime last) const = 0;
};

class TRecurrencePeriod : public TRecurrence {
    Q_OBJECT
public:
    enum TPeriodType { ptDays, ptHours, ptMinutes };
    Q_ENUM(TPeriodType)
private:
    Q_PROPERTY(TPeriodType PeriodType READ PeriodType WRITE SetPeriodType)
    Q_PROPERTY(int Period READ Period WRITE SetPeriod)
public:
    Q_INVOKABLE explicit TRecurrencePeriod(QObject* owner = nullptr) : TRecurrence(owner) {}
    TPeriodType PeriodType() const { return m_periodType; }
    void SetPeriodType(TPeriodType value) { m_periodType = value; }
    int Period() const { return m_period; }
    void SetPeriod(int value) { m_period = value; }
    // The period's length in days.
    double Length() const;
    bool IsDueAt(TDateTime now, TDateTime last) const override;

private:
    TPeriodType m_periodType = ptDays;
    int m_period = 0;
};

class TRecurrenceHour : public TRecurrence {
    Q_OBJECT
    Q_PROPERTY(double Time READ Time WRITE SetTime)
public:
    Q_INVOKABLE explicit TRecurrenceHour(QObject* owner = nullptr) : TRecurrence(owner) {}
    double Time() const { return m_time; }
    void SetTime(double value) { m_time = value; }
    bool IsDueAt(TDateTime now, TDateTime last) const override;

private:
    double m_time = 0;
};

class TRecurrenceDay : public TRecurrence {
    Q_OBJECT
public:
    enum TDayOfWeek {
        dwMonday = 0x01,
        dwTuesday = 0x02,
        dwWednesday = 0x04,
        dwThursday = 0x08,
        dwFriday = 0x10,
        dwSaturday = 0x20,
        dwSunday = 0x40
    };
    Q_DECLARE_FLAGS(TDaysOfWeek, TDayOfWeek)
    Q_FLAG(TDaysOfWeek)
private:
    Q_PROPERTY(TDaysOfWeek Days READ Days WRITE SetDays)
    Q_PROPERTY(double Time READ Time WRITE SetTime)
public:
    Q_INVOKABLE explicit TRecurrenceDay(QObject* owner = nullptr) : TRecurrence(owner) {}
    TDaysOfWeek Days() const { return m_days; }
    void SetDays(TDaysOfWeek value) { m_days = value; }
    double Time() const { return m_time; }
    void SetTime(double value) { m_time = value; }
    bool IsDueAt(TDateTime now, TDateTime last) const override;

private:
    TDaysOfWeek m_days;
    double m_time = 0;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TRecurrenceDay::TDaysOfWeek)

class TRecurrenceMonth : public TRecurrence {
    Q_OBJECT
    Q_PROPERTY(QString Days READ Days WRITE SetDays)
    Q_PROPERTY(double Time READ Time WRITE SetTime)
public:
    Q_INVOKABLE explicit TRecurrenceMonth(QObject* owner = nullptr) : TRecurrence(owner) {}
    QString Days() const { return m_days; }
    void SetDays(const QString& value) { m_days = value; }
    double Time() const { return m_time; }
    void SetTime(double value) { m_time = value; }
    bool IsDueAt(TDateTime now, TDateTime last) const override;
    // True when every comma-separated item is a whole number (what the editor demands).
    static bool DaysAreValid(const QString& days);

private:
    QString m_days;
    double m_time = 0;
};

class TRecurrenceDate : public TRecurrence {
    Q_OBJECT
    Q_PROPERTY(double Date READ Date WRITE SetDate)
    Q_PROPERTY(double Time READ Time WRITE SetTime)
public:
    Q_INVOKABLE explicit TRecurrenceDate(QObject* owner = nullptr) : TRecurrence(owner) {}
    double Date() const { return m_date; }
    void SetDate(double value) { m_date = value; }
    double Time() const { return m_time; }
    void SetTime(double value) { m_time = value; }
    bool IsDueAt(TDateTime now, TDateTime last) const override;

private:
    double m_date = 0;
    double m_time = 0;
};

class TTimeTrigger : public TFlowTrigger {
    Q_OBJECT
public:
    enum TRecurrenceType { ttPeriod, ttDaily, ttWeekly, ttMonthly, ttOnce };
    Q_ENUM(TRecurrenceType)
private:
    // Recurrence is read before Options: it makes the object whose properties follow.
    Q_PROPERTY(TRecurrenceType Recurrence READ Recurrence WRITE SetRecurrence)
    Q_PROPERTY(TRecurrence* Options READ Options)
    Q_PROPERTY(bool Exactly READ Exactly WRITE SetExactly)
public:
    Q_INVOKABLE explicit TTimeTrigger(QObject* owner = nullptr);
    QString GetKindName() const override;
    QString GetKindDescription() const override;
    QString GetHint() const override;
    int GetImageIndex() const override { return 1; }
    bool NeedsTimer() const override { return true; }
    bool IsDue() override;

    TRecurrenceType Recurrence() const { return m_recurrence; }
    // Replaces Options with a new rule of the type, its settings at their zero values.
    void SetRecurrence(TRecurrenceType value);
    TRecurrence* Options() const { return m_options.get(); }
    bool Exactly() const { return m_exactly; }
    void SetExactly(bool value) { m_exactly = value; }

private:
    TRecurrenceType m_recurrence = ttPeriod;
    std::unique_ptr<TRecurrence> m_options;
    bool m_exactly = false;
};

// How long the user has given no input, in milliseconds; none when it cannot be told (no
// display). Tests put their own in; nothing put in: the X server's screen-saver counter.
void SetUserIdleSource(std::function<std::optional<quint64>()> source);
std::optional<quint64> UserIdleMilliseconds();

class TIdleTrigger : public TFlowTrigger {
    Q_OBJECT
    Q_PROPERTY(int After READ After WRITE SetAfter)
public:
    Q_INVOKABLE explicit TIdleTrigger(QObject* owner = nullptr) : TFlowTrigger(owner) {}
    QString GetKindName() const override;
    QString GetKindDescription() const override;
    QString GetHint() const override;
    int GetImageIndex() const override { return 1; }
    bool NeedsTimer() const override { return true; }
    bool NeedsDisplay() const override { return true; }
    // Due once per idle spell: answering True uses up the spell's firing.
    bool IsDue() override;
    // The same answer without using up the firing (for painting).
    bool LooksDue() override;

    int After() const { return m_after; }
    void SetAfter(int minutes) { m_after = minutes; }

private:
    // Minutes of the current spell; none without an idle source. Ends a spell on input.
    std::optional<quint64> IdleMinutes();

    int m_after = 10;
    bool m_fired = false;
};
