/*
 * Provides two print back-ends that work without a real printer: one refuses each job and measures
 * by the screen, the other draws every sheet into a metafile kept in its job's record. In the
 * recorder one QPainter lives from BeginJob to EndJob or AbortJob and also marks the job as open.
 * Between sheets it is only ended and begun again on the next metafile, so the pointer BeginJob
 * gave stays good for the whole job.
 */
#include "report/qzPrintBackEnd.h"

#include "core/qzExceptions.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

IqzPrintBackEnd::~IqzPrintBackEnd() = default;

QSize TqzNoPrinterBackEnd::Resolution() const {
    // Without printers the screen is the reference device.
    if (const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    ? QGuiApplication::primaryScreen()
                                    : nullptr)
        return QSize(qRound(screen->logicalDotsPerInchX()), qRound(screen->logicalDotsPerInchY()));
    return QSize(96, 96);
}

QPainter* TqzNoPrinterBackEnd::BeginJob(const TqzJobSettings&) {
    throw Exception(QStringLiteral("No printers installed"));
}

TqzRecordingPrintBackEnd::TqzRecordingPrintBackEnd(QStringList printers, QSize resolution)
    : m_printers(std::move(printers)), m_resolution(resolution) {}

TqzRecordingPrintBackEnd::~TqzRecordingPrintBackEnd() {
    // Ends a painter still at work while the metafile under it, owned by m_jobs, is alive.
    m_painter.reset();
}

QPainter* TqzRecordingPrintBackEnd::BeginJob(const TqzJobSettings& settings) {
    // The reason is cleared before the throw, so it refuses one job and the next one starts.
    if (!m_failNext.isEmpty()) {
        const QString reason = m_failNext;
        m_failNext.clear();
        throw Exception(reason);
    }
    if (m_painter)
        throw Exception(QStringLiteral("A print job is already open"));
    auto job = std::make_unique<TJob>();
    job->Settings = settings;
    m_jobs.push_back(std::move(job));
    StartSheet();
    return m_painter.get();
}

void TqzRecordingPrintBackEnd::StartSheet() {
    const TqzJobSettings& s = m_jobs.back()->Settings;
    // 254 tenths of a millimetre make an inch: 2100 at 600 dpi gives 4961 pixels.
    const int w = qRound(s.PaperWidth / 254.0 * m_resolution.width());
    const int h = qRound(s.PaperHeight / 254.0 * m_resolution.height());
    auto sheet = std::make_unique<TqzMetafile>(s.Landscape ? QSize(h, w) : QSize(w, h),
                                               m_resolution.width(), m_resolution.height());
    TqzMetafile* device = sheet.get();
    m_jobs.back()->Sheets.push_back(std::move(sheet));
    if (!m_painter)
        m_painter = std::make_unique<QPainter>();
    m_painter->begin(device);
}

void TqzRecordingPrintBackEnd::CloseSheet() {
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

void TqzRecordingPrintBackEnd::NewSheet() {
    if (!m_painter)
        throw Exception(QStringLiteral("No print job is open"));
    CloseSheet();
    StartSheet();
}

void TqzRecordingPrintBackEnd::EndJob() {
    if (!m_painter)
        throw Exception(QStringLiteral("No print job is open"));
    CloseSheet();
    m_painter.reset();
    m_jobs.back()->Ended = true;
}

void TqzRecordingPrintBackEnd::AbortJob() {
    if (!m_painter)
        return;
    CloseSheet();
    m_painter.reset();
    m_jobs.back()->Aborted = true;
}
