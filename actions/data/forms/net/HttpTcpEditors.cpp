/*
 * Builds the editors of the TCP/IP, HTTP download and web service actions and registers them by
 * action class name. The first two describe their fields by name and build on the field-based
 * form, while the web service editor moves its values by hand. There, "Load" reads a WSDL from a
 * file or over HTTP into m_service and fills the function list, and choosing a function rebuilds
 * the parameter grid. Until a WSDL has been read, saving leaves the action's web service settings
 * alone.
 */
#include "HttpTcpEditors.h"

#include "actions/data/forms/DataEditorParts.h"
#include "actions/data/forms/NameValueGrid.h"
#include "actions/data/net/ActionWebService.h"
#include "platform/net/NetHttpClient.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/FlowAction.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// ---------------------------------------------------------------- fields editors

TNetEditForm::TNetEditForm(const QString& caption, const QString& page, const QString& heading,
                           QWidget* parent)
    : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(caption));
    QWidget* details = DetailsPage();
    PageControl1->setTabText(PageControl1->indexOf(details), TranslateText(page));
    // The cast is unchecked, so the details page must have a QVBoxLayout. Index 0 puts the heading
    // above what the page already holds.
    static_cast<QVBoxLayout*>(details->layout())->insertWidget(0, BoldHeading(heading, details));
}

TEditorTcpIpForm::TEditorTcpIpForm(QWidget* parent)
    : TNetEditForm(QStringLiteral("TCP/IP action"), QStringLiteral("TCP/IP"),
                   QStringLiteral("TCP/IP Settings"), parent) {
    AddText("Host", QStringLiteral("Host:"), true);
    // A plain edit: a typed non-number fails the save with the conversion error.
    AddText("Port", QStringLiteral("Port:"));
    AddText("Send", QStringLiteral("Send:"), true);
    AddCheck("Answer", QStringLiteral("Answer"));
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"));
    // clicked is not emitted by setChecked, so the constructor and LoadFromAction call the handler
    // themselves.
    connect(Control<QCheckBox>("Answer"), &QCheckBox::clicked, this,
            &TEditorTcpIpForm::eAnswerClick);
    eAnswerClick();
}

void TEditorTcpIpForm::LoadFromAction() {
    TNetEditForm::LoadFromAction();
    // Has to follow the base call, which may change the check box.
    eAnswerClick();
}

// Enables the variable list and its label only while "Answer" is checked. The chosen variable is
// not cleared, so it is still there when the box is checked again.
void TEditorTcpIpForm::eAnswerClick() {
    const bool on = Control<QCheckBox>("Answer")->isChecked();
    auto* list = Control<QComboBox>("AssignToVar");
    list->setEnabled(on);
    if (auto* form = DetailsPage()->findChild<QFormLayout*>())
        if (QWidget* label = form->labelForField(list))
            label->setEnabled(on);
}

TEditorGetHttpForm::TEditorGetHttpForm(QWidget* parent)
    : TNetEditForm(QStringLiteral("Get HTTP action"), QStringLiteral("HTTP"),
                   QStringLiteral("HTTP Settings"), parent) {
    AddText("Location", QStringLiteral("Location:"), true, QStringLiteral("Enter location."));
    TEditField& file =
        AddFile("FileName", QStringLiteral("Save to file:"), QStringLiteral("All Files (*.*)|*.*"));
    file.Required = QStringLiteral("Enter file name.");
}

// ---------------------------------------------------------------- web service

