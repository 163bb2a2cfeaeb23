#pragma once

// What each action class declares to the project script: the class itself (derived from the
// script class of its nearest declared ancestor, TFlowAction at the root) and its script
// properties in Pascal form, e.g. "FunctionName: String" or "Count: Integer read". Properties
// are bound to the action's Q_PROPERTY of the same name. Action units declare their classes
// when they register; the script unit reads the list each time it prepares an engine, so the
// flow engine does not depend on the script engine.

#include <QList>
#include <QStringList>

struct QMetaObject;

struct TActionScriptClass {
    const QMetaObject* Meta = nullptr;
    QStringList Properties;
};

// Declares (or declares again, replacing) an action class; the list keeps the order of the
// first declaration.
void DeclareActionScriptClass(const QMetaObject* meta, const QStringList& properties = {});
QList<TActionScriptClass> ActionScriptClasses();
