/*
 * Ties scripts to the host: it keeps a table of types, classes, functions, constants and host
 * variables, compiles script text against it and runs the result. Declarations the host gives as
 * text go through the same compiler. A run goes from SetScript to Compile, then to Execute for the
 * main body or CallProcedure for one routine; EnterRun and LeaveRun count nested runs and reset
 * the run state at the outermost one. Names are stored and looked up in lower case. Objects the
 * script creates are tracked and freed by the next outermost Execute or with the engine. A paused
 * run leaves its frame open to Evaluate.
 */
#include "ScriptEngine.h"

#include "ScriptCompiler.h"
#include "ScriptMagic.h"
#include "ScriptObjects.h"
#include "ScriptOps.h"

#include "core/qzFormat.h"

#include <QThread>

IScriptDebugHooks::~IScriptDebugHooks() = default;

QString TScriptMessage::ToString() const {
    return QStringLiteral("[Error] (%1:%2): %3").arg(line).arg(col).arg(text);
}

// --- Classes -----------------------------------------------------------------------------------

bool TScriptClass::InheritsFrom(const TScriptClass* other) const {
    // The walk starts at this class, so a class counts as inheriting from itself; a null argument
    // matches nothing and gives false.
    for (const TScriptClass* c = this; c; c = c->m_parent)
        if (c == other)
            return true;
    return false;
}

// Declares a method from its text, or replaces the one of that name in this class, ignoring case.
// The text is parsed before the lists change, so a bad declaration leaves the class as it was. A
// replaced routine gives up its place in m_methodList to the new one but stays in m_ownedMethods,
// so pointers already handed out remain valid while the class lives.
TScriptRoutine* TScriptClass::AddMethod(const QString& declaration, TNativeFn fn) {
    auto r = std::make_unique<TScriptRoutine>();
    bool ctor = false;
    r->sig = m_engine->ParseSignature(declaration, &ctor);
    r->isConstructor = ctor;
    r->fn = std::move(fn);
    TScriptRoutine* raw = r.get();
    const QString key = r->sig.name.toLower();
    if (!m_methods.contains(key))
        m_methodList.push_back(raw);
    else
        std::replace(m_methodList.begin(), m_methodList.end(), m_methods.value(key), raw);
    m_methods.insert(key, raw);
    m_ownedMethods.push_back(std::move(r));
    return raw;
}

// Works as AddMethod does, old property objects staying alive included. A parent's property of the
// same name is left alone but hidden, because FindProperty meets this class first.
TScriptProperty* TScriptClass::AddProperty(const QString& declaration, TNativeFn getter,
                                           TNativeFn setter) {
    auto p = std::make_unique<TScriptProperty>(m_engine->ParseProperty(declaration));
    p->getter = std::move(getter);
    p->setter = std::move(setter);
    TScriptProperty* raw = p.get();
    const QString key = p->name.toLower();
    if (!m_properties.contains(key))
        m_propertyList.push_back(raw);
    else
        std::replace(m_propertyList.begin(), m_propertyList.end(), m_properties.value(key), raw);
    m_properties.insert(key, raw);
    m_ownedProperties.push_back(std::move(p));
    return raw;
}

void TScriptClass::SetDefaultProperty(const QString& name) {
    // Keeps just the name; DefaultProperty resolves it at each call, so the property may be
    // declared later or inherited.
    m_defaultProperty = name.toLower();
}

void TScriptClass::BindMethod(const QString& name, TNativeFn fn) {
    // The search climbs to the parents, so binding an inherited method through a child changes the
    // body for the declaring class too.
    TScriptRoutine* m = FindMethod(name.toLower());
    if (!m)
        throw EScriptError(QStringLiteral("Unknown method '%1.%2'").arg(m_name, name));
    m->fn = std::move(fn);
}

// Needs a declared property, here or in a parent, and sets both accessors at once: an empty setter
// replaces one bound before.
void TScriptClass::BindProperty(const QString& name, TNativeFn getter, TNativeFn setter) {
    TScriptProperty* p = FindProperty(name.toLower());
    if (!p)
        throw EScriptError(QStringLiteral("Unknown property '%1.%2'").arg(m_name, name));
    p->getter = std::move(getter);
    p->setter = std::move(setter);
}

// Returns the nearest declaration, so a method of this class hides one of the same name further
// up; null when the whole chain has none.
TScriptRoutine* TScriptClass::FindMethod(const QString& name) const {
    const QString key = name.toLower();
    for (const TScriptClass* c = this; c; c = c->m_parent)
        if (TScriptRoutine* m = c->m_methods.value(key))
            return m;
    return nullptr;
}

TScriptProperty* TScriptClass::FindProperty(const QString& name) const {
    const QString key = name.toLower();
    for (const TScriptClass* c = this; c; c = c->m_parent)
        if (TScriptProperty* p = c->m_properties.value(key))
            return p;
    return nullptr;
}

// The nearest class that names a default decides, but the property itself is looked up from this
// class again. A child that redeclares the property therefore gets its own version without naming
// the default anew. If the name matches no property the result is null, and no higher default is
// tried.
TScriptProperty* TScriptClass::DefaultProperty() const {
    for (const TScriptClass* c = this; c; c = c->m_parent)
        if (!c->m_defaultProperty.isEmpty())
            return FindProperty(c->m_defaultProperty);
    return nullptr;
}

