#pragma once

// One print or preview of a gLabels label through the label program's batch printer,
// "glabels-3-batch": the values of the label's variables go into a one-record merge file,
// the program writes the label as PDF, and the PDF goes to a printer through CUPS ("lp") or
// has its first page rendered as a picture ("pdftoppm"). Everything the job writes (merge
// file, PDF, picture) lives in a folder of its own below the temporary folder, readable by
// the user alone, and is removed with the job, also when a step failed.

#include "LabelFile.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

class TLabelJob {
public:
    // Finds the label program; raises "The label program glabels-3-batch is not installed."
    // when it is not on the search path.
    TLabelJob();
    ~TLabelJob();
    TLabelJob(const TLabelJob&) = delete;
    TLabelJob& operator=(const TLabelJob&) = delete;

    // Opens the label; raises with the reason when it cannot be read.
    void OpenLabel(const QString& fileName);
    const TLabelFile& Label() const;

    // Gives a variable of the label (the label's spelling) its value.
    void SetVariable(const QString& name, const QString& value);
    // The printer the label goes to; empty: the default printer.
    void SetPrinter(const QString& name) { m_printer = name; }

    // Writes copies labels as one PDF in the job's folder and answers its name.
    QString RenderPdf(int copies);
    // Renders the label's first page as a picture of width x height pixels (the page's own
    // size at 72 dots per inch when either is 0) into fileName (a name in the job's folder;
    // the format follows its extension) and answers its full path.
    QString RenderPicture(const QString& fileName, int width, int height);
    // Prints copies labels on the printer.
    void Print(int copies);

    // The job's own folder (mode 0700), made on first use.
    QString Folder();
    // Leaves the folder to a viewer that an opener started and that may read the picture
    // only after the opener has returned: it goes some seconds later (KeepForViewerMs), or
    // when the program ends if that comes first, instead of with the job.
    void KeepFolderForViewer();
    static void SetKeepForViewerMs(int ms);
    // Removes every folder still kept for a viewer (the program calls it when it ends).
    static void RemoveFoldersKeptForViewers();

private:
    // An empty file of that name in the job's folder, readable by the user alone.
    QString NewPrivateFile(const QString& name);

    QString m_program;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TLabelFile> m_label;
    QList<QPair<QString, QString>> m_values;
    QString m_printer;
    int m_serial = 0;
};

// The printers CUPS knows ("lpstat -e"); empty when none or when CUPS cannot be asked.
QStringList InstalledLabelPrinters();
