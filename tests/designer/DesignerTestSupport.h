#pragma once

// What the designer's tests share: a window over a project built in the test, project texts,
// and ways to answer the window's dialogs.

#include "../flow/forms/FormsTestSupport.h"
#include "designer/ActionTreeModel.h"
#include "designer/FMain.h"
#include "flow/FlowProject.h"
#include "stream/qzClassRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTreeView>

#include <memory>

inline QString DesignerDir(const QString& name) {
    return NewTestFolder(QStringLiteral("designer-") + name);
}

inline QByteArray ReadBytes(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteBytes(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// An action of a registered class, named and enabled.
inline TFlowAction* MakeAction(const char* className, const QString& name) {
    auto* action =
        qobject_cast<TFlowAction*>(CreateComponent(QString::fromLatin1(className), nullptr));
    action->SetDisplayName(name);
    action->SetEnabled(true);
    return action;
}

// The names of a parent's children in order, with a container's children in brackets.
inline QString Outline(const TFlowObject* parent) {
    QStringList parts;
    for (const TFlowAction* a : parent->GetActionList()) {
        QString part = a->DisplayName();
        if (a->IsContainer())
            part += QLatin1Char('[') + Outline(a) + QLatin1Char(']');
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

// The same read from the view's model, so that tree and project can be compared.
inline QString ModelOutline(const TActionTreeModel* model, const QModelIndex& parent = {}) {
    QStringList parts;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, TActionTreeModel::colName, parent);
        QString part = i.data().toString();
        const TFlowAction* a = model->ActionAt(i);
        if (a->IsContainer())
            part += QLatin1Char('[') + ModelOutline(model, i.siblingAtColumn(0)) + QLatin1Char(']');
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

// Cancels the next file dialog, or chooses a file in it.
inline void WhenFileDialogOpens(const QString& choose) {
    WhenModalOpens([choose](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        if (choose.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(choose);
            static_cast<QDialog*>(dialog)->accept();
        }
    });
}

class DesignerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override {
        Form = std::make_unique<Designer::TMainForm>();
        Form->resize(900, 700);
        Form->show();
    }
    void TearDown() override {
        if (Form && Form->Project())
            Form->Project()->SetModified(false);
        Form.reset();
    }
    TFlowProject* Project() const { return Form->Project(); }
    TActionTreeModel* Model() const { return Form->Model(); }
    void Select(TFlowAction* action) { Form->SelectAction(action); }
    void SelectNone() { Form->TreeActions->selectionModel()->clear(); }
    TFlowAction* Add(const char* className, const QString& name, TFlowAction* after = nullptr) {
        if (after)
            Select(after);
        else
            SelectNone();
        TFlowAction* action = MakeAction(className, name);
        Form->AddNewAction(action, false);
        return action;
    }

    TInteractionScope Boxes;
    std::unique_ptr<Designer::TMainForm> Form;
};