TEditorWebServiceForm::TEditorWebServiceForm(QWidget* parent)
    : TActionEditForm(parent), m_service(std::make_unique<TqzWebService>()) {
    setWindowTitle(TranslateText(QStringLiteral("Web service action")));
    tbDetails = new QWidget();
    tbDetails->setObjectName(QStringLiteral("tbDetails"));
    auto* page = new QVBoxLayout(tbDetails);
    page->addWidget(BoldHeading(QStringLiteral("Web service"), tbDetails));
    auto* form = new QFormLayout();
    page->addLayout(form);

    auto* wsdlRow = new QWidget(tbDetails);
    auto* wsdlLayout = new QHBoxLayout(wsdlRow);
    wsdlLayout->setContentsMargins(0, 0, 0, 0);
    eWSDL = new QLineEdit(wsdlRow);
    eWSDL->setObjectName(QStringLiteral("eWSDL"));
    Button1 = new QPushButton(TranslateText(QStringLiteral("Load")), wsdlRow);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    wsdlLayout->addWidget(eWSDL, 1);
    wsdlLayout->addWidget(Button1);
    form->addRow(TranslateText(QStringLiteral("WSDL:")), wsdlRow);

    eFunctions = new QComboBox(tbDetails);
    eFunctions->setObjectName(QStringLiteral("eFunctions"));
    // Stays disabled until a WSDL has been read, since before that there is at most the stored
    // function to show.
    eFunctions->setEnabled(false);
    form->addRow(TranslateText(QStringLiteral("Function to call:")), eFunctions);

    eParameters = new QTableWidget(0, 2, tbDetails);
    eParameters->setObjectName(QStringLiteral("eParameters"));
    eParameters->setEnabled(false);
    eParameters->setHorizontalHeaderLabels(
        {TranslateText(QStringLiteral("Parameter")), TranslateText(QStringLiteral("Variable"))});
    eParameters->setColumnWidth(0, 150);
    eParameters->setColumnWidth(1, 253);
    eParameters->verticalHeader()->setVisible(false);
    // The delegate gets a pointer to m_variableNames, so FillVariableLists refills that same list
    // in place. The view does not own the delegate; its parent, the form, does.
    eParameters->setItemDelegateForColumn(1, new TVariablePickDelegate(&m_variableNames, this));
    page->addWidget(eParameters, 1);
    PageControl1->addTab(tbDetails, TranslateText(QStringLiteral("Details")));

    connect(Button1, &QPushButton::clicked, this, &TEditorWebServiceForm::Button1Click);
    // This signal also comes from changes made in code, so the places that refill the list block
    // it.
    connect(eFunctions, &QComboBox::currentTextChanged, this,
            &TEditorWebServiceForm::eFunctionsChange);
}

TEditorWebServiceForm::~TEditorWebServiceForm() = default;

void TEditorWebServiceForm::FillVariableLists() {
    TActionEditForm::FillVariableLists();
    m_variableNames.clear();
    GetVariableNames(m_variableNames, 1, false);
}

// Reads the WSDL and offers its functions. The wait cursor is restored by hand on both ways out,
// and on failure before the message is shown, so that the message box does not appear under a wait
// cursor.
void TEditorWebServiceForm::Button1Click() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const QString source = eWSDL->text();
        // Text that names an existing file is read from disk; anything else, a mistyped path
        // included, is sent as an HTTP request.
        if (QFileInfo(source).isFile()) {
            QFile file(source);
            if (!file.open(QIODevice::ReadOnly))
                throw Exception(
                    QStringLiteral("Cannot open file \"%1\". %2").arg(source, file.errorString()));
            m_service->LoadWsdl(file);
        } else {
            TNetHttpClient http(nullptr);
            // The request the editor's HTTP client has always sent.
            const TNetHttpReply reply =
                http.Send("GET", source,
                          {{"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"},
                           {"Accept", "text/html, */*"}});
            // Only 200 counts as success; any other status is shown as an error and nothing is
            // parsed.
            if (reply.Status != 200)
                throw Exception(HttpStatusText(reply));
            m_service->LoadWsdl(reply.Body);
        }
        // The first addItem would select that item and start eFunctionsChange on a half-filled
        // list. The blocker lasts to the end of the try block, and the handler is called once
        // after it.
        const QSignalBlocker quiet(eFunctions);
        eFunctions->clear();
        for (int i = 0; i < m_service->Functions()->Count(); ++i)
            if (m_service->Functions()->Items(i)->Supported)
                eFunctions->addItem(m_service->Functions()->Items(i)->FunctionName);
        // Reached only after a successful read; from here on SaveToAction writes the web service
        // settings.
        m_loaded = true;
        eFunctions->setEnabled(true);
        const auto* action = qobject_cast<const TWebServiceAction*>(Action());
        // Selects the stored function again, ignoring case. If the WSDL does not offer it as
        // supported, findText gives -1 and nothing is selected.
        eFunctions->setCurrentIndex(
            action ? eFunctions->findText(action->FunctionName(), Qt::MatchFixedString) : -1);
    } catch (const Exception& e) {
        QApplication::restoreOverrideCursor();
        ShowError(e.Message());
        return;
    }
    QApplication::restoreOverrideCursor();
    eFunctionsChange();
}

