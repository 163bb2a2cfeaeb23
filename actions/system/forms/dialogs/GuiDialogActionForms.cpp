/*
 * Shows the dialogs of the running actions and returns the user's answer. The input, select and
 * check list calls follow one path: create the form inside InMainThread, set the prompt and the
 * current value, show it modally and copy the answer out on OK. A false return means the user
 * cancelled, and the caller's value is then left as it was. InstallDialogActionForms hands an
 * instance to the engine.
 */
#include "GuiDialogActionForms.h"

#include "FCheckListForm.h"
#include "FInputForm.h"
#include "FSelectForm.h"
#include "RunTimeForms.h"
#include "core/qzInteraction.h"
#include "ui/qzWindowUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <memory>

namespace {

// Every form is shown from the main thread; the actions call in through the project's
// synchronisation, and this keeps a stray call from another thread off the widgets.
template <class Fn> bool InMainThread(Fn fn) {
    // fn writes its answer here by reference, so this relies on RunInMainThread returning after fn
    // has finished. The same holds for the arguments that the callers' lambdas capture by
    // reference.
    bool result = false;
    RunInMainThread([&] { result = fn(); });
    return result;
}

// The label sits in no layout, so it keeps its old size when the text changes. Without adjustSize
// a prompt longer than the placeholder would be cut off.
void SetPrompt(QLabel* label, const QString& prompt) {
    label->setText(prompt);
    label->adjustSize();
}

} // namespace

bool TGuiDialogActionForms::CanShow() const {
    // The cast also gives null when no application object exists yet, so the answer is false then
    // too.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

bool TGuiDialogActionForms::ShowInput(const QString& prompt, QString& value) {
    return InMainThread([&] {
        // Created and destroyed inside the lambda, so the widgets live and die on the main thread.
        auto form = std::make_unique<TInputActionForm>();
        SetPrompt(form->Label1, prompt);
        form->eValue->setText(value);
        if (!ShowRunTimeForm(form.get()))
            return false;
        value = form->eValue->text();
        return true;
    });
}

bool TGuiDialogActionForms::ShowSelect(const QString& prompt, const QStringList& values,
                                       QString& value) {
    return InMainThread([&] {
        auto form = std::make_unique<TSelectActionForm>();
        SetPrompt(form->Label1, prompt);
        form->eValues->addItems(values);
        // Preselects the first entry equal to value ignoring case: with "Red" and "Blue" listed,
        // "RED" gives index 0. No match leaves -1, which clears the first entry that addItems
        // selected by itself.
        int current = -1;
        for (int i = 0; i < values.size() && current < 0; ++i)
            if (values.at(i).compare(value, Qt::CaseInsensitive) == 0)
                current = i;
        form->eValues->setCurrentIndex(current);
        if (!ShowRunTimeForm(form.get()))
            return false;
        // The answer takes the list's spelling, so "RED" comes back as "Red". OK with nothing
        // selected gives an empty value and still counts as success.
        value = form->eValues->currentIndex() >= 0 ? form->eValues->currentText() : QString();
        return true;
    });
}

bool TGuiDialogActionForms::ShowCheckList(const QString& prompt, const QStringList& values,
                                          QString& value) {
    return InMainThread([&] {
        auto form = std::make_unique<TCheckListActionForm>();
        SetPrompt(form->Label1, prompt);
        form->SetValues(values);
        // Must follow SetValues, as it ticks items that are already there.
        form->SetCheckedValues(value);
        if (!ShowRunTimeForm(form.get()))
            return false;
        value = form->GetCheckedValues();
        return true;
    });
}

bool TGuiDialogActionForms::BrowseForFolder(QString& folder) {
    // The caption is the system's own and stays untranslated.
    return ::BrowseForFolder(QStringLiteral("Select folder"), QString(), folder, false);
}

QStringList FileDialogFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Takes the parts in pairs of name and patterns. "Text (*.txt)|*.txt|All files (*.*)|*.*"
    // becomes "Text (*.txt)" and "All files (*)". A last part without a partner is dropped, so an
    // empty filter or one without a bar gives an empty list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts.at(i).trimmed();
        // The name may show its patterns already: the dialog adds the ones it uses.
        const qsizetype open = name.lastIndexOf(QLatin1Char('('));
        // Cuts off just the last bracketed group, so "Docs (old) (*.doc)" keeps "Docs (old)". A
        // name that starts with its only bracket stays whole rather than becoming empty.
        if (open > 0 && name.endsWith(QLatin1Char(')')))
            name = name.left(open).trimmed();
        QStringList patterns;
        // Qt separates patterns with spaces where the stored form uses semicolons: "*.jpg;*.png"
        // ends up as "(*.jpg *.png)".
        for (const QString& p : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
        filters << name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

bool TGuiDialogActionForms::PromptForFile(const QString& filter, bool saveDialog, bool multiSelect,
                                          QString& result) {
    return InMainThread([&] {
        QFileDialog dialog;
        dialog.setObjectName(QStringLiteral("PromptForFileDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setWindowModality(Qt::ApplicationModal);
        const QStringList filters = FileDialogFilters(filter);
        if (!filters.isEmpty())
            dialog.setNameFilters(filters);
        if (saveDialog) {
            // Asks before an existing file is overwritten (the dialog's default).
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            // AnyFile lets the user type the name of a file that doesn't exist yet; the two modes
            // for opening insist on existing files.
            dialog.setFileMode(QFileDialog::AnyFile);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(multiSelect ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
        }
        CenterWindow(&dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        const QStringList files = dialog.selectedFiles();
        if (multiSelect) {
            // Each path is followed by ";", the last one included, so two files give "a;b;". A
            // single selection is returned bare.
            result.clear();
            for (const QString& f : files)
                result += f + QLatin1Char(';');
        } else {
            result = files.constFirst();
        }
        return true;
    });
}

void InstallDialogActionForms() {
    // Ownership passes to the engine side through the unique_ptr.
    SetDialogActionForms(std::make_unique<TGuiDialogActionForms>());
}
