#pragma once

// What the flow-control and variable actions share: their texts, their log lines and the
// layout of their descriptions.

#include "core/Variant.h"
#include "flow/FlowAction.h"
#include "flow/FlowProject.h"

#include <QStringList>

#include <functional>
#include <initializer_list>

// Translates a text of the system and fills it with its arguments (Format's specifiers: "%s" a
// text, "%d" a whole number).
QString ActionText(const char* text, std::initializer_list<Variant> args = {});

// The project's abort request as a question the layers below the engine can ask (the network
// clients' waits); without a project it never says stop.
std::function<bool()> AbortRequestOf(const TFlowProject* project);

// The base description, and after a blank line the action's own lines.
QString DescriptionWith(const TFlowAction* action, const QStringList& lines);

// A line of the run log with the action as source and type "action executed".
void LogExecuted(TFlowAction* action, const QString& text);

// The variable the action names; fails with the project's message when it is missing.
TFlowVariable* ActionVariable(const TFlowAction* action, const QString& name);
