/*
 * Keeps one pop-up current and puts it in front of the application's input. CreateDropDownForm
 * retires the old form and makes a new one; the owner then gives it a control, handlers and a
 * position, and ShowDropDownForm fits it to the screen. The form filters the application's events
 * from its construction on, even before it is shown. Esc, a press outside, a handler's answer or
 * the application's deactivation all end in CloseDropDownForm, which acts on whichever form is
 * current.
 */
#include "qzDropDownForm3.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QPointer<TDropDownForm3>& Current() {
    static QPointer<TDropDownForm3> form;
    return form;
}

} // namespace

// An event that a widget ignored travels on to its parents and passes the application hook
// again; only its first delivery counts.
bool TDropDownForm3::Propagated(TDelivery& last, const QEvent* event, QObject* target) {
    // The cast needs a widget, so callers test isWidgetType() first. When a label ignores a press,
    // the same event comes again for its parent, an ancestor of the last target, and counts as a
    // repeat.
    auto* widget = static_cast<QWidget*>(target);
    const bool again = last.event == event && last.target && widget != last.target &&
                       widget->isAncestorOf(last.target);
    if (!again) {
        last.event = event;
        last.target = widget;
    }
    return again;
}

TDropDownForm3::TDropDownForm3()
    : QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(1, 1, 1, 1);
    box->setSizeConstraint(QLayout::SetFixedSize);
    qApp->installEventFilter(this);
}

TDropDownForm3::~TDropDownForm3() {
    qApp->removeEventFilter(this);
}

void TDropDownForm3::SetControl(QWidget* control) {
    control->setParent(this);
    layout()->addWidget(control);
    adjustSize();
}

bool TDropDownForm3::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The same press reaches the filter again for each parent it propagates to.
        if (!watched->isWidgetType() || Propagated(m_lastMouse, event, watched))
            return false;
        if (mouse->button() != Qt::LeftButton)
            return true; // right and middle presses are swallowed
        // A press outside skips the handler, so both flags stay true: the form closes and the
        // widget under the mouse never gets the press.
        bool close = true, handled = true;
        if (frameGeometry().contains(mouse->globalPosition().toPoint())) {
            if (OnDropDownClick)
                OnDropDownClick(watched, *mouse, close, handled);
        }
        if (close)
            CloseDropDownForm();
        return handled;
    }
    case QEvent::KeyPress: {
        if (!watched->isWidgetType() || Propagated(m_lastKey, event, watched))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            CloseDropDownForm();
            return true;
        }
        bool close = false, handled = false;
        if (OnDropDownKey)
            OnDropDownKey(*key, close, handled);
        if (close)
            CloseDropDownForm();
        return handled;
    }
    case QEvent::ApplicationDeactivate:
        CloseDropDownForm();
        return false;
    default:
        return false;
    }
}

TDropDownForm3* CreateDropDownForm() {
    CloseDropDownForm();
    Current() = new TDropDownForm3;
    return Current();
}

TDropDownForm3* DropDownForm() {
    return Current();
}

bool IsDropDownShowing() {
    return !Current().isNull();
}

// With top 900, height 200 and bottom 1080, 1100 is past the edge and the result is 700; a form
// ending exactly at 1080 stays.
int DropDownTop(int top, int height, int screenBottom) {
    return top + height > screenBottom ? top - height : top;
}

void ShowDropDownForm() {
    TDropDownForm3* form = Current();
    if (!form)
        return;
    form->adjustSize();
    QScreen* screen = QGuiApplication::screenAt(form->pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // QRect::bottom() is the last row inside, hence the + 1 for an exclusive edge. Without a
    // screen the form's own lower edge serves, so it does not move.
    const int bottom = screen ? screen->geometry().bottom() + 1 : form->y() + form->height();
    form->move(form->x(), DropDownTop(form->y(), form->height(), bottom));
    form->show();
    form->raise();
}

void CloseDropDownForm() {
    TDropDownForm3* form = Current();
    if (!form)
        return;
    // Cleared first, so a second close during or after this one finds no form and returns.
    Current() = nullptr;
    // The app hook goes at once; the window after the event that closed it is done.
    qApp->removeEventFilter(form);
    form->hide();
    form->deleteLater();
}
