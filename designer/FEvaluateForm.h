#pragma once

// The Evaluate window: an expression with a history of the ones that had a value, and the
// script debugger's answer. Made once by the main window and hidden when closed.

#include <QDialog>

#include <functional>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

class TEvaluateForm : public QDialog {
    Q_OBJECT
public:
    using TEvaluator = std::function<QString(const QString& expression)>;

    explicit TEvaluateForm(QWidget* owner);

    // Binds the window to the debugger of the project shown now.
    void SetEvaluator(TEvaluator evaluator) { m_evaluator = std::move(evaluator); }
    // Shows the window with the expression (when not empty) and centres it on its owner.
    void ShowFor(const QString& expression);
    void Evaluate();

    QComboBox* eExpression;
    QPushButton* btnEvaluate;
    QPlainTextEdit* eResult;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TEvaluator m_evaluator;
};
