/*
 * Shows the properties of the selected objects as a two-column tree and lets the values be edited
 * in place. SetSelection collects an editor for each shared property, keeps it in m_editors and
 * puts its raw address in the row, from where painting, typing and double-clicks fetch it again
 * through EditorOf. Typed text goes from the delegate through SetRowValue to the editor's
 * SetValue, after which all rows are read again, since one change can alter other values. The
 * widget is also the designer given to the editors, so they call back into it to report changes,
 * list component names or select another object. Rows do not own their editors, so the tree has to
 * be cleared before m_editors is.
 */
#include "qzPropInspector.h"

#include "core/qzInteraction.h"
#include "qzEditorForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Both roles are stored on column 0: the editor's address as a quintptr, and whether the
// sub-properties were already fetched. An unset flag reads as false.
constexpr int EditorRole = Qt::UserRole + 1;
constexpr int ExpandedRole = Qt::UserRole + 2;

// Without paSortList the values stay in the order the editor lists them, which may carry meaning.
QStringList ValuesOf(TPropertyEditor& editor) {
    QStringList values;
    editor.GetValues([&](const QString& s) { values << s; });
    if (editor.GetAttributes().Has(paSortList))
        std::sort(values.begin(), values.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
    return values;
}

// The value column: the editor draws the value; typing goes through a line or a list, with
// "..." beside it for dialog editors.
class TValueDelegate : public QStyledItemDelegate {
public:
    // The tree does not take ownership of its delegate, so the inspector is made the parent and
    // frees it.
    TValueDelegate(TqzPropertyInspector* inspector)
        : QStyledItemDelegate(inspector), m_inspector(inspector) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        TPropertyEditor* editor = Editor(index);
        if (!editor || index.column() != 1) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        // The painter is shared with the other cells, so the pen set here has to be undone.
        // Catching the exception inside this pair makes sure restore still runs when a value
        // cannot be read.
        painter->save();
        if (selected)
            painter->fillRect(option.rect, option.palette.highlight());
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : option.palette.color(QPalette::Text));
        try {
            editor->PropDrawValue(*painter, option.rect, selected);
        } catch (const Exception&) {
            // a value that cannot be read shows nothing
        }
        painter->restore();
    }

    // Builds a box whose text field is named "value"; setEditorData and setModelData find it by
    // that name. A read-only property gets no such field, so nothing is written back for it,
    // though it may still have the "..." button. Column 0 is refused here because AddRow's
    // editable flag covers the whole row.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        TPropertyEditor* editor = Editor(index);
        if (!editor || index.column() != 1)
            return nullptr;
        const TPropertyAttributes attrs = editor->GetAttributes();
        auto* box = new QWidget(parent);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (!attrs.Has(paReadOnly)) {
            if (attrs.Has(paValueList)) {
                auto* combo = new QComboBox(box);
                // Editable, so that text outside the list can be typed too; the editor's SetValue
                // decides what to do with it.
                combo->setEditable(true);
                combo->addItems(ValuesOf(*editor));
                combo->setObjectName(QStringLiteral("value"));
                layout->addWidget(combo, 1);
            } else {
                auto* line = new QLineEdit(box);
                line->setMaxLength(editor->GetEditLimit());
                line->setObjectName(QStringLiteral("value"));
                layout->addWidget(line, 1);
            }
        } else {
            layout->addStretch(1);
        }
        if (attrs.Has(paDialog)) {
            auto* dots = new QToolButton(box);
            dots->setText(QStringLiteral("..."));
            QObject::connect(dots, &QToolButton::clicked, m_inspector, [this, editor] {
                editor->Edit();
                m_inspector->RefreshValues();
            });
            layout->addWidget(dots);
        }
        // Without a filled background the value painted in the cell would show through around the
        // controls.
        box->setAutoFillBackground(true);
        return box;
    }

    void setEditorData(QWidget* box, const QModelIndex& index) const override {
        TPropertyEditor* editor = Editor(index);
        const QString text = editor ? editor->GetVisualValue() : QString();
        if (auto* combo = box->findChild<QComboBox*>(QStringLiteral("value")))
            combo->setCurrentText(text);
        else if (auto* line = box->findChild<QLineEdit*>(QStringLiteral("value")))
            line->setText(text);
    }

    void setModelData(QWidget* box, QAbstractItemModel*, const QModelIndex& index) const override {
        QString text;
        if (auto* combo = box->findChild<QComboBox*>(QStringLiteral("value")))
            text = combo->currentText();
        else if (auto* line = box->findChild<QLineEdit*>(QStringLiteral("value")))
            text = line->text();
        else
            return;
        TPropertyEditor* editor = Editor(index);
        // Writes only text that was changed. If two objects hold 10 and 20, the field starts
        // empty; leaving it untouched compares empty with empty, and both keep their values.
        if (editor && text != editor->GetVisualValue())
            m_inspector->SetRowValue(m_inspector->Tree()->itemFromIndex(index), text);
    }

