/*
 * Passes the three Excel action classes to the flow registry, one call each.
 */
#include "ExcelActions.h"

#include "ActionExcel.h"
#include "ActionReadExcel.h"
#include "ActionWriteExcel.h"
#include "flow/FlowRegistry.h"

void RegisterExcelActions() {
    RegisterAction<TExcelAction>();
    RegisterAction<TWriteExcelAction>();
    RegisterAction<TReadExcelAction>();
}
