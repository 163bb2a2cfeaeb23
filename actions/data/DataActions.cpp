#include "DataActions.h"

#include "actions/data/office/ActionNiceLabel.h"
#include "actions/data/archive/ArchiveActions.h"
#include "actions/data/db/DbActions.h"
#include "actions/data/office/ExcelActions.h"
#include "actions/data/net/HttpTcpActions.h"
#include "actions/data/net/MailFtpActions.h"
#include "actions/data/pictures/PictureActions.h"
#include "actions/data/report/ActionOrvaneReport.h"
#include "actions/data/xml/XmlActions.h"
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
    RegisterAction<TOrvaneReportAction>();
    RegisterExcelActions();
    RegisterAction<TNiceLabelAction>();
    RegisterPictureActions();
    RegisterXmlActions();
}
