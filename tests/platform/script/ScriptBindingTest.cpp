// Host classes declared with Pascal signatures: methods, properties bound to functions or to
// Q_PROPERTYs, default and indexed properties, enumerations and sets, open arrays, host
// variables; and the routines that talk to a person through the interaction service.

#include "ScriptTestSupport.h"

#include "core/qzInteraction.h"
#include "support/TestSupport.h"

#include <QObject>

#include <gtest/gtest.h>

// The host object behind the script class TqzrDataset. TableName and RecordCount are also declared
// to the engine as script properties. Scale and Extra are not, so a script can reach them only
// through the meta-object. Extra has the type Variant, which shows that a script value of that
// type passes through a Q_PROPERTY both ways.
class TBindingDataset : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
    Q_PROPERTY(int RecordCount READ RecordCount)
    Q_PROPERTY(double Scale MEMBER m_scale)
    Q_PROPERTY(Variant Extra READ Tag WRITE SetTag)
public:
    QStringList rows{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Zero-based row of the cursor. It equals rows.size() once Next has passed the last row, which
    // is what Eof tests.
    int position = 0;
    // A TFontStyles set kept as a bit mask, one bit per ordinal: fsBold is 1, fsItalic 2,
    // fsUnderline 4.
    int style = 0;
    QString TableName() const { return m_table; }
    void SetTableName(const QString& t) { m_table = t; }
    int RecordCount() const { return int(rows.size()); }
    // Reached through MEMBER, without accessors. Starting at 1.5, Scale * 2 prints as 3.
    double m_scale = 1.5;
    Variant m_tag;
    Variant Tag() const { return m_tag; }
    void SetTag(const Variant& v) { m_tag = v; }

private:
    QString m_table;
};

namespace {

// Plays the person at the screen: it keeps the text of messages, accepts the default button and
// types a fixed answer.
struct TCapture : IInteractionService {
    // Not owned, and unset until the test points it at a list. That list must outlive the service.
    QStringList* shown;
    void ShowMessage(TDialogKind, const QString&, const QString& text) override { *shown << text; }
    int Ask(TDialogKind, const QString&, const QString&, TDialogButtons, int d) override {
        return d;
    }
    // Replaces the caller's value whatever it was and answers true, as if the person had
    // confirmed.
    bool InputQuery(const QString&, const QString&, QString& value, bool) override {
        value = QStringLiteral("typed");
        return true;
    }
    QString ClipboardText() override { return {}; }
    void SetClipboardText(const QString&) override {}
    bool IsInteractive() const override { return true; }
};

class ScriptBinding : public ::testing::Test {
protected:
    TPrintingEngine p;
    TBindingDataset data;

