#pragma once

// The shared pieces of the flow programs' windows: the pictures of the action and trigger
// kinds, and the editors' pop-up menu whose "Variable" submenu inserts %Name% references.
// One instance, owned by the application, created on first use.

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QMenu;
class QWidget;
class TImageList;

// What the pop-up menu asks the window of the control it was opened on for: the variable
// names to offer, with the meaning of TFlowProject::GetVariableNames ("-" lines separate
// groups when separator is set).
class IVariableListSource {
public:
    virtual ~IVariableListSource();
    virtual void GetVariableNames(QStringList& names, int flags, bool separator) = 0;
};

// An item of the "Variable" submenu: the variable's name and the text it inserts.
class TVarMenuItem : public QAction {
    Q_OBJECT
public:
    TVarMenuItem(const QString& name, QObject* parent);
    QString VariableName() const { return m_name; }
    QString InsertText() const { return m_insertText; }

private:
    QString m_name;
    QString m_insertText;
};

class TDataModuleFlow : public QObject {
    Q_OBJECT
public:
    explicit TDataModuleFlow(QObject* owner = nullptr);
    ~TDataModuleFlow() override;

    TImageList* ImagesActions() const { return m_imagesActions; }
    TImageList* ImagesTriggers() const { return m_imagesTriggers; }
    QMenu* EditorsPopup() const { return m_editorsPopup; }

    // Gives the control the editors' pop-up menu in place of its own.
    void AttachPopup(QWidget* control);
    // Shows the menu for the control at the global position (modal).
    void PopupFor(QWidget* control, const QPoint& globalPos);

    // The control the menu was last opened on; the menu acts on it.
    QWidget* PopupComponent() const { return m_popupComponent; }
    void SetPopupComponent(QWidget* control) { m_popupComponent = control; }
    // Enables the items for the control and fills the "Variable" submenu.
    void EditorsPopupPopup();
    // The one handler of every item (by its tag).
    void mnuUndo2Click(QAction* item);

    QAction* Item(const char* name) const;
    QMenu* VariableMenu() const { return m_variableMenu; }

private:
    QAction* AddItem(const char* name, const char* caption, int tag);

    TImageList* m_imagesActions;
    TImageList* m_imagesTriggers;
    QMenu* m_editorsPopup;
    QMenu* m_variableMenu;
    QPointer<QWidget> m_popupComponent;
};

// The program's data module; created (owned by the application) on first use.
TDataModuleFlow* DataModuleFlow();
TImageList* GetActionImages();
QMenu* GetEditorsPopup();
// Editors call this for every text field that carries the variable menu.
void AttachEditorsPopup(QWidget* control);
