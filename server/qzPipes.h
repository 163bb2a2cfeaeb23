#pragma once

// The pipe through which a separately installed service reports its runs to the service
// window: a Unix-domain socket that only its owner may open, on which every client sends one
// fixed-size message and is then disconnected.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;
class TPipeListener;

// One message: 722 bytes at fixed places (counted texts are a length byte and up to that many
// 8-bit characters; bytes after the length are ignored).
struct TPipeMessage {
    enum TKind { pmStop = 0, pmRunStarted = 1, pmNotice = 2, pmRunFinished = 3 };
    int Kind = 0;
    QString TriggerName;  // offset 1, up to 100 characters
    QString Text;         // offset 102, up to 100 characters
    QString Message;      // offset 203, up to 255 characters
    qint32 RunNumber = 0; // offset 459, little-endian
    bool Remote = false;  // offset 463
    QString Source;       // offset 464, up to 255 characters: who started the run
    int Status = 0;       // offset 721

    // A message shorter than 722 bytes reads as if the rest were zeros; a longer one is cut.
    static TPipeMessage Parse(const QByteArray& bytes);
    QByteArray ToBytes() const;
};

inline constexpr int PipeMessageSize = 722;
inline constexpr char PipeName[] = "OrvaneFlowPipe";

// The socket of a pipe name: $ORVANEFLOW_PIPE_DIR, else the user's runtime folder
// ($XDG_RUNTIME_DIR), else the temporary folder, followed by the name.
QString PipeSocketPath(const QString& name);

class TPipeServer : public QObject {
    Q_OBJECT
public:
    TPipeServer(const QString& name, int messageSize, QObject* parent = nullptr);
    ~TPipeServer() override;

    QString PipeName() const { return m_path; }
    // Raises "Requested PIPE exists already." when another server answers on the name, and
    // "Could not create PIPE." when the socket cannot be made.
    void Open();
    // Closes the socket; later clients find no pipe.
    void Stop();
    bool IsOpen() const;

    // Each message whose first byte is not 0, in arrival order, on the main thread; a message
    // whose first byte is 0 stops the server.
    std::function<void(const QByteArray&)> OnMessage;

private:
    friend class TPipeListener;
    struct TClient;
    // Takes a client's connection as its bare descriptor: what a client sent before it went
    // stays in the kernel's buffer until read here, whenever the connection is taken.
    void Accept(int descriptor);
    void ReadClient(TClient* client);
    void EndClient(TClient* client);

    QString m_path;
    int m_messageSize;
    TPipeListener* m_server = nullptr;
    QList<TClient*> m_clients; // owned
};

// Sends one message to the pipe and closes; False when no server answered within timeoutMs.
bool SendPipeMessage(const QString& name, const QByteArray& message, int timeoutMs = 1000);
