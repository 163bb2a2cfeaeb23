/*
 * Turns a label and its variable values into a PDF, a picture or a print job by running outside
 * programs and checking what they leave behind. Making the PDF is the common step: it needs an
 * open label, writes the merge file when the label has a text merge source, and runs the label
 * program; pictures and printing both start from that PDF. Folders handed to viewers leave the job
 * for a process-wide list under a mutex, shared by the timer threads and the exit handler.
 */
#include "LabelJob.h"

#include "core/qzExceptions.h"
#include "core/qzPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString LabelProgram = QStringLiteral("glabels-3-batch");
// A label program or spooler that hangs must not hold the run for ever.
constexpr int ProgramTimeoutMs = 300000;

// ExitCode means something only when Crashed is false, which is why Failed() tests both.
struct TProgramRun {
    int ExitCode = 0;
    bool Crashed = false;
    QString Errors; // standard error, trimmed
    QByteArray Output;
    bool Failed() const { return Crashed || ExitCode != 0; }
};

QString FindProgram(const QString& name, const QString& missing) {
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        throw Exception(missing);
    return path;
}

// Runs the program to its end and collects its output. Only a failed start or a timeout raises; a
// crash or non-zero exit comes back in the result, so the caller must test Failed().
TProgramRun RunProgram(const QString& program, const QStringList& arguments,
                       const QString& workingFolder = QString(), int timeoutMs = ProgramTimeoutMs) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    // With an empty standard input, a program that asks a question reads end of file instead of
    // waiting for the timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        throw Exception(QStringLiteral("%1 cannot be started: %2")
                            .arg(QFileInfo(program).fileName(), process.errorString()));
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        throw Exception(
            QStringLiteral("%1 did not finish in time.").arg(QFileInfo(program).fileName()));
    }
    TProgramRun run;
    run.Crashed = process.exitStatus() != QProcess::NormalExit;
    run.ExitCode = process.exitCode();
    run.Output = process.readAllStandardOutput();
    run.Errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return run;
}

// The last line a program wrote to standard error: where the batch printer says why.
QString LastLine(const QString& text) {
    // Skipping empty parts ignores a trailing newline: "a\nb\n" gives b, not an empty line.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.constLast().trimmed();
}

// Folders handed to a viewer, removed by a timer thread or at the latest when the program
// ends. Never destroyed: a timer thread may still look at it while the program ends.
struct TViewerFolders {
    std::mutex Lock;
    std::vector<QString> Paths;
    bool AtExitSet = false;
};

TViewerFolders& ViewerFolders() {
    static auto* folders = new TViewerFolders;
    return *folders;
}

// Delay before a kept folder is removed, ten seconds by default; atomic because it is set and read
// without the folder lock.
std::atomic<int> g_keepForViewerMs{10000};

// Removes path when it is still waiting; false when someone else took it.
bool TakeViewerFolder(const QString& path) {
    TViewerFolders& folders = ViewerFolders();
    const std::lock_guard<std::mutex> guard(folders.Lock);
    const auto it = std::find(folders.Paths.begin(), folders.Paths.end(), path);
    if (it == folders.Paths.end())
        return false;
    folders.Paths.erase(it);
    return true;
}

} // namespace

// Deletes under the lock and then empties the list, so a timer that wakes later finds its path
// gone and does nothing.
void TLabelJob::RemoveFoldersKeptForViewers() {
    TViewerFolders& folders = ViewerFolders();
    const std::lock_guard<std::mutex> guard(folders.Lock);
    for (const QString& path : folders.Paths)
        QDir(path).removeRecursively();
    folders.Paths.clear();
}

void TLabelJob::SetKeepForViewerMs(int ms) {
    g_keepForViewerMs.store(ms);
}

