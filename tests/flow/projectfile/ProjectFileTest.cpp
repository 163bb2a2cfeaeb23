// The project file, the persistent-variables file and the coding of password values.

#include "flow/FlowProject.h"
#include "flow/FlowProjectFile.h"
#include "stream/qzComponentStream.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Gives each test a temporary folder, removed with the fixture. A project file, its .ovvars file
// and the lock file lie there side by side under one base name.
class ProjectFile : public ::testing::Test {
protected:
    QTemporaryDir dir{TestScratchDir() + "/pf-XXXXXX"};
    QString Path(const QString& name) const { return dir.filePath(name); }

    // A missing or unreadable file gives an empty array, the same as an empty file. A check that
    // some text is absent would then pass by itself, so such a check needs proof that there is
    // content.
    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the file's content; the data is written out when the function returns, because
    // QFile closes and flushes on leaving the scope. ASSERT_TRUE needs the void return type.
    static void WriteAll(const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Persistent variables get their content as the value, others as the default. Flags and type
    // are set first, so the content arrives at a variable already declared.
    static TFlowVariable* AddVariable(TFlowProject& p, const QString& name, const Variant& value,
                                      bool persistent = false, bool password = false,
                                      TVariableDataType type = vdtAny) {
        TFlowVariable* v = p.Variables()->Add();
        v->SetVariableName(name);
        v->SetPersistent(persistent);
        v->SetPassword(password);
        v->SetDataType(type);
        if (persistent)
            v->SetValue(value);
        else
            v->SetDefaultValue(value);
        return v;
    }
    // LoadFromFile takes its path from the project, so SetFileName comes first. Besides the
    // project file this reads the .ovvars file next to it, whose values win for persistent
    // variables.
    static std::unique_ptr<TFlowProject> Load(const QString& path) {
        auto p = std::make_unique<TFlowProject>();
        p->SetFileName(path);
        p->LoadFromFile();
        return p;
    }
    // Runs in the calling thread: when Start returns the run is over and the values of persistent
    // variables have been written, so tests can read the .ovvars file at once.
    static void RunOnce(TFlowProject& p) {
        p.SetSynchronous(true);
        p.PrepareRun();
        p.Start();
        ASSERT_FALSE(p.Busy());
    }
};

} // namespace

TEST(PasswordCoding, EncryptDecryptKeepsLengthAndText) {
    const QString key = QStringLiteral("abcdefghijkl");
    for (const QString& plain :
         {QString("x"), QString("secret"), QString("exactly8"), QString("nine char"),
          QString(100, 'z'), QStringLiteral("p\u00e4ss w\u00f6rd")}) {
        const QString coded = EncryptString(plain, key);
        // One coded character per UTF-8 byte of the plain text. The last text has 9 characters but
        // 11 bytes, as its two umlauts take two bytes each, so its coded form is 11 long.
        EXPECT_EQ(coded.size(), plain.toUtf8().size()) << plain.toStdString();
        EXPECT_NE(coded, plain);
        EXPECT_EQ(DecryptString(coded, key), plain);
        EXPECT_NE(DecryptString(coded, QStringLiteral("otherkeytext")), plain);
    }
    EXPECT_EQ(EncryptString(QString(), key), QString());
}

TEST(PasswordCoding, XmlNamesEncodeOnlyWhatMustBe) {
    // Characters a name may not hold become _xHHHH_ with the hex code: a space, 0x20, turns into
    // _x0020_. A digit is escaped only in front, so "1st" changes and "my_var.2" does not. In text
    // that already looks like an escape the first underscore is coded as _x005F_; otherwise
    // "_x0041_" would decode to "A".
    struct Case {
        const char* name;
        const char* element;
    } cases[] = {
        {"Counter", "Counter"},
        {"my_var.2", "my_var.2"},
        {"My Var", "My_x0020_Var"},
        {"1st", "_x0031_st"},
        {"a:b", "a_x003A_b"},
        {"_x0041_", "_x005F_x0041_"},
        {"%weird%", "_x0025_weird_x0025_"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeXmlName(c.name), QLatin1String(c.element)) << c.name;
        EXPECT_EQ(DecodeXmlName(EncodeXmlName(c.name)), QLatin1String(c.name)) << c.name;
    }
}

