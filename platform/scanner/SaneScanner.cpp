#include "SaneScanner.h"

#include <QMutexLocker>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>

namespace {

QString StatusText(SANE_Status status) {
    return QString::fromUtf8(sane_strstatus(status));
}

// An open source, closed however the acquisition ends.
class TOpenSource {
public:
    explicit TOpenSource(const QString& name) {
        const SANE_Status status = sane_open(name.toUtf8().constData(), &m_handle);
        if (status != SANE_STATUS_GOOD)
            throw EScannerError(
                QStringLiteral("Unable to open source %1 (%2)").arg(name, StatusText(status)));
    }
    ~TOpenSource() {
        sane_cancel(m_handle);
        sane_close(m_handle);
    }
    TOpenSource(const TOpenSource&) = delete;
    TOpenSource& operator=(const TOpenSource&) = delete;
    SANE_Handle Handle() const { return m_handle; }

    // The option of that name, -1 when the source has none.
    int Option(const char* name) const {
        for (int i = 1;; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, i);
            if (!d)
                return -1;
            if (d->name && std::strcmp(d->name, name) == 0)
                return i;
        }
    }
    const SANE_Option_Descriptor* Descriptor(int option) const {
        return sane_get_option_descriptor(m_handle, option);
    }
    bool Settable(int option) const {
        const SANE_Option_Descriptor* d = option > 0 ? Descriptor(option) : nullptr;
        return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
    }
    // Sets a text option to a value of its list; false when it has no such value.
    bool SetText(const char* name, const char* value) {
        const int option = Option(name);
        if (!Settable(option))
            return false;
        const SANE_Option_Descriptor* d = Descriptor(option);
        if (d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
            return false;
        for (const SANE_String_Const* v = d->constraint.string_list; *v; ++v)
            if (std::strcmp(*v, value) == 0) {
                QByteArray buffer(qMax<int>(d->size, int(std::strlen(value)) + 1), '\0');
                std::memcpy(buffer.data(), value, std::strlen(value));
                return sane_control_option(m_handle, option, SANE_ACTION_SET_VALUE, buffer.data(),
                                           nullptr) == SANE_STATUS_GOOD;
            }
        return false;
    }
    bool SetWord(const char* name, SANE_Word value) {
        const int option = Option(name);
        if (!Settable(option) || Descriptor(option)->type != SANE_TYPE_INT)
            return false;
        return sane_control_option(m_handle, option, SANE_ACTION_SET_VALUE, &value, nullptr) ==
               SANE_STATUS_GOOD;
    }
    QString Text(const char* name) const {
        const int option = Option(name);
        if (option < 0 || Descriptor(option)->type != SANE_TYPE_STRING)
            return QString();
        QByteArray buffer(Descriptor(option)->size + 1, '\0');
        if (sane_control_option(m_handle, option, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) !=
            SANE_STATUS_GOOD)
            return QString();
        return QString::fromUtf8(buffer.constData());
    }
    int Resolution() const {
        const int option = Option(SANE_NAME_SCAN_RESOLUTION);
        if (option < 0)
            return 0;
        const SANE_Option_Descriptor* d = Descriptor(option);
        SANE_Word value = 0;
        if (d->size != sizeof(SANE_Word) ||
            sane_control_option(m_handle, option, SANE_ACTION_GET_VALUE, &value, nullptr) !=
                SANE_STATUS_GOOD)
            return 0;
        return d->type == SANE_TYPE_FIXED ? int(SANE_UNFIX(value) + 0.5) : int(value);
    }

private:
    SANE_Handle m_handle = nullptr;
};

// Reads one frame to its end; refuses a frame larger than limitBytes.
QByteArray ReadFrame(SANE_Handle handle, const SANE_Parameters& p, qint64 limitBytes) {
    if (p.lines > 0 && qint64(p.bytes_per_line) * p.lines > limitBytes)
        throw EScannerError(QStringLiteral("The picture is too large (%1 x %2)")
                                .arg(p.pixels_per_line)
                                .arg(p.lines));
    QByteArray data;
    if (p.lines > 0)
        data.reserve(qsizetype(p.bytes_per_line) * p.lines);
    QByteArray chunk(64 * 1024, '\0');
    for (;;) {
        SANE_Int got = 0;
        const SANE_Status status = sane_read(handle, reinterpret_cast<SANE_Byte*>(chunk.data()),
                                             SANE_Int(chunk.size()), &got);
        if (status == SANE_STATUS_EOF)
            break;
        if (status != SANE_STATUS_GOOD)
            throw EScannerError(StatusText(status));
        data.append(chunk.constData(), got);
        // A source that does not say how long the picture is may not run on without end.
        if (data.size() > limitBytes)
            throw EScannerError(QStringLiteral("The picture is too large"));
    }
    return data;
}

} // namespace

TSaneScanner& TSaneScanner::Instance() {
    static TSaneScanner scanner;
    return scanner;
}

TSaneScanner::~TSaneScanner() {
    if (m_started)
        sane_exit();
}

void TSaneScanner::Start() {
    if (m_started)
        return;
    SANE_Int version = 0;
    const SANE_Status status = sane_init(&version, nullptr);
    if (status != SANE_STATUS_GOOD)
        throw EScannerError(QStringLiteral("Unable to start SANE (%1)").arg(StatusText(status)));
    m_started = true;
}

