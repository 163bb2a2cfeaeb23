// The library report: templates read and written, queries opened with the report variables
// as parameters, master-detail through bound variables, the "%ReportFolder%" macro, LOOKUP
// and the library's error texts.

#include "ReportTestSupport.h"
#include "support/ReportEvaluate.h"

#include "connections/qzTxtDataset.h"
#include "stream/qzComponentStream.h"
#include "support/RecordingInteraction.h"

#include <QFile>

namespace {

// Both the input and the expected output of the round-trip test, so property order, indent and
// quoting must match what WriteTemplate produces. Cust has no Prompt line and reads back as True,
// while Title carries its False. The database name keeps its macro as plain text.
const char* const ShopTemplate = R"(object Report1: TOrvaneReport
  Variables = <
    item
      Name = 'Cust'
      Value = '2'
      Category = 'Selection'
      Tag = 3
      DataType = itInteger
    end
    item
      Name = 'Title'
      Value = 'Orders'
      DefaultValue = 'None'
      Prompt = False
      LookupDataset = 'Customers'
      LookupField = 'Name'
    end>
  Page.Strings = (
    'object Form1: TForm'
    'end')
  Code.Strings = (
    'begin'
    'end.')
  Info.Strings = (
    'free text')
  DebugMode = False
  Queries = <
    item
      Name = 'Orders'
      ConnectionType = 'TConnectionSQLite'
      Connection.DatabaseName = '%ReportFolder%/shop.db'
      SQL.Strings = (
        'SELECT Id, Total FROM Orders WHERE CustId = :Cust ORDER BY Id')
    end>
  Description = 'Orders of one customer'
  InputForm.Strings = (
    'object InputForm: TForm'
    'end')
  MemTables = <
    item
      Name = 'Lines'
      Fields = <
        item
          FieldName = 'Name'
          DataType = tdtString
          Size = 10
        end
        item
          FieldName = 'Qty'
          DataType = tdtInteger
          Size = 4
        end>
    end>
end
)";

// Skipping empty parts drops the piece after the last line break, which would otherwise be an
// extra empty template line. Blank lines inside a text vanish as well.
QStringList Lines(const char* text) {
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Walks the dataset itself, so its cursor is left at the end. A caller that cares about the
// current record has to reposition afterwards, as the master-detail test does with First and Next.
QList<int> ColumnOf(TqzrDataset& dataset, const QString& field) {
    QList<int> values;
    for (dataset.First(); !dataset.Eof(); dataset.Next())
        values << dataset.Value(field).ToInt();
    return values;
}

// Runs fn with the process's current folder elsewhere, and puts it back.
struct TCurrentFolder {
    // The member initializer runs before the constructor body, so this holds the folder from
    // before the change.
    QString old = QDir::currentPath();
    explicit TCurrentFolder(const QString& path) { QDir::setCurrent(path); }
    // Being a destructor, this also runs when an ASSERT returns early or an exception leaves the
    // test.
    ~TCurrentFolder() { QDir::setCurrent(old); }
};

class ReportTemplate : public ReportTestBase {};

} // namespace