TEST(PasswordCoding, FindChildNodeIgnoresCaseAndRaisesWhenAsked) {
    QDomDocument doc;
    doc.setContent(QByteArray("<Root><Alpha/><beta/></Root>"));
    const QDomNodeList nodes = doc.documentElement().childNodes();
    // The search ignores case but the node keeps the spelling of the document, "beta". The last
    // argument chooses between a null node and an exception when nothing matches.
    EXPECT_EQ(FindChildNode(nodes, "BETA", false).nodeName(), "beta");
    EXPECT_TRUE(FindChildNode(nodes, "Gamma", false).isNull());
    try {
        FindChildNode(nodes, "Gamma", true);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Can't find node Gamma.");
    }
}

TEST_F(ProjectFile, PasswordDefaultSurvivesSaveAndLoadAndIsNotInTheFile) {
    TFlowProject p;
    p.SetFileName(Path("pw.ovproj"));
    AddVariable(p, "Secret", Variant(QStringLiteral("hunter2")), false, true, vdtString);
    p.SaveToFile();
    const QByteArray file = ReadAll(p.FileName());
    EXPECT_FALSE(file.contains("hunter2"));

    auto loaded = Load(p.FileName());
    TFlowVariable* v = loaded->Variables()->GetItem(0);
    EXPECT_EQ(v->StoredDefault().ToString(), "hunter2");
    v->ResetValue();
    EXPECT_EQ(v->GetValue().ToString(), "hunter2");

    // The coded text in the file is as long as the plain text.
    TFlowProject raw; // reads the coded text as it stands, without the password flag
    // Without the flag the reader has no reason to decode, so the default comes in as the coded
    // text: 7 characters, the length of "hunter2".
    ReadComponentFromText(&raw, QString::fromUtf8(file).replace("Password = True", ""),
                          [](const QString&) { return true; });
    EXPECT_EQ(raw.Variables()->GetItem(0)->StoredDefault().ToString().size(), 7);
}

TEST_F(ProjectFile, PersistentPasswordIsCodedInBothFilesAndSurvivesRuns) {
    const QString path = Path("ppw.ovproj");
    {
        TFlowProject p;
        p.SetFileName(path);
        AddVariable(p, "Token", Variant(QStringLiteral("s3cr3t-value")), true, true, vdtString);
        p.SaveToFile();
        RunOnce(p); // writes the variables file
    }
    EXPECT_FALSE(ReadAll(path).contains("s3cr3t-value"));
    const QByteArray vars = ReadAll(Path("ppw.ovvars"));
    // An absent file would also contain no password, so the next check needs this one.
    ASSERT_FALSE(vars.isEmpty());
    EXPECT_FALSE(vars.contains("s3cr3t-value"));

    auto loaded = Load(path);
    EXPECT_EQ(loaded->Variables()->GetItem(0)->GetValue().ToString(), "s3cr3t-value");
    // Without the variables file the project file's own coded value reads back.
    QFile::remove(Path("ppw.ovvars"));
    auto fromProject = Load(path);
    EXPECT_EQ(fromProject->Variables()->GetItem(0)->GetValue().ToString(), "s3cr3t-value");
}

TEST_F(ProjectFile, PlainValuesOfOlderFilesStillRead) {
    const QString path = Path("old.ovproj");
    // Password is set but the value is not coded. Reading has to take the text as it is, and the
    // same goes for the .ovvars file written below.
    WriteAll(path, "object TFlowProject\r\n"
                   "  Variables = <\r\n"
                   "    item\r\n"
                   "      VariableName = 'Token'\r\n"
                   "      Persistent = True\r\n"
                   "      Password = True\r\n"
                   "      DefaultValue = 'plain-old'\r\n"
                   "      DataType = vdtString\r\n"
                   "    end>\r\n"
                   "  History = False\r\n"
                   "  WriteLog = False\r\n"
                   "  UseScript = False\r\n"
                   "end\r\n");
    EXPECT_EQ(Load(path)->Variables()->GetItem(0)->GetValue().ToString(), "plain-old");
    WriteAll(Path("old.ovvars"), "<?xml version=\"1.0\"?>\n<Variables><Token>from-vars</Token>"
                                 "</Variables>\n");
    EXPECT_EQ(Load(path)->Variables()->GetItem(0)->GetValue().ToString(), "from-vars");
}

