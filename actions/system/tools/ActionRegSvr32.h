/*
 * Declares an action that holds a library name and a mode as scriptable properties and turns them
 * into one regsvr32 run.
 */
#pragma once

// Registers or unregisters a library with regsvr32.

#include "flow/FlowAction.h"

namespace RegSvr32ActionTypes {
// Q_ENUM_NS needs this: it gives the namespace the meta-object in which the mode's names are
// registered, since the enum lies outside the class.
Q_NAMESPACE
enum TRegSvr32Mode { rmRegister, rmUnregister };
Q_ENUM_NS(TRegSvr32Mode)
} // namespace RegSvr32ActionTypes
using namespace RegSvr32ActionTypes;

class TRegSvr32Action : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "DllName: String; Mode: TRegSvr32Mode")
    Q_PROPERTY(QString DllName READ DllName WRITE SetDllName)
    Q_PROPERTY(RegSvr32ActionTypes::TRegSvr32Mode Mode READ Mode WRITE SetMode)
public:
    Q_INVOKABLE explicit TRegSvr32Action(QObject* owner = nullptr);

    QString DllName() const { return m_dllName; }
    void SetDllName(const QString& text) { m_dllName = text; }
    TRegSvr32Mode Mode() const { return m_mode; }
    void SetMode(TRegSvr32Mode mode) { m_mode = mode; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 3; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_dllName;
    // An action whose mode was not set registers the library.
    TRegSvr32Mode m_mode = rmRegister;
};
