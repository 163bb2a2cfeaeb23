#pragma once

// A trigger list in a fresh folder with one trigger of a kind that runs the test project, and
// the value of its variable Who in every run it started, in order of starting.

#include "ServerTestSupport.h"
#include "flow/FlowProject.h"
#include "server/FlowServerClasses.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

template <class T> struct TTriggerFixture {
    TFlowServerFile List;
    T* Trigger = nullptr;
    QString Folder;
    QStringList Runs; // Who of each run, as its project had it when it started
    int Finished = 0;

    explicit TTriggerFixture(const QString& name) {
        Folder = NewTestFolder(name);
        List.SetFileName(Folder + QStringLiteral("/OVServer.triggers"));
        Trigger = new T(&List);
        Trigger->SetDisplayName(name);
        Trigger->SetProjectName(WriteTestProject(Folder, QStringLiteral("project")));
        List.AddTrigger(Trigger);
        List.OnTriggerStart = [this](TTriggerThread* thread) {
            TFlowVariable* who = thread->Project()->FindVariable(QStringLiteral("Who"));
            Runs << (who ? who->GetValue().ToString() : QStringLiteral("<none>"));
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
