// The editors of the database actions, offscreen: what they load and store, "Test" against a
// SQLite file (the result on "Data", its fields on "Variables"), the select's "Execute SQL" and
// the ADO "Timeout", the connection kinds' working copy and SQL proposal.

#include "actions/data/forms/db/DbEditors.h"
#include "actions/data/db/DbActions.h"
#include "actions/data/forms/DataEditors.h"
#include "actions/data/forms/db/FDefineConnection.h"
#include "actions/data/forms/NameValueGrid.h"
#include "connections/ConnectionKinds.h"
#include "connections/forms/RegisterConnectionFrames.h"
#include "connections/qzDataSetModel.h"
#include "flow/actions/FlowActions.h"
#include "support/EditorCases.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

namespace {

// Builds a small SQLite file and returns its path. The tests rely on its contents: two tables, and
// the item rows 1 "pen" and 2 "ink", so a condition such as id >= 2 leaves just "ink".
QString MakeShop(const QString& name) {
    const QString file = NewTestFolder(name) + QStringLiteral("/shop.db");
    {
        // The inner block destroys the query and the database handle before removeDatabase runs;
        // Qt warns that the connection is still in use if either is alive. Removing it frees the
        // name "mk" for the next call.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mk"));
        db.setDatabaseName(file);
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return
        // void.
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec("CREATE TABLE items (id INTEGER, name TEXT, price REAL)"));
        EXPECT_TRUE(q.exec("CREATE TABLE orders (no INTEGER, item INTEGER)"));
        EXPECT_TRUE(q.exec("INSERT INTO items VALUES (1, 'pen', 2.5), (2, 'ink', 7)"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mk"));
    return file;
}

// Both fixtures below call this, so in a full run every registration happens twice in one process
// and has to tolerate that.
void RegisterAll() {
    RegisterFlowActions();
    RegisterConnections();
    RegisterConnectionFrames();
    RegisterDbActions();
    RegisterDbEditors();
}

class DbEditors : public ::testing::TestWithParam<TEditorCase> {
protected:
    static void SetUpTestSuite() { RegisterAll(); }
};

// The tests written with TEST_F have no table row to read, so they get a fixture without a
// parameter.
class DbEditorsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAll(); }
};

TEST_P(DbEditors, LoadsRefusesOrSaves) {
    CheckEditorCase(GetParam());
}

// Rows have the action class, the starting properties, the editor's input, the expected message or
// nullptr, and the stored result. In SQLiteIterator_Saves the SQL is entered with "\n" and
// expected back with "\r\n": line ends are converted on saving.
const TEditorCase Cases[] = {
    {"SQLiteIterator_Saves",
     "TSQLiteIteratorAction",
     {{"ConnectionString", "/a.db"}, {"SQL", "SELECT 1"}},
     {{"ConnectionString", "%Folder%/b.db"}, {"SQL", "SELECT a\nFROM t"}},
     nullptr,
     {{"ConnectionString", "%Folder%/b.db"}, {"SQL", "SELECT a\r\nFROM t"}}},
    {"SQLiteSelect_SavesExecute",
     "TSQLiteSelectAction",
     {{"ConnectionString", "/a.db"}, {"ExecuteSQL", false}},
     {{"ExecuteSQL", "True"}, {"SQL", "UPDATE t SET a = 1"}},
     nullptr,
     {{"ExecuteSQL", "true"}, {"SQL", "UPDATE t SET a = 1"}}},
    {"AdoIterator_Saves",
     "TADOIteratorAction",
     {},
     {{"ConnectionString", "Provider=MSDASQL;DSN=x"}},
     nullptr,
     {{"ConnectionString", "Provider=MSDASQL;DSN=x"}}},
    {"Orvane_NoKindIsRefused",
     "TOrvaneDatabaseSelectAction",
     {},
     {{"SQL", "SELECT 1"}},
     "Class  not found",
     {{"SQL", ""}}},
    {"Orvane_KindIsStored",
     "TOrvaneDatabaseIteratorAction",
     {{"ConnectionString", "TConnectionSQLite"}},
     {{"SQL", "SELECT 2"}},
     nullptr,
     {{"ConnectionString", "TConnectionSQLite"}, {"SQL", "SELECT 2"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DbEditors, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// An editor over a new action of the class, in a project with the variables Id and Name.
struct TEditorFixture {
    // Members are destroyed in reverse order: the form goes first, then the project with the
    // action it edits, and the message scope last, so it covers the whole life of the editor.
    TInteractionScope boxes;
    TFlowProject project;
    TFlowAction* action = nullptr;
    std::unique_ptr<TEditorDbIteratorForm> form;

    // The order matters: the action joins the project, setUp gives it its properties, and only
    // then is the editor created and PrepareEdit called. Properties set after that would not be in
    // the loaded fields.
    TEditorFixture(const char* className, const std::function<void(TFlowAction*)>& setUp) {
        for (const char* name : {"Id", "Name", "Min"})
            project.Variables()->Add()->SetVariableName(QLatin1String(name));
        // Queries in the tests use this variable as ":Min". With the value 2 it picks the "ink"
        // row of the shop file.
        project.Variables()->FindByName(QStringLiteral("Min"))->SetValue(Variant(2));
        action = static_cast<TFlowAction*>(CreateComponent(QLatin1String(className), nullptr));
        action->SetDisplayName(QStringLiteral("Db1"));
        project.AddAction(action);
        setUp(action);
        // The class name has to belong to an action whose editor derives from
        // TEditorDbIteratorForm; for another editor the cast gives null and the next line has no
        // form to work on.
        form.reset(dynamic_cast<TEditorDbIteratorForm*>(CreateActionEditor(action)));
        form->PrepareEdit();
        form->show();
    }
    // One line per grid row, as "field=variable"; the right side is empty while no variable is
    // assigned.
    QStringList Grid() const { return form->eParameters->Lines(); }
};

// Goes through the property system, so it needs no concrete action type. The result is null when
// the action has no connection object.
QObject* ConnectionOf(TFlowAction* action) {
    return action->property("Connection").value<QObject*>();
}

// Runs once for each SQLite action, both of which are expected to behave the same. It follows the
// grid through three states: as stored, as rebuilt by "Test", and as saved after a cell is filled
// in.
TEST_F(DbEditorsTest, Test_ShowsTheResultAndListsItsFieldsWithStoredVariables) {
    const QString file = MakeShop(QStringLiteral("edtest"));
    for (const char* cls : {"TSQLiteIteratorAction", "TSQLiteSelectAction"}) {
        SCOPED_TRACE(cls);
        TEditorFixture f(cls, [&file](TFlowAction* a) {
            a->setProperty("ConnectionString", file);
            a->setProperty("SQL", QStringLiteral("SELECT id FROM items"));
            // "gone" is deliberately not a column of the query, to show what happens to a stored
            // mapping whose field no longer exists.
            a->setProperty("FieldsToVar", QStringList{"id=Id", "gone=Name"});
        });
        EXPECT_EQ(f.Grid(), (QStringList{"id=Id", "gone=Name"}));
        // The test runs the editor's text, with a parameter from the variables.
        f.form->eSQL->setPlainText(QStringLiteral("SELECT id, name\nFROM items WHERE id >= :Min"));
        f.form->btnTest->click();
        EXPECT_TRUE(f.boxes->Messages.isEmpty()) << f.boxes->Messages.join('|').toStdString();
        // An ASSERT, since the next lines read through this pointer.
        ASSERT_NE(f.form->DataSource1(), nullptr);
        EXPECT_EQ(f.form->DataSource1()->rowCount(), 1);
        // Column 1 is "name". Of the two items only id 2 meets id >= 2, so the single row holds
        // "ink".
        EXPECT_EQ(f.form->DataSource1()->data(f.form->DataSource1()->index(0, 1)).toString(),
                  "ink");
        // The grid now follows the result's columns: "id" keeps its stored variable, "gone" is
        // dropped, and "name" appears without a variable.
        EXPECT_EQ(f.Grid(), (QStringList{"id=Id", "name="}));
        // Row 1 is the "name" field and column 1 its variable, so this turns "name=" into
        // "name=Name".
        f.form->eParameters->item(1, 1)->setText(QStringLiteral("Name"));
        f.form->btnOk->click();
        EXPECT_EQ(f.form->result(), QDialog::Accepted);
        EXPECT_EQ(f.action->property("FieldsToVar").toStringList(),
                  (QStringList{"id=Id", "name=Name"}));
        // The text was set with "\n"; the action receives "\r\n".
        EXPECT_EQ(f.action->property("SQL").toString(),
                  "SELECT id, name\r\nFROM items WHERE id >= :Min");
    }
}

// The query names a table the shop file lacks, so "Test" fails in the database. The mapping must
// survive, or one mistyped query would cost the user the assigned variables.
TEST_F(DbEditorsTest, Test_FailureShowsTheDatabaseMessageAndKeepsTheGrid) {
    const QString file = MakeShop(QStringLiteral("edfail"));
    TEditorFixture f("TSQLiteIteratorAction", [&file](TFlowAction* a) {
        a->setProperty("ConnectionString", file);
        a->setProperty("SQL", QStringLiteral("SELECT * FROM missing_table"));
        a->setProperty("FieldsToVar", QStringList{"id=Id"});
    });
    f.form->btnTest->click();
    // The size is asserted first because Messages[0] is read next.
    ASSERT_EQ(f.boxes->Messages.size(), 1);
    EXPECT_TRUE(f.boxes->Messages[0].contains(QStringLiteral("no such table: missing_table")))
        << f.boxes->Messages[0].toStdString();
    EXPECT_EQ(f.Grid(), QStringList{"id=Id"});
    EXPECT_TRUE(f.form->isVisible());
}

// The box knows only on and off, while the property is a number. Each stored value is loaded, the
// box is flipped and OK is clicked: 30 and 7 show as checked and become 0, while 0 shows as
// unchecked and becomes 30.
TEST_F(DbEditorsTest, AdoSelect_TimeoutBoxStoresThirtyOrNone) {
    for (const int stored : {30, 0, 7}) {
        SCOPED_TRACE(stored);
        TEditorFixture f("TADOSelectAction",
                         [stored](TFlowAction* a) { a->setProperty("Timeout", stored); });
        auto* box = f.form->findChild<QCheckBox*>(QStringLiteral("cbTimeout"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), stored > 0);
        box->setChecked(!box->isChecked());
        f.form->btnOk->click();
        EXPECT_EQ(f.action->property("Timeout").toInt(), stored > 0 ? 0 : 30);
    }
    TEditorFixture iterator("TADOIteratorAction", [](TFlowAction*) {});
    // The check box belongs to the select's editor; the iterator's editor must not have one.
    EXPECT_EQ(iterator.form->findChild<QCheckBox*>(QStringLiteral("cbTimeout")), nullptr);
}

// The editor works on its own copy of the connection. The test uses that copy for a query, lets
// one OK fail, then lets one succeed, and looks at the action's connection after each.
TEST_F(DbEditorsTest, Orvane_WorkingCopyTestsSavesBackAndSurvivesAFailedOk) {
    const QString file = MakeShop(QStringLiteral("edorvane"));
    TEditorFixture f("TOrvaneDatabaseSelectAction", [&file](TFlowAction* a) {
        // Setting the class name is what gives the action a connection object, so it has to come
        // before the next line, which sets a property on that object.
        a->setProperty("ConnectionString", QStringLiteral("TConnectionSQLite"));
        ConnectionOf(a)->setProperty("DatabaseName", file);
        a->setProperty("SQL", QStringLiteral("SELECT name FROM items WHERE id = :Min"));
    });
    EXPECT_TRUE(f.form->eConnectionString->isReadOnly());
    EXPECT_EQ(f.form->eConnectionString->text(), "TConnectionSQLite");
    // Kept only to compare addresses after the save; it is never dereferenced.
    QObject* before = ConnectionOf(f.action);
    f.form->btnTest->click();
    EXPECT_TRUE(f.boxes->Messages.isEmpty()) << f.boxes->Messages.join('|').toStdString();
    EXPECT_EQ(f.Grid(), QStringList{"name="});
    // The editor's copy has the file name too, otherwise the query could not find the row. With
    // Min at 2 that row is "ink".
    EXPECT_EQ(f.form->DataSource1()->data(f.form->DataSource1()->index(0, 0)).toString(), "ink");

    // A failed OK (no name) leaves the action's connection with its settings.
    f.form->eName->clear();
    f.form->btnOk->click();
    EXPECT_NE(f.form->result(), QDialog::Accepted);
    ASSERT_NE(ConnectionOf(f.action), nullptr);
    EXPECT_EQ(ConnectionOf(f.action)->property("DatabaseName").toString(), file);

    f.form->eName->setText(QStringLiteral("Db1"));
    f.form->btnOk->click();
    EXPECT_EQ(f.form->result(), QDialog::Accepted);
    // A new object with the working copy's settings.
    ASSERT_NE(ConnectionOf(f.action), nullptr);
    EXPECT_NE(ConnectionOf(f.action), before);
    EXPECT_EQ(ConnectionOf(f.action)->property("DatabaseName").toString(), file);
}

// Proposals depend on the text before the cursor: after "items." they are that table's fields, and
// elsewhere the table names.
TEST_F(DbEditorsTest, Orvane_ProposesTablesThenTheFieldsOfTheTableBeforeTheDot) {
    const QString file = MakeShop(QStringLiteral("edcomplete"));
    TEditorFixture f("TOrvaneDatabaseIteratorAction", [&file](TFlowAction* a) {
        a->setProperty("ConnectionString", QStringLiteral("TConnectionSQLite"));
        ConnectionOf(a)->setProperty("DatabaseName", file);
    });
    // setPlainText leaves the cursor at the start, so it is moved to the end, where a user would
    // be typing. Sorting makes the comparison independent of the order in which the database lists
    // its names.
    const auto itemsAt = [&f](const QString& text) {
        f.form->eSQL->setPlainText(text);
        QTextCursor cursor = f.form->eSQL->textCursor();
        cursor.movePosition(QTextCursor::End);
        f.form->eSQL->setTextCursor(cursor);
        QStringList items = f.form->Kind().CompletionItems(*f.form);
        items.sort(Qt::CaseInsensitive);
        return items;
    };
    EXPECT_EQ(itemsAt(QString()), (QStringList{"items", "orders"}));
    EXPECT_EQ(itemsAt(QStringLiteral("SELECT * FROM ")), (QStringList{"items", "orders"}));
    EXPECT_EQ(itemsAt(QStringLiteral("SELECT items.")), (QStringList{"id", "name", "price"}));
    // An unknown name before the dot gives an empty list, not the table names.
    EXPECT_EQ(itemsAt(QStringLiteral("SELECT nothing.")), QStringList());

    // The second proposal for a table does not ask the database again.
    {
        // Changes the table through a second connection, behind the editor's back. The block ends
        // the handle's life before its connection name is removed.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("alt"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("ALTER TABLE items ADD COLUMN extra TEXT"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("alt"));
    // "extra" is in the file by now but not in the list, which shows that the fields came from the
    // earlier proposal for "items".
    EXPECT_EQ(itemsAt(QStringLiteral("SELECT x FROM items WHERE items.")),
              (QStringList{"id", "name", "price"}));

    // Ctrl+Space shows the proposal.
    f.form->eSQL->setFocus();
    // The editor still holds the text of the last itemsAt call with the cursor behind "items.", so
    // there is something to propose.
    QTest::keyClick(f.form->eSQL, Qt::Key_Space, Qt::ControlModifier);
    auto* completer = f.form->findChild<QCompleter*>(QStringLiteral("SynCompletionProposal1"));
    ASSERT_NE(completer, nullptr);
    EXPECT_TRUE(completer->popup()->isVisible());
}

// With no kind chosen, asking for proposals gives an empty list without a message, while "Test"
// reports exactly one error.
TEST_F(DbEditorsTest, Orvane_WithoutAConnectionNoProposalAndTestRefuses) {
    TEditorFixture f("TOrvaneDatabaseIteratorAction", [](TFlowAction*) {});
    EXPECT_TRUE(f.form->Kind().CompletionItems(*f.form).isEmpty());
    f.form->btnTest->click();
    EXPECT_EQ(f.boxes->Messages, QStringList{"Error: No connection is defined."});
}

// Starts with a MySQL connection and switches to SQLite inside the dialog, so it covers both
// directions: what the editor hands to the dialog and what it takes back.
TEST_F(DbEditorsTest, Orvane_DefineTakesTheDialogsConnectionAndOffersTheGivenOne) {
    const QString file = MakeShop(QStringLiteral("eddefine"));
    TEditorFixture f("TOrvaneDatabaseIteratorAction", [](TFlowAction* a) {
        a->setProperty("ConnectionString", QStringLiteral("TConnectionMySQL"));
        ConnectionOf(a)->setProperty("Host", QStringLiteral("db.example.org"));
        a->setProperty("SQL", QStringLiteral("SELECT name FROM items ORDER BY id"));
    });
    QString shownHost, shownName;
    bool nameReadOnly = false;
    // Set up before the click, which does not return until the dialog is closed. A modal window of
    // another type is closed at once so that the test cannot hang; the shown values then stay
    // empty and the checks below fail.
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<TDefineConnectionForm*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        shownName = dialog->eName->text();
        nameReadOnly = dialog->eName->isReadOnly();
        // Read before the kind is changed, because "eHost" belongs to the MySQL frame and goes
        // away with it.
        shownHost = dialog->pConnection->findChild<QLineEdit*>(QStringLiteral("eHost"))->text();
        dialog->eConnectionType->setCurrentIndex(
            dialog->eConnectionType->findData(QStringLiteral("TConnectionSQLite")));
        // Called directly so that the SQLite frame is in place when the next line looks for its
        // "eDatabaseName" edit.
        dialog->eConnectionTypeChange();
        dialog->pConnection->findChild<QLineEdit*>(QStringLiteral("eDatabaseName"))->setText(file);
        dialog->btnOk->click();
    });
    f.form->btnDefineConnection->click();
    EXPECT_EQ(shownName, "db");
    EXPECT_TRUE(nameReadOnly);
    EXPECT_EQ(shownHost, "db.example.org");
    EXPECT_EQ(f.form->eConnectionString->text(), "TConnectionSQLite");
    EXPECT_TRUE(f.boxes->Messages.isEmpty()) << f.boxes->Messages.join('|').toStdString();
    f.form->btnTest->click();
    // The query has no condition, so both items come back. This also shows that the editor already
    // uses the new connection before OK.
    EXPECT_EQ(f.form->DataSource1()->rowCount(), 2);
    f.form->btnOk->click();
    ASSERT_EQ(f.form->result(), QDialog::Accepted);
    // Only OK hands the new kind to the action: the object's class, its file name and the
    // ConnectionString property all have to agree.
    EXPECT_STREQ(ConnectionOf(f.action)->metaObject()->className(), "TConnectionSQLite");
    EXPECT_EQ(ConnectionOf(f.action)->property("DatabaseName").toString(), file);
    EXPECT_EQ(f.action->property("ConnectionString").toString(), "TConnectionSQLite");
}

} // namespace