// --- Engine ------------------------------------------------------------------------------------

TScriptEngine::TScriptEngine()
    : m_decls(std::make_unique<TScriptScope>()), m_ctx(std::make_unique<TExecContext>()) {
    m_ctx->engine = this;
    struct TBuiltin {
        const char* name;
        TTypeKind kind;
        int bits;
        bool isSigned;
        TFloatKind fk;
    };
    // Widths are fixed rather than taken from the platform: NativeInt has 64 bits everywhere and
    // LongInt 32. Each target in the alias table and each built-in name fetched with FindType
    // further down must have a row here.
    const TBuiltin builtins[] = {
        {"Int64", TTypeKind::Integer, 64, true, TFloatKind::Double},
        {"Integer", TTypeKind::Integer, 32, true, TFloatKind::Double},
        {"LongInt", TTypeKind::Integer, 32, true, TFloatKind::Double},
        {"Cardinal", TTypeKind::Integer, 32, false, TFloatKind::Double},
        {"LongWord", TTypeKind::Integer, 32, false, TFloatKind::Double},
        {"SmallInt", TTypeKind::Integer, 16, true, TFloatKind::Double},
        {"ShortInt", TTypeKind::Integer, 8, true, TFloatKind::Double},
        {"Word", TTypeKind::Integer, 16, false, TFloatKind::Double},
        {"Byte", TTypeKind::Integer, 8, false, TFloatKind::Double},
        {"UInt64", TTypeKind::Integer, 64, false, TFloatKind::Double},
        {"NativeInt", TTypeKind::Integer, 64, true, TFloatKind::Double},
        {"TColor", TTypeKind::Integer, 32, true, TFloatKind::Double},
        {"Boolean", TTypeKind::Boolean, 8, false, TFloatKind::Double},
        {"Char", TTypeKind::Char, 16, false, TFloatKind::Double},
        {"String", TTypeKind::String, 0, false, TFloatKind::Double},
        {"Double", TTypeKind::Float, 0, false, TFloatKind::Double},
        {"Extended", TTypeKind::Float, 0, false, TFloatKind::Double},
        {"Real", TTypeKind::Float, 0, false, TFloatKind::Double},
        {"Single", TTypeKind::Float, 0, false, TFloatKind::Single},
        {"Currency", TTypeKind::Currency, 64, true, TFloatKind::Double},
        {"TDateTime", TTypeKind::Float, 0, false, TFloatKind::DateTime},
        {"Variant", TTypeKind::Variant, 0, false, TFloatKind::Double},
    };
    for (const TBuiltin& b : builtins) {
        TScriptType* t = NewType();
        t->kind = b.kind;
        t->name = QString::fromLatin1(b.name);
        t->bits = b.bits;
        t->isSigned = b.isSigned;
        t->floatKind = b.fk;
        TSymbol sym;
        sym.kind = TSymKind::Type;
        sym.type = t;
        sym.name = t->name;
        m_decls->symbols.insert(t->name.toLower(), sym);
    }
    const std::pair<const char*, const char*> aliases[] = {
        {"WideChar", "Char"},     {"AnsiChar", "Char"},        {"AnsiString", "String"},
        {"WideString", "String"}, {"UnicodeString", "String"}, {"ShortString", "String"},
        {"TDate", "TDateTime"},   {"TTime", "TDateTime"},      {"OleVariant", "Variant"},
        {"LongBool", "Boolean"},  {"ByteBool", "Boolean"},     {"WordBool", "Boolean"},
        {"Comp", "Int64"},        {"DWord", "Cardinal"},       {"QWord", "UInt64"},
        {"Int8", "ShortInt"},     {"Int16", "SmallInt"},       {"Int32", "Integer"},
        {"UInt8", "Byte"},        {"UInt16", "Word"},          {"UInt32", "Cardinal"},
        {"NativeUInt", "UInt64"}, {"PtrInt", "NativeInt"},     {"PtrUInt", "UInt64"},
        {"SizeInt", "NativeInt"}, {"Float", "Double"},
    };
    // An alias copies the symbol with its type pointer, so DWord and Cardinal are one and the same
    // type, which still calls itself Cardinal. The result of Find is dereferenced unchecked, hence
    // the need to enter the targets first.
    for (const auto& [alias, target] : aliases) {
        TSymbol sym = *m_decls->Find(QString::fromLatin1(target).toLower());
        sym.name = QString::fromLatin1(alias);
        m_decls->symbols.insert(sym.name.toLower(), sym);
    }
    // The types of nil and of a routine without result are not entered in the table here, so a
    // lookup by name does not reach them through this code; BuiltinType hands them out.
    m_nilType = NewType();
    m_nilType->kind = TTypeKind::Nil;
    m_nilType->name = QStringLiteral("Nil");
    m_voidType = NewType();
    m_voidType->kind = TTypeKind::Void;
    m_voidType->name = QStringLiteral("procedure");
    // These pointers spare BuiltinType a lookup by name, and can be filled only once the table
    // above has been entered.
    m_int64Type = FindType(QStringLiteral("Int64"));
    m_boolType = FindType(QStringLiteral("Boolean"));
    m_charType = FindType(QStringLiteral("Char"));
    m_stringType = FindType(QStringLiteral("String"));
    m_doubleType = FindType(QStringLiteral("Double"));
    m_currencyType = FindType(QStringLiteral("Currency"));
    m_variantType = FindType(QStringLiteral("Variant"));
    for (const TMagicName& m : MagicNames) {
        TSymbol sym;
        sym.kind = TSymKind::Magic;
        sym.magic = m.magic;
        sym.name = QString::fromLatin1(m.name);
        m_decls->symbols.insert(sym.name.toLower(), sym);
    }
    // True and False are plain constants holding 1 and 0. One symbol serves for both, since each
    // insert stores a copy.
    TSymbol t;
    t.kind = TSymKind::Const;
    t.type = FindType(QStringLiteral("Boolean"));
    t.value.i = 1;
    m_decls->symbols.insert(QStringLiteral("true"), t);
    t.value.i = 0;
    m_decls->symbols.insert(QStringLiteral("false"), t);

    RegisterStandardClasses();
    RegisterStandardLibrary();
    RegisterUnitLibrary();
    RegisterFormatSettings();
    RegisterRtlLibrary();
}

