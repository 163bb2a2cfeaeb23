/*
 * Lets the user pick a connection kind, edit its settings in a frame that the kind supplies, and
 * then test or accept them. Choosing a kind creates a new connection and its frame as a pair, and
 * SetConnection goes the same way before it copies the given settings in. Edits stay in the frame
 * until Test or OK writes them into the connection, which callers then read through Connection().
 */
#include "FDefineConnection.h"

#include "connections/OrvaneDatabaseConnection.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TDefineConnectionForm::TDefineConnectionForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DefineConnectionForm"));
    setWindowTitle(TranslateText(QStringLiteral("Define connection")));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QFormLayout();
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    top->addRow(TranslateText(QStringLiteral("&Name:")), eName);
    eConnectionType = new QComboBox(this);
    eConnectionType->setObjectName(QStringLiteral("eConnectionType"));
    // The kinds by class name, shown by their display names.
    QStringList kinds = ConnectionKinds();
    // The order follows the class names, so the display names in the list need not look sorted.
    std::sort(kinds.begin(), kinds.end());
    for (const QString& kind : kinds) {
        // A throwaway connection is made just to ask for its display name. The class name goes in
        // as item data, which SetConnection searches and eConnectionTypeChange reads back.
        const std::unique_ptr<TConnection> sample(CreateConnection(kind));
        eConnectionType->addItem(sample->ConnectionName(), kind);
    }
    // A combo box selects its first item by itself; -1 undoes that, so no kind is shown while
    // there is no connection.
    eConnectionType->setCurrentIndex(-1);
    top->addRow(TranslateText(QStringLiteral("Connection &Type:")), eConnectionType);
    cbEncode = new QCheckBox(TranslateText(QStringLiteral("Encode data")), this);
    cbEncode->setObjectName(QStringLiteral("cbEncode"));
    top->addRow(QString(), cbEncode);
    layout->addLayout(top);

    pConnection = new QWidget(this);
    pConnection->setObjectName(QStringLiteral("pConnection"));
    auto* panel = new QVBoxLayout(pConnection);
    panel->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pConnection, 1);

    auto* description = new QGroupBox(TranslateText(QStringLiteral("Description")), this);
    auto* descriptionLayout = new QVBoxLayout(description);
    eDescription = new QPlainTextEdit(description);
    eDescription->setObjectName(QStringLiteral("eDescription"));
    descriptionLayout->addWidget(eDescription);
    layout->addWidget(description);

    auto* buttons = new QHBoxLayout();
    btnTest = new QPushButton(TranslateText(QStringLiteral("Te&st")), this);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnOk = new QPushButton(TranslateText(QStringLiteral("&OK")), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(TranslateText(QStringLiteral("&Cancel")), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Buttons in a QDialog are auto-default, so Enter in an edit could press one of them without
    // this.
    for (QPushButton* b : {btnTest, btnOk, btnCancel})
        b->setAutoDefault(false);
    buttons->addWidget(btnTest);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // activated reports only the user's choice, not setCurrentIndex, which is why SetConnection
    // calls the handler itself.
    connect(eConnectionType, &QComboBox::activated, this, [this] { eConnectionTypeChange(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTestClick(); });
    resize(460, 480);
}

// Runs before the QWidget base deletes the child widgets, so the frame goes while pConnection
// still exists.
TDefineConnectionForm::~TDefineConnectionForm() {
    FreeKind();
}

void TDefineConnectionForm::FreeKind() {
    m_frame.reset();
    m_connection.reset();
}

// Drops the old pair first, so settings typed so far are lost even if the same kind is picked
// again. With nothing selected the item data is empty and both pointers stay null.
void TDefineConnectionForm::eConnectionTypeChange() {
    FreeKind();
    const QString kind = eConnectionType->currentData().toString();
    if (kind.isEmpty())
        return;
    m_connection.reset(CreateConnection(kind));
    m_frame.reset(m_connection->CreateEditFrame());
    if (m_frame) {
        m_frame->Widget()->setParent(pConnection);
        pConnection->layout()->addWidget(m_frame->Widget());
        // setParent hides a widget, so it has to be shown again explicitly.
        m_frame->Widget()->show();
    }
}

void TDefineConnectionForm::SetConnection(const TConnection& connection) {
    cbEncode->setChecked(connection.Coded());
    // findData gives -1 for a class that is not in the list. That clears the selection, the
    // handler creates nothing, and the method ends at the null check.
    eConnectionType->setCurrentIndex(
        eConnectionType->findData(QLatin1String(connection.metaObject()->className())));
    eConnectionTypeChange();
    if (!m_connection)
        return;
    // The settings must be in the connection before GetValues passes them on to the frame.
    m_connection->Assign(connection);
    if (m_frame)
        m_connection->GetValues(*m_frame);
}

void TDefineConnectionForm::btnOkClick() {
    if (eName->text().isEmpty()) {
        eName->setFocus();
        ShowError(TranslateText(QStringLiteral("Enter name")));
        return;
    }
    // Without a kind there is nothing to hand back.
    if (!m_connection) {
        eConnectionType->setFocus();
        return;
    }
    // If the frame's values are refused with an exception, the dialog stays open for correction;
    // accept is reached only when all of them were taken over.
    try {
        m_connection->SetCoded(cbEncode->isChecked());
        if (m_frame)
            m_connection->SetValues(*m_frame);
    } catch (const Exception& e) {
        ShowError(e.Message());
        return;
    }
    accept();
}

void TDefineConnectionForm::btnTestClick() {
    if (!m_connection)
        return;
    try {
        // Closed first, so that Open below works with the values now in the frame and not with an
        // earlier session.
        m_connection->Close();
        if (m_frame)
            m_connection->SetValues(*m_frame);
        m_connection->Open();
        m_connection->Close();
        ShowInfo(TranslateText(QStringLiteral("Test connection succeeded.")));
    } catch (const EAbort&) {
        // A login the user cancelled.
    } catch (const Exception& e) {
        m_connection->Close();
        ShowError(QStringLiteral("Error ") + e.ClassName() + QLatin1Char('\n') + e.Message());
    }
}
