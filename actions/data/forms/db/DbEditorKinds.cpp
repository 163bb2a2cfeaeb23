#include "DbEditorKinds.h"

#include "FDefineConnection.h"
#include "actions/data/db/ActionADO.h"
#include "actions/data/db/ActionOrvaneDB.h"
#include "actions/data/db/DbStatement.h"
#include "connections/ConnectionADO.h"
#include "connections/ConnectionSQLite.h"
#include "connections/forms/FConnectionFrame.h"
#include "core/qzExceptions.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFont>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringListModel>

IDbEditorHost::~IDbEditorHost() = default;
TDbEditorKind::~TDbEditorKind() = default;

QStringList DataSetFieldNames(const TDataSet& dataSet) {
    return dataSet.FieldNames();
}

namespace {

const TFlowProject& ProjectOf(const IDbEditorHost& host) {
    const TFlowProject* project = host.HostProject();
    if (!project)
        throw Exception(QStringLiteral("Action is not in a project."));
    return *project;
}

QString ExpandedConnectionString(IDbEditorHost& host) {
    return ProjectOf(host).ReplaceVariables(host.ConnectionStringEdit()->text());
}

// A new connection of the same kind with the settings of source.
std::unique_ptr<TConnection> CopyOf(const TConnection& source, const QString& className) {
    std::unique_ptr<TConnection> copy(CreateConnection(className));
    copy->Assign(source);
    return copy;
}

std::unique_ptr<TConnection> CopyOf(const TConnection& source) {
    return CopyOf(source, QLatin1String(source.metaObject()->className()));
}

// ---------------------------------------------------------------- ADO

class TAdoEditorKind : public TDbEditorKind {
public:
    explicit TAdoEditorKind(bool withTimeout) : m_withTimeout(withTimeout) {}

    void Setup(IDbEditorHost& host) override {
        if (!m_withTimeout)
            return;
        m_timeout = new QCheckBox(TranslateText(QStringLiteral("Timeout")));
        m_timeout->setObjectName(QStringLiteral("cbTimeout"));
        host.AddConnectionRow(QString(), m_timeout);
    }

    void Define(IDbEditorHost& host) override {
        bool ok = false;
        const QString caption = TranslateText(QStringLiteral("Connection string:"));
        const QString text =
            QInputDialog::getMultiLineText(host.HostWidget(), caption, caption, m_tested, &ok);
        if (ok && text != m_tested)
            host.ConnectionStringEdit()->setText(text);
    }

    TDataSet* OpenTest(IDbEditorHost& host) override {
        m_run.Free();
        auto connection = std::make_unique<TConnectionADO>();
        m_tested = ExpandedConnectionString(host);
        connection->SetPlainConnectionString(m_tested);
        connection->SetLoginPrompt(false);
        return m_run.Open(ProjectOf(host), std::move(connection), host.SqlText());
    }

    void Loaded(IDbEditorHost& host) override {
        if (auto* action = qobject_cast<TADOSelectAction*>(host.HostAction()); action && m_timeout)
            m_timeout->setChecked(action->Timeout() > 0);
    }

    void Saved(IDbEditorHost& host) override {
        if (auto* action = qobject_cast<TADOSelectAction*>(host.HostAction()); action && m_timeout)
            action->SetTimeout(m_timeout->isChecked() ? 30 : 0);
    }

private:
    bool m_withTimeout;
    QCheckBox* m_timeout = nullptr;
    QString m_tested; // the string of the last test
    TDbRun m_run;
};

// ---------------------------------------------------------------- SQLite

class TSQLiteEditorKind : public TDbEditorKind {
public:
    void Define(IDbEditorHost& host) override {
        const QString file = QFileDialog::getOpenFileName(
            host.HostWidget(), QString(), host.ConnectionStringEdit()->text(),
            QtFileFilter(QStringLiteral("Database Files (*.db)|*.db|All Files (*.*)|*.*")));
        if (!file.isEmpty())
            host.ConnectionStringEdit()->setText(file);
    }

    TDataSet* OpenTest(IDbEditorHost& host) override {
        m_run.Free();
        auto connection = std::make_unique<TConnectionSQLite>();
        connection->SetDatabaseName(ExpandedConnectionString(host));
        return m_run.Open(ProjectOf(host), std::move(connection), host.SqlText());
    }

private:
    TDbRun m_run;
};

// ---------------------------------------------------------------- connection kinds

class TOrvaneEditorKind : public TDbEditorKind {
public:
    ~TOrvaneEditorKind() override { m_test.Free(); }

    void Setup(IDbEditorHost& host) override {
        host.ConnectionStringEdit()->setReadOnly(true);
        // A kind that names no registered class fails the save before anything is stored.
        host.SetConnectionStringCheck([](const QString& text) {
            const std::unique_ptr<TConnection> probe(CreateConnection(text));
        });
        QPlainTextEdit* sql = host.SqlEdit();
        m_completer = new QCompleter(sql);
        m_completer->setObjectName(QStringLiteral("SynCompletionProposal1"));
        m_completer->setModel(new QStringListModel(m_completer));
        m_completer->setCaseSensitivity(Qt::CaseInsensitive);
        m_completer->setWidget(sql);
        QFont list(QStringLiteral("Courier New"));
        list.setStyleHint(QFont::Monospace);
        m_completer->popup()->setFont(list);
        QCompleter* completer = m_completer;
        QObject::connect(completer, qOverload<const QString&>(&QCompleter::activated), sql,
                         [sql, completer](const QString& item) {
                             QTextCursor cursor = sql->textCursor();
                             cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor,
                                                 int(completer->completionPrefix().size()));
                             cursor.insertText(item);
                             sql->setTextCursor(cursor);
                         });
        sql->installEventFilter(new TTrigger(this, &host, sql));
    }