// The program goes first, then the objects scripts made, then the bound lists. A list already
// deleted with its owner reads as null here, and deleting null does nothing. Deleting a live one
// also ends its connection to the owner, so the owner's later end does not delete it twice.
TScriptEngine::~TScriptEngine() {
    m_program.reset();
    FreeOwnedObjects();
    for (const QPointer<TScriptStringList>& list : std::as_const(m_boundLists))
        delete list.data();
}

// The engine owns the type. Each sits in its own allocation, so the pointer returned stays valid
// as m_types grows.
TScriptType* TScriptEngine::NewType() {
    m_types.push_back(std::make_unique<TScriptType>());
    return m_types.back().get();
}

// Maps a kind to one stock type, the 64-bit one for integers and Double for floats. Kinds that
// need a declaration, such as classes, give null, which callers must expect.
TScriptType* TScriptEngine::BuiltinType(TTypeKind kind) {
    switch (kind) {
    case TTypeKind::Void:
        return m_voidType;
    case TTypeKind::Nil:
        return m_nilType;
    case TTypeKind::Integer:
        return m_int64Type;
    case TTypeKind::Boolean:
        return m_boolType;
    case TTypeKind::Char:
        return m_charType;
    case TTypeKind::String:
        return m_stringType;
    case TTypeKind::Float:
        return m_doubleType;
    case TTypeKind::Currency:
        return m_currencyType;
    case TTypeKind::Variant:
        return m_variantType;
    default:
        return nullptr;
    }
}

// A name that belongs to something other than a type, such as a constant or function, gives null
// just as an unknown one does.
TScriptType* TScriptEngine::FindType(const QString& name) const {
    TSymbol* s = m_decls->Find(name.toLower());
    return s && s->kind == TSymKind::Type ? s->type : nullptr;
}

// May be called again for a known class: the same object comes back, and a parent or meta object
// given this time replaces the old one, while an empty parent name or null meta leaves it. A named
// parent must be registered already. The meta object is what lets ClassOf recognise objects the
// host made.
TScriptClass* TScriptEngine::AddClass(const QString& name, const QString& parentName,
                                      const QMetaObject* meta) {
    TScriptClass* cls = FindClass(name);
    if (!cls) {
        auto c = std::make_unique<TScriptClass>();
        cls = c.get();
        cls->m_engine = this;
        cls->m_name = name;
        m_classes.push_back(std::move(c));
        TScriptType* t = NewType();
        t->kind = TTypeKind::Class;
        t->name = name;
        t->cls = cls;
        TSymbol sym;
        sym.kind = TSymKind::Type;
        sym.type = t;
        sym.name = name;
        m_decls->symbols.insert(name.toLower(), sym);
    }
    if (!parentName.isEmpty()) {
        cls->m_parent = FindClass(parentName);
        if (!cls->m_parent)
            throw EScriptError(QStringLiteral("Unknown class '%1'").arg(parentName));
    }
    if (meta) {
        cls->m_meta = meta;
        m_classByMeta.insert(meta, cls);
    }
    return cls;
}

TScriptClass* TScriptEngine::FindClass(const QString& name) const {
    TScriptType* t = FindType(name);
    return t && t->kind == TTypeKind::Class ? t->cls : nullptr;
}

TScriptClass* TScriptEngine::ClassOf(const QObject* object) const {
    if (!object)
        return nullptr;
    // Objects the script made know the class they were made as (TFileStream, not TStream).
    const QVariant made = object->property("ScriptClassName");
    if (made.isValid())
        if (TScriptClass* c = FindClass(made.toString()))
            return c;
    // Script exception classes can share this one C++ class, so the meta object cannot tell them
    // apart; the name stored in the object can.
    if (auto* e = qobject_cast<const TScriptExceptionObject*>(object))
        if (TScriptClass* c = FindClass(e->ExceptionClass()))
            return c;
    // Climbs the C++ bases to the first one registered, so a host object of an unregistered
    // subclass is seen as its nearest registered base. With none registered it counts as TObject.
    for (const QMetaObject* m = object->metaObject(); m; m = m->superClass())
        if (TScriptClass* c = m_classByMeta.value(m))
            return c;
    return FindClass(QStringLiteral("TObject"));
}

TScriptType* TScriptEngine::AddEnum(const QString& name, const QStringList& members) {
    // Builds a declaration and has it parsed: the name TKind with members kOne and kTwo becomes
    // "TKind = (kOne, kTwo)".
    return AddType(QStringLiteral("%1 = (%2)").arg(name, members.join(QLatin1String(", "))));
}

