/*
 * Burns a set of files to a disc in one session, or erases a rewritable disc, through libburn and
 * libisofs. SelectDevice must come before the calls that work on m_drive. Files gather in m_image,
 * BuildLayout turns them into a burn source wrapped in track, session and disc, and StartWrite
 * hands that disc to the drive. Writes and erases go on in libburn's own thread, so the caller
 * polls Busy and asks WriteError or EraseFailed once it is false. Setup failures are raised as
 * exceptions.
 */
#include "DiscBurner.h"

#include "core/qzExceptions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <libburn.h>
#include <libisofs.h>

using namespace burn;

namespace {

QMutex g_startLock;
bool g_started = false;

// The drive layer is started once for the process and kept: libburn's start-up scans and
// sets up signal handling, which is not to be repeated per action.
void StartDriveLayer() {
    QMutexLocker lock(&g_startLock);
    if (g_started)
        return;
    if (!burn_initialize())
        throw Exception(QStringLiteral("The disc writing library could not be started."));
    if (iso_init() < 0)
        throw Exception(QStringLiteral("The disc layout library could not be started."));
    // Messages are collected for the error texts, never printed; libburn's own signal handler
    // would end the whole program.
    burn_msgs_set_severities(const_cast<char*>("ALL"), const_cast<char*>("NEVER"),
                             const_cast<char*>("libburn: "));
    iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"),
                            const_cast<char*>("libisofs: "));
    burn_set_signal_handling(nullptr, nullptr, 2);
    // Set last: a start that failed has raised before this line, so the next caller tries again.
    g_started = true;
}

QString IsoError(int code) {
    const char* text = iso_error_to_msg(code);
    return text ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(code);
}

} // namespace

TDiscBurner::TDiscBurner() {
    StartDriveLayer();
}

// A member stays null until its step is reached, so an object given up half way through
// BuildLayout is undone as far as it got. The drive must be idle before it is released, and
// m_infos goes last because m_drive was taken from it.
TDiscBurner::~TDiscBurner() {
    if (m_drive) {
        // A write or erase still going is cancelled before the drive is given back.
        if (burn_drive_get_status(m_drive, nullptr) != BURN_DRIVE_IDLE) {
            burn_drive_cancel(m_drive);
            // Cancelling is a request that the drive answers in its own time, so the destructor
            // can block here for a while.
            while (burn_drive_get_status(m_drive, nullptr) != BURN_DRIVE_IDLE)
                QThread::msleep(100);
        }
    }
    if (m_options)
        burn_write_opts_free(m_options);
    if (m_disc)
        burn_disc_free(m_disc);
    if (m_session)
        burn_session_free(m_session);
    if (m_track)
        burn_track_free(m_track);
    if (m_source) {
        // The cancel member exists from version 1 of the structure on. It stops the side that
        // produces the image, which may not have been read to its end.
        if (m_source->version > 0 && m_source->cancel)
            m_source->cancel(m_source);
        burn_source_free(m_source);
    }
    if (m_image)
        iso_image_unref(m_image);
    if (m_drive)
        burn_drive_release(m_drive, m_eject ? 1 : 0);
    if (m_infos)
        burn_drive_info_free(m_infos);
}

QStringList TDiscBurner::ListWriters() {
    StartDriveLayer();
    burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    QStringList names;
    // The scan goes on in a thread of the library, which writes infos and count when it ends:
    // it is asked again until it answers that it has.
    int scanned = 0;
    while ((scanned = burn_drive_scan(&infos, &count)) == 0)
        QThread::msleep(10);
    // A failed scan gives an empty list, not an exception, so callers cannot tell it from a
    // machine without writers.
    if (scanned < 0)
        return names;
    for (unsigned int i = 0; i < count; ++i) {
        char address[BURN_DRIVE_ADR_LEN] = {};
        burn_drive_get_adr(&infos[i], address);
        names << QStringLiteral("%1 %2 (%3)")
                     .arg(QString::fromLatin1(infos[i].vendor).trimmed(),
                          QString::fromLatin1(infos[i].product).trimmed(),
                          QString::fromLocal8Bit(address));
    }
    burn_drive_info_free(infos);
    return names;
}