// Rebuilds the grid for the chosen function. If the name is not found, the grid stays as it is,
// for example with the stored lines that LoadFromAction put there.
void TEditorWebServiceForm::eFunctionsChange() {
    const TSOAPFunction* f = m_service->Functions()->Find(eFunctions->currentText());
    if (!f)
        return;
    const auto* action = qobject_cast<const TWebServiceAction*>(Action());
    // The variables come from the action and not from the grid, so entries typed since the last
    // save are not carried over to the new rows.
    const QStringList mappings = action ? action->VarToParams() : QStringList();
    eParameters->setEnabled(true);
    QStringList lines;
    // Input parameters come first, then results, one row each.
    for (const TSOAPParameters* list : {f->Parameters(), f->Results()})
        for (int i = 0; i < list->Count(); ++i)
            lines << list->Items(i)->Name() + QLatin1Char('=') +
                         VarToParamsValue(mappings, list->Items(i)->Name());
    SetGridLines(lines);
}

void TEditorWebServiceForm::SetGridLines(const QStringList& lines) {
    eParameters->setRowCount(0);
    for (const QString& line : lines) {
        // Splits at the first "=" only: "City=a=b" gives the name "City" and the value "a=b". A
        // line without "=" becomes a name with an empty variable.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const int row = eParameters->rowCount();
        eParameters->insertRow(row);
        auto* name = new QTableWidgetItem(eq < 0 ? line : line.left(eq));
        // Names come from the function or the stored lines, so only the variable column can be
        // edited.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        eParameters->setItem(row, 0, name);
        eParameters->setItem(row, 1, new QTableWidgetItem(eq < 0 ? QString() : line.mid(eq + 1)));
    }
}

// The reverse of SetGridLines, in row order. A row without a variable gives "City=", so the "=" is
// there even if the line first came without one.
QStringList TEditorWebServiceForm::GridLines() const {
    QStringList lines;
    for (int row = 0; row < eParameters->rowCount(); ++row) {
        const QTableWidgetItem* name = eParameters->item(row, 0);
        const QTableWidgetItem* value = eParameters->item(row, 1);
        lines << (name ? name->text() : QString()) + QLatin1Char('=') +
                     (value ? value->text() : QString());
    }
    return lines;
}

void TEditorWebServiceForm::LoadFromAction() {
    TActionEditForm::LoadFromAction();
    auto* action = qobject_cast<TWebServiceAction*>(Action());
    if (!action)
        return;
    eWSDL->setText(action->Wsdl());
    // Blocked so that eFunctionsChange does not run: the one entry is the stored name, and the
    // grid is filled from the stored mappings instead of a WSDL.
    const QSignalBlocker quiet(eFunctions);
    eFunctions->clear();
    eFunctions->addItem(action->FunctionName());
    eFunctions->setCurrentIndex(0);
    SetGridLines(action->VarToParams());
}

void TEditorWebServiceForm::SaveToAction() {
    // The base part is saved in any case, before the check that may end the method.
    TActionEditForm::SaveToAction();
    auto* action = qobject_cast<TWebServiceAction*>(Action());
    // Without a WSDL read here the operation stays as stored.
    if (!action || !m_loaded)
        return;
    action->SetWsdl(eWSDL->text());
    action->SetFunctionName(eFunctions->currentText());
    // The signature, SOAP values and URL come from the loaded WSDL, not from the form, so they are
    // taken over only when the function is found there.
    if (const TSOAPFunction* f = m_service->Functions()->Find(eFunctions->currentText())) {
        action->Parameters()->AssignParameters(*f->Parameters());
        action->Results()->AssignParameters(*f->Results());
        action->SetSoapMethNS(f->SoapMethNS);
        action->SetSoapAction(f->SoapAction);
        action->SetURL(f->URL);
    }
    action->SetVarToParams(GridLines());
}

// The keys are plain strings, so the compiler does not notice if an action class is renamed and
// its key here is not.
void RegisterHttpTcpEditors() {
    RegisterActionEditor("TWebServiceAction", &TEditorWebServiceForm::staticMetaObject);
    RegisterActionEditor("TTcpIpAction", &TEditorTcpIpForm::staticMetaObject);
    RegisterActionEditor("TGetHTTPAction", &TEditorGetHttpForm::staticMetaObject);
}
