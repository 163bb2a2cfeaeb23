#pragma once

// What the progress window of report scripts keeps and decides, apart from any window: two
// labels, two bars, the cancel request and how often the application gets to process its
// messages while a script works. The window (report/forms/FRirar) shows this state; a
// program without a display keeps it alone.

#include "core/qzExceptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class TRirarProgress : public QObject {
    Q_OBJECT
public:
    explicit TRirarProgress(QObject* parent = nullptr);

    // Index 0 is the first label or bar, 1 the second; others raise "ErrorActiveBar" (bars)
    // or "ErrorLabelCaption" (labels).
    int Max(int index) const;
    // Also clears a pending cancel request: a new piece of work starts.
    void SetMax(int index, int value);
    int Progress(int index) const;
    void SetProgress(int index, int value);
    QString LabelCaption(int index) const;
    void SetLabelCaption(int index, const QString& value);

    bool Cancel() const { return m_cancel; }
    void SetCancel(bool value) { m_cancel = value; }
    // Minimum milliseconds between two message-processing rounds; 0 never processes.
    unsigned AutoProcessMessages = 0;
    // How many times the update step let the application run (tests, diagnostics).
    int UpdateRounds() const { return m_rounds; }

    // With a pending cancel request: asks "Ali prekinem operacijo?"; Yes answers true, No
    // clears the request. Without one: false at once.
    bool AskCancel();

    // The window's hooks: repaint now, and process messages and come to the front.
    std::function<void()> OnChanged;
    std::function<void()> OnProcessMessages;

private:
    void CheckBar(int index) const;
    void UpdateStep();

    int m_max[2] = {100, 100};
    int m_progress[2] = {0, 0};
    QString m_labels[2];
    bool m_cancel = false;
    int m_rounds = 0;
    QElapsedTimer m_sinceUpdate;
};

// Makes the progress object of CreateRirarDialog; a host with a display installs one that
// shows the window. Unset, scripts get the window-less object.
using TRirarFactory = std::function<TRirarProgress*()>;
void SetRirarFactory(const TRirarFactory& factory);
TRirarProgress* CreateRirarProgress();
