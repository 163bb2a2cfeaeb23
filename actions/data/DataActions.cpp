#include "DataActions.h"

#include "ActionNiceLabel.h"
#include "ArchiveActions.h"
#include "DbActions.h"
#include "ExcelActions.h"
#include "HttpTcpActions.h"
#include "MailFtpActions.h"
#include "PictureActions.h"
#include "XmlActions.h"
#include "flow/FlowRegistry.h"

void RegisterDataActions() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // Each group of actions adds its registration routine here, in the order of the action
    // list; the project script walks the registry by caption, so only the groups' order shows.
    RegisterMailFtpActions();
    RegisterHttpTcpActions();
    RegisterArchiveActions();
    RegisterDbActions();
    RegisterExcelActions();
    RegisterAction<TNiceLabelAction>();
    RegisterPictureActions();
    RegisterXmlActions();
}
