#pragma once

// The menu designer: a window with a tree of a menu's items, where items are added beside or
// under the selected one and deleted; the clicked item goes to the designer to be inspected.
// At most one is open at a time. TMenu and TMenuItem are the small menu model it edits.

#include "qzEditorForm.h"
#include "qzPropEditors.h"
#include "stream/qzComponent.h"

#include <QPointer>

class QTreeWidget;
class QTreeWidgetItem;

class TMenuItem : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_CLASSINFO("type:Caption", "TCaption")
    Q_CLASSINFO("type:ShortCut", "TShortCut")
public:
    Q_INVOKABLE explicit TMenuItem(QObject* owner = nullptr) : TComponent(owner) {}
    ~TMenuItem() override;
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& v) { m_caption = v; }
    int ShortCut() const { return m_shortCut; }
    void SetShortCut(int v) { m_shortCut = v; }
    bool Checked() const { return m_checked; }
    void SetChecked(bool v) { m_checked = v; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }

    int Count() const { return int(m_items.size()); }
    TMenuItem* Items(int index) const { return m_items.at(index); }
    TMenuItem* Parent() const { return m_parent; }
    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);

private:
    QString m_caption;
    int m_shortCut = 0;
    bool m_checked = false, m_enabled = true;
    QList<TMenuItem*> m_items; // owned by the menu's owner, listed here
    TMenuItem* m_parent = nullptr;
};

class TMenu : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TMenuItem* Items READ Items)
public:
    Q_INVOKABLE explicit TMenu(QObject* owner = nullptr);
    TMenuItem* Items() const { return m_items; }

private:
    TMenuItem* m_items; // the root, a child of the menu
};

class TMenuItemsProperty : public TClassProperty {
public:
    static constexpr const char* ClassName = "TMenuItemsProperty";
    using TClassProperty::TClassProperty;
    TPropertyAttributes GetAttributes() const override { return {paDialog}; }
    void Edit() override;
};

class TMenuDesignerForm : public TqzEditorForm {
    Q_OBJECT
public:
    TMenuDesignerForm(TMenu* menu, IPropEditorDesigner* designer);
    ~TMenuDesignerForm() override;

    QPointer<TMenu> Menu;
    IPropEditorDesigner* Designer;
    QTreeWidget* Tree = nullptr;

    TMenuItem* ItemOf(QTreeWidgetItem* node) const;
    void NewMenu();    // beside the selected node, at the top level when none is selected
    void NewSubmenu(); // under the selected node
    void DeleteItem();
    void Change() override;

    // The open designer, or nullptr.
    static TMenuDesignerForm* Current();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void AddNodes(QTreeWidgetItem* parentNode, TMenuItem* item);
    TMenuItem* NewItem(TMenuItem* parent, QTreeWidgetItem* parentNode);
};
