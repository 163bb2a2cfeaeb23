#pragma once

// Every user-visible text passes through TranslateText before it is shown. A text is known
// by the CRC-32 of its English wording (see TextCRC32); a text that begins with ">" is shown
// without the ">" and never translated (names, values). Whole forms are translated through
// handlers registered per widget class.

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class TqzTranslate;

// Answers the translation of one text; Id is the text's identifier, def its English wording.
class TqzTranslateEngine : public QObject {
    Q_OBJECT
public:
    explicit TqzTranslateEngine(QObject* owner = nullptr);
    virtual void Translate(qint32 id, const QString& def, QString& result) = 0;
};

// Collects every text translated while the program runs, with its identifier.
class TqzTranslateStore : public QObject {
    Q_OBJECT
public:
    struct TEntry {
        QString Text;
        qint32 Id = 0;
    };
    explicit TqzTranslateStore(QObject* owner = nullptr);
    void Add(const QString& text, qint32 id);
    QList<TEntry> Entries() const;
    void Clear();

private:
    mutable QMutex m_lock; // run threads append while the interface thread may read
    QList<TEntry> m_entries;
};

class TqzTranslate : public QObject {
    Q_OBJECT
    Q_PROPERTY(TTranslateState State READ State WRITE SetState)
    Q_PROPERTY(TqzTranslateEngine* TranslateEngine READ TranslateEngine WRITE SetTranslateEngine)
    Q_PROPERTY(bool IsGlobal READ IsGlobal WRITE SetIsGlobal)
    Q_PROPERTY(TqzTranslateStore* Store READ Store WRITE SetStore)
    Q_CLASSINFO("default:State", "tsDefault")
public:
    enum TTranslateState { tsDefault, tsTranslate };
    Q_ENUM(TTranslateState)
    using THandler = std::function<void(TqzTranslate* translator, QObject* component)>;

    explicit TqzTranslate(QObject* owner = nullptr);
    ~TqzTranslate() override;

    TTranslateState State() const { return m_state; }
    void SetState(TTranslateState state) { m_state = state; }
    // Not owned; the reference is cleared when the engine or store is destroyed.
    TqzTranslateEngine* TranslateEngine() const { return m_engine.data(); }
    void SetTranslateEngine(TqzTranslateEngine* engine) { m_engine = engine; }
    TqzTranslateStore* Store() const { return m_store.data(); }
    void SetStore(TqzTranslateStore* store) { m_store = store; }
    bool IsGlobal() const;
    void SetIsGlobal(bool value);

    QString TranslateText(const QString& text);
    // Only in tsTranslate: the first registered handler whose class the component is an
    // instance of.
    void TranslateComponent(QObject* component);
    // The form, then every object it owns (in Qt that is the whole object tree below it).
    void TranslateForm(QObject* form);
    // The control, then its child widgets, recursively.
    void TranslatePanel(QObject* control);

    // Appends to the process-wide handler list; register specific classes before their bases.
    static void RegisterHandler(const THandler& handler, const QMetaObject* componentClass);
    template <class T>
    static void RegisterHandler(const std::function<void(TqzTranslate*, T*)>& handler) {
        RegisterHandler(
            [handler](TqzTranslate* tr, QObject* c) { handler(tr, static_cast<T*>(c)); },
            &T::staticMetaObject);
    }

private:
    TTranslateState m_state = tsDefault;
    QPointer<TqzTranslateEngine> m_engine;
    QPointer<TqzTranslateStore> m_store;
};

using TTranslateState = TqzTranslate::TTranslateState;
constexpr TTranslateState tsDefault = TqzTranslate::tsDefault;
constexpr TTranslateState tsTranslate = TqzTranslate::tsTranslate;

// The translator whose IsGlobal is set, or none.
TqzTranslate* GlobalTranslator();

// Through the global translator; without one the text comes back unchanged (">" included).
QString TranslateText(const QString& text);
void TranslateComponent(QObject* component);
void TranslateForm(QObject* form);
void TranslatePanel(QObject* control);
