#pragma once

// The property editors of input-form controls: a control's Variable offers the names of the
// current report's variables, an edit's LookupTable the names of its queries.

#include "qzPropEditors.h"

class TVariableProperty : public TStringProperty {
public:
    static constexpr const char* ClassName = "TVariableProperty";
    using TStringProperty::TStringProperty;
    TPropertyAttributes GetAttributes() const override;
    void GetValues(const TGetStrProc& proc) override;
};

class TLookupTableProperty : public TStringProperty {
public:
    static constexpr const char* ClassName = "TLookupTableProperty";
    using TStringProperty::TStringProperty;
    TPropertyAttributes GetAttributes() const override;
    void GetValues(const TGetStrProc& proc) override;
};

// The standard editors, then these two (after them, so they win for their properties); safe
// to call more than once.
void RegisterInputFormPropertyEditors();