void TDiscBurner::SelectDevice(const QString& name) {
    QString address = name;
    if (!name.startsWith(QLatin1String("stdio:"))) {
        // A listed name ends with the drive's address in brackets.
        const qsizetype open = name.lastIndexOf(QLatin1Char('('));
        if (open < 0 || !name.endsWith(QLatin1Char(')')))
            throw Exception(QStringLiteral("No disc writer named \"%1\".").arg(name));
        // For "X Y (/dev/sr0)" the bracket is at 4 and the size is 14, so 8 characters from index
        // 5 are taken: "/dev/sr0".
        address = name.mid(open + 1, name.size() - open - 2);
    }
    const QByteArray adr = QFile::encodeName(address);
    if (burn_drive_scan_and_grab(&m_infos, const_cast<char*>(adr.constData()), 1) <= 0 ||
        !m_infos) {
        const QString why = TakeMessages();
        throw Exception(
            QStringLiteral("The disc writer \"%1\" cannot be used. %2").arg(name, why).trimmed());
    }
    m_drive = m_infos[0].drive;
}

bool TDiscBurner::UnitReady(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // The state is asked before the clock, so even a timeout of 0 gets one try. An empty tray
        // also counts as ready, since libburn reports it with a state of its own.
        if (burn_disc_get_status(m_drive) != BURN_DISC_UNREADY)
            return true;
        if (timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(100);
    }
}

// dsEmpty means a blank disc, not an empty tray: a drive without a disc falls to dsOther, together
// with unsuitable media.
TDiscBurner::TDiscState TDiscBurner::DiscState() {
    switch (burn_disc_get_status(m_drive)) {
    case BURN_DISC_BLANK:
        return dsEmpty;
    case BURN_DISC_APPENDABLE:
        return dsAppendable;
    case BURN_DISC_FULL:
        return dsComplete;
    case BURN_DISC_UNREADY:
        return dsUnreadable;
    default:
        return dsOther;
    }
}

void TDiscBurner::StartErase() {
    TakeMessages();
    // When the disc cannot be erased nothing is started, so Busy is false at once and this flag is
    // what makes EraseFailed report it.
    m_eraseRefused = !burn_disc_erasable(m_drive);
    if (!m_eraseRefused)
        burn_disc_erase(m_drive, 1);
}

bool TDiscBurner::EraseFailed() {
    // Meaningful once Busy is false: success is judged by the disc now being blank.
    return m_eraseRefused || burn_disc_get_status(m_drive) != BURN_DISC_BLANK;
}

int TDiscBurner::EraseProgress() {
    burn_progress progress{};
    if (burn_drive_get_status(m_drive, &progress) == BURN_DRIVE_IDLE)
        return 100;
    // Widened to 64 bits because sector * 100 passes the int range above 21,474,836 sectors.
    // Sector 250 of 1000 gives 25; while the total is still 0 the answer is 0.
    return progress.sectors > 0 ? int(qint64(progress.sector) * 100 / progress.sectors) : 0;
}

void TDiscBurner::AddFile(const QString& path) {
    if (!m_image) {
        const int rc = iso_image_new("ORVANEFLOW", &m_image);
        if (rc < 0)
            throw Exception(IsoError(rc));
        // A link is stored as the file it points to, not as a link that would lead nowhere on the
        // disc.
        iso_tree_set_follow_symlinks(m_image, 1);
    }
    IsoNode* node = nullptr;
    const int rc = iso_tree_add_node(m_image, iso_image_get_root(m_image),
                                     QFile::encodeName(path).constData(), &node);
    // A second file of a name already in the root stays out; the first one wins.
    if (rc < 0 && rc != int(ISO_NODE_NAME_NOT_UNIQUE))
        throw Exception(QStringLiteral("%1: %2").arg(path, IsoError(rc)));
}

