/*
 * Runs an expression through a callback and shows the text it gives back. The button, and Enter in
 * the edit line by way of eventFilter, both lead to Evaluate, which reads the combo box, calls
 * m_evaluator and fills eResult. Expressions that got an answer are kept in the combo box, newest
 * first. Escape hides the window, so its history is still there when ShowFor is called again.
 */
#include "FEvaluateForm.h"

#include "core/qzTranslate.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TEvaluateForm::TEvaluateForm(QWidget* owner) : QDialog(owner, Qt::Tool) {
    setObjectName(QStringLiteral("EvaluateForm"));
    setWindowTitle(QStringLiteral("Evaluate"));
    setMinimumSize(422, 300);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Expression:"), this));
    auto* row = new QHBoxLayout();
    eExpression = new QComboBox(this);
    eExpression->setObjectName(QStringLiteral("eExpression"));
    eExpression->setEditable(true);
    eExpression->setInsertPolicy(QComboBox::NoInsert);
    eExpression->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The combo box's inner line edit gets the key presses, so the filter sits on it and not on
    // the box.
    eExpression->lineEdit()->installEventFilter(this);
    row->addWidget(eExpression);
    btnEvaluate = new QPushButton(QStringLiteral("E&valuate"), this);
    btnEvaluate->setObjectName(QStringLiteral("btnEvaluate"));
    btnEvaluate->setAutoDefault(false);
    row->addWidget(btnEvaluate);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("Result:"), this));
    eResult = new QPlainTextEdit(this);
    eResult->setObjectName(QStringLiteral("eResult"));
    eResult->setReadOnly(true);
    layout->addWidget(eResult);
    connect(btnEvaluate, &QPushButton::clicked, this, &TEvaluateForm::Evaluate);
    TranslateForm(this);
}

void TEvaluateForm::ShowFor(const QString& expression) {
    if (!expression.isEmpty())
        eExpression->setEditText(expression);
    // With the owner at 100,100 sized 900 by 700 and this window 422 by 300, the corner lands at
    // 549 - 210 = 339 and 449 - 149 = 300.
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    show();
    raise();
    activateWindow();
    eExpression->setFocus();
}

void TEvaluateForm::Evaluate() {
    const QString expression = eExpression->currentText();
    const QString unknown = QStringLiteral("Unknown Identifier");
    // With no evaluator bound the answer is the same text as for an unknown name, so the history
    // stays untouched.
    const QString result = m_evaluator ? m_evaluator(expression) : unknown;
    eResult->setPlainText(result);
    if (result == unknown)
        return;
    // The expression moves to the top of the history, once.
    const int at = eExpression->findText(expression, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (at >= 0)
        eExpression->removeItem(at);
    eExpression->insertItem(0, expression);
    eExpression->setCurrentIndex(0);
    eExpression->lineEdit()->selectAll();
}

bool TEvaluateForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == eExpression->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Evaluate();
            return true;
        }
        if (key == Qt::Key_Escape) {
            hide();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
