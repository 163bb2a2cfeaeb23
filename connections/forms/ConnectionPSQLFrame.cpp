#include "ConnectionPSQLFrame.h"

#include "connections/ConnectionPSQL.h"
#include "core/qzPaths.h"
#include "ui/qzWindowUtils.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

TConnectionPSQLFrame::TConnectionPSQLFrame(TConnection& connection, QWidget* parent)
    : TConnectionFrame(connection, QStringLiteral("Database"), parent) {
    cbDatabase = new QRadioButton(QStringLiteral("&Database:"), this);
    cbDatabase->setObjectName(QStringLiteral("cbDatabase"));
    eDatabase = new TDropDownList(this);
    eDatabase->setObjectName(QStringLiteral("eDatabase"));
    eDatabase->setEditable(true);
    eDatabase->addItems(TConnectionPSQL::DatabaseNames());
    eDatabase->setEditText(QString());
    cbConnectionString = new QRadioButton(QStringLiteral("&Connection string:"), this);
    cbConnectionString->setObjectName(QStringLiteral("cbConnectionString"));
    eConnectionString = new QLineEdit(this);
    eConnectionString->setObjectName(QStringLiteral("eConnectionString"));
    // The two buttons sit in rows of their own: a group keeps one of them chosen.
    auto* choice = new QButtonGroup(this);
    choice->addButton(cbDatabase);
    choice->addButton(cbConnectionString);
    cbDatabase->setChecked(true);
    for (auto [radio, control] : {std::pair<QRadioButton*, QWidget*>{cbDatabase, eDatabase},
                                  {cbConnectionString, eConnectionString}}) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(radio);
        layout->addWidget(control, 1);
        AddRow(QString(), row);
    }
    auto* note = new QLabel(QStringLiteral("This information is only needed if you intend to "
                                           "import data."),
                            this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    AddRow(QString(), note);
    auto* path = new QWidget(this);
    auto* pathLayout = new QHBoxLayout(path);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    eDDFPath = new QLineEdit(path);
    eDDFPath->setObjectName(QStringLiteral("eDDFPath"));
    auto* browse = new QPushButton(QStringLiteral("..."), path);
    browse->setObjectName(QStringLiteral("btnDatabaseName"));
    pathLayout->addWidget(eDDFPath, 1);
    pathLayout->addWidget(browse);
    AddRow(QStringLiteral("Path to DDF files:"), path);
    connect(browse, &QPushButton::clicked, this, [this] { btnDatabaseNameClick(); });
}

void TConnectionPSQLFrame::ShowSettings(const TConnection& connection) {
    const auto& c = static_cast<const TConnectionPSQL&>(connection);
    if (c.UseConnectionString()) {
        cbConnectionString->setChecked(true);
        eConnectionString->setText(c.DatabaseName());
    } else {
        // The two buttons sit in rows of their own: a group keeps one of them chosen.
    auto* choice = new QButtonGroup(this);
    choice->addButton(cbDatabase);
    choice->addButton(cbConnectionString);
    cbDatabase->setChecked(true);
        eDatabase->setEditText(c.DatabaseName());
    }
    eDDFPath->setText(c.DDFPath());
}

void TConnectionPSQLFrame::TakeSettings(TConnection& connection) {
    auto& c = static_cast<TConnectionPSQL&>(connection);
    const bool useString = cbConnectionString->isChecked();
    c.SetUseConnectionString(useString);
    c.SetDatabaseName(useString ? eConnectionString->text() : eDatabase->currentText());
    c.SetDDFPath(eDDFPath->text());
}

void TConnectionPSQLFrame::btnDatabaseNameClick() {
    QString folder = eDDFPath->text();
    if (BrowseForFolder(QStringLiteral("Select folder"), QString(), folder, false))
        eDDFPath->setText(IncludeTrailingPathDelimiter(folder));
}