void TDiscBurner::BuildLayout(bool closeDisc) {
    // With no file added there is no image yet; an empty one is laid out.
    if (!m_image) {
        const int rc = iso_image_new("ORVANEFLOW", &m_image);
        if (rc < 0)
            throw Exception(IsoError(rc));
    }
    m_options = burn_write_opts_new(m_drive);
    burn_write_opts_set_perform_opc(m_options, 0);
    // An open session lets a later burn append to the disc; closing it makes this session the
    // last.
    burn_write_opts_set_multi(m_options, closeDisc ? 0 : 1);
    burn_write_opts_set_underrun_proof(m_options, 1);

    // On an appendable disc the new session starts at the next writable block.
    int lba = 0, nwa = 0;
    if (burn_disc_get_status(m_drive) == BURN_DISC_APPENDABLE &&
        burn_disc_track_lba_nwa(m_drive, m_options, 0, &lba, &nwa) > 0)
        m_usedBlocks = nwa;

    IsoWriteOpts* isoOptions = nullptr;
    int rc = iso_write_opts_new(&isoOptions, 2);
    if (rc < 0)
        throw Exception(IsoError(rc));
    iso_write_opts_set_joliet(isoOptions, 1);
    // Block addresses inside the image count from the start of the disc, so the layout must know
    // where its session begins. This is why m_usedBlocks is found first; it stays 0 on a blank
    // disc.
    iso_write_opts_set_ms_block(isoOptions, uint32_t(m_usedBlocks));
    ::burn_source* source = nullptr;
    rc = iso_image_create_burn_source(m_image, isoOptions, &source);
    // Both libraries mean the one C structure; C++ sees two names for it.
    m_source = reinterpret_cast<burn::burn_source*>(source);
    // Released before rc is checked, so that the exception below does not leak it.
    iso_write_opts_free(isoOptions);
    if (rc < 0)
        throw Exception(IsoError(rc));
    // Rounded up to whole blocks: 4097 bytes give 6144 / 2048 = 3.
    m_layoutBlocks = (m_source->get_size(m_source) + 2047) / 2048;

    m_disc = burn_disc_create();
    m_session = burn_session_create();
    m_track = burn_track_create();
    burn_track_define_data(m_track, 0, 0, 1, BURN_MODE1);
    if (burn_track_set_source(m_track, m_source) != BURN_SOURCE_OK)
        throw Exception(QStringLiteral("The disc layout cannot be written."));
    burn_session_add_track(m_session, m_track, BURN_POS_END);
    burn_disc_add_session(m_disc, m_session, BURN_POS_END);
    char reasons[BURN_REASONS_LEN] = {};
    // Lets libburn pick a write type that suits the drive, the disc and the options; reasons
    // receives its objections when none fits.
    if (burn_write_opts_auto_write_type(m_options, m_disc, reasons, 0) == BURN_WRITE_NONE)
        throw Exception(QStringLiteral("The disc cannot be written: %1")
                            .arg(QString::fromLocal8Bit(reasons).trimmed()));
    // The free space is in bytes and leaves out earlier sessions, so their blocks are added: 1000
    // used and 2,048,000 bytes free make 2000. UsedBlocks plus LayoutBlocks can be compared with
    // this.
    m_capacityBlocks = m_usedBlocks + burn_disc_available_space(m_drive, m_options) / 2048;
}

void TDiscBurner::StartWrite() {
    // Empties the queue so that WriteError reports messages of this write and none from before it.
    TakeMessages();
    burn_disc_write(m_options, m_disc);
}

QString TDiscBurner::WriteError() {
    if (burn_drive_wrote_well(m_drive))
        return QString();
    const QString messages = TakeMessages();
    return messages.isEmpty() ? QStringLiteral("Writing the disc failed.") : messages;
}

qint64 TDiscBurner::BytesWritten() {
    burn_progress progress{};
    burn_drive_get_status(m_drive, &progress);
    return qint64(progress.sector) * 2048;
}

bool TDiscBurner::Busy() {
    return burn_drive_get_status(m_drive, nullptr) != BURN_DRIVE_IDLE;
}

void TDiscBurner::Eject() {
    // Just a mark: the tray opens when the destructor releases the drive.
    m_eject = true;
}

// Drains libburn's message queue, which belongs to the process and not to one drive. Messages
// milder than SORRY are left out of the text.
QString TDiscBurner::TakeMessages() {
    QStringList lines;
    int code = 0, osErrno = 0;
    char text[BURN_MSGS_MESSAGE_LEN] = {};
    char severity[80] = {};
    while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, text, &osErrno, severity) > 0)
        lines << QString::fromLocal8Bit(text).trimmed();
    return lines.join(QLatin1Char(' '));
}
