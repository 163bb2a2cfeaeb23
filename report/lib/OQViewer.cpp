/*
 * Lets a host program load a report template, fill in its variables and connection settings, edit
 * its page and then show, print or export it through plain C calls. The calls share one state
 * object: OpenTemplate puts the report there, and calls that need a report answer OQ_NO_TEMPLATE
 * while it is absent. Page edits go to a separate form that BeginChanges builds from the page's
 * text, SetProperty alters and EndChanges writes back, so an output sees them only after
 * EndChanges. The main work of a call runs inside Guarded, which turns an exception into a log
 * entry and OQ_ERROR.
 */
#include "OQViewer.h"

#include "core/qzLog.h"
#include "report/OrvaneReportsClasses.h"
#include "report/ReportConnections.h"
#include "report/forms/ReportWindows.h"
#include "report/forms/qzQtPrintBackEnd.h"
#include "report/qzPdfExport.h"
#include "report/qzPrinter.h"
#include "report/qzrBands.h"
#include "stream/qzComponentStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QRegularExpression>

#include <memory>

namespace {

// The one report of the process and the page copy that SetProperty edits.
struct TLibraryState {
    // Null until a template has loaded completely, and null again after CloseTemplate or a failed
    // load.
    std::unique_ptr<TOrvaneReport> report;
    // Null means no changes were begun, which SetProperty and EndChanges report as
    // OQ_NOT_CHANGING.
    std::unique_ptr<TqzrPageForm> editForm;
    bool registered = false;
    // Never destroyed: at process exit Qt's own globals may already be gone.
    QCoreApplication* app = nullptr;
    // Qt keeps references to argc and argv for as long as the application object lives, so they
    // sit in this lasting state and not on a caller's stack. The name takes 8 characters and its
    // zero, hence 9, and argv ends with a null pointer.
    int argc = 1;
    char name[9] = "oqviewer";
    char* argv[2] = {name, nullptr};
};

TLibraryState& State() {
    // Never destroyed, for the same reason.
    static auto* state = new TLibraryState;
    return *state;
}

// Turns a host string into a QString, reading up to its terminating zero. A null pointer becomes
// an empty text, so callers need no null check of their own.
QString Text(const OQChar* s) {
    return s ? QString::fromUtf16(reinterpret_cast<const char16_t*>(s)) : QString();
}

// Setup hangs on a static local's initializer, so it runs once, before the first line is written,
// however many calls follow.
void LogLine(const QString& text) {
    // The host program's settings file decides whether and where the library logs.
    static const bool configured = [] {
        Log().Auto();
        return true;
    }();
    Q_UNUSED(configured);
    Log().Write(QStringLiteral("OQViewer"), text);
}

// Why a call failed: to the log and to the host's standard error.
void LogError(const QString& text) {
    LogLine(text);
    qWarning("OQViewer: %s", qPrintable(text));
}

// Fonts and PDF writing need a GUI application; a host without one gets ours: one that can
// show the preview when there is a display, else one off screen.
void EnsureApplication() {
    // An application made by the host is left in use, and one made here is kept in the state, so
    // repeated calls create no second one.
    TLibraryState& s = State();
    if (QCoreApplication::instance() || s.app)
        return;
    s.app = CreateReportApplication(s.argc, s.argv);
}

// Runs fn; any error is logged and becomes OQ_ERROR.
template <class F> int Guarded(const char* call, F fn) {
    try {
        // The callback's own result code passes through unchanged; only an exception is replaced
        // by OQ_ERROR. The last handler takes whatever the first two do not match, since an
        // exception must not cross the C boundary.
        return fn();
    } catch (const Exception& e) {
        LogError(QStringLiteral("%1 failed: %2").arg(QLatin1String(call), e.Message()));
    } catch (const std::exception& e) {
        LogError(
            QStringLiteral("%1 failed: %2").arg(QLatin1String(call), QString::fromUtf8(e.what())));
    } catch (...) {
        LogError(QStringLiteral("%1 failed").arg(QLatin1String(call)));
    }
    return OQ_ERROR;
}

// Matches anywhere in the name and in any case, so both "Password" and "UserPwd" count as secret.
bool IsSecretName(const QString& name) {
    return name.contains(QLatin1String("pass"), Qt::CaseInsensitive) ||
           name.contains(QLatin1String("pwd"), Qt::CaseInsensitive);
}

// Looks a property up without regard to case, inherited ones included, and copies it into out. The
// result is out's address or null, so it is valid only as long as the caller's variable.
// objectName is passed over and counts as not found.
const QMetaProperty* FindProperty(const QObject* object, const QString& name, QMetaProperty& out) {
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (name.compare(QLatin1String(meta->property(i).name()), Qt::CaseInsensitive) == 0 &&
            QLatin1String(meta->property(i).name()) != QLatin1String("objectName")) {
            out = meta->property(i);
            return &out;
        }
    return nullptr;
}

// A property path: "Name", "Object.Name" or "Collection[2].Name".
int SetPropertyPath(QObject* instance, const QString& path, const QString& value) {
    // The first name ends at whichever of the point and the bracket comes first, or at the end of
    // the path. For "Items[2].Width" that is position 5, giving "Items".
    qsizetype end = path.size();
    for (QChar c : {QLatin1Char('.'), QLatin1Char('[')})
        if (const qsizetype at = path.indexOf(c); at >= 0)
            end = qMin(end, at);
    QMetaProperty property;
    if (!FindProperty(instance, path.left(end), property))
        return OQ_NO_PROPERTY;
    // Nested paths come back through this function, so an inner failure is logged by the inner
    // Guarded and reaches the outer one as a plain result code.
    return Guarded("SetProperty", [&]() -> int {
        bool ok = true;
        QVariant v;
        const int type = property.metaType().id();
        // Enums and flags are tested before the plain types because their values arrive as key
        // names, which the property's own enumerator must translate.
        if (property.isEnumType() && !property.isFlagType()) {
            const int key = property.enumerator().keyToValue(value.toLatin1().constData(), &ok);
            v = key;
        } else if (property.isFlagType()) {
            // Rewrites a set such as "[akLeft, akTop]" as "akLeft|akTop", the form keysToValue
            // reads.
            QString keys = value.trimmed();
            keys.remove(QLatin1Char('[')).remove(QLatin1Char(']')).replace(QLatin1Char(','), '|');
            keys.remove(QLatin1Char(' '));
            v = property.enumerator().keysToValue(keys.toLatin1().constData(), &ok);
        } else if (type == QMetaType::Int) {
            v = value.toInt(&ok);
        } else if (type == QMetaType::LongLong) {
            v = value.toLongLong(&ok);
        } else if (type == QMetaType::Double) {
            // Accepts a decimal comma as well as a point: "12,5" is read as 12.5.
            v = QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        } else if (type == QMetaType::Bool) {
            // Anything but "true", in any case, sets false, so this branch never reports an
            // invalid value.
            v = value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        } else if (type == QMetaType::QString) {
            v = value;
        } else if (property.metaType().flags() & QMetaType::PointerToQObject) {
            // An object property is not replaced; the rest of the path is applied to the object it
            // holds. A path that stops here, with no point after it, names nothing that can be
            // set.
            QObject* object = property.read(instance).value<QObject*>();
            if (!object)
                throw EReportError(QStringLiteral("Property %1 is empty").arg(property.name()));
            const qsizetype point = path.indexOf(QLatin1Char('.'));
            if (point < 0)
                return OQ_NO_PROPERTY;
            if (auto* collection = qobject_cast<TCollection*>(object)) {
                // Takes the index between the brackets. In "Items[2].Width" the brackets are at 5
                // and 7, so the text is "2", and the recursion goes on with "Width" on that item.
                const qsizetype close = path.indexOf(QLatin1Char(']'));
                const qsizetype open = path.lastIndexOf(QLatin1Char('['), close);
                if (open < 0 || close < 0)
                    return OQ_NO_PROPERTY;
                object = collection->Item(path.mid(open + 1, close - open - 1).toInt());
            }
            return SetPropertyPath(object, path.mid(point + 1), value);
        } else {
            return OQ_DONE; // other kinds are left alone
        }
        // Conversions only record failure in ok, so it is checked here, before anything is written
        // to the object.
        if (!ok)
            throw EReportError(
                QStringLiteral("Invalid value %1 for %2").arg(value, property.name()));
        if (!property.write(instance, v))
            throw EReportError(QStringLiteral("Can't set %1").arg(property.name()));
        return OQ_DONE;
    });
}

} // namespace

