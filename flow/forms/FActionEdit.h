#pragma once

// The base of every action editor: the settings all actions share (name, description,
// comment, condition, result variable, enabled, ignore failure) on the pages "General" and
// "Runtime", their checks, and loading from and saving to the action. Editors of action
// kinds add their pages and fields by overriding the four virtual steps, each calling the
// base first.

#include "DMFlow.h"

#include <QDialog>
#include <QHash>
#include <QVariant>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TFlowAction;
class TFlowProject;

class TActionEditForm : public QDialog, public IVariableListSource {
    Q_OBJECT
public:
    explicit TActionEditForm(QWidget* parent = nullptr);
    ~TActionEditForm() override;

    TFlowAction* Action() const { return m_action; }
    void SetAction(TFlowAction* action) { m_action = action; }
    TFlowProject* Project() const;
    QString OpeningName() const { return m_openingName; }

    // For an existing action: remembers its name, shows the third page when there is one.
    void PrepareEdit();
    // For a new action: proposes a free name and focuses it on the first page.
    void PrepareNew();

    void GetVariableNames(QStringList& names, int flags, bool separator) override;

    // The four steps, in this order of slots; overrides call the base first.
    virtual void ValidateInput();
    virtual void LoadFromAction();
    virtual void SaveToAction();
    virtual void FillVariableLists();

    // Handlers (public so hosts and tests can drive the form as a user would).
    void FormShow();
    void btnOkClick();
    void BitBtn1Click();
    void btnExecuteConditionClick();

    // The controls.
    QTabWidget* PageControl1 = nullptr;
    QWidget* tbGeneral = nullptr;
    QWidget* tbRuntime = nullptr;
    QLineEdit* eName = nullptr;
    QLineEdit* eDescription = nullptr;
    QLabel* Image1 = nullptr;
    QPlainTextEdit* eComment = nullptr;
    QPlainTextEdit* eHelp = nullptr;
    QLineEdit* eExecuteCondition = nullptr;
    QPushButton* btnExecuteCondition = nullptr;
    QComboBox* eExecuteResultVariable = nullptr;
    QCheckBox* eEnabled = nullptr;
    QCheckBox* eIgnoreFailure = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFlowAction* m_action = nullptr;
    QString m_openingName;
    bool m_shown = false;
};

// The name proposed for a new action: its kind's caption without blanks, "(", ")" and "/",
// followed by the smallest number from 1 that no action of the project carries (ignoring
// case).
QString ProposeActionName(const TFlowAction* action);

// Selects the item equal to text ignoring case, or none.
void SelectComboItem(QComboBox* combo, const QString& text);

// The stored properties of an object, to put them back when an OK click fails halfway.
QHash<QByteArray, QVariant> SnapshotProperties(const QObject* object);
void RestoreProperties(QObject* object, const QHash<QByteArray, QVariant>& values);

// Editors by action class name, for the kinds whose classes do not name their editor
// themselves.
void RegisterActionEditor(const char* actionClassName, const QMetaObject* editorClass);
// The action's own GetEditorClass, else the registered one; nullptr when there is none.
const QMetaObject* FindEditorClass(const TFlowAction* action);
// A new editor for the action (the action set, nothing prepared); nullptr when none exists.
TActionEditForm* CreateActionEditor(TFlowAction* action, QWidget* parent = nullptr);
