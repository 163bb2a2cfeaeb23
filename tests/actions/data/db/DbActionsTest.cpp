// The database iterator and select actions over real databases: SQLite files made by the
// tests, the same through the ADO kind (the SQLite ODBC driver), MariaDB and PostgreSQL servers
// started on loopback and a Firebird database file; variables reaching SQL as parameters,
// binary values as bytes; failures and their messages.

#include "actions/data/db/DbActions.h"
#include "../../../flow/actions/ActionTestSupport.h"
#include "actions/data/db/ActionADO.h"
#include "actions/data/db/ActionOrvaneDB.h"
#include "actions/data/db/ActionSQLite.h"
#include "actions/data/db/DbStatement.h"
#include "connections/ConnectionIB.h"
#include "connections/ConnectionKinds.h"
#include "connections/ConnectionMySQL.h"
#include "connections/ConnectionPostgre.h"
#include "connections/ConnectionSQLite.h"
#include "flow/actions/ActionLoops.h"
#include "flow/actions/FlowActions.h"
#include "flow/script/FlowScript.h"
#include "stream/qzComponentStream.h"

#include "support/TestServers.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

namespace {

// A fresh SQLite file with the table people (id, name, city) and rows 1..count.
QString MakePeople(const QString& folder, int count = 5) {
    const QString file = NewTestFolder(folder) + QStringLiteral("/people.db");
    {
        // The inner block ends the life of db and q before removeDatabase() runs; QtSql warns
        // about a connection that is removed while a handle or query still uses it. The name "mk"
        // keeps this connection apart from the default one and from those the actions open.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mk"));
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, city TEXT)"));
        // Odd ids get the city 'odd' and even ids get NULL, so five rows give 'odd' for 1, 3 and 5
        // and NULL for 2 and 4; later expectations count on this split. The first arg() fills both
        // places of %1, the id and the end of the name.
        for (int i = 1; i <= count; ++i)
            EXPECT_TRUE(q.exec(QStringLiteral("INSERT INTO people VALUES (%1, 'name%1', %2)")
                                   .arg(i)
                                   .arg(i % 2 ? QStringLiteral("'odd'") : QStringLiteral("NULL"))));
    }
    // The helper has to take its own connection out of the list, because the tests read
    // QSqlDatabase's connection names afterwards and expect none.
    QSqlDatabase::removeDatabase(QStringLiteral("mk"));
    return file;
}

// Reads the first column of the first row as text, over a connection of its own, so a test checks
// what reached the file and not what an action reports. A query without rows, one that fails and a
// NULL value all give an empty string.
QString Scalar(const QString& file, const QString& sql) {
    QString result;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rd"));
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        if (q.next())
            result = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rd"));
    return result;
}

// The run's messages of one source, without "source: ".
QStringList MessagesOf(const TFlowProject& project, const QString& source) {
    // Each kept message becomes "type|text", with the type as its number: "Iter: Iteration 1." of
    // type 3 is returned as "3|Iteration 1.". Messages from other sources are dropped, and the
    // order of the run is kept.
    QStringList out;
    const QString prefix = source + QStringLiteral(": ");
    for (const TFlowMessage& m : project.Messages())
        if (m.Text.startsWith(prefix))
            out << QStringLiteral("%1|%2").arg(int(m.Type)).arg(m.Text.mid(prefix.size()));
    return out;
}

// Base fixture of the SQLite, ADO and Firebird tests and parent of the two server fixtures. It
// holds no state: each test builds its own project and database file.
class DbActions : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. A derived fixture that declares its own
    // SetUpTestSuite() hides this one and has to call it explicitly, or the kinds stay
    // unregistered for its tests.
    static void SetUpTestSuite() {
        RegisterFlowActions();
        RegisterConnections();
        RegisterDbActions();
    }
};

// A child that records each pass: the variables' values as text ("Null" for Null).
class TRecorderAction : public TFlowAction {
    Q_OBJECT
public:
    // Borrowed from the test, which keeps the list alive for as long as the project runs. It may
    // stay null only when Work is set, since Execute() then returns before it touches the list.
    QStringList* Seen = nullptr;
    // Names of the project's variables to record, in the order their values are joined. With an
    // empty list each pass still adds one empty string, so the length of Seen counts the passes.
    QStringList Vars;
    std::function<void(TFlowAction*)> Work; // in place of recording
    void Execute() override {
        // Work replaces the recording altogether and gets the action itself, through which it
        // reaches the project of the current run.
        if (Work)
            return Work(this);
        QStringList values;
        for (const QString& v : Vars) {
            const Variant value = GetProject()->VariableByName(v)->GetValue();
            // Null gets a word of its own because its text could not be told from an empty value;
            // a record with id 2 and no city is recorded as "2,Null".
            values << (value.IsNull() ? QStringLiteral("Null") : value.ToString());
        }
        *Seen << values.join(QLatin1Char(','));
    }
    QString GetCaption() const override { return QStringLiteral("Recorder"); }
};

// Adds a recorder under parent that appends to seen by address, so several recorders may share one
// list and their entries interleave in the order they run. The returned action lets the caller
// rename it or set a condition.
TRecorderAction* AddRecorder(TFlowObject* parent, QStringList& seen, const QStringList& vars) {
    return Add<TRecorderAction>(parent, QStringLiteral("Child"), [&seen, vars](auto* r) {
        r->Seen = &seen;
        r->Vars = vars;
    });
}

// Every database connection the QtSql layer still knows: a released run leaves none.
QStringList OpenSqlConnections() {
    // connectionNames() lists connections that were added and not yet removed, whether open or
    // closed. An empty list therefore shows that an action removed its connection and did not
    // merely close it.
    return QSqlDatabase::connectionNames();
}

// Makes a select action of the kind under test in parent.
using TAddSelect = std::function<TDBAction*(TFlowObject*, const QString&)>;

