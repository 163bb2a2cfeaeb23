/*
 * Makes projects, actions and variables usable from the script language and runs a project's
 * script. Setup has two stages on one engine: RegisterFlowScriptTypes declares enumerations,
 * classes and signatures, then RegisterFlowScriptRuntime binds C++ code to the declared names.
 * TFlowProjectScript does both in its constructor, after which a script is compiled and then run
 * as a whole or by single functions. The script reaches its project through the variable
 * ActiveProject, which is set anew before each run. Elsewhere in the program the script is reached
 * through the factory that InstallProjectScriptEngine sets and through CallProjectScriptFunction.
 */
#include "FlowScript.h"

#include "flow/FlowAction.h"
#include "flow/FlowRegistry.h"
#include "platform/script/ScriptNodes.h"

#include <QMetaEnum>
#include <QMetaObject>
#include <QMetaProperty>

namespace {

// This cast and the two below give null when Self is of another class. The bindings use the result
// unchecked, so each may be bound only to the script class that matches its cast.
TFlowAction* Action(const TScriptCall& c) {
    return qobject_cast<TFlowAction*>(c.Self());
}
TFlowProject* Project(const TScriptCall& c) {
    return qobject_cast<TFlowProject*>(c.Self());
}
TFlowVariable* FlowVariable(const TScriptCall& c) {
    return qobject_cast<TFlowVariable*>(c.Self());
}

// Both parts go in with one arg call, so a "%2" inside the exception's message is left as it is.
// "Overflow" raised in Calc gives "Error Overflow in script function Calc."
QString ScriptFunctionError(const Exception& e, const QString& name) {
    return QStringLiteral("Error %1 in script function %2.").arg(e.Message(), name);
}

} // namespace

// Declares names and signatures only. A signature may name a class that is added later, as
// GetProject of TFlowAction does with TFlowProject.
void RegisterFlowScriptTypes(TScriptEngine& engine) {
    engine.AddEnum(QStringLiteral("TMsgBoxButtons"),
                   {QStringLiteral("mbbOK"), QStringLiteral("mbbOKCancel"),
                    QStringLiteral("mbbYesNo"), QStringLiteral("mbbYesNoCancel")});
    // The order matters: AddMessage casts the number that the script passes straight to
    // TMessageType, so the names must stand in the order of the C++ enumeration.
    engine.AddEnum(QStringLiteral("TMessageType"),
                   {QStringLiteral("mtOk"), QStringLiteral("mtError"), QStringLiteral("mtInfo"),
                    QStringLiteral("mtActionExecuted"), QStringLiteral("mtActionError")});

    TScriptClass* var =
        engine.AddClass(QStringLiteral("TFlowVariable"), QStringLiteral("TComponent"),
                        &TFlowVariable::staticMetaObject);
    // Of these properties only Value gets hand-written accessors in RegisterFlowScriptRuntime.
    var->AddProperty(QStringLiteral("property VariableName: String"));
    var->AddProperty(QStringLiteral("property Persistent: Boolean"));
    var->AddProperty(QStringLiteral("property Prompt: Boolean"));
    var->AddProperty(QStringLiteral("property DefaultValue: Variant"));
    var->AddProperty(QStringLiteral("property Value: Variant"));

    TScriptClass* action =
        engine.AddClass(QStringLiteral("TFlowAction"), QStringLiteral("TComponent"),
                        &TFlowAction::staticMetaObject);
    // Scripts may switch an action on or off and change how its failure counts; the other
    // properties are declared for reading only.
    action->AddProperty(QStringLiteral("property Enabled: Boolean read write"));
    action->AddProperty(QStringLiteral("property DisplayName: String read"));
    action->AddProperty(QStringLiteral("property Description: String read"));
    action->AddProperty(QStringLiteral("property ExecuteCondition: String read"));
    action->AddProperty(QStringLiteral("property IgnoreFailure: Boolean read write"));
    action->AddProperty(QStringLiteral("property ExecuteResultVariable: String read"));
    // Each method declared here needs a BindMethod under the same name in
    // RegisterFlowScriptRuntime, and the same goes for the project's methods below.
    action->AddMethod(QStringLiteral("function ActionsCount: Integer"));
    action->AddMethod(QStringLiteral("function ActionByIndex(const Index: Integer): TFlowAction"));
    action->AddMethod(QStringLiteral("function GetProject: TFlowProject"));
    action->AddMethod(QStringLiteral("function ParentAction: TFlowAction"));
    action->AddMethod(QStringLiteral("function NextAction: TFlowAction"));
    action->AddMethod(QStringLiteral("function PreviousAction: TFlowAction"));

    TScriptClass* project =
        engine.AddClass(QStringLiteral("TFlowProject"), QStringLiteral("TComponent"),
                        &TFlowProject::staticMetaObject);
    project->AddMethod(QStringLiteral("function ActionsCount: Integer"));
    project->AddMethod(QStringLiteral("function ActionByName(const Name: String): TFlowAction"));
    project->AddMethod(QStringLiteral("function ActionByIndex(const Index: Integer): TFlowAction"));
    project->AddMethod(
        QStringLiteral("function VariableByName(const Name: String): TFlowVariable"));
    project->AddMethod(QStringLiteral("function FindVariable(const Name: String): TFlowVariable"));
    project->AddMethod(QStringLiteral("function CalcExpression(const Expr: String): Variant"));
    project->AddMethod(
        QStringLiteral("procedure AddMessage(MsgType: TMessageType; const msg: String)"));
    project->AddMethod(QStringLiteral("procedure RaiseException(const msg: String)"));

    // Each action class under its own name, in the registry's caption order.
    for (int k = 0; k < ActionRegistry().Count(); ++k)
        DeclareActionScriptClass(engine, ActionRegistry().Entry(k)->ActionClass);
}

