#include "TcpIpTrigger.h"

#include "core/qzExceptions.h"
#include "core/qzIniUtils.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

QString Tr(const char* text) {
    return TranslateText(QString::fromLatin1(text));
}

} // namespace

TTcpIpTriggerSettings TTcpIpTriggerSettings::FromIni() {
    TTcpIpTriggerSettings settings;
    const QString ini = GetIniFileName();
    const QString section = QStringLiteral("TcpIpTrigger");
    settings.ListenOnAllAddresses =
        ReadIniBool(ini, section, QStringLiteral("ListenOnAllAddresses"), false);
    settings.MaxRunsInFlight =
        qMax(1, ReadIniInteger(ini, section, QStringLiteral("MaxRunsInFlight"),
                               settings.MaxRunsInFlight));
    return settings;
}

TTcpIpTrigger::TTcpIpTrigger(QObject* owner)
    : TWatchingTrigger(owner), m_settings(TTcpIpTriggerSettings::FromIni()) {}

TTcpIpTrigger::~TTcpIpTrigger() {
    // The connections are children of the server and go with it; a dying connection still
    // says it was disconnected, which must not reach a trigger that is half gone.
    if (m_server) {
        m_server->disconnect(this);
        for (QTcpSocket* socket : m_server->findChildren<QTcpSocket*>())
            socket->disconnect(this);
        m_server.reset();
    }
    m_connections.clear();
}

bool TTcpIpTrigger::Listening() const {
    return m_server && m_server->isListening();
}

int TTcpIpTrigger::ServerPort() const {
    return Listening() ? m_server->serverPort() : 0;
}

void TTcpIpTrigger::UpdateWatch() {
    if (!Watching()) {
        if (m_server) {
            m_server->close();
            const QList<QPointer<QTcpSocket>> connections = m_connections;
            for (const QPointer<QTcpSocket>& socket : connections)
                if (socket)
                    Drop(socket);
            m_connections.clear();
        }
        return;
    }
    if (!m_server) {
        m_server = std::make_unique<QTcpServer>();
        connect(m_server.get(), &QTcpServer::newConnection, this, &TTcpIpTrigger::Accept);
    }
    if (m_server->isListening()) {
        if (m_port == 0 || m_server->serverPort() == m_port)
            return;
        m_server->close();
    }
    const QHostAddress address =
        m_settings.ListenOnAllAddresses ? QHostAddress::Any : QHostAddress::LocalHost;
    if (!m_server->listen(address, quint16(m_port)))
        throw Exception(QStringLiteral("Could not bind socket. Port %1: %2")
                            .arg(m_port)
                            .arg(m_server->errorString()));
}

void TTcpIpTrigger::Accept() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // A bounded buffer: a peer that sends faster than runs may start waits in TCP.
        socket->setReadBufferSize(m_settings.MaxLineLength + 1);
        m_connections << socket;
        connect(socket, &QTcpSocket::readyRead, this, &TTcpIpTrigger::HandleLines);
        connect(socket, &QTcpSocket::disconnected, this, &TTcpIpTrigger::HandleLines);
    }
    HandleLines();
}

void TTcpIpTrigger::Drop(QTcpSocket* socket) {
    m_connections.removeAll(socket);
    socket->abort();
    socket->deleteLater();
}

void TTcpIpTrigger::HandleLines() {
    bool progress = true;
    // One line per connection in turn, so that a busy client cannot hold back the others.
    while (progress && m_runsInFlight < m_settings.MaxRunsInFlight) {
        progress = false;
        const QList<QPointer<QTcpSocket>> connections = m_connections;
        for (const QPointer<QTcpSocket>& socket : connections) {
            if (!socket) {
                m_connections.removeAll(socket);
                continue;
            }
            if (m_runsInFlight >= m_settings.MaxRunsInFlight)
                break;
            if (socket->canReadLine()) {
                QByteArray line = socket->readLine();
                line.chop(1);
                if (line.endsWith('\r'))
                    line.chop(1);
                progress = true;
                FireLine(QString::fromUtf8(line));
            } else if (socket->bytesAvailable() > m_settings.MaxLineLength) {
                Drop(socket);
            } else if (socket->state() != QAbstractSocket::ConnectedState) {
                // Closed by the peer and every whole line handled; a last piece without its
                // line end is no line.
                Drop(socket);
            }
        }
    }
}

void TTcpIpTrigger::FireLine(const QString& line) {
    if (m_assignToVar.isEmpty())
        return;
    TTriggerThread* thread = nullptr;
    try {
        thread = CreateThread();
        SetRunVariable(thread->Project(), m_assignToVar, line);
    } catch (const Exception& e) {
        if (thread)
            thread->Cancel();
        ShowError(e.Message());
        return;
    }
    ++m_runsInFlight;
    connect(thread, &QThread::finished, this, [this]() {
        --m_runsInFlight;
        HandleLines();
    });
    try {
        Fire(thread);
    } catch (const Exception& e) {
        // Fire disposed of the thread, which never started and so never ends.
        --m_runsInFlight;
        ShowError(e.Message());
    }
}

QString TTcpIpTrigger::GetKindName() const {
    return Tr("TCP/IP trigger");
}

QString TTcpIpTrigger::GetKindDescription() const {
    return Tr("TCP/IP trigger will be executed by clients that can connect to this server.");
}

QString TTcpIpTrigger::GetHint() const {
    return Tr("TCP/IP trigger") + QStringLiteral("\r\n\r\n") +
           Tr("Executes when line of text arrives to port ") + QString::number(m_port);
}
