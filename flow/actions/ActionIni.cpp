/*
 * Moves values between INI files and project variables, one key or a whole section at a time, and
 * loops over section or key names. The actions expand variables in their file name, then read
 * through a TqzIniFile object or write through WriteIniString, and log what they did. Text is
 * turned into numbers by one shared parser. A write that fails is raised as an exception, which
 * ends the action before its log entry.
 */
#include "ActionIni.h"

#include "ActionCommon.h"
#include "core/qzExceptions.h"
#include "core/qzIniUtils.h"
#include "flow/FlowProject.h"

namespace {

// Values the INI actions read are cut at this many characters.
constexpr int IniActionValueMaxLength = 2047;

// Takes either case and gives -1 for anything that is no hexadecimal digit. It knows nothing of
// the base in use, so the caller has to compare the result with it.
int HexDigit(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The value of a key as text, or nothing when the key is missing.
bool ReadKey(const TqzIniFile& ini, const QString& section, const QString& key, QString& text) {
    // The default passed to ReadString is empty, so its answer alone could not tell a missing key
    // from one with an empty value.
    if (!ini.KeyExists(section, key))
        return false;
    text = ini.ReadString(section, key, QString(), IniActionValueMaxLength);
    return true;
}

void WriteKey(const QString& fileName, const QString& section, const QString& key,
              const QString& value) {
    if (!WriteIniString(fileName, section, key, value))
        throw Exception(ActionText("Unable to write to %s", {fileName}));
}

} // namespace

bool TryIniStrToInt(const QString& text, int& value, bool bareX) {
    // Works from left to right: blanks, one sign, a base prefix, then digits up to the end. The
    // value is written only on success. "  -0x10" gives -16; "12 " fails because a trailing blank
    // is no digit, and "- 5" fails because blanks are skipped only before the sign.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    // With bareX the text "x1F" is 31; without it the x is taken for a digit and refused.
    const bool lone = i < n && (text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X'));
    if (i < n && (text.at(i) == QLatin1Char('$') || (bareX && lone))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') &&
               (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Nothing left after the blanks, sign or prefix, as in "", "-" or "0x", is no number.
    if (i >= n)
        return false;
    quint64 magnitude = 0;
    for (; i < n; ++i) {
        const int digit = HexDigit(text.at(i));
        // Stops "1A" when there is no prefix: the A counts as 10, which is not below base 10.
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * quint64(base) + quint64(digit);
        // Tested after every digit, so the magnitude entering the next step has at most 32 bits
        // and the 64-bit product cannot overflow, however long the text is.
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    if (base == 10) {
        // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not. The
        // sign is applied in 64 bits because 2147483648 itself does not fit an int.
        if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull))
            return false;
        value = int(negative ? -qint64(magnitude) : qint64(magnitude));
    } else {
        // Hexadecimal takes the full 32 bits, so $FFFFFFFF reads as -1.
        const qint32 bits = qint32(quint32(magnitude));
        value = negative ? -bits : bits;
    }
    return true;
}

// ---------------------------------------------------------------- Read from ini file

TReadVarFromIniAction::TReadVarFromIniAction(QObject* owner) : TFlowAction(owner) {}

// The result has the type of the mode, integer, Boolean or text, whether it comes from the key or
// from the default.
Variant TReadVarFromIniAction::ReadValue(const TqzIniFile& ini, const QString& section,
                                         const QString& ident) const {
    QString text;
    switch (m_readMode) {
    case irInteger: {
        const int def = m_defaultValue.ToInt();
        int number = def;
        // An empty value is no number, so the default is used here, while the string mode returns
        // the same empty value as it is.
        if (!ReadKey(ini, section, ident, text) || !TryIniStrToInt(text, number))
            number = def;
        return Variant(number);
    }
    case irBool: {
        // Read as an integer with 1 or 0 as its default; any non-zero number is True.
        const int def = m_defaultValue.ToBool() ? 1 : 0;
        int number = def;
        // With a default of True, "0" still gives False, while "yes" gives True because it is no
        // number and falls back to the default.
        if (!ReadKey(ini, section, ident, text) || !TryIniStrToInt(text, number))
            number = def;
        return Variant(number != 0);
    }
    case irString:
        break;
    }
    const QString def = m_defaultValue.ToString();
    return Variant(ReadKey(ini, section, ident, text) ? text : def);
}

void TReadVarFromIniAction::Execute() {
    TFlowProject* project = GetProject();
    // Expanded into locals, so the fields keep their text as set and the next run expands it
    // afresh.
    const QString fileName = project->ReplaceVariables(m_fileName);
    const QString section = project->ReplaceVariables(m_section);
    const QString ident = project->ReplaceVariables(m_ident);
    // A missing variable fails before the file is read.
    TFlowVariable* variable = project->VariableByName(m_assignToVar);
    const TqzIniFile ini(fileName);
    const Variant value = ReadValue(ini, section, ident);
    variable->SetValue(value);
    LogExecuted(this, ActionText("%s assigned to %s.", {variable->LogText(value), m_assignToVar}));
}

QString TReadVarFromIniAction::GetCaption() const {
    return QStringLiteral("Read from ini file");
}
QString TReadVarFromIniAction::GetCategory() const {
    return QStringLiteral("Ini");
}
QString TReadVarFromIniAction::GetHint() const {
    return QStringLiteral("Read from ini file.");
}
QString TReadVarFromIniAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("Ini %s", {m_fileName}), ActionText("Section %s", {m_section}),
               ActionText("Ident %s", {m_ident}), ActionText("Assign to %s", {m_assignToVar})});
}

