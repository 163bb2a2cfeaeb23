// The report object's data side: variables, datasets, the expression environment and the
// report's functions, the name check and the error routine.

#include "ReportTestSupport.h"

#include "connections/qzMemDataset.h"
#include "connections/qzTxtDataset.h"
#include "core/qzFormat.h"
#include "report/qzrDB.h"
#include "support/RecordingInteraction.h"
#include "support/ReportEvaluate.h"

#include <QBuffer>
#include <QImage>

namespace {

class TCountingReport : public TqzrReport {
public:
    using TqzrReport::TqzrReport;
    QStringList changed;
    void VariableChanged(TqzrVariable* variable) override { changed << variable->Name(); }
};

// A DB dataset named name over a memory dataset with the given fields and rows.
struct TSourceDataset {
    TqzMemDataset source;
    TqzrDBdataset* dataset;
    TSourceDataset(TqzrReport& report, const QString& name,
                   const QList<std::pair<QString, TFieldType>>& fields,
                   const QList<QList<Variant>>& rows) {
        for (const auto& f : fields)
            source.AddField(f.first, f.second, f.second == ftString ? 20 : 0);
        source.Open();
        for (const QList<Variant>& row : rows)
            source.AppendRecord(row);
        source.First();
        dataset = new TqzrDBdataset(&report);
        dataset->SetName(name);
        dataset->SetDataset(&source);
        report.AddDataset(dataset);
    }
};

// A memory table "Lines" of a text Name and an integer Qty, with its dataset.
TqzrMemTable* AddLinesTable(TqzrReport& report) {
    TqzrMemTable* table = report.MemTables()->Add();
    table->SetName("Lines");
    TTxtField* name = table->Fields()->Add();
    name->SetFieldName("Name");
    name->SetSize(10);
    TTxtField* qty = table->Fields()->Add();
    qty->SetFieldName("Qty");
    qty->SetDataType(tdtInteger);
    qty->SetSize(5);
    report.UpdateMemTables();
    return table;
}

class ReportModel : public ReportTestBase {};

} // namespace

TEST_F(ReportModel, VariableValue_ConvertsStoredTextByDataType) {
    struct TCase {
        QString text;
        TqzrVariable::TqzrVariableType type;
        Variant expected;
    };
    const TDateTime day = EncodeDate(2024, 2, 29);
    const TDateTime noon = EncodeTime(12, 30, 0, 0);
    const QList<TCase> cases = {
        {"12", TqzrVariable::itInteger, Variant(12)},
        {"12", TqzrVariable::itString, Variant(QStringLiteral("12"))},
        {FloatToStr(1.5), TqzrVariable::itFloat, Variant(1.5)},
        {FloatToStr(2.25), TqzrVariable::itCurrency, Variant::FromCurrency(2.25)},
        {DateToStr(day), TqzrVariable::itDate, Variant::FromDateTime(day)},
        {TimeToStr(noon), TqzrVariable::itTime, Variant::FromDateTime(noon)},
    };
    TqzrReport report;
    for (const TCase& c : cases) {
        TqzrVariable* variable = AddVariable(report, "V", Variant(c.text));
        variable->SetDataType(c.type);
        const Variant value = variable->Value();
        EXPECT_EQ(value.Type(), c.expected.Type()) << c.text.toStdString();
        EXPECT_TRUE(value.IsIdentical(c.expected)) << c.text.toStdString();
        report.Variables()->Clear();
    }
    // A value that is not text comes back as stored, whatever the type.
    TqzrVariable* number = AddVariable(report, "N", Variant(7.5));
    number->SetDataType(TqzrVariable::itInteger);
    EXPECT_TRUE(number->Value().IsIdentical(Variant(7.5)));
    // A text that does not convert raises the conversion error.
    TqzrVariable* bad = AddVariable(report, "B", Variant(QStringLiteral("twelve")));
    bad->SetDataType(TqzrVariable::itInteger);
    EXPECT_THROW(bad->Value(), EConvertError);
}

TEST_F(ReportModel, VariableSetter_CallsVariableChangedOnlyWhenTheTextChanges) {
    TCountingReport report;
    TqzrVariable* variable = AddVariable(report, "Cust", Variant(QStringLiteral("1")));
    ASSERT_EQ(report.changed, QStringList{"Cust"});
    variable->SetValue(Variant(1)); // same text
    EXPECT_EQ(report.changed.size(), 1);
    EXPECT_TRUE(variable->StoredValue().IsString()); // and the old value stays
    variable->SetValue(Variant(2));
    EXPECT_EQ(report.changed, (QStringList{"Cust", "Cust"}));
    EXPECT_EQ(variable->StoredValue().Type(), TVarType::Integer);
}

