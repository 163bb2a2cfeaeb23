#pragma once

// The collection editor: a window listing a collection's items by their display names, with
// add, delete, up and down; the clicked item goes to the designer to be inspected. One window
// per component: opening it again for the same component brings the open one to the front.

#include "qzEditorForm.h"
#include "qzPropEditors.h"

#include <QPointer>

class QAction;
class QListWidget;
class TCollection;
class TCollectionItem;

class TCollectionProperty : public TClassProperty {
public:
    static constexpr const char* ClassName = "TCollectionProperty";
    using TClassProperty::TClassProperty;
    TPropertyAttributes GetAttributes() const override { return {paDialog}; }
    void Edit() override;
};

class TCollectionEditorForm : public TqzEditorForm {
    Q_OBJECT
public:
    TCollectionEditorForm(QObject* component, const QString& propertyName,
                          IPropEditorDesigner* designer, TCollection* collection);
    ~TCollectionEditorForm() override;

    QPointer<QObject> FComponent;
    QString FProperty;
    QPointer<TCollection> FCollection;
    IPropEditorDesigner* FDesigner;

    QListWidget* List() const { return m_list; }
    QAction* AddAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* UpAction = nullptr;
    QAction* DownAction = nullptr;

    void RefreshItems();
    void FillItems();
    void Change() override;
    void AddItem();
    void DeleteItem();
    void MoveUp();
    void MoveDown();

    // The open editors, for "one window per component".
    static QList<TCollectionEditorForm*> OpenEditors();
    static QString DisplayName(const TCollectionItem* item);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateButtons();
    QListWidget* m_list;
};