private:
    TPropertyEditor* Editor(const QModelIndex& index) const {
        return m_inspector->EditorOf(m_inspector->Tree()->itemFromIndex(index));
    }
    TqzPropertyInspector* m_inspector;
};

} // namespace

TqzPropertyInspector::TqzPropertyInspector(QWidget* parent) : QWidget(parent) {
    // The registry must be filled before SetSelection looks up editors; repeating the call for
    // each inspector is allowed.
    RegisterStandardPropertyEditors();
    m_tree = new QTreeWidget(this);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_tree->setColumnWidth(0, 140);
    m_tree->setItemDelegate(new TValueDelegate(this)); // names are not edited
    // Double-click is left out of the triggers because it runs the editor's own Edit below.
    m_tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_tree->setAlternatingRowColors(true);
    connect(m_tree, &QTreeWidget::itemExpanded, this, &TqzPropertyInspector::Expand);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row, int) {
        if (TPropertyEditor* editor = EditorOf(row)) {
            try {
                editor->Edit();
            } catch (const Exception& e) {
                ShowError(e.Message());
            }
            // Also done after a failure, since Edit may have changed some values before it threw.
            RefreshValues();
        }
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
}

TqzPropertyInspector::~TqzPropertyInspector() {
    // the tree's rows point at the editors: clear them first
    m_tree->clear();
    for (const auto& form : m_editorForms)
        delete form.data();
}

// Replaces all rows and frees all previous editors, so it must not run while one of those editors
// is still executing; SelectObject defers its call for that reason. The rows go first because they
// hold the editors' addresses.
void TqzPropertyInspector::SetSelection(const QList<QObject*>& selection) {
    m_tree->clear();
    m_editors.clear();
    m_selection.clear();
    for (QObject* o : selection)
        m_selection << o;
    EnumSelectionProperties(
        selection, tkProperties, this,
        [this](std::unique_ptr<TPropertyEditor> editor) { AddRow(nullptr, std::move(editor)); });
    // the editors come back in the order of the first object's sorted candidates
}

// Entries that have become null are skipped, so the result can be shorter than the list that was
// set.
QList<QObject*> TqzPropertyInspector::Selection() const {
    QList<QObject*> list;
    for (const auto& o : m_selection)
        if (o)
            list << o.data();
    return list;
}

void TqzPropertyInspector::AddRow(QTreeWidgetItem* parent,
                                  std::unique_ptr<TPropertyEditor> editor) {
    auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    row->setText(0, editor->GetName());
    // The address stays valid after the move into m_editors, because moving a unique_ptr does not
    // move the object it points to.
    row->setData(0, EditorRole, QVariant::fromValue(quintptr(editor.get())));
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    // The children are created only on first expansion, so the arrow must be forced; a childless
    // row would otherwise offer nothing to open.
    if (editor->GetAttributes().Has(paSubProperties))
        row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    m_editors.push_back(std::move(editor));
    RefreshRow(row);
}

TPropertyEditor* TqzPropertyInspector::EditorOf(QTreeWidgetItem* row) const {
    return row ? reinterpret_cast<TPropertyEditor*>(row->data(0, EditorRole).value<quintptr>())
               : nullptr;
}