    void SetUp() override {
        TScriptEngine& e = *p.engine;
        // Ordinals follow the order of the names, so fsBold is 0 and fsUnderline 2. The set type
        // is built on this enumeration, so it has to come second.
        e.AddType(QStringLiteral("TFontStyle = (fsBold, fsItalic, fsUnderline)"));
        e.AddType(QStringLiteral("TFontStyles = set of TFontStyle"));
        // The parent is the script class TComponent, although the C++ class derives straight from
        // QObject. The meta-object given here serves the properties declared without functions.
        TScriptClass* cls = e.AddClass(QStringLiteral("TqzrDataset"), QStringLiteral("TComponent"),
                                       &TBindingDataset::staticMetaObject);
        // Captures nothing and is copied into the bound functions, so they stay valid after SetUp
        // returns. The object is looked up on each call instead of being fixed to data, so the
        // methods work on whichever object the variable holds.
        auto ds = [](TScriptCall& c) { return c.SelfAs<TBindingDataset>(); };
        cls->AddMethod(QStringLiteral("procedure First"),
                       [ds](TScriptCall& c) { ds(c)->position = 0; });
        cls->AddMethod(QStringLiteral("procedure Next"),
                       [ds](TScriptCall& c) { ++ds(c)->position; });
        cls->AddMethod(QStringLiteral("function Eof: Boolean"),
                       [ds](TScriptCall& c) { c.Result(ds(c)->position >= ds(c)->rows.size()); });
        cls->AddMethod(
            QStringLiteral("function Value(const Name: String): Variant"), [ds](TScriptCall& c) {
                // Reads the current row without a bounds check, so a script must test Eof first.
                // At position 0, Value('n') gives n=a.
                c.Result(Variant(c.Str(0) + QLatin1Char('=') + ds(c)->rows[ds(c)->position]));
            });
        cls->AddMethod(
            QStringLiteral(
                "function Locate(const KeyFields: String; KeyValues: array of Variant): Boolean"),
            [ds](TScriptCall& c) {
                const QList<Variant> keys = c.Array(1);
                // value(0) yields a default Variant for an empty array, where keys[0] would be out
                // of range.
                const qsizetype at = ds(c)->rows.indexOf(keys.value(0).ToString());
                if (at >= 0)
                    ds(c)->position = int(at);
                // Asking for exactly two keys, the second being 5, proves that a mixed open array
                // such as ['c', 5] arrives whole. The cursor moves on the row match alone.
                c.Result(at >= 0 && keys.size() == 2 && keys[1].ToInt() == 5);
            });
        // Declared without a result type: taken as a procedure.
        cls->AddMethod(QStringLiteral("function CalcSidePage(var MMLeft, Sidepage: Integer)"),
                       [](TScriptCall& c) {
                           // SetArg writes back to the script's variable. L goes in as 1 and comes
                           // out as 11, P comes out as 2, and the two print as 112.
                           c.SetArg(0, Variant(int(c.Int(0)) + 10));
                           c.SetArg(1, Variant(2));
                       });
        // The Int64 goes back without narrowing here, so fitting it into a Cardinal is left to the
        // engine.
        cls->AddMethod(QStringLiteral("procedure Assign(var C: Cardinal; Value: Int64)"),
                       [](TScriptCall& c) { c.SetArg(0, Variant(c.Int(1))); });
        // With no functions given, reads and writes go to the Q_PROPERTY of the same name.
        cls->AddProperty(QStringLiteral("property TableName: String"));
        cls->AddProperty(QStringLiteral("property RecordCount: Integer read"));
        // The index is argument 0 for both functions, and the setter finds the new value in
        // argument 1. Reading past the end gives an empty string, but writing needs an existing
        // row.
        cls->AddProperty(
            QStringLiteral("property Rows[Index: Integer]: String"),
            [ds](TScriptCall& c) { c.Result(ds(c)->rows.value(int(c.Int(0)))); },
            [ds](TScriptCall& c) { ds(c)->rows[int(c.Int(0))] = c.Str(1); });
        // Lets a script write Customers[1] for Customers.Rows[1].
        cls->SetDefaultProperty(QStringLiteral("Rows"));
        // Without an index the new value is argument 0. The set crosses as its bit mask.
        cls->AddProperty(
            QStringLiteral("property Style: TFontStyles"),
            [ds](TScriptCall& c) { c.Result(qint64(ds(c)->style)); },
            [ds](TScriptCall& c) { ds(c)->style = int(c.Int(0)); });
        // The class name is spelled in another case than at its registration, so this also relies
        // on lookup ignoring case. The variable is declared before it is given an object, and the
        // fixture keeps ownership of data.
        e.AddVariable(QStringLiteral("Customers"), QStringLiteral("TQZRDATASET"));
        e.SetVariable(QStringLiteral("Customers"), &data);
    }
};

TEST_F(ScriptBinding, HostClass_MethodsPropertiesAndVariables) {
    const QString out = p.Run(
        QStringLiteral("var s: String; L, P: Integer;\n"
                       "begin\n"
                       "  Customers.TableName := 'people';\n"
                       "  Customers.First;\n"
                       "  while not Customers.Eof do begin s := s + VarToStr(Customers.Value('n')) "
                       "+ ';'; Customers.Next end;\n"
                       "  Print(s + Customers.TableName + IntToStr(Customers.RecordCount));\n"
                       "  Customers[1] := 'B'; Print(Customers.Rows[1] + Customers[2]);\n"
                       "  if Customers.Locate('id', ['c', 5]) then Print('found ' + "
                       "VarToStr(Customers.Value('x')));\n"
                       "  L := 1; Customers.CalcSidePage(L, P); Print(IntToStr(L) + IntToStr(P));\n"
                       "  Customers.Style := [fsBold, fsUnderline]; if fsUnderline in "
                       "Customers.Style then Print('styled');\n"
                       "  Print(FloatToStr(Customers.Scale * 2)); Customers.Extra := 'any'; "
                       "Print(VarToStr(Customers.Extra));\n"
                       "end."));
    // The loop stops after the third row because Next moves the cursor to 3. Locate then puts it
    // on row 2, so Value('x') gives x=c.
    EXPECT_EQ(out, QStringLiteral("n=a;n=b;n=c;people3\nBc\nfound x=c\n112\nstyled\n3\nany"));
    EXPECT_EQ(data.TableName(), QStringLiteral("people"));
    // fsBold and fsUnderline are bits 1 and 4, together 5.
    EXPECT_EQ(data.style, 5);
    EXPECT_EQ(data.m_tag.ToString(), QStringLiteral("any"));
}

// A host hands back a Cardinal through a var parameter whole, above High(Integer) too; what
// fits no 32 bits stays an overflow.
TEST_F(ScriptBinding, VarCardinal_TakesEveryCardinal) {
    EXPECT_EQ(p.Run(QStringLiteral(
                  "var c: Cardinal; begin Customers.Assign(c, 2147483648); Print(IntToStr(c));\n"
                  "  Customers.Assign(c, 4294967295); Print(IntToStr(c));\n"
                  "  Customers.Assign(c, 7); Print(IntToStr(c)) end.")),
              QStringLiteral("2147483648\n4294967295\n7"));
    // 4294967296 is one more than 32 bits can hold. Run answers errors as text, so the failure is
    // looked for in its result.
    EXPECT_TRUE(p.Run(QStringLiteral("var c: Cardinal; begin Customers.Assign(c, 4294967296) end."))
                    .contains(QStringLiteral("Overflow")));
}

TEST_F(ScriptBinding, DeclarationsCarryTheirTextForCompletionLists) {
    TScriptClass* cls = p.engine->FindClass(QStringLiteral("tqzrdataset"));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->Parent()->Name(), QStringLiteral("TComponent"));
    QStringList texts;
    for (TScriptRoutine* m : cls->Methods())
        texts << m->sig.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("function Eof: Boolean")));
    // Properties keep the order of declaration, so the first AddProperty of SetUp is at the front.
    EXPECT_EQ(cls->Properties().front()->text, QStringLiteral("property TableName: String"));
}

