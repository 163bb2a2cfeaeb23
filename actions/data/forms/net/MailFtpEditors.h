#pragma once

// The editors of the mail and FTP actions: fields editors (flow/forms/FActionEditFields.h)
// whose first fields go to a page of their own (the connection, the SMTP settings).

#include "flow/forms/FActionEditFields.h"

class QPushButton;

// The FTP connection on the page "Connection"; the derived editors add their "Details".
class TEditorFTPForm : public TFieldsEditForm {
    Q_OBJECT
public:
    TEditorFTPForm(const QString& caption, QWidget* parent);

protected:
    // The connection fields go to their own page; called once the details are added.
    void FinishPages();
    // A remote field with its "..." button that opens the FTP browser; file: the browser
    // gives a file path, else a folder path.
    TEditField& AddRemote(const char* property, const QString& label, const QString& button,
                          bool file, const QString& required = QString());
    void BrowseRemote(TEditField* field, bool file);
};

class TEditorFTPDownloadForm : public TEditorFTPForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorFTPDownloadForm(QWidget* parent = nullptr);
};

class TEditorFTPUploadForm : public TEditorFTPForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorFTPUploadForm(QWidget* parent = nullptr);
};

class TEditorFTPListForm : public TEditorFTPForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorFTPListForm(QWidget* parent = nullptr);
};

class TEditorFTPDeleteForm : public TEditorFTPForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorFTPDeleteForm(QWidget* parent = nullptr);
};

class TEditorFTPRenameForm : public TEditorFTPForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorFTPRenameForm(QWidget* parent = nullptr);
};

class TEditorSendMailForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorSendMailForm(QWidget* parent = nullptr);
};

class TEditorCheckMailForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorCheckMailForm(QWidget* parent = nullptr);
};

// Makes each editor known for its action class.
void RegisterMailFtpEditors();
