#pragma once

// Registers the Excel actions (create or open a workbook, write and read a range).
void RegisterExcelActions();
