// Only the current qpdf interface is used.
#define POINTERHOLDER_TRANSITION 4

#include "report/qzPdfExport.h"

#include "core/qzFileUtils.h"
#include "report/qzPrinter.h"
#include "report/qzrPdfExportObjects.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>

namespace {

// Gives the sheet in its upright form; the orientation is applied by the page layout.
QPageSize PdfPageSize(TPaperSize size) {
    switch (size) {
    case psA5:
        return QPageSize(QPageSize::A5);
    case psA3:
        return QPageSize(QPageSize::A3);
    case psLetter:
        return QPageSize(QPageSize::Letter);
    case psLegal:
        return QPageSize(QPageSize::Legal);
    default:
        return QPageSize(QPageSize::A4); // A4, fanfold and custom sizes
    }
}

// qpdf's output goes straight into the safe writer, so the target only ever sees a whole file.
class TSafeWriterPipeline : public Pipeline {
public:
    // The null pointer makes this the last stage: nothing is passed on to another pipeline. The
    // writer is held by reference and must outlive this object.
    explicit TSafeWriterPipeline(TSafeFileWriter& writer)
        : Pipeline("safe file writer", nullptr), m_writer(writer) {}
    // qpdf writes in small pieces: they are gathered so the file sees few large writes.
    void write(unsigned char const* data, size_t len) override {
        // The bytes are copied because qpdf's pointer is good only during the call. They go out
        // once 65536 or more have gathered.
        m_pending.append(reinterpret_cast<const char*>(data), qsizetype(len));
        if (m_pending.size() >= (1 << 16))
            finish();
    }
    // Serves both as the flush of a full buffer and as the end of the output, so it may run many
    // times and does nothing when the buffer is empty. The pipeline interface returns no status:
    // an exception is the way to stop qpdf, and ExportPdf catches it and cancels the target.
    void finish() override {
        if (!m_pending.isEmpty() && !m_writer.Write(m_pending))
            throw std::runtime_error(m_writer.ErrorString().toStdString());
        m_pending.clear();
    }

private:
    TSafeFileWriter& m_writer;
    QByteArray m_pending;
};

// The drawn file: opened unbuffered so that a failed write keeps the system's reason (the PDF
// writer goes on after one), with a buffer of its own so that the writer's many small writes
// do not each become a system call.
class TDrawnFile : public QFile {
public:
    using QFile::QFile;
    // An error met here can no longer be reported, so the caller runs Finish and looks at its
    // result beforehand.
    ~TDrawnFile() override { Finish(); }
    QString FirstError() const { return m_firstError; }
    // Writes what is pending; false when any write failed.
    bool Finish() {
        if (!m_pending.isEmpty() && m_firstError.isEmpty()) {
            // The qualified call goes to the file itself; a plain write would come back to the
            // override below and only fill the buffer again.
            const qint64 written = QFile::writeData(m_pending.constData(), m_pending.size());
            // A short write counts as a failure too. errno is taken at once, before another call
            // can change it; when it is zero, Qt's own text is used.
            if (written != m_pending.size()) {
                const int error = errno;
                m_firstError = error ? QString::fromLocal8Bit(std::strerror(error)) : errorString();
            }
        }
        // Emptied after a failure as well: the first error is kept and later data is dropped.
        m_pending.clear();
        return m_firstError.isEmpty();
    }
    // Pending bytes belong at the old position, so they are written before the file moves.
    bool seek(qint64 pos) override { return Finish() && QFile::seek(pos); }

protected:
    qint64 writeData(const char* data, qint64 len) override {
        if (!m_firstError.isEmpty())
            return -1;
        m_pending.append(data, len);
        if (m_pending.size() >= (1 << 16))
            Finish();
        // Reports success for bytes that may only be buffered. A failure while flushing them shows
        // in the next call, which returns -1, or in Finish.
        return len;
    }

private:
    QByteArray m_pending;
    QString m_firstError;
};

std::string Utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

// Fixed notation with two decimals and a point whatever the locale, because PDF numbers allow
// neither a decimal comma nor an exponent: 0.5 gives "0.50".
QString Number(double value) {
    return QString::number(value, 'f', 2);
}

// The standard font a viewer draws the field's text with: the nearest of the base fonts.
QString BaseFontName(const QFont& font) {
    const QString family = font.family().toLower();
    const bool bold = font.bold(), italic = font.italic();
    // Tested before the serif names, so a family with both "serif" and "mono" in its name becomes
    // Courier.
    if (family.contains(QLatin1String("courier")) || family.contains(QLatin1String("mono")) ||
        font.fixedPitch())
        return bold && italic ? "Courier-BoldOblique"
               : bold         ? "Courier-Bold"
               : italic       ? "Courier-Oblique"
                              : "Courier";
    // The name "sans serif" contains "serif" too, hence the exclusion; such families fall through
    // to Helvetica.
    if (family.contains(QLatin1String("times")) ||
        (family.contains(QLatin1String("serif")) && !family.contains(QLatin1String("sans"))))
        return bold && italic ? "Times-BoldItalic"
               : bold         ? "Times-Bold"
               : italic       ? "Times-Italic"
                              : "Times-Roman";
    return bold && italic ? "Helvetica-BoldOblique"
           : bold         ? "Helvetica-Bold"
           : italic       ? "Helvetica-Oblique"
                          : "Helvetica";
}

// Adds each field as a widget on its page and as an entry of the document's form. It works on the
// drawn file once qpdf has loaded it and before it is written. Without fields no form is created
// at all.
void AddFormFields(QPDF& pdf, const std::vector<TqzPdfField>& fields) {
    if (fields.empty())
        return;
    const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    std::set<QString> names;
    for (const TqzPdfField& f : fields) {
        // Page numbers count from 1 within the written file. A field outside it is left out rather
        // than failing the export.
        if (f.Page < 1 || f.Page > int(pages.size()))
            continue;
        QPDFObjectHandle page = pages[f.Page - 1];
        // The rectangle counts from the page's bottom left corner in PDF.
        const QPDFObjectHandle::Rectangle box = page.getKey("/MediaBox").getArrayAsRectangle();
        // The field's rectangle counts downwards from the top, so both edges are turned over. With
        // an upper edge of 842, a field from 100 to 120 lies between 742 and 722.
        const double top = box.ury - f.Rect.top();
        const double bottom = box.ury - f.Rect.bottom();

        // Names are unique in the document, also when a name and a page number run together
        // into another field's ("A1" on page 11 and "A11" on page 1).
        QString name = f.Name;
        // A second "A1" becomes "A1_2" and a third "A1_3". The names made here go into the set as
        // well, so a later field that really is called "A1_2" has to give way.
        for (int n = 2; names.count(name); ++n)
            name = f.Name + QStringLiteral("_%1").arg(n);
        names.insert(name);

        const QString baseFont = BaseFontName(f.Font);
        // The key ties a field's appearance string to the form's font resources, so both must use
        // the same spelling: "Helvetica-Bold" gives "FHelveticaBold". Fields with the same base
        // font share one font object.
        const QString fontKey = QStringLiteral("F") + QString(baseFont).remove(QLatin1Char('-'));
        if (!fonts.hasKey(Utf8("/" + fontKey))) {
            QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
            font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
            font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
            font.replaceKey("/BaseFont", QPDFObjectHandle::newName(Utf8("/" + baseFont)));
            font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
            fonts.replaceKey(Utf8("/" + fontKey), pdf.makeIndirectObject(font));
        }
        // A font sized in pixels reports a point size of -1, and 10 points are used instead.
        const double size = f.Font.pointSizeF() > 0 ? f.Font.pointSizeF() : 10;
        // For black 10-point Helvetica this reads "/FHelvetica 10.00 Tf 0.00 0.00 0.00 rg".
        const QString appearance = QStringLiteral("/%1 %2 Tf %3 %4 %5 rg")
                                       .arg(fontKey, Number(size), Number(f.Color.redF()),
                                            Number(f.Color.greenF()), Number(f.Color.blueF()));

        // One dictionary plays both parts, the annotation on the page and the field of the form,
        // which PDF allows for a field with a single widget.
        QPDFObjectHandle field = QPDFObjectHandle::newDictionary();
        field.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        field.replaceKey("/Subtype", QPDFObjectHandle::newName("/Widget"));
        field.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
        field.replaceKey("/T", QPDFObjectHandle::newUnicodeString(Utf8(name)));
        field.replaceKey("/V", QPDFObjectHandle::newUnicodeString(Utf8(f.Text)));
        field.replaceKey("/Rect",
                         QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                             box.llx + f.Rect.left(), bottom, box.llx + f.Rect.right(), top)));
        field.replaceKey("/F", QPDFObjectHandle::newInteger(4)); // printed
        // 4096 is the multiline bit of a text field's flags.
        field.replaceKey("/Ff", QPDFObjectHandle::newInteger(f.Multiline ? 4096 : 0));
        field.replaceKey("/Q", QPDFObjectHandle::newInteger(f.Alignment == taCenter         ? 1
                                                            : f.Alignment == taRightJustify ? 2
                                                                                            : 0));
        field.replaceKey("/DA", QPDFObjectHandle::newString(Utf8(appearance)));
        field.replaceKey("/P", page);
        // Made indirect so that the page's annotations and the form's field list refer to the same
        // object instead of each holding a copy.
        QPDFObjectHandle ref = pdf.makeIndirectObject(field);
        // Annotations that the page already has are kept; the array is created only when there is
        // none.
        if (!page.hasKey("/Annots") || !page.getKey("/Annots").isArray())
            page.replaceKey("/Annots", QPDFObjectHandle::newArray());
        page.getKey("/Annots").appendItem(ref);
        list.appendItem(ref);
    }
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", list);
    form.replaceKey("/DR", resources);
    form.replaceKey("/DA", QPDFObjectHandle::newString("/FHelvetica 10 Tf 0 g"));
    // No appearance streams are written for the fields, so viewers are asked to draw each one from
    // its value and appearance string.
    form.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
    pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(form));
}

