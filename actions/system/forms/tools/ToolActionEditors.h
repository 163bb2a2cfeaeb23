#pragma once

// The editors of the actions that start an outside program: the build, help, unit-test,
// msbuild, version-control, regsvr32 and command-line actions.

#include "flow/forms/FActionEditFields.h"

#include <QList>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Fields and, for the program's path, the lookup of the program when the editor loads and
// (where the kind asks for it) remembering its path when the editor saves.
class TToolEditForm : public TFieldsEditForm {
    Q_OBJECT
public:
    TToolEditForm(const QString& caption, QWidget* parent);
    void LoadFromAction() override;
    void SaveToAction() override;

protected:
    // The program field: located under exeName in searchWhere when loading; with remember,
    // its path is remembered in "Applications" when saving.
    TEditField& AddProgram(const char* property, const QString& label, const QString& exeName,
                           int searchWhere, bool remember, const QString& required);

private:
    struct TProgram {
        QByteArray Property;
        QString ExeName;
        int SearchWhere;
        bool Remember;
    };
    QList<TProgram> m_programs;
};

class TEditorCompileDelphiForm : public TToolEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorCompileDelphiForm(QWidget* parent = nullptr);
    void LoadFromAction() override;
    void SaveToAction() override;
    void btnSearchPathClick();

    QLineEdit* eSearchPath = nullptr;
    QPushButton* btnSearchPath = nullptr;
    QWidget* tbAdditional = nullptr;
    QPlainTextEdit* eAdditional = nullptr;
};

class TResVersionEditor : public TToolEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TResVersionEditor(QWidget* parent = nullptr);
};

class TEditorCompileResForm : public TToolEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorCompileResForm(QWidget* parent = nullptr);
};

class TEditorInnoSetupForm : public TToolEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorInnoSetupForm(QWidget* parent = nullptr);
};

class TEditorHelpAndManualForm : public TToolEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorHelpAndManualForm(QWidget* parent = nullptr);
};

class TEditorHelpNDocForm : public TToolEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorHelpNDocForm(QWidget* parent = nullptr);
};

class TEditorUnitTestForm : public TToolEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorUnitTestForm(QWidget* parent = nullptr);
};

class TEditorVisualStudioForm : public TToolEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorVisualStudioForm(QWidget* parent = nullptr);

    // Offered but neither loaded nor saved: the build action and configuration stay as stored.
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
};

class TEditorSyncJediVCSForm : public TToolEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorSyncJediVCSForm(QWidget* parent = nullptr);
    // Lists the server's projects in the project list (appended).
    void btnProjectsClick();

    QPushButton* btnProjects = nullptr;
};

class TEditorUpdateSubversionForm : public TToolEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorUpdateSubversionForm(QWidget* parent = nullptr);
};

class TEditorCommitSubversionForm : public TToolEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorCommitSubversionForm(QWidget* parent = nullptr);
};

class TEditorRegSvrForm : public TToolEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorRegSvrForm(QWidget* parent = nullptr);
};

class TEditorCmdForm : public TToolEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorCmdForm(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Registers the editors above for their action classes.
void RegisterToolActionEditors();