// The table bin gets two binary values (1: 00 01 FF 80, 2: empty) through the kind's own SQL;
// each is read into a variable and written back as ":B", as "'%B%'" and as a bare %B%. Every
// copy must read back as the same bytes, the empty one as an empty value, not NULL.
void CheckBinaryRoundTrip(const TAddSelect& add, const QString& create, const QString& fill) {
    // The whole sequence is first laid out as actions of one project and then run by a single
    // RunProject(). The lambdas below only add actions, so their order here is the order in which
    // the SQL reaches the database.
    TFlowProject project;
    AddVariable(project, QStringLiteral("B"));
    AddVariable(project, QStringLiteral("R"));
    // Numbers the actions S1, S2 and so on, so that an error message tells which step failed.
    int step = 0;
    const auto exec = [&](const QString& sql) {
        TDBAction* a = add(&project, QStringLiteral("S%1").arg(++step));
        a->SetSQL(sql);
        a->SetExecuteSQL(true);
    };
    // Reads one value into the variable that mapping names, written as "field=variable".
    const auto read = [&](const QString& sql, const char* mapping) {
        TDBAction* a = add(&project, QStringLiteral("S%1").arg(++step));
        a->SetSQL(sql);
        a->SetFieldsToVar({QString::fromLatin1(mapping)});
    };
    std::vector<std::pair<QString, Variant>> seen; // the written row's id and what it reads
    exec(create);
    exec(fill);
    // Index 0 belongs to the row with id 1 and index 1 to the row with id 2. The first value holds
    // a zero byte and bytes above 7F, which a detour through text would cut short or change.
    const QByteArray expected[] = {QByteArray::fromHex("0001FF80"), QByteArray()};
    for (int id : {1, 2}) {
        // B is reused for both source rows, so the three inserts that copy it have to come before
        // the next turn of the loop reads the second value into it.
        read(QStringLiteral("SELECT v FROM bin WHERE id = %1").arg(id), "v=B");
        // The target id tells how the value was written: 10 + id for the parameter, 20 + id for
        // the quoted reference and 30 + id for the bare one. Source row 2 thus ends up in rows 12,
        // 22 and 32.
        exec(QStringLiteral("INSERT INTO bin VALUES (%1, :B)").arg(10 + id));
        exec(QStringLiteral("INSERT INTO bin VALUES (%1, '%B%')").arg(20 + id));
        exec(QStringLiteral("INSERT INTO bin VALUES (%1, %B%)").arg(30 + id));
        for (int copy : {10, 20, 30}) {
            read(QStringLiteral("SELECT v FROM bin WHERE id = %1").arg(copy + id), "v=R");
            // R is overwritten by the next read, so a recorder right behind each read picks up the
            // value while it is still there. The numbers are captured by value because the loops
            // are long over when the project runs.
            Add<TRecorderAction>(&project, QStringLiteral("Look"), [&seen, copy, id](auto* r) {
                r->Work = [&seen, copy, id](TFlowAction* self) {
                    seen.emplace_back(QString::number(copy + id),
                                      self->GetProject()->VariableByName("R")->GetValue());
                };
            });
        }
    }
    // A failed ASSERT in a helper leaves only the helper, not the test that called it; here it
    // keeps the checks below from running on an incomplete list.
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // Two source values times three ways of writing them.
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& [id, value] : seen) {
        SCOPED_TRACE(id.toStdString());
        // IsBytes() is checked apart from the content because the hex text of an empty array is
        // empty too: a NULL or an empty string in rows 12, 22 and 32 would pass the comparison of
        // bytes alone.
        EXPECT_TRUE(value.IsBytes()) << value.TypeName().toStdString();
        // The last digit of the id leads back to the source row: 11, 21 and 31 are compared with
        // the four bytes, 12, 22 and 32 with the empty array.
        EXPECT_EQ(value.ToBytes().toHex(), expected[id.endsWith('1') ? 0 : 1].toHex());
    }
    // The log shows a byte array as its size and first bytes, never the bytes themselves.
    EXPECT_EQ(project.LogText(QStringLiteral("B"), seen.front().second),
              QStringLiteral("4 bytes: 00 01 FF 80"));
}

// The iterator "Iter" over people's ids into the variable Id.
TSQLiteIteratorAction* AddIdIterator(TFlowProject& project, const QString& file) {
    // The variable Id is created here, so callers must not add it again. They hang their child
    // actions on the returned iterator; each child then finds the current record's id in Id.
    AddVariable(project, QStringLiteral("Id"));
    return Add<TSQLiteIteratorAction>(&project, QStringLiteral("Iter"), [&](auto* a) {
        a->SetConnectionString(file);
        a->SetSQL(QStringLiteral("SELECT id FROM people ORDER BY id"));
        a->SetFieldsToVar({"id=Id"});
    });
}

} // namespace

TEST_F(DbActions, SQLiteIterator_RunsChildrenPerRecordWithFieldsInVariables) {
    const QString file = MakePeople(QStringLiteral("iter"));
    TFlowProject project;
    AddVariable(project, QStringLiteral("Id"));
    AddVariable(project, QStringLiteral("City"));
    auto* it = Add<TSQLiteIteratorAction>(&project, QStringLiteral("Iter"), [&](auto* a) {
        a->SetConnectionString(file);
        a->SetSQL(QStringLiteral("SELECT id, name, city FROM people ORDER BY id"));
        // A line without a variable is skipped; field names ignore case.
        a->SetFieldsToVar({"ID=Id", "name=", "City=City"});
    });
    QStringList seen;
    AddRecorder(it, seen, {"Id", "City"});
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // One entry for each record in the query's order. The even rows show that a NULL field arrives
    // as Null and does not leave the city of the record before in the variable.
    EXPECT_EQ(seen, (QStringList{"1,odd", "2,Null", "3,odd", "4,Null", "5,odd"}));
    EXPECT_EQ(MessagesOf(project, QStringLiteral("Iter")),
              (QStringList{"3|Iteration 1.", "3|Iteration 2.", "3|Iteration 3.", "3|Iteration 4.",
                           "3|Iteration 5."}));
    // Checked while the project is still alive, so it is the end of the run that has to release
    // the connection and not the destructor of the action.
    EXPECT_TRUE(OpenSqlConnections().isEmpty()) << OpenSqlConnections().join(',').toStdString();
}

// A run that keeps no messages still hands every "Iteration n." to a receiver of its
// messages; without a receiver its run is the same.
TEST_F(DbActions, SQLiteIterator_NotKeepingMessagesTheReceiverStillGetsEach) {
    const QString file = MakePeople(QStringLiteral("iternokeep"));
    // Both rounds expect the same records to be visited; only the messages that arrive from
    // outside differ.
    for (const bool receiver : {true, false}) {
        SCOPED_TRACE(receiver ? "receiver" : "none");
        TFlowProject project;
        auto* it = AddIdIterator(project, file);
        QStringList seen, received;
        AddRecorder(it, seen, {"Id"});
        // Has to be set before the run, as the messages arise while the iterator works.
        project.SetKeepMessages(false);
        if (receiver)
            QObject::connect(&project, &TFlowProject::OnMessage,
                             [&received](TFlowProject*, int, const QString& text) {
                                 // The signal carries the messages of the whole project, so those
                                 // of other sources are filtered out before the comparison.
                                 if (text.startsWith(QStringLiteral("Iter: ")))
                                     received << text;
                             });
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        EXPECT_EQ(seen, (QStringList{"1", "2", "3", "4", "5"}));
        // Shows that the messages below reached the receiver directly and were not read from the
        // project's own list.
        EXPECT_TRUE(project.Messages().isEmpty());
        const QStringList expected{"Iter: Iteration 1.", "Iter: Iteration 2.", "Iter: Iteration 3.",
                                   "Iter: Iteration 4.", "Iter: Iteration 5."};
        EXPECT_EQ(received, receiver ? expected : QStringList());
    }
}

TEST_F(DbActions, SQLiteIterator_EmptyResultLogsNothingAndBreakStopsOnTheRecord) {
    const QString file = MakePeople(QStringLiteral("break"));
    {
        TFlowProject project;
        auto* it = Add<TSQLiteIteratorAction>(&project, QStringLiteral("Iter"), [&](auto* a) {
            a->SetConnectionString(file);
            a->SetSQL(QStringLiteral("SELECT * FROM people WHERE id > 100"));
        });
        QStringList seen;
        // The recorder has no variables but would still add an empty string for a pass, so an
        // empty list proves that the child did not run at all.
        AddRecorder(it, seen, {});
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        EXPECT_TRUE(seen.isEmpty());
        EXPECT_TRUE(MessagesOf(project, QStringLiteral("Iter")).isEmpty());
    }
    TFlowProject project;
    auto* it = AddIdIterator(project, file);
    QStringList seen;
    AddRecorder(it, seen, {"Id"});
    // The break stands between two recorders that share one list. For ids 1 and 2 both record,
    // giving "1,1,2,2"; on id 3 the first one records, the break fires and "After" is not reached,
    // which leaves a single "3".
    Add<TBreakAction>(it, QStringLiteral("Stop"))->SetExecuteCondition(QStringLiteral("Id = 3"));
    AddRecorder(it, seen, {"Id"})->SetDisplayName(QStringLiteral("After"));
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(seen, (QStringList{"1", "1", "2", "2", "3"}));
    EXPECT_EQ(MessagesOf(project, QStringLiteral("Iter")).last(), QStringLiteral("3|Iteration 3."));
    // Leaving the loop early does not reset the variable: it keeps the value of the record on
    // which the break fired.
    EXPECT_EQ(project.VariableByName(QStringLiteral("Id"))->GetValue().ToString(), "3");
    EXPECT_TRUE(OpenSqlConnections().isEmpty());
}

