/*
 * Teaches the translator how to handle the common Qt widgets and actions.
 * RegisterControlTranslators hands TqzTranslate one handler per Qt class; a handler reads the
 * texts of the object it is given, passes them through TranslateText and sets the results on the
 * same object. Handlers keep no state, so a second run over an object starts from the text the
 * first one left there.
 */
#include "qzTranslators.h"

#include "qzTranslate.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMutex>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// T is named at each call because it cannot be deduced from a lambda; once it is given, the lambda
// converts to the std::function.
template <class T>
void Register(const std::function<void(TqzTranslate*, T*)>& handler) {
    TqzTranslate::RegisterHandler<T>(handler);
}

// An empty tool tip is left alone, so the translator is not asked about text that is not there.
void TranslateToolTip(TqzTranslate* tr, QWidget* w) {
    if (!w->toolTip().isEmpty())
        w->setToolTip(tr->TranslateText(w->toolTip()));
}

void TranslateWindow(TqzTranslate* tr, QWidget* w) {
    w->setWindowTitle(tr->TranslateText(w->windowTitle()));
    TranslateToolTip(tr, w);
}

} // namespace

void RegisterControlTranslators() {
    // The flag is set and the handlers are registered under one lock, so a second thread that
    // calls meanwhile returns only after the whole set is in place.
    static QMutex lock;
    static bool done = false;
    QMutexLocker locker(&lock);
    if (done)
        return;
    done = true;

    Register<QPushButton>([](TqzTranslate* tr, QPushButton* b) {
        b->setText(tr->TranslateText(b->text()));
        TranslateToolTip(tr, b);
    });
    Register<QLabel>([](TqzTranslate* tr, QLabel* l) {
        l->setText(tr->TranslateText(l->text()));
        TranslateToolTip(tr, l);
    });
    Register<QCheckBox>([](TqzTranslate* tr, QCheckBox* c) {
        c->setText(tr->TranslateText(c->text()));
        TranslateToolTip(tr, c);
    });
    Register<QTabWidget>([](TqzTranslate* tr, QTabWidget* t) {
        // Tabs have texts and tool tips of their own, apart from the widget's tool tip, which
        // comes last.
        for (int i = 0; i < t->count(); ++i) {
            t->setTabText(i, tr->TranslateText(t->tabText(i)));
            if (!t->tabToolTip(i).isEmpty())
                t->setTabToolTip(i, tr->TranslateText(t->tabToolTip(i)));
        }
        TranslateToolTip(tr, t);
    });
    Register<QTreeWidget>([](TqzTranslate* tr, QTreeWidget* t) {
        // Translates the column titles only; the items of the tree are data and stay as they are.
        if (QTreeWidgetItem* header = t->headerItem())
            for (int i = 0; i < header->columnCount(); ++i)
                header->setText(i, tr->TranslateText(header->text(i)));
        TranslateToolTip(tr, t);
    });
    Register<QAction>([](TqzTranslate* tr, QAction* a) {
        // A tool tip that only repeats the text is Qt's own default, not a hint of ours.
        const QString tip = a->toolTip();
        // Has to be worked out before setText, while the tip and the text still belong together.
        // For the text "&Open" the tip "Open" is not counted as our own and is not set, so Qt goes
        // on deriving it from the new text.
        const bool ownTip = !tip.isEmpty() && tip != QString(a->text()).remove(QLatin1Char('&'));
        a->setText(tr->TranslateText(a->text()));
        if (ownTip)
            a->setToolTip(tr->TranslateText(tip));
        if (!a->statusTip().isEmpty())
            a->setStatusTip(tr->TranslateText(a->statusTip()));
    });
    Register<QDialog>([](TqzTranslate* tr, QDialog* d) { TranslateWindow(tr, d); });
    Register<QMainWindow>([](TqzTranslate* tr, QMainWindow* w) { TranslateWindow(tr, w); });
    Register<QToolButton>([](TqzTranslate* tr, QToolButton* b) {
        // A button that shows an action gets its texts from the action.
        if (b->defaultAction())
            return;
        TranslateToolTip(tr, b);
        b->setText(tr->TranslateText(b->text()));
    });
    Register<QLineEdit>([](TqzTranslate* tr, QLineEdit* e) {
        // The editor inside a combo or spin box shows that control's value, not a text of ours.
        QWidget* parent = e->parentWidget();
        if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent))
            return;
        e->setText(tr->TranslateText(e->text()));
        if (!e->placeholderText().isEmpty())
            e->setPlaceholderText(tr->TranslateText(e->placeholderText()));
        TranslateToolTip(tr, e);
    });
    // Item texts are replaced in place, so indexes and the selection stay valid, but code that
    // compares item texts sees the translated ones.
    Register<QComboBox>([](TqzTranslate* tr, QComboBox* c) {
        for (int i = 0; i < c->count(); ++i)
            c->setItemText(i, tr->TranslateText(c->itemText(i)));
        TranslateToolTip(tr, c);
    });
}
