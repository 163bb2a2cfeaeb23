/*
 * Builds widgets that several editors put into their own forms: a heading label, a tab page with a
 * grid and a button, and a refilled printer list. What is created gets a Qt parent, so the caller
 * frees nothing.
 */
#include "DataEditorParts.h"

#include "actions/data/forms/NameValueGrid.h"
#include "core/qzTranslate.h"
#include "platform/labels/LabelJob.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

QLabel* BoldHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(TranslateText(text), parent);
    label->setObjectName(QStringLiteral("lHeading"));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

TVariablesPage AddVariablesPage(QTabWidget* pages, QWidget* after, const QString& nameTitle,
                                const QString& buttonCaption) {
    TVariablesPage p;
    p.Page = new QWidget(pages);
    p.Page->setObjectName(QStringLiteral("tbVariables"));
    auto* layout = new QVBoxLayout(p.Page);
    p.Grid = new TNameValueGrid(nameTitle, QStringLiteral("Orvane Flow variable"), p.Page);
    p.Grid->setObjectName(QStringLiteral("eVariables"));
    layout->addWidget(p.Grid, 1);
    p.LoadButton = new QPushButton(TranslateText(buttonCaption), p.Page);
    p.LoadButton->setObjectName(QStringLiteral("btnLoadVariables"));
    // Without this, Enter in a dialog could press this button instead of the default one.
    p.LoadButton->setAutoDefault(false);
    layout->addWidget(p.LoadButton, 0, Qt::AlignLeft);
    // When after is not a tab of pages, indexOf gives -1 and the page goes to index 0, the front.
    pages->insertTab(pages->indexOf(after) + 1, p.Page, TranslateText(QStringLiteral("Variables")));
    return p;
}

void FillPrinterList(QComboBox* combo) {
    // Read before clear(), which empties the text too.
    const QString current = combo->currentText();
    combo->clear();
    combo->addItems(InstalledLabelPrinters());
    combo->setCurrentText(current);
}