TEST_F(ProjectFile, VariablesFileValuesTakeTheDeclaredType) {
    const QString path = Path("typed.ovproj");
    {
        TFlowProject p;
        p.SetFileName(path);
        AddVariable(p, "Counter", Variant(0), true, false, vdtInteger);
        AddVariable(p, "Ratio", Variant(0.0), true, false, vdtNumber);
        AddVariable(p, "Label", Variant(QString()), true, false, vdtString);
        AddVariable(p, "Loose", Variant(QString()), true, false, vdtAny);
        p.SaveToFile();
    }
    // Names ignore case: "VARIABLES" and "counter" feed "Counter".
    WriteAll(Path("typed.ovvars"), "<?xml version=\"1.0\"?>\n<VARIABLES><counter>41</counter>"
                                   "<Ratio>2.5</Ratio><Label>41</Label><Loose>41</Loose>"
                                   "<Gone>kept</Gone></VARIABLES>\n");
    auto p = Load(path);
    const Variant counter = p->Variables()->GetItem(0)->GetValue();
    // The text 41 becomes a number only because of vdtInteger. Label and Loose hold the same text
    // and stay strings: vdtAny does not guess a type from the content.
    EXPECT_EQ(counter.Type(), TVarType::Integer);
    EXPECT_EQ(counter.ToInt() + 1, 42);
    EXPECT_EQ(p->Variables()->GetItem(1)->GetValue().Type(), TVarType::Double);
    EXPECT_EQ(p->Variables()->GetItem(2)->GetValue().Type(), TVarType::String);
    EXPECT_EQ(p->Variables()->GetItem(3)->GetValue().Type(), TVarType::String);

    p->Variables()->GetItem(0)->SetValue(Variant(42));
    RunOnce(*p);
    const QByteArray vars = ReadAll(Path("typed.ovvars"));
    // The element is updated under the spelling found in the file, "counter", although the
    // variable is called "Counter".
    EXPECT_TRUE(vars.contains("<counter>42</counter>")) << vars.constData();
    EXPECT_TRUE(vars.contains("<Gone>kept</Gone>")) << "elements of other variables stay";
}

TEST_F(ProjectFile, VariableNamesThatAreNotXmlNamesStillRoundTrip) {
    const QString path = Path("names.ovproj");
    {
        TFlowProject p;
        p.SetFileName(path);
        AddVariable(p, "My Var", Variant(QStringLiteral("one")), true);
        AddVariable(p, "1st", Variant(QStringLiteral("two")), true);
        AddVariable(p, "Plain", Variant(QStringLiteral("three")), true);
        p.SaveToFile();
        RunOnce(p);
        // The file still holds "one" when the second run starts, so reading it must not undo this
        // newer value.
        p.Variables()->GetItem(0)->SetValue(Variant(QStringLiteral("changed")));
        RunOnce(p); // reads the file it wrote at the end of the first run
    }
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(ReadAll(Path("names.ovvars"))));
    auto p = Load(path);
    EXPECT_EQ(p->Variables()->GetItem(0)->GetValue().ToString(), "changed");
    EXPECT_EQ(p->Variables()->GetItem(1)->GetValue().ToString(), "two");
    EXPECT_EQ(p->Variables()->GetItem(2)->GetValue().ToString(), "three");
}

TEST_F(ProjectFile, VariablesFileOnlyForPersistentVariables) {
    TFlowProject p;
    p.SetFileName(Path("none.ovproj"));
    AddVariable(p, "Temp", Variant(1));
    RunOnce(p);
    EXPECT_FALSE(QFileInfo::exists(Path("none.ovvars")));
    AddVariable(p, "Keep", Variant(5), true);
    RunOnce(p);
    EXPECT_TRUE(QFileInfo::exists(Path("none.ovvars")));
}

