/*
 * Stands in for the user and for real work while form code runs. TInteractionScope swaps a
 * recorder in through SetInteraction, so boxes raised through the service end up as text in
 * Messages and questions get a preset answer. Dialogs that open as real modal windows are handled
 * by WhenModalOpens, which has to be called before the dialog is opened, since a modal exec does
 * not return until it closes. AddAction fills a flow tree with the action classes, whose public
 * callbacks let each test supply the work and the progress painting.
 */
#pragma once

// What the form tests share: an interaction service that records every box instead of
// showing it and answers questions as told, and small action classes.

#include "core/qzInteraction.h"
#include "flow/FlowProject.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class TRecordingInteraction : public IInteractionService {
public:
    QStringList Messages; // "Caption: text"
    // Ask returns this for every question, whatever buttons were offered, so a test changes it
    // before the step that asks.
    int Answer = mrYes;

    void ShowMessage(TDialogKind, const QString& caption, const QString& text) override {
        Messages << caption + QStringLiteral(": ") + text;
    }
    int Ask(TDialogKind, const QString& caption, const QString& text, TDialogButtons,
            int) override {
        Messages << caption + QStringLiteral(": ") + text;
        return Answer;
    }
    // Returns false at once, leaving the caller's text untouched and adding nothing to Messages.
    bool InputQuery(const QString&, const QString&, QString&, bool) override { return false; }
    // Text set through the service stays in this object, so the system clipboard is neither read
    // nor changed.
    QString ClipboardText() override { return m_clipboard; }
    void SetClipboardText(const QString& text) override { m_clipboard = text; }
    bool IsInteractive() const override { return true; }

private:
    QString m_clipboard;
};

// Installs a recorder for one test and puts the previous service back after it.
class TInteractionScope {
public:
    TInteractionScope() {
        auto recorder = std::make_unique<TRecordingInteraction>();
        // The raw pointer is taken before the move, which leaves recorder null. It stays usable
        // only while the installed service is alive, that is, within this scope.
        m_recorder = recorder.get();
        m_previous = SetInteraction(std::move(recorder));
    }
    // Nested scopes must end in reverse order, as each one puts back the service it found.
    ~TInteractionScope() { SetInteraction(std::move(m_previous)); }
    TRecordingInteraction& operator*() const { return *m_recorder; }
    TRecordingInteraction* operator->() const { return m_recorder; }

private:
    TRecordingInteraction* m_recorder;
    std::unique_ptr<IInteractionService> m_previous;
};

// Runs fn on the next modal dialog that opens (polled from the event loop).
inline void WhenModalOpens(std::function<void(QWidget*)> fn) {
    auto* timer = new QTimer();
    timer->setInterval(10);
    // The timer and fn are captured by value because this function returns before any dialog
    // opens.
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before fn runs, since fn may enter an event loop of its own, where another
            // tick would call it a second time.
            timer->stop();
            timer->deleteLater();
            fn(modal);
        }
    });
    timer->start();
}

// An action with a caption of the tests' choosing and a string property.
class TFormsTestAction : public TFlowAction {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(int Count READ Count WRITE SetCount)
public:
    Q_INVOKABLE explicit TFormsTestAction(QObject* owner = nullptr) : TFlowAction(owner) {}
    QString Caption = QStringLiteral("Copy file(s)");
    // May stay empty: Execute then does nothing, whereas calling an empty std::function would
    // throw.
    std::function<void(TFormsTestAction*)> Work;
    std::function<void(QPainter*, const QRect&)> OnPaintProgress;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    int Count() const { return m_count; }
    void SetCount(int value) { m_count = value; }
    void Execute() override {
        if (Work)
            Work(this);
    }
    QString GetCaption() const override { return Caption; }
    int GetImageIndex() const override { return 7; }
    QString GetHint() const override { return QStringLiteral("Copies files."); }
    void PaintProgress(QPainter* canvas, const QRect& rect) override {
        if (OnPaintProgress)
            OnPaintProgress(canvas, rect);
    }

private:
    QString m_fileName;
    int m_count = 0;
};

class TFormsTestGroup : public TFlowActionContainer {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFormsTestGroup(QObject* owner = nullptr) : TFlowActionContainer(owner) {}
    QString GetCaption() const override { return QStringLiteral("Group"); }
};

// T needs a default constructor. The action is named and enabled before the parent receives it.
template <class T> T* AddAction(TFlowObject* parent, const QString& name) {
    auto* action = new T();
    action->SetDisplayName(name);
    action->SetEnabled(true);
    parent->AddAction(action);
    return action;
}
