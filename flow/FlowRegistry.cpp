/*
 * Keeps the process-wide table of action captions and settles which class owns a caption that two
 * classes share. RegisterAction makes a sample instance to learn the caption, then
 * TActionRegistry::Add places the entry by binary search or weighs it against the present owner by
 * ActionClassRank. IndexOf searches the same list, so both rely on the one ordering in
 * CompareCaptions. Nothing here locks the list, so registration must not overlap with lookups.
 */
#include "FlowRegistry.h"

#include "FlowAction.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// The collator is built on the first call and keeps the default locale of that moment. A later
// locale change therefore can't alter the ordering under a list that is already sorted, which
// would make the binary searches miss entries.
int CompareCaptions(const QString& a, const QString& b) {
    static const QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

// Every action class of the system in its fixed registration order. The project script and
// the designer depend on it; each library registers its own classes, and this order decides
// between two classes that answer the same caption.
const char* const ActionClassOrder[] = {
    "TCopyFilesAction",
    "TRenameFileAction",
    "TShellExecuteAction",
    "TExitWindowsAction",
    "TIfAction",
    "TElseAction",
    "TMessageAction",
    "TSleepAction",
    "TInputAction",
    "TSelectAction",
    "TReadVarFromIniAction",
    "TWriteVarToIniAction",
    "TForLoopAction",
    "TWhileLoopAction",
    "TExpressionAction",
    "TBreakAction",
    "TFindWindowAction",
    "TStopAction",
    "TDeleteFilesAction",
    "TPromptForFileOrFolderAction",
    "TFilesIteratorAction",
    "TMapNetworkDriveAction",
    "TTxtFileIteratorAction",
    "TWriteToFileAction",
    "TServiceAction",
    "TFileExistsAction",
    "TFolderExistsAction",
    "TRenameFolderAction",
    "TFolderAction",
    "TSwitchAction",
    "TCaseAction",
    "TRegSvr32Action",
    "TKillTaskAction",
    "TReadVersionAction",
    "TReplaceTextAction",
    "TMouseMoveAction",
    "TMouseClickAction",
    "TKeyboardAction",
    "TRandomAction",
    "TFileSizeAction",
    "TFileDateAction",
    "TTryAction",
    "TCatchAction",
    "TFinallyAction",
    "TRaiseExceptionAction",
    "TAbortAction",
    "TExportLogAction",
    "TCheckListAction",
    "TVariableIteratorAction",
    "TStackQueuePopAction",
    "TStackQueuePushAction",
    "TDefineStackQueueAction",
    "TStackQueueCountAction",
    "TExecuteProjectAction",
    "TSaveProjectAction",
    "TGroupAction",
    "TGUIDAction",
    "TExtractAction",
    "TCRCAction",
    "TResetVariableAction",
    "TDefineVariableAction",
    "TIsVariableDefinedAction",
    "TReadVarsFromIniAction",
    "TRunScriptFunctionAction",
    "TSaveVarsToIniAction",
    "TTranslateAction",
    "TGetClipboardAction",
    "TSetClipboardAction",
    "TIniIteratorAction",
    "TFunctionAction",
    "TReturnAction",
    "TCallFunctionAction",
    "TAddBallonMessageAction",
    "TCmdAction",
    "TFileLockedAction",
    "TChangeExtensionAction",
    "TWebServiceAction",
    "TCheckMailAction",
    "TSendMailAction",
    "TFTPDeleteAction",
    "TFTPDownloadAction",
    "TFTPUploadAction",
    "TFTPListAction",
    "TTcpIpAction",
    "TGetHTTPAction",
    "TFTPRenameAction",
    "TZipAction",
    "TUnzipAction",
    "TBackupAction",
    "TCdBurnAction",
    "TUnrarAction",
    "TUnSevenZipAction",
    "TADOIteratorAction",
    "TADOSelectAction",
    "TSQLiteIteratorAction",
    "TSQLiteSelectAction",
    "TOrvaneDatabaseIteratorAction",
    "TOrvaneDatabaseSelectAction",
    // the connection kinds register here (classes only, no captions)
    "TNiceLabelAction",
    "TExcelAction",
    "TReadExcelAction",
    "TWriteExcelAction",
    "TOrvaneReportAction",
    // the picture kinds by extension register here (classes only)
    "TResizeImageAction",
    "TWatermarkAction",
    "TAquireImageAction",
    "TCaptureImageAction",
    "TReadXMLAction",
    "TWriteXMLAction",
    "TXMLIteratorAction",
    "TCompileDelphiAction",
    "TCompileResAction",
    "TInnoSetupAction",
    "THelpAndManualAction",
    "THelpNDocAction",
    "TUnitTestAction",
    "TVisualStudiAction",
    "TResVersionAction",
    "TSynchronizeJediVcsAction",
    "TUpdateSubversionAction",
    "TCommitSubversionAction",
};

} // namespace

// The rank is the position in ActionClassOrder, hashed on first use: TCopyFilesAction gives 0,
// TIfAction 4, an unlisted name INT_MAX. Inserting a name in the middle of the array shifts the
// later ranks but keeps their relative order.
int ActionClassRank(const char* className) {
    static const QHash<QByteArray, int> ranks = [] {
        QHash<QByteArray, int> r;
        int i = 0;
        for (const char* name : ActionClassOrder)
            r.insert(QByteArray(name), i++);
        return r;
    }();
    return ranks.value(QByteArray(className), INT_MAX);
}

// The cast is unchecked, so the factory must yield a TFlowAction. The null owner leaves deletion
// to the caller.
TFlowAction* TRegisteredFlowAction::Create() const {
    return static_cast<TFlowAction*>(m_create(nullptr));
}

// With an empty list high starts at -1, so the loop is skipped; the signed index type makes that
// work.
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
    if (at != m_entries.end() && CompareCaptions(at->first, caption) == 0) {
        // A lower rank wins: TElseAction (5) can't displace TIfAction (4), but TIfAction arriving
        // second replaces TElseAction. Equality also refuses, which covers two unlisted classes
        // and a class registered twice. Replacing in place keeps the list sorted, since both
        // captions compare equal.
        if (ActionClassRank(entry->ActionClass->className()) >=
            ActionClassRank(at->second->ActionClass->className()))
            return false;
        *at = qMakePair(caption, entry);
        return true;
    }
    m_entries.insert(at, qMakePair(caption, entry));
    return true;
}

// Constructed on first use, so it exists however early a registration runs.
TActionRegistry& ActionRegistry() {
    static TActionRegistry registry;
    return registry;
}

void RegisterAction(const QMetaObject* actionClass, TComponentFactory create) {
    RegisterClass(actionClass, create);
    // The registry holds raw pointers, so this list must keep accepted entries alive, even ones
    // displaced later. A refused entry is freed on return, though its class stays registered by
    // name.
    static QList<std::shared_ptr<TRegisteredFlowAction>> entries; // kept for the process
    // Moving the factory has to come after RegisterClass, which still needs it.
    auto entry = std::make_shared<TRegisteredFlowAction>(actionClass, std::move(create));
    const std::unique_ptr<TFlowAction> sample(entry->Create());
    if (ActionRegistry().Add(sample->GetCaption(), entry.get()))
        entries.append(std::move(entry));
}
