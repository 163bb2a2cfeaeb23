#pragma once

// The one borderless pop-up on which every drop-down of the library lives. It never takes
// the focus from its owner: while it exists, every mouse press and key of the application
// passes through it first. A press outside it or Esc closes it; a press inside it and any
// other key go to the owner's handlers, which say whether the form closes and whether the
// event is used up.

#include <QFrame>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QMouseEvent;

class TDropDownForm3 : public QFrame {
    Q_OBJECT
public:
    TDropDownForm3();
    ~TDropDownForm3() override;

    // The control the drop-down belongs to.
    QWidget* DropDownControl = nullptr;
    // A left press or double click inside the form; starts with close and handled true.
    std::function<void(QObject* target, QMouseEvent& event, bool& close, bool& handled)>
        OnDropDownClick;
    // A key other than Esc; starts with close and handled false.
    std::function<void(QKeyEvent& event, bool& close, bool& handled)> OnDropDownKey;

    // Puts a control on the form and sizes the form to it.
    void SetControl(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TDelivery {
        const QEvent* event = nullptr;
        QPointer<QWidget> target;
    };
    static bool Propagated(TDelivery& last, const QEvent* event, QObject* target);
    TDelivery m_lastKey, m_lastMouse;
};

// Frees the current drop-down form, if any, and makes a new one.
TDropDownForm3* CreateDropDownForm();
// The current drop-down form or nullptr.
TDropDownForm3* DropDownForm();
bool IsDropDownShowing();
// Shows the form at its place without activating it, moved up by its own height when it
// would reach past the bottom of the screen.
void ShowDropDownForm();
void CloseDropDownForm();
// Where a drop-down of that height placed at top ends up on a screen whose bottom edge is
// screenBottom (exclusive).
int DropDownTop(int top, int height, int screenBottom);