// Adds one action class under its C++ class name, with the properties listed in its
// "ScriptProperties" class info. TFlowAction must be declared already. So should any action class
// that this one derives from, since only classes known by now can be found as its parent.
void DeclareActionScriptClass(TScriptEngine& engine, const QMetaObject* meta) {
    QString parent = QStringLiteral("TFlowAction");
    // Climbs the C++ base classes to the nearest one the engine knows. A name alone is not enough:
    // the script class must also stand for the same meta-object. An undeclared base in between is
    // skipped, and its own ScriptProperties are then not picked up.
    for (const QMetaObject* m = meta->superClass(); m; m = m->superClass())
        if (TScriptClass* c = engine.FindClass(QString::fromLatin1(m->className()));
            c && c->MetaObject() == m) {
            parent = c->Name();
            break;
        }
    TScriptClass* cls = engine.AddClass(QString::fromLatin1(meta->className()), parent, meta);
    // indexOfClassInfo also finds entries of base classes, whose indexes lie below
    // classInfoOffset, and gives -1 when there are none. One comparison covers both: with one
    // inherited entry the offset is 1, so a hit at 0 is the base's and a hit at 1 is this class's
    // own. Inherited properties are not declared a second time.
    const int info = meta->indexOfClassInfo("ScriptProperties");
    if (info < meta->classInfoOffset())
        return; // none of its own
    const QString text = QString::fromUtf8(meta->classInfo(info).value());
    // The text "Left, Top: Integer read; Kind: TKind" becomes three declarations: "property Left:
    // Integer read", "property Top: Integer read" and "property Kind: TKind".
    for (const QString& group : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Groups without a colon are passed over, such as the blank left by a space after the last
        // semicolon, which SkipEmptyParts does not drop.
        const qsizetype colon = group.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        // Keeps the type together with any read or write words behind it, since all of it goes
        // into the declaration; the type name is the part up to the first blank.
        const QString rest = group.mid(colon + 1).trimmed();
        const QString typeName = rest.section(QLatin1Char(' '), 0, 0);
        for (QString name : group.left(colon).split(QLatin1Char(','))) {
            name = name.trimmed();
            // An enumeration a property uses is declared with its value names.
            if (!engine.FindType(typeName)) {
                // The lookup needs the exact C++ spelling of the property. When it is missing or
                // is no enumeration, nothing is declared here and the type name goes to
                // AddProperty as it stands.
                const int p = meta->indexOfProperty(name.toLatin1().constData());
                if (p >= 0 && meta->property(p).isEnumType()) {
                    const QMetaEnum e = meta->property(p).enumerator();
                    QStringList keys;
                    // Only the names are handed on, not the numbers behind them, so a key's
                    // position is all that can stand for its value.
                    for (int v = 0; v < e.keyCount(); ++v)
                        keys << QString::fromLatin1(e.key(v));
                    // The action's own value names win over a run-time library constant of
                    // the same name (fmCreate of the file streams), as the system declares them.
                    for (const QString& key : keys) {
                        // The table is searched by lower-case name because case does not count in
                        // the script language. Only a constant gives way; a symbol of another kind
                        // stays. The removal has to come before AddEnum brings in the new names.
                        const TSymbol* taken = engine.GlobalDecls().Find(key.toLower());
                        if (taken && taken->kind == TSymKind::Const)
                            engine.GlobalDecls().symbols.remove(key.toLower());
                    }
                    engine.AddEnum(typeName, keys);
                }
            }
            cls->AddProperty(QStringLiteral("property %1: %2").arg(name, rest));
        }
    }
}