extern "C" {

// A missing file, or one that can't be read, leaves the previously open report in place. From the
// moment the old report is dropped, a failure leaves no report at all.
int OpenTemplate(const OQChar* FileName) {
    const QString fileName = Text(FileName);
    LogLine(QStringLiteral("OpenTemplate: %1").arg(fileName));
    int result = OQ_FILE_NOT_FOUND;
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile()) {
        result = Guarded("OpenTemplate", [&] {
            TLibraryState& s = State();
            EnsureApplication();
            // Registration happens once per process and comes before loading, and the flag is set
            // last, so an exception on the way makes the next call try again.
            if (!s.registered) {
                SetReportLibraryMode(true);
                RegisterReportConnections();
                RegisterOrvaneReportClasses();
                RegisterReportPageClasses();
                SetReportPrintBackEndFactory([] { return CreateQtPrintBackEnd(); });
                s.registered = true;
            }
            QFile file(fileName);
            if (!file.open(QIODevice::ReadOnly))
                throw EReportError(QStringLiteral("Can't read %1").arg(fileName));
            const QStringList lines =
                DecodeComponentText(file.readAll())
                    .split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
            // The current folder stays the host's: relative names are taken against the
            // template's folder through the report's file name.
            s.editForm.reset();
            // The edit form goes first and the old report next, so a page copy never outlives the
            // report it was made from.
            s.report.reset();
            auto report = std::make_unique<TOrvaneReport>();
            report->SetName(QStringLiteral("Report1"));
            report->SetFileName(QFileInfo(fileName).absoluteFilePath());
            LoadTemplate(report.get(), lines);
            // Both variables are marked internal and not prompted, which keeps them out of
            // EnumVariables.
            for (const char* name : {"ReportFile", "PageTitle"}) {
                TqzrVariable* variable = report->Variables()->Add();
                variable->SetName(QLatin1String(name));
                variable->SetInternal(true);
                variable->SetPrompt(false);
            }
            report->Variables()
                ->VarByName(QStringLiteral("ReportFile"))
                ->SetValue(Variant(fileName));
            // Only a whole report becomes the current one.
            s.report = std::move(report);
            return OQ_DONE;
        });
    }
    LogLine(QStringLiteral("OpenTemplate result: %1").arg(result));
    return result;
}

