/*
 * Declares one form class per action, all on TFileActionEditForm, with their rows put together in
 * the constructors. TEditorPromptForFileForm and TTranslateEditor also override loading and saving
 * and keep pointers to the widgets involved, since those values go through their own code.
 */
#pragma once

// The editors of the dialog, clipboard and translation actions.

#include "actions/system/forms/files/FileActionEditors.h"

class QComboBox;
class QRadioButton;

class TEditorMessageForm : public TFileActionEditForm {
    Q_OBJECT
public:
    // Q_INVOKABLE exposes the constructor to Qt's meta-object system, so a form can be created
    // from its staticMetaObject, which is what gets registered. Without it,
    // QMetaObject::newInstance can't find the constructor.
    Q_INVOKABLE explicit TEditorMessageForm(QWidget* parent = nullptr);
};

class TEditorInputForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorInputForm(QWidget* parent = nullptr);
};

class TEditorSelectForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorSelectForm(QWidget* parent = nullptr);
};

class TEditorCheckListForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorCheckListForm(QWidget* parent = nullptr);
};

class TEditorPromptForFileForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorPromptForFileForm(QWidget* parent = nullptr);
    void LoadFromAction() override;
    void SaveToAction() override;

    // Exclusive with rbFolder; its state is what is saved as PromptForFile.
    QRadioButton* rbFile = nullptr;
    QRadioButton* rbFolder = nullptr;
};

class TGetClipboardEditor : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TGetClipboardEditor(QWidget* parent = nullptr);
};

class TSetClipboardEditor : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSetClipboardEditor(QWidget* parent = nullptr);
};

class TTranslateEditor : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTranslateEditor(QWidget* parent = nullptr);
    void LoadFromAction() override;
    void SaveToAction() override;

    // Entries read "code=name"; the code alone is stored.
    QComboBox* eFromLang = nullptr;
    QComboBox* eToLang = nullptr;
};

// Makes each editor known for its action class.
void RegisterDialogActionEditors();
