/*
 * Builds the message pictures once and hands the same list to its callers. DataModuleMessages
 * creates the module under the application object, so that object has to exist before the first
 * call, and the constructor registers the module itself.
 */
#include "DMMessages.h"

#include "ImageList.h"

#include <QApplication>

namespace {

TDataModuleMessages* g_dataModuleMessages = nullptr;

const QColor cOk(0x4E, 0x9A, 0x06), cError(0xCC, 0x00, 0x00), cInfo(0x34, 0x65, 0xA4),
    cWarn(0xC4, 0xA0, 0x00);

// By index: success, error, information, warning, action executed, action error, running.
const TImageSpec MessageImageSpecs[] = {
    {"emblem-default", cOk, "✓"},         {"dialog-error", cError, "✗"},
    {"dialog-information", cInfo, "i"},   {"dialog-warning", cWarn, "!"},
    {"emblem-default", cOk, "✓"},         {"dialog-error", cError, "✗"},
    {"media-playback-start", cInfo, "▶"},
};

} // namespace

TDataModuleMessages::TDataModuleMessages(QObject* owner)
    : QObject(owner), m_imagesMessages(new TImageList(16, 16, this)) {
    setObjectName(QStringLiteral("DataModuleMessages"));
    m_imagesMessages->setObjectName(QStringLiteral("ImagesMessages"));
    // The first instance becomes the shared one; a further one has its own pictures but does not
    // replace it.
    if (!g_dataModuleMessages)
        g_dataModuleMessages = this;
    // The order of adding is the index that callers use.
    for (const TImageSpec& spec : MessageImageSpecs)
        m_imagesMessages->AddSpec(spec);
}

TDataModuleMessages::~TDataModuleMessages() {
    if (g_dataModuleMessages == this)
        g_dataModuleMessages = nullptr;
}

TDataModuleMessages* DataModuleMessages() {
    if (!g_dataModuleMessages)
        new TDataModuleMessages(qApp);
    return g_dataModuleMessages;
}

TImageList* GetMessageImages() {
    return DataModuleMessages()->ImagesMessages();
}