TEST_F(ProjectFile, UnreadableVariablesFile_WarnsAndKeepsTheProjectsValues) {
    const QString path = Path("bad.ovproj");
    {
        TFlowProject p;
        p.SetFileName(path);
        AddVariable(p, "Keep", Variant(5), true);
        p.SaveToFile();
    }
    // As an older writer left it: a control character written raw.
    const QByteArray damaged =
        "<?xml version=\"1.0\"?>\n<Variables><Keep>a\x01b</Keep></Variables>";
    // The b belongs to the hex escape, so the value is "a" and the character 0x1B, which XML 1.0
    // does not allow; the whole file fails to parse.
    WriteAll(Path("bad.ovvars"), damaged);
    TInstalledRecorder boxes;
    std::unique_ptr<TFlowProject> p;
    ASSERT_NO_THROW(p = Load(path));
    EXPECT_EQ(p->Variables()->GetItem(0)->GetValue().ToString(), "5");
    ASSERT_EQ(boxes.service->shown.size(), 1);
    EXPECT_TRUE(boxes.service->shown[0].startsWith("Warning: "));
    EXPECT_TRUE(boxes.service->shown[0].contains("bad.ovvars"))
        << boxes.service->shown[0].toStdString();
    // Saving does not overwrite what it cannot read: the run reports it instead.
    p->SetSynchronous(true);
    p->PrepareRun();
    p->Start();
    // Byte for byte the same: the run could not read the old values, and writing a new file would
    // have lost them.
    EXPECT_EQ(ReadAll(Path("bad.ovvars")), damaged);
    EXPECT_TRUE(p->Messages().at(0).Text.contains("bad.ovvars"));
}

TEST_F(ProjectFile, PersistentValues_OneThatCannotBeKeptCostsNoOtherAndFailsTheRun) {
    const QString path = Path("area.ovproj");
    {
        TFlowProject p;
        p.SetFileName(path);
        AddVariable(p, "Before", Variant(QStringLiteral("x")), true);
        // What reading a spreadsheet area into a variable leaves there.
        AddVariable(p, "Area", Variant(QStringLiteral("x")), true);
        AddVariable(p, "After", Variant(QStringLiteral("x")), true);
        p.SaveToFile();
        p.Variables()->GetItem(0)->SetValue(Variant(1));
        // A list cannot be kept in the variables file. It sits between two ordinary values, so
        // both the one before it and the one after it are put to the test.
        p.Variables()->GetItem(1)->SetValue(
            Variant(QList<Variant>{Variant(1), Variant(QStringLiteral("b"))}));
        p.Variables()->GetItem(2)->SetValue(Variant(QStringLiteral("two")));
        RunOnce(p);
        EXPECT_EQ(p.LastResult(), rrError);
        bool reported = false;
        for (const TFlowMessage& m : p.Messages())
            reported = reported || (m.Type == mtError && m.Text.contains("Area"));
        EXPECT_TRUE(reported);
    }
    auto p = Load(path);
    EXPECT_EQ(p->Variables()->GetItem(0)->GetValue().ToString(), "1");
    EXPECT_EQ(p->Variables()->GetItem(1)->GetValue().ToString(), "x");
    EXPECT_EQ(p->Variables()->GetItem(2)->GetValue().ToString(), "two");
    // The lock between runs is free again (its file stays by design).
    const int fd = ::open(QFile::encodeName(Path("area.ovvars.lock")).constData(), O_RDWR);
    // Opened without O_CREAT, so this also proves that the lock file is still there.
    ASSERT_GE(fd, 0);
    // LOCK_NB makes a lock that is still held fail at once; without it the test would hang.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST_F(ProjectFile, PersistentValues_ReadBackExactly) {
    const QString path = Path("values.ovproj");
    // Values that XML would lose or alter: control characters and NUL, text of blanks only,
    // carriage returns that a parser turns into line feeds, U+FFFE and U+FFFF, half of a surrogate
    // pair. Two contain text that looks like an escape, and the last is empty. The order matters,
    // since V0 and V7 are checked by name.
    const QString values[] = {
        QStringLiteral("plain"),
        QString::fromUtf16(u"a\u0001b") + QChar(0) + QStringLiteral("c"),
        QStringLiteral("   "),
        QStringLiteral(" "),
        QStringLiteral("\t\r\n"),
        QStringLiteral(" padded "),
        QStringLiteral("line\r\nbreak\rcr"),
        QStringLiteral("_x0041_ stays text"),
        QStringLiteral("_x0041_ with \x02 in it"),
        QString::fromUtf16(u"non-character \uFFFE \uFFFF"),
        QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" half"),
        QString::fromUtf16(u"pair \U0001F600 ok"),
        QString(),
    };
    {
        TFlowProject p;
        p.SetFileName(path);
        for (int i = 0; i < int(std::size(values)); ++i)
            AddVariable(p, QStringLiteral("V%1").arg(i), Variant(QStringLiteral("x")), true, false,
                        vdtString);
        p.SaveToFile();
        // Set only after the project was saved with "x", so a value missing from the variables
        // file would come back as "x" and be noticed.
        for (int i = 0; i < int(std::size(values)); ++i)
            p.Variables()->GetItem(i)->SetValue(Variant(values[i]));
        RunOnce(p);
    }
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(ReadAll(Path("values.ovvars"))));
    auto p = Load(path);
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(p->Variables()->GetItem(i)->GetValue().ToString(), values[i]) << i;
    // Values XML holds as they are stay plain text.
    const QByteArray file = ReadAll(Path("values.ovvars"));
    EXPECT_TRUE(file.contains("<V0>plain</V0>")) << file.constData();
    // V7 looks like an escape but needs no coding and stays readable. V8 starts with the same text
    // and does need coding, for its 0x02, and must read back all the same.
    EXPECT_TRUE(file.contains("<V7>_x0041_ stays text</V7>")) << file.constData();
}

