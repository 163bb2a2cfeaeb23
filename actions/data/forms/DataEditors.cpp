/*
 * Runs the registration function of each editor group once per process, whatever the number of
 * callers. A new group needs its header included above and its call added to the list below.
 */
#include "DataEditors.h"

#include "actions/data/forms/archive/ArchiveEditors.h"
#include "actions/data/forms/db/DbEditors.h"
#include "actions/data/forms/office/ExcelEditors.h"
#include "actions/data/forms/net/HttpTcpEditors.h"
#include "actions/data/forms/net/MailFtpEditors.h"
#include "actions/data/forms/office/NiceLabelEditor.h"
#include "actions/data/forms/pictures/PictureEditors.h"
#include "actions/data/forms/report/OrvaneReportEditor.h"
#include "actions/data/forms/xml/XmlEditors.h"

void RegisterDataEditors() {
    static bool done = false;
    if (done)
        return;
    // Set before the calls below, so a call that came back here from one of them would return at
    // once.
    done = true;
    // Each group of actions adds the registration of its editors here.
    RegisterArchiveEditors();
    RegisterMailFtpEditors();
    RegisterHttpTcpEditors();
    RegisterNiceLabelEditor();
    RegisterDbEditors();
    RegisterOrvaneReportEditor();
    RegisterExcelEditors();
    RegisterPictureEditors();
    RegisterXmlEditors();
}
