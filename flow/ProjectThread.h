#pragma once

// One run of a project: the run loop, in its own thread or in the caller's.

#include "FlowTypes.h"

#include <QString>
#include <QThread>

#include <functional>

class TFlowProject;

class TProjectThread : public QThread {
    Q_OBJECT
public:
    explicit TProjectThread(TFlowProject* project);
    ~TProjectThread() override;

    TFlowProject* Project() const { return m_project; }
    TRunResult Result() const { return m_result; }
    QString ErrorMessage() const { return m_errorMessage; }

    // The run loop: every failure becomes a result code; nothing escapes.
    void Execute();
    // The end of the run, in the host's main thread.
    void ReportResult();
    // Runs method in the main thread and waits; direct when already there.
    void SyncCall(const std::function<void()>& method);
    // Waits until the thread has ended completely while the calling (main) thread keeps
    // serving the run's calls into it. Serving them may free this object (it deletes itself
    // when its thread ends): hold it through a QPointer to use it afterwards.
    void WaitForEnd();

protected:
    void run() override;

private:
    TFlowProject* m_project;
    TRunResult m_result = rrSuccess;
    QString m_errorMessage;
};