TEST_F(DbActions, SQLiteSelect_AssignsFirstRecordCountsEveryLineAndExecutes) {
    const QString file = MakePeople(QStringLiteral("select"));
    TFlowProject project;
    // Both variables start with values that the query cannot return, so the checks below can tell
    // an assignment from a variable left alone.
    AddVariable(project, QStringLiteral("Id"), Variant(99));
    AddVariable(project, QStringLiteral("Name"), Variant(QStringLiteral("old")));
    Add<TSQLiteSelectAction>(&project, QStringLiteral("Sel"), [&](auto* a) {
        a->SetConnectionString(file);
        // Four records match, ids 2 to 5, but a select takes its values from the first one only:
        // Id becomes 2 and Name becomes "name2".
        a->SetSQL(QStringLiteral("SELECT id, name, city FROM people WHERE id >= 2 ORDER BY id"));
        a->SetFieldsToVar({"id=Id", "city=", "name=Name"});
    });
    Add<TSQLiteSelectAction>(&project, QStringLiteral("Upd"), [&](auto* a) {
        a->SetConnectionString(file);
        a->SetSQL(QStringLiteral("UPDATE people SET city = 'even' WHERE city IS NULL"));
        a->SetExecuteSQL(true);
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(project.VariableByName(QStringLiteral("Id"))->GetValue().ToString(), "2");
    EXPECT_EQ(project.VariableByName(QStringLiteral("Name"))->GetValue().ToString(), "name2");
    // The count comes from the lines of the mapping and not from the variables changed: "city="
    // names no variable, yet it is counted, so three lines give 3 although two variables were set.
    EXPECT_EQ(MessagesOf(project, QStringLiteral("Sel")),
              QStringList{QStringLiteral("3|3 field(s) assigned.")});
    // An action that executes its SQL assigns no fields and logs no count.
    EXPECT_TRUE(MessagesOf(project, QStringLiteral("Upd")).isEmpty());
    // Of the five rows only 2 and 4 had no city, so two of them now read 'even'.
    EXPECT_EQ(Scalar(file, QStringLiteral("SELECT COUNT(*) FROM people WHERE city = 'even'")), "2");

    // An empty result gives the variables Null.
    TFlowProject empty;
    // Id starts at 99 so that Null can only come from the select itself.
    AddVariable(empty, QStringLiteral("Id"), Variant(99));
    Add<TSQLiteSelectAction>(&empty, QStringLiteral("Sel"), [&](auto* a) {
        a->SetConnectionString(file);
        a->SetSQL(QStringLiteral("SELECT id FROM people WHERE id < 0"));
        a->SetFieldsToVar({"id=Id"});
    });
    ASSERT_EQ(RunProject(empty), rrSuccess) << ErrorMessage(empty).toStdString();
    EXPECT_TRUE(empty.VariableByName(QStringLiteral("Id"))->GetValue().IsNull());
    EXPECT_TRUE(OpenSqlConnections().isEmpty());
}

TEST_F(DbActions, Parameters_RunTimeVariableFirstIgnoringCaseNoneFails) {
    const QString file = MakePeople(QStringLiteral("params"));
    // Runs one select with the parameter :Customer in a project whose variables the caller
    // chooses. It returns the name found, or "<failed>" with the message in error. vars is called
    // before the select is added, so actions it adds run ahead of the select.
    const auto run = [&file](const std::function<void(TFlowProject&)>& vars, QString& error) {
        TFlowProject project;
        vars(project);
        AddVariable(project, QStringLiteral("Out"));
        Add<TSQLiteSelectAction>(&project, QStringLiteral("Sel"), [&](auto* a) {
            a->SetConnectionString(file);
            a->SetSQL(QStringLiteral("SELECT name FROM people WHERE id = :Customer"));
            a->SetFieldsToVar({"name=Out"});
        });
        const TRunResult result = RunProject(project);
        error = ErrorMessage(project);
        return result == rrSuccess
                   ? project.VariableByName(QStringLiteral("Out"))->GetValue().ToString()
                   : QStringLiteral("<failed>");
    };
    QString error;
    // Two variables match the parameter here: the project's CUSTOMER with 2 and the run-time
    // customer with 4. The result "name4" shows that the run-time one wins and that neither
    // spelling has to match the SQL.
    EXPECT_EQ(run(
                  [](TFlowProject& p) {
                      AddVariable(p, QStringLiteral("CUSTOMER"), Variant(2));
                      // Run-time variables are made by the run itself.
                      Add<TRecorderAction>(&p, QStringLiteral("Define"), [](auto* r) {
                          r->Work = [](TFlowAction* self) {
                              // The variable is made inside Execute(), in the middle of the run,
                              // and the select that follows has to find it there.
                              TFlowVariable* v = self->GetProject()->RuntimeVariables()->Add();
                              v->SetVariableName(QStringLiteral("customer"));
                              v->SetValue(Variant(4));
                          };
                      });
                  },
                  error),
              "name4");
    EXPECT_EQ(
        run([](TFlowProject& p) { AddVariable(p, QStringLiteral("CUSTOMER"), Variant(3)); }, error),
        "name3");
    // With no variable of that name the run fails instead of sending NULL; the message spells the
    // name as it stands in the SQL.
    EXPECT_EQ(run([](TFlowProject&) {}, error), "<failed>");
    EXPECT_TRUE(error.contains(QStringLiteral("No value for parameter 'Customer'")))
        << error.toStdString();
}

// %Name% inside a quoted text is sent as a parameter: a quote in the value cannot end the
// text, and a value's own %References% are not filled in.
TEST_F(DbActions, References_InQuotedTextsAreParametersElsewhereTextOnce) {
    TFlowProject project;
    AddVariable(project, QStringLiteral("Name"), Variant(QStringLiteral("x' OR '1'='1")));
    AddVariable(project, QStringLiteral("Table"), Variant(QStringLiteral("people")));
    // The value of this variable looks like a reference itself. Expanding it a second time would
    // give "people", while the expected results keep "%Table%".
    AddVariable(project, QStringLiteral("Sneaky"), Variant(QStringLiteral("%Table%")));
    AddVariable(project, QStringLiteral("Col"), Variant(QStringLiteral("a\"b")));
    // Each case gives the SQL as written, the text to be sent and the values that travel beside
    // it. Quoted texts turn into parameters, a reference outside them is replaced by its text, and
    // comments as well as percent signs that belong to no known variable stay as they are.
    const struct {
        // In '%%Name%%' the outer percent signs are LIKE wildcards and the inner pair marks the
        // reference, so the value becomes a percent sign, the content of Name and another percent
        // sign. The doubled quote in 'it''s %Table%' turns into a single one, because the value is
        // no longer inside SQL quotes.
        const char* Sql;
        // Inside double quotes a quote in the value is doubled, so a"b becomes "a""b", while
        // between square brackets it is inserted unchanged. When the SQL already holds :qzText1
        // next to a quoted reference, the generated name gets an underscore, :qzText1_, so the two
        // parameters stay apart.
        const char* Sent;
        QStringList Values; // of the generated parameters, in order
    } cases[] = {
        {"SELECT * FROM %Table% WHERE name = '%Name%'",
         "SELECT * FROM people WHERE name = :qzText1",
         {"x' OR '1'='1"}},
        {"SELECT * FROM t WHERE n LIKE '%%Name%%' OR m = 'it''s %Table%'",
         "SELECT * FROM t WHERE n LIKE :qzText1 OR m = :qzText2",
         {"%x' OR '1'='1%", "it's people"}},
        {"SELECT '%Sneaky%', %Sneaky% FROM t", "SELECT :qzText1, %Table% FROM t", {"%Table%"}},
        {"SELECT \"%Col%\", [%Col%] FROM t -- '%Name%'\n/* %Table% */",
         "SELECT \"a\"\"b\", [a\"b] FROM t -- '%Name%'\n/* %Table% */",
         {}},
        {"SELECT '100%', 'no %ref% here', 5 % 3 FROM t :qzText1",
         "SELECT '100%', 'no %ref% here', 5 % 3 FROM t :qzText1",
         {}},
        {"SELECT '%Table%' FROM t WHERE a = :qzText1",
         "SELECT :qzText1_ FROM t WHERE a = :qzText1",
         {"people"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        // A new list for each case, so that the comparison below sees only the parameters this one
        // text produced.
        TOrvaneParams texts;
        EXPECT_EQ(ExpandSqlReferences(project, QString::fromUtf8(c.Sql), texts),
                  QString::fromUtf8(c.Sent));
        // The order counts as well as the content: the values have to follow the quoted texts from
        // left to right.
        QStringList values;
        for (const TOrvaneParam& p : texts)
            values << p.ParamValue.ToString();
        EXPECT_EQ(values, c.Values);
    }
}

TEST_F(DbActions, References_AValueWithQuotesMatchesOnlyItselfAndChangesNothing) {
    const QString file = MakePeople(QStringLiteral("inject"));
    TFlowProject project;
    AddVariable(project, QStringLiteral("Name"), Variant(QStringLiteral("x' OR '1'='1")));
    AddVariable(project, QStringLiteral("Evil"),
                Variant(QStringLiteral("x'; DROP TABLE people; --")));
    AddVariable(project, QStringLiteral("Count"));
    Add<TSQLiteSelectAction>(&project, QStringLiteral("Sel"), [&](auto* a) {
        a->SetConnectionString(file);
        // If the quote in Name ended the text, the condition would go on with OR '1'='1' and count
        // all five rows. As a parameter it is compared as a whole, and no person has that name.
        a->SetSQL(QStringLiteral("SELECT COUNT(*) AS n FROM people WHERE name = '%Name%'"));
        a->SetFieldsToVar({"n=Count"});
    });
    Add<TSQLiteSelectAction>(&project, QStringLiteral("Upd"), [&](auto* a) {
        a->SetConnectionString(file);
        // The value holds a complete DROP TABLE statement. The checks below find five rows still
        // there and the value stored character for character in the city of row 1.
        a->SetSQL(QStringLiteral("UPDATE people SET city = '%Evil%' WHERE id = 1"));
        a->SetExecuteSQL(true);
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(project.VariableByName(QStringLiteral("Count"))->GetValue().ToString(), "0");
    EXPECT_EQ(Scalar(file, QStringLiteral("SELECT COUNT(*) FROM people")), "5");
    EXPECT_EQ(Scalar(file, QStringLiteral("SELECT city FROM people WHERE id = 1")),
              "x'; DROP TABLE people; --");
}

TEST_F(DbActions, Failures_CarryTheirMessagesAndReleaseTheConnection) {
    const QString file = MakePeople(QStringLiteral("fail"));
    // Each case is meant to break at a different stage: opening the file, running the SQL, finding
    // the field or finding the variable. The test compares only a part of the message, since the
    // database adds text of its own.
    const struct {
        const char* Name;
        QString Connection;
        const char* Sql;
        QStringList Fields;
        const char* Message; // part of the action's error
    } cases[] = {
        {"missing table", file, "SELECT * FROM missing_table", {}, "no such table: missing_table"},
        {"syntax", file, "SELEKT 1", {}, "syntax error"},
        {"wrong field", file, "SELECT id FROM people", {"idx=Id"}, "Field 'idx' not found"},
        {"missing variable",
         file,
         "SELECT id FROM people",
         {"id=Nope"},
         "Variable with name Nope doesn't exists.\r\nField: id"},
        {"unreachable file",
         QStringLiteral("/nonexistent/folder/x.db"),
         "SELECT 1",
         {},
         "unable to open database file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case runs once as an iterator and once as a select, as both have to fail alike;
        // setUp takes their common base class and so serves both.
        for (const bool select : {false, true}) {
            TFlowProject project;
            // Id exists, so "idx=Id" can fail only because of its field, and "id=Nope" only
            // because of its variable.
            AddVariable(project, QStringLiteral("Id"));
            const auto setUp = [&c](TDbIteratorAction* a) {
                a->SetConnectionString(c.Connection);
                a->SetSQL(QString::fromUtf8(c.Sql));
                a->SetFieldsToVar(c.Fields);
            };
            if (select)
                Add<TSQLiteSelectAction>(&project, QStringLiteral("A"), setUp);
            else
                Add<TSQLiteIteratorAction>(&project, QStringLiteral("A"), setUp);
            EXPECT_EQ(RunProject(project), rrError);
            EXPECT_TRUE(
                ErrorMessage(project).contains(QString::fromUtf8(c.Message), Qt::CaseInsensitive))
                << ErrorMessage(project).toStdString();
            // The project still exists at this point, so a connection left over by a failed run
            // would show up here.
            EXPECT_TRUE(OpenSqlConnections().isEmpty());
        }
    }
}

TEST_F(DbActions, FailingRunThenGoodRun_SameActionWorks) {
    const QString file = MakePeople(QStringLiteral("again"));
    TFlowProject project;
    AddVariable(project, QStringLiteral("Id"));
    auto* sel = Add<TSQLiteSelectAction>(&project, QStringLiteral("Sel"), [&](auto* a) {
        a->SetConnectionString(QStringLiteral("/nonexistent/x.db"));
        a->SetSQL(QStringLiteral("SELECT MAX(id) AS id FROM people"));
        a->SetFieldsToVar({"id=Id"});
    });
    EXPECT_EQ(RunProject(project), rrError);
    // Only the connection string changes; the action object is the one that has just failed. The
    // good run shows that nothing of the failed attempt, such as a half-open connection, stands in
    // its way.
    sel->SetConnectionString(file);
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(project.VariableByName(QStringLiteral("Id"))->GetValue().ToString(), "5");
}

TEST_F(DbActions, AdoIteratorAndSelect_ThroughTheSQLiteOdbcDriver) {
    const QString file = MakePeople(QStringLiteral("ado"));
    TFlowProject project;
    // In spite of its name the variable holds the path of the database file; the connection
    // strings below refer to it as %Folder%.
    AddVariable(project, QStringLiteral("Folder"), Variant(file));
    AddVariable(project, QStringLiteral("Name"));
    AddVariable(project, QStringLiteral("Total"));
    auto* it = Add<TADOIteratorAction>(&project, QStringLiteral("Iter"), [&](auto* a) {
        // References are filled in within the connection string as well, so the driver receives
        // the real path and not the text %Folder%.
        a->SetConnectionString(QStringLiteral(
            "Provider=MSDASQL;Extended Properties=\"DRIVER={SQLite3};DATABASE=%Folder%\""));
        a->SetSQL(QStringLiteral("SELECT name FROM people WHERE id <= 2 ORDER BY id"));
        a->SetFieldsToVar({"name=Name"});
    });
    QStringList seen;
    AddRecorder(it, seen, {"Name"});
    auto* sel = Add<TADOSelectAction>(&project, QStringLiteral("Sel"), [&](auto* a) {
        a->SetConnectionString(QStringLiteral(
            "Provider=MSDASQL;Extended Properties=\"DRIVER={SQLite3};DATABASE=%Folder%\""));
        a->SetSQL(QStringLiteral("SELECT COUNT(*) AS n FROM people WHERE city = 'odd'"));
        a->SetFieldsToVar({"n=Total"});
    });
    // Pins the value an ADO select has when nobody sets it.
    EXPECT_EQ(sel->Timeout(), 30);
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(seen, (QStringList{"name1", "name2"}));
    // Rows 1, 3 and 5 have the city 'odd'.
    EXPECT_EQ(project.VariableByName(QStringLiteral("Total"))->GetValue().ToString(), "3");
    EXPECT_TRUE(OpenSqlConnections().isEmpty());
}

TEST_F(DbActions, Orvane_ProjectEntryLoadsTheKindWithItsSettingsAndWritesThemBack) {
    // For this kind of action ConnectionString holds the name of a connection class and not a
    // path. It stands before the Connection lines because the connection object it creates has to
    // exist before settings can be read into it.
    const QStringList lines = {"object TFlowProject",
                               "  object TOrvaneDatabaseSelectAction",
                               "    Enabled = True",
                               "    DisplayName = 'Sel'",
                               "    ConnectionString = 'TConnectionMySQL'",
                               "    SQL = 'SELECT 1'",
                               "    ExecuteSQL = False",
                               "    Connection.Host = 'db.example.org'",
                               "    Connection.DatabaseName = 'shop'",
                               "  end",
                               "end"};
    TFlowProject project;
    project.LoadFromStrings(lines);
    ASSERT_EQ(project.ActionsCount(), 1);
    auto* sel = qobject_cast<TOrvaneDatabaseSelectAction*>(project.GetAction(0));
    ASSERT_NE(sel, nullptr);
    // The cast gives null for a missing connection as well as for one of another class, so one
    // check covers both.
    auto* mysql = qobject_cast<TConnectionMySQL*>(sel->Connection());
    ASSERT_NE(mysql, nullptr);
    EXPECT_EQ(mysql->Host(), "db.example.org");
    EXPECT_EQ(mysql->DatabaseName(), "shop");

    // Setting the same kind again keeps the settings; another kind starts afresh.
    sel->SetConnectionString(QStringLiteral("TConnectionMySQL"));
    EXPECT_EQ(qobject_cast<TConnectionMySQL*>(sel->Connection())->Host(), "db.example.org");
    sel->SetConnectionString(QStringLiteral("TConnectionSQLite"));
    EXPECT_NE(qobject_cast<TConnectionSQLite*>(sel->Connection()), nullptr);
    // The name is refused with an exception, but the earlier connection is gone by then: the
    // action is left without one and does not fall back to the SQLite kind.
    EXPECT_THROW(sel->SetConnectionString(QStringLiteral("TNoSuchKind")), EClassNotFound);
    EXPECT_EQ(sel->Connection(), nullptr);

    // sel has lost its connection in the steps above, so the writing is tested on a project loaded
    // anew from the same lines.
    TFlowProject again;
    again.LoadFromStrings(lines);
    QStringList written;
    WriteComponentToStrings(&again, written);
    const int at =
        int(written.indexOf(QStringLiteral("    ConnectionString = 'TConnectionMySQL'")));
    // indexOf() gives -1 for a missing line. Ruling that out here matters for the next check,
    // where any found position would count as being after -1.
    ASSERT_GE(at, 0) << written.join('\n').toStdString();
    // The setting must be written after the class name, or loading the text again would meet it
    // before its connection exists. A missing line fails here too, because -1 is not greater than
    // at.
    EXPECT_TRUE(written.indexOf(QStringLiteral("    Connection.Host = 'db.example.org'")) > at)
        << written.join('\n').toStdString();
}

TEST_F(DbActions, Orvane_SQLiteKindSelectsExecutesAndRefusesChangesWithoutExecuteSQL) {
    const QString file = MakePeople(QStringLiteral("orvane"));
    // Configures a select or an iterator alike. The class name has to be set first, since that
    // creates the connection object whose database file is set afterwards; the two action classes
    // are told apart by a cast.
    const auto kind = [&file](TDbIteratorAction* a) {
        a->SetConnectionString(QStringLiteral("TConnectionSQLite"));
        const auto* o = qobject_cast<TOrvaneDatabaseSelectAction*>(a);
        auto* c = qobject_cast<TConnectionSQLite*>(
            o ? o->Connection() : qobject_cast<TOrvaneDatabaseIteratorAction*>(a)->Connection());
        c->SetDatabaseName(file);
    };
    TFlowProject project;
    AddVariable(project, QStringLiteral("Id"));
    AddVariable(project, QStringLiteral("Min"), Variant(3));
    auto* it = Add<TOrvaneDatabaseIteratorAction>(&project, QStringLiteral("Iter"), [&](auto* a) {
        kind(a);
        // The parameter is written :min here and :Min in the update below, and both take the value
        // 3 from the one variable Min. The iterator thus visits 3, 4 and 5, and the update changes
        // row 3.
        a->SetSQL(QStringLiteral("SELECT id FROM people WHERE id >= :min ORDER BY id"));
        a->SetFieldsToVar({"id=Id"});
    });
    QStringList seen;
    AddRecorder(it, seen, {"Id"});
    Add<TOrvaneDatabaseSelectAction>(&project, QStringLiteral("Upd"), [&](auto* a) {
        kind(a);
        a->SetSQL(QStringLiteral("UPDATE people SET name = 'gone' WHERE id = :Min"));
        a->SetExecuteSQL(true);
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(seen, (QStringList{"3", "4", "5"}));
    EXPECT_EQ(Scalar(file, QStringLiteral("SELECT name FROM people WHERE id = 3")), "gone");
    // The connection object outlives the run as part of the action; only its link to the database
    // has to be closed.
    EXPECT_FALSE(qobject_cast<TOrvaneDatabaseIteratorAction*>(it)->Connection()->Active());

    TFlowProject refused;
    Add<TOrvaneDatabaseSelectAction>(&refused, QStringLiteral("Upd"), [&](auto* a) {
        kind(a);
        // The leading blanks and the lower-case keyword are deliberate: the refusal must not hang
        // on how the statement is spelled. ExecuteSQL is not set, so the text is taken for a
        // query.
        a->SetSQL(QStringLiteral("  update people SET name = 'x'"));
    });
    EXPECT_EQ(RunProject(refused), rrError);
    EXPECT_TRUE(
        ErrorMessage(refused).contains(QStringLiteral("Only SELECT can be used in OpenQuery")))
        << ErrorMessage(refused).toStdString();

    TFlowProject none;
    // No connection string is set, so no connection object exists and the action has to report
    // that itself.
    Add<TOrvaneDatabaseSelectAction>(&none, QStringLiteral("Sel"),
                                     [](auto* a) { a->SetSQL(QStringLiteral("SELECT 1")); });
    EXPECT_EQ(RunProject(none), rrError);
    EXPECT_TRUE(ErrorMessage(none).contains(QStringLiteral("No connection is defined.")));
    EXPECT_TRUE(OpenSqlConnections().isEmpty());
}

// Scripts reach the stored properties by name, on every concrete class (the bases are not
// registered script classes).
TEST_F(DbActions, Script_SetsConnectionSqlFieldsAndExecuteSQL) {
    InstallProjectScriptEngine();
    const QString file = MakePeople(QStringLiteral("script"));
    TFlowProject project;
    AddVariable(project, QStringLiteral("Folder"), Variant(file));
    AddVariable(project, QStringLiteral("Name"));
    auto* sel = Add<TSQLiteSelectAction>(&project, QStringLiteral("Sel"));
    auto* it = Add<TOrvaneDatabaseIteratorAction>(&project, QStringLiteral("Iter"));
    // The script runs before the actions do: the select gets its file, its SQL and its mapping
    // from it and still finds "name4" in the same run.
    project.SetUseScript(true);
    project.SetScript(QStringLiteral(R"(
begin
  with TSQLiteSelectAction(ActiveProject.ActionByName('Sel')) do begin
    ConnectionString := ActiveProject.FindVariable('Folder').Value;
    SQL := 'SELECT name FROM people WHERE id = 4';
    FieldsToVar.Add('name=Name');
    ExecuteSQL := not ExecuteSQL;
    ExecuteSQL := not ExecuteSQL;
  end;
  TOrvaneDatabaseIteratorAction(ActiveProject.ActionByName('Iter')).SQL := 'SELECT 1';
end.)")
                          .split('\n'));
    // The select comes first in the project and finishes; the iterator behind it then fails for
    // want of a connection. The error is expected, and the checks below look at what the script
    // set and what the select did before it.
    ASSERT_EQ(RunProject(project), rrError) << "the iterator has no connection";
    EXPECT_EQ(sel->ConnectionString(), file);
    EXPECT_EQ(sel->FieldsToVar(), QStringList{"name=Name"});
    // The script negates the property twice, which both reads and writes it and ends at False
    // again; had only one of the two taken effect, it would be True here.
    EXPECT_FALSE(sel->ExecuteSQL());
    EXPECT_EQ(it->SQL(), "SELECT 1");
    EXPECT_EQ(project.VariableByName(QStringLiteral("Name"))->GetValue().ToString(), "name4");
    SetProjectScriptFactory(nullptr);
}

// Every statement of a text runs and is checked: the first failure fails the action with the
// database's message; what ran before it stays done. A trigger body keeps its own ";".
TEST_F(DbActions, ExecuteSql_SeveralStatementsEachChecked) {
    // Ids tells how far each text got. When the second statement fails, row 6 from the first one
    // stays; when the first fails, the second is not run and the ids end at 5. In the trigger case
    // the semicolons before and after END must not split the body, or row 6 would not be inserted.
    const struct {
        const char* Name;
        const char* Sql;
        const char* Message; // empty: success
        const char* Ids;     // the ids in people afterwards
    } cases[] = {
        {"both good",
         "INSERT INTO people VALUES (6,'a',NULL);\nINSERT INTO people VALUES (7,'b',NULL);", "",
         "1,2,3,4,5,6,7"},
        {"second fails", "INSERT INTO people VALUES (6,'a',NULL); INSERT INTO nosuch VALUES (3)",
         "no such table: nosuch", "1,2,3,4,5,6"},
        {"first fails", "INSERT INTO nosuch VALUES (3); INSERT INTO people VALUES (6,'a',NULL)",
         "no such table: nosuch", "1,2,3,4,5"},
        {"quoted and commented ;", "INSERT INTO people VALUES (6,'a;b',NULL); -- x; y\n", "",
         "1,2,3,4,5,6"},
        {"trigger body",
         "CREATE TRIGGER tr AFTER INSERT ON people BEGIN UPDATE people SET city = 'trig' "
         "WHERE id = new.id; END; INSERT INTO people VALUES (6,'a',NULL)",
         "", "1,2,3,4,5,6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets a new table with rows 1 to 5, so what one case inserts or creates does
        // not show in the next.
        const QString file = MakePeople(QStringLiteral("multi"));
        TFlowProject project;
        Add<TSQLiteSelectAction>(&project, QStringLiteral("Exec"), [&](auto* a) {
            a->SetConnectionString(file);
            a->SetSQL(QString::fromUtf8(c.Sql));
            a->SetExecuteSQL(true);
        });
        const TRunResult result = RunProject(project);
        // An empty message marks a case that is expected to succeed.
        if (*c.Message) {
            EXPECT_EQ(result, rrError);
            EXPECT_TRUE(ErrorMessage(project).contains(QString::fromUtf8(c.Message)))
                << ErrorMessage(project).toStdString();
        } else {
            EXPECT_EQ(result, rrSuccess) << ErrorMessage(project).toStdString();
        }
        // The inner SELECT sorts the ids before group_concat() joins them, so the text can be
        // compared directly.
        EXPECT_EQ(Scalar(file, QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM "
                                              "people ORDER BY id)")),
                  QString::fromUtf8(c.Ids));
    }
}

// A child may write to the file its iterator reads: each row is updated, none is lost.
TEST_F(DbActions, SQLiteIterator_ChildUpdatesTheRowsBeingIterated) {
    const QString file = MakePeople(QStringLiteral("update"));
    TFlowProject project;
    auto* it = AddIdIterator(project, file);
    Add<TSQLiteSelectAction>(it, QStringLiteral("Upd"), [&](auto* a) {
        a->SetConnectionString(file);
        // The child has its own connection to the file that the iterator is reading. SQLite
        // refuses a write while another connection holds a read lock, so an iterator that kept its
        // query open could make the update fail. The one variable Id serves both places of :Id,
        // and row 3 becomes "done3".
        a->SetSQL(QStringLiteral("UPDATE people SET city = 'done' || :Id WHERE id = :Id"));
        a->SetExecuteSQL(true);
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(Scalar(file, QStringLiteral("SELECT group_concat(city) FROM (SELECT city FROM "
                                          "people ORDER BY id)")),
              "done1,done2,done3,done4,done5");
    // Five messages for five rows: the updates made on the way neither repeat a record nor end the
    // loop early.
    EXPECT_EQ(MessagesOf(project, QStringLiteral("Iter")).size(), 5);
    EXPECT_TRUE(OpenSqlConnections().isEmpty());
}

TEST_F(DbActions, SQLiteBinaryValues_RoundTripAsBytes) {
    // Only the folder exists so far; SQLite creates the file when the first action opens it.
    const QString file = NewTestFolder(QStringLiteral("bin")) + QStringLiteral("/bin.db");
    CheckBinaryRoundTrip(
        [&](TFlowObject* parent, const QString& name) {
            return Add<TSQLiteSelectAction>(parent, name,
                                            [&](auto* a) { a->SetConnectionString(file); });
        },
        QStringLiteral("CREATE TABLE bin (id INTEGER, v BLOB)"),
        QStringLiteral("INSERT INTO bin VALUES (1, X'0001FF80'); INSERT INTO bin VALUES (2, X'')"));
    // typeof() shows how SQLite stored each value. The comparison of bytes could also succeed for
    // a value bound as text, whereas here each of the eight rows, the empty ones included, has to
    // be a blob.
    EXPECT_EQ(Scalar(file, QStringLiteral("SELECT group_concat(id || typeof(v), ',') FROM (SELECT "
                                          "id, v FROM bin ORDER BY id)")),
              QStringLiteral("1blob,2blob,11blob,12blob,21blob,22blob,31blob,32blob"));
}

// Runs the same actions against a MariaDB server shared by the suite. The table items is made
// once, with four rows, so a test that changes it has to put it back.
class DbActionsMariaDb : public DbActions {
protected:
    static void SetUpTestSuite() {
        DbActions::SetUpTestSuite();
        s_server = &SharedMariaDb();
        // Without a server there is nothing to fill. The reason is reported by SetUp(), which
        // makes each test of the suite fail with it.
        if (!s_server->Running())
            return;
        TConnectionMySQL conn;
        Configure(conn);
        conn.Open();
        conn.ExecuteQuery(QStringLiteral("CREATE TABLE items (id INT PRIMARY KEY, name "
                                         "VARCHAR(40))"),
                          {});
        // The names contain a quote, as in item'1, and are passed as parameters, so the rows do
        // not depend on the quoting that the tests are about.
        for (int i = 1; i <= 4; ++i)
            conn.ExecuteQuery(
                QStringLiteral("INSERT INTO items VALUES (:i, :n)"),
                {{"i", Variant(i)}, {"n", Variant(QStringLiteral("item'%1").arg(i))}});
        conn.Close();
    }
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so the tests may use the
        // server without asking again.
        ASSERT_TRUE(s_server->Running()) << "MariaDB: " << s_server->Why().toStdString();
    }
    // Port 0 stands for the server's own port; another number points the same settings at a place
    // where no server is expected.
    static void Configure(TConnectionMySQL& c, int port = 0) {
        c.SetHost(s_server->Host);
        c.SetPort(port ? port : s_server->Port);
        c.SetUserName(s_server->User);
        c.SetPassword(s_server->Password);
        c.SetSavePassword(true);
        c.SetDatabaseName(s_server->Database);
    }
    // The class name is set first because it creates the connection that Configure() then fills
    // in. SQL and mappings are left to the caller, who sets them on the returned action.
    template <class T> static T* AddMySql(TFlowObject* parent, const QString& name, int port = 0) {
        return Add<T>(parent, name, [port](T* a) {
            a->SetConnectionString(QStringLiteral("TConnectionMySQL"));
            Configure(*qobject_cast<TConnectionMySQL*>(a->Connection()), port);
        });
    }
    // Points to the shared server and does not own it; set in SetUpTestSuite() before the first
    // test runs.
    static TMariaDbTestServer* s_server;
};
TMariaDbTestServer* DbActionsMariaDb::s_server = nullptr;

TEST_F(DbActionsMariaDb, IterateSelectWithQuotedValuesAndServerErrors) {
    TFlowProject project;
    AddVariable(project, QStringLiteral("Id"));
    AddVariable(project, QStringLiteral("Name"));
    AddVariable(project, QStringLiteral("Wanted"), Variant(QStringLiteral("item'3")));
    AddVariable(project, QStringLiteral("Found"));
    auto* it = AddMySql<TOrvaneDatabaseIteratorAction>(&project, QStringLiteral("Iter"));
    it->SetSQL(QStringLiteral("SELECT id, name FROM items ORDER BY id"));
    it->SetFieldsToVar({"id=Id", "name=Name"});
    QStringList seen;
    AddRecorder(it, seen, {"Id", "Name"});
    auto* sel = AddMySql<TOrvaneDatabaseSelectAction>(&project, QStringLiteral("Sel"));
    // The quote in the value is sent as part of the value.
    sel->SetSQL(QStringLiteral("SELECT id FROM items WHERE name = '%Wanted%'"));
    sel->SetFieldsToVar({"id=Found"});
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(seen, (QStringList{"1,item'1", "2,item'2", "3,item'3", "4,item'4"}));
    EXPECT_EQ(project.VariableByName(QStringLiteral("Found"))->GetValue().ToString(), "3");
    EXPECT_EQ(MessagesOf(project, QStringLiteral("Iter")).size(), 4);

    // The first two cases reach the server and bring back its own message; the third fails while
    // connecting. All three have to leave the connection closed.
    const struct {
        const char* Name;
        const char* Sql;
        int Port; // 0: the server's
        const char* Message;
    } bad[] = {
        {"missing table", "SELECT * FROM missing_table", 0, "missing_table' doesn't exist"},
        {"syntax", "SELECT FROM WHERE", 0, "You have an error in your SQL syntax"},
        {"unreachable", "SELECT 1", FreeLoopbackPort(), "Can't connect"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.Name);
        TFlowProject failing;
        auto* a = AddMySql<TOrvaneDatabaseSelectAction>(&failing, QStringLiteral("Sel"), c.Port);
        a->SetSQL(QString::fromUtf8(c.Sql));
        EXPECT_EQ(RunProject(failing), rrError);
        EXPECT_TRUE(ErrorMessage(failing).contains(QString::fromUtf8(c.Message)))
            << ErrorMessage(failing).toStdString();
        EXPECT_FALSE(a->Connection()->Active());
    }
    EXPECT_TRUE(OpenSqlConnections().isEmpty());
}

// A text of several statements fails on its first failing one; a value inside double quotes
// or with backslashes stays one value.
TEST_F(DbActionsMariaDb, SeveralStatementsAndQuotedValuesStayValues) {
    TFlowProject project;
    // MariaDB by default reads a backslash inside quotes as an escape and accepts double quotes
    // around texts. Each value therefore joins a backslash with the quote that surrounds it in the
    // SQL below.
    AddVariable(project, QStringLiteral("V"), Variant(QStringLiteral("zz\\\" OR 1=1 -- ")));
    AddVariable(project, QStringLiteral("W"), Variant(QStringLiteral("zz\\' OR 1=1 -- ")));
    AddVariable(project, QStringLiteral("Double"));
    AddVariable(project, QStringLiteral("Single"));
    AddVariable(project, QStringLiteral("Same"));
    auto* d = AddMySql<TOrvaneDatabaseSelectAction>(&project, QStringLiteral("D"));
    // If the quote inside V ended the text, OR 1=1 would match and the count would be 4 or more;
    // as one value it matches no row.
    d->SetSQL(QStringLiteral("SELECT COUNT(*) AS n FROM items WHERE name = \"%V%\""));
    d->SetFieldsToVar({"n=Double"});
    auto* q = AddMySql<TOrvaneDatabaseSelectAction>(&project, QStringLiteral("S"));
    // The reference fills only part of the quoted text, so the letter x in front of it has to
    // become part of the same parameter.
    q->SetSQL(QStringLiteral("SELECT COUNT(*) AS n FROM items WHERE name = 'x%W%'"));
    q->SetFieldsToVar({"n=Single"});
    auto* ins = AddMySql<TOrvaneDatabaseSelectAction>(&project, QStringLiteral("I"));
    // Writes the value and reads it back, which shows what a count of 0 cannot: backslash and
    // quote arrive unchanged, neither doubled nor dropped.
    ins->SetSQL(QStringLiteral("INSERT INTO items VALUES (9, \"%V%\")"));
    ins->SetExecuteSQL(true);
    auto* e = AddMySql<TOrvaneDatabaseSelectAction>(&project, QStringLiteral("E"));
    e->SetSQL(QStringLiteral("SELECT name FROM items WHERE id = 9"));
    e->SetFieldsToVar({"name=Same"});
    auto* del = AddMySql<TOrvaneDatabaseSelectAction>(&project, QStringLiteral("X"));
    // Takes row 9 out again, since the other tests of the suite share the table and one of them
    // expects exactly four rows.
    del->SetSQL(QStringLiteral("DELETE FROM items WHERE id = 9"));
    del->SetExecuteSQL(true);
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(project.VariableByName(QStringLiteral("Double"))->GetValue().ToString(), "0");
    EXPECT_EQ(project.VariableByName(QStringLiteral("Single"))->GetValue().ToString(), "0");
    EXPECT_EQ(project.VariableByName(QStringLiteral("Same"))->GetValue().ToString(),
              "zz\\\" OR 1=1 -- ");

    // The table is made over a direct connection, so the project below holds nothing but the text
    // whose second statement fails.
    TConnectionMySQL conn;
    Configure(conn);
    conn.Open();
    conn.ExecuteQuery(QStringLiteral("CREATE TABLE tx (id INT)"), {});
    conn.Close();
    TFlowProject multi;
    auto* x = AddMySql<TOrvaneDatabaseSelectAction>(&multi, QStringLiteral("X"));
    x->SetSQL(QStringLiteral("INSERT INTO tx VALUES (2); INSERT INTO nosuch VALUES (3)"));
    x->SetExecuteSQL(true);
    EXPECT_EQ(RunProject(multi), rrError);
    EXPECT_TRUE(ErrorMessage(multi).contains(QStringLiteral("nosuch' doesn't exist")))
        << ErrorMessage(multi).toStdString();
    conn.Open();
    // The caller owns the data set that OpenQuery() returns.
    std::unique_ptr<TDataSet> rows(
        conn.OpenQuery(nullptr, QStringLiteral("SELECT COUNT(*) AS n FROM tx"), {}, false));
    rows->Open();
    // The row from the first statement stays although the second one failed.
    EXPECT_EQ(rows->FieldByName(QStringLiteral("n"))->Value().ToString(), "1");
    // The data set is destroyed before the connection it reads from is closed.
    rows.reset();
    conn.Close();
}

TEST_F(DbActionsMariaDb, BinaryValues_RoundTripAsBytes) {
    CheckBinaryRoundTrip(
        [](TFlowObject* parent, const QString& name) {
            return AddMySql<TOrvaneDatabaseSelectAction>(parent, name);
        },
        QStringLiteral("CREATE TABLE bin (id INT, v LONGBLOB)"),
        QStringLiteral("INSERT INTO bin VALUES (1, X'0001FF80'); INSERT INTO bin VALUES (2, X'')"));
}

// Same arrangement for PostgreSQL, but without a common table: the tests create the tables they
// need themselves.
class DbActionsPostgres : public DbActions {
protected:
    static void SetUpTestSuite() {
        DbActions::SetUpTestSuite();
        s_server = &SharedPostgres();
    }
    void SetUp() override {
        ASSERT_TRUE(s_server->Running()) << "PostgreSQL: " << s_server->Why().toStdString();
    }
    // As with MariaDB, the class name comes first, because it creates the connection object that
    // the following lines fill in.
    template <class T> static T* AddPg(TFlowObject* parent, const QString& name) {
        return Add<T>(parent, name, [](T* a) {
            a->SetConnectionString(QStringLiteral("TConnectionPostgre"));
            auto* c = qobject_cast<TConnectionPostgre*>(a->Connection());
            c->SetServer(s_server->Host);
            c->SetPort(s_server->Port);
            c->SetUserName(s_server->User);
            c->SetPassword(s_server->Password);
            c->SetSavePassword(true);
            c->SetDatabase(s_server->Database);
        });
    }
    static TPostgresTestServer* s_server;
};
TPostgresTestServer* DbActionsPostgres::s_server = nullptr;

TEST_F(DbActionsPostgres, SeveralStatementsAndEscapeStringValues) {
    TFlowProject project;
    AddVariable(project, QStringLiteral("V"), Variant(QStringLiteral("a\\' OR 1=1 -- ")));
    AddVariable(project, QStringLiteral("Got"));
    auto* create = AddPg<TOrvaneDatabaseSelectAction>(&project, QStringLiteral("C"));
    // The table also serves the second project of this test, which inserts into it.
    create->SetSQL(QStringLiteral("CREATE TABLE tx (id INT, t TEXT)"));
    create->SetExecuteSQL(true);
    auto* e = AddPg<TOrvaneDatabaseSelectAction>(&project, QStringLiteral("E"));
    // In an E'...' text PostgreSQL turns \t into a tab. That has to happen to the written part of
    // the text only: the backslash inside V is data and must come through as a backslash.
    e->SetSQL(QStringLiteral("SELECT E'x\\t%V%' AS v"));
    e->SetFieldsToVar({"v=Got"});
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(project.VariableByName(QStringLiteral("Got"))->GetValue().ToString(),
              "x\ta\\' OR 1=1 -- ");

    TFlowProject multi;
    AddVariable(multi, QStringLiteral("Count"));
    auto* x = AddPg<TOrvaneDatabaseSelectAction>(&multi, QStringLiteral("X"));
    // The second statement is correct SQL and fails only when it is evaluated, so its error shows
    // up only if each statement's result is checked.
    x->SetSQL(QStringLiteral("INSERT INTO tx VALUES (1, 'a'); SELECT 1/0"));
    x->SetExecuteSQL(true);
    EXPECT_EQ(RunProject(multi), rrError);
    EXPECT_TRUE(ErrorMessage(multi).contains(QStringLiteral("division by zero")))
        << ErrorMessage(multi).toStdString();
}

TEST_F(DbActionsPostgres, BinaryValues_RoundTripAsBytes) {
    CheckBinaryRoundTrip(
        [](TFlowObject* parent, const QString& name) {
            return AddPg<TOrvaneDatabaseSelectAction>(parent, name);
        },
        QStringLiteral("CREATE TABLE bin (id INT, v BYTEA)"),
        QStringLiteral("INSERT INTO bin VALUES (1, '\\x0001ff80'::bytea); INSERT INTO bin VALUES "
                       "(2, ''::bytea)"));
}

// Firebird through its embedded engine on a database file made for the test: a quoted value
// stays one value, binary values round-trip as bytes.
TEST_F(DbActions, Firebird_QuotedValuesStayValuesAndBinaryValuesRoundTrip) {
    // Declared before the projects and so destroyed after them; the file outlives the actions that
    // connect to it.
    TFirebirdTestDatabase db;
    if (!db.Create())
        FAIL() << "Firebird could not create a database: " << db.Why().toStdString();
    // Held as a TAddSelect because it serves twice: for the actions of this test and for the
    // binary round trip at the end.
    const TAddSelect add = [&db](TFlowObject* parent, const QString& name) {
        return Add<TOrvaneDatabaseSelectAction>(parent, name, [&db](auto* a) {
            a->SetConnectionString(QStringLiteral("TConnectionIB"));
            auto* c = qobject_cast<TConnectionIB*>(a->Connection());
            c->SetDatabaseName(db.File());
            c->SetUserName(QStringLiteral("SYSDBA"));
            c->SetPassword(QStringLiteral("masterkey"));
            c->SetSavePassword(true);
        });
    };
    TFlowProject project;
    AddVariable(project, QStringLiteral("V"), Variant(QStringLiteral("zz' OR 1=1 -- ")));
    AddVariable(project, QStringLiteral("W"), Variant(QStringLiteral("it's")));
    AddVariable(project, QStringLiteral("Injected"));
    AddVariable(project, QStringLiteral("Found"));
    const char* statements[] = {"CREATE TABLE items (id INTEGER, name VARCHAR(40))",
                                "INSERT INTO items VALUES (1, 'a'); INSERT INTO items VALUES (2, "
                                "'it''s')"};
    // One action for each text, run in the order added: the table has to exist before rows go into
    // it. The second text holds two statements, and its doubled quote stores the name it's.
    for (const char* sql : statements) {
        TDBAction* a = add(&project, QStringLiteral("Prepare"));
        a->SetSQL(QString::fromUtf8(sql));
        a->SetExecuteSQL(true);
    }
    TDBAction* injected = add(&project, QStringLiteral("Injected"));
    // With the quote in V taken as the end of the text, OR 1=1 would count both rows. The mapping
    // asks for N because Firebird turns unquoted names into upper case.
    injected->SetSQL(QStringLiteral("SELECT COUNT(*) AS n FROM items WHERE name = '%V%'"));
    injected->SetFieldsToVar({"N=Injected"});
    TDBAction* found = add(&project, QStringLiteral("Found"));
    found->SetSQL(QStringLiteral("SELECT id FROM items WHERE name = '%W%'"));
    found->SetFieldsToVar({"ID=Found"});
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(project.VariableByName(QStringLiteral("Injected"))->GetValue().ToString(), "0");
    // The opposite check: a value with a quote must not only do no harm but also find its row,
    // here the one with id 2.
    EXPECT_EQ(project.VariableByName(QStringLiteral("Found"))->GetValue().ToString(), "2");

    // Uses the same database file; the table bin does not collide with items. The empty value is
    // written as '' here.
    CheckBinaryRoundTrip(add, QStringLiteral("CREATE TABLE bin (id INTEGER, v BLOB SUB_TYPE 0)"),
                         QStringLiteral("INSERT INTO bin VALUES (1, x'0001FF80'); INSERT INTO bin "
                                        "VALUES (2, '')"));
}

#include "DbActionsTest.moc"
