/*
 * Routes texts to an engine that answers by CRC-32 identifier, and routes objects to handlers
 * registered for their class. The free functions at the end work through the translator in
 * g_global; without one they return the text as it came or do nothing. TranslateText also records
 * the engine's answer when a store is set. The component, form and panel calls only walk objects
 * and leave the work to the handlers, which all translators share and which must be registered
 * before the walk that needs them.
 */
#include "qzTranslate.h"

#include "qzCRC32.h"
#include "qzExceptions.h"

#include <QMutexLocker>

#include <atomic>
#include <utility>

namespace {

// At most one translator is global; a later SetIsGlobal(true) replaces the earlier one.
std::atomic<TqzTranslate*> g_global{nullptr};

struct THandlerEntry {
    const QMetaObject* componentClass;
    TqzTranslate::THandler handler;
};

// Built on first use, so handlers can be registered from static initializers in other files
// whatever their order.
QList<THandlerEntry>& Handlers() {
    static QList<THandlerEntry> handlers;
    return handlers;
}

} // namespace

TqzTranslateEngine::TqzTranslateEngine(QObject* owner) : QObject(owner) {}

TqzTranslateStore::TqzTranslateStore(QObject* owner) : QObject(owner) {}

void TqzTranslateStore::Add(const QString& text, qint32 id) {
    QMutexLocker locker(&m_lock);
    m_entries.append(TEntry{text, id});
}

QList<TqzTranslateStore::TEntry> TqzTranslateStore::Entries() const {
    QMutexLocker locker(&m_lock);
    return m_entries;
}

void TqzTranslateStore::Clear() {
    QMutexLocker locker(&m_lock);
    m_entries.clear();
}

TqzTranslate::TqzTranslate(QObject* owner) : QObject(owner) {}

TqzTranslate::~TqzTranslate() {
    // Clears the pointer only if it still names this object, so a translator that took over stays
    // global. The local is needed because a failed exchange writes the current value into it.
    TqzTranslate* self = this;
    g_global.compare_exchange_strong(self, nullptr);
}

bool TqzTranslate::IsGlobal() const {
    return g_global.load() == this;
}

void TqzTranslate::SetIsGlobal(bool value) {
    if (value) {
        g_global.store(this);
    } else {
        TqzTranslate* self = this;
        g_global.compare_exchange_strong(self, nullptr);
    }
}

QString TqzTranslate::TranslateText(const QString& text) {
    if (text.isEmpty())
        return QString();
    // Checked before the state, so the mark is dropped in tsDefault too: ">Total" gives "Total".
    if (text.front() == QLatin1Char('>'))
        return text.mid(1);
    if (m_state == tsDefault)
        return text;
    TqzTranslateEngine* engine = m_engine.data();
    if (!engine)
        throw Exception(QStringLiteral("Translate engine not assigned"));
    const qint32 id = TextCRC32(text);
    QString result;
    engine->Translate(id, text, result);
    // Stores the translated text, not the original, once per call, so repeats appear again.
    if (TqzTranslateStore* store = m_store.data())
        store->Add(result, id);
    return result;
}

void TqzTranslate::TranslateComponent(QObject* component) {
    if (m_state != tsTranslate || !component)
        return;
    const QMetaObject* meta = component->metaObject();
    for (const THandlerEntry& entry : std::as_const(Handlers())) {
        if (meta->inherits(entry.componentClass)) {
            entry.handler(this, component);
            return;
        }
    }
}

void TqzTranslate::TranslateForm(QObject* form) {
    if (m_state != tsTranslate || !form)
        return;
    TranslateComponent(form);
    for (QObject* child : form->findChildren<QObject*>())
        TranslateComponent(child);
}

void TqzTranslate::TranslatePanel(QObject* control) {
    if (m_state != tsTranslate || !control)
        return;
    TranslateComponent(control);
    // Child widgets only: the engine layer knows widgets as objects that say they are one.
    const QObjectList children = control->children();
    for (QObject* child : children)
        if (child->isWidgetType())
            TranslatePanel(child);
}

void TqzTranslate::RegisterHandler(const THandler& handler, const QMetaObject* componentClass) {
    Handlers().append(THandlerEntry{componentClass, handler});
}

TqzTranslate* GlobalTranslator() {
    return g_global.load();
}

QString TranslateText(const QString& text) {
    TqzTranslate* translator = GlobalTranslator();
    return translator ? translator->TranslateText(text) : text;
}

void TranslateComponent(QObject* component) {
    if (TqzTranslate* translator = GlobalTranslator())
        translator->TranslateComponent(component);
}

void TranslateForm(QObject* form) {
    if (TqzTranslate* translator = GlobalTranslator())
        translator->TranslateForm(form);
}

void TranslatePanel(QObject* control) {
    if (TqzTranslate* translator = GlobalTranslator())
        translator->TranslatePanel(control);
}