// Also returns OQ_DONE when nothing is open. The application and the class registrations stay for
// the next OpenTemplate.
int CloseTemplate(void) {
    LogLine(QStringLiteral("CloseTemplate"));
    try {
        State().editForm.reset();
        State().report.reset();
    } catch (...) {
    }
    return OQ_DONE;
}

int SetVariable(const OQChar* Name, const OQChar* Value) {
    TOrvaneReport* report = State().report.get();
    if (!report)
        return OQ_NO_TEMPLATE;
    // A variable must already exist in the report; an unknown name is refused and not added.
    TqzrVariable* variable = report->Variables()->FindVariable(Text(Name));
    if (!variable)
        return OQ_NO_VARIABLE;
    return Guarded("SetVariable", [&] {
        variable->SetValue(Variant(Text(Value)));
        return OQ_DONE;
    });
}

// Each name adds its length plus 2, so a result of 1 can only be OQ_NO_TEMPLATE, and 0 means there
// is nothing to ask for.
int EnumVariables(OQChar* Buffer, int BufferSize) {
    TOrvaneReport* report = State().report.get();
    if (!report)
        return OQ_NO_TEMPLATE;
    QString text;
    for (int i = 0; i < report->Variables()->Count(); ++i) {
        TqzrVariable* variable = report->Variables()->Items(i);
        if (variable->Prompt() && !variable->Internal())
            text += variable->Name() + QStringLiteral("\r\n");
    }
    // The strict comparison keeps room for the zero: the single name "Year" gives 6 characters and
    // needs a BufferSize of at least 7.
    if (Buffer && BufferSize > text.size()) {
        std::copy(text.utf16(), text.utf16() + text.size(), Buffer);
        Buffer[text.size()] = 0;
    }
    return int(text.size());
}

int SetDatabase(const OQChar* QueryName, const OQChar* PropertyName, const OQChar* PropertyValue) {
    const QString queryName = Text(QueryName), propertyName = Text(PropertyName);
    const QString value = Text(PropertyValue);
    // A secret's value never reaches the log.
    LogLine(QStringLiteral("SetDatabase: DatabaseName=%1, PropertyName=%2, PropertyValue=%3")
                .arg(queryName, propertyName,
                     IsSecretName(propertyName) ? QStringLiteral("***") : value));
    TOrvaneReport* report = State().report.get();
    // Tells the two failures apart: no report keeps OQ_NO_TEMPLATE, while a report without that
    // query gives OQ_NOT_FOUND.
    int result = OQ_NO_TEMPLATE;
    TReportQuery* query = report ? report->Queries()->FindQuery(queryName) : nullptr;
    if (report && !query)
        result = OQ_NOT_FOUND;
    if (!query) {
        LogLine(QStringLiteral("SetDatabase result: %1").arg(result));
        return result;
    }
    TConnection* connection = query->Connection();
    QMetaProperty property;
    if (!connection || !FindProperty(connection, propertyName, property))
        return OQ_NO_PROPERTY;
    return Guarded("SetDatabase", [&] {
        // The SQL property is written as a list of lines, so the text is split first; other
        // properties are written only when they hold a string.
        if (propertyName.compare(QLatin1String("SQL"), Qt::CaseInsensitive) == 0)
            property.write(connection, value.split(QRegularExpression(QStringLiteral("\r\n|\n"))));
        else if (property.metaType().id() == QMetaType::QString)
            property.write(connection, value);
        return OQ_DONE;
    });
}

