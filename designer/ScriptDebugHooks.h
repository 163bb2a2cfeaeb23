#pragma once

#include "FMain.h"
#include "ScriptEditor.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "platform/script/ScriptEngine.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>

// The script debugger's hooks of the window. They are called on the thread that runs the
// script (the main thread while the main body runs at preparation, the run thread during a
// run); window work is carried to the main thread, evaluation to the script's own thread.
class TScriptDebugHooks : public IScriptDebugHooks {
public:
    TScriptDebugHooks(Designer::TMainForm* form, TScriptEngine* engine)
        : m_form(form), m_engine(engine) {}

    TScriptEngine* Engine() const { return m_engine; }

    void OnBreakpoint(int line) override {
        m_scriptThread = QThread::currentThread();
        Designer::TMainForm* form = m_form;
        RunInMainThread([form, line] { form->ScriptBreakpointReached(line); });
    }

    void OnLineInfo(int line) override {
        if (m_form->ScriptStopped)
            return;
        Designer::TMainForm* form = m_form;
        RunInMainThread([form, line] { form->ScriptLineReached(line); });
    }

    void OnIdle() override {
        // Waiting on the main thread: the window must go on answering the user.
        if (IsMainThread())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        RunPendingJob();
        Designer::TMainForm* form = m_form;
        if (form->ScriptStopRequested) {
            PostRepaint();
            throw EAbort();
        }
        if (form->ScriptRunRequested.exchange(false)) {
            form->ScriptStopped = false;
            form->ScriptLine = 0;
            m_engine->Resume();
            PostRepaint();
        }
    }

    // The value of the expression in the paused script, evaluated on the script's thread.
    QString Evaluate(const QString& expression) {
        if (!m_engine->IsPaused() || m_scriptThread == QThread::currentThread())
            return m_engine->Evaluate(expression);
        QString result;
        bool done = false;
        {
            std::lock_guard<std::mutex> lock(m_jobLock);
            m_job = [&] {
                result = m_engine->Evaluate(expression);
                done = true;
            };
        }
        // The script thread may itself wait for the main thread: keep serving it.
        while (true) {
            {
                std::lock_guard<std::mutex> lock(m_jobLock);
                if (done || !m_job)
                    break;
            }
            if (!m_engine->IsPaused()) {
                std::lock_guard<std::mutex> lock(m_jobLock);
                m_job = nullptr;
                return m_engine->IsRunning() ? QStringLiteral("Unknown Identifier")
                                             : m_engine->Evaluate(expression);
            }
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return result;
    }

private:
    void RunPendingJob() {
        std::lock_guard<std::mutex> lock(m_jobLock);
        if (m_job) {
            m_job();
            m_job = nullptr;
        }
    }
    void PostRepaint() {
        QPointer<Designer::TMainForm> form(m_form);
        QMetaObject::invokeMethod(
            m_form,
            [form] {
                if (!form)
                    return;
                form->eScript->viewport()->update();
                form->eScript->update();
                form->UpdateState();
            },
            Qt::QueuedConnection);
    }

    Designer::TMainForm* m_form;
    TScriptEngine* m_engine;
    std::atomic<QThread*> m_scriptThread{nullptr};
    std::mutex m_jobLock;
    std::function<void()> m_job;
};
