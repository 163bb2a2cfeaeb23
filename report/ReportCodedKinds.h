#pragma once

// The report's ADO and Absolute Database kinds: the flow programs' kinds, except that what
// they store coded goes through the report coder (ReportPasswordCoder.h). Each declares its
// coded property again, which takes the flow kind's place in the stream.

#include "connections/ConnectionABS.h"
#include "connections/ConnectionADO.h"

namespace Report {

class TConnectionADO : public ::TConnectionADO {
    Q_OBJECT
    Q_PROPERTY(QString ConnectionString READ StoredConnectionString WRITE SetStoredConnectionString)
public:
    explicit TConnectionADO(QObject* owner = nullptr) : ::TConnectionADO(owner) {}

    QString StoredConnectionString() const override;
    // A coded text while Coded is set (Coded is read first), else the plain text.
    void SetStoredConnectionString(const QString& text);
};

class TConnectionABS : public ::TConnectionABS {
    Q_OBJECT
    Q_PROPERTY(QString Password READ CodedPassword WRITE SetCodedPassword)
public:
    explicit TConnectionABS(QObject* owner = nullptr) : ::TConnectionABS(owner) {}

    QString CodedPassword() const;
    void SetCodedPassword(const QString& coded);
};

} // namespace Report
