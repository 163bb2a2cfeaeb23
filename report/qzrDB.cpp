/*
 * Adapts a dataset of the connections layer to the report's dataset interface by passing moves,
 * lookups and field reads to whatever GetDataset returns. Open notes the source's bookmark and
 * blocks its signals; Close moves back to that bookmark and then gives the signals their earlier
 * state, which the destructor does if Close has not. Source() throws when no source is assigned,
 * while Close, FieldCount and FieldName tolerate its absence.
 */
#include "qzrDB.h"

#include <QImage>

TqzrDBdataset::~TqzrDBdataset() {
    // Freed in the middle of a run: the source's views must not stay still for good.
    if (m_stilled)
        m_stilled->blockSignals(m_wasStill);
}

TDataSet& TqzrDBdataset::Source() const {
    TDataSet* dataset = GetDataset();
    if (!dataset)
        throw EReportError(Name() + QStringLiteral(": Dataset not assigned."));
    return *dataset;
}

TField& TqzrDBdataset::SourceField(const QString& name) const {
    return *Source().FieldByName(name);
}

void TqzrDBdataset::Open() {
    TDataSet& dataset = Source();
    m_bookmark = dataset.Active() ? dataset.GetBookmark() : NoBookmark;
    // Blocking twice would overwrite m_wasStill with true, and Close would then leave the source
    // silent. A repeated Open on the same source therefore only renews the bookmark.
    if (m_stilled != &dataset) {
        m_stilled = &dataset;
        m_wasStill = dataset.blockSignals(true);
    }
}

void TqzrDBdataset::Close() {
    const TBookmark bookmark = m_bookmark;
    m_bookmark = NoBookmark;
    TDataSet* dataset = GetDataset();
    if (dataset && bookmark != NoBookmark) {
        try {
            dataset->GotoBookmark(bookmark);
        } catch (const std::exception&) {
            // The record may be gone or the source closed: the run is over either way.
        }
    }
    // Signals come back only after the jump to the bookmark, so views never see that move.
    // m_stilled is null here if the source was freed during the run.
    if (m_stilled) {
        m_stilled->blockSignals(m_wasStill);
        // Views missed the moves: they read the source again.
        if (!m_wasStill)
            emit m_stilled->DataChanged();
    }
    m_stilled = nullptr;
}

void TqzrDBdataset::DoFirst() {
    Source().First();
}
void TqzrDBdataset::DoLast() {
    Source().Last();
}
void TqzrDBdataset::DoNext() {
    Source().Next();
}
void TqzrDBdataset::DoPrior() {
    Source().Prior();
}

bool TqzrDBdataset::DoLocate(const QString& keyFields, const QList<Variant>& keyValues) {
    // A single key goes to Locate as a plain value, several keys as one list Variant.
    const Variant keys = keyValues.size() == 1 ? keyValues.first() : Variant(keyValues);
    return Source().Locate(keyFields, keys, loCaseInsensitive);
}

bool TqzrDBdataset::DoEof() {
    return Source().Eof();
}
bool TqzrDBdataset::DoBof() {
    return Source().Bof();
}

bool TqzrDBdataset::DoNullValue(const QString& name) {
    // The test is on text, so a null and an empty string count alike, while a number 0 does not.
    return SourceField(name).AsString().isEmpty();
}

Variant TqzrDBdataset::DoValue(const QString& fieldName) {
    const TField& field = SourceField(fieldName);
    const Variant value = field.Value();
    if (!value.IsNull())
        return value;
    switch (field.DataType()) {
    case ftString:
    case ftMemo:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
        return Variant(QString());
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
    case ftLargeint:
        return Variant(0);
    case ftBoolean:
        return Variant(false);
    default:
        return value;
    }
}

QString TqzrDBdataset::DoDisplayText(const QString& fieldName, const QString& mask) {
    return MaskedDisplayText(SourceField(fieldName), mask, false);
}

QByteArray FieldBytes(const TField& field) {
    const Variant& value = field.Value();
    if (value.IsEmptyOrNull())
        return QByteArray();
    // Latin-1 turns each character up to U+00FF into one byte: U+00E9 gives the byte E9 from a
    // blob, but the two bytes C3 A9 from a text field.
    switch (field.DataType()) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob:
        return value.ToString().toLatin1();
    default:
        return value.ToString().toUtf8();
    }
}

void TqzrDBdataset::DoGetPicture(QImage& picture, const QString& fieldName) {
    const QByteArray bytes = FieldBytes(SourceField(fieldName));
    QImage image;
    // The format is detected from the content.
    if (!bytes.isEmpty() && image.loadFromData(bytes))
        picture = image;
}

void TqzrDBdataset::DoGetRTF(QString& target, const QString& fieldName) {
    target = SourceField(fieldName).AsString();
}

int TqzrDBdataset::FieldCount() {
    const TDataSet* dataset = GetDataset();
    return dataset ? dataset->FieldCount() : 0;
}

QString TqzrDBdataset::FieldName(int index) {
    const TDataSet* dataset = GetDataset();
    return dataset ? dataset->Field(index)->FieldName() : QString();
}
