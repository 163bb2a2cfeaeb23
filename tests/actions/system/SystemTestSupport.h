#pragma once

// Projects of real system actions on files in a fresh scratch folder, run to their end.

#include "../../flow/actions/ActionTestSupport.h"
#include "actions/system/SystemActions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

// A new empty folder below the test's scratch folder, with a trailing "/".
inline QString NewFolder() {
    static int counter = 0;
    const QString dir = TestScratchDir() + QStringLiteral("/sys%1/").arg(++counter);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

inline void WriteBytes(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The log lines of the run ("Source: text"), the closing line left out.
inline QStringList RunLog(const TFlowProject& project) {
    QStringList lines;
    for (const TFlowMessage& m : project.Messages())
        lines << m.Text;
    if (!lines.isEmpty())
        lines.removeLast();
    return lines;
}

// A child whose work the test chooses (no meta-object of its own: the base's serves).
class TChildProbe : public TFlowAction {
public:
    explicit TChildProbe(QObject* owner = nullptr) : TFlowAction(owner) {}
    std::function<void()> Work;
    void Execute() override {
        if (Work)
            Work();
    }
    QString GetCaption() const override { return QStringLiteral("Probe"); }
};

// Opens a named pipe for reading and writing after a while, which lets an open or a read
// that waits for a peer go on: needed means the code under test waited on the pipe.
class TPipeRescuer {
public:
    explicit TPipeRescuer(const QString& path)
        : m_path(QFile::encodeName(path)), m_thread([this] {
              std::unique_lock lock(m_mutex);
              if (m_stop.wait_for(lock, std::chrono::seconds(3), [this] { return m_done; }))
                  return;
              m_needed = true;
              const int fd = ::open(m_path.constData(), O_RDWR | O_NONBLOCK);
              if (fd >= 0)
                  ::close(fd);
          }) {}
    ~TPipeRescuer() { Finish(); }
    bool Finish() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_stop.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_needed;
    }

private:
    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_done = false;
    bool m_needed = false;
    std::thread m_thread;
};