TScriptType* TScriptEngine::AddType(const QString& declaration) {
    // There is no program to compile into, so the nodes go to the engine's own m_declNodes and
    // outlive this call, as whatever was declared may still point to them.
    TScriptCompiler c(*this, nullptr, &m_declNodes);
    try {
        return c.ParseTypeDeclaration(declaration);
    } catch (const TCompileError& e) {
        // Hosts see one exception type, with the faulty declaration quoted. Both texts go into a
        // single arg call, which fills the markers together, so a "%2" inside the declaration is
        // not mistaken for a marker.
        throw EScriptError(QStringLiteral("Invalid declaration '%1': %2").arg(declaration, e.text));
    }
}

// The variant's own type picks the constant's type, and types without a case become Variant.
// Adding a name again replaces what the table held under it.
void TScriptEngine::AddConstant(const QString& name, const Variant& value) {
    TSymbol sym;
    sym.kind = TSymKind::Const;
    sym.name = name;
    switch (value.Type()) {
    case TVarType::Boolean:
        sym.type = FindType(QStringLiteral("Boolean"));
        break;
    case TVarType::Integer:
        sym.type = FindType(QStringLiteral("Integer"));
        break;
    case TVarType::Int64:
        // A 64-bit variant can hold an unsigned number; taking it as Int64 would turn values above
        // 9223372036854775807 negative.
        sym.type = FindType(value.IsUInt64() ? QStringLiteral("UInt64") : QStringLiteral("Int64"));
        break;
    case TVarType::Double:
        sym.type = FindType(QStringLiteral("Double"));
        break;
    case TVarType::Date:
        sym.type = FindType(QStringLiteral("TDateTime"));
        break;
    case TVarType::Currency:
        sym.type = FindType(QStringLiteral("Currency"));
        break;
    case TVarType::String:
        sym.type = FindType(QStringLiteral("String"));
        break;
    default:
        sym.type = FindType(QStringLiteral("Variant"));
        break;
    }
    VariantToValue(value, sym.value, sym.type);
    m_decls->symbols.insert(name.toLower(), sym);
}

TScriptSignature TScriptEngine::ParseSignature(const QString& text, bool* isConstructor) {
    TScriptCompiler c(*this, nullptr, &m_declNodes);
    try {
        return c.ParseSignature(text, isConstructor);
    } catch (const TCompileError& e) {
        throw EScriptError(QStringLiteral("Invalid declaration '%1': %2").arg(text, e.text));
    }
}

TScriptProperty TScriptEngine::ParseProperty(const QString& text) {
    TScriptCompiler c(*this, nullptr, &m_declNodes);
    try {
        return c.ParseProperty(text);
    } catch (const TCompileError& e) {
        throw EScriptError(QStringLiteral("Invalid declaration '%1': %2").arg(text, e.text));
    }
}

TScriptRoutine* TScriptEngine::AddFunction(const QString& declaration, TNativeFn fn) {
    auto r = std::make_unique<TScriptRoutine>();
    r->sig = ParseSignature(declaration);
    r->fn = std::move(fn);
    TScriptRoutine* raw = r.get();
    TSymbol sym;
    sym.kind = TSymKind::Native;
    sym.name = r->sig.name;
    sym.routine = raw;
    sym.type = r->sig.result;
    const QString key = r->sig.name.toLower();
    // A redeclared function takes the old one's place in m_functionList. The old routine remains
    // in m_functions, so code that already points to it keeps a valid address.
    if (TSymbol* old = m_decls->Find(key); old && old->kind == TSymKind::Native)
        std::replace(m_functionList.begin(), m_functionList.end(), old->routine, raw);
    else
        m_functionList.push_back(raw);
    m_decls->symbols.insert(key, sym);
    m_functions.push_back(std::move(r));
    return raw;
}

// Adds a further version under a name instead of replacing it. If the name is free or is no native
// function, this amounts to a first declaration.
TScriptRoutine* TScriptEngine::AddOverload(const QString& declaration, TNativeFn fn) {
    auto r = std::make_unique<TScriptRoutine>();
    r->sig = ParseSignature(declaration);
    r->fn = std::move(fn);
    TScriptRoutine* raw = r.get();
    TSymbol* old = m_decls->Find(r->sig.name.toLower());
    if (!old || old->kind != TSymKind::Native) {
        m_functions.push_back(std::move(r));
        TSymbol sym;
        sym.kind = TSymKind::Native;
        sym.name = raw->sig.name;
        sym.routine = raw;
        sym.type = raw->sig.result;
        m_functionList.push_back(raw);
        m_decls->symbols.insert(raw->sig.name.toLower(), sym);
        return raw;
    }
    // The overload list stays empty while there is one version. The second declaration first puts
    // the original in, giving two entries; the third just appends, giving three. The symbol's
    // routine stays the original throughout.
    if (old->nativeOverloads.empty())
        old->nativeOverloads.push_back(old->routine);
    old->nativeOverloads.push_back(raw);
    m_functionList.push_back(raw);
    m_functions.push_back(std::move(r));
    return raw;
}

