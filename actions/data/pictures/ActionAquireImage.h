#pragma once

// Saves the pictures a scanner or camera delivers.

#include "flow/FlowAction.h"

#include <QImage>

namespace AquireTypes {
Q_NAMESPACE
enum TImageFormat { ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor };
Q_ENUM_NS(TImageFormat)
} // namespace AquireTypes
using namespace AquireTypes;

struct TScannedPicture;

class TAquireImageAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Source, Destination: String; "
                                    "RequestedImageFormat: TImageFormat; "
                                    "ShowUI, ShowProgress: Boolean")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString Destination READ Destination WRITE SetDestination)
    Q_PROPERTY(AquireTypes::TImageFormat RequestedImageFormat READ RequestedImageFormat WRITE
                   SetRequestedImageFormat)
    Q_PROPERTY(bool ShowUI READ ShowUI WRITE SetShowUI)
    Q_PROPERTY(bool ShowProgress READ ShowProgress WRITE SetShowProgress)
public:
    Q_INVOKABLE explicit TAquireImageAction(QObject* owner = nullptr);

    // The name of the scanning source (a SANE device name such as "test:0").
    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    QString Destination() const { return m_destination; }
    void SetDestination(const QString& text) { m_destination = text; }
    TImageFormat RequestedImageFormat() const { return m_format; }
    void SetRequestedImageFormat(TImageFormat value) { m_format = value; }
    // Kept for project files; SANE sources have no dialogs of their own to show.
    bool ShowUI() const { return m_showUI; }
    void SetShowUI(bool value) { m_showUI = value; }
    bool ShowProgress() const { return m_showProgress; }
    void SetShowProgress(bool value) { m_showProgress = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 92; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_source;
    QString m_destination;
    TImageFormat m_format = ifBlackWhite;
    bool m_showUI = false;
    bool m_showProgress = false;
};

// A delivered picture as a QImage in the requested colours (16 greys or colours as a palette
// of that many).
QImage ScannedToImage(const TScannedPicture& scanned, TImageFormat format);
