#pragma once

// The small progress window of report scripts: up to two text lines and two bars over a
// cancel button. What it shows and decides lives in TRirarProgress; the window only shows it
// and turns the button into a cancel request.

#include "report/RirarProgress.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class TRirarDialog : public QDialog {
    Q_OBJECT
public:
    // The window of progress (which it does not own; the window goes with it).
    explicit TRirarDialog(TRirarProgress* progress, QWidget* parent = nullptr);
    ~TRirarDialog() override;

    TRirarProgress* Progress() const { return m_progress; }
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    QPushButton* btnCancel = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;

    // Places the bars below or in place of the hidden labels and shrinks the upper panel by
    // what is hidden.
    void AutoSetHeight();
    // Shows the progress's state.
    void Refresh();

protected:
    void reject() override;

private:
    QPointer<TRirarProgress> m_progress;
    int m_initialPanelHeight = 121;
};

// A progress object with its window: labels, bars and the cancel button as chosen; with
// showNow the window is shown (not modal) and painted at once.
TRirarProgress* CreateProgressDialog(bool showLabels, bool showBar1, bool showBar2, bool canCancel,
                                     bool showNow);
// Makes report scripts' CreateRirarDialog show the window (hosts with a display).
void InstallRirarDialog();
