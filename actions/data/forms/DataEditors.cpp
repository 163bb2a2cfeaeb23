#include "DataEditors.h"

#include "ArchiveEditors.h"
#include "DbEditors.h"
#include "ExcelEditors.h"
#include "HttpTcpEditors.h"
#include "MailFtpEditors.h"
#include "NiceLabelEditor.h"
#include "PictureEditors.h"
#include "XmlEditors.h"

void RegisterDataEditors() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // Each group of actions adds the registration of its editors here.
    RegisterArchiveEditors();
    RegisterMailFtpEditors();
    RegisterHttpTcpEditors();
    RegisterNiceLabelEditor();
    RegisterDbEditors();
    RegisterExcelEditors();
    RegisterPictureEditors();
    RegisterXmlEditors();
}
