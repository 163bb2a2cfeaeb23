#pragma once

// Picture printables: a picture from the template or a file, and one read from a dataset
// field. Any format Qt's image plug-ins read will do.

#include "qzrBands.h"

#include <QImage>
#include <QPointer>

class TqzrCustomPicture : public TqzrPrintable {
    Q_OBJECT
public:
    enum TAspectRatio { arNone, arKeep, arAdjustHeight, arAdjustWidth };
    Q_ENUM(TAspectRatio)

private:
    Q_PROPERTY(bool AutoSizePicture READ AutoSizePicture WRITE SetAutoSizePicture)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool AutoSizeBand READ AutoSizeBand WRITE SetAutoSizeBand)
    Q_PROPERTY(TAspectRatio AspectRation READ AspectRation WRITE SetAspectRation)
    Q_CLASSINFO("default:AutoSizePicture", "false")
    Q_CLASSINFO("default:Stretch", "false")
    Q_CLASSINFO("default:AutoSizeBand", "false")
    Q_CLASSINFO("default:AspectRation", "arNone")

public:
    using TqzrPrintable::TqzrPrintable;
    bool AutoSizePicture() const { return m_autoSizePicture; }
    void SetAutoSizePicture(bool value) {
        m_autoSizePicture = value;
        if (value)
            m_stretch = false;
    }
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool value) {
        m_stretch = value;
        if (value)
            m_autoSizePicture = false;
    }
    bool AutoSizeBand() const { return m_autoSizeBand; }
    void SetAutoSizeBand(bool value) { m_autoSizeBand = value; }
    TAspectRatio AspectRation() const { return m_aspect; }
    void SetAspectRation(TAspectRatio value) { m_aspect = value; }
    const QImage& Picture() const { return m_picture; }
    void SetPicture(const QImage& value) { m_picture = value; }
    QString Error() const { return m_error; }
    void SetError(const QString& value) { m_error = value; }

    // Where the picture goes in a rectangle of the canvas (the stretch and aspect rules).
    QRect PictureRect(const QRect& r) const;
    void Print(int ofsX, int ofsY) override;

protected:
    QImage m_picture;
    QString m_error;

private:
    bool m_autoSizePicture = false;
    bool m_stretch = false;
    bool m_autoSizeBand = false;
    TAspectRatio m_aspect = arNone;
};

class TqzrPicture : public TqzrCustomPicture {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QByteArray Picture READ PictureData WRITE SetPictureData)
    Q_PROPERTY(bool PictureEmbeded READ PictureEmbeded WRITE SetPictureEmbeded)
    Q_CLASSINFO("default:PictureEmbeded", "false")
public:
    Q_INVOKABLE explicit TqzrPicture(QObject* owner = nullptr) : TqzrCustomPicture(owner) {}
    QString FileName() const { return m_fileName; }
    // Loads the file when it can be read; otherwise the picture stays as it was.
    void SetFileName(const QString& value);
    // The embedded picture as the bytes of its file (PNG when it was set from an image).
    QByteArray PictureData() const { return m_data; }
    void SetPictureData(const QByteArray& value);
    bool PictureEmbeded() const { return m_embedded; }
    void SetPictureEmbeded(bool value) { m_embedded = value; }
    TStoredRule IsStored(const char* propertyName) const override;

    // A file that could not be read is looked for again beside the template; still unread,
    // it is named in the report's messages (once a report) and nothing is printed.
    void Prepare() override;

private:
    bool Load(const QString& file, QString* reason);

    QString m_fileName;
    QByteArray m_data;
    bool m_embedded = false;
    QString m_loadError;
};

class TqzrDBPicture : public TqzrCustomPicture {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(QString Dataset READ Dataset WRITE SetDataset)
public:
    Q_INVOKABLE explicit TqzrDBPicture(QObject* owner = nullptr) : TqzrCustomPicture(owner) {}
    QString DataField() const { return m_dataField; }
    void SetDataField(const QString& value) { m_dataField = value; }
    QString Dataset() const { return m_dataset; }
    void SetDataset(const QString& value) { m_dataset = value; }
    void Prepare() override;
    void PrepareForPrint() override;

private:
    QString m_dataField, m_dataset;
    QPointer<TqzrDataset> m_data;
};

void RegisterReportPictureClasses();