// Replaces the body and keeps the signature. With overloads this reaches the symbol's own routine,
// the version declared first.
void TScriptEngine::BindFunction(const QString& name, TNativeFn fn) {
    TSymbol* s = m_decls->Find(name.toLower());
    if (!s || s->kind != TSymKind::Native)
        throw EScriptError(QStringLiteral("Unknown function '%1'").arg(name));
    s->routine->fn = std::move(fn);
}

// Declares a host variable, or declares it anew with a fresh initial value and perhaps another
// type. The old slot is reused, so the name keeps its index into m_hostVars. A new slot may move
// the array, which is why its address is taken again at the start of an outermost run and in
// Evaluate.
void TScriptEngine::AddVariable(const QString& name, const QString& typeName) {
    TScriptType* t = FindType(typeName);
    if (!t)
        throw EScriptError(QStringLiteral("Unknown type '%1'").arg(typeName));
    TSymbol sym;
    sym.kind = TSymKind::HostVar;
    sym.where = TVarWhere::Host;
    sym.name = name;
    sym.type = t;
    if (TSymbol* old = m_decls->Find(name.toLower()); old && old->kind == TSymKind::HostVar) {
        sym.slot = old->slot;
    } else {
        sym.slot = int(m_hostVars.size());
        m_hostVars.emplace_back();
    }
    m_hostVars[size_t(sym.slot)].Clear();
    InitValue(m_hostVars[size_t(sym.slot)], t);
    m_decls->symbols.insert(name.toLower(), sym);
}

void TScriptEngine::SetVariable(const QString& name, QObject* object) {
    TSymbol* s = m_decls->Find(name.toLower());
    if (!s || s->kind != TSymKind::HostVar)
        throw EScriptError(QStringLiteral("Unknown variable '%1'").arg(name));
    SetValueObject(m_hostVars[size_t(s->slot)], object);
}

void TScriptEngine::SetVariable(const QString& name, const Variant& value) {
    TSymbol* s = m_decls->Find(name.toLower());
    if (!s || s->kind != TSymKind::HostVar)
        throw EScriptError(QStringLiteral("Unknown variable '%1'").arg(name));
    // The value is converted to the type the variable was declared with; the variable does not
    // take over the variant's type.
    VariantToValue(value, m_hostVars[size_t(s->slot)], s->type);
}

// A global of the compiled script hides a host variable of the same name. Until the globals have
// been set up by a run, such a name gives an empty Variant rather than the host's value. An
// unknown name gives an empty Variant too.
Variant TScriptEngine::GetVariable(const QString& name) const {
    const QString key = name.toLower();
    if (m_program)
        if (TSymbol* s = m_program->globals.Find(key); s && s->kind == TSymKind::Var)
            return size_t(s->slot) < m_ctx->globals.size()
                       ? ValueToVariant(m_ctx->globals[size_t(s->slot)], s->type)
                       : Variant();
    if (TSymbol* s = m_decls->Find(key); s && s->kind == TSymKind::HostVar)
        return ValueToVariant(m_hostVars[size_t(s->slot)], s->type);
    return Variant();
}

// Skips the script's globals, so it reaches a host variable even when the script has hidden it
// with a global of its own.
Variant TScriptEngine::GetHostVariable(const QString& name) const {
    TSymbol* s = m_decls->Find(name.toLower());
    return s && s->kind == TSymKind::HostVar ? ValueToVariant(m_hostVars[size_t(s->slot)], s->type)
                                             : Variant();
}

// --- Compiling and running ---------------------------------------------------------------------

void TScriptEngine::SetScript(const QString& text) {
    m_script = text;
    // The compiled program belongs to the old text, so Compile must be called again before the
    // next run.
    m_program.reset();
}

void TScriptEngine::SetScript(const QStringList& lines) {
    SetScript(lines.join(QLatin1Char('\n')));
}

QStringList TScriptEngine::MessageTexts() const {
    QStringList out;
    for (const TScriptMessage& m : m_messages)
        out << m.ToString();
    return out;
}

// Refused during a run, because the statements being executed belong to the program that would be
// dropped here. After a failed compile there is no program, and the reason is in m_messages.
bool TScriptEngine::Compile() {
    if (m_running)
        throw EScriptError(QStringLiteral("The script is running"));
    m_messages.clear();
    m_program.reset();
    // Built aside and moved into m_program once complete, so a half-compiled program cannot be
    // run.
    auto program = std::make_unique<TScriptProgram>();
    TScriptCompiler compiler(*this, program.get(), &program->nodes);
    try {
        compiler.CompileProgram(m_script);
    } catch (const TCompileError& e) {
        m_messages.append({e.line, e.col, e.text});
        return false;
    } catch (const std::bad_alloc&) {
        m_messages.append({0, 0, QStringLiteral("Out of memory")});
        return false;
    }
    m_program = std::move(program);
    // The old values were laid out for another program. With the array emptied, CallProcedure and
    // Evaluate can tell from its size that the globals are not set up.
    m_ctx->globals.clear();
    return true;
}

bool TScriptEngine::ProcedureExists(const QString& name) const {
    return m_program && m_program->procByName.contains(name.toLower());
}

// Keeps the place of an error for the host. Execute skips this when the flag is already set, so a
// position noted deeper in the script is not overwritten by that of the main body.
void TScriptEngine::RecordError(int procNo, const QString& procName, int pos, int line, int col) {
    m_errorProc = procNo;
    m_errorProcName = procName;
    m_errorPos = pos;
    m_errorLine = line;
    m_errorCol = col;
    m_errorRecorded = true;
}

