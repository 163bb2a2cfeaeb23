#pragma once

// The report library (liboqviewer.so) as the report action and its editor use it: loaded at
// run time by file name, so a program without it still starts. Texts cross as zero-terminated
// UTF-16; every call answers the library's result code (0: done).

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class QLibrary;
class QMutex;

class TOQViewerLibrary {
public:
    // The library's file name, looked for in the program folder first, then by the system's
    // library search.
    static QString FileName();

    TOQViewerLibrary();
    ~TOQViewerLibrary();
    TOQViewerLibrary(const TOQViewerLibrary&) = delete;
    TOQViewerLibrary& operator=(const TOQViewerLibrary&) = delete;

    // Loads the library and looks up the named entry points; fails with a message that names
    // the library and what is wrong (not found, or an entry point it lacks). Loading twice does
    // nothing more.
    void Load(const QStringList& entries);
    bool Loaded() const;

    int OpenTemplate(const QString& fileName);
    int CloseTemplate();
    int SetVariable(const QString& name, const QString& value);
    int Preview();
    int PrintDoc(const QString& printerName);
    int ExportPdf(const QString& fileName);
    // The names of the template's input variables (an empty list also when none is open).
    QStringList EnumVariables();

    // The library holds one open template for the whole process: every sequence from
    // OpenTemplate to CloseTemplate runs under this lock.
    static QMutex& SequenceLock();

private:
    void* Entry(const char* name) const;

    std::unique_ptr<QLibrary> m_library;
    QHash<QByteArray, void*> m_entries;
};
