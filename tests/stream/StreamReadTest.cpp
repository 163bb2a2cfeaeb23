// Reading: string forms, grammar errors, and the recoverable problems that are reported and
// skipped while the rest is read.

#include "StreamTestClasses.h"

#include "core/qzInteraction.h"
#include "core/qzStringUtils.h"
#include "flow/FlowProject.h"
#include "flow/FlowRegistry.h"
#include "startup/EngineStartup.h"
#include "stream/qzClassRegistry.h"
#include "stream/qzComponentStream.h"
#include "support/TestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

struct TReadResult {
    QStringList errors;
    QString exception; // the text of an exception that ended the reading
};

TReadResult Read(TFlowProject& project, const QStringList& lines) {
    RegisterClass<TKitchenSinkAction>();
    RegisterClass<TPlainAction>();
    TReadResult result;
    try {
        ReadComponentFromStrings(&project, lines, [&](const QString& message) {
            result.errors << message;
            return true;
        });
    } catch (const Exception& e) {
        result.exception = e.Message();
    }
    return result;
}

TKitchenSinkAction* Sink(TFlowProject& project, int index = 0) {
    return qobject_cast<TKitchenSinkAction*>(project.GetAction(index));
}

} // namespace

TEST(StreamRead, StringForms) {
    struct Case {
        const char* text;
        QString value;
    } cases[] = {
        {"'It''s'", "It's"},
        {"'a'#13#10'b'", "a\r\nb"},
        {"'ab' +\n      'cd'", "abcd"},
        {"#$41'b'", "Ab"},
        {"''", ""},
        {"'Tab'#9'and '#233", QStringLiteral("Tab\tand \u00e9")},
        {"#55357#56832", QStringLiteral("\U0001F600")},
    };
    for (const Case& c : cases) {
        TFlowProject project;
        const TReadResult r =
            Read(project, {"object TFlowProject", "  object TKitchenSinkAction",
                           QStringLiteral("    Title = %1").arg(c.text), "  end", "end"});
        EXPECT_TRUE(r.errors.isEmpty() && r.exception.isEmpty()) << c.text;
        ASSERT_EQ(project.ActionsCount(), 1);
        EXPECT_EQ(Sink(project)->Title(), c.value) << c.text;
    }
}

TEST(StreamRead, KeywordsIgnoreCaseAndIndentationDoesNotMatter) {
    TFlowProject project;
    const TReadResult r = Read(project, {"OBJECT TFlowProject", "History = TRUE",
                                         "Object Named: TPlainAction Enabled = true END", "End"});
    EXPECT_TRUE(r.errors.isEmpty() && r.exception.isEmpty()) << r.exception.toStdString();
    EXPECT_TRUE(project.History());
    ASSERT_EQ(project.ActionsCount(), 1);
    EXPECT_EQ(project.GetAction(0)->Name(), "Named");
    EXPECT_TRUE(project.GetAction(0)->Enabled());
}

