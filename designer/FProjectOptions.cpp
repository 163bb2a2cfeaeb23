/*
 * Edits four settings of a project in a modal form. The constructor copies them from the project
 * into the widgets, and btnOkClick copies all four back before it accepts; closing by any other
 * way does not reach those setters. The form keeps a plain pointer, so the project must not be
 * null and must outlive the form.
 */
#include "FProjectOptions.h"

#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "ui/qzDialogButtons.h"
#include "ui/qzWindowUtils.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TProjectOptionsForm::TProjectOptionsForm(TFlowProject* project, QWidget* parent)
    : QDialog(parent), m_project(project) {
    setObjectName(QStringLiteral("ProjectOptionsForm"));
    setWindowTitle(QStringLiteral("Project options"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Project parameters"), this);
    heading->setObjectName(QStringLiteral("lblParameters"));
    // font() hands out a read-only reference, so a copy is changed and given back through setFont.
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* nameLabel = new QLabel(QStringLiteral("Display name:"), this);
    nameLabel->setObjectName(QStringLiteral("lblDisplayName"));
    eDisplayName = new QLineEdit(this);
    eDisplayName->setObjectName(QStringLiteral("eDisplayName"));
    nameLabel->setBuddy(eDisplayName);
    layout->addWidget(nameLabel);
    layout->addWidget(eDisplayName);
    cbUseScript = new QCheckBox(QStringLiteral("Use script"), this);
    cbUseScript->setObjectName(QStringLiteral("cbUseScript"));
    cbHistory = new QCheckBox(QStringLiteral("Write history"), this);
    cbHistory->setObjectName(QStringLiteral("cbHistory"));
    cbWriteLog = new QCheckBox(QStringLiteral("Write Log"), this);
    cbWriteLog->setObjectName(QStringLiteral("cbWriteLog"));
    layout->addWidget(cbUseScript);
    layout->addWidget(cbHistory);
    layout->addWidget(cbWriteLog);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    // Must come before the connect below, since btnOk is null until this call sets it.
    AddOkCancelButtons(this, buttons, btnOk, btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &TProjectOptionsForm::btnOkClick);
    // The edit's text is the user's, not ours: it is filled after the form is translated.
    TranslateForm(this);
    FitTitle(this);
    eDisplayName->setText(project->GetDisplayName());
    cbUseScript->setChecked(project->UseScript());
    cbHistory->setChecked(project->History());
    cbWriteLog->setChecked(project->WriteLog());
}

// Stores every value without comparing it to the old one, an empty name included. A true answer
// from EditProjectOptions therefore means that OK was pressed, not that something changed.
void TProjectOptionsForm::btnOkClick() {
    m_project->SetDisplayName(eDisplayName->text());
    m_project->SetUseScript(cbUseScript->isChecked());
    m_project->SetHistory(cbHistory->isChecked());
    m_project->SetWriteLog(cbWriteLog->isChecked());
    accept();
}

// Nothing is left to store here: btnOkClick has already written to the project when exec returns.
bool EditProjectOptions(TFlowProject* project, QWidget* parent) {
    TProjectOptionsForm form(project, parent);
    return form.exec() == QDialog::Accepted;
}