// One flag covers both reasons to look up between statements, a debugger or a pending stop, so
// Stop can raise it with no debugger attached.
void TScriptEngine::UpdateHook() {
    m_ctx->hook.store(m_hooks != nullptr || m_stopRequested.load());
}

// Throws before counting when nothing is compiled, so callers create their LeaveRun guard after
// this call, not before it.
void TScriptEngine::EnterRun() {
    if (!m_program)
        throw EScriptError(QStringLiteral("The script is not compiled"));
    // A host function called by the script may start another run. That inner run finds the count
    // above zero and leaves the stop request, stepping state, error record and depth of the outer
    // one alone.
    if (m_running++ == 0) {
        m_stopRequested = false;
        m_pauseState = PauseNone;
        m_lastLine = -1;
        m_errorRecorded = false;
        m_ctx->hostVars = m_hostVars.data();
        m_ctx->depth = 0;
        // The script formats with its engine's settings, never with another engine's.
        m_outerFormatSettings = ThreadFormatSettings();
        SetThreadFormatSettings(m_formatSettings->Own());
    }
    UpdateHook();
}

// Must match one successful EnterRun. Just the outermost call gives the thread its former format
// settings back and drops a leftover stop request.
void TScriptEngine::LeaveRun() {
    if (--m_running == 0) {
        SetThreadFormatSettings(m_outerFormatSettings);
        m_pauseState = PauseNone;
        m_stopRequested = false;
        UpdateHook();
    }
}

void TScriptEngine::Execute() {
    EnterRun();
    struct TLeave {
        TScriptEngine* e;
        ~TLeave() { e->LeaveRun(); }
    } leave{this};
    // Frees what earlier runs left behind. A nested run must not do this, as the outer script may
    // still be using its objects.
    if (m_running == 1)
        FreeOwnedObjects();
    // Global variables start afresh with every run of the main body.
    m_ctx->globals.clear();
    m_ctx->globals.resize(size_t(m_program->globalCount));
    for (auto& [slot, t] : m_program->globalInit)
        InitValue(m_ctx->globals[size_t(slot)], t);
    // Procedure 0 is the main body.
    TScriptProc* main = m_program->procs[0].get();
    TNativeLimitScope limit(*m_ctx);
    TValueStack::Mark mark;
    const int n = main->frameSize;
    TValue* base = m_ctx->stack.Push(n, mark);
    // Returns the cells to the stack on every way out, exceptions included. Declared after the
    // other guards, it is destroyed before them, so the cells are gone before the run is counted
    // as over.
    struct TPop {
        TValueStack& s;
        TValueStack::Mark m;
        TValue* b;
        int n;
        ~TPop() { s.Pop(m, b, n); }
    } pop{m_ctx->stack, mark, base, n};
    for (auto& [slot, t] : main->initSlots)
        InitValue(base[slot], t);
    TFrame fr;
    fr.locals = base;
    fr.ctx = m_ctx.get();
    fr.proc = main;
    fr.depth = 0;
    try {
        // The inner try turns a failed allocation into a script error while still inside the outer
        // one, so that error gets a position like the rest.
        try {
            for (TStmt* s : m_program->globalInitializers)
                RunStmt(s, fr);
            main->body->Exec(fr);
        } catch (const std::bad_alloc&) {
            RaiseOutOfMemory(); // the host sees an ordinary error
        }
    } catch (...) {
        if (!m_errorRecorded) {
            // With no current statement the position is recorded as 0:0.
            const TStmt* s = fr.cur;
            RecordError(0, main->name, s ? s->pos : 0, s ? s->line : 0, s ? s->col : 0);
        }
        throw;
    }
}

