// The extended filter a Btrieve table derives from its dataset filter, the key values a
// filtered scan starts from and the early stops: whatever the filter, key and options, a
// filtered table shows exactly the records the dataset filter passes.

#include "connections/BTRVFilter.h"
#include "connections/BTRVTables.h"
#include "connections/qzDBFilter.h"
#include "connections/qzMemDataset.h"
#include "platform/btrieve/BTRVConst.h"
#include "platform/btrieve/BTRVCreate.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace Btrv;

namespace {

// ID (key ById), A and B (key ByAB: A, then B), NAME string 10 (key ByName, case-sensitive),
// AGE (key ByAgeDown, descending).
constexpr int RecLen = 26;

QString NewGridFile(const QString& folder) {
    const QString file = NewTestFolder(folder) + "/grid.btr";
    TKeySegment id{1, 4, kfExtended, ktInteger};
    TKeySegment a{5, 4, kfExtended | kfDuplicates | kfModifiable | kfSegmented, ktInteger};
    TKeySegment b{9, 4, kfExtended | kfDuplicates | kfModifiable, ktInteger};
    TKeySegment name{13, 10, kfExtended | kfDuplicates | kfModifiable, ktString};
    TKeySegment age{23, 4, kfExtended | kfDuplicates | kfModifiable | kfDescending, ktInteger};
    EXPECT_EQ(CreateBtrieveFile(file, RecLen, 0, {{id}, {a, b}, {name}, {age}}), stOk);
    return file;
}

void DefineGrid(TBTRVTable& t, const QString& file) {
    t.SetName("Grid");
    t.SetTableName(file);
    t.BTRVFields().AddField("ID", btInteger);
    t.BTRVFields().AddField("A", btInteger);
    t.BTRVFields().AddField("B", btInteger);
    t.BTRVFields().AddField("NAME", btString, 10);
    t.BTRVFields().AddField("AGE", btInteger);
    t.IndexDefs().SetIndexNameOf(0, "ById");
    t.IndexDefs().SetIndexNameOf(1, "ByAB");
    t.IndexDefs().SetIndexNameOf(2, "ByName");
    t.IndexDefs().SetIndexNameOf(3, "ByAgeDown");
}

const char* const Names[] = {"ab", "Ab", "b", "abc"};

// Every combination of A, B (0 to 2) and a name, the same rows in a memory dataset.
struct TGrid {
    TBTRVTable t;
    TqzMemDataset mem;
    explicit TGrid(const QString& folder) {
        DefineGrid(t, NewGridFile(folder));
        mem.SetName("Grid");
        mem.AddField("ID", ftInteger);
        mem.AddField("A", ftInteger);
        mem.AddField("B", ftInteger);
        mem.AddField("NAME", ftString, 10);
        mem.AddField("AGE", ftInteger);
        mem.Open();
        t.Open();
        int id = 0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                for (const char* name : Names) {
                    ++id;
                    const QList<Variant> row{Variant(id), Variant(a), Variant(b),
                                             Variant(QString(name)), Variant(10 * a + b)};
                    mem.AppendRecord(row);
                    t.Append();
                    for (int i = 0; i < row.size(); ++i)
                        t.Field(i)->SetValue(row[i]);
                    t.Post();
                }
    }
};

std::vector<int> SortedIds(TDataSet& ds) {
    std::vector<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next())
        ids.push_back(ds.FieldByName("ID")->AsInteger());
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

TEST(BtrvFilterDerivation, DerivedText_Table) {
    TBTRVTable t;
    t.BTRVFields().AddField("A", btInteger);
    t.BTRVFields().AddField("B", btInteger);
    t.BTRVFields().AddField("NAME", btString, 10);
    t.BTRVFields().AddField("FLAG", btBit);
    struct Case {
        const char* datasetFilter;
        const char* extended;
    };
    const Case cases[] = {
        // Groups keep what the engine can read in term order, AND binding tighter than OR.
        {"(A = 1 OR B = 2) AND NAME = 'x'", "NAME = 'x' AND B = 2 OR A = 1"},
        {"A = 1 AND B = 2 OR A = 2 AND B = 1", "A = 2 OR B = 2 AND A = 1"},
        {"A = 1 AND (B = 2 OR CALC = 3)", "A = 1"},
        {"(A = 0 OR A = 2) AND (B = 0 OR B = 2)", "B = 2 OR B = 0 AND A = 2 OR A = 0"},
        // What cannot be kept under an OR, or under NOT, leaves nothing.
        {"A = 1 OR NOT (B = 2)", ""},
        {"NOT A = 1 OR B = 2", ""},
        {"(A = 1 AND NOT B = 2) OR A = 3", "A = 3 OR A = 1"},
        // Terms the engine cannot compare are left to the dataset filter.
        {"B = 1 AND A && 4", "B = 1"},
        {"FLAG = TRUE AND A = 2", "A = 2"},
        {"A = B AND B = 1", "B = 1"},
        {"NAME = '\?\?\?' AND A = 1", "A = 1"},
        {"NAME = '?b' AND A = 1", "A = 1 AND NAME = '?b'"},
        {"NAME <> 'a*' AND A = 1", "A = 1"},
        // A test for null is no term at all: nothing is kept.
        {"A = 1 AND B = NULL", ""},
        // Trailing text the dataset filter ignores is not guessed at.
        {"A = 1 B = 2", ""},
    };
    for (const Case& c : cases) {
        t.ExtendedFilterObject().AnalyzeFilter(c.datasetFilter, 0);
        EXPECT_EQ(t.ExtendedFilter(), QString(c.extended)) << c.datasetFilter;
    }
}

TEST(BtrvFilterDerivation, FilteredTable_ShowsWhatTheDatasetFilterPasses) {
    TGrid g("derivedgrid");
    const char* const filters[] = {
        "A = 1",
        "A = 1 AND B = 2",
        "A = 1 OR B = 2",
        "A = 1 AND B = 2 OR A = 2 AND B = 1",
        "(A = 1 OR B = 2) AND NAME = 'ab*'",
        "NOT (A = 1) AND B = 0",
        "A >= 1 AND NOT (B = 2 OR A = 2)",
        "(A = 0 OR A = 2) AND (B = 0 OR B = 2)",
        "A = 1 AND (B = 2 OR NAME = 'b')",
        "NAME = '?b*' OR A = 2",
        "NAME <> 'ab' AND B < 2",
        "A > 0 AND A < 2 AND B <= 1",
        "NOT (A = 1 AND B = 1)",
        "NAME = 'AB'",
        "NAME >= 'a' AND NAME <= 'ab'",
        "NAME = 'a?c' AND A >= 1",
        "AGE <= 11 AND AGE >= 2",
        "AGE >= 20 AND AGE >= 12",
        "A = 2 AND B = 2 OR A = 0 AND (B = 1 OR NAME = 'b')",
    };
    // Opened filtered, the table derives the engine's terms at once.
    g.t.Close();
    g.t.SetFilter(filters[0]);
    g.t.SetFiltered(true);
    g.t.Open();
    g.mem.SetFiltered(true);
    for (const char* index : {"", "ById", "ByAB", "ByName", "ByAgeDown"}) {
        g.t.SetIndexName(index);
        for (const TFilterOptions options : {0, int(foCaseInsensitive)}) {
            g.t.SetFilterOptions(options);
            g.mem.SetFilterOptions(options);
            // The filter changes while the table stays open, as a user changes it.
            for (const char* filter : filters) {
                g.t.SetFilter(filter);
                g.mem.SetFilter(filter);
                EXPECT_EQ(SortedIds(g.t), SortedIds(g.mem))
                    << filter << " on " << index << " options " << options << " engine text '"
                    << g.t.ExtendedFilter().toStdString() << "'";
            }
        }
    }
}

TEST(BtrvFilterDerivation, KeyStartValues_Table) {
    TGrid g("startvalues");
    TExtendedFilter& f = g.t.ExtendedFilterObject();
    struct Case {
        const char* index;
        const char* filter;
        int options;
        const char* start;
    };
    const Case cases[] = {
        {"ByAB", "A >= 1 AND A >= 2", 0, "1;;"},
        {"ByAB", "B = 2 AND A > 0", 0, "0;2;"},
        {"ByAB", "B = 2", 0, ""},
        {"ByAB", "A < 2", 0, ""},
        {"ByAB", "A >= 1 OR B = 2", 0, ""},
        {"ByName", "NAME = 'ab*'", 0, "ab;"},
        {"ByName", "NAME = '?b'", 0, ""},
        // Compared ignoring case, a text cannot bound a key that does not ignore it.
        {"ByName", "NAME >= 'b'", foCaseInsensitive, ""},
        // A descending key starts from the greatest value allowed.
        {"ByAgeDown", "AGE <= 11 AND AGE >= 2", 0, "11;"},
        {"ByAgeDown", "AGE >= 2", 0, ""},
    };
    for (const Case& c : cases) {
        g.t.SetIndexName(c.index);
        g.t.SetFilterOptions(c.options);
        g.t.SetExtendedFilter(c.filter);
        EXPECT_EQ(f.KeyStartValues(g.t.IndexFieldNames()), QString(c.start))
            << c.filter << " on " << c.index;
    }
}

TEST(BtrvFilterDerivation, EarlyStops_Table) {
    TGrid g("earlystops");
    TExtendedFilter& f = g.t.ExtendedFilterObject();
    auto image = [](int a, const char* name, int age) {
        QByteArray r(RecLen, '\0');
        std::memcpy(r.data() + 4, &a, 4);
        const QByteArray n = QByteArray(name).leftJustified(10, ' ');
        std::memcpy(r.data() + 12, n.constData(), 10);
        std::memcpy(r.data() + 22, &age, 4);
        return r;
    };
    struct Case {
        const char* index;
        const char* filter;
        int options;
        QByteArray record;
        bool beyond;
        bool before;
    };
    const Case cases[] = {
        {"ByAB", "A <= 1", 0, image(2, "", 0), true, false},
        {"ByAB", "A <= 1", 0, image(1, "", 0), false, false},
        {"ByAB", "A = 1", 0, image(0, "", 0), false, true},
        {"ByAB", "A >= 1 AND A < 2", 0, image(3, "", 0), true, false},
        {"ByAB", "A <= 1 OR B = 1", 0, image(2, "", 0), false, false},
        {"ByName", "NAME = 'ab*'", 0, image(0, "abz", 0), false, false},
        {"ByName", "NAME = 'ab*'", 0, image(0, "ac", 0), true, false},
        {"ByName", "NAME = 'ab*'", 0, image(0, "aa", 0), false, true},
        // A "?" inside a pattern matches any character: only the text before it bounds.
        {"ByName", "NAME = 'a?c'", 0, image(0, "azc", 0), false, false},
        {"ByName", "NAME = 'a?c'", 0, image(0, "b", 0), true, false},
        {"ByName", "NAME <= 'ab'", foCaseInsensitive, image(0, "b", 0), false, false},
        // On a descending key the greatest values come first.
        {"ByAgeDown", "AGE >= 12", 0, image(0, "", 11), true, false},
        {"ByAgeDown", "AGE >= 12", 0, image(0, "", 20), false, false},
        {"ByAgeDown", "AGE <= 11", 0, image(0, "", 12), false, true},
    };
    for (const Case& c : cases) {
        g.t.SetIndexName(c.index);
        g.t.SetFilterOptions(c.options);
        g.t.SetExtendedFilter(c.filter);
        EXPECT_EQ(f.BeyondLastMatch(g.t.IndexFieldNames(), c.record), c.beyond)
            << c.filter << " on " << c.index;
        EXPECT_EQ(f.BeforeFirstMatch(g.t.IndexFieldNames(), c.record), c.before)
            << c.filter << " on " << c.index;
    }
}
