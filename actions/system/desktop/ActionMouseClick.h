/*
 * Holds the button choice of the click action and publishes it as a Qt property, so it can be set
 * by name through the meta-object system.
 */
#pragma once

// Clicks a mouse button where the cursor is.

#include "flow/FlowAction.h"

namespace MouseClickActionTypes {
// The values serve as indexes into the button tables in ActionMouseClick.cpp, so a new or
// reordered button has to be matched there.
Q_NAMESPACE
enum TMouseButton { mbLeft, mbRight, mbMiddle };
Q_ENUM_NS(TMouseButton)
} // namespace MouseClickActionTypes
using namespace MouseClickActionTypes;

class TMouseClickAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Button: TMouseButton")
    Q_PROPERTY(MouseClickActionTypes::TMouseButton Button READ Button WRITE SetButton)
public:
    Q_INVOKABLE explicit TMouseClickAction(QObject* owner = nullptr);

    TMouseButton Button() const { return m_button; }
    void SetButton(TMouseButton value) { m_button = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 70; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    TMouseButton m_button = mbLeft;
};