// Runs one routine of the compiled script from the host. The arguments are copied into cells of
// its own, so what the routine assigns to its parameters does not come back to the caller.
Variant TScriptEngine::CallProcedure(const QString& name, const QList<Variant>& args) {
    if (!m_program)
        throw EScriptError(QStringLiteral("The script is not compiled"));
    TScriptProc* proc = m_program->procByName.value(name.toLower());
    if (!proc)
        throw EScriptError(QStringLiteral("Unknown procedure '%1'").arg(name));
    if (size_t(args.size()) > proc->sig.params.size())
        throw EScriptError(
            QStringLiteral("Invalid number of parameters in call to '%1'").arg(name));
    EnterRun();
    struct TLeave {
        TScriptEngine* e;
        ~TLeave() { e->LeaveRun(); }
    } leave{this};
    // Lets a routine be called before the main body has run: the globals get the initial values of
    // their types, but the script's own initializers do not run. Once set up, globals keep their
    // values from one call to the next.
    if (m_ctx->globals.size() != size_t(m_program->globalCount)) {
        m_ctx->globals.resize(size_t(m_program->globalCount));
        for (auto& [slot, t] : m_program->globalInit)
            InitValue(m_ctx->globals[size_t(slot)], t);
    }
    // Each cell gets its parameter's type, then the argument or the default. For parameters A, B
    // and C = 5, two arguments fill A and B and C becomes 5; a single argument fails at B.
    std::vector<TValue> cells(proc->sig.params.size());
    for (size_t k = 0; k < cells.size(); ++k) {
        const TScriptParam& p = proc->sig.params[k];
        InitValue(cells[k], p.type);
        if (k < size_t(args.size()))
            VariantToValue(args[qsizetype(k)], cells[k], p.type);
        else if (p.hasDefault)
            VariantToValue(p.defaultValue, cells[k], p.type);
        else
            throw EScriptError(
                QStringLiteral("Invalid number of parameters in call to '%1'").arg(name));
    }
    TValue result;
    try {
        CallScriptProc(proc, *m_ctx, cells.data(), &result);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    return proc->sig.result ? ValueToVariant(result, proc->sig.result) : Variant();
}

// --- Objects the script creates --------------------------------------------------------------

QObject* TScriptEngine::ConstructObject(TScriptClass* cls) {
    // Climbs to the nearest class with a factory. A child without a C++ class of its own is thus
    // built by its parent's factory and told apart by the name stored below.
    for (TScriptClass* c = cls; c; c = c->Parent()) {
        if (!c->Factory())
            continue;
        // A class of its own with no factory of its own is abstract to scripts.
        if (c != cls && cls->MetaObject() && cls->MetaObject() != c->MetaObject())
            break;
        QObject* o = c->Factory()();
        // The factory does not know which exception class was asked for, so its object is replaced
        // by one carrying that class's name.
        if (auto* e = qobject_cast<TScriptExceptionObject*>(o)) {
            delete e;
            o = new TScriptExceptionObject(cls->Name(), QString());
        }
        // ClassOf reads this property before it looks at the C++ class.
        o->setProperty("ScriptClassName", cls->Name());
        TrackObject(o);
        return o;
    }
    RaiseScriptError(QStringLiteral("EScriptError"),
                     QStringLiteral("Cannot create an instance of '%1'").arg(cls->Name()));
}

// The weak pointer turns null if the object is deleted elsewhere, so it is not deleted a second
// time. Null is ignored.
void TScriptEngine::TrackObject(QObject* object) {
    if (object)
        m_ownedObjects.append(QPointer<QObject>(object));
}

// Only objects the script made are its to free: host objects are left alone.
void TScriptEngine::ReleaseObject(QObject* object) {
    if (!object)
        return;
    for (qsizetype k = 0; k < m_ownedObjects.size(); ++k)
        if (m_ownedObjects[k].data() == object) {
            // The entry is removed before the delete, so code run by the destructor no longer
            // finds the object in the list.
            m_ownedObjects.removeAt(k);
            delete object;
            return;
        }
}

// Gives the one list that stands for a string-list property of an object, made at the first
// request and refreshed from the owner at each one. The engine keeps hold of it, so callers must
// not delete it.
TScriptStringList* TScriptEngine::BoundStringList(QObject* owner, const QByteArray& property) {
    // The key holds a bare address, which a new object may get after the old owner is gone. The
    // old list was deleted with that owner, so the slot reads as null and a new list is made.
    QPointer<TScriptStringList>& slot = m_boundLists[qMakePair(owner, property)];
    if (!slot) {
        auto* list = new TScriptStringList;
        list->boundOwner = owner;
        list->boundProperty = property;
        // Direct: the object may go on another thread, which need not run an event loop.
        QObject::connect(
            owner, &QObject::destroyed, list, [list] { delete list; }, Qt::DirectConnection);
        slot = list;
    }
    slot->PullFromOwner();
    return slot.data();
}

void TScriptEngine::FreeOwnedObjects() {
    // The list is taken out first, so destructors that track or release objects do not change what
    // is being walked. Deleting one object may delete another, hence the test for null; an object
    // with a parent is left to that parent.
    const QList<QPointer<QObject>> objects = std::exchange(m_ownedObjects, {});
    for (const QPointer<QObject>& o : objects)
        if (o && !o->parent())
            delete o.data();
}

// --- Debugging ---------------------------------------------------------------------------------

void TScriptEngine::SetDebugHooks(IScriptDebugHooks* hooks) {
    // The engine does not delete the hooks; null detaches the debugger.
    m_hooks = hooks;
    UpdateHook();
}

void TScriptEngine::SetBreakpoint(int line, bool set) {
    // The lock lets breakpoints be changed from another thread while OnStatement checks them.
    std::lock_guard<std::mutex> lock(m_breakpointLock);
    if (set)
        m_breakpoints.insert(line);
    else
        m_breakpoints.remove(line);
}

bool TScriptEngine::HasBreakpoint(int line) const {
    std::lock_guard<std::mutex> lock(m_breakpointLock);
    return m_breakpoints.contains(line);
}

void TScriptEngine::ClearBreakpoints() {
    std::lock_guard<std::mutex> lock(m_breakpointLock);
    m_breakpoints.clear();
}

QList<int> TScriptEngine::Breakpoints() const {
    std::lock_guard<std::mutex> lock(m_breakpointLock);
    QList<int> out(m_breakpoints.begin(), m_breakpoints.end());
    std::sort(out.begin(), out.end());
    return out;
}

QList<int> TScriptEngine::ExecutableLines() const {
    if (!m_program)
        return {};
    QList<int> out(m_program->lines.begin(), m_program->lines.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Ends a pause by changing paused to run, which lets the loop in Pause finish. If the script is
// not paused, a step still pending is cancelled instead.
void TScriptEngine::Resume() {
    int expected = PausePaused;
    if (!m_pauseState.compare_exchange_strong(expected, PauseRun))
        m_pauseState = PauseNone;
}

// Ends a pause, and Pause then notes the current depth. Paused at depth 2, the script runs through
// statements at depth 3 and stops at the next one at depth 2 or less.
void TScriptEngine::StepOver() {
    m_pauseState = PauseStepOver;
}

// Stops at the next statement at whatever depth. Set before a run starts it has no effect, as
// EnterRun clears it.
void TScriptEngine::StepInto() {
    m_pauseState = PauseStepInto;
}

// Asks the run to end; the script throws at its next check, and a paused one leaves its wait.
// Without a run the request is dropped.
void TScriptEngine::Stop() {
    if (!m_running)
        return;
    m_stopRequested = true;
    UpdateHook();
}

void TScriptEngine::CheckStop() {
    if (m_stopRequested)
        throw EScriptStop();
}

// Called between statements. A stop request is checked first, so it works without a debugger; the
// rest decides whether to pause here.
void TScriptEngine::OnStatement(int line, TFrame& frame) {
    if (m_stopRequested)
        throw EScriptStop();
    if (!m_hooks)
        return;
    // Read once, so that both tests see the same state even if another thread changes it in
    // between.
    const int state = m_pauseState;
    bool stop = state == PauseStepInto || (state == PauseStepOver && frame.depth <= m_stepDepth);
    if (state == PauseStepInto || state == PauseStepOver)
        m_hooks->OnLineInfo(line);
    if (!stop && line != m_lastLine) {
        std::lock_guard<std::mutex> lock(m_breakpointLock);
        stop = m_breakpoints.contains(line);
    }
    m_lastLine = line;
    if (stop)
        Pause(line, frame);
}

void TScriptEngine::Pause(int line, TFrame& frame) {
    m_pausedLine = line;
    m_pausedFrame = &frame;
    m_pausedProc = frame.proc;
    // Set before the hook is called, so a Resume or step made inside OnBreakpoint is kept and the
    // loop below is not entered.
    m_pauseState = PausePaused;
    // A hook that ends the script with the silent abort stops it like Stop does, so that no
    // handler of the script catches it.
    try {
        m_hooks->OnBreakpoint(line);
        // The hook gets a turn on each pass. The state is tested again after it, so a command
        // given there takes effect without the 5 ms sleep.
        while (m_pauseState == PausePaused && !m_stopRequested) {
            m_hooks->OnIdle();
            if (m_pauseState == PausePaused && !m_stopRequested)
                QThread::msleep(5);
        }
    } catch (const EAbort&) {
        m_stopRequested = true;
    }
    m_pausedFrame = nullptr;
    m_pausedProc = nullptr;
    m_pausedLine = 0;
    if (m_stopRequested)
        throw EScriptStop();
    // The exchange clears the state only if it is still run, so a step ordered by another thread
    // at this moment is not lost. A step into stays set and fires at the next statement.
    int state = m_pauseState;
    if (state == PauseRun)
        m_pauseState.compare_exchange_strong(state, PauseNone);
    else if (state == PauseStepOver)
        m_stepDepth = frame.depth;
}

// Computes an expression for display: in the paused routine's scope with its locals, or else in
// that of the main body. Errors come back as text. An expression that calls routines really runs
// them, so it can change the script's variables.
QString TScriptEngine::Evaluate(const QString& expression) {
    const QString unknown = QStringLiteral("Unknown Identifier");
    if (!m_program)
        return unknown;
    // Owns the nodes of this one expression, which go when the call ends instead of piling up in
    // the program.
    std::vector<std::unique_ptr<TNode>> nodes;
    // Types the expression makes (set literals) go with its nodes.
    const size_t typeCount = m_program->types.size();
    struct TDropTypes {
        TScriptProgram* program;
        size_t count;
        ~TDropTypes() { program->types.resize(count); }
    } dropTypes{m_program.get(), typeCount};
    TScriptCompiler compiler(*this, m_program.get(), &nodes);
    TScriptProc* proc = m_pausedFrame ? m_pausedProc : m_program->procs[0].get();
    TExpr* e = nullptr;
    try {
        e = compiler.CompileExpression(expression, proc);
    } catch (const TCompileError& err) {
        return err.text.startsWith(QLatin1String("Unknown identifier")) ? unknown : err.text;
    }
    // The globals are not set up yet; with three of them declared and none in the array, a slot
    // number would point past the end.
    if (m_ctx->globals.size() != size_t(m_program->globalCount))
        return unknown;
    TFrame fr;
    if (m_pausedFrame) {
        // A copy, so the paused frame's own fields stay as they are, while the locals it points to
        // are the live ones.
        fr = *m_pausedFrame;
    } else {
        fr.ctx = m_ctx.get();
        fr.proc = proc;
    }
    // No EnterRun has necessarily come before, so the address could be unset or out of date.
    m_ctx->hostVars = m_hostVars.data();
    TNativeLimitScope limit(*m_ctx);
    // Evaluating must not stop at breakpoints of routines it calls.
    IScriptDebugHooks* hooks = std::exchange(m_hooks, nullptr);
    struct TRestore {
        TScriptEngine* e;
        IScriptDebugHooks* h;
        ~TRestore() { e->m_hooks = h; }
    } restore{this, hooks};
    try {
        TValue v;
        EvalInto(e, fr, v);
        return ValueToDisplayText(v, e->type);
    } catch (const Exception& ex) {
        return ex.Message();
    }
}
