/*
 * Keeps the target position as two integer properties, which the setters store as given and
 * Execute reads when the action runs.
 */
#pragma once

// Puts the mouse cursor at a screen position.

#include "flow/FlowAction.h"

class TMouseMoveAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "X, Y: Integer")
    Q_PROPERTY(int X READ X WRITE SetX)
    Q_PROPERTY(int Y READ Y WRITE SetY)
public:
    Q_INVOKABLE explicit TMouseMoveAction(QObject* owner = nullptr);

    int X() const { return m_x; }
    void SetX(int value) { m_x = value; }
    int Y() const { return m_y; }
    void SetY(int value) { m_y = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 70; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // An action whose position was never set moves the pointer to x=0, y=0.
    int m_x = 0;
    int m_y = 0;
};