// A damaged text gives what stood whole before the damage (a half-read property is dropped)
// and raises all the same.
TEST(StreamRead, GrammarErrorsNameTheLine_KeepOnlyWhatWasReadWhole) {
    struct Case {
        QStringList lines;
        const char* message;
    } cases[] = {
        {{"object TFlowProject", "  DisplayName = 'open", "end"},
         "Invalid string constant on line 2"},
        {{"object TFlowProject", "  DisplayName 'x'", "end"}, "'=' expected on line 2"},
        // Character codes past 16 bits are refused, not wrapped into another character.
        {{"object TFlowProject", "  DisplayName = #65601", "end"},
         "Invalid string constant on line 2"},
        {{"object TFlowProject", "  DisplayName = #$10041", "end"},
         "Invalid string constant on line 2"},
        {{"object TFlowProject", "  DisplayName = #4294967361", "end"},
         "Invalid string constant on line 2"},
        {{"thing TFlowProject", "end"}, "OBJECT expected on line 1"},
        {{"object TFlowProject", "  History = ", "  = 1", "end"},
         "Invalid property value on line 3"},
        {{"object TFlowProject", "  object TPlainAction", "    Data = {0G}", "  end", "end"},
         "Invalid binary value on line 3"},
        {{"object TFlowProject", "  Variables = <", "    thing", "  end>", "end"},
         "item expected on line 3"},
        {{"object TFlowProject", "  DisplayName = 'a' + 5", "end"}, "String expected on line 2"},
        {{"object TFlowProject", "  DisplayName = 'a'", "  Script.Strings = (", "    'x'",
          "  History = True", "end"},
         "Invalid property value on line 5"},
        {{"object", "end"}, "Identifier expected on line 2"},
        {{"object TFlowProject", "  DisplayName = '" + QString(5000, 'x') + "'", "end"},
         "Line too long on line 2"},
        {QStringList{"object TFlowProject"} + QStringList(1000, "object TPlainAction"),
         "Stack overflow on line 1001"},
        {{"object TFlowProject", "  DisplayName = " + QString("(").repeated(1000)},
         "Stack overflow on line 2"},
    };
    for (const Case& c : cases) {
        TFlowProject project;
        const TReadResult r = Read(project, c.lines);
        EXPECT_EQ(r.exception, QLatin1String(c.message));
        EXPECT_TRUE(r.errors.isEmpty());
        // Only the case whose DisplayName line stands whole before the damage keeps it.
        const bool readWhole = c.lines.size() > 2 && c.lines[2].startsWith("  Script.Strings");
        EXPECT_EQ(project.GetDisplayName(), readWhole ? QString("a") : QString()) << c.message;
    }
}

TEST(StreamRead, RecoverableProblemsAreReportedAndTheRestIsRead) {
    TFlowProject project;
    const TReadResult r = Read(project, {
                                            "object TFlowProject",
                                            "  DisplayName = 'Kept'",
                                            "  Unknown = 5",
                                            "  Variables = <",
                                            "    item",
                                            "      VariableName = 'A'",
                                            "      Colour = 'red'",
                                            "      DataType = vdtString",
                                            "    end>",
                                            "  object TKitchenSinkAction",
                                            "    Enabled = True",
                                            "    Foo = 1",
                                            "    Count = 'x'",
                                            "    Color = ckPurple",
                                            "    Title.Length = 3",
                                            "    Nothing.Here = 3",
                                            "    Big = 666",
                                            "    Count = 666",
                                            "    Ratio = 2",
                                            "    Options = [soBold, soNone]",
                                            "    Items = 5",
                                            "    Title = 'still read'",
                                            "  end",
                                            "  object TNoSuchAction",
                                            "    Whatever = 1",
                                            "    object TPlainAction",
                                            "    end",
                                            "  end",
                                            "  object Last: TPlainAction",
                                            "    Enabled = True",
                                            "  end",
                                            "end",
                                        });
    EXPECT_EQ(r.exception, QString());
    const QStringList expected = {
        "Error reading TFlowProject.Unknown: Property Unknown does not exist",
        "Error reading TFlowVariable.Colour: Property Colour does not exist",
        "Error reading TKitchenSinkAction.Foo: Property Foo does not exist",
        "Error reading TKitchenSinkAction.Count: Invalid property value",
        "Error reading TKitchenSinkAction.Color: Invalid property value",
        "Error reading TKitchenSinkAction.Title.Length: Invalid property path",
        "Error reading TKitchenSinkAction.Nothing.Here: Property Nothing does not exist",
        "Error reading TKitchenSinkAction.Count: Count must not be 666",
        "Error reading TKitchenSinkAction.Options: Invalid property value",
        "Error reading TKitchenSinkAction.Items: Invalid property value",
        "Class TNoSuchAction not found",
    };
    EXPECT_EQ(r.errors, expected);

    EXPECT_EQ(project.GetDisplayName(), "Kept");
    ASSERT_EQ(project.Variables()->Count(), 1);
    EXPECT_EQ(project.Variables()->GetItem(0)->DataType(), vdtString);
    ASSERT_EQ(project.ActionsCount(), 2) << "the unknown block and its child are skipped";
    TKitchenSinkAction* sink = Sink(project);
    ASSERT_TRUE(sink);
    EXPECT_TRUE(sink->Enabled());
    EXPECT_EQ(sink->Big(), 666);
    EXPECT_EQ(sink->Count(), 0);
    EXPECT_DOUBLE_EQ(sink->Ratio(), 2.0);
    EXPECT_EQ(sink->Title(), "still read");
    EXPECT_EQ(project.GetAction(1)->Name(), "Last");
    EXPECT_TRUE(project.GetAction(1)->Enabled());
}