// Fetches the sub-properties once. The flag keeps reopening a row from adding its children again,
// and makes the second call harmless when Row calls this and then setExpanded triggers it through
// the signal.
void TqzPropertyInspector::Expand(QTreeWidgetItem* row) {
    if (row->data(0, ExpandedRole).toBool())
        return;
    row->setData(0, ExpandedRole, true);
    if (TPropertyEditor* editor = EditorOf(row))
        editor->GetProperties(
            [this, row](std::unique_ptr<TPropertyEditor> sub) { AddRow(row, std::move(sub)); });
    if (row->childCount() == 0)
        row->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// Finds a row by a dotted path, ignoring case, and opens the parents on the way. "Font.Size" first
// matches "Font" at the top level, then expands it and looks for "Size" among its children.
// Returns null as soon as one part is not found.
QTreeWidgetItem* TqzPropertyInspector::Row(const QString& path) {
    QTreeWidgetItem* parent = nullptr;
    QTreeWidgetItem* found = nullptr;
    for (const QString& part : path.split(QLatin1Char('.'))) {
        if (parent) {
            Expand(parent);
            parent->setExpanded(true);
        }
        found = nullptr;
        const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem* r = parent ? parent->child(i) : m_tree->topLevelItem(i);
            if (r->text(0).compare(part, Qt::CaseInsensitive) == 0)
                found = r;
        }
        if (!found)
            return nullptr;
        parent = found;
    }
    return found;
}

// Returns false when the row has no editor or the editor rejects the text with an Exception. The
// refresh after a rejection brings back the value the objects really hold.
bool TqzPropertyInspector::SetRowValue(QTreeWidgetItem* row, const QString& text) {
    TPropertyEditor* editor = EditorOf(row);
    if (!editor)
        return false;
    try {
        editor->SetValue(text);
    } catch (const Exception& e) {
        ShowError(e.Message());
        RefreshValues();
        return false;
    }
    RefreshValues();
    return true;
}

// A value that cannot be read leaves the cell text empty, just as differing values do.
void TqzPropertyInspector::RefreshRow(QTreeWidgetItem* row) {
    TPropertyEditor* editor = EditorOf(row);
    if (!editor)
        return;
    QString text;
    try {
        text = editor->GetVisualValue();
    } catch (const Exception&) {
    }
    row->setText(1, text);
}

// Walks the tree with an explicit stack, so nested and collapsed rows are refreshed as well.
void TqzPropertyInspector::RefreshValues() {
    QList<QTreeWidgetItem*> stack;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        stack << m_tree->topLevelItem(i);
    while (!stack.isEmpty()) {
        QTreeWidgetItem* row = stack.takeLast();
        RefreshRow(row);
        for (int i = 0; i < row->childCount(); ++i)
            stack << row->child(i);
    }
    // The delegate draws from the editor rather than from the row's text, so a repaint is
    // requested even where no text changed.
    m_tree->viewport()->update();
}

// Rows are refreshed before Modified is emitted, so its listeners find the inspector up to date.
// The cast yields null for an empty entry or another kind of form, and those are passed over.
void TqzPropertyInspector::NotifyModified() {
    RefreshValues();
    for (const auto& form : m_editorForms)
        if (auto* editorForm = dynamic_cast<TqzEditorForm*>(form.data()))
            editorForm->Change();
    emit Modified();
}

void TqzPropertyInspector::SelectObject(QObject* object) {
    // Later: the editor that asks may be one of the rows this replaces.
    QPointer<QObject> target(object);
    // The queued call runs from the event loop, once the asking editor has returned. If the object
    // is destroyed in the meantime, the selection stays as it is.
    QMetaObject::invokeMethod(
        this,
        [this, target] {
            if (target)
                SetSelection({target.data()});
        },
        Qt::QueuedConnection);
}

// Searches all levels below the root but does not offer the root itself. A null classType admits
// every named object; otherwise the class itself and its descendants qualify.
void TqzPropertyInspector::ListComponentNames(const QMetaObject* classType,
                                              const TGetStrProc& proc) {
    if (!m_root)
        return;
    for (QObject* child : m_root->findChildren<QObject*>()) {
        if (child->objectName().isEmpty())
            continue;
        if (!classType || child->metaObject()->inherits(classType))
            proc(child->objectName());
    }
}

QString TqzPropertyInspector::ComponentName(QObject* component) {
    return component ? component->objectName() : QString();
}

QObject* TqzPropertyInspector::ComponentByName(const QString& name) {
    // An empty name must be refused, or it would match the first unnamed child.
    if (!m_root || name.isEmpty())
        return nullptr;
    for (QObject* child : m_root->findChildren<QObject*>())
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

// Takes the lowest free number, ignoring case: with "Label1" and "label2" present, "Label" gives
// "Label3"; with only "Label2" it gives "Label1". Without a root nothing is found, so the result
// ends in 1.
QString TqzPropertyInspector::UniqueName(const QString& baseName) {
    for (int n = 1;; ++n) {
        const QString name = baseName + QString::number(n);
        if (!ComponentByName(name))
            return name;
    }
}