TEST_F(ReportTemplate, LoadTemplate_ReadsEveryPart_AndWritesBackTheSameText) {
    TOrvaneReport report;
    report.SetFileName(folder + "/shop.ovrep");
    LoadTemplate(&report, Lines(ShopTemplate));
    EXPECT_EQ(report.Name(), "Report1");
    ASSERT_EQ(report.Variables()->Count(), 2);
    const TqzrVariable* cust = report.Variables()->Items(0);
    EXPECT_EQ(cust->Name(), "Cust");
    EXPECT_EQ(cust->DataType(), TqzrVariable::itInteger);
    EXPECT_EQ(cust->Category(), "Selection");
    EXPECT_EQ(cust->Tag(), 3);
    // The template has no Prompt line for Cust, so this checks the default; Title below checks a
    // stored value.
    EXPECT_TRUE(cust->Prompt());
    const TqzrVariable* title = report.Variables()->Items(1);
    EXPECT_FALSE(title->Prompt());
    EXPECT_EQ(title->DefaultValue().ToString(), "None");
    EXPECT_EQ(title->LookupField(), "Name");
    EXPECT_EQ(report.Page(), (QStringList{"object Form1: TForm", "end"}));
    EXPECT_EQ(report.Code(), (QStringList{"begin", "end."}));
    EXPECT_EQ(report.Info(), QStringList{"free text"});
    EXPECT_EQ(report.Description(), "Orders of one customer");
    EXPECT_EQ(report.InputForm().size(), 2);
    ASSERT_EQ(report.Queries()->Count(), 1);
    const TReportQuery* orders = report.Queries()->Items(0);
    // Fatal on purpose: the next check casts the connection without testing it and would read
    // through null.
    ASSERT_NE(qobject_cast<TConnectionSQLite*>(orders->Connection()), nullptr);
    // Loading leaves the macro unexpanded even though the report already knows its file name. An
    // expanded path here would end up in the written template.
    EXPECT_EQ(static_cast<TConnectionSQLite*>(orders->Connection())->DatabaseName(),
              "%ReportFolder%/shop.db");
    // The owner is the query, not the report, so the connection belongs to that one query.
    EXPECT_EQ(orders->Connection()->Owner(), orders);
    ASSERT_EQ(report.MemTables()->Count(), 1);
    EXPECT_EQ(report.MemTables()->Items(0)->Fields()->Count(), 2);
    // Loaded made the memory table's dataset.
    EXPECT_NE(qobject_cast<TqzrMemDataset*>(report.DatasetByName("Lines")), nullptr);

    const QStringList written = WriteTemplate(&report);
    // Both sides are joined without a trailing line break, so only the template's lines are
    // compared.
    EXPECT_EQ(written.join("\n"), Lines(ShopTemplate).join("\n"));
    TOrvaneReport again;
    // A second round trip through a fresh report shows that the written text can be read and gives
    // the same lines again.
    LoadTemplate(&again, written);
    EXPECT_EQ(WriteTemplate(&again), written);
}

TEST_F(ReportTemplate, WriteTemplate_LeavesOutTheReportName) {
    TOrvaneReport report;
    report.SetName("Report1");
    // A name is set so that the property has a real value; a writer that merely skips empty
    // properties would still put it out and fail the check.
    report.SetReportName("Job title");
    const QStringList lines = WriteTemplate(&report);
    EXPECT_FALSE(lines.join("\n").contains("ReportName")) << lines.join("\n").toStdString();
    // An older template that holds it still reads.
    TOrvaneReport read;
    // Reading and writing differ here: the property is accepted on load although the writer leaves
    // it out.
    LoadTemplate(&read, {"object Report1: TOrvaneReport", "  ReportName = 'Old'", "end"});
    EXPECT_EQ(read.ReportName(), "Old");
}

TEST_F(ReportTemplate, LoadTemplate_FirstProblemRaises) {
    struct TCase {
        QStringList lines;
        QString message;
    };
    // The cases are an unknown property, a connection kind that was not registered, and a text
    // that stops inside an open collection. Only a part of each message is compared.
    const QList<TCase> cases = {
        {{"object Report1: TOrvaneReport", "  Unknown = 1", "end"}, "Property Unknown"},
        {{"object Report1: TOrvaneReport", "  Queries = <", "    item",
          "      ConnectionType = 'TNoSuchKind'", "    end>", "end"},
         "Class TNoSuchKind not found"},
        {{"object Report1: TOrvaneReport", "  Variables = <"}, "line"},
    };
    for (const TCase& c : cases) {
        // A new report for each case keeps whatever a failed load left behind out of the next one.
        TOrvaneReport report;
        // RaisedMessage gives an empty string when nothing is raised, and that contains none of
        // the expected parts, so a load that wrongly succeeds fails the check too.
        const QString message = RaisedMessage([&] { LoadTemplate(&report, c.lines); });
        EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
    }
}

TEST_F(ReportTemplate, OpenDatasets_PassesVariablesAsParameters) {
    const QString file = CreateShop(folder);
    TOrvaneReport report;
    // The value is text with an integer type, the same pairing the template stores. Customer 2
    // owns orders 11 and 12, the rows expected below.
    AddVariable(report, "Cust", Variant(QStringLiteral("2")))->SetDataType(TqzrVariable::itInteger);
    // No query names this variable; it must not disturb the opening.
    AddVariable(report, "Unused", Variant(QStringLiteral("x")));
    AddQuery(report, "Orders", file, "SELECT Id FROM Orders WHERE CustId = :Cust ORDER BY Id");
    AddQuery(report, "Customers", file, "SELECT Id, Name FROM Customers ORDER BY Id");
    report.OpenDatasets();
    report.Prepare();
    // The query was added as "Orders", so this also shows that datasets are found without regard
    // to case.
    EXPECT_EQ(ColumnOf(*report.DatasetByName("orders"), "Id"), (QList<int>{11, 12}));
    EXPECT_EQ(ColumnOf(*report.DatasetByName("Customers"), "Id"), (QList<int>{1, 2, 3}));
    report.Unprepare();
}

