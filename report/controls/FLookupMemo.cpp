/*
 * Builds a small tool window around one read-only memo and closes it when the user leaves it or
 * presses Esc. Keys go to the memo rather than to the form, so the form watches them through an
 * event filter.
 */
#include "FLookupMemo.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TLookupMemoForm::TLookupMemoForm(QWidget* parent) : TqzForm(parent) {
    setObjectName(QStringLiteral("LookupMemoForm"));
    setWindowTitle(QStringLiteral("Vrednost memo polja"));
    setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Closing also deletes the form, so it must be created with new, and a plain pointer to it
    // dangles after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    QFont f(QStringLiteral("Tahoma"));
    setFont(f);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->installEventFilter(this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(Memo1);
    resize(216, 81);
    SavePosToIni = true;
}

bool TLookupMemoForm::event(QEvent* event) {
    // A look at the value only: going to another window ends it.
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        close();
    // Still valid after close(), since Qt defers the deletion to the event loop.
    return TqzForm::event(event);
}

bool TLookupMemoForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        // Tests the Control bit alone, so Ctrl+Shift+A selects everything too.
        if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) {
            Memo1->selectAll();
            return true;
        }
    }
    return TqzForm::eventFilter(watched, event);
}
