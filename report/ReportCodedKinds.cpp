/*
 * Encodes the ADO connection string and the Absolute Database password for storing and decodes
 * them on reading, so the objects hold plain text; ADO does this only while Coded is set.
 */
#include "ReportCodedKinds.h"

#include "ReportPasswordCoder.h"

namespace Report {

QString TConnectionADO::StoredConnectionString() const {
    return Coded() ? EncodeConnectionPassword(m_connectionString) : m_connectionString;
}

void TConnectionADO::SetStoredConnectionString(const QString& text) {
    m_connectionString = Coded() ? DecodeConnectionPassword(text) : text;
}

QString TConnectionABS::CodedPassword() const {
    return EncodeConnectionPassword(Password());
}

void TConnectionABS::SetCodedPassword(const QString& coded) {
    SetPassword(DecodeConnectionPassword(coded));
}

} // namespace Report
