#pragma once

// TqzrDBdataset: a report dataset over any dataset of the connections layer. Reports only
// read through it; the source returns to the record it stood on before the run.

#include "qzReport.h"

#include "connections/qzDataSet.h"

#include <QPointer>

class TqzrDBdataset : public TqzrDataset {
    Q_OBJECT
public:
    using TqzrDataset::TqzrDataset;
    ~TqzrDBdataset() override;

    // Not owned; forgotten when the dataset is freed.
    TDataSet* Dataset() const { return m_dataset.data(); }
    void SetDataset(TDataSet* dataset) { m_dataset = dataset; }
    // The source every operation uses; subclasses take it from elsewhere.
    virtual TDataSet* GetDataset() const { return Dataset(); }

    // Raises "<Name>: Dataset not assigned." without a source; remembers the current record
    // and keeps the source's views (grids) still while the report moves over it.
    void Open() override;
    // Back to the remembered record (errors ignored); the views follow the source again.
    void Close() override;
    void DoFirst() override;
    void DoLast() override;
    void DoNext() override;
    void DoPrior() override;
    bool DoLocate(const QString& keyFields, const QList<Variant>& keyValues) override;
    bool DoEof() override;
    bool DoBof() override;
    // True when the field's text is empty.
    bool DoNullValue(const QString& name) override;
    // A null reads as the empty value of the field's type (texts "", numbers and dates 0,
    // Booleans false); other types stay null.
    Variant DoValue(const QString& fieldName) override;
    QString DoDisplayText(const QString& fieldName, const QString& mask) override;
    // The field's bytes as a picture of whatever format they hold; unchanged when none.
    void DoGetPicture(QImage& picture, const QString& fieldName) override;
    void DoGetRTF(QString& target, const QString& fieldName) override;
    int FieldCount() override;
    QString FieldName(int index) override;

private:
    TDataSet& Source() const;
    TField& SourceField(const QString& name) const;

    QPointer<TDataSet> m_dataset;
    TBookmark m_bookmark = NoBookmark;
    QPointer<TDataSet> m_stilled; // the source whose signals Open blocked
    bool m_wasStill = false;
};

// The bytes a field holds: binary fields keep one byte per character, texts are UTF-8.
QByteArray FieldBytes(const TField& field);