TEST_F(ReportTemplate, OpenDatasets_ReplacesQueryDatasetsAndKeepsMemoryOnes) {
    const QString file = CreateShop(folder);
    TOrvaneReport report;
    LoadTemplate(&report, Lines(ShopTemplate));
    // Removes the template's own query and leaves its memory table, so the report ends with two
    // datasets: Customers from a query and Lines from memory.
    report.Queries()->Clear();
    AddQuery(report, "Customers", file, "SELECT Id FROM Customers");
    TqzrDataset* lines = report.DatasetByName("Lines");
    // The posted row marks the content: a memory table rebuilt by OpenDatasets would lose it.
    lines->Open();
    lines->Insert();
    lines->SetValue("Name", Variant(QStringLiteral("kept")));
    lines->Post();
    report.OpenDatasets();
    // QPointer turns null when its object is deleted. Comparing raw addresses would prove less,
    // because a new dataset may be given the address of the old one.
    QPointer<TqzrDataset> first = report.DatasetByName("Customers");
    report.OpenDatasets();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(report.DatasetCount(), 2);
    // Must be the same object, not a new one of the same name; the row read below then shows that
    // its content survived too.
    EXPECT_EQ(report.DatasetByName("Lines"), lines);
    lines->First();
    EXPECT_EQ(lines->Value("Name").ToString(), "kept");
}

TEST_F(ReportTemplate, MasterDetail_NavigatingTheMasterRequeriesTheDetail) {
    const QString file = CreateShop(folder);
    TOrvaneReport report;
    // Bound to Customers.Id, this variable follows the master's current record, and its change is
    // what makes Orders run again.
    TqzrVariable* custId = AddVariable(report, "CustId");
    custId->SetDataset("Customers");
    custId->SetField("Id");
    // With the value 1 the condition "-1 = :Other" is false, so it adds a second parameter to the
    // SQL without adding rows. A value of -1 would let every order through.
    AddVariable(report, "Other", Variant(1));
    AddQuery(report, "Customers", file, "SELECT Id FROM Customers ORDER BY Id");
    AddQuery(report, "Orders", file,
             "SELECT Id FROM Orders WHERE CustId = :CustId OR -1 = :Other ORDER BY Id");
    AddVariable(report, "Cust", Variant(0)); // ":CustId" holds ":Cust" too
    TReportQuery* plain = AddQuery(report, "Plain", file, "SELECT Id FROM Customers");
    // Starts the detail on the first customer, whose only order is 10.
    custId->SetValue(Variant(1));
    report.OpenDatasets();
    report.Prepare();
    TqzrDataset* customers = report.DatasetByName("Customers");
    TqzrDataset* orders = report.DatasetByName("Orders");
    EXPECT_EQ(ColumnOf(*orders, "Id"), QList<int>{10});
    const TDataSet* plainResult = plain->Dataset();
    // Moving the master is the only step needed. Customer 2 gives orders 11 and 12, and customer 3
    // has none, so the detail must become empty and not keep the previous rows.
    customers->Next();
    EXPECT_EQ(ColumnOf(*orders, "Id"), (QList<int>{11, 12}));
    customers->Next();
    EXPECT_TRUE(ColumnOf(*orders, "Id").isEmpty());
    // A query that does not name the variable kept its result.
    EXPECT_EQ(plain->Dataset(), plainResult);

    // The SQL names CustId, not Cust, but the test is a plain substring test: a re-opened
    // query stands on its first record again, one left alone where it was.
    customers->Prior();
    // Prior went back to customer 2, so Orders holds 11 and 12. Standing on the second row makes a
    // re-opening visible, since it would return to 11.
    orders->First();
    orders->Next();
    ASSERT_EQ(orders->Value("Id").ToInt(), 12);
    // Puts the other query on its second record as well, as the counterpart that must stay where
    // it is.
    plain->Dataset()->Next();
    // The value 5 cannot change the rows, because Cust is not a parameter of the SQL. Only the
    // cursor shows that setting it ran Orders again.
    report.Variables()->VarByName("Cust")->SetValue(Variant(5));
    EXPECT_EQ(orders->Value("Id").ToInt(), 11);
    EXPECT_EQ(plain->Dataset()->RecNo(), 2);
    report.Unprepare();
}