TEST_F(ReportModel, VariableOnGetValue_FillsOnlyAnEmptyValue_ResetRestoresTheDefault) {
    TqzrReport report;
    TqzrVariable* variable = AddVariable(report, "V");
    int asked = 0;
    variable->OnGetValue = [&asked](TqzrVariable&, Variant& value) {
        ++asked;
        value = Variant(QStringLiteral("given"));
    };
    EXPECT_EQ(variable->Value().ToString(), "given");
    EXPECT_EQ(variable->Value().ToString(), "given");
    EXPECT_EQ(asked, 1);
    variable->SetDefaultValue(Variant(5));
    variable->Reset();
    EXPECT_TRUE(variable->StoredValue().IsIdentical(Variant(5)));
}

TEST_F(ReportModel, Variables_FindIgnoringCase_AndVarByNameNamesTheMiss) {
    TqzrReport report;
    TqzrVariable* first = AddVariable(report, "Customer");
    AddVariable(report, "CUSTOMER");
    EXPECT_EQ(report.Variables()->FindVariable("customer"), first);
    EXPECT_EQ(report.Variables()->FindVariable("Cust"), nullptr);
    EXPECT_EQ(RaisedMessage([&] { report.Variables()->VarByName("Nope"); }),
              "Can't find variable with name Nope.");
    Variant value(QStringLiteral("kept"));
    report.FindReportVariable(nullptr, "Nope", value);
    EXPECT_EQ(value.ToString(), "kept");
}

TEST_F(ReportModel, CalcDataField_SplitsAtTheFirstPoint_WithoutOneNamesBoth) {
    TqzrReport report;
    TSourceDataset orders(report, "Orders", {{"Total", ftFloat}, {"Note", ftString}},
                          {{Variant(12.5), Variant(QStringLiteral("a.b"))}});
    TSourceDataset total(report, "Total", {{"Total", ftInteger}}, {{Variant(99)}});
    EXPECT_TRUE(Evaluate(report, "[Orders.Total]").IsIdentical(Variant(12.5)));
    EXPECT_TRUE(Evaluate(report, "[orders.note]").IsIdentical(Variant(QStringLiteral("a.b"))));
    EXPECT_TRUE(Evaluate(report, "[Total]").IsIdentical(Variant(99)));
    EXPECT_EQ(RaisedMessage([&] { Evaluate(report, "[Items.Total]"); }),
              "Can't find dataset with name Items.");
}

TEST_F(ReportModel, VarValue_ReadsTheTypedVariable_AndNamesAMissingOne) {
    TqzrReport report;
    AddVariable(report, "Count", Variant(QStringLiteral("41")))
        ->SetDataType(TqzrVariable::itInteger);
    EXPECT_TRUE(Evaluate(report, "VARVALUE('count')").IsIdentical(Variant(41)));
    EXPECT_EQ(Evaluate(report, "VARVALUE('count') + 1").ToInt(), 42);
    EXPECT_EQ(RaisedMessage([&] { Evaluate(report, "VARVALUE('Missing')"); }),
              "Can't find variable with name Missing.");
    const TRPNFunction* info = report.ExprEnvironment()->FunctionInfo("VARVALUE");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Group(), "Report");
    EXPECT_EQ(info->ParamNames(), "variable name");
    // The standard functions are there too.
    EXPECT_NE(report.ExprEnvironment()->FunctionInfo("SUM"), nullptr);
}

TEST_F(ReportModel, PageNumber_DividesThePrinterPageBySidePages) {
    struct TCase {
        int page, sides, expected;
    };
    for (const TCase& c : {TCase{3, 1, 3}, TCase{4, 2, 2}, TCase{3, 2, 1}, TCase{1, 4, 0}}) {
        TqzrReport report;
        report.SetCurrentPageNumber(c.page);
        report.SetSidePages(c.sides);
        EXPECT_TRUE(Evaluate(report, "PAGENUMBER()").IsIdentical(Variant(c.expected)))
            << c.page << "/" << c.sides;
    }
}

