#pragma once

// Writes a list of files to a CD or DVD in one pass: optionally erases a rewritable disc
// first, closes it afterwards and ejects it.

#include "flow/ActionProgress.h"
#include "flow/FlowAction.h"

#include <QStringList>

class TCdBurnAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "Device: String; Erase, Eject, Finalize: Boolean; Files: TStrings")
    Q_PROPERTY(QString Device READ Device WRITE SetDevice)
    Q_PROPERTY(bool Erase READ Erase WRITE SetErase)
    Q_PROPERTY(bool Eject READ Eject WRITE SetEject)
    Q_PROPERTY(bool Finalize READ Finalize WRITE SetFinalize)
    Q_PROPERTY(QStringList Files READ Files WRITE SetFiles)
public:
    Q_INVOKABLE explicit TCdBurnAction(QObject* owner = nullptr);

    QString Device() const { return m_device; }
    void SetDevice(const QString& name) { m_device = name; }
    bool Erase() const { return m_erase; }
    void SetErase(bool value) { m_erase = value; }
    bool Eject() const { return m_eject; }
    void SetEject(bool value) { m_eject = value; }
    bool Finalize() const { return m_finalize; }
    void SetFinalize(bool value) { m_finalize = value; }
    const QStringList& Files() const { return m_files; }
    void SetFiles(const QStringList& lines) { m_files = lines; }

    const TActionProgress& Progress() const { return m_progress; }
    // How long the action sleeps between two looks at an erase or write (1000 ms).
    static void SetPollInterval(int ms);

    void Execute() override;
    void PaintProgress(QPainter* canvas, const QRect& rect) override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 14; }
    QString GetDescription() const override;

private:
    QString m_device;
    bool m_erase = false;
    bool m_eject = false;
    bool m_finalize = false;
    QStringList m_files;
    TActionProgress m_progress;
};