TEST_F(ScriptBinding, UnboundMethod_FailsWhenCalled) {
    // A heading without a function is accepted, and a script that calls it still compiles. The
    // error comes only when the call is made.
    p.engine->FindClass(QStringLiteral("TqzrDataset"))->AddMethod(QStringLiteral("procedure Post"));
    EXPECT_EQ(p.Run(QStringLiteral("begin Customers.Post end.")),
              QStringLiteral("run: EScriptError: 'Post' is declared but not bound"));
}

TEST_F(ScriptBinding, HostObjectGone_IsANilObject) {
    auto* temp = new TBindingDataset;
    p.engine->SetVariable(QStringLiteral("Customers"), temp);
    // The object must die after the variable was set and before the script runs. The engine has to
    // notice this and treat the variable as nil instead of following a dead pointer.
    delete temp;
    EXPECT_EQ(p.Run(QStringLiteral("begin Customers.First end.")),
              QStringLiteral("run: EAccessViolation: Access violation: the object is nil"));
}

// data is a member of the fixture and not a heap object, so a Free that really deleted it would be
// undefined behaviour.
TEST_F(ScriptBinding, FreeOnAHostObject_LeavesItAlone) {
    EXPECT_EQ(p.Run(QStringLiteral(
                  "begin Customers.Free; Print(Customers.TableName + 'still here') end.")),
              QStringLiteral("still here"));
}

TEST(ScriptInteraction, ShowMessageAndInputBox_GoThroughTheInteractionService) {
    // Kept outside the service because ownership of that object moves away, while the list is
    // still needed for the checks.
    QStringList shown;
    auto capture = std::make_unique<TCapture>();
    capture->shown = &shown;
    // Answers the service that was in place. It is put back before the checks, so later tests do
    // not find the capture.
    auto old = SetInteraction(std::move(capture));
    TPrintingEngine p;
    const QString out = p.Run(
        QStringLiteral("var s: String; begin ShowMessage('hello'); s := 'x';"
                       " if InputQuery('c', 'p', s) then Print(s + InputBox('c', 'p', 'd')) end."));
    SetInteraction(std::move(old));
    EXPECT_EQ(shown, QStringList{QStringLiteral("hello")});
    // The first word is s, changed from x through the var parameter. The second shows that
    // InputBox asks through InputQuery too and does not just give its default d.
    EXPECT_EQ(out, QStringLiteral("typedtyped"));
}

} // namespace

#include "ScriptBindingTest.moc"
