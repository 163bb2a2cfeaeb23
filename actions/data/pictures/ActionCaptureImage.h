/*
 * The action holds a destination, a mode and four area numbers, which are published as Qt
 * properties and read when Execute runs. The setters store values unchecked, so an unusable
 * rectangle is found only at Execute. The area numbers matter in cmArea mode alone, both for the
 * capture and for what IsStored lets be saved.
 */
#pragma once

// Saves a picture of the screen, of the active window or of an area of the screen.

#include "flow/FlowAction.h"

namespace CaptureTypes {
// Q_NAMESPACE gives the namespace a meta-object, which Q_ENUM_NS needs to make the enumerators'
// names known to Qt.
Q_NAMESPACE
enum TCaptureMode { cmScreen, cmActiveWindow, cmArea };
Q_ENUM_NS(TCaptureMode)
} // namespace CaptureTypes
using namespace CaptureTypes;

class TCaptureImageAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Destination: String; CaptureMode: TCaptureMode; "
                                    "CaptureX, CaptureY, CaptureW, CaptureH: Integer")
    Q_PROPERTY(QString Destination READ Destination WRITE SetDestination)
    Q_PROPERTY(CaptureTypes::TCaptureMode CaptureMode READ CaptureMode WRITE SetCaptureMode)
    Q_PROPERTY(int CaptureX READ CaptureX WRITE SetCaptureX)
    Q_PROPERTY(int CaptureY READ CaptureY WRITE SetCaptureY)
    Q_PROPERTY(int CaptureW READ CaptureW WRITE SetCaptureW)
    Q_PROPERTY(int CaptureH READ CaptureH WRITE SetCaptureH)
public:
    Q_INVOKABLE explicit TCaptureImageAction(QObject* owner = nullptr);

    QString Destination() const { return m_destination; }
    void SetDestination(const QString& text) { m_destination = text; }
    TCaptureMode CaptureMode() const { return m_captureMode; }
    void SetCaptureMode(TCaptureMode value) { m_captureMode = value; }
    int CaptureX() const { return m_x; }
    void SetCaptureX(int value) { m_x = value; }
    int CaptureY() const { return m_y; }
    void SetCaptureY(int value) { m_y = value; }
    int CaptureW() const { return m_w; }
    void SetCaptureW(int value) { m_w = value; }
    int CaptureH() const { return m_h; }
    void SetCaptureH(int value) { m_h = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 91; }
    QString GetHint() const override;
    QString GetDescription() const override;
    TStoredRule IsStored(const char* propertyName) const override;

private:
    QString m_destination;
    TCaptureMode m_captureMode = cmScreen;
    // Left, top, width and height of the area; with the zero size, cmArea fails until both sides
    // are set above 0.
    int m_x = 0;
    int m_y = 0;
    int m_w = 0;
    int m_h = 0;
};
