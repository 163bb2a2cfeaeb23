#pragma once

// The PervasiveSQL kind's settings frame: a database name from the list of the ones the ODBC
// environment knows, or a whole connection string, and the folder of the data dictionary.

#include "FConnectionFrame.h"

class QRadioButton;

class TConnectionPSQLFrame : public TConnectionFrame {
    Q_OBJECT
public:
    explicit TConnectionPSQLFrame(TConnection& connection, QWidget* parent = nullptr);
    void ShowSettings(const TConnection& connection) override;
    void TakeSettings(TConnection& connection) override;
    // "...": the folder picker, starting at the folder shown.
    void btnDatabaseNameClick();

private:
    QRadioButton* cbDatabase;
    TDropDownList* eDatabase;
    QRadioButton* cbConnectionString;
    QLineEdit* eConnectionString;
    QLineEdit* eDDFPath;
};
