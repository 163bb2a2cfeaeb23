#pragma once

// The expression builder: picks a property reference of an action, a variable name, or
// builds an expression from the function library and tests it against the project's
// current variable values.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFlowProject;
class TqzExprEnvironment;

// Bits of the pages shown.
enum : int { spProperty = 1, spVariable = 2, spFunctions = 4 };

class TSelectForm : public QDialog {
    Q_OBJECT
public:
    TSelectForm(TFlowProject* project, TqzExprEnvironment* environment, int pages,
                QWidget* parent = nullptr);

    // Fills the three trees (done again each time the form is shown).
    void FillPages();
    // What OK hands back: the kind (0 property, 1 variable, 2 expression) and the text.
    int ResultKind() const;
    QString ResultText() const;

    // Handlers.
    void btnTestClick();
    void btnVariableClick();
    void btnDataFieldClick();
    void FunctionsTreeChange();
    void FunctionsTreeDblClick(QTreeWidgetItem* item);
    void UpdateOk();

    // The signature of a function ("name(params)").
    static QString FunctionSignature(TqzExprEnvironment* environment, const QString& name);
    // "[Group1.Copy1.FileName]" for a property node.
    static QString PropertyReference(const QTreeWidgetItem* item);

    QTabWidget* PageControl1 = nullptr;
    QWidget* tbProperty = nullptr;
    QWidget* tbVariable = nullptr;
    QWidget* tbFunctions = nullptr;
    QTreeWidget* PropertyTree = nullptr;
    QTreeWidget* VariablesTree = nullptr;
    QTreeWidget* FunctionsTree = nullptr;
    QLabel* lblFuncDesc = nullptr;
    QLineEdit* eExpression = nullptr;
    QPushButton* btnVariable = nullptr;
    QPushButton* btnDataField = nullptr;
    QPushButton* btnTest = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* ActiveTree() const;
    void InsertIntoExpression(const QString& text);

    TFlowProject* m_project;
    TqzExprEnvironment* m_environment;
    int m_pages;
};

// Shows the builder with the pages of the bit set. With exactly the functions page the
// expression line starts with text. True on OK, with kind and text set; text is empty on
// Cancel.
bool SelectExpression(int pages, QString& text, int& kind, TFlowProject* project,
                      TqzExprEnvironment* environment, QWidget* parent = nullptr);
