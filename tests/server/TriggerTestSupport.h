#pragma once

// A trigger list in a fresh folder with one trigger of a kind that runs the test project, and
// the value of its variable Who in every run it started, in order of starting.

#include "ServerTestSupport.h"
#include "flow/FlowProject.h"
#include "server/FlowServerClasses.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <atomic>

template <class T> struct TTriggerFixture {
    TFlowServerFile List;
    T* Trigger = nullptr;
    QString Folder;
    // Who of each run (and " | " and Internal when that is set), as its project had them when
    // it started.
    QStringList Runs;
    std::atomic<int> Finished{0};

    explicit TTriggerFixture(const QString& name) {
        Folder = NewTestFolder(name);
        List.SetFileName(Folder + QStringLiteral("/OVServer.triggers"));
        Trigger = new T(&List);
        Trigger->SetDisplayName(name);
        Trigger->SetProjectName(WriteTestProject(Folder, QStringLiteral("project")));
        List.AddTrigger(Trigger);
        List.OnTriggerStart = [this](TTriggerThread* thread) {
            TFlowVariable* who = thread->Project()->FindVariable(QStringLiteral("Who"));
            TFlowVariable* internal = thread->Project()->FindVariable(QStringLiteral("Internal"));
            QString run = who ? who->GetValue().ToString() : QStringLiteral("<none>");
            if (internal && !internal->GetValue().ToString().isEmpty())
                run += QStringLiteral(" | ") + internal->GetValue().ToString();
            Runs << run;
        };
        List.OnTriggerFinish = [this](TTriggerThread*) { ++Finished; };
    }

    ~TTriggerFixture() {
        // Runs still going report to this list: let them end first.
        WaitUntil([this] { return Finished >= Runs.size(); }, 30000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Waits until count runs started; answers whether they did.
    bool WaitForRuns(int count, int timeoutMs = 10000) {
        return WaitUntil([this, count] { return Runs.size() >= count; }, timeoutMs);
    }
    // Lets the event loop deliver whatever is still coming for a while.
    void Settle(int ms = 300) {
        WaitUntil([] { return false; }, ms);
    }
};