TEST(StreamRead, AProblemInATextListEndsTheLoad) {
    TFlowProject project;
    const TReadResult r = Read(project, {"object TFlowProject", "  DisplayName = 'Before'",
                                         "  Script.Strings = (5)", "  History = True", "end"});
    EXPECT_EQ(r.exception, "Error reading TFlowProject.Script.Strings: Invalid property value");
    EXPECT_EQ(project.GetDisplayName(), "Before");
    EXPECT_FALSE(project.History()) << "nothing after the failure is read";
}

TEST(StreamRead, AHandlerThatSaysStopEndsTheLoadWithTheMessage) {
    RegisterClass<TPlainAction>();
    TFlowProject project;
    try {
        ReadComponentFromStrings(&project, {"object TFlowProject", "  Nope = 1", "end"},
                                 [](const QString&) { return false; });
        FAIL() << "no exception";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Error reading TFlowProject.Nope: Property Nope does not exist");
    }
}

TEST(StreamRead, DefaultHandlerReportsThroughTheInteractionService) {
    class TRecorder : public TUnattendedInteraction {
    public:
        QStringList* seen;
        explicit TRecorder(QStringList* s) : seen(s) {}
        void ShowMessage(TDialogKind, const QString& caption, const QString& text) override {
            *seen << caption + ": " + text;
        }
    };
    QStringList seen;
    auto old = SetInteraction(std::make_unique<TRecorder>(&seen));
    TFlowProject project;
    ReadComponentFromStrings(&project,
                             {"object TFlowProject", "  Nope = 1", "  History = True", "end"});
    SetInteraction(std::move(old));
    EXPECT_EQ(seen,
              QStringList{"Error: Error reading TFlowProject.Nope: Property Nope does not exist"});
    EXPECT_TRUE(project.History());
}

TEST(StreamRead, CollectionIsEmptiedOnlyWhenTheTextGivesItems) {
    TFlowProject project;
    project.Variables()->Add()->SetVariableName(QStringLiteral("Old"));
    Read(project, {"object TFlowProject", "  Variables = <>", "end"});
    ASSERT_EQ(project.Variables()->Count(), 1);
    Read(project, {"object TFlowProject", "  Variables = <", "    item [7]",
                   "      VariableName = 'New'", "    end>", "end"});
    ASSERT_EQ(project.Variables()->Count(), 1);
    EXPECT_EQ(project.Variables()->GetItem(0)->VariableName(), "New");
}

TEST(StreamRead, FloatsReadWithPointWhateverTheSettings) {
    const QChar old = FormatSettings().DecimalSeparator;
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    TFlowProject project;
    const TReadResult r = Read(project, {"object TFlowProject", "  object TKitchenSinkAction",
                                         "    Ratio = 1.500000000000000000", "    Scale = 2.5s",
                                         "    Value = 1.25E2", "  end", "end"});
    FormatSettings().DecimalSeparator = old;
    EXPECT_TRUE(r.errors.isEmpty());
    EXPECT_DOUBLE_EQ(Sink(project)->Ratio(), 1.5);
    EXPECT_FLOAT_EQ(Sink(project)->Scale(), 2.5f);
    EXPECT_DOUBLE_EQ(Sink(project)->Value().ToDouble(), 125.0);
}

