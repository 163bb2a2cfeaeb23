/*
 * Puts the five FTP action classes into the registry in one call; a new one needs its include and
 * a line here.
 */
#include "MailFtpActions.h"

#include "ActionFTPDelete.h"
#include "ActionFTPDownload.h"
#include "ActionFTPList.h"
#include "ActionFTPRename.h"
#include "ActionFTPUpload.h"
#include "flow/FlowRegistry.h"

void RegisterMailFtpActions() {
    RegisterAction<TFTPDownloadAction>();
    RegisterAction<TFTPUploadAction>();
    RegisterAction<TFTPListAction>();
    RegisterAction<TFTPDeleteAction>();
    RegisterAction<TFTPRenameAction>();
}