TEST_F(ReportModel, GetSystemText_ReplacesOnlyTheWholePageCountText) {
    TqzrReport report;
    report.SetPageCount(7);
    for (const auto& [text, expected] :
         QList<std::pair<QString, QString>>{{"[PageCount]", "7"},
                                            {"Page 1 of [PageCount]", "Page 1 of [PageCount]"},
                                            {"[pagecount]", "[pagecount]"}}) {
        QString s = text;
        report.GetSystemText(nullptr, s);
        EXPECT_EQ(s, expected);
    }
}

TEST_F(ReportModel, CheckName_RefusesTakenNamesAndPrinter) {
    TqzrReport report;
    AddVariable(report, "Cust");
    report.MemTables()->Add()->SetName("Lines");
    TSourceDataset orders(report, "Orders", {{"Id", ftInteger}}, {});
    for (const QString name : {"printer", "CUST", "orders", "lines"})
        EXPECT_EQ(RaisedMessage([&] { report.CheckName(name); }),
                  QStringLiteral("A component named %1 already exists").arg(name));
    EXPECT_NO_THROW(report.CheckName("Label1"));
}

TEST_F(ReportModel, DatasetList_RemoveFreesOnlyListed_FreedDatasetsLeaveTheList) {
    TqzrReport report;
    QPointer<TqzrDataset> listed = new TqzrDBdataset(&report);
    listed->SetName("A");
    report.AddDataset(listed);
    TqzrDBdataset stranger;
    stranger.SetName("B");
    report.RemoveDataset(&stranger); // not listed: nothing happens
    EXPECT_EQ(report.DatasetCount(), 1);
    report.RemoveDataset(listed);
    EXPECT_TRUE(listed.isNull());
    EXPECT_EQ(report.DatasetCount(), 0);

    auto* other = new TqzrDBdataset(&report);
    other->SetName("C");
    report.AddDataset(other);
    delete other; // freed elsewhere: the list forgets it
    EXPECT_EQ(report.DatasetCount(), 0);
    EXPECT_EQ(RaisedMessage([&] { report.DatasetByName("C"); }), "Can't find dataset with name C.");
}

TEST_F(ReportModel, AddAllDatasets_TakesTheOwnersReportDatasets) {
    QObject form;
    auto* report = new TqzrReport(&form);
    auto* a = new TqzrDBdataset(&form);
    a->SetName("A");
    new QObject(&form);
    auto* b = new TqzrMemDataset(&form);
    b->SetName("B");
    report->AddAllDatasets();
    ASSERT_EQ(report->DatasetCount(), 2);
    EXPECT_EQ(report->Datasets(0), a);
    EXPECT_EQ(report->Datasets(1), b);
    EXPECT_EQ(b->Report(), report);
    report->RemoveAllDatasets();
    EXPECT_EQ(report->DatasetCount(), 0);
    EXPECT_EQ(b->Name(), "B"); // nothing freed
}

TEST_F(ReportModel, Next_RefreshesEveryVariableBoundToTheDataset) {
    TCountingReport report;
    TSourceDataset customers(report, "Customers", {{"Id", ftInteger}, {"Name", ftString}},
                             {{Variant(1), Variant(QStringLiteral("Ann"))},
                              {Variant(2), Variant(QStringLiteral("Bob"))}});
    TqzrVariable* id = AddVariable(report, "CustId");
    id->SetDataset("customers");
    id->SetField("Id");
    TqzrVariable* name = AddVariable(report, "CustName");
    name->SetDataset("Customers");
    name->SetField("Name");
    TqzrVariable* unbound = AddVariable(report, "Other", Variant(QStringLiteral("x")));
    report.changed.clear();
    report.Prepare(); // loads the bound variables
    EXPECT_EQ(id->StoredValue().ToString(), "1");
    EXPECT_EQ(name->StoredValue().ToString(), "Ann");
    customers.dataset->Next();
    EXPECT_EQ(id->StoredValue().ToString(), "2");
    EXPECT_EQ(name->StoredValue().ToString(), "Bob");
    EXPECT_EQ(unbound->StoredValue().ToString(), "x");
    EXPECT_EQ(report.changed, (QStringList{"CustId", "CustName", "CustId", "CustName"}));
    report.Unprepare();
    // Back on the record the source stood on before the run.
    EXPECT_EQ(customers.source.FieldByName("Id")->AsInteger(), 1);
}

