/*
 * Gets pictures from a file, embedded bytes or a dataset field and draws them on the page's
 * canvas. All the sources fill one image, and the shared Print draws the error text if there is
 * one, else the image, else nothing. A file is read as soon as its name is set, with another try
 * in Prepare. A field is read anew for each PrepareForPrint, from the dataset that Prepare looked
 * up.
 */
#include "qzrPicture.h"

#include "qzrText.h"
#include "stream/qzClassRegistry.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <cmath>

QRect TqzrCustomPicture::PictureRect(const QRect& r) const {
    const int pw = m_picture.width(), ph = m_picture.height();
    if (!m_stretch)
        return QRect(r.topLeft(), QSize(pw, ph));
    const int w = r.width(), h = r.height();
    TAspectRatio aspect = m_aspect;
    // The rectangle's shape alone decides: a 100 x 100 picture in a 400 x 200 rectangle keeps the
    // height of 200 and becomes 200 wide.
    if (aspect == arKeep)
        aspect = w >= h ? arAdjustWidth : arAdjustHeight;
    // A picture without width or height has no proportions: it fills the rectangle.
    if (pw <= 0 || ph <= 0)
        return r;
    // The width is filled and the height follows from the picture's proportions; the next case
    // does the reverse.
    if (aspect == arAdjustHeight)
        return QRect(r.left(), r.top(), w, int(std::lround(double(ph) * w / pw)));
    if (aspect == arAdjustWidth)
        return QRect(r.left(), r.top(), int(std::lround(double(pw) * h / ph)), h);
    return r;
}

void TqzrCustomPicture::Print(int ofsX, int ofsY) {
    TqzPrinter& printer = GetPage()->Printer();
    QPainter& canvas = *printer.Canvas();
    if (!m_error.isEmpty()) {
        const QRect r = PrintRect(ofsX, ofsY);
        canvas.save();
        canvas.setFont(Font()->ToQFont());
        canvas.setPen(Qt::black);
        // drawText takes the baseline, so the ascent is added to put the top of the text at the
        // rectangle's top.
        canvas.drawText(
            QPoint(r.left(), r.top() + QFontMetrics(canvas.font(), canvas.device()).ascent()),
            m_error);
        canvas.restore();
        return;
    }
    if (m_picture.isNull())
        return;
    // The size must be set before PrintRect is called below, which would otherwise give the old
    // rectangle.
    if (m_autoSizePicture) {
        SetWidth(m_picture.width());
        SetHeight(m_picture.height());
    }
    const QRect target = PictureRect(PrintRect(ofsX, ofsY));
    canvas.drawImage(target, m_picture);
    if (m_autoSizeBand)
        GetBand()->SetMMAdvanceHeight(printer.PixToMMV(target.height()) + MMTop());
}

// ---------------------------------------------------------------- from a file or embedded

bool TqzrPicture::Load(const QString& file, QString* reason) {
    QImageReader reader(file);
    QImage image = reader.read();
    if (image.isNull()) {
        if (reason)
            *reason = reader.errorString();
        return false;
    }
    m_picture = image;
    return true;
}

// A failed load drops the previous picture and keeps the reason for Prepare's message. An empty
// name leaves the picture alone.
void TqzrPicture::SetFileName(const QString& value) {
    if (value == m_fileName)
        return;
    m_fileName = value;
    m_loadError.clear();
    if (!value.isEmpty() && !Load(value, &m_loadError))
        m_picture = QImage();
}

// The bytes are kept even when they can't be decoded; the picture changes only when they can.
void TqzrPicture::SetPictureData(const QByteArray& value) {
    m_data = value;
    QImage image;
    if (!value.isEmpty() && image.loadFromData(value))
        m_picture = image;
}

TComponent::TStoredRule TqzrPicture::IsStored(const char* propertyName) const {
    const QByteArray name(propertyName);
    // FileName and Picture exclude each other: an embedded picture is stored as bytes without its
    // file name, any other by name only.
    if (name == "FileName")
        return m_embedded ? TStoredRule::No : TStoredRule::Default;
    if (name == "Picture")
        return m_embedded ? TStoredRule::Default : TStoredRule::No;
    return TqzrCustomPicture::IsStored(propertyName);
}

void TqzrPicture::Prepare() {
    if (m_embedded || m_fileName.isEmpty() || !m_picture.isNull())
        return;
    TqzrReport* report = GetPage()->Report();
    if (report && QFileInfo(m_fileName).isRelative() && !report->FileName().isEmpty()) {
        // With the template in "reports", "img/logo.png" is tried as "reports/img/logo.png". The
        // reason for a failure here is dropped, so the message gives the one for the name as
        // written.
        const QString beside = QFileInfo(report->FileName()).dir().filePath(m_fileName);
        QString reason;
        if (Load(beside, &reason))
            return;
    }
    if (m_loadError.isEmpty())
        Load(m_fileName, &m_loadError);
    if (report && m_picture.isNull())
        report->AddMessage(
            QStringLiteral("Picture %1: can't read %2: %3").arg(Name(), m_fileName, m_loadError));
}

// ---------------------------------------------------------------- from a field

void TqzrDBPicture::Prepare() {
    m_data = PrintableDataset(this, m_dataset);
}

void TqzrDBPicture::PrepareForPrint() {
    // Both are cleared first so that a record without a picture doesn't print the one before it,
    // or its error.
    m_error.clear();
    m_picture = QImage();
    if (!m_data)
        return;
    try {
        m_data->GetPicture(m_picture, m_dataField);
    } catch (const Exception& e) {
        m_error = e.Message();
    }
}

void RegisterReportPictureClasses() {
    RegisterClass<TqzrPicture>();
    RegisterClass<TqzrDBPicture>();
}