TEST_F(ReportTemplate, EmptySQL_TakesTheConnectionsSQLAndKeepsIt) {
    const QString file = CreateShop(folder);
    TOrvaneReport report;
    TReportQuery* query = AddQuery(report, "Customers", file, QString());
    // AddQuery stored a list with one empty line; this makes the list itself empty.
    query->SetSQL({});
    query->Connection()->SetSQL({"SELECT Id FROM Customers WHERE Id > 1"});
    report.OpenDatasets();
    // The borrowed text stays in the query after the opening, so the query has its own SQL from
    // then on.
    EXPECT_EQ(query->SQL(), QStringList{"SELECT Id FROM Customers WHERE Id > 1"});
    EXPECT_EQ(ColumnOf(*report.DatasetByName("Customers"), "Id"), (QList<int>{2, 3}));
}

TEST_F(ReportTemplate, ReportFolder_OpensTheDatabaseBesideTheTemplate) {
    const QString templateFolder = NewTestFolder("report-template");
    const QString elsewhere = NewTestFolder("report-elsewhere");
    // The database exists only in the template's folder, while the current folder is moved
    // elsewhere, so a path resolved against the current folder cannot find the orders.
    CreateShop(templateFolder);
    TOrvaneReport report;
    report.SetFileName(templateFolder + "/shop.ovrep");
    LoadTemplate(&report, Lines(ShopTemplate));
    TCurrentFolder current(elsewhere);
    // In library mode a failed opening raises and ends the test here instead of showing a message.
    SetReportLibraryMode(true);
    report.OpenDatasets();
    EXPECT_EQ(ColumnOf(*report.DatasetByName("Orders"), "Id"), (QList<int>{11, 12}));
    // SQLite creates a missing file on opening, so a wrongly resolved path could leave an empty
    // shop.db here.
    EXPECT_FALSE(QFile::exists(elsewhere + "/shop.db"));
    // Covers several occurrences in one text: both correctly cased ones are replaced, without a
    // trailing slash, and the lower-case one is left alone.
    QString text = "%ReportFolder%/a;%ReportFolder%;%reportfolder%";
    report.ModifyString(text);
    EXPECT_EQ(text, templateFolder + "/a;" + templateFolder + ";%reportfolder%");
}

TEST_F(ReportTemplate, OpenDatasets_FailingQueryRaisesInLibraryMode_ElseShowsAndGoesOn) {
    const QString file = CreateShop(folder);
    TOrvaneReport report;
    AddQuery(report, "Broken", file, "SELECT Nope FROM Missing");
    AddQuery(report, "Customers", file, "SELECT Id FROM Customers");
    {
        // Receives the shown messages for this block only; the library-mode half below expects an
        // exception instead.
        TInstalledRecorder recorder;
        report.OpenDatasets();
        ASSERT_EQ(recorder.service->shown.size(), 1);
        // The shown text has the prefix "Error: ", the raised one below does not. In both, the
        // cause follows after a line break.
        EXPECT_TRUE(recorder.service->shown[0].startsWith("Error: Can't open dataset Broken\r\n"))
            << recorder.service->shown[0].toStdString();
        EXPECT_EQ(ColumnOf(*report.DatasetByName("Customers"), "Id"), (QList<int>{1, 2, 3}));
    }
    SetReportLibraryMode(true);
    // Broken comes first in the list, so the raise happens before Customers has its turn. The
    // Customers dataset of the earlier call is gone by then.
    const QString message = RaisedMessage([&] { report.OpenDatasets(); });
    EXPECT_TRUE(message.startsWith("Can't open dataset Broken\r\n")) << message.toStdString();
    EXPECT_TRUE(message.contains("Missing")) << message.toStdString();
    // The queries after the failing one are not opened again.
    EXPECT_EQ(report.FindDataset("Customers"), nullptr);
}