TEST_F(ReportModel, DatasetKinds_UnimplementedOperationsRaiseTheirTexts) {
    TqzrDataset base;
    TqzrDBdataset db;
    db.SetName("Db1");
    TqzMemDataset source;
    source.AddField("Id", ftInteger);
    source.Open();
    db.SetDataset(&source);
    QImage image;
    QString text;
    const QList<std::pair<std::function<void()>, QString>> cases = {
        {[&] { base.First(); }, "First not implemented."},
        {[&] { base.Last(); }, "Last not implemented."},
        {[&] { base.Next(); }, "Next not implemented."},
        {[&] { base.Prior(); }, "Prior not implemented."},
        {[&] { base.Eof(); }, "Eof not implemented."},
        {[&] { base.Bof(); }, "Bof not implemented."},
        {[&] { base.NullValue("Id"); }, "NulValue not implemented."},
        {[&] { base.Value("Id"); }, "Value not implemented."},
        {[&] { base.DisplayText("Id", ""); }, "DisplayText not implemented."},
        {[&] { base.GetPicture(image, "Id"); }, "GetPicture not implemented."},
        {[&] { base.GetRTF(text, "Id"); }, "GetRTF not implemented."},
        {[&] { base.Locate("Id", {Variant(1)}); }, "This method in is not implemented."},
        {[&] { base.Sort("Id"); }, "This method in is not implemented."},
        {[&] { db.Insert(); }, "This method in is not implemented."},
        {[&] { db.Edit(); }, "This method in is not implemented."},
        {[&] { db.Delete(); }, "This method in is not implemented."},
        {[&] { db.Post(); }, "This method in is not implemented."},
        {[&] { db.Cancel(); }, "This method in is not implemented."},
        {[&] { db.SetValue("Id", Variant(1)); }, "This method in is not implemented."},
        {[&] { db.SetFilter("Id = 1"); }, "This method in is not implemented."},
        {[&] { db.Sort("Id"); }, "This method in is not implemented."},
    };
    for (const auto& [call, message] : cases)
        EXPECT_EQ(RaisedMessage(call), message);
    TqzrDBdataset unbound;
    unbound.SetName("Q1");
    EXPECT_EQ(RaisedMessage([&] { unbound.Open(); }), "Q1: Dataset not assigned.");
    EXPECT_EQ(unbound.FieldCount(), 0);
}

TEST_F(ReportModel, DBDataset_NullValuesByFieldType) {
    TqzrReport report;
    TSourceDataset data(report, "D",
                        {{"Num", ftInteger},
                         {"Txt", ftString},
                         {"Flag", ftBoolean},
                         {"Amount", ftFloat},
                         {"Stamp", ftDateTime},
                         {"Bin", ftBlob}},
                        {{Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
                          Variant::Null(), Variant::Null()},
                         {Variant(3), Variant(QString()), Variant(true), Variant(1.5),
                          Variant::FromDateTime(1.0), Variant(QStringLiteral("x"))}});
    TqzrDataset& d = *data.dataset;
    EXPECT_TRUE(d.Value("Num").IsIdentical(Variant(0)));
    EXPECT_TRUE(d.Value("Txt").IsIdentical(Variant(QString())));
    EXPECT_TRUE(d.Value("Flag").IsIdentical(Variant(false)));
    EXPECT_TRUE(d.Value("Amount").IsIdentical(Variant(0)));
    EXPECT_TRUE(d.Value("Stamp").IsIdentical(Variant(0)));
    EXPECT_TRUE(d.Value("Bin").IsNull());
    EXPECT_TRUE(d.NullValue("Num"));
    d.Next();
    EXPECT_TRUE(d.Value("Num").IsIdentical(Variant(3)));
    EXPECT_TRUE(d.NullValue("Txt")); // an empty text counts as null
    EXPECT_FALSE(d.NullValue("Num"));
    EXPECT_EQ(d.FieldCount(), 6);
    EXPECT_EQ(d.FieldName(1), "Txt");
    EXPECT_TRUE(d.Locate("txt", {Variant(QString())}));
    EXPECT_EQ(RaisedMessage([&] { d.Value("Nope"); }), "Field 'Nope' not found");
}