TEST(StreamRead, BinaryFormRoundTripsTheText) {
    RegisterClass<TKitchenSinkAction>();
    TFlowProject project;
    auto* sink = new TKitchenSinkAction;
    sink->SetEnabled(true);
    sink->SetTitle(QStringLiteral("caf\u00e9 'x'"));
    sink->SetRatio(0.1);
    sink->SetScale(1.5f);
    sink->SetValue(Variant::FromDateTime(45000.5));
    sink->SetOptions(TKitchenSinkAction::soItalic);
    sink->SetData(QByteArray(70, '\x7f'));
    sink->SetBig(-5000000000LL);
    sink->Items()->Add()->SetCaption(QStringLiteral("one"));
    sink->SetComment({QStringLiteral("a"), QStringLiteral("b")});
    project.AddAction(sink);
    const QByteArray text = WriteComponentToText(&project).toUtf8();

    QBuffer textIn, binary, textOut;
    textIn.setData(text);
    textIn.open(QIODevice::ReadWrite);
    binary.open(QIODevice::ReadWrite);
    textOut.open(QIODevice::ReadWrite);
    TextToResStream(textIn, binary);
    EXPECT_EQ(binary.pos(), 0);
    EXPECT_TRUE(binary.data().startsWith("TPF0"));
    ResStreamToText(binary, textOut);
    EXPECT_EQ(textOut.data(), text);

    TFlowProject copy;
    ReadComponentFromResStream(&copy, binary, [](const QString&) { return true; });
    EXPECT_EQ(WriteComponentToText(&copy).toUtf8(), text);

    QBuffer direct;
    direct.open(QIODevice::ReadWrite);
    WriteComponentToResStream(&project, direct);
    EXPECT_EQ(direct.data(), binary.data());
}

TEST(StreamRead, SubObjectChosenByAnEarlierPropertyTakesTheLinesThatFollow) {
    RegisterClass<TTestConnection>();
    RegisterClass<TTestServerConnection>();
    RegisterClass<TTestDatabaseAction>();
    const QStringList text = {
        "object TFlowProject",
        "  object TTestDatabaseAction",
        "    Enabled = True",
        "    BreakPoint = False",
        "    ConnectionString = 'TTestServerConnection'",
        "    Connection.Database = 'sales'",
        "    Connection.Host = 'db.example.org'",
        "    Connection.Port = 6000",
        "  end",
        "  object TTestDatabaseAction",
        "    Enabled = True",
        "    BreakPoint = False",
        "    ConnectionString = 'TNoSuchConnection'",
        "    Connection.Database = 'lost'",
        "  end",
        "end",
    };
    TFlowProject project;
    QStringList errors;
    ReadComponentFromStrings(&project, text, [&](const QString& m) {
        errors << m;
        return true;
    });
    ASSERT_EQ(project.ActionsCount(), 2);
    auto* first = qobject_cast<TTestServerConnection*>(
        static_cast<TTestDatabaseAction*>(project.GetAction(0))->Connection());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Database(), "sales");
    EXPECT_EQ(first->Host(), "db.example.org");
    EXPECT_EQ(first->Port(), 6000);
    // Without a connection object the path leads nowhere.
    EXPECT_EQ(errors, QStringList{"Error reading TTestDatabaseAction.Connection.Database: "
                                  "Invalid property path"});
    // Written back in the same order, the kind before its properties.
    QStringList lines;
    TFlowAction* second = project.GetAction(1);
    project.RemoveAction(second);
    delete second;
    WriteComponentToStrings(&project, lines);
    EXPECT_EQ(lines.mid(8, 4), (QStringList{"    ConnectionString = 'TTestServerConnection'",
                                            "    Connection.Database = 'sales'",
                                            "    Connection.Host = 'db.example.org'",
                                            "    Connection.Port = 6000"}));
}

