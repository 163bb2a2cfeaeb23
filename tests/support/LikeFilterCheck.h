#pragma once

// A connection's LIKE filter (ApplyFilter with foLike, as the grid's quick filter uses it):
// typed "%", "_" and "!" match only themselves, "*" stays the wildcard. Works on any kind
// that runs SQL; empty when every case holds, else what went wrong.

#include "connections/OrvaneDatabaseConnection.h"

#include <memory>

inline QString CheckTypedLikeFilter(TConnection& conn) {
    conn.ExecuteQuery(QStringLiteral("CREATE TABLE likes (v VARCHAR(10))"), {});
    for (const char* v : {"50%", "500", "5_0", "5x0", "a!b", "ab"})
        conn.ExecuteQuery(QStringLiteral("INSERT INTO likes VALUES (:v)"),
                          {{QStringLiteral("v"), Variant(QString::fromLatin1(v))}});
    const struct {
        const char* Typed;
        const char* Rows; // sorted, joined by ","
    } cases[] = {
        {"50%", "50%"}, {"5_", "5_0"}, {"a!", "a!b"}, {"5*0", "50%,500,5_0,5x0"}, {"%", ""},
    };
    QString problems;
    const QString sql = QStringLiteral("SELECT v FROM likes");
    for (const auto& c : cases) {
        std::unique_ptr<TDataSet> q(conn.OpenQuery(nullptr, sql, {}, false));
        conn.ApplyFilter(*q, sql, {},
                         {{QStringLiteral("v"), foLike, ftString,
                           Variant(QString::fromLatin1(c.Typed)), Variant()}});
        QStringList rows;
        for (q->First(); !q->Eof(); q->Next())
            rows << q->Field(0)->AsString();
        rows.sort();
        if (rows.join(QLatin1Char(',')) != QLatin1String(c.Rows))
            problems += QStringLiteral("'%1' gave [%2] ")
                            .arg(QLatin1String(c.Typed), rows.join(QLatin1Char(',')));
    }
    conn.ExecuteQuery(QStringLiteral("DROP TABLE likes"), {});
    return problems;
}