TEST_F(ReportModel, DisplayText_MasksByFieldType) {
    TqzrReport report;
    TSourceDataset data(report, "D",
                        {{"Small", ftSmallint},
                         {"Auto", ftAutoInc},
                         {"Big", ftLargeint},
                         {"Amount", ftCurrency},
                         {"Day", ftDate},
                         {"Notes", ftMemo},
                         {"Name", ftString}},
                        {{Variant(7), Variant(8), Variant(qint64(9)), Variant(1234.5),
                          Variant::FromDateTime(EncodeDate(2024, 3, 1)),
                          Variant(QStringLiteral("line1\nline2")), Variant(QStringLiteral("n"))}});
    TqzrDataset& d = *data.dataset;
    EXPECT_EQ(d.DisplayText("Small", "000"), "007");
    // A data-access dataset shows auto-increment and large integers as they are.
    EXPECT_EQ(d.DisplayText("Auto", "000"), "8");
    EXPECT_EQ(d.DisplayText("Big", "000"), "9");
    EXPECT_EQ(d.DisplayText("Amount", "0.00"), "1234.50");
    EXPECT_EQ(d.DisplayText("Day", "yyyy-mm-dd"), "2024-03-01");
    EXPECT_EQ(d.DisplayText("Notes", "x"), "line1\nline2");
    EXPECT_EQ(d.DisplayText("Name", "000"), "n");
    EXPECT_EQ(d.DisplayText("Small", ""), "7");

    // The memory dataset formats large integers with the mask.
    TqzMemDataset source;
    source.AddField("Big", ftLargeint);
    source.AddField("Auto", ftAutoInc);
    source.Open();
    source.AppendRecord({Variant(qint64(9)), Variant(8)});
    EXPECT_EQ(MaskedDisplayText(*source.FieldByName("Big"), "000", true), "009");
    EXPECT_EQ(MaskedDisplayText(*source.FieldByName("Auto"), "000", true), "008");
}

TEST_F(ReportModel, DBDataset_GetPictureDetectsTheFormat_AndGetRTFGivesTheContent) {
    QImage drawn(3, 2, QImage::Format_RGB32);
    drawn.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(drawn.save(&buffer, "PNG"));
    const QString file = CreateShop(folder, png);

    TOrvaneReport report;
    AddQuery(report, "Pics", file, "SELECT Id, Img, 'not a picture' AS Txt FROM Pictures");
    report.OpenDatasets();
    TqzrDataset* pics = report.DatasetByName("Pics");
    pics->Open();
    QImage image;
    pics->GetPicture(image, "Img");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red));
    // Content that is no picture leaves the picture as it was.
    pics->GetPicture(image, "Txt");
    EXPECT_EQ(image.size(), QSize(3, 2));
    QString rtf;
    pics->GetRTF(rtf, "Txt");
    EXPECT_EQ(rtf, "not a picture");
}

TEST_F(ReportModel, MemoryDataset_EditsSortsFiltersAndEndsEachRunEmpty) {
    TqzrReport report;
    TqzrMemTable* table = AddLinesTable(report);
    TqzrDataset* lines = report.DatasetByName("lines");
    ASSERT_NE(qobject_cast<TqzrMemDataset*>(lines), nullptr);
    EXPECT_EQ(lines->FieldCount(), 2);

    for (int run = 0; run < 2; ++run) {
        report.Prepare();
        EXPECT_TRUE(lines->Eof()) << "run " << run << " starts empty";
        for (const auto& [n, q] : QList<std::pair<QString, int>>{{"pear", 3}, {"Apple", 12}}) {
            lines->Insert();
            lines->SetValue("Name", Variant(n));
            lines->SetValue("Qty", Variant(q));
            lines->Post();
        }
        lines->Sort("Name");
        lines->First();
        EXPECT_EQ(lines->Value("Name").ToString(), "Apple");
        EXPECT_EQ(lines->DisplayText("Qty", "000"), "012");
        EXPECT_TRUE(lines->Locate("Name", {Variant(QStringLiteral("PEAR"))}));
        EXPECT_EQ(lines->Value("Qty").ToInt(), 3);
        lines->SetFilter("Qty > 5");
        lines->First();
        EXPECT_EQ(lines->Value("Name").ToString(), "Apple");
        lines->Next();
        EXPECT_TRUE(lines->Eof());
        lines->SetFilter("");
        report.Unprepare();
        EXPECT_TRUE(table->Table()->Lines().isEmpty());
    }
}

