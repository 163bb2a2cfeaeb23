/*
 * Teaches the translator which texts of each Qt class to translate, and builds the global
 * translator from the user's language setting. CreateGlobalTranslator finds the language file
 * through LanguageFileName and loads it; if that succeeds, it turns translation on and registers
 * the handlers. Each handler reads a control's texts and writes the translations back in place.
 * Registration is process-wide and happens once, guarded by a lock and a flag in each registering
 * function.
 */
#include "qzTranslators.h"

#include "core/qzFileUtils.h"
#include "core/qzIniUtils.h"
#include "core/qzTranslate.h"
#include "core/qzTranslatorStrings.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMutex>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// Reads each heading from the model and writes the translation back to it, so all views of that
// model show it. A model that does not implement setHeaderData keeps its own headings. A view
// without a model is skipped.
void TranslateHeader(TqzTranslate* tr, QAbstractItemModel* model, Qt::Orientation orientation) {
    if (!model)
        return;
    const int n = orientation == Qt::Horizontal ? model->columnCount() : model->rowCount();
    for (int i = 0; i < n; ++i) {
        const QString text = model->headerData(i, orientation, Qt::DisplayRole).toString();
        if (!text.isEmpty())
            model->setHeaderData(i, orientation, tr->TranslateText(text), Qt::DisplayRole);
    }
}

// Naming T in the call lets a plain lambda convert to the std::function; T could not be deduced
// from the lambda.
template <class T> void Register(const std::function<void(TqzTranslate*, T*)>& handler) {
    TqzTranslate::RegisterHandler<T>(handler);
}

// Writes back only texts that exist: setting an empty text has side effects (a label would
// drop its picture).
template <class Get, class Set> void TranslateProperty(TqzTranslate* tr, Get get, Set set) {
    const QString text = get();
    if (!text.isEmpty())
        set(tr->TranslateText(text));
}

void TranslateToolTip(TqzTranslate* tr, QWidget* w) {
    if (!w->toolTip().isEmpty())
        w->setToolTip(tr->TranslateText(w->toolTip()));
}

void TranslateWindow(TqzTranslate* tr, QWidget* w) {
    TranslateProperty(
        tr, [w]() { return w->windowTitle(); }, [w](const QString& t) { w->setWindowTitle(t); });
    TranslateToolTip(tr, w);
}

} // namespace

void RegisterControlTranslators() {
    static QMutex lock;
    static bool done = false;
    // The lock is held until the function returns, so a second thread waits for the registration
    // to finish instead of seeing the flag set while handlers are still being added.
    QMutexLocker locker(&lock);
    if (done)
        return;
    done = true;

    Register<QPushButton>([](TqzTranslate* tr, QPushButton* b) {
        TranslateProperty(
            tr, [b]() { return b->text(); }, [b](const QString& t) { b->setText(t); });
        TranslateToolTip(tr, b);
    });
    Register<QLabel>([](TqzTranslate* tr, QLabel* l) {
        TranslateProperty(
            tr, [l]() { return l->text(); }, [l](const QString& t) { l->setText(t); });
        TranslateToolTip(tr, l);
    });
    Register<QCheckBox>([](TqzTranslate* tr, QCheckBox* c) {
        TranslateProperty(
            tr, [c]() { return c->text(); }, [c](const QString& t) { c->setText(t); });
        TranslateToolTip(tr, c);
    });
    Register<QTabWidget>([](TqzTranslate* tr, QTabWidget* t) {
        for (int i = 0; i < t->count(); ++i) {
            t->setTabText(i, tr->TranslateText(t->tabText(i)));
            if (!t->tabToolTip(i).isEmpty())
                t->setTabToolTip(i, tr->TranslateText(t->tabToolTip(i)));
        }
        TranslateToolTip(tr, t);
    });
    // Touches the column headings alone; the rows are left as they are.
    Register<QTreeWidget>([](TqzTranslate* tr, QTreeWidget* t) {
        if (QTreeWidgetItem* header = t->headerItem())
            for (int i = 0; i < header->columnCount(); ++i)
                header->setText(i, tr->TranslateText(header->text(i)));
        TranslateToolTip(tr, t);
    });
    Register<QAction>([](TqzTranslate* tr, QAction* a) {
        // A tool tip that only repeats the text is Qt's own default, not a hint of ours.
        const QString tip = a->toolTip();
        // For the text "&Open" Qt's own tip is "Open", which equals the text without its ampersand
        // and is left alone, so it follows the translated text by itself. "Open a file" differs
        // and is translated. This must be decided before the text changes, or the comparison would
        // use the new text.
        const bool ownTip = !tip.isEmpty() && tip != QString(a->text()).remove(QLatin1Char('&'));
        TranslateProperty(
            tr, [a]() { return a->text(); }, [a](const QString& t) { a->setText(t); });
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
        TranslateProperty(
            tr, [b]() { return b->text(); }, [b](const QString& t) { b->setText(t); });
    });
    Register<QLineEdit>([](TqzTranslate* tr, QLineEdit* e) {
        // The editor inside a combo or spin box shows that control's value, not a text of ours.
        QWidget* parent = e->parentWidget();
        if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent))
            return;
        // The edited text is the user's value (a name, a path): translating it would change
        // what gets stored. Only the texts that describe the field are ours.
        if (!e->placeholderText().isEmpty())
            e->setPlaceholderText(tr->TranslateText(e->placeholderText()));
        TranslateToolTip(tr, e);
    });
    Register<QComboBox>([](TqzTranslate* tr, QComboBox* c) {
        // Every item's text is replaced, whatever filled the list, while index and item data stay.
        // Code that must recognise a choice should go by those, not by the text.
        for (int i = 0; i < c->count(); ++i)
            c->setItemText(i, tr->TranslateText(c->itemText(i)));
        TranslateToolTip(tr, c);
    });
}

