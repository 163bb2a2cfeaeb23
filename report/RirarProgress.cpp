/*
 * Holds the state of a progress display and reports changes through the OnChanged hook, so that a
 * window is optional. SetProgress also leads to UpdateStep, which lets the application handle its
 * messages at limited intervals; that is how a cancel request can arrive while a script is busy.
 * The request stays pending until AskCancel settles it or SetMax clears it.
 */
#include "RirarProgress.h"

#include "core/qzInteraction.h"

#include <QCoreApplication>

namespace {

// A function-local static is built on first use, so installing a factory during static
// initialisation of another unit works too.
TRirarFactory& Factory() {
    static TRirarFactory factory;
    return factory;
}

} // namespace

// The timer has to run from the start, because UpdateStep reads its elapsed time before the first
// restart.
TRirarProgress::TRirarProgress(QObject* parent) : QObject(parent) {
    m_sinceUpdate.start();
}

void TRirarProgress::CheckBar(int index) const {
    if (index < 0 || index > 1)
        throw Exception(QStringLiteral("ErrorActiveBar"));
}

int TRirarProgress::Max(int index) const {
    CheckBar(index);
    return m_max[index];
}

void TRirarProgress::SetMax(int index, int value) {
    CheckBar(index);
    m_max[index] = value;
    m_cancel = false;
    if (OnChanged)
        OnChanged();
}

int TRirarProgress::Progress(int index) const {
    CheckBar(index);
    return m_progress[index];
}

void TRirarProgress::SetProgress(int index, int value) {
    CheckBar(index);
    m_progress[index] = value;
    if (OnChanged)
        OnChanged();
    // Comes after OnChanged, so the hook has seen the new value before messages are processed.
    UpdateStep();
}

QString TRirarProgress::LabelCaption(int index) const {
    if (index < 0 || index > 1)
        throw Exception(QStringLiteral("ErrorLabelCaption"));
    return m_labels[index];
}

void TRirarProgress::SetLabelCaption(int index, const QString& value) {
    if (index < 0 || index > 1)
        throw Exception(QStringLiteral("ErrorLabelCaption"));
    m_labels[index] = value;
    if (OnChanged)
        OnChanged();
}

void TRirarProgress::UpdateStep() {
    // A script that sets the bar in a tight loop must not spend its time repainting.
    if (AutoProcessMessages == 0 || m_sinceUpdate.elapsed() <= qint64(AutoProcessMessages))
        return;
    ++m_rounds;
    if (OnProcessMessages)
        OnProcessMessages();
    else if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    // Restarted after the messages are handled, so the time they took does not count towards the
    // next interval.
    m_sinceUpdate.restart();
}

bool TRirarProgress::AskCancel() {
    if (!m_cancel)
        return false;
    if (AskYesNo(QStringLiteral("Ali prekinem operacijo?")))
        return true;
    m_cancel = false;
    return false;
}

void SetRirarFactory(const TRirarFactory& factory) {
    Factory() = factory;
}

TRirarProgress* CreateRirarProgress() {
    auto* progress = Factory() ? Factory()() : new TRirarProgress;
    // Replaces the class default of 0 for factory-made objects as well; at 300 elapsed nothing
    // runs yet, at 301 a round does.
    progress->AutoProcessMessages = 300;
    return progress;
}