// Editing after the table was re-ordered, filtered or shortened must write the record the
// cursor stands on, not a stale position.
TEST_F(ReportModel, MemoryDataset_EditAfterSortFilterOrDelete_PostsTheCurrentRecord) {
    TqzrReport report;
    AddLinesTable(report);
    TqzrDataset* lines = report.DatasetByName("Lines");
    report.Prepare();
    for (const auto& [n, q] : QList<std::pair<QString, int>>{{"pear", 3}, {"fig", 7}, {"Apple", 12}}) {
        lines->Insert();
        lines->SetValue("Name", Variant(n));
        lines->SetValue("Qty", Variant(q));
        lines->Post();
    }
    auto edit = [&](const QString& who, int value) {
        ASSERT_TRUE(lines->Locate("Name", {Variant(who)})) << who.toStdString();
        lines->Edit();
        lines->SetValue("Qty", Variant(value));
        lines->Post();
    };
    auto rows = [&] {
        QStringList seen;
        lines->First();
        while (!lines->Eof()) {
            seen << lines->Value("Name").ToString() + "=" + lines->Value("Qty").ToString();
            lines->Next();
        }
        return seen.join(",");
    };
    lines->Sort("Name");
    edit("pear", 30);
    EXPECT_EQ(rows(), "Apple=12,fig=7,pear=30");
    lines->SetFilter("Qty > 5");
    edit("fig", 70);
    EXPECT_EQ(rows(), "Apple=12,fig=70,pear=30");
    lines->SetFilter("");
    ASSERT_TRUE(lines->Locate("Name", {Variant(QStringLiteral("Apple"))}));
    lines->Delete();
    edit("pear", 31);
    lines->Insert();
    lines->SetValue("Name", Variant(QStringLiteral("kiwi")));
    lines->SetValue("Qty", Variant(1));
    lines->Post();
    edit("kiwi", 2);
    lines->Sort("Qty");
    edit("fig", 5);
    // A sort orders the table once; a later edit keeps the record where it stands.
    EXPECT_EQ(rows(), "kiwi=2,pear=31,fig=5");
    report.Unprepare();
}

TEST_F(ReportModel, ReportError_RaisesInLibraryMode_ElseShowsAndMayAbort) {
    TInstalledRecorder recorder;
    EXPECT_NO_THROW(ReportError("Shown only", false));
    EXPECT_THROW(ReportError("Shown, then aborted", true), EAbort);
    EXPECT_EQ(recorder.service->shown,
              (QStringList{"Error: Shown only", "Error: Shown, then aborted"}));
    SetReportLibraryMode(true);
    EXPECT_EQ(RaisedMessage([] { ReportError("Raised", false); }), "Raised");
    EXPECT_EQ(recorder.service->shown.size(), 2);
}

TEST_F(ReportModel, DBDataset_KeepsTheSourcesViewsStillDuringTheRun) {
    TqzrReport report;
    TSourceDataset data(report, "D", {{"Id", ftInteger}}, {{Variant(1)}, {Variant(2)}});
    int scrolled = 0, changed = 0;
    QObject::connect(&data.source, &TDataSet::Scrolled, [&scrolled] { ++scrolled; });
    QObject::connect(&data.source, &TDataSet::DataChanged, [&changed] { ++changed; });
    report.Prepare();
    data.dataset->Next();
    data.dataset->First();
    EXPECT_EQ(scrolled, 0);
    report.Unprepare();
    EXPECT_EQ(changed, 1); // the views read the source once again
    data.source.Next();
    EXPECT_EQ(scrolled, 1);
    // A source that was still before the run stays still after it.
    data.source.blockSignals(true);
    report.Prepare();
    report.Unprepare();
    EXPECT_TRUE(data.source.signalsBlocked());
    EXPECT_EQ(changed, 1);
}

TEST_F(ReportModel, DBDataset_FreedDuringARun_LetsTheSourcesViewsGo) {
    TqzMemDataset source;
    source.AddField("Id", ftInteger);
    source.Open();
    {
        TqzrReport report;
        auto* dataset = new TqzrDBdataset(&report);
        dataset->SetName("D");
        dataset->SetDataset(&source);
        report.AddDataset(dataset);
        report.Prepare();
        EXPECT_TRUE(source.signalsBlocked());
    }
    EXPECT_FALSE(source.signalsBlocked());
}
