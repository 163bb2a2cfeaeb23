/*
 * Passes the mail and FTP action classes to the flow registry; a further action of this kind needs
 * its header and its own call here.
 */
#include "MailFtpActions.h"

#include "ActionCheckMail.h"
#include "ActionFTPDelete.h"
#include "ActionFTPDownload.h"
#include "ActionFTPList.h"
#include "ActionFTPRename.h"
#include "ActionFTPUpload.h"
#include "ActionSendMail.h"
#include "flow/FlowRegistry.h"

void RegisterMailFtpActions() {
    RegisterAction<TSendMailAction>();
    RegisterAction<TCheckMailAction>();
    RegisterAction<TFTPDownloadAction>();
    RegisterAction<TFTPUploadAction>();
    RegisterAction<TFTPListAction>();
    RegisterAction<TFTPDeleteAction>();
    RegisterAction<TFTPRenameAction>();
}