TComponent::TStoredRule TReadVarFromIniAction::IsStored(const char* propertyName) const {
    // The editor always stores a value; an unassigned one has nothing to write.
    if (qstrcmp(propertyName, "DefaultValue") == 0)
        return m_defaultValue.IsEmpty() ? TStoredRule::No : TStoredRule::Yes;
    return TFlowAction::IsStored(propertyName);
}

// ---------------------------------------------------------------- Write to ini file

TWriteVarToIniAction::TWriteVarToIniAction(QObject* owner) : TFlowAction(owner) {}

void TWriteVarToIniAction::Execute() {
    TFlowProject* project = GetProject();
    const QString fileName = project->ReplaceVariables(m_fileName);
    const QString section = project->ReplaceVariables(m_section);
    const QString ident = project->ReplaceVariables(m_ident);
    const QString value = project->ReplaceVariables(m_value);
    WriteKey(fileName, section, ident, value);
    // The log gets its own expansion of the value instead of the text that went to the file.
    LogExecuted(this, ActionText("%s=%s written to %s.",
                                 {ident, project->ReplaceVariablesForLog(m_value), fileName}));
}

QString TWriteVarToIniAction::GetCaption() const {
    return QStringLiteral("Write to ini file");
}
QString TWriteVarToIniAction::GetCategory() const {
    return QStringLiteral("Ini");
}
QString TWriteVarToIniAction::GetHint() const {
    return QStringLiteral("Write to ini file.");
}
QString TWriteVarToIniAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("Ini %s", {m_fileName}), ActionText("Section %s", {m_section}),
               ActionText("Ident %s", {m_ident}), ActionText("Write to %s", {m_value})});
}

// ---------------------------------------------------------------- Read variables from ini

TReadVarsFromIniAction::TReadVarsFromIniAction(QObject* owner) : TFlowAction(owner) {}

void TReadVarsFromIniAction::Execute() {
    TFlowProject* project = GetProject();
    const QString section = project->ReplaceVariables(m_section);
    const TqzIniFile ini(project->ReplaceVariables(m_fileName));
    // The keys drive the loop: a key without a variable is skipped, and a variable without a key
    // keeps its value.
    for (const QString& key : ini.SectionKeys(section)) {
        TFlowVariable* variable = project->FindVariable(key);
        if (!variable)
            continue;
        const QString text = ini.ReadString(section, key, QString(), IniActionValueMaxLength);
        int number = 0;
        // Whole numbers are stored as numbers, and a lone x is allowed: "x10" becomes 16, "007"
        // becomes 7, and "1.5" stays text.
        variable->SetValue(TryIniStrToInt(text, number, true) ? Variant(number) : Variant(text));
        LogExecuted(this, ActionText("%s assigned to %s.",
                                     {variable->LogText(text), variable->VariableName()}));
    }
}