// Byte arrays stay byte arrays: a default value in the project file, a persistent value in
// the variables file, the empty one too.
TEST_F(ProjectFile, ByteArrayValues_ReadBackAsBytes) {
    const QString path = Path("bytes.ovproj");
    // Contains a zero byte, a byte that is not valid UTF-8 and a line feed, which handling as text
    // could damage.
    const QByteArray bytes = QByteArray::fromHex("0001FF800A");
    {
        TFlowProject p;
        p.SetFileName(path);
        AddVariable(p, QStringLiteral("D"), Variant::FromBytes(bytes));
        AddVariable(p, QStringLiteral("P"), Variant(QStringLiteral("x")), true);
        AddVariable(p, QStringLiteral("E"), Variant(QStringLiteral("x")), true);
        p.SaveToFile();
        p.Variables()->GetItem(1)->SetValue(Variant::FromBytes(bytes));
        // An empty byte array must not come back as an empty string; IsBytes below tells them
        // apart.
        p.Variables()->GetItem(2)->SetValue(Variant::FromBytes(QByteArray()));
        RunOnce(p);
    }
    // In the project file bytes are written as hex digits in braces.
    EXPECT_TRUE(ReadAll(path).contains("{0001FF800A}")) << ReadAll(path).constData();
    auto p = Load(path);
    const Variant values[] = {p->Variables()->GetItem(0)->GetDefaultValue(),
                              p->Variables()->GetItem(1)->GetValue(),
                              p->Variables()->GetItem(2)->GetValue()};
    const QByteArray expected[] = {bytes, bytes, QByteArray()};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(values[i].IsBytes()) << i << " " << values[i].TypeName().toStdString();
        EXPECT_EQ(values[i].ToBytes(), expected[i]) << i;
    }
}

