#pragma once

// The editors of the XML iterator, Read XML and Write XML actions. Each path field has a
// "..." button that opens the path picker over the document the action names.

#include "flow/forms/FActionEditFields.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TEditorXMLIteratorForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorXMLIteratorForm(QWidget* parent = nullptr);
    void btnPathClick();

    QLineEdit* eFileName = nullptr;
    QLineEdit* ePath = nullptr;
    QPushButton* btnPath = nullptr;
};

// What the read and write editors share: the node value or attribute choice, whose attribute
// list is filled from the node at the path when it is first enabled.
class TXmlValueEditForm : public TFieldsEditForm {
    Q_OBJECT
public:
    explicit TXmlValueEditForm(QWidget* parent = nullptr);
    void LoadFromAction() override;
    void SaveToAction() override;
    // The shared handler of the two radio buttons.
    void rbNodeValueClick();

    QLineEdit* eFileName = nullptr;
    QLineEdit* ePath = nullptr;
    QPushButton* btnPath = nullptr;
    QRadioButton* rbNodeValue = nullptr;
    QRadioButton* rbAttribute = nullptr;
    QComboBox* eAttributes = nullptr;
    QComboBox* eAssignToVar = nullptr;

protected:
    // The path row, the mode row with the attribute list, and the variable list.
    void AddPathAndValue(const QString& modeLabel, const QString& variableLabel);
    // The names of the attributes of the node at the path of the file.
    virtual QStringList NodeAttributes();
};

class TEditorReadXMLForm : public TXmlValueEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorReadXMLForm(QWidget* parent = nullptr);
    void LoadFromAction() override;
    void SaveToAction() override;
    void btnPathClick();

    QRadioButton* rbXMLFile = nullptr;
    QRadioButton* rbXMLDocument = nullptr;
    QComboBox* eXMLDocument = nullptr;

private:
    void FillDocuments();
};

class TEditorWriteXMLForm : public TXmlValueEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorWriteXMLForm(QWidget* parent = nullptr);
    void btnPathClick();
};

void RegisterXmlEditors();
