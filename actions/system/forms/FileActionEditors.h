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