void RegisterTranslateHandlers(TqzTranslate* /*translator*/) {
    // The handler list is process-wide; the translator argument names who asks.
    static QMutex lock;
    // A lock and flag separate from those of RegisterControlTranslators, so either function may be
    // called without the other.
    static bool done = false;
    QMutexLocker locker(&lock);
    if (done)
        return;
    done = true;
    TqzTranslate::RegisterHandler<QTreeView>(
        std::function<void(TqzTranslate*, QTreeView*)>([](TqzTranslate* tr, QTreeView* view) {
            // A hidden header shows no text, so the model is left untouched.
            if (!view->isHeaderHidden())
                TranslateHeader(tr, view->model(), Qt::Horizontal);
        }));
    TqzTranslate::RegisterHandler<QTableView>(
        std::function<void(TqzTranslate*, QTableView*)>([](TqzTranslate* tr, QTableView* view) {
            // Column headings alone; row headings stay as the model gives them.
            TranslateHeader(tr, view->model(), Qt::Horizontal);
        }));
}

// Returns a translator in every case. Without a usable language file it stays in the default state
// and no handlers are registered from here.
TqzTranslate* CreateGlobalTranslator(QObject* owner) {
    auto* translator = new TqzTranslate(owner);
    translator->SetState(tsDefault);
    translator->SetIsGlobal(true);
    auto* engine = new TqzTranslateEngineStrings(translator);
    translator->SetTranslateEngine(engine);

    const QString path = LanguageFileName();
    // The tests run from cheap to costly: no file configured, then no regular file at that path,
    // then a failed load. Any of them leaves translation off.
    if (!path.isEmpty() && QFileInfo(path).isFile() && engine->LoadFromFile(path)) {
        translator->SetState(tsTranslate);
        RegisterControlTranslators();
        RegisterTranslateHandlers(translator);
        engine->SetTranslateOnTheFly(TranslatorModeSetting());
    }
    return translator;
}

// Looks up twice: the chosen language's name is itself the key in the Languages section. If
// eLanguage is German and that section has German=de.txt, the result is the program's folder
// followed by de.txt, joined with no separator added here. A language without an entry gives an
// empty path, which means no translation.
QString LanguageFileName() {
    const QString ini = GetUserIniFileName(QStringLiteral("OrvaneFlow"));
    const QString language = ReadIniString(ini, QStringLiteral("Settings"),
                                           QStringLiteral("eLanguage"), QStringLiteral("English"));
    const QString file = ReadIniString(ini, QStringLiteral("Languages"), language, QString());
    return file.isEmpty() ? QString() : GetExePath() + file;
}

// Any number but 0 turns the mode on; a missing entry counts as 0.
bool TranslatorModeSetting() {
    const QString ini = GetUserIniFileName(QStringLiteral("OrvaneFlow"));
    return ReadIniInteger(ini, QStringLiteral("Settings"), QStringLiteral("TranslatorMode"), 0) !=
           0;
}
