#pragma once

// Our FTP client: the commands the FTP actions and the remote browser use, one at a time on
// the control connection, binary transfers over an active or passive data connection. Every
// failure raises with the server's reply text (or the socket's reason).

#include "NetLineSocket.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

class QIODevice;

// One reply of the server: its code and its text (the lines after the code, joined).
struct TFtpReply {
    int Code = 0;
    QString Text;
};

class TFtpClient {
public:
    explicit TFtpClient(TNetAbortCheck abortCheck = {});
    ~TFtpClient();

    void SetTimeout(int milliseconds) { m_control.SetTimeout(milliseconds); }
    // Connects and logs in (USER, PASS), then asks for binary transfers.
    void Connect(const QString& host, int port, const QString& user, const QString& password,
                 bool passive);
    // QUIT when connected; never raises.
    void Disconnect();
    bool Connected() const { return m_control.IsConnected(); }

    QString Pwd();
    void Cwd(const QString& folder);
    void CdUp();
    // The names of NLST (of the current folder when folder is empty). "." and ".." are left
    // out; any other name that holds a folder separator or is ".." raises, so that no name
    // from the server can lead a transfer or a delete out of its folder.
    QStringList List(const QString& folder = QString());
    // The size from SIZE; -1 when the reply is not 213 (the actions take that for a folder).
    qint64 Size(const QString& name);
    // The modification time from MDTM in UTC; invalid when the reply is not 213.
    QDateTime ModifiedTime(const QString& name);
    void MakeDir(const QString& name);
    void Delete(const QString& name);
    void Rename(const QString& from, const QString& to);
    // RETR, each piece to sink as it comes; STOR from the device; progress gets the bytes done.
    // When size (from Size) is known, a download of other than that many bytes fails even
    // when the server reports success.
    void Get(const QString& name, const std::function<void(const QByteArray&)>& sink,
             const std::function<void(qint64)>& progress, qint64 size = -1);
    void Put(QIODevice* source, const QString& name, const std::function<void(qint64)>& progress);

    // One command and its reply, raising unless the code is expected (a code of 0 accepts
    // any).
    TFtpReply Command(const QString& line, std::initializer_list<int> expected = {});

private:
    TFtpReply ReadReply();
    class TDataChannel;
    std::unique_ptr<TDataChannel> OpenData();
    // A download when sink is set, else an upload from source.
    // Returns the bytes moved.
    qint64 Transfer(const QString& command, QIODevice* source,
                    const std::function<void(const QByteArray&)>& sink,
                    const std::function<void(qint64)>& progress);

    TNetLineSocket m_control;
    bool m_passive = false;
};

// A reply line of FTP split: "213-x" gives 213, true (more lines follow), "x". False when the
// line does not start with a code.
bool ParseFtpReplyLine(const QByteArray& line, int* code, bool* more, QString* text);
// The names of an NLST listing, one a line; see TFtpClient::List for the names refused.
QStringList ParseFtpNameList(const QByteArray& listing);
// The folder of a PWD reply ("257 "/a ""b"" c" is current" gives /a "b" c).
QString ParseFtpPwdReply(const QString& text);
// The time of an MDTM reply ("20240102030405" or with fractions), in UTC; invalid otherwise.
QDateTime ParseFtpMdtm(const QString& text);
