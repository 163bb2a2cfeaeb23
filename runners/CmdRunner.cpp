/*
 * Runs one project file from start to end in the calling thread and turns the outcome into an exit
 * code. A missing file, a failed load and a finished run each give their own code, and the result
 * of the run itself does not change it. RunGuarded wraps a routine so that an escaped exception
 * becomes one line of text and a failure code.
 */
#include "CmdRunner.h"

#include "core/qzExceptions.h"
#include "flow/FlowProject.h"

#include <QFileInfo>

#include <memory>

namespace {

void WriteLine(std::FILE* out, const QString& text) {
    const QByteArray line = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), out);
    std::fflush(out);
}

} // namespace

int RunFromCommandLine(const QStringList& arguments) {
    WriteLine(stdout, QStringLiteral("Starting OrvaneFlow command line utility"));
    const QString fileName = arguments.value(0);
    // isFile() is false for a folder too, so naming one answers ceFileMissing, as does an empty
    // argument list, where value(0) gives an empty string.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return ceFileMissing;
    try {
        auto project = std::make_unique<TFlowProject>();
        project->SetFileName(fileName);
        project->LoadFromFile();
        project->PrepareRun();
        project->SetSynchronous(true);
        project->SetRunMode(rmCMD);
        // Nothing shows the run's messages here: the list is kept only for what reads it.
        project->SetKeepMessages(false);
        // Runs the whole project here; its failures end in its result, not in an exception.
        project->Start();
        project.reset();
    } catch (const Exception&) {
        return ceNotLoaded;
    } catch (const std::exception&) {
        return ceNotLoaded;
    }
    return ceRan;
}

int RunGuarded(const std::function<int()>& routine, std::FILE* out) {
    try {
        return routine();
    } catch (const Exception& e) {
        WriteLine(out, e.ClassName() + QStringLiteral(": ") + e.Message());
    } catch (const std::exception& e) {
        WriteLine(out, QStringLiteral("Exception: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        WriteLine(out, QStringLiteral("Exception: Unknown exception"));
    }
    return ceNotLoaded;
}