// Older files hold 8-bit text in the ANSI code page of the Windows builds.
TEST(StreamRead, EightBitText_ReadsAsWindows1252) {
    EXPECT_EQ(DecodeComponentText("DisplayName = '\x93Nightly\x94 \x80 \x85 caf\xE9'"),
              QString::fromUtf8("DisplayName = '\u201CNightly\u201D \u20AC \u2026 caf\u00E9'"));
    // Every byte reads as one character and goes back to the same byte.
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all += char(b);
    const QString text = AnsiToString(all);
    EXPECT_EQ(text.size(), all.size());
    QByteArray back;
    ASSERT_TRUE(StringToAnsi(text, back));
    EXPECT_EQ(back, all);
    EXPECT_FALSE(StringToAnsi(QString::fromUtf8("\u0218"), back));
    // UTF-8 stays UTF-8.
    EXPECT_EQ(DecodeComponentText("caf\xC3\xA9 \xE2\x82\xAC"),
              QString::fromUtf8("caf\u00E9 \u20AC"));

    auto shortString = [](const QByteArray& s) { return char(s.size()) + s; };
    QByteArray data = "TPF0";
    data += shortString("TFlowProject") + shortString("");
    data += shortString("DisplayName") + char(6) + shortString("\x93x\x94");
    data += char(0) + QByteArray(1, char(0));
    QBuffer binary, out;
    binary.setData(data);
    binary.open(QIODevice::ReadOnly);
    out.open(QIODevice::ReadWrite);
    ResStreamToText(binary, out);
    EXPECT_TRUE(out.data().contains("DisplayName = #8220'x'#8221")) << out.data().toStdString();
}

TEST(StreamRead, BinaryFormOfOlderWritersReadsAsText) {
    // Short strings, 16-bit integers, 8-bit long strings and the 10-byte extended float.
    auto shortString = [](const QByteArray& s) { return char(s.size()) + s; };
    QByteArray data = "TPF0";
    data += shortString("TFlowProject") + shortString("");
    data += shortString("History") + char(9);
    data += shortString("DisplayName") + char(6) + shortString("abc");
    data += char(0);
    data += shortString("TKitchenSinkAction") + shortString("");
    data += shortString("Ratio") + char(5) + QByteArray::fromHex("000000000000 00C0FF3F");
    data += shortString("Count") + char(3) + QByteArray::fromHex("E803");
    data += shortString("Title") + char(12) + QByteArray::fromHex("04000000") + "long";
    data += shortString("Options") + char(11) + shortString("soBold") + char(0);
    data += char(0) + QByteArray(1, char(0)); // end of its properties, end of its children
    data += char(0);                          // end of the root's children
    QBuffer binary, text;
    binary.setData(data);
    binary.open(QIODevice::ReadOnly);
    text.open(QIODevice::ReadWrite);
    ResStreamToText(binary, text);
    EXPECT_EQ(QString::fromUtf8(text.data()),
              QStringList({"object TFlowProject", "  History = True", "  DisplayName = 'abc'",
                           "  object TKitchenSinkAction", "    Ratio = 1.500000000000000000",
                           "    Count = 1000", "    Title = 'long'", "    Options = [soBold]",
                           "  end", "end", ""})
                  .join("\r\n"));

    QBuffer broken;
    broken.setData(data.left(data.size() - 3));
    broken.open(QIODevice::ReadOnly);
    EXPECT_THROW(ResStreamToText(broken, text), EReadError);
}

// A reader keeps the classes it found for the rest of its read: what it found must stay put
// however many classes are registered meanwhile, and a class registered after a read missed
// it is found by the next read.
TEST(StreamRead, ClassesFoundStayValidWhileMoreAreRegistered) {
    RegisterClass<TPlainAction>();
    const TRegisteredClass* found = FindClass(QStringLiteral("tplainaction"));
    ASSERT_TRUE(found);
    StartEngine(TEngineHost::Console); // some hundreds of classes more
    EXPECT_EQ(FindClass(QStringLiteral("TPlainAction")), found);
    EXPECT_EQ(found->Meta, &TPlainAction::staticMetaObject);

    const QStringList text = {"object TFlowProject", "  object TLateAction", "  end", "end"};
    TFlowProject before;
    EXPECT_EQ(Read(before, text).errors, QStringList{"Class TLateAction not found"});
    RegisterClass<TLateAction>();
    TFlowProject after;
    EXPECT_EQ(Read(after, text).errors, QStringList());
    EXPECT_EQ(after.ActionsCount(), 1);
}