QString TReadVarsFromIniAction::GetCaption() const {
    return QStringLiteral("Read variables from ini");
}
QString TReadVarsFromIniAction::GetCategory() const {
    return QStringLiteral("Variables");
}
QString TReadVarsFromIniAction::GetHint() const {
    return QStringLiteral("Read variables from ini file.");
}
QString TReadVarsFromIniAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("Ini %s", {m_fileName}), ActionText("Section %s", {m_section})});
}

// ---------------------------------------------------------------- Save variables to ini

TSaveVarsToIniAction::TSaveVarsToIniAction(QObject* owner) : TFlowAction(owner) {}

void TSaveVarsToIniAction::Execute() {
    TFlowProject* project = GetProject();
    // File name and section are expanded once, before the loop, so all keys go to the same place.
    const QString fileName = project->ReplaceVariables(m_fileName);
    const QString section = project->ReplaceVariables(m_section);
    const TFlowVariables* variables = project->Variables();
    // Each key is written at once, so keys written before a failure stay written.
    for (int i = 0; i < variables->Count(); ++i) {
        const TFlowVariable* variable = variables->GetItem(i);
        WriteKey(fileName, section, variable->VariableName(), variable->GetValue().ToString());
    }
    LogExecuted(this, ActionText("%d variables written to ini.", {variables->Count()}));
}

QString TSaveVarsToIniAction::GetCaption() const {
    return QStringLiteral("Save variables to ini");
}
QString TSaveVarsToIniAction::GetCategory() const {
    return QStringLiteral("Variables");
}
QString TSaveVarsToIniAction::GetHint() const {
    return QStringLiteral("Save variables to ini file.");
}
QString TSaveVarsToIniAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("Ini %s", {m_fileName}), ActionText("Section %s", {m_section})});
}

// ---------------------------------------------------------------- Ini file iterator

TIniIteratorAction::TIniIteratorAction(QObject* owner) : TFlowActionIterator(owner) {}

void TIniIteratorAction::Execute() {
    TFlowProject* project = GetProject();
    // Only the file name is expanded; the section is used as stored.
    const TqzIniFile ini(project->ReplaceVariables(m_fileName));
    // The names are collected before the first pass, so sections or keys that the children add to
    // the file do not join this run. The section setting is used only when iterating over keys.
    const QStringList names = m_mode == imSections ? ini.Sections() : ini.SectionKeys(m_section);
    for (const QString& name : names) {
        // Tested before every item, so an abort asked for during one pass stops the run before the
        // next name is assigned.
        if (project->AbortRequested())
            throw EAbort();
        // An empty name means the children run without a variable being set. Otherwise the
        // variable is looked up anew on each pass.
        if (!m_assignToVar.isEmpty())
            project->VariableByName(m_assignToVar)->SetValue(Variant(name));
        LogExecuted(this, ActionText("Executed for %s", {project->LogText(m_assignToVar, name)}));
        if (!ExecuteIteration())
            break;
    }
}

QString TIniIteratorAction::GetCaption() const {
    return QStringLiteral("Ini file iterator");
}
QString TIniIteratorAction::GetCategory() const {
    return QStringLiteral("Iterators");
}
QString TIniIteratorAction::GetHint() const {
    return QStringLiteral("For every key or section in ini execute child actions.");
}
QString TIniIteratorAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("Ini %s", {m_fileName}), ActionText("Section %s", {m_section}),
               ActionText("Iterate %s", {m_mode == imSections ? QStringLiteral("Sections")
                                                              : QStringLiteral("Keys")})});
}
