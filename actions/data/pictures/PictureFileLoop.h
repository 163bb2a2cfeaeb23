#pragma once

// The file loop that the resize and watermark actions share: every picture in a folder that
// matches a mask is read, worked on and written to its target.

#include <QString>
#include <QStringList>

#include <functional>

class TActionProgress;
class TFlowAction;

struct TPictureFileLoop {
    // The expanded source: a folder and a file mask.
    QString Source;
    // The output file of a source file.
    std::function<QString(const QString& sourceFile)> TargetOf;
    // Files that are read on every picture (a watermark) and may never be a target.
    QStringList ReadEveryTime;
    // The work on one picture: its encoded result for the target. Called on worker threads,
    // several pictures at once.
    std::function<QByteArray(const QString& sourceFile, const QString& targetFile)> Work;
};

// Runs the loop with the action's progress and logs "%d image(s) resized.". Pictures are
// worked on side by side, but written one after another in the order found, and the loop
// stops at the first picture that fails: nothing after it is written. A target that is
// another picture of the list (still to be read) or a file read every time is refused before
// anything is written; a target that is its own source is replaced in one safe step.
void RunPictureFileLoop(TFlowAction* action, TActionProgress& progress,
                        const TPictureFileLoop& loop);

// A source file's name (lower case, as the system names its outputs) in the destination folder.
QString PictureInFolder(const QString& folder, const QString& sourceFile);

// Pictures worked on at the same time (at least 1); settable for tests and benchmarks, where
// 0 puts back the default (the processor count).
void SetPictureWorkers(int count);