// Changes three entries of the information dictionary and leaves others in place, such as those
// the PDF writer put there.
void SetInfo(QPDF& pdf, const TqzPdfExportOptions& options) {
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (!info.isDictionary()) {
        info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    // An empty option removes the key, so a value set while drawing does not survive and no empty
    // string is written.
    const auto put = [&](const char* key, const QString& value) {
        if (value.isEmpty())
            info.removeKey(key);
        else
            info.replaceKey(key, QPDFObjectHandle::newUnicodeString(Utf8(value)));
    };
    put("/Title", options.Title);
    put("/Subject", options.Subject);
    put("/Keywords", options.Keywords);
}

} // namespace

// Fills in the printer's texts and lets each page follow its own orientation; the other options
// keep their defaults.
TqzPdfExportOptions PdfOptionsFromPrinter(const TqzPrinter& printer) {
    TqzPdfExportOptions options;
    options.PageOrientation = true;
    options.Title = printer.Title;
    options.Subject = printer.Subject;
    options.Keywords = printer.Keywords;
    return options;
}

// Works in two passes: all pages are drawn into a temporary PDF, then qpdf loads that, adds the
// information and form fields and writes the target. Failures to write come out as EPdfError with
// the target's name; an exception thrown while a page is drawn passes through unchanged.
void ExportPdf(TqzPrinter& printer, const QString& fileName, const TqzPdfExportOptions& options) {
    // The pages to write, in order; a range list is read (and refused) before anything is
    // written.
    std::vector<int> pages;
    if (options.Pages.isEmpty()) {
        for (int p = 1; p <= printer.NumberOfPages(); ++p)
            pages.push_back(p);
    } else {
        const TPagesToPrint set(options.Pages);
        // Pages are taken in the order of the ranges and not sorted: 3-4 followed by 1-1 gives 3,
        // 4, 1.
        for (const TPrintRange& r : set.Ranges())
            for (int p = r.FromPage; p <= r.ToPage; ++p) {
                if (p < 1 || p > printer.NumberOfPages())
                    throw EPdfError(QStringLiteral("Page %1 is not in the document (1-%2).")
                                        .arg(p)
                                        .arg(printer.NumberOfPages()));
                pages.push_back(p);
            }
    }

    // QPdfWriter draws into a private temporary file; the qpdf pass writes the target.
    QTemporaryDir scratch(QDir(QDir::tempPath()).filePath(QStringLiteral("qzPdf-XXXXXX")));
    // Declared after the directory, so it is closed before the directory is removed.
    TDrawnFile drawn(scratch.filePath(QStringLiteral("drawn.pdf")));
    if (!scratch.isValid() || !drawn.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw EPdfError(
            QStringLiteral("Cannot write %1: %2")
                .arg(fileName, scratch.isValid() ? drawn.errorString() : scratch.errorString()));

    const TqzPageSettings* settings = printer.PageSettings();
    // Takes a page number counted from 1, while Items counts from 0. The margins are zero so that
    // drawing starts at the sheet's corner.
    const auto layoutFor = [&](int page) {
        const TPaperOrientation orientation = options.PageOrientation
                                                  ? printer.Pages().Items(page - 1)->Orientation
                                                  : settings->Orientation();
        return QPageLayout(PdfPageSize(settings->PageSize()),
                           orientation == poLandscape ? QPageLayout::Landscape
                                                      : QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0));
    };

    // Gathers the form fields while the pages are drawn. It lives outside the block below because
    // they are added only in the second pass.
    TqzPdfFieldSink sink;
    {
        QPdfWriter writer(&drawn);
        writer.setResolution(printer.PixelsPerInchX());
        writer.setCreator(QStringLiteral("OrvaneFlow"));
        // The first page comes into being with the painter's begin, so its layout has to be set
        // before that.
        writer.setPageLayout(pages.empty() ? QPageLayout(PdfPageSize(settings->PageSize()),
                                                         QPageLayout::Portrait, QMarginsF())
                                           : layoutFor(pages.front()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EPdfError(QStringLiteral("Cannot write %1").arg(fileName));
        // Each axis has its own factor because the writer has a single resolution. If it runs at
        // 600 and the printer has 600 by 300, the factors are 1 and 2.
        const double converterX = double(writer.resolution()) / printer.PixelsPerInchX();
        const double converterY = double(writer.resolution()) / printer.PixelsPerInchY();
        const bool background = printer.PrintBackground;
        // Switched on for the export only; the caller's setting is put back on the normal way out
        // and in the handler.
        printer.PrintBackground = true;
        try {
            for (size_t i = 0; i < pages.size(); ++i) {
                if (i > 0) {
                    // The layout has to be set before newPage to hold for the page it starts. The
                    // first page already exists, so it skips both calls.
                    writer.setPageLayout(layoutFor(pages[i]));
                    writer.newPage();
                }
                // The position in the written file, not the printer's page number: exporting pages
                // 5 and 7 gives 1 and 2.
                sink.PageCount = int(i) + 1;
                printer.PrintPage(TqzRenderSender{TqzRenderSender::rsPdf, &sink}, painter, pages[i],
                                  0, 0, converterX, converterY, false);
            }
        } catch (...) {
            printer.PrintBackground = background;
            painter.end();
            throw;
        }
        printer.PrintBackground = background;
        painter.end();
    }
    // The PDF writer does not stop at a failed write, so this is where one is noticed. By now the
    // writer is gone and has nothing left to add.
    if (!drawn.Finish())
        throw EPdfError(QStringLiteral("Cannot write %1: %2").arg(fileName, drawn.FirstError()));
    drawn.close();

    TSafeFileWriter target(fileName);
    try {
        // The drawn file is read from a mapping: qpdf reads objects in small pieces.
        QFile input(drawn.fileName());
        // The mapping belongs to the input file and qpdf reads from it without a copy. The file is
        // therefore declared before the QPDF object and outlives it.
        const uchar* mapped = nullptr;
        if (input.open(QIODevice::ReadOnly))
            mapped = input.map(0, input.size());
        if (!mapped)
            throw std::runtime_error(input.errorString().toStdString());
        QPDF pdf;
        // The name only labels qpdf's error messages; the content comes from the mapping.
        pdf.processMemoryFile(QFile::encodeName(drawn.fileName()).constData(),
                              reinterpret_cast<const char*>(mapped), size_t(input.size()));
        if (options.WriteInfo)
            SetInfo(pdf, options);
        AddFormFields(pdf, sink.Fields);
        // Opened only after the drawn file has been parsed and completed, so a failure up to here
        // has not started any output.
        if (!target.Open())
            throw std::runtime_error(target.ErrorString().toStdString());
        TSafeWriterPipeline pipeline(target);
        QPDFWriter writer(pdf);
        // The drawn streams are compressed already: copied as they are, not inflated again.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setOutputPipeline(&pipeline);
        writer.write();
        if (!target.Commit())
            throw std::runtime_error(target.ErrorString().toStdString());
    } catch (const std::exception& e) {
        // Covers a failure at any step of this pass, from the mapping to the commit, so no partly
        // written target is kept.
        target.Cancel();
        throw EPdfError(
            QStringLiteral("Cannot write %1: %2").arg(fileName, QString::fromUtf8(e.what())));
    }
}

// Writes one file per page by running the whole export for each. The first failure ends the loop,
// and files finished before it stay.
void ExportPagesPdf(TqzPrinter& printer, const QString& prefix) {
    for (int n = 1; n <= printer.NumberOfPages(); ++n) {
        QString title = printer.Pages().Items(n - 1)->PageTitle;
        // The title becomes part of a file name: separators, colons and null characters are
        // replaced so that it cannot lead into another directory. "a/b:c" gives "a_b_c". The
        // prefix is used as it is and may hold a path.
        for (QChar c : {QChar(u'/'), QChar(u'\\'), QChar(u':'), QChar(0)})
            title.replace(c, QLatin1Char('_'));
        title.replace(QLatin1String(".."), QLatin1String("__"));
        TqzPdfExportOptions options;
        options.Pages = QString::number(n);
        // Leaves the information dictionary as the PDF writer made it.
        options.WriteInfo = false;
        // With the prefix "out/", an untitled third page goes to "out/Page3.pdf".
        ExportPdf(printer,
                  prefix + (title.isEmpty() ? QStringLiteral("Page%1").arg(n) : title) +
                      QStringLiteral(".pdf"),
                  options);
    }
}