// Must run after RegisterFlowScriptTypes on the same engine, because the classes found here are
// used without a check.
void RegisterFlowScriptRuntime(TScriptEngine& engine) {
    // Value reads the getter of system variables and writes the current value.
    TScriptClass* var = engine.FindClass(QStringLiteral("TFlowVariable"));
    // The first function reads the property and the second writes it; for a write, the new value
    // arrives as argument 0.
    var->BindProperty(
        QStringLiteral("Value"), [](TScriptCall& c) { c.Result(FlowVariable(c)->GetValue()); },
        [](TScriptCall& c) { FlowVariable(c)->SetValue(c.Var(0)); });

    TScriptClass* action = engine.FindClass(QStringLiteral("TFlowAction"));
    action->BindMethod(QStringLiteral("ActionsCount"),
                       [](TScriptCall& c) { c.Result(qint64(Action(c)->ActionsCount())); });
    // Objects are handed to the script as QObject pointers, the form from which Action, Project
    // and FlowVariable cast them back. The index is passed on unchecked, so what happens outside
    // the range is up to ActionByIndex.
    action->BindMethod(QStringLiteral("ActionByIndex"), [](TScriptCall& c) {
        c.Result(static_cast<QObject*>(Action(c)->ActionByIndex(int(c.Int(0)))));
    });
    action->BindMethod(QStringLiteral("GetProject"), [](TScriptCall& c) {
        c.Result(static_cast<QObject*>(Action(c)->GetProject()));
    });
    action->BindMethod(QStringLiteral("ParentAction"), [](TScriptCall& c) {
        c.Result(static_cast<QObject*>(Action(c)->ParentAction()));
    });
    action->BindMethod(QStringLiteral("NextAction"), [](TScriptCall& c) {
        c.Result(static_cast<QObject*>(Action(c)->NextAction()));
    });
    action->BindMethod(QStringLiteral("PreviousAction"), [](TScriptCall& c) {
        c.Result(static_cast<QObject*>(Action(c)->PreviousAction()));
    });

    TScriptClass* project = engine.FindClass(QStringLiteral("TFlowProject"));
    project->BindMethod(QStringLiteral("ActionsCount"),
                        [](TScriptCall& c) { c.Result(qint64(Project(c)->ActionsCount())); });
    project->BindMethod(QStringLiteral("ActionByName"), [](TScriptCall& c) {
        c.Result(static_cast<QObject*>(Project(c)->ActionByName(c.Str(0))));
    });
    project->BindMethod(QStringLiteral("ActionByIndex"), [](TScriptCall& c) {
        c.Result(static_cast<QObject*>(Project(c)->ActionByIndex(int(c.Int(0)))));
    });
    project->BindMethod(QStringLiteral("VariableByName"), [](TScriptCall& c) {
        c.Result(static_cast<QObject*>(Project(c)->VariableByName(c.Str(0))));
    });
    project->BindMethod(QStringLiteral("FindVariable"), [](TScriptCall& c) {
        c.Result(static_cast<QObject*>(Project(c)->FindVariable(c.Str(0))));
    });
    project->BindMethod(QStringLiteral("CalcExpression"),
                        [](TScriptCall& c) { c.Result(Project(c)->CalcExpression(c.Str(0))); });
    // The message type arrives as a plain number and is cast without a range check; see the order
    // of TMessageType above.
    project->BindMethod(QStringLiteral("AddMessage"), [](TScriptCall& c) {
        Project(c)->AddMessage(TMessageType(c.Int(0)), c.Str(1));
    });
    project->BindMethod(QStringLiteral("RaiseException"),
                        [](TScriptCall& c) { Project(c)->RaiseException(c.Str(0)); });
    // Action classes need no run-time work of their own: their properties are bound to
    // their Q_PROPERTYs by name.
}

