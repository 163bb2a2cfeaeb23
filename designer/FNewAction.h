#pragma once

// The new-action dialog: every action of the action registry, grouped by category and
// filtered by a search text; the caller adds an action of the chosen kind.

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TRegisteredFlowAction;

class TNewActionForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewActionForm(QWidget* parent = nullptr);

    // The registry entry of the selected row; none for a category row or no selection.
    const TRegisteredFlowAction* SelectedEntry() const;
    static const TRegisteredFlowAction* EntryOf(const QTreeWidgetItem* row);

    // Refills the tree from the registry for the filter text.
    void FillTree();
    // Closes with OK only when an action row is selected.
    void btnOkClick();

    QLineEdit* eFilter = nullptr;
    QTreeWidget* eActions = nullptr;
    QLabel* lblDescription = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a registry entry answers, asked once.
    struct TKind {
        QString Caption;
        QString Category;
        QString Hint;
        int ImageIndex = -1;
        const TRegisteredFlowAction* Entry = nullptr;
    };
    void SelectionChanged();
    void SelectRow(QTreeWidgetItem* row);

    QList<TKind> m_kinds;
};

// Shows the dialog modally; the chosen entry, or none when it was cancelled.
const TRegisteredFlowAction* SelectNewAction(QWidget* parent = nullptr);