TEST_F(ProjectFile, ElementNames_EveryCharacterOfThePlaneReadsBack) {
    // The reader's own verdict on a name: it parses and keeps the name as written.
    auto readerTakes = [](const QString& name) {
        // A name that breaks the markup makes setContent fail; one that parses but comes back
        // changed counts as refused too.
        QDomDocument doc;
        if (!doc.setContent(QStringLiteral("<V><%1>x</%1></V>").arg(name)))
            return false;
        const QDomElement e = doc.documentElement().firstChildElement();
        return e.tagName() == name && e.text() == QLatin1String("x");
    };
    int refused = 0;
    // int, because a 16-bit counter would wrap from 0xFFFF to 0 and the loop would not end.
    for (int u = 0; u <= 0xFFFF; ++u) {
        const QChar c = QChar(char16_t(u));
        for (const QString& name :
             QStringList{QString(c), QStringLiteral("a") + c + QStringLiteral("b")}) {
            // Each character is tried as a whole name and in the middle of one, since a digit, for
            // example, is allowed only after the first position.
            const QString element = EncodeXmlName(name);
            QDomDocument doc;
            ASSERT_TRUE(doc.setContent(QStringLiteral("<V><%1>x</%1></V>").arg(element)))
                << std::hex << u;
            ASSERT_EQ(DecodeXmlName(doc.documentElement().firstChildElement().tagName()), name)
                << std::hex << u;
            // Only what the reader refuses is escaped (and ":", which namespaces claim).
            const bool takes = readerTakes(name) && c != QLatin1Char(':');
            // Works in both directions: a refused name must be escaped, and a name the reader
            // takes must be left alone.
            ASSERT_EQ(element == name, takes) << std::hex << u;
            refused += takes ? 0 : 1;
        }
    }
    EXPECT_GT(refused, 60000); // the plane is mostly refused at the start of a name
    for (const char16_t* name : {u"\u0218tate", u"\u021Bara", u"\u00AAb", u"\u00B5s", u"\u00BD"}) {
        QDomDocument doc;
        EXPECT_TRUE(doc.setContent(
            QStringLiteral("<V><%1/></V>").arg(EncodeXmlName(QString::fromUtf16(name)))));
    }
}

TEST_F(ProjectFile, ConcurrentRuns_EachWritesWhatItChangedLastWriterWinsPerValue) {
    const QString path = Path("shared.ovproj");
    {
        TFlowProject p;
        p.SetFileName(path);
        for (const char* name : {"A", "B", "Both", "Untouched"})
            AddVariable(p, name, Variant(0), true, false, vdtInteger);
        p.SaveToFile();
        RunOnce(p);
    }
    // Two runs read the file at their start, then end one after the other.
    auto first = Load(path);
    // Loaded before either run writes, so each copy holds 0 for what the other will change.
    auto second = Load(path);
    first->VariableByName("A")->SetValue(Variant(1));
    first->VariableByName("Both")->SetValue(Variant(1));
    second->VariableByName("B")->SetValue(Variant(2));
    second->VariableByName("Both")->SetValue(Variant(2));
    RunOnce(*first);
    RunOnce(*second);
    auto after = Load(path);
    // The second project had loaded A as 0. Had its run written all its values, the 1 would be
    // gone; so a run writes just what it changed.
    EXPECT_EQ(after->VariableByName("A")->GetValue().ToString(), "1");
    EXPECT_EQ(after->VariableByName("B")->GetValue().ToString(), "2");
    EXPECT_EQ(after->VariableByName("Both")->GetValue().ToString(), "2");
    EXPECT_EQ(after->VariableByName("Untouched")->GetValue().ToString(), "0");
    // A later change by the first run is still written.
    first->VariableByName("A")->SetValue(Variant(3));
    RunOnce(*first);
    EXPECT_EQ(Load(path)->VariableByName("A")->GetValue().ToString(), "3");
    EXPECT_EQ(Load(path)->VariableByName("B")->GetValue().ToString(), "2");
}

