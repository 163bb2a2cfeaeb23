#pragma once

// The base of the FTP actions: the connection settings, the connected client of a run and the
// progress of its transfers; and the remote path rules the actions share.

#include "flow/ActionProgress.h"
#include "flow/FlowAction.h"

#include <QDateTime>

#include <atomic>
#include <memory>

class TFtpClient;

class TFTPAction : public TFlowAction {
    Q_OBJECT
    Q_PROPERTY(QString Host READ Host WRITE SetHost)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString Username READ Username WRITE SetUsername)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    Q_PROPERTY(bool Passive READ Passive WRITE SetPassive)
    Q_CLASSINFO("default:Port", "21")
    Q_CLASSINFO("default:Passive", "false")
public:
    explicit TFTPAction(QObject* owner = nullptr);
    ~TFTPAction() override;

    QString Host() const { return m_host; }
    void SetHost(const QString& text) { m_host = text; }
    int Port() const { return m_port; }
    void SetPort(int value) { m_port = value; }
    QString Username() const { return m_username; }
    void SetUsername(const QString& text) { m_username = text; }
    // Coded while the project file is written; a coded value is decoded while it is read, a
    // plain one (older files) is taken as it stands.
    QString Password() const;
    void SetPassword(const QString& text);
    bool Passive() const { return m_passive; }
    void SetPassive(bool value) { m_passive = value; }

    int Percent() const { return m_progress.Percent(); }
    QString GetCategory() const override;
    void PaintProgress(QPainter* canvas, const QRect& rect) override;

    // How long the client waits for a server that says nothing (tests shorten it).
    static void SetNetTimeout(int milliseconds);

protected:
    // A client connected and logged in with the expanded settings; it disconnects when it
    // goes. An abort request of the project ends any wait with "Aborted by user".
    std::unique_ptr<TFtpClient> ConnectClient();
    // Progress of the current transfer: its expected size, then the bytes done.
    void StartTransfer(qint64 expected);
    void TransferProgress(qint64 done);
    bool m_paintsProgress = false;

private:
    QString m_host;
    int m_port = 21;
    QString m_username;
    QString m_password;
    bool m_passive = false;

    std::atomic<qint64> m_expected{0};
    TActionProgress m_progress;
};

// What a download and an upload both hold: the folders or masks on either side and the rules
// of the walk. Each subclass declares the stored properties itself, in its own order.
class TFTPTransferAction : public TFTPAction {
    Q_OBJECT
public:
    using TFTPAction::TFTPAction;

    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    QString Destination() const { return m_destination; }
    void SetDestination(const QString& text) { m_destination = text; }
    bool IncludeSubFolders() const { return m_includeSubFolders; }
    void SetIncludeSubFolders(bool value) { m_includeSubFolders = value; }
    bool OnlyNewer() const { return m_onlyNewer; }
    void SetOnlyNewer(bool value) { m_onlyNewer = value; }
    bool BreakOnZeroFiles() const { return m_breakOnZeroFiles; }
    void SetBreakOnZeroFiles(bool value) { m_breakOnZeroFiles = value; }

    QString GetDescription() const override;

protected:
    QString m_source;
    QString m_destination;
    bool m_includeSubFolders = false;
    bool m_onlyNewer = false;
    bool m_breakOnZeroFiles = false;
};

// The folder part of a remote source: up to and including its last "/"; without any "/" the
// whole text when it holds no ".", else empty.
QString FtpFolderPart(const QString& source);
// The file part (the mask): after its last "/" or "\"; without either the whole text when it
// holds a ".", else empty.
QString FtpFilePart(const QString& source);
// A remote name without "." is taken for a folder.
bool IsFtpFolderName(const QString& name);
// A file mask of "*", "?" and bracketed sets ("[a-c]", "[!x]") against a name, ignoring case;
// an empty mask matches nothing.
bool FtpMaskMatches(const QString& name, const QString& mask);
// Two remote path pieces joined by one "/".
QString JoinFtpPath(const QString& folder, const QString& name);
// A local file's modification time in UTC; invalid when the file is missing.
QDateTime LocalFileTime(const QString& path);
