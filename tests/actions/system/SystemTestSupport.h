#pragma once

// Projects of real system actions on files in a fresh scratch folder, run to their end.

#include "../../flow/actions/ActionTestSupport.h"
#include "actions/system/SystemActions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
