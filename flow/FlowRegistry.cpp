#include "FlowRegistry.h"

#include "FlowAction.h"
#include "flow/actions/ActionBranch.h"
#include "flow/actions/ActionErrors.h"
#include "flow/actions/ActionFunctions.h"
#include "flow/actions/ActionIni.h"
#include "flow/actions/ActionLoops.h"
#include "flow/actions/ActionProject.h"
#include "flow/actions/ActionStackQueue.h"
#include "flow/actions/ActionVariables.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QReadWriteLock>

#include <algorithm>
#include <memory>

namespace {

struct TClassRegistry {
    QReadWriteLock lock;
    QHash<QString, TRegisteredClass> byLowerName;
};

TClassRegistry& Classes() {
    static TClassRegistry registry;
    return registry;
}

int CompareCaptions(const QString& a, const QString& b) {
    static const QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

} // namespace

void RegisterClass(const QMetaObject* meta, TComponentFactory create) {
    TClassRegistry& registry = Classes();
    QWriteLocker guard(&registry.lock);
    registry.byLowerName.insert(QString::fromLatin1(meta->className()).toLower(),
                                TRegisteredClass{meta, std::move(create)});
}

const TRegisteredClass* FindClass(const QString& className) {
    TClassRegistry& registry = Classes();
    QReadLocker guard(&registry.lock);
    const auto it = registry.byLowerName.constFind(className.toLower());
    // Entries are never removed, only replaced before any reading starts.
    return it == registry.byLowerName.constEnd() ? nullptr : &it.value();
}

TComponent* CreateComponent(const QString& className, QObject* owner) {
    const TRegisteredClass* entry = FindClass(className);
    return entry ? entry->Create(owner) : nullptr;
}

// ---------------------------------------------------------------- action registry

TFlowAction* TRegisteredFlowAction::Create() const {
    return static_cast<TFlowAction*>(m_create(nullptr));
}

int TActionRegistry::IndexOf(const QString& caption) const {
    qsizetype low = 0, high = m_entries.size() - 1;
    while (low <= high) {
        const qsizetype mid = (low + high) / 2;
        const int c = CompareCaptions(m_entries.at(mid).first, caption);
        if (c == 0)
            return int(mid);
        if (c < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

bool TActionRegistry::Add(const QString& caption, const TRegisteredFlowAction* entry) {
    const auto at = std::lower_bound(
        m_entries.begin(), m_entries.end(), caption,
        [](const auto& e, const QString& c) { return CompareCaptions(e.first, c) < 0; });
    if (at != m_entries.end() && CompareCaptions(at->first, caption) == 0)
        return false;
    m_entries.insert(at, qMakePair(caption, entry));
    return true;
}

TActionRegistry& ActionRegistry() {
    static TActionRegistry registry;
    return registry;
}

void RegisterAction(const QMetaObject* actionClass, TComponentFactory create) {
    RegisterClass(actionClass, create);
    static QList<std::shared_ptr<TRegisteredFlowAction>> entries; // kept for the process
    auto entry = std::make_shared<TRegisteredFlowAction>(actionClass, std::move(create));
    const std::unique_ptr<TFlowAction> sample(entry->Create());
    if (ActionRegistry().Add(sample->GetCaption(), entry.get()))
        entries.append(std::move(entry));
}

void RegisterConnections() {
    // The kinds register here in this order as they are built: TConnectionMDBXLS,
    // TConnectionADO, TConnectionBDE (only when its client library is present),
    // TConnectionTXT, TConnectionMySQL, TConnectionSQLite, TConnectionIB, TConnectionXML,
    // TConnectionABS, TConnectionMSSQL, TConnectionPSQL, TConnectionOracle,
    // TConnectionPostgre.
}

void RegisterActions() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // The order is fixed: the project script declares the classes in it. Each class takes
    // its place below (where its name stands as a comment) once it exists. A library whose
    // classes are named here links with flow as one group, from its own CMakeLists.txt:
    //     target_link_libraries(flow PUBLIC <its library>)
    // TCopyFilesAction
    // TRenameFileAction
    // TShellExecuteAction
    // TExitWindowsAction
    RegisterAction<TIfAction>();
    RegisterAction<TElseAction>();
    // TMessageAction
    RegisterAction<TSleepAction>();
    // TInputAction
    // TSelectAction
    RegisterAction<TReadVarFromIniAction>();
    RegisterAction<TWriteVarToIniAction>();
    RegisterAction<TForLoopAction>();
    RegisterAction<TWhileLoopAction>();
    RegisterAction<TExpressionAction>();
    RegisterAction<TBreakAction>();
    // TFindWindowAction
    RegisterAction<TStopAction>();
    // TDeleteFilesAction
    // TPromptForFileOrFolderAction
    // TFilesIteratorAction
    // TMapNetworkDriveAction
    // TTxtFileIteratorAction
    // TWriteToFileAction
    // TServiceAction
    // TFileExistsAction
    // TFolderExistsAction
    // TRenameFolderAction
    // TFolderAction
    RegisterAction<TSwitchAction>();
    RegisterAction<TCaseAction>();
    // TRegSvr32Action
    // TKillTaskAction
    // TReadVersionAction
    // TReplaceTextAction
    // TMouseMoveAction
    // TMouseClickAction
    // TKeyboardAction
    RegisterAction<TRandomAction>();
    // TFileSizeAction
    // TFileDateAction
    RegisterAction<TTryAction>();
    RegisterAction<TCatchAction>();
    RegisterAction<TFinallyAction>();
    RegisterAction<TRaiseExceptionAction>();
    RegisterAction<TAbortAction>();
    RegisterAction<TExportLogAction>();
    // TCheckListAction
    RegisterAction<TVariableIteratorAction>();
    RegisterAction<TStackQueuePopAction>();
    RegisterAction<TStackQueuePushAction>();
    RegisterAction<TDefineStackQueueAction>();
    RegisterAction<TStackQueueCountAction>();
    RegisterAction<TExecuteProjectAction>();
    RegisterAction<TSaveProjectAction>();
    RegisterAction<TGroupAction>();
    RegisterAction<TGUIDAction>();
    // TExtractAction
    // TCRCAction
    RegisterAction<TResetVariableAction>();
    RegisterAction<TDefineVariableAction>();
    RegisterAction<TIsVariableDefinedAction>();
    RegisterAction<TReadVarsFromIniAction>();
    RegisterAction<TRunScriptFunctionAction>();
    RegisterAction<TSaveVarsToIniAction>();
    // TTranslateAction
    // TGetClipboardAction
    // TSetClipboardAction
    RegisterAction<TIniIteratorAction>();
    RegisterAction<TFunctionAction>();
    RegisterAction<TReturnAction>();
    RegisterAction<TCallFunctionAction>();
    // TAddBallonMessageAction
    // TCmdAction
    // TFileLockedAction
    // TChangeExtensionAction
    // TWebServiceAction
    // TCheckMailAction
    // TSendMailAction
    // TFTPDeleteAction
    // TFTPDownloadAction
    // TFTPUploadAction
    // TFTPListAction
    // TTcpIpAction
    // TGetHTTPAction
    // TFTPRenameAction
    // TZipAction
    // TUnzipAction
    // TBackupAction
    // TCdBurnAction
    // TUnrarAction
    // TUnSevenZipAction
    // TADOIteratorAction
    // TADOSelectAction
    // TSQLiteIteratorAction
    // TSQLiteSelectAction
    // TOrvaneDatabaseIteratorAction
    // TOrvaneDatabaseSelectAction
    RegisterConnections();
    // TNiceLabelAction
    // TExcelAction
    // TReadExcelAction
    // TWriteExcelAction
    // TOrvaneReportAction
    // The picture kinds by extension: png, bmp, jpg, jpeg, ico, pcx, tga, tiff, wmf.
    // TResizeImageAction
    // TWatermarkAction
    // TAquireImageAction
    // TCaptureImageAction
    // TReadXMLAction
    // TWriteXMLAction
    // TXMLIteratorAction
    // TCompileDelphiAction
    // TCompileResAction
    // TInnoSetupAction
    // THelpAndManualAction
    // THelpNDocAction
    // TUnitTestAction
    // TVisualStudiAction
    // TResVersionAction
    // TSynchronizeJediVcsAction
    // TUpdateSubversionAction
    // TCommitSubversionAction
}
