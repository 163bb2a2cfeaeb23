#pragma once

// The table-driven check every action editor test shares: an action as stored, what the
// user types or picks, and the message it refuses with or what it stores.

#include "../flow/forms/FormsTestSupport.h"
#include "flow/FlowRegistry.h"
#include "flow/forms/FActionEditFields.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

using TValues = std::vector<std::pair<const char*, QString>>;

struct TEditorCase {
    const char* Name;
    const char* Class;
    std::vector<std::pair<const char*, QVariant>> Before; // the action as stored
    TValues Inputs;      // typed or picked; a memo takes "\n" between lines
    const char* Message; // nullptr: accepted
    TValues After;       // stored afterwards, as text (a list joined by "|")
};

inline void PrintTo(const TEditorCase& c, std::ostream* os) {
    *os << c.Name;
}

inline void Type(TFieldsEditForm& form, const char* property, const QString& text) {
    TEditField* field = form.Field(property);
    ASSERT_NE(field, nullptr) << property;
    if (auto* edit = qobject_cast<QLineEdit*>(field->Control))
        edit->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(field->Control))
        memo->setPlainText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(field->Control)) {
        if (combo->isEditable())
            combo->setCurrentText(text);
        else
            combo->setCurrentIndex(text.isEmpty() ? -1
                                                  : combo->findText(text, Qt::MatchFixedString));
    } else if (auto* check = qobject_cast<QCheckBox*>(field->Control))
        check->setChecked(text == QLatin1String("True"));
}

// What a field shows: a choice as its index, anything else as its text.
inline QString ShownText(const TEditField& field) {
    if (field.Kind == TFieldKind::Choice)
        return QString::number(static_cast<QComboBox*>(field.Control)->currentIndex());
    return field.Text();
}

// What a field should show for a stored value: a choice its index, a check box True or
// False, a list its lines, a variable list the project's own spelling (nothing for an
// unknown name).
inline QString ExpectedShownText(const TEditField& field, const QVariant& value) {
    switch (field.Kind) {
    case TFieldKind::Choice:
        return QString::number(value.toInt());
    case TFieldKind::Check:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldKind::VariableList: {
        auto* combo = static_cast<QComboBox*>(field.Control);
        const int at = combo->findText(PropertyValueToText(value), Qt::MatchFixedString);
        return at < 0 ? QString() : combo->itemText(at);
    }
    default:
        break;
    }
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral("\r\n"));
    return PropertyValueToText(value);
}

// A stored value as the cases' After texts write it.
inline QString StoredText(const QObject* action, const char* property) {
    const QVariant value = action->property(property);
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char('|'));
    return PropertyValueToText(value);
}

// Opens the editor of a new action of the case's class in a project with the variables
// "Result" and "Total" (and whatever prepare adds before the action), checks that it shows
// the stored values, types the inputs, clicks OK and checks the refusal or what was stored.
inline void CheckEditorCase(const TEditorCase& c,
                            const std::function<void(TFlowProject&)>& prepare = {}) {
    TInteractionScope boxes;
    TFlowProject project;
    project.Variables()->Add()->SetVariableName(QStringLiteral("Result"));
    project.Variables()->Add()->SetVariableName(QStringLiteral("Total"));
    if (prepare)
        prepare(project);
    auto* action =
        static_cast<TFlowAction*>(CreateComponent(QString::fromLatin1(c.Class), nullptr));
    ASSERT_NE(action, nullptr) << c.Class;
    action->SetDisplayName(QStringLiteral("Edited1"));
    project.AddAction(action);
    for (const auto& [name, value] : c.Before)
        ASSERT_TRUE(action->setProperty(name, value)) << name;

    std::unique_ptr<TActionEditForm> editor(CreateActionEditor(action));
    auto* form = dynamic_cast<TFieldsEditForm*>(editor.get());
    ASSERT_NE(form, nullptr) << c.Class;
    form->PrepareEdit();
    form->show();
    for (const auto& [name, value] : c.Before) {
        const TEditField* field = form->Field(name);
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(ShownText(*field), ExpectedShownText(*field, value)) << name;
    }
    for (const auto& [name, text] : c.Inputs)
        Type(*form, name, text);
    form->btnOk->click();
    if (c.Message) {
        EXPECT_EQ(boxes->Messages,
                  QStringList{QStringLiteral("Error: ") + QString::fromUtf8(c.Message)});
        EXPECT_TRUE(form->isVisible());
        EXPECT_NE(form->result(), QDialog::Accepted);
    } else {
        EXPECT_TRUE(boxes->Messages.isEmpty()) << boxes->Messages.join('|').toStdString();
        EXPECT_EQ(form->result(), QDialog::Accepted);
    }
    for (const auto& [name, text] : c.After)
        EXPECT_EQ(StoredText(action, name), text) << name;
}
