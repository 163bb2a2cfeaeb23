#pragma once

// The editors of the file, folder, text-file and file-fact actions. Each is its window
// caption, a heading and its list of fields (see flow/forms/FActionEditFields.h).

#include "flow/forms/FActionEditFields.h"

class QPlainTextEdit;

// A fields editor with the caption and the heading of its "Details" page.
class TFileActionEditForm : public TFieldsEditForm {
    Q_OBJECT
public:
    TFileActionEditForm(const QString& caption, const QString& heading, QWidget* parent);
};

// File and folder operations.

class TEditorCopyForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorCopyForm(QWidget* parent = nullptr);
};

class TEditorDeleteForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorDeleteForm(QWidget* parent = nullptr);
};

class TFilesIteratorEditor : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFilesIteratorEditor(QWidget* parent = nullptr);
};

class TEditorFolderForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorFolderForm(QWidget* parent = nullptr);
};

class TEditorRenameFileForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorRenameFileForm(QWidget* parent = nullptr);
};

class TEditorRenameFolderForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorRenameFolderForm(QWidget* parent = nullptr);
};

// Text files.

class TEditorTxtFileIteratorForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorTxtFileIteratorForm(QWidget* parent = nullptr);
};

// The text is a memo, stored exactly as typed with its lines joined by CR LF.
class TEditorWriteToFileForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorWriteToFileForm(QWidget* parent = nullptr);
    void LoadFromAction() override;
    void SaveToAction() override;
    QPlainTextEdit* eText = nullptr;
};

// "Ends with:" is enabled only while "Insert Between" is chosen.
class TEditorReplaceTextForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorReplaceTextForm(QWidget* parent = nullptr);
    void LoadFromAction() override;

private:
    void UpdateEndText();
};

// File facts and path names.

class TEditorFileExistsForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorFileExistsForm(QWidget* parent = nullptr);
};

class TEditorFolderExistsForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorFolderExistsForm(QWidget* parent = nullptr);
};

class TEditorFileSizeForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorFileSizeForm(QWidget* parent = nullptr);
};

class TEditorFileDateForm : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorFileDateForm(QWidget* parent = nullptr);
};

class TFileLockedEditor : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFileLockedEditor(QWidget* parent = nullptr);
};

class TCRCEditor : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCRCEditor(QWidget* parent = nullptr);
};

class TExtractEditor : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TExtractEditor(QWidget* parent = nullptr);
};

class TChangeExtEditor : public TFileActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TChangeExtEditor(QWidget* parent = nullptr);
};
