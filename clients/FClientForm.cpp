#include "FClientForm.h"

#include "BusyAnimation.h"
#include "ClientThread.h"
#include "FClientTriggerFrame.h"
#include "FConnectionForm.h"
#include "clients/protocol/XMLUtils.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzStringUtils.h"
#include "ui/qzMsgBox.h"
#include "ui/qzWindowUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

TClientForm::TClientForm(TClientSettingsFolders folders, QWidget* parent)
    : QWidget(parent), m_folders(std::move(folders)) {
    setWindowTitle(QStringLiteral("OrvaneFlow Client"));
    setMinimumSize(500, 300);
    resize(640, 560);
    MsgBoxButtonGlyphs = false;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setWidgetResizable(true);
    m_frames = new QWidget;
    m_framesLayout = new QVBoxLayout(m_frames);
    m_framesLayout->addStretch(1);
    m_scrollBox->setWidget(m_frames);
    layout->addWidget(m_scrollBox);
    m_busyPanel = NewBusyPanel(m_scrollBox, "Retrieving the list of triggers...");
    Terminate = [this]() {
        close();
        QCoreApplication::exit(0);
    };
}

TClientForm::~TClientForm() = default;

void TClientForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    CentreBusyPanel();
    if (m_shown)
        return;
    m_shown = true;
    CenterWindow(this);
    // After the window is on the screen, so that the dialog has it as its owner.
    QTimer::singleShot(0, this, &TClientForm::LogOn);
}

bool TClientForm::event(QEvent* event) {
    if (event->type() == WM_LOGON) {
        m_passwordRefused = true;
        LogOn();
        return true;
    }
    return QWidget::event(event);
}

void TClientForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    CentreBusyPanel();
}

void TClientForm::CentreBusyPanel() {
    // Halves rounded towards zero, as integer division does.
    m_busyPanel->move(m_scrollBox->width() / 2 - m_busyPanel->width() / 2,
                      m_scrollBox->height() / 2 - m_busyPanel->height() / 2);
    m_busyPanel->raise();
}

void TClientForm::LogOn() {
    TConnectionForm form(this, m_folders);
    m_connectionForm = &form;
    if (m_passwordRefused) // the server and port were right: the password is to type again
        form.ePassword->setFocus();
    m_passwordRefused = false;
    for (;;) {
        if (form.exec() != QDialog::Accepted) {
            m_connectionForm = nullptr;
            Terminate();
            return;
        }
        try {
            bool ok = false;
            const int port = form.ePort->text().trimmed().toInt(&ok);
            if (!ok)
                throw EConvertError(
                    QStringLiteral("'%1' is not a valid integer value").arg(form.ePort->text()));
            ServerHost = form.eServer->currentText();
            ServerPort = port;
            ServerPassword = form.ePassword->text();
            m_testClient.Disconnect();
            m_testClient.Host = ServerHost;
            m_testClient.Port = ServerPort;
            m_testClient.Connect();
            break;
        } catch (...) {
            ShowError(QStringLiteral("Error at connection: ") + CurrentExceptionMessage() +
                      QStringLiteral("."));
        }
    }
    m_connectionForm = nullptr;
    ClearTriggers();
    auto* thread = new TClientThread;
    thread->Window = this;
    thread->OnReply = [form = QPointer(this)](const QDomDocument& reply) {
        if (form)
            form->VersionReceived(reply);
    };
    thread->GetVersion();
}

void TClientForm::ClearTriggers() {
    m_busyPanel->show();
    CentreBusyPanel();
    for (TClientTriggerFrame* frame : TriggerFrames())
        delete frame;
}

QList<TClientTriggerFrame*> TClientForm::TriggerFrames() const {
    return m_frames->findChildren<TClientTriggerFrame*>(Qt::FindDirectChildrenOnly);
}

void TClientForm::VersionReceived(const QDomDocument& reply) {
    CheckReplyError(reply);
    const QDomNode response = FindChildNode(reply, QStringLiteral("Response"), true);
    if (GetAttributeText(response, QStringLiteral("RequiredVersion")) !=
        QString::fromLatin1(RequiredServerVersion)) {
        ShowError(QStringLiteral("Incorrect password or client version"));
        Terminate();
        return;
    }
    auto* thread = new TClientThread;
    thread->OnReply = [form = QPointer(this)](const QDomDocument& reply) {
        if (form)
            form->ListReceived(reply);
    };
    thread->GetList();
}

void TClientForm::ListReceived(const QDomDocument& reply) {
    m_busyPanel->hide();
    CheckReplyError(reply);
    const QDomNode response = FindChildNode(reply, QStringLiteral("Response"), true);
    for (QDomElement e = response.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        auto* frame = new TClientTriggerFrame(m_frames);
        frame->Fill(e, true);
        // Below the frames made before, above the stretch.
        m_framesLayout->insertWidget(m_framesLayout->count() - 1, frame);
    }
}
