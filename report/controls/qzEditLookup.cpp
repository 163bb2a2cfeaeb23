/*
 * Fetches the caption for a typed key through a query connection that the first call opens and
 * later calls reuse, together with its SQL.
 */
#include "qzEditLookup.h"

#include "OrvaneReportCtrls.h"
#include "qzLookupForm.h"

TEditLookup::TEditLookup(const ToqEdit& edit, TOrvaneReport& report)
    : m_edit(edit), m_report(report) {}

TEditLookup::~TEditLookup() = default;

QString TEditLookup::LabelText(const QString& key) {
    // Opening comes before the test for an empty key, so an unknown query raises even then.
    if (!m_connection)
        m_connection = OpenQueryConnection(m_report, m_edit.LookupTable(), m_sql);
    if (key.isEmpty())
        return {};
    const TOrvaneParams params{{m_edit.LookupKeyField(), Variant(key)}};
    const Variant found =
        m_connection->Find(m_sql, m_edit.LookupKeyField(), m_edit.LookupResultField(), params);
    return found.IsEmptyOrNull() ? QString() : found.ToString();
}
