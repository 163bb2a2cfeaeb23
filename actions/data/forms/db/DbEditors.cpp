#include "DbEditors.h"

#include "actions/data/forms/DataEditorParts.h"
#include "actions/data/forms/NameValueGrid.h"

#include "actions/data/db/ActionDbIterator.h"
#include "connections/qzDataSetModel.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QSyntaxHighlighter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Keywords, quoted texts, numbers and comments of SQL in colour.
class TSqlHighlighter : public QSyntaxHighlighter {
public:
    explicit TSqlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
        m_keyword.setForeground(Qt::darkBlue);
        m_keyword.setFontWeight(QFont::Bold);
        m_text.setForeground(Qt::darkRed);
        m_number.setForeground(Qt::darkMagenta);
        m_comment.setForeground(Qt::darkGreen);
        m_comment.setFontItalic(true);
    }

protected:
    void highlightBlock(const QString& text) override {
        static const QRegularExpression keywords(
            QStringLiteral("\\b(SELECT|FROM|WHERE|AND|OR|NOT|IN|IS|NULL|LIKE|BETWEEN|ORDER|GROUP|"
                           "BY|HAVING|AS|JOIN|LEFT|RIGHT|INNER|OUTER|ON|INSERT|INTO|VALUES|UPDATE|"
                           "SET|DELETE|CREATE|DROP|TABLE|DISTINCT|UNION|ALL|CASE|WHEN|THEN|ELSE|"
                           "END|ASC|DESC|LIMIT|EXISTS)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression numbers(QStringLiteral("\\b\\d+(\\.\\d+)?\\b"));
        static const QRegularExpression texts(QStringLiteral("'([^']|'')*'?"));
        static const QRegularExpression comments(QStringLiteral("--.*$"));
        for (const auto& [re, format] :
             {std::pair{&keywords, &m_keyword}, std::pair{&numbers, &m_number},
              std::pair{&texts, &m_text}, std::pair{&comments, &m_comment}})
            for (auto it = re->globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                setFormat(int(m.capturedStart()), int(m.capturedLength()), *format);
            }
    }

private:
    QTextCharFormat m_keyword, m_text, m_number, m_comment;
};

// The value of a "name=value" line of lines whose name part equals name (ignoring case).
QString LineValue(const QStringList& lines, const QString& name) {
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

} // namespace

// ---------------------------------------------------------------- the base iterator editor

TEditorDbIteratorForm::TEditorDbIteratorForm(const QString& caption,
                                             std::unique_ptr<TDbEditorKind> kind, QWidget* parent)
    : TFieldsEditForm(parent), m_kind(std::move(kind)) {
    setWindowTitle(TranslateText(caption));
    QWidget* connection = DetailsPage();
    connection->setObjectName(QStringLiteral("tbConnection"));
    PageControl1->setTabText(PageControl1->indexOf(connection),
                             TranslateText(QStringLiteral("Connection")));

    eConnectionString = static_cast<QLineEdit*>(
        AddText("ConnectionString", QStringLiteral("Connection string:"), true).Control);
    btnDefineConnection = new QPushButton(TranslateText(QStringLiteral("Define")));
    btnDefineConnection->setObjectName(QStringLiteral("btnDefineConnection"));
    btnDefineConnection->setAutoDefault(false);
    AddWidgetRow(QString(), btnDefineConnection);
    AddWidgetRow(QString(), BoldHeading(QStringLiteral("SQL"), connection));
    eSQL = static_cast<QPlainTextEdit*>(AddMemo("SQL", QString(), true).Control);
    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setStyleHint(QFont::Monospace);
    eSQL->setFont(mono);
    new TSqlHighlighter(eSQL->document());
    btnTest = new QPushButton(TranslateText(QStringLiteral("Test")));
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnTest->setAutoDefault(false);
    AddWidgetRow(QString(), btnTest);

    tbVariables = new QWidget();
    tbVariables->setObjectName(QStringLiteral("tbVariables"));
    auto* variables = new QVBoxLayout(tbVariables);
    variables->addWidget(BoldHeading(QStringLiteral("Variables"), tbVariables));
    eParameters =
        new TNameValueGrid(QStringLiteral("Field"), QStringLiteral("Variable"), tbVariables);
    eParameters->setObjectName(QStringLiteral("eParameters"));
    variables->addWidget(eParameters, 1);
    PageControl1->addTab(tbVariables, TranslateText(QStringLiteral("Variables")));

    tbData = new QWidget();
    tbData->setObjectName(QStringLiteral("tbData"));
    auto* data = new QVBoxLayout(tbData);
    data->addWidget(BoldHeading(QStringLiteral("Data"), tbData));
    DataGrid = new QTableView(tbData);
    DataGrid->setObjectName(QStringLiteral("DataGrid"));
    data->addWidget(DataGrid, 1);
    PageControl1->addTab(tbData, TranslateText(QStringLiteral("Data")));

    connect(btnDefineConnection, &QPushButton::clicked, this,
            [this] { btnDefineConnectionClick(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTestClick(); });
    m_kind->Setup(*this);
}

TEditorDbIteratorForm::~TEditorDbIteratorForm() {
    // The grid lets go of the test result before the kind frees it.
    DataGrid->setModel(nullptr);
    delete m_dataSource;
    m_kind.reset();
}

QString TEditorDbIteratorForm::SqlText() const {
    return MemoLines(eSQL).join(QStringLiteral("\r\n"));
}

void TEditorDbIteratorForm::SetConnectionStringCheck(std::function<void(const QString&)> check) {
    Field("ConnectionString")->ToValue = [check](const QString& text) {
        check(text);
        return QVariant(text);
    };
}

namespace {

TDbIteratorAction* DbAction(TFlowAction* action) {
    return qobject_cast<TDbIteratorAction*>(action);
}

} // namespace

void TEditorDbIteratorForm::FillVariableLists() {
    TFieldsEditForm::FillVariableLists();
    GetVariableNames(eParameters->PickList(), 1, false);
}

void TEditorDbIteratorForm::LoadFromAction() {
    TFieldsEditForm::LoadFromAction();
    if (const TDbIteratorAction* action = DbAction(Action()))
        eParameters->SetLines(action->FieldsToVar());
    m_kind->Loaded(*this);
}

void TEditorDbIteratorForm::SaveToAction() {
    TFieldsEditForm::SaveToAction();
    if (TDbIteratorAction* action = DbAction(Action()))
        action->SetFieldsToVar(eParameters->Lines());
    m_kind->Saved(*this);
}

void TEditorDbIteratorForm::btnDefineConnectionClick() {
    try {
        m_kind->Define(*this);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

void TEditorDbIteratorForm::btnTestClick() {
    DataGrid->setModel(nullptr);
    delete m_dataSource;
    m_dataSource = nullptr;
    try {
        TDataSet* result = m_kind->OpenTest(*this);
        m_dataSource = new TDataSetTableModel(result, this);
        DataGrid->setModel(m_dataSource);
        // One row per field of the result, with the variable the stored lines give it;
        // rows typed but not saved give way.
        const QStringList stored =
            DbAction(Action()) ? DbAction(Action())->FieldsToVar() : QStringList();
        QStringList lines;
        for (const QString& field : DataSetFieldNames(*result))
            lines << field + QLatin1Char('=') + LineValue(stored, field);
        eParameters->SetLines(lines);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

TEditorDBForm::TEditorDBForm(const QString& caption, std::unique_ptr<TDbEditorKind> kind,
                             QWidget* parent)
    : TEditorDbIteratorForm(caption, std::move(kind), parent) {
    cbExecute =
        static_cast<QCheckBox*>(AddCheck("ExecuteSQL", QStringLiteral("Execute SQL")).Control);
    cbExecute->setObjectName(QStringLiteral("cbExecute"));
    // The box belongs on the "Variables" page, under a heading of its own.
    auto* layout = static_cast<QVBoxLayout*>(tbVariables->layout());
    cbExecute->setParent(tbVariables);
    layout->addWidget(BoldHeading(QStringLiteral("Execution options"), tbVariables));
    layout->addWidget(cbExecute);
}

// ---------------------------------------------------------------- the editors

TEditorADOIteratorForm::TEditorADOIteratorForm(QWidget* parent)
    : TEditorDbIteratorForm(QStringLiteral("ADO Iterator action"), NewAdoEditorKind(false),
                            parent) {}
TEditorADOSelectForm::TEditorADOSelectForm(QWidget* parent)
    : TEditorDBForm(QStringLiteral("ADO Select action"), NewAdoEditorKind(true), parent) {}
TEditorSQLiteIteratorForm::TEditorSQLiteIteratorForm(QWidget* parent)
    : TEditorDbIteratorForm(QStringLiteral("SQLite iterator action"), NewSQLiteEditorKind(),
                            parent) {}
TEditorSQLiteSelectForm::TEditorSQLiteSelectForm(QWidget* parent)
    : TEditorDBForm(QStringLiteral("SQLite select action"), NewSQLiteEditorKind(), parent) {}
TEditorOrvaneDatabaseIteratorForm::TEditorOrvaneDatabaseIteratorForm(QWidget* parent)
    : TEditorDbIteratorForm(QStringLiteral("Orvane DB iterator action"), NewOrvaneEditorKind(),
                            parent) {}
TEditorOrvaneDatabaseSelectForm::TEditorOrvaneDatabaseSelectForm(QWidget* parent)
    : TEditorDBForm(QStringLiteral("Orvane DB select action"), NewOrvaneEditorKind(), parent) {}

void RegisterDbEditors() {
    RegisterActionEditor("TADOIteratorAction", &TEditorADOIteratorForm::staticMetaObject);
    RegisterActionEditor("TADOSelectAction", &TEditorADOSelectForm::staticMetaObject);
    RegisterActionEditor("TSQLiteIteratorAction", &TEditorSQLiteIteratorForm::staticMetaObject);
    RegisterActionEditor("TSQLiteSelectAction", &TEditorSQLiteSelectForm::staticMetaObject);
    RegisterActionEditor("TOrvaneDatabaseIteratorAction",
                         &TEditorOrvaneDatabaseIteratorForm::staticMetaObject);
    RegisterActionEditor("TOrvaneDatabaseSelectAction",
                         &TEditorOrvaneDatabaseSelectForm::staticMetaObject);
}