// The reader applies the text while it parses it: damage further down leaves every object
// begun before it, with the properties read whole and the reports of what came before, then
// ends the read with the grammar error.
TEST(StreamRead, DamageFurtherDown_KeepsWhatWasAppliedAndItsReports) {
    const QStringList head = {
        "object TFlowProject",
        "  DisplayName = 'a'",
        "  object First: TPlainAction",
        "    Enabled = True",
        "  end",
        "  object TNoSuchAction",
        "    object Hidden: TPlainAction",
        "      Enabled = True",
        "    end",
        "  end",
    };
    const struct {
        QStringList tail;
        const char* exception;
        QStringList names; // the top-level actions made
        bool lastEnabled;
    } cases[] = {
        {{"  object Second: TPlainAction", "    Enabled = True", "    Bogus = 1",
          "    Enabled = 'open", "  end", "end"},
         "Invalid string constant on line 14",
         {"First", "Second"},
         true},
        // A header broken after its class: the object stays, with what was read of it.
        {{"  object Second: TPlainAction [x]", "  end", "end"},
         "Number expected on line 11",
         {"First", "Second"},
         false},
        // Broken where the class should follow the name: the name was the class so far.
        {{"  object Second: 5", "  end", "end"}, "Identifier expected on line 11", {"First"}, true},
    };
    for (const auto& c : cases) {
        TFlowProject project;
        const TReadResult r = Read(project, head + c.tail);
        EXPECT_EQ(r.exception, QString::fromLatin1(c.exception));
        QStringList expected{"Class TNoSuchAction not found"};
        if (c.tail.contains("    Bogus = 1"))
            expected << "Error reading Second.Bogus: Property Bogus does not exist";
        if (c.tail.first() == "  object Second: 5")
            expected << "Class Second not found";
        EXPECT_EQ(r.errors, expected) << c.exception;
        EXPECT_EQ(project.GetDisplayName(), "a");
        QStringList names;
        for (int i = 0; i < project.ActionsCount(); ++i)
            names << project.GetAction(i)->Name();
        EXPECT_EQ(names, c.names) << c.exception;
        ASSERT_GE(project.ActionsCount(), 1);
        EXPECT_TRUE(project.GetAction(0)->Enabled());
        EXPECT_EQ(project.GetAction(project.ActionsCount() - 1)->Enabled(), c.lastEnabled);
        EXPECT_FALSE(project.IsLoading()) << "loading ends however the read ends";
    }
}