// Moves the folder from the job to the shared list. Does nothing when no folder was made;
// afterwards the job has none, and the next call to Folder() makes a fresh one.
void TLabelJob::KeepFolderForViewer() {
    if (!m_folder)
        return;
    // Must come before reset(), which would otherwise delete the folder at once.
    m_folder->setAutoRemove(false);
    const QString path = m_folder->path();
    m_folder.reset();
    {
        TViewerFolders& folders = ViewerFolders();
        const std::lock_guard<std::mutex> guard(folders.Lock);
        // Listed before the timer thread starts: with a very short delay the timer could otherwise
        // look too early and leave the folder until exit.
        folders.Paths.push_back(path);
        if (!folders.AtExitSet) {
            folders.AtExitSet = true;
            std::atexit([] { RemoveFoldersKeptForViewers(); });
        }
    }
    const int ms = g_keepForViewerMs.load();
    // Captures copies, not this, as the job may be gone when the timer fires. The delay is read
    // once, so a later SetKeepForViewerMs does not change running timers.
    std::thread([path, ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (TakeViewerFolder(path))
            QDir(path).removeRecursively();
    }).detach();
}

TLabelJob::TLabelJob()
    : m_program(
          FindProgram(LabelProgram,
                      QStringLiteral("The label program %1 is not installed.").arg(LabelProgram))) {
}

// Defined here because unique_ptr needs the complete QTemporaryDir to delete it, and the header
// only declares that class.
TLabelJob::~TLabelJob() = default;

QString TLabelJob::Folder() {
    if (!m_folder) {
        auto folder = std::make_unique<QTemporaryDir>(GetTempDir() +
                                                      QStringLiteral("orvaneflow-label-XXXXXX"));
        if (!folder->isValid())
            throw Exception(
                QStringLiteral("Cannot create a temporary folder: %1").arg(folder->errorString()));
        // mkdtemp makes it 0700 already; say so rather than rely on it.
        QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        // Set only after the checks, so a failed attempt leaves m_folder empty and the next call
        // tries again.
        m_folder = std::move(folder);
    }
    return m_folder->path();
}

// NewOnly makes an existing name an error instead of emptying that file, so names must be unique
// within the job's folder.
QString TLabelJob::NewPrivateFile(const QString& name) {
    const QString path = QDir(Folder()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Exception(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()));
    return path;
}

// When reading raises, the former label and its values stay. On success the old values go, since
// they were set for the former label.
void TLabelJob::OpenLabel(const QString& fileName) {
    m_label = std::make_unique<TLabelFile>(fileName);
    m_values.clear();
}

const TLabelFile& TLabelJob::Label() const {
    if (!m_label)
        throw Exception(QStringLiteral("No label is open."));
    return *m_label;
}

// Names are compared exactly, case included. Setting a name again replaces its value, so m_values
// holds one entry per name.
void TLabelJob::SetVariable(const QString& name, const QString& value) {
    for (auto& [n, v] : m_values)
        if (n == name) {
            v = value;
            return;
        }
    m_values.append({name, value});
}

QString TLabelJob::RenderPdf(int copies) {
    const TLabelFile& label = Label();
    // The serial keeps repeated renders apart: the first uses label1.pdf and label1.merge, the
    // second label2.pdf and label2.merge.
    const QString stem = QStringLiteral("label%1").arg(++m_serial);
    const QString output = NewPrivateFile(stem + QStringLiteral(".pdf"));
    QStringList arguments{QStringLiteral("-o"), output, QStringLiteral("-c"),
                          QString::number(qMax(1, copies))};
    if (label.MergeDelimiter() != 0) {
        const QString merge = NewPrivateFile(stem + QStringLiteral(".merge"));
        QFile file(merge);
        const QByteArray text = label.MergeFile(m_values);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush())
            throw Exception(QStringLiteral("Cannot write %1: %2").arg(merge, file.errorString()));
        arguments << QStringLiteral("-i") << merge;
    }
    // Made absolute because the program runs in the label's folder, where a relative name would no
    // longer resolve.
    const QString labelPath = QFileInfo(label.FileName()).absoluteFilePath();
    arguments << labelPath;
    // Pictures the label names without a folder are found beside it.
    const TProgramRun run = RunProgram(m_program, arguments, QFileInfo(labelPath).path());
    // The batch printer says "cannot open glabels file" and still exits with 0: only a PDF
    // that it really wrote counts.
    if (run.Failed() || QFileInfo(output).size() == 0) {
        QString reason = LastLine(run.Errors);
        if (reason.isEmpty())
            reason = QStringLiteral("%1 wrote nothing").arg(LabelProgram);
        throw Exception(
            QStringLiteral("The label %1 cannot be printed: %2").arg(label.FileName(), reason));
    }
    return output;
}

