#pragma once

// An inspector: the properties that a selection of objects shares, one row per property
// editor, values edited in place (a list for value lists, "..." for dialogs, a double click
// for the next value), sub-properties as child rows. It is the designer of its editors: it
// names components by their object names below a root object and shows what they select.

#include "qzPropEditors.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class TqzPropertyInspector : public QWidget, public IPropEditorDesigner {
    Q_OBJECT
public:
    explicit TqzPropertyInspector(QWidget* parent = nullptr);
    ~TqzPropertyInspector() override;

    // The object whose children are the components that references can name.
    void SetRoot(QObject* root) { m_root = root; }
    void SetSelection(const QList<QObject*>& selection);
    QList<QObject*> Selection() const;
    QTreeWidget* Tree() const { return m_tree; }

    // The row of a property by its path ("Font.Size", "Options.eoRequired"); nullptr when
    // not shown. Expands the parents it passes.
    QTreeWidgetItem* Row(const QString& path);
    TPropertyEditor* EditorOf(QTreeWidgetItem* row) const;
    // Sets a row's value as typing it would; false (the error shown) when the editor refused.
    bool SetRowValue(QTreeWidgetItem* row, const QString& text);
    // Updates every row's value text from its editor.
    void RefreshValues();

    // IPropEditorDesigner
    void NotifyModified() override;
    void ListScriptMethods(const QByteArray&, const TGetStrProc&) override {}
    void ShowScriptMethod(const QString&) override {}
    void SelectObject(QObject* object) override;
    void ListComponentNames(const QMetaObject* classType, const TGetStrProc& proc) override;
    void NotifyComponentsChanged() override {}
    void EditorOpened(QWidget* form) override { m_editorForms << form; }
    void EditorClosed() override {}
    void SelectItem(QObject* item) override { SelectObject(item); }
    bool ScriptMethodExists(const QString&) override { return false; }
    void AddScriptMethod(const QString&, const QByteArray&) override {}
    QString ComponentName(QObject* component) override;
    QObject* ComponentByName(const QString& name) override;
    QString UniqueName(const QString& baseName) override;

signals:
    void Modified();

private:
    void AddRow(QTreeWidgetItem* parent, std::unique_ptr<TPropertyEditor> editor);
    void Expand(QTreeWidgetItem* row);
    void RefreshRow(QTreeWidgetItem* row);

    QTreeWidget* m_tree;
    QPointer<QObject> m_root;
    QList<QPointer<QObject>> m_selection;
    std::vector<std::unique_ptr<TPropertyEditor>> m_editors;
    QList<QPointer<QWidget>> m_editorForms;
};