// The stored bytes of a file, read in place when they are ASCII, give what their decoded text
// gives: the same objects, the same reports, the same damage on the same line.
TEST(StreamRead, StoredBytes_ReadAsTheirDecodedText) {
    RegisterClass<TKitchenSinkAction>();
    RegisterClass<TPlainAction>();
    TFlowProject made;
    auto* sink = new TKitchenSinkAction;
    sink->SetTitle(QStringLiteral("caf\u00e9 'x' \U0001F600"));
    sink->SetRatio(-0.1);
    sink->SetScale(1.5f);
    sink->SetValue(Variant::FromDateTime(45000.5));
    sink->SetOptions(TKitchenSinkAction::soItalic);
    sink->SetData(QByteArray(70, '\x7f'));
    sink->SetLines({QStringLiteral("one"), QString(100, QLatin1Char('y'))});
    sink->Items()->Add()->SetCaption(QStringLiteral("one"));
    made.AddAction(sink);
    const QByteArray written = WriteComponentToText(&made).toUtf8();

    const QByteArray handWritten = "OBJECT TFlowProject\n"
                                   "  DisplayName = 'It''s'#13#10 +\n"
                                   "    'x'#$41\n"
                                   "  object N: TKitchenSinkAction [2]\n"
                                   "    Count = -42\n"
                                   "    Big = $7FFFFFFFFF\n"
                                   "    Ratio = 1.5E3\n"
                                   "    Color = ckBlue\n"
                                   "    Data = {\n"
                                   "      01ABcd}\n"
                                   "    Items = <\n"
                                   "      item [7]\n"
                                   "        Caption = 'c'\n"
                                   "      end>\n"
                                   "    Connection.Host = 'h'\n"
                                   "    Unknown = 1\n"
                                   "  end\n"
                                   "  object X: TNoSuchClass\n"
                                   "  end\n"
                                   "end\n";
    QByteArray nested = "object TFlowProject\n";
    for (int i = 0; i < 1000; ++i)
        nested += "object TPlainAction\n";
    QByteArray nul = "object TFlowProject\n  DisplayName = 'a'";
    nul += '\0';
    nul += "'b'\nend\n";
    const QByteArray cases[] = {
        written,
        handWritten,
        "object TFlowProject\n  DisplayName = 'open\nend\n",
        "object TFlowProject\n  DisplayName = #65601\nend\n",
        "object TFlowProject\n  DisplayName = #$10041\nend\n",
        "object TFlowProject\n  History = $\nend\n",
        "object TFlowProject\n  History = -\nend\n",
        "object TFlowProject\n  History = 99999999999999999999\nend\n",
        "object TFlowProject\n  object TPlainAction\n    Data = {0G}\n  end\nend\n",
        "object TFlowProject\n  DisplayName = '" + QByteArray(5000, 'x') + "'\nend\n",
        "object TFlowProject\r\n  DisplayName = 'a'\r\n  object TPlainAction\r\n",
        nested,
        nul,
        // Not ASCII: UTF-8, and 8-bit text of older writers.
        "object TFlowProject\n  DisplayName = 'caf\xC3\xA9'\nend\n",
        "object TFlowProject\n  DisplayName = '\x93x\x94'\nend\n",
        "object TFlowProject\nDisplayName='\xC3\xA9'" + QByteArray(40, '\n') + "end\n",
    };
    auto read = [](const std::function<void(TStreamErrorHandler)>& how) {
        TReadResult result;
        try {
            how([&](const QString& message) {
                result.errors << message;
                return true;
            });
        } catch (const Exception& e) {
            result.exception = e.Message();
        }
        return result;
    };
    for (const QByteArray& bytes : cases) {
        TFlowProject fromText, fromBytes;
        const TReadResult text = read([&](TStreamErrorHandler onError) {
            ReadComponentFromText(&fromText, DecodeComponentText(bytes), onError);
        });
        const TReadResult inPlace = read([&](TStreamErrorHandler onError) {
            ReadComponentFromBytes(&fromBytes, bytes, onError);
        });
        const std::string shown = bytes.left(200).toStdString();
        EXPECT_EQ(inPlace.exception, text.exception) << shown;
        EXPECT_EQ(inPlace.errors, text.errors) << shown;
        EXPECT_EQ(WriteComponentToText(&fromBytes), WriteComponentToText(&fromText)) << shown;
    }

    // What the bytes give, value by value, beside the comparison above.
    EXPECT_EQ(written.size(), QString::fromUtf8(written).size()) << "the writer stores ASCII";
    TFlowProject project;
    const TReadResult r = read([&](TStreamErrorHandler onError) {
        ReadComponentFromBytes(&project, handWritten, onError);
    });
    EXPECT_TRUE(r.exception.isEmpty()) << r.exception.toStdString();
    EXPECT_EQ(r.errors.size(), 2) << r.errors.join('|').toStdString();
    EXPECT_EQ(project.GetDisplayName(), QStringLiteral("It's\r\nxA"));
    ASSERT_EQ(project.ActionsCount(), 1);
    TKitchenSinkAction* action = Sink(project);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->Name(), QStringLiteral("N"));
    EXPECT_EQ(action->Count(), -42);
    EXPECT_EQ(action->Big(), 0x7FFFFFFFFFLL);
    EXPECT_EQ(action->Ratio(), 1500.0);
    EXPECT_EQ(action->Color(), TKitchenSinkAction::ckBlue);
    EXPECT_EQ(action->Data(), QByteArray("\x01\xAB\xCD"));
    ASSERT_EQ(action->Items()->Count(), 1);
    EXPECT_EQ(action->Connection()->Host(), QStringLiteral("h"));
    TFlowProject again;
    ReadComponentFromBytes(&again, written);
    EXPECT_EQ(WriteComponentToText(&again).toUtf8(), written);
}
