#pragma once

// The editors of the resize, watermark, capture and acquire actions.

#include "flow/forms/FActionEditFields.h"

class QLineEdit;

class TEditorResizeImageForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorResizeImageForm(QWidget* parent = nullptr);
};

class TEditorWatermarkForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorWatermarkForm(QWidget* parent = nullptr);
};

// The area's edges are loaded and saved only in area mode.
class TCaptureImageEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCaptureImageEditor(QWidget* parent = nullptr);
    void LoadFromAction() override;
    void SaveToAction() override;

    QLineEdit* eLeft = nullptr;
    QLineEdit* eTop = nullptr;
    QLineEdit* eWidth = nullptr;
    QLineEdit* eHeight = nullptr;
};

// The source list holds the names of the scanners SANE finds when the editor opens.
class TAquireImageEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TAquireImageEditor(QWidget* parent = nullptr);
};

void RegisterPictureEditors();