// The reader's message quotes the file's own text, which may hold "%2".
TEST_F(ProjectFile, MalformedVariablesFile_MessageKeepsTheFilesText) {
    const QString path = Path("bad.ovproj");
    TFlowProject p;
    p.SetFileName(path);
    AddVariable(p, "Keep", Variant(5), true);
    p.SaveToFile();
    // The parser quotes the bad encoding name. If the message were built with chained arg() calls,
    // a "%2" in the quoted text would be taken as a place marker and replaced.
    WriteAll(Path("bad.ovvars"), "<?xml version='1.0' encoding='%2'?><Variables/>");
    // An unreadable variables file is a warning; its text must come through unchanged.
    TInstalledRecorder boxes;
    ASSERT_NO_THROW(Load(path));
    ASSERT_EQ(boxes.service->shown.size(), 1);
    EXPECT_TRUE(boxes.service->shown[0].contains(
        QStringLiteral("%2 is an invalid encoding name. (line 1, column ")))
        << boxes.service->shown[0].toStdString();
}

TEST_F(ProjectFile, SaveLoadSaveIsByteIdenticalAndKeepsTheFileName) {
    const QString path = Path("Nightly Build.ovproj");
    TFlowProject p;
    p.SetFileName(path);
    AddVariable(p, "Target", Variant(QStringLiteral("/tmp/out")), false, false, vdtString);
    p.SetHistory(true);
    // Set by hand so that the check after saving proves that SaveToFile clears it.
    p.SetModified(true);
    p.SaveToFile();
    EXPECT_FALSE(p.Modified());
    const QByteArray first = ReadAll(path);
    // The display name was never set and comes from the file name without its extension.
    EXPECT_TRUE(first.startsWith("object TFlowProject\r\n  DisplayName = 'Nightly Build'\r\n"));
    EXPECT_TRUE(first.endsWith("end\r\n"));

    auto loaded = Load(path);
    EXPECT_EQ(loaded->GetDisplayName(), "Nightly Build");
    // The name now comes from the file that was read, so a new file name must not change it;
    // otherwise the two files would differ in DisplayName.
    loaded->SetFileName(Path("copy.ovproj"));
    loaded->SaveToFile();
    EXPECT_EQ(ReadAll(Path("copy.ovproj")), first);
    EXPECT_EQ(loaded->GetDisplayName(), "Nightly Build") << "the name read is kept";

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    p.SaveToStream(buffer);
    EXPECT_EQ(buffer.data(), first);
}

TEST_F(ProjectFile, MissingOrBrokenFileRaises) {
    TFlowProject p;
    p.SetFileName(Path("missing.ovproj"));
    try {
        p.LoadFromFile();
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_TRUE(e.Message().startsWith("Cannot open file \"")) << e.Message().toStdString();
    }
    // Ends after "History = ", with neither a value nor the closing end, so the failure comes from
    // the parser and not from opening the file.
    WriteAll(Path("broken.ovproj"), "object TFlowProject\r\n  History = \r\n");
    p.SetFileName(Path("broken.ovproj"));
    EXPECT_THROW(p.LoadFromFile(), EParserError);
}

TEST_F(ProjectFile, SaveOnAFullDisk_RaisesAndKeepsTheOldFile) {
    const QString path = Path("full.ovproj");
    TFlowProject p;
    p.SetFileName(path);
    AddVariable(p, "Small", Variant(1));
    p.SaveToFile();
    const QByteArray before = ReadAll(path);
    // Makes the next save far larger than the 100 bytes allowed on top of the old size.
    AddVariable(p, "Long", Variant(QString(4000, 'x')));
    // The number tells the outcomes apart: 0 for the expected exception and message, 1 for a save
    // that raised nothing, 2 for another message. "File too large" is the system's text for EFBIG.
    const int result = RunWithFileSizeLimit(before.size() + 100, [&]() {
        try {
            p.SaveToFile();
            return 1;
        } catch (const EFCreateError& e) {
            return e.Message() == QStringLiteral("Cannot create file \"%1\". File too large")
                                      .arg(QDir::toNativeSeparators(path))
                       ? 0
                       : 2;
        }
    });
    EXPECT_EQ(result, 0);
    // A save that wrote straight into the old file would have left it cut off or changed.
    EXPECT_EQ(ReadAll(path), before);
}