void TSaneScanner::Restart() {
    const QMutexLocker lock(&m_lock);
    if (m_started)
        sane_exit();
    m_started = false;
    m_selected.clear();
}

QStringList TSaneScanner::SourceNames() {
    const QMutexLocker lock(&m_lock);
    Start();
    const SANE_Device** devices = nullptr;
    const SANE_Status status = sane_get_devices(&devices, SANE_FALSE);
    if (status != SANE_STATUS_GOOD)
        throw EScannerError(StatusText(status));
    QStringList names;
    for (const SANE_Device** d = devices; d && *d; ++d)
        names << QString::fromUtf8((*d)->name);
    return names;
}

QString TSaneScanner::SelectSource(const QString& name) {
    const QStringList names = SourceNames();
    const QMutexLocker lock(&m_lock);
    if (names.contains(name))
        m_selected = name;
    else if (m_selected.isEmpty() && !names.isEmpty())
        m_selected = names.first();
    return m_selected;
}

QString TSaneScanner::SelectedSource() const {
    const QMutexLocker lock(&m_lock);
    return m_selected;
}

QList<TScannedPicture> TSaneScanner::Acquire(TScanMode mode, qint64 limitBytes) {
    const QMutexLocker lock(&m_lock);
    Start();
    if (m_selected.isEmpty())
        throw EScannerError(QStringLiteral("No source is selected"));
    TOpenSource source(m_selected);

    // The source takes what it has of the asked colours; a source without the option sends
    // what it sends.
    switch (mode) {
    case TScanMode::BlackWhite:
        if (!source.SetText(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_LINEART) &&
            source.SetText(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY))
            source.SetWord(SANE_NAME_BIT_DEPTH, 1);
        break;
    case TScanMode::Gray:
        source.SetText(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY);
        source.SetWord(SANE_NAME_BIT_DEPTH, 8);
        break;
    case TScanMode::Color:
        source.SetText(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_COLOR);
        source.SetWord(SANE_NAME_BIT_DEPTH, 8);
        break;
    }
    // Only a document feeder delivers more than one picture; a flatbed would scan again.
    const QString feeder = source.Text(SANE_NAME_SCAN_SOURCE);
    const bool manyPages = feeder.contains(QLatin1String("Feeder"), Qt::CaseInsensitive) ||
                           feeder.contains(QLatin1String("ADF"), Qt::CaseInsensitive);
    const int resolution = source.Resolution();

    QList<TScannedPicture> pictures;
    for (;;) {
        SANE_Status status = sane_start(source.Handle());
        if (status == SANE_STATUS_NO_DOCS && !pictures.isEmpty())
            break;
        if (status != SANE_STATUS_GOOD)
            throw EScannerError(StatusText(status));
        TScannedPicture picture;
        picture.Resolution = resolution;
        QByteArray planes[3];
        for (;;) {
            SANE_Parameters p;
            status = sane_get_parameters(source.Handle(), &p);
            if (status != SANE_STATUS_GOOD)
                throw EScannerError(StatusText(status));
            if (p.depth != 1 && p.depth != 8 && p.depth != 16)
                throw EScannerError(QStringLiteral("Unsupported sample depth %1").arg(p.depth));
            const QByteArray frame = ReadFrame(source.Handle(), p, limitBytes);
            picture.Width = p.pixels_per_line;
            picture.Depth = p.depth;
            switch (p.format) {
            case SANE_FRAME_GRAY:
            case SANE_FRAME_RGB:
                picture.Color = p.format == SANE_FRAME_RGB;
                picture.BytesPerLine = p.bytes_per_line;
                picture.Data = frame;
                break;
            case SANE_FRAME_RED:
            case SANE_FRAME_GREEN:
            case SANE_FRAME_BLUE:
                planes[p.format - SANE_FRAME_RED] = frame;
                picture.BytesPerLine = p.bytes_per_line;
                break;
            default:
                throw EScannerError(QStringLiteral("Unsupported frame format %1").arg(p.format));
            }
            if (p.last_frame) {
                if (p.format >= SANE_FRAME_RED && p.format <= SANE_FRAME_BLUE) {
                    // Three passes, one colour each: interleaved into one RGB picture.
                    const int bytes = p.depth / 8;
                    if (bytes < 1)
                        throw EScannerError(QStringLiteral("Unsupported three-pass depth"));
                    const qsizetype size = planes[0].size();
                    if (planes[1].size() != size || planes[2].size() != size)
                        throw EScannerError(QStringLiteral("The colour passes differ in size"));
                    picture.Data.resize(size * 3);
                    for (qsizetype i = 0; i < size / bytes; ++i)
                        for (int c = 0; c < 3; ++c)
                            std::memcpy(picture.Data.data() + (i * 3 + c) * bytes,
                                        planes[c].constData() + i * bytes, size_t(bytes));
                    picture.Color = true;
                    picture.BytesPerLine = p.bytes_per_line * 3;
                }
                break;
            }
            status = sane_start(source.Handle());
            if (status != SANE_STATUS_GOOD)
                throw EScannerError(StatusText(status));
        }
        picture.Height =
            picture.BytesPerLine > 0 ? int(picture.Data.size() / picture.BytesPerLine) : 0;
        pictures << picture;
        if (!manyPages)
            break;
    }
    return pictures;
}
