/*
 * Offers names from the current report as the value lists of two string properties and registers
 * the editors for them. The names are read from the report on each GetValues call, so nothing is
 * cached here, and without a current report the list stays empty.
 */
#include "qzVariableProperty.h"

#include "OrvaneReportCtrls.h"
#include "report/OrvaneReportsClasses.h"
#include "report/qzReport.h"

#include <mutex>

TPropertyAttributes TVariableProperty::GetAttributes() const {
    return {paValueList, paMultiSelect, paRevertable};
}

void TVariableProperty::GetValues(const TGetStrProc& proc) {
    TOrvaneReport* report = CurrentLibraryReport();
    if (!report)
        return;
    TqzrVariables* variables = report->Variables();
    for (int i = 0; i < variables->Count(); ++i)
        proc(variables->Items(i)->Name());
}

TPropertyAttributes TLookupTableProperty::GetAttributes() const {
    return {paValueList, paMultiSelect, paRevertable};
}

void TLookupTableProperty::GetValues(const TGetStrProc& proc) {
    TOrvaneReport* report = CurrentLibraryReport();
    if (!report)
        return;
    TReportQueries* queries = report->Queries();
    for (int i = 0; i < queries->Count(); ++i)
        proc(queries->Items(i)->Name());
}

void RegisterInputFormPropertyEditors() {
    static std::once_flag once;
    // The first call registers; later ones do nothing, and one made meanwhile on another thread
    // waits until it is done.
    std::call_once(once, [] {
        RegisterStandardPropertyEditors();
        const TPropType text = TPropType::Of(TTypeKind::String, "string");
        RegisterPropertyEditor(text, nullptr, QStringLiteral("Variable"),
                               EditorClass<TVariableProperty>());
        // Bound to ToqEdit's meta-object, while "Variable" above is registered without a class.
        RegisterPropertyEditor(text, &ToqEdit::staticMetaObject, QStringLiteral("LookupTable"),
                               EditorClass<TLookupTableProperty>());
    });
}