// Goes from PDF to PNG to the requested format. fileName must not exist yet in the job's folder,
// so a second picture in the same folder needs another name.
QString TLabelJob::RenderPicture(const QString& fileName, int width, int height) {
    const QString pdf = RenderPdf(1);
    const QString renderer = FindProgram(
        QStringLiteral("pdftoppm"),
        QStringLiteral("The PDF renderer pdftoppm is not installed (package poppler-utils)."));
    // pdftoppm adds the extension to this prefix itself: label1.pdf gives label1-page, and the
    // file becomes label1-page.png. Without -singlefile it would add a page number too.
    const QString page =
        QDir(Folder()).filePath(QFileInfo(pdf).completeBaseName() + QStringLiteral("-page"));
    // pdftoppm makes its file with the usual permissions: have it private before it writes.
    NewPrivateFile(QFileInfo(page).fileName() + QStringLiteral(".png"));
    QStringList arguments{QStringLiteral("-f"),          QStringLiteral("1"),
                          QStringLiteral("-l"),          QStringLiteral("1"),
                          QStringLiteral("-singlefile"), QStringLiteral("-png")};
    // Both sizes must be positive to scale; 200 by 0 falls back to 72 dots per inch.
    if (width > 0 && height > 0)
        arguments << QStringLiteral("-scale-to-x") << QString::number(width)
                  << QStringLiteral("-scale-to-y") << QString::number(height);
    else
        arguments << QStringLiteral("-r") << QStringLiteral("72");
    arguments << pdf << page;
    const TProgramRun run = RunProgram(renderer, arguments);
    // Loading is part of the test: the PNG was created empty beforehand, so its mere existence
    // proves nothing.
    QImage image;
    if (run.Failed() || !image.load(page + QStringLiteral(".png")))
        throw Exception(
            QStringLiteral("The label's preview cannot be made: %1")
                .arg(run.Errors.isEmpty() ? QStringLiteral("no picture") : LastLine(run.Errors)));
    const QString picture = NewPrivateFile(fileName);
    if (!image.save(picture, QFileInfo(fileName).suffix().toUpper().toLatin1().constData()))
        throw Exception(QStringLiteral("Cannot write %1.").arg(picture));
    return picture;
}

// The copies are already in the PDF, so lp is given no count; asking it as well would multiply
// them.
void TLabelJob::Print(int copies) {
    const QString pdf = RenderPdf(copies);
    const QString spooler =
        FindProgram(QStringLiteral("lp"),
                    QStringLiteral("The print command lp is not installed (package cups-client)."));
    QStringList arguments;
    if (!m_printer.isEmpty())
        arguments << QStringLiteral("-d") << m_printer;
    // "--" keeps a file name from reading as an option.
    arguments << QStringLiteral("--") << pdf;
    const TProgramRun run = RunProgram(spooler, arguments);
    if (run.Failed())
        throw Exception(QStringLiteral("The label %1 cannot be printed: %2")
                            .arg(Label().FileName(), run.Errors.isEmpty()
                                                         ? QStringLiteral("lp failed")
                                                         : LastLine(run.Errors)));
}

QStringList InstalledLabelPrinters() {
    const QString lpstat = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
    if (lpstat.isEmpty())
        return {};
    try {
        // The editor waits for the list: a print server that does not answer soon gives none.
        const TProgramRun run = RunProgram(lpstat, {QStringLiteral("-e")}, QString(), 5000);
        if (run.Failed())
            return {};
        return QString::fromLocal8Bit(run.Output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } catch (const Exception&) {
        // RunProgram raises when lpstat cannot start or exceeds its 5000 ms; the caller gets an
        // empty list instead of the exception.
        return {};
    }
}