int BeginChanges(void) {
    TLibraryState& s = State();
    if (!s.report)
        return OQ_NO_TEMPLATE;
    return Guarded("BeginChanges", [&] {
        // Edits from an earlier round that EndChanges has not written back are dropped here.
        s.editForm.reset();
        auto form = std::make_unique<TqzrPageForm>();
        // Any message from the reader aborts the call by exception, so a partly read page never
        // becomes the edit form. The return after the throw only gives the lambda its bool result.
        ReadComponentFromStrings(form.get(), s.report->Page(), [](const QString& message) {
            throw EReportError(message);
            return false;
        });
        s.editForm = std::move(form);
        return OQ_DONE;
    });
}

int SetProperty(const OQChar* ComponentName, const OQChar* PropertyPath, const OQChar* Value) {
    TLibraryState& s = State();
    if (!s.report)
        return OQ_NO_TEMPLATE;
    if (!s.editForm)
        return OQ_NOT_CHANGING;
    const QString name = Text(ComponentName);
    TComponent* component = nullptr;
    // Searches the form's descendants at every depth, not the form itself, and takes the first
    // match. An empty name matches nothing, so unnamed components can't be picked by accident.
    for (TComponent* c : s.editForm->findChildren<TComponent*>())
        if (c->Name().compare(name, Qt::CaseInsensitive) == 0 && !name.isEmpty()) {
            component = c;
            break;
        }
    if (!component)
        return OQ_NOT_FOUND;
    return SetPropertyPath(component, Text(PropertyPath), Text(Value));
}

int EndChanges(void) {
    TLibraryState& s = State();
    if (!s.report)
        return OQ_NO_TEMPLATE;
    if (!s.editForm)
        return OQ_NOT_CHANGING;
    // The form stays open afterwards, so SetProperty may go on with it, but later edits need
    // another EndChanges to reach the report.
    return Guarded("EndChanges", [&] {
        QStringList lines;
        WriteComponentToStrings(s.editForm.get(), lines);
        s.report->SetPage(lines);
        return OQ_DONE;
    });
}

int Preview(void) {
    TOrvaneReport* report = State().report.get();
    if (!report)
        return OQ_NO_TEMPLATE;
    return Guarded("Preview", [&]() -> int {
        EnsureApplication();
        // A modal window needs a screen to show it on.
        if (!ReportWindowsAvailable())
            throw EReportError(QStringLiteral("Preview is not available without a display"));
        // The windows are installed before the report is asked to preview, and only once a display
        // is known to be there.
        InstallReportWindows();
        report->OpenDatasets();
        report->Preview();
        return OQ_DONE;
    });
}

int PrintDoc(const OQChar* PrinterName) {
    TOrvaneReport* report = State().report.get();
    if (!report)
        return OQ_NO_TEMPLATE;
    return Guarded("PrintDoc", [&] {
        // Datasets are opened before the report runs, as in the other outputs. The printer name is
        // set before any page is made, and EndDoc finishes the document before PrintDoc sends it.
        report->OpenDatasets();
        report->Printer().SetPrinterName(Text(PrinterName));
        if (!report->Printer().Printing())
            report->PrintReport();
        report->Printer().EndDoc();
        report->Printer().PrintDoc();
        return OQ_DONE;
    });
}

int ExportPdf(const OQChar* FileName) {
    TOrvaneReport* report = State().report.get();
    if (!report)
        return OQ_NO_TEMPLATE;
    return Guarded("ExportPdf", [&] {
        report->OpenDatasets();
        report->PrintReport();
        report->ExportPdf(Text(FileName));
        return OQ_DONE;
    });
}

int ExportPagesPdf(const OQChar* Prefix) {
    TOrvaneReport* report = State().report.get();
    if (!report)
        return OQ_NO_TEMPLATE;
    return Guarded("ExportPagesPdf", [&] {
        report->OpenDatasets();
        report->PrintReport();
        // The call below has two arguments and so picks the PDF writer's overload, not this
        // function, which takes one. The document is ended before its pages are exported.
        TqzPrinter& printer = report->Printer();
        printer.EndDoc();
        ::ExportPagesPdf(printer, Text(Prefix));
        return OQ_DONE;
    });
}

} // extern "C"
