#include "ConnectionUniOracle.h"

#include "connections/ConnectionOracle2.h"

namespace Report {

TConnectionOracle::TConnectionOracle(QObject* owner)
    : TConnectionUni(QStringLiteral("QOCI"), owner) {}

void TConnectionOracle::Open() {
    if (GetActive())
        return;
    // Said before any login is asked: a password typed for nothing helps nobody.
    CheckOracleClient();
    TConnectionUni::Open();
}

void TConnectionOracle::Assign(const TConnection& source) {
    const auto& other = SameKind<TConnectionOracle>(source);
    m_server = other.m_server;
    AssignLogin(other);
}

void TConnectionOracle::PrepareConnect(TConnectSettings& settings) {
    // The server is the connect descriptor, which the driver takes as its database name.
    settings.Database = ModifyString(m_server);
    settings.UserName = ModifyString(UserName());
    settings.Password = ModifyString(Password());
}

void TConnectionOracle::GetInfo(QStringList& list) const {
    list << QStringLiteral("Server: ") + m_server;
    AddLoginInfo(list);
}

QString TConnectionOracle::GetSelectSQL(const QString& table) {
    return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ROWNUM <= 100");
}

QString TConnectionOracle::GetCreateTable(const QString& table) {
    const std::vector<QVariantList> rows = CatalogueRows(
        QStringLiteral("SELECT dbms_metadata.get_ddl('TABLE', ?) AS sql FROM dual"), {table});
    return rows.empty() ? QStringLiteral("Unable to retrieve struct")
                        : rows.front().at(0).toString();
}

} // namespace Report
