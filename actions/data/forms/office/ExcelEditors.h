#pragma once

// The editors of the Excel actions.

#include "flow/forms/FActionEditFields.h"

class TExcelEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TExcelEditor(QWidget* parent = nullptr);
};

class TWriteExcelEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TWriteExcelEditor(QWidget* parent = nullptr);
};

class TReadExcelEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TReadExcelEditor(QWidget* parent = nullptr);
};

// Makes the editors known for their action classes.
void RegisterExcelEditors();