TEST_F(ReportTemplate, Queries_FindIgnoringCase_AndNameTheMiss) {
    TOrvaneReport report;
    TReportQuery* orders = AddQuery(report, "Orders", "x.db", "SELECT 1");
    EXPECT_EQ(report.Queries()->FindQuery("ORDERS"), orders);
    // The whole name has to match; a leading part is not enough.
    EXPECT_EQ(report.Queries()->FindQuery("Order"), nullptr);
    EXPECT_EQ(RaisedMessage([&] { report.Queries()->QueryByName("X"); }),
              "Can't find query with name X.");
    EXPECT_TRUE(orders->UsesVariable("Cust") == false);
    orders->SetSQL({"SELECT * FROM Orders WHERE CustId = :Customer"});
    // ":Customer" begins with ":Cust", so a longer parameter name counts as a use. Unlike the
    // search for query names, this test respects case.
    EXPECT_TRUE(orders->UsesVariable("Cust"));
    EXPECT_FALSE(orders->UsesVariable("cust"));
}

TEST_F(ReportTemplate, CheckVariables_ReportsAVariableUsedByItsOwnDataset) {
    TOrvaneReport report;
    AddQuery(report, "Orders", "x.db", "SELECT * FROM Orders WHERE CustId = :CustId");
    TqzrVariable* variable = AddVariable(report, "CustId");
    // This makes a circle: the value would come from Orders, which needs that value as a parameter
    // before it can open.
    variable->SetDataset("Orders");
    SetReportLibraryMode(true);
    EXPECT_EQ(RaisedMessage([&] { report.CheckVariables(); }),
              "Variable CustId uses dataset Orders and is also used in that dataset.");
    // The dataset's name is looked up among the queries, so an unknown one gives the same message
    // as QueryByName.
    variable->SetDataset("Nope");
    EXPECT_EQ(RaisedMessage([&] { report.CheckVariables(); }), "Can't find query with name Nope.");
}

TEST_F(ReportTemplate, Lookup_FindsTheValue_NullWhenMissing_AndNamesAnUnknownTable) {
    const QString file = CreateShop(folder);
    TOrvaneReport report;
    report.SetFileName(folder + "/shop.ovrep");
    TReportQuery* customers =
        AddQuery(report, "Customers", "%ReportFolder%/shop.db", "SELECT Id, Name FROM Customers");
    const TRPNFunction* info = report.ExprEnvironment()->FunctionInfo("LOOKUP");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Group(), "Database");
    // One letter for each of the four names in ParamNames; the two have to stay in step.
    EXPECT_EQ(info->ParamTypes(), "SSSA");
    EXPECT_EQ(info->ParamNames(),
              "lookup table;lookup key field;lookup result field;lookup key value");
    TCurrentFolder current(NewTestFolder("report-lookup-elsewhere"));
    // OpenDatasets was not called: the lookup works from the query's definition. The table name is
    // matched without regard to case.
    EXPECT_EQ(Evaluate(report, "LOOKUP('customers'; 'Id'; 'Name'; 2)").ToString(), "Bob");
    // No customer has the id 9. A missing key gives null, which reads as empty text, whereas an
    // unknown table raises.
    const Variant missing = Evaluate(report, "LOOKUP('Customers'; 'Id'; 'Name'; 9)");
    EXPECT_TRUE(missing.IsNull());
    EXPECT_EQ(missing.ToString(), "");
    EXPECT_EQ(RaisedMessage([&] { Evaluate(report, "LOOKUP('Suppliers'; 'Id'; 'Name'; 1)"); }),
              "Can't find query with name Suppliers.");
    // The lookup opened a connection of its own: the query's stays closed.
    EXPECT_FALSE(customers->Connection()->Active());

    // The lookup's connection is made by the name the query stores, not the class's name.
    RegisterReportConnectionClass(
        "TStoredSQLite", [](QObject* owner) -> TConnection* { return new TRenamedSQLite(owner); });
    customers->SetConnectionType("TStoredSQLite");
    // Set on the connection obtained after the change of type. The cast holds because
    // TRenamedSQLite derives from TConnectionSQLite.
    static_cast<TConnectionSQLite*>(customers->Connection())->SetDatabaseName(file);
    EXPECT_EQ(Evaluate(report, "LOOKUP('Customers'; 'Id'; 'Name'; 3)").ToString(), "Cid");
}
