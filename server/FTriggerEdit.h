#pragma once

// The base editor of every trigger kind: the settings all triggers share on the tabs
// "General" and "Runtime", their checks, and loading from and saving to the trigger. The
// kinds' editors add one tab each (AddKindTab) and override the four virtual steps, each
// calling the base first.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TFlowServerFile;
class TFlowTrigger;

class TTriggerEditForm : public QDialog {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTriggerEditForm(QWidget* parent = nullptr);
    ~TTriggerEditForm() override;

    // The edited trigger; a new one is not yet in the list.
    TFlowTrigger* Trigger = nullptr;
    bool IsNew = false;
    // The trigger's name when editing started; empty for a new one.
    QString NameBeforeEdit;
    // The list searched for duplicate names.
    TFlowServerFile* TriggerList = nullptr;

    // The four steps; overrides call the base first.
    virtual void ValidateInput();
    virtual void LoadFromTrigger();
    virtual void SaveToTrigger();
    virtual void FillVariableLists();

    // A kind's tab, placed after "Runtime".
    QWidget* AddKindTab(const QString& caption);

    // Handlers (public so that the window and tests drive the form as a user would).
    void FormShow();
    void btnOkClick();
    void btnProjectClick();
    void EditProjectClick();
    void NewProjectClick();
    void PageChanged(int index);

    QTabWidget* PageControl1 = nullptr;
    QWidget* tbGeneral = nullptr;
    QWidget* tbRuntime = nullptr;
    QLineEdit* eName = nullptr;
    QLineEdit* eDescription = nullptr;
    QPlainTextEdit* eComment = nullptr;
    QLabel* Image1 = nullptr;
    QPlainTextEdit* eHelp = nullptr;
    QCheckBox* eEnabled = nullptr;
    QCheckBox* eAutoActivate = nullptr;
    QCheckBox* ePauseOnFailure = nullptr;
    QCheckBox* ePauseAfterExecution = nullptr;
    QLineEdit* eProject = nullptr;
    QPushButton* btnProject = nullptr;
    QPushButton* btnProjectMenu = nullptr;
    QMenu* mnuProject = nullptr;
    QCheckBox* eEnableRemoteExecution = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_shown = false;
    // The project as loaded: a kind's tab sets the trigger's project to list its variables,
    // and Cancel puts it back.
    QString m_projectAtLoad;
};

// Editors by trigger class name; a kind without one is edited with the base form.
void RegisterTriggerEditor(const char* triggerClassName, const QMetaObject* editorClass);
// A new editor for the trigger with Trigger set; nothing else is prepared.
TTriggerEditForm* CreateTriggerEditor(TFlowTrigger* trigger, QWidget* parent = nullptr);
// The editors of the kinds that have their own; called once at start after RegisterTriggers.
void RegisterTriggerEditors();

// The designer program of the program folder.
QString DesignerProgram();
// Starts the designer (with the project file when one is named) without waiting; False when
// it could not be started.
bool StartDesigner(const QString& projectFile);
