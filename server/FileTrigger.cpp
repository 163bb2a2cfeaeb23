/*
 * Turns the change reports of a folder monitor into trigger runs. UpdateWatch checks that the
 * target exists and points the monitor at the folder, or at the parent folder when a single file
 * is watched. The monitor's signals all end in HandleChange, which filters by name or mask, drops
 * modifications that leave the size unchanged or follow too closely, and then fires. The sizes
 * seen and the last change are kept between calls for these tests.
 */
#include "FileTrigger.h"

#include "core/qzLog.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "flow/qzFlowUtils.h"
#include "platform/dirmon/DirMon.h"

#include <QFileInfo>

namespace {

QString Tr(const char* text) {
    return TranslateText(QString::fromLatin1(text));
}

// The value goes in after the translation and is not scanned again, so a path that itself contains
// %s stays intact.
QString TrArg(const char* format, const QString& value) {
    return Tr(format).replace(QStringLiteral("%s"), value);
}

// A write is often reported as several modifications; this long after the last change that
// fired, a modification of the same file counts as a new change again.
constexpr qint64 BurstMs = 100;

} // namespace

TFileTrigger::TFileTrigger(QObject* owner)
    : TWatchingTrigger(owner), m_dirMon(std::make_unique<TDirMon>()) {
    // HandleChange reads this clock, so it has to run before the first signal arrives.
    m_clock.start();
    connect(m_dirMon.get(), &TDirMon::OnCreated, this,
            [this](TDirMon*, const QString& name) { HandleChange(name, ckCreated); });
    connect(m_dirMon.get(), &TDirMon::OnDeleted, this,
            [this](TDirMon*, const QString& name) { HandleChange(name, ckDeleted); });
    connect(m_dirMon.get(), &TDirMon::OnModified, this,
            [this](TDirMon*, const QString& name) { HandleChange(name, ckModified); });
    // A rename fires with the old name.
    connect(
        m_dirMon.get(), &TDirMon::OnRenamed, this,
        [this](TDirMon*, const QString& from, const QString&) { HandleChange(from, ckRenamed); });
}

// Defined here because the header only declares TDirMon, and unique_ptr needs the full type to
// delete it.
TFileTrigger::~TFileTrigger() = default;

QString TFileTrigger::ExpandedFileName() {
    return GetProject()->ReplaceVariables(m_fileName);
}

void TFileTrigger::UpdateWatch() {
    if (!Watching()) {
        m_dirMon->Stop();
        return;
    }
    Log().Write(QStringLiteral("Log"), QStringLiteral("activate ") + DisplayName());
    const QString expanded = ExpandedFileName();
    QString folder;
    if (m_monitorFolder) {
        if (!QFileInfo(expanded).isDir()) {
            GetProject()->AddSourceMessage(
                DisplayName(), TrArg("Folder \"%s\" doesn't exists.", expanded), mtError);
            return;
        }
        folder = expanded;
        m_dirMon->SetWatchSubtree(m_subFolders);
    } else {
        const QFileInfo file(expanded);
        if (!file.isFile()) {
            GetProject()->AddSourceMessage(DisplayName(),
                                           TrArg("File \"%s\" doesn't exists.", expanded), mtError);
            return;
        }
        folder = file.absolutePath();
        // Switched off explicitly, since the monitor may still have the setting from watching a
        // folder. For /data/in.txt it watches /data, and HandleChange picks out in.txt.
        m_dirMon->SetWatchSubtree(false);
    }
    Log().Write(QStringLiteral("Log"), QStringLiteral("watch ") + folder);
    // A different folder or subtree setting takes effect only on a fresh start.
    m_dirMon->Stop();
    m_dirMon->SetPath(folder);
    m_dirMon->Start();
}

void TFileTrigger::HandleChange(const QString& name, int kind) {
    const QString expanded = ExpandedFileName();
    const QFileInfo expandedInfo(expanded);
    const QString folder = m_monitorFolder ? expanded : expandedInfo.absolutePath();
    // A root folder already ends with a slash. With /data the base is /data/, and the name
    // in/a.txt gives /data/in/a.txt.
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const qint64 tick = m_clock.elapsed();

    // Names of one folder that differ only in case are different files here.
    bool fires = m_monitorFolder ? (m_mask.isEmpty() || WildcardMatch(name, m_mask))
                                 : name == expandedInfo.fileName();
    if (fires && kind == ckModified) {
        // Only a change of size counts, except for the first one seen of a file.
        const QString full = base + name;
        const QFileInfo info(full);
        const qint64 size = info.exists() ? info.size() : 0;
        const auto known = m_fileSizes.find(full);
        // A file first seen with 10 bytes fires; another report with 10 bytes does not, and one
        // with 12 does. A file that no longer exists counts as 0 bytes.
        if (known == m_fileSizes.end()) {
            m_fileSizes.insert(full, size);
        } else {
            Log().Write(QStringLiteral("Log"),
                        QStringLiteral("File sizes %1 %2").arg(known.value()).arg(size));
            fires = size != known.value();
            known.value() = size;
        }
    }
    // A file created with m_lastTick at 1000 and modified at 1040 does not fire again, while a
    // modification at 1100 does. After a deletion or rename, a modification is not held back.
    const bool burst = kind == ckModified && name == m_lastName && m_lastTick >= 0 &&
                       tick - m_lastTick < BurstMs &&
                       (m_lastKind == ckCreated || m_lastKind == ckModified);
    if (fires && !burst) {
        Log().Write(QStringLiteral("Log"), QStringLiteral("File trigger for ") + name);
        m_lastName = name;
        m_lastKind = kind;
        // The lambda holds base and name by reference, so it must run before this method returns.
        FireTriggerFromEvent(this, [this, &base, &name](TFlowProject* project) {
            SetRunVariable(project, m_assignToVar, base + name);
        });
    }
    // Taken after the firing, whose loading of the project may take longer than a burst.
    m_lastTick = m_clock.elapsed();
}

QString TFileTrigger::GetKindName() const {
    return Tr("File trigger");
}

QString TFileTrigger::GetKindDescription() const {
    return Tr("File trigger will monitor file or folder for changes. When change occurs, trigger "
              "will be executed.");
}

// Shows the file name as entered, with its %Name% references unreplaced.
QString TFileTrigger::GetHint() const {
    QString hint = Tr("File trigger") + QStringLiteral("\r\n\r\n") + Tr("Executes when ");
    if (m_monitorFolder) {
        hint += TrArg("any file in folder %s changes", m_fileName);
        if (m_subFolders)
            hint += Tr(" including subfolders");
    } else {
        hint += m_fileName + Tr(" changes");
    }
    if (!m_assignToVar.isEmpty())
        hint += QStringLiteral("\r\n") +
                TrArg("Filename of the changed file is assigned to variable %s", m_assignToVar);
    return hint;
}
