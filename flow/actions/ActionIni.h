/*
 * Declares the INI actions with their settings, the two enums that choose a mode, and the number
 * parser for values read. Names and modes are kept exactly as set; expanding variables and
 * touching files is left to Execute, so the setters may be called in any order before a run. An
 * action keeps no open file and no result between runs.
 */
#pragma once

// INI file actions: read one key into a variable, write one key, read a section into the
// variables named by its keys, save the project variables into a section, and iterate over
// the sections of a file or the keys of a section.

#include "core/Variant.h"
#include "flow/FlowAction.h"

class TqzIniFile;

namespace IniActionTypes {
// Q_NAMESPACE gives the namespace a meta-object; without it Q_ENUM_NS would have nowhere to
// register, and the enums would have no names at run time.
Q_NAMESPACE
enum TIniReadMode { irString, irInteger, irBool };
// The values run from 0 in the order written, so irString is 0 and irBool is 2, and a mode put in
// the middle would shift those behind it. ReadValue needs a case for a new mode as well, or the
// key is read as text.
Q_ENUM_NS(TIniReadMode)
enum TIniIterateMode { imSections, imKeys };
Q_ENUM_NS(TIniIterateMode)
} // namespace IniActionTypes
using namespace IniActionTypes;

// The mode property spells out its namespace because moc takes type names as written and does not
// follow the using directive.
class TReadVarFromIniAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FileName, Section, Ident, AssignToVar: String; ReadMode: "
                                    "TIniReadMode; DefaultValue: Variant")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Section READ Section WRITE SetSection)
    Q_PROPERTY(QString Ident READ Ident WRITE SetIdent)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
    Q_PROPERTY(IniActionTypes::TIniReadMode ReadMode READ ReadMode WRITE SetReadMode)
    Q_PROPERTY(Variant DefaultValue READ DefaultValue WRITE SetDefaultValue)
public:
    Q_INVOKABLE explicit TReadVarFromIniAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    QString Section() const { return m_section; }
    void SetSection(const QString& name) { m_section = name; }
    QString Ident() const { return m_ident; }
    void SetIdent(const QString& name) { m_ident = name; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }
    TIniReadMode ReadMode() const { return m_readMode; }
    void SetReadMode(TIniReadMode mode) { m_readMode = mode; }
    Variant DefaultValue() const { return m_defaultValue; }
    // Kept as given, whatever the mode; it is converted to an integer, a Boolean or text only when
    // a read happens.
    void SetDefaultValue(const Variant& value) { m_defaultValue = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 12; }
    QString GetHint() const override;
    QString GetDescription() const override;
    // Only DefaultValue gets a rule of its own, which leaves out an empty one; other properties
    // follow the base class.
    TStoredRule IsStored(const char* propertyName) const override;

private:
    // Expects section and key with their variables already expanded. It changes neither the action
    // nor the target variable, which Execute sets from the result.
    Variant ReadValue(const TqzIniFile& ini, const QString& section, const QString& ident) const;

    QString m_fileName;
    QString m_section;
    QString m_ident;
    QString m_assignToVar;
    TIniReadMode m_readMode = irString;
    // Used when the key is missing and, in the integer and Boolean modes, also when its text is no
    // whole number.
    Variant m_defaultValue;
};

class TWriteVarToIniAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FileName, Section, Ident, Value, Variable: String")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Section READ Section WRITE SetSection)
    Q_PROPERTY(QString Ident READ Ident WRITE SetIdent)
    Q_PROPERTY(QString Value READ Value WRITE SetValue)
    // Older project files name the value "Variable"; it loads into Value.
    Q_PROPERTY(QString Variable READ Variable WRITE SetValue STORED false)
public:
    Q_INVOKABLE explicit TWriteVarToIniAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    QString Section() const { return m_section; }
    void SetSection(const QString& name) { m_section = name; }
    QString Ident() const { return m_ident; }
    void SetIdent(const QString& name) { m_ident = name; }
    QString Value() const { return m_value; }
    void SetValue(const QString& text) { m_value = text; }
    // The property needs something to read, so this getter answers with an empty string. The text
    // itself is found under Value, where the shared setter puts it.
    QString Variable() const { return QString(); }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 13; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_fileName;
    QString m_section;
    QString m_ident;
    QString m_value;
};

// The target variables are found by key name, so the type has no variable setting.
class TReadVarsFromIniAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FileName, Section: String")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Section READ Section WRITE SetSection)
public:
    Q_INVOKABLE explicit TReadVarsFromIniAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    QString Section() const { return m_section; }
    void SetSection(const QString& name) { m_section = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 12; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_fileName;
    QString m_section;
};

// Writes under the same names by which the read action above finds variables, so a saved section
// can be read back. Types may change on the way: the text "007" comes back as the number 7.
class TSaveVarsToIniAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FileName, Section: String")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Section READ Section WRITE SetSection)
public:
    Q_INVOKABLE explicit TSaveVarsToIniAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    QString Section() const { return m_section; }
    void SetSection(const QString& name) { m_section = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 13; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_fileName;
    QString m_section;
};

// Break finds this loop through its iterator base class and needs no mention of this type.
class TIniIteratorAction : public TFlowActionIterator {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "FileName: String; Mode: TIniIterateMode; Section, AssignToVar: String")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(IniActionTypes::TIniIterateMode Mode READ Mode WRITE SetMode)
    Q_PROPERTY(QString Section READ Section WRITE SetSection)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TIniIteratorAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    TIniIterateMode Mode() const { return m_mode; }
    void SetMode(TIniIterateMode mode) { m_mode = mode; }
    QString Section() const { return m_section; }
    void SetSection(const QString& name) { m_section = name; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 34; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_fileName;
    // In this default mode the section setting is ignored; it counts only with imKeys.
    TIniIterateMode m_mode = imSections;
    QString m_section;
    // May stay empty, in which case the children run for each name without a variable being set.
    QString m_assignToVar;
};

// A whole 32-bit number as the INI actions read one: optional blanks and sign, then decimal
// digits, or hexadecimal digits after "$" or "0x" (either case), and with bareX also after a
// lone "x". False for anything else and for numbers outside the 32-bit range.
bool TryIniStrToInt(const QString& text, int& value, bool bareX = false);