    void Define(IDbEditorHost& host) override {
        TDefineConnectionForm dialog(host.HostWidget());
        dialog.eName->setText(QStringLiteral("db"));
        dialog.eName->setReadOnly(true);
        if (m_working)
            dialog.SetConnection(*m_working);
        if (dialog.exec() != QDialog::Accepted || !dialog.Connection())
            return;
        host.ConnectionStringEdit()->setText(
            QLatin1String(dialog.Connection()->metaObject()->className()));
        m_test.Free();
        m_working = CopyOf(*dialog.Connection());
        m_working->Open();
    }

    TDataSet* OpenTest(IDbEditorHost& host) override {
        m_test.Free();
        if (!m_working)
            throw Exception(QStringLiteral("No connection is defined."));
        return m_test.Open(ProjectOf(host), *m_working, host.SqlText());
    }

    void Loaded(IDbEditorHost& host) override {
        m_test.Free();
        m_working.reset();
        const TFlowAction* action = host.HostAction();
        const auto* own = action ? action->property("Connection").value<TConnection*>() : nullptr;
        if (own)
            m_working = CopyOf(*own);
    }

    void Saved(IDbEditorHost& host) override {
        if (!m_working)
            return;
        TConnection* copy = CopyOf(*m_working, host.ConnectionStringEdit()->text()).release();
        if (auto* iterator = qobject_cast<TOrvaneDatabaseIteratorAction*>(host.HostAction()))
            iterator->SetConnection(copy);
        else if (auto* select = qobject_cast<TOrvaneDatabaseSelectAction*>(host.HostAction()))
            select->SetConnection(copy);
        else
            delete copy;
    }

    TConnection* WorkingCopy() const override { return m_working.get(); }

    QStringList CompletionItems(IDbEditorHost& host) override {
        try {
            if (!m_working)
                return {};
            if (!m_working->GetActive())
                m_working->Open();
            const QString text = host.SqlEdit()->toPlainText();
            const int caret = host.SqlEdit()->textCursor().selectionStart();
            if (caret == 0 || text.at(caret - 1) != QLatin1Char('.'))
                return m_working->RuntimeTables();
            // The name before the dot: letters, digits, "_" and "." (a schema and its table).
            int start = caret - 1;
            while (start > 0 && (text.at(start - 1).isLetterOrNumber() ||
                                 text.at(start - 1) == QLatin1Char('_') ||
                                 text.at(start - 1) == QLatin1Char('.')))
                --start;
            const QStringList* fields =
                m_working->RuntimeFields(text.mid(start, caret - 1 - start));
            return fields ? *fields : QStringList();
        } catch (const std::exception&) {
            // A connection that cannot be opened: no proposal.
            return {};
        }
    }

private:
    // Ctrl+Space, or a typed ".", asks for the proposal.
    class TTrigger : public QObject {
    public:
        TTrigger(TOrvaneEditorKind* kind, IDbEditorHost* host, QObject* parent)
            : QObject(parent), m_kind(kind), m_host(host) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() != QEvent::KeyPress)
                return false;
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier)) {
                m_kind->ShowCompletion(*m_host);
                return true;
            }
            if (key->text() == QLatin1String(".")) {
                m_host->SqlEdit()->textCursor().insertText(QStringLiteral("."));
                m_kind->ShowCompletion(*m_host);
                return true;
            }
            return false;
        }

    private:
        TOrvaneEditorKind* m_kind;
        IDbEditorHost* m_host;
    };

    void ShowCompletion(IDbEditorHost& host) {
        const QStringList items = CompletionItems(host);
        if (items.isEmpty())
            return;
        static_cast<QStringListModel*>(m_completer->model())->setStringList(items);
        m_completer->setCompletionPrefix(QString());
        QRect rect = host.SqlEdit()->cursorRect();
        rect.setWidth(m_completer->popup()->sizeHintForColumn(0) +
                      m_completer->popup()->verticalScrollBar()->sizeHint().width());
        m_completer->complete(rect);
    }

    std::unique_ptr<TConnection> m_working;
    TDbQuery m_test; // freed before the working copy
    QCompleter* m_completer = nullptr;
};

} // namespace

std::unique_ptr<TDbEditorKind> NewAdoEditorKind(bool withTimeout) {
    return std::make_unique<TAdoEditorKind>(withTimeout);
}

std::unique_ptr<TDbEditorKind> NewSQLiteEditorKind() {
    return std::make_unique<TSQLiteEditorKind>();
}

std::unique_ptr<TDbEditorKind> NewOrvaneEditorKind() {
    return std::make_unique<TOrvaneEditorKind>();
}
