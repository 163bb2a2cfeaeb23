#pragma once

// The editors of the web-service, TCP/IP and Get HTTP actions.

#include "flow/forms/FActionEditFields.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TqzWebService;

// A fields editor whose page carries its own title and a bold heading.
class TNetEditForm : public TFieldsEditForm {
    Q_OBJECT
public:
    TNetEditForm(const QString& caption, const QString& page, const QString& heading,
                 QWidget* parent);
};

class TEditorTcpIpForm : public TNetEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorTcpIpForm(QWidget* parent = nullptr);
    void LoadFromAction() override;
    // The answer variable can be chosen only when an answer is read.
    void eAnswerClick();
};

class TEditorGetHttpForm : public TNetEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorGetHttpForm(QWidget* parent = nullptr);
};

class TEditorWebServiceForm : public TActionEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorWebServiceForm(QWidget* parent = nullptr);
    ~TEditorWebServiceForm() override;

    void LoadFromAction() override;
    void SaveToAction() override;
    void FillVariableLists() override;

    // Reads the WSDL the edit names (a file, else an address fetched over HTTP) and lists
    // the operations that can be called; failures are shown and leave the editor open.
    void Button1Click();
    // Shows the chosen operation's parameters and results with their mappings.
    void eFunctionsChange();
    // The grid's lines as "name=mapping".
    QStringList GridLines() const;
    bool WsdlLoaded() const { return m_loaded; }
    TqzWebService* Service() const { return m_service.get(); }

    QWidget* tbDetails = nullptr;
    QLineEdit* eWSDL = nullptr;
    QPushButton* Button1 = nullptr;
    QComboBox* eFunctions = nullptr;
    QTableWidget* eParameters = nullptr;

private:
    void SetGridLines(const QStringList& lines);

    std::unique_ptr<TqzWebService> m_service;
    QStringList m_variableNames;
    bool m_loaded = false;
};

// Makes the editors known for their action classes.
void RegisterHttpTcpEditors();
