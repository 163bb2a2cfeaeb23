#pragma once

// The editors of the polled kinds: the time trigger's recurrence on the tab "Reoccurence"
// and the idle trigger's minutes on the tab "Idle".

#include "FTriggerEdit.h"

class QComboBox;
class QDateEdit;
class QTimeEdit;

class TTimeTriggerEditor : public TTriggerEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTimeTriggerEditor(QWidget* parent = nullptr);

    void ValidateInput() override;
    void LoadFromTrigger() override;
    void SaveToTrigger() override;

    // Enables only the controls of the chosen recurrence.
    void eRecurrenceChange();

    QComboBox* eRecurrence = nullptr;
    QCheckBox* cbDays[7] = {}; // Monday to Sunday
    QDateEdit* eDate = nullptr;
    QTimeEdit* eHour = nullptr;
    QLineEdit* ePeriod = nullptr;
    QComboBox* ePeriodLength = nullptr;
    QLineEdit* eDays = nullptr;
    QCheckBox* cbExactly = nullptr;
};

class TIdleTriggerEditor : public TTriggerEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TIdleTriggerEditor(QWidget* parent = nullptr);

    void ValidateInput() override;
    void LoadFromTrigger() override;
    void SaveToTrigger() override;

    QLineEdit* ePeriod = nullptr;
};

// The largest period the due test can measure in hours and in minutes: a whole day is
// written in days.
inline constexpr int MaxPeriodHours = 23;
inline constexpr int MaxPeriodMinutes = 1439;
