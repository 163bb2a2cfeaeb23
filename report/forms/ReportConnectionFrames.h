#pragma once

// The settings frames of the report library's own server kinds, for a designer that edits
// connection definitions; the report library itself never shows them. Passwords are shown
// plain and taken back through the report coder. RegisterReportConnectionFrames lets the
// kinds' CreateEditFrame find them, the XML kind's frame (ConnectionXML2Frame.h) too.

#include "connections/forms/FConnectionFrame.h"

class QComboBox;

namespace Report {

// A frame whose passwords go through the report coder.
class TUniConnectionFrame : public TConnectionFrame {
    Q_OBJECT
public:
    using TConnectionFrame::TConnectionFrame;

protected:
    QString DecodePassword(const QString& coded) const override;
    QString EncodePassword(const QString& plain) const override;
    // The user name, password and "Save password" rows.
    void AddLogin();
    // The eDatabase list: opening it asks the server for its databases.
    void AddDatabaseList(const std::function<QStringList(TConnection&)>& names);
};

class TConnectionMSSQLFrame : public TUniConnectionFrame {
    Q_OBJECT
public:
    explicit TConnectionMSSQLFrame(TConnection& connection, QWidget* parent = nullptr);
    void ShowSettings(const TConnection& connection) override;
    void TakeSettings(TConnection& connection) override;

private:
    void eAuthenticationChange();
    QComboBox* m_authentication;
};

class TConnectionPostgreFrame : public TUniConnectionFrame {
    Q_OBJECT
public:
    explicit TConnectionPostgreFrame(TConnection& connection, QWidget* parent = nullptr);
};

class TConnectionMySQLFrame : public TUniConnectionFrame {
    Q_OBJECT
public:
    explicit TConnectionMySQLFrame(TConnection& connection, QWidget* parent = nullptr);
};

class TConnectionSQLiteFrame : public TUniConnectionFrame {
    Q_OBJECT
public:
    explicit TConnectionSQLiteFrame(TConnection& connection, QWidget* parent = nullptr);
};

class TConnectionOracleFrame : public TUniConnectionFrame {
    Q_OBJECT
public:
    explicit TConnectionOracleFrame(TConnection& connection, QWidget* parent = nullptr);
};

class TConnectionInterbaseFrame : public TUniConnectionFrame {
    Q_OBJECT
public:
    explicit TConnectionInterbaseFrame(TConnection& connection, QWidget* parent = nullptr);
};

// Registers the frames under the kinds' class names. Safe to call more than once.
void RegisterReportConnectionFrames();

} // namespace Report
