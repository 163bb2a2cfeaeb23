#pragma once

// The editors of the zip, backup, unzip, unrar and 7-zip actions, and the two small dialogs
// that edit one row of their file lists.

#include "flow/forms/FActionEditFields.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// One include or exclude row of the zip editor: a path with a mask, and for include rows
// whether sub-folders are searched too.
class TZipFilesEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TZipFilesEditForm(QWidget* parent = nullptr);
    // Shows the dialog titled caption on the row's values; true and the new values with OK.
    static bool Execute(QWidget* parent, const QString& caption, bool withSubFolders,
                        QString& files, bool& subFolders);

    QLineEdit* eFiles = nullptr;
    QPushButton* Button1 = nullptr;
    QCheckBox* eIncludeSubDirs = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};

// One include or exclude row of the backup editor: a file mask.
class TBackupFilesEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TBackupFilesEditForm(QWidget* parent = nullptr);
    static bool Execute(QWidget* parent, const QString& caption, QString& files);

    QLineEdit* eFiles = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};

// A list of rows with its Add, Edit and Delete buttons, on a page of an archive editor.
class TArchiveFileList : public QWidget {
    Q_OBJECT
public:
    // editRow asks for a row's texts (one per column) under the given dialog title; it
    // answers false when cancelled.
    using TRowDialog = std::function<bool(const QString& caption, QStringList& row)>;
    TArchiveFileList(const QString& label, const QStringList& columns, TRowDialog editRow,
                     QWidget* parent);

    QStringList Row(int index) const;
    int Count() const;
    void Clear();
    void AppendRow(const QStringList& row);
    // One-column lists: a row a line, and back.
    void SetLines(const QStringList& lines);
    QStringList Lines() const;

    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();

    QTreeWidget* List = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;

private:
    TRowDialog m_editRow;
};

class TEditorZipForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorZipForm(QWidget* parent = nullptr);
    void LoadFromAction() override;
    void SaveToAction() override;

    TArchiveFileList* eInclude = nullptr;
    TArchiveFileList* eExclude = nullptr;
};

class TEditorBackupForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorBackupForm(QWidget* parent = nullptr);
    void LoadFromAction() override;
    void SaveToAction() override;

    TArchiveFileList* eInclude = nullptr;
    TArchiveFileList* eExclude = nullptr;
};

// One entry of the disc-burn editor's file list: a file, or a folder with a mask.
class TAddDirsAndFiles : public QDialog {
    Q_OBJECT
public:
    explicit TAddDirsAndFiles(QWidget* parent = nullptr);
    static bool Execute(QWidget* parent, const QString& caption, QString& files);

    QLineEdit* eFiles = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};

class TEditorCDBurnForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorCDBurnForm(QWidget* parent = nullptr);
    void LoadFromAction() override;
    void SaveToAction() override;

    TArchiveFileList* eFiles = nullptr;
};

// The texts that set the unzip, unrar and 7-zip editors apart.
struct TExtractEditorTexts {
    const char* Caption;
    const char* ArchiveProperty;
    const char* ArchiveLabel;
    const char* Filter;
    const char* ArchiveCheck;
    const char* ArchiveControl;
    const char* Page;
    const char* Heading;
};

// The editor of the extracting actions: archive, output folder, mask, password and whether
// folders are recreated.
class TExtractEditForm : public TFieldsEditForm {
    Q_OBJECT
public:
    TExtractEditForm(const TExtractEditorTexts& texts, QWidget* parent);
};

class TEditorUnzipForm : public TExtractEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorUnzipForm(QWidget* parent = nullptr);
};

class TUnrarEditor : public TExtractEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TUnrarEditor(QWidget* parent = nullptr);
};

class TUnSevenZipEditor : public TExtractEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TUnSevenZipEditor(QWidget* parent = nullptr);
};

void RegisterArchiveEditors();
