/*
 * Binds the C functions of a shared library at run time and wraps them in methods. Load has to
 * come first: it opens the library and stores the address of each requested function in m_entries.
 * The wrappers fetch an address by name through Entry, cast it to its signature and call it, so
 * using a function that was never requested raises an exception. The wrappers take no lock
 * themselves; callers hold SequenceLock from OpenTemplate to CloseTemplate.
 */
#include "OQViewerLibrary.h"

#include "core/qzExceptions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>

#include <vector>

namespace {

using TText = const char16_t*;
using TNoArgs = int (*)();
using TOneText = int (*)(TText);
using TTwoTexts = int (*)(TText, TText);
using TEnumVariables = int (*)(char16_t*, int);

// The pointer belongs to the string and is good only while that string lives unchanged, which
// covers the duration of a call but no longer.
TText Utf16(const QString& text) {
    return reinterpret_cast<TText>(text.utf16());
}

} // namespace

QString TOQViewerLibrary::FileName() {
    return QStringLiteral("liboqviewer.so");
}

TOQViewerLibrary::TOQViewerLibrary() = default;

TOQViewerLibrary::~TOQViewerLibrary() {
    // The library registers types with Qt that outlive it, so it is never unmapped: this only
    // gives up the handle.
    if (m_library && m_library->isLoaded())
        m_library->unload();
}

// One mutex shared by all TOQViewerLibrary objects, since separate objects still reach the same
// loaded library.
QMutex& TOQViewerLibrary::SequenceLock() {
    static QMutex lock;
    return lock;
}

// May be called again with more names, which are added to those already found.
void TOQViewerLibrary::Load(const QStringList& entries) {
    if (!m_library || !m_library->isLoaded()) {
        // The program folder is known only once an application object exists; without one, the
        // system's search is used.
        const QString beside =
            QCoreApplication::instance()
                ? QCoreApplication::applicationDirPath() + QLatin1Char('/') + FileName()
                : QString();
        auto library = std::make_unique<QLibrary>();
        // Has to be set before load() to take effect on it.
        library->setLoadHints(QLibrary::PreventUnloadHint);
        library->setFileName(!beside.isEmpty() && QFileInfo::exists(beside) ? beside : FileName());
        if (!library->load())
            throw Exception(QStringLiteral("Can't load the report library %1: %2")
                                .arg(FileName(), library->errorString()));
        // Stored only after a successful load, so a failure leaves the object ready for another
        // try.
        m_library = std::move(library);
    }
    // A library without one of the calls is refused before anything is called.
    for (const QString& name : entries) {
        const QByteArray key = name.toLatin1();
        void* entry = reinterpret_cast<void*>(m_library->resolve(key.constData()));
        if (!entry)
            throw Exception(QStringLiteral("The report library %1 has no function %2.")
                                .arg(m_library->fileName(), name));
        m_entries.insert(key, entry);
    }
}

bool TOQViewerLibrary::Loaded() const {
    return m_library && m_library->isLoaded();
}

// A name missing from the table yields a null pointer, so an unloaded library and an unrequested
// function end in the same exception.
void* TOQViewerLibrary::Entry(const char* name) const {
    void* entry = Loaded() ? m_entries.value(name) : nullptr;
    if (!entry)
        throw Exception(QStringLiteral("The report library %1 has no function %2.")
                            .arg(FileName(), QLatin1String(name)));
    return entry;
}

// The table holds untyped addresses, so the compiler cannot check these casts: the alias chosen in
// each wrapper must match the library's real signature.
int TOQViewerLibrary::OpenTemplate(const QString& fileName) {
    return reinterpret_cast<TOneText>(Entry("OpenTemplate"))(Utf16(fileName));
}

int TOQViewerLibrary::CloseTemplate() {
    return reinterpret_cast<TNoArgs>(Entry("CloseTemplate"))();
}

int TOQViewerLibrary::SetVariable(const QString& name, const QString& value) {
    return reinterpret_cast<TTwoTexts>(Entry("SetVariable"))(Utf16(name), Utf16(value));
}

int TOQViewerLibrary::Preview() {
    return reinterpret_cast<TNoArgs>(Entry("Preview"))();
}

int TOQViewerLibrary::PrintDoc(const QString& printerName) {
    return reinterpret_cast<TOneText>(Entry("PrintDoc"))(Utf16(printerName));
}

int TOQViewerLibrary::ExportPdf(const QString& fileName) {
    return reinterpret_cast<TOneText>(Entry("ExportPdf"))(Utf16(fileName));
}

QStringList TOQViewerLibrary::EnumVariables() {
    const auto call = reinterpret_cast<TEnumVariables>(Entry("EnumVariables"));
    // Once to learn the length, once more with room for the text and its zero. 1 means no
    // template is open; a real list is empty or at least a name and its line break.
    const int length = call(nullptr, 0);
    if (length < 2)
        return {};
    // A list holding only "Total" and its line break has length 7, so the buffer gets 8 units.
    std::vector<char16_t> buffer(size_t(length) + 1, 0);
    // A different length the second time means the list no longer matches the buffer, and an empty
    // list is returned.
    if (call(buffer.data(), length + 1) != length)
        return {};
    // Each name ends with a line break, so the empty piece after the last one is dropped.
    return QString::fromUtf16(buffer.data(), length)
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}