// --- The project's script object ---------------------------------------------------------------

TFlowProjectScript::TFlowProjectScript(TFlowProject* project)
    : m_project(project), m_engine(std::make_unique<TScriptEngine>()) {
    // The order is fixed: the bindings need the declared classes, and ActiveProject needs the type
    // TFlowProject. The variable is only declared here, so that scripts can compile against it; it
    // gets its value when a run starts.
    RegisterFlowScriptTypes(*m_engine);
    RegisterFlowScriptRuntime(*m_engine);
    m_engine->AddVariable(QStringLiteral("ActiveProject"), QStringLiteral("TFlowProject"));
}

TFlowProjectScript::~TFlowProjectScript() = default;

// Replaces the script held so far. The messages are handed over whether or not compiling
// succeeded, and the caller's former list is overwritten.
bool TFlowProjectScript::Compile(const QStringList& lines, QStringList& messages) {
    m_engine->SetScript(lines);
    const bool ok = m_engine->Compile();
    messages = m_engine->MessageTexts();
    return ok;
}

// Runs the main part of the script. An error leaves as a new Exception with the place added:
// "Overflow" in procedure 2 at position 57 becomes "Overflow at 2.57".
void TFlowProjectScript::ExecuteMain() {
    m_engine->SetVariable(QStringLiteral("ActiveProject"), m_project);
    try {
        m_engine->Execute();
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("%1 at %2.%3")
                            .arg(e.Message(), QString::number(m_engine->ErrorProcNo()),
                                 QString::number(m_engine->ErrorPosition())));
    }
}

bool TFlowProjectScript::ProcedureExists(const QString& name) const {
    return m_engine->ProcedureExists(name);
}

// The object argument is ignored and the result dropped. A name that the script lacks is no error,
// as CallFunction then simply returns.
void TFlowProjectScript::CallProcedure(const QString& name, QObject*) {
    CallFunction(name);
}

// Gives an empty Variant when the script has no such routine, which looks the same as a function
// that returned nothing; ask ProcedureExists first where the difference counts.
Variant TFlowProjectScript::CallFunction(const QString& name, const QList<Variant>& args) {
    if (!m_engine->ProcedureExists(name))
        return Variant();
    m_engine->SetVariable(QStringLiteral("ActiveProject"), m_project);
    try {
        return m_engine->CallProcedure(name, args);
    } catch (const EAbort&) {
        // A silent abort has to pass through unchanged. This handler must stay ahead of the
        // general one, which would turn the abort into an ordinary error with a message.
        throw;
    } catch (const Exception& e) {
        throw Exception(ScriptFunctionError(e, name));
    }
}

void InstallProjectScriptEngine() {
    // Each project the factory is called for gets an engine of its own, with all types registered
    // anew, so scripts of different projects share no variables.
    SetProjectScriptFactory(
        [](TFlowProject* project) { return std::make_unique<TFlowProjectScript>(project); });
}

// The project must not be null. The result is an empty Variant in three cases: the project's
// engine is missing or of another class, its script is not compiled, or the script has no routine
// of that name. Errors raised inside the function do reach the caller.
Variant CallProjectScriptFunction(TFlowProject* project, const QString& name,
                                  const QList<Variant>& args) {
    auto* script = dynamic_cast<TFlowProjectScript*>(project->ScriptEngine());
    if (!script || !script->Engine().IsCompiled())
        return Variant();
    return script->CallFunction(name, args);
}
