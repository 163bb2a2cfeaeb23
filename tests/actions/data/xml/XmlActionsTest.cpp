// The XML iterator, Read XML and Write XML actions on real files, and the document they share:
// paths, encodings and declarations kept, entities refused, malformed files refused.

#include "flow/actions/ActionTestSupport.h"
#include "actions/data/xml/ActionReadXML.h"
#include "actions/data/xml/ActionWriteXML.h"
#include "actions/data/xml/ActionXMLIterator.h"
#include "actions/data/DataActions.h"
#include "actions/data/xml/XmlDocument.h"
#include "stream/qzComponentStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// A child that records what it sees (no meta object of its own: none is needed here).
class TXmlProbe : public TFlowAction {
public:
    // Optional hook run by Execute, handed the probe itself so that it can reach the project
    // through GetProject. The iterator test captures locals by reference here, so those locals
    // must outlive the run.
    std::function<void(TXmlProbe*)> Work;
    // Goes up on each Execute, before Work is called and also when no Work is set, so a bare probe
    // is enough to show whether a parent ran its children.
    int Runs = 0;
    void Execute() override {
        ++Runs;
        if (Work)
            Work(this);
    }
    QString GetCaption() const override { return QStringLiteral("Probe"); }
};

// Gives a marker text for a file that cannot be opened, so a comparison tells a missing file from
// an empty one and the failure output shows which it was.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces whatever the file held, since WriteOnly truncates. The ASSERT macros return from this
// function only: a failed write marks the test as failed, but the caller carries on.
void WriteBytes(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

// The encoder writes no byte-order mark by default, so a case that wants one puts the bytes in
// front itself. The same body can then be tried with and without a mark.
QByteArray Encoded(const char* encoding, const QString& text) {
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// Shared ground for the document tests and the action tests. Each test gets a folder of its own;
// the helpers fill it with exact bytes and add actions that take variables by name, which the test
// must have added to the project before it runs.
class XmlFileActions : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, not before each one.
    static void SetUpTestSuite() { RegisterDataActions(); }
    // The counter is static because gtest builds a new fixture object for each test; a plain
    // member would start again and give every test the folder xml1.
    void SetUp() override {
        static int counter = 0;
        m_dir = NewTestFolder(QStringLiteral("xml%1").arg(++counter));
    }
    // Returns the full path, ready to hand to an action. Calling it again with the same name
    // overwrites the file, which the loops over cases use to start each case from its own bytes.
    QString File(const QString& name, const QByteArray& content) {
        const QString path = m_dir + QLatin1Char('/') + name;
        WriteBytes(path, content);
        return path;
    }
    // The parent is the project or an iterator. The mode is left as the class sets it, which reads
    // the node's value; a test that wants an attribute changes the returned action. An empty file
    // name goes with SetXMLDocument, where the node comes from an iterator instead.
    TReadXMLAction* AddRead(TFlowObject* parent, const QString& name, const QString& file,
                            const QString& path, const QString& variable) {
        return Add<TReadXMLAction>(parent, name, [&](TReadXMLAction* a) {
            a->SetXMLFile(file);
            a->SetPath(path);
            a->SetAssignToVar(variable);
        });
    }
    // The action's name is fixed because the expected log lines begin with "Write1:". A project
    // that needs a second write adds it by hand under another name.
    TWriteXMLAction* AddWrite(TFlowObject* parent, const QString& file, const QString& path,
                              const QString& variable) {
        return Add<TWriteXMLAction>(parent, QStringLiteral("Write1"), [&](TWriteXMLAction* a) {
            a->SetFileName(file);
            a->SetPath(path);
            a->SetAssignToVar(variable);
        });
    }

    // Holds no trailing slash, so whoever builds a path from it adds one.
    QString m_dir;
};

// ---------------------------------------------------------------- the document

// A file loaded and saved unchanged comes back byte for byte: declaration, encoding and its
// byte-order mark, line breaks, layout, comments, sections, instructions, both empty forms.
TEST_F(XmlFileActions, Document_UnchangedSave_GivesTheSameBytes) {
    const QString body = QStringLiteral(
        "<!-- list -->\n<?style kind=\"x\"?>\n<r xmlns:p=\"urn:p\" a=\"1 &amp; &lt;2&gt;\">\n"
        "  <p:i>caf\u00e9 &amp; \u00e0 &lt;b&gt;</p:i>\n  <e/>\n  <f></f>\n"
        "  <![CDATA[<raw> & ]]>\n  <!--note-->\n</r>\n");
    const struct {
        const char* Name;
        // Serves as input and as expected output. In the UTF-16 case without a mark the
        // declaration does not say which byte comes first, so the order has to be found from the
        // bytes themselves: "<" arrives as 3C 00.
        QByteArray Bytes;
    } cases[] = {
        {"utf-8", Encoded("UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body)},
        {"utf-8 bom",
         "\xEF\xBB\xBF" + Encoded("UTF-8", "<?xml version='1.0' encoding='utf-8'?>\n" + body)},
        {"latin-1",
         Encoded("ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + body)},
        {"windows-1252",
         Encoded("windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n" + body)},
        {"utf-16le bom",
         "\xFF\xFE" + Encoded("UTF-16LE", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body)},
        {"utf-16be bom",
         "\xFE\xFF" + Encoded("UTF-16BE", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body)},
        {"utf-16le without bom",
         Encoded("UTF-16LE", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body)},
        {"crlf", Encoded("UTF-8", QString("<?xml version=\"1.0\"?>\n" + body)
                                      .replace(QLatin1String("\n"), QLatin1String("\r\n")))},
        {"no declaration", Encoded("UTF-8", body)},
        {"no final break", Encoded("UTF-8", "<?xml version=\"1.0\"?>\n<r><a>1</a></r>")},
        {"document type",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ELEMENT r ANY>\n]>\n<r>x</r>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TXmlDocument document;
        // A load that throws ends the whole test, so the cases after it are not tried; a wrong
        // save is only noted and the loop goes on.
        ASSERT_NO_THROW(document.Load(c.Bytes));
        EXPECT_EQ(document.Save(), c.Bytes);
    }
}

// A value the file's encoding lacks becomes a character reference in text and attributes;
// the file keeps its encoding and declaration and reads back to the same value.
TEST_F(XmlFileActions, WriteXml_Latin1File_StaysLatin1WithItsDeclaration) {
    // Kept apart from the content so that the input and the expected result share one text, and a
    // changed quote or encoding name shows up as a difference.
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    const QString file = File("latin.xml", declaration + "\n<r><city>Gen\xE8ve</city></r>\n");
    TFlowProject project;
    AddVariable(project, QStringLiteral("V"), Variant(QStringLiteral("Z\u00fcrich \u20ac")));
    AddWrite(&project, file, QStringLiteral("/r/city"), QStringLiteral("V"));
    // Runs after Write1 on the same file, so it loads text that already holds a character
    // reference. The reference has to be decoded and written again as it was; escaping its "&" a
    // second time would give &amp;#x20AC; in the element.
    Add<TWriteXMLAction>(&project, QStringLiteral("Write2"), [&](TWriteXMLAction* a) {
        a->SetFileName(file);
        a->SetPath(QStringLiteral("/r/city"));
        a->SetXmlMode(XmlActions::xmAttribute);
        a->SetAttribute(QStringLiteral("name"));
        a->SetAssignToVar(QStringLiteral("V"));
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // The escape \xFC ends before the "r" because that is no hexadecimal digit; a following letter
    // from a to f would be taken into the escape. The literal is split only for its length.
    EXPECT_EQ(ReadBytes(file), declaration + "\n<r><city name=\"Z\xFCrich &#x20AC;\">Z\xFCrich "
                                             "&#x20AC;</city></r>\n");
    // A fresh document reads the file from disk, so the value has to come from the saved bytes and
    // not from anything the actions still hold.
    TXmlDocument back;
    back.LoadFromFile(file);
    // The star applies to what NodeValue returns, not to the node: a node may have no value at
    // all, as the Null cases of Read XML show.
    EXPECT_EQ(*back.FindNode(QStringLiteral("/r/city"))->NodeValue(),
              QStringLiteral("Z\u00fcrich \u20ac"));
}

// Covers the wide encoding together with CR LF line breaks: the mark, the byte order and the
// breaks all have to survive a change of one value.
TEST_F(XmlFileActions, WriteXml_Utf16File_StaysUtf16WithItsByteOrderMark) {
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<r>\r\n  <a>x</a>\r\n</r>\r\n");
    const QString file = File("wide.xml", "\xFF\xFE" + Encoded("UTF-16LE", text));
    TFlowProject project;
    // Neither character exists in a one-byte Western encoding. In UTF-16 each takes two bytes and
    // needs no reference, so they must appear in the file as themselves.
    AddVariable(project, QStringLiteral("V"), Variant(QStringLiteral("\u65e5\u672c")));
    AddWrite(&project, file, QStringLiteral("/r/a"), QStringLiteral("V"));
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // Built from the input by changing the element's text alone. The pattern includes the angle
    // brackets so that the "x" in "xml" stays untouched; everything else must match byte for byte.
    QString expected = text;
    expected.replace(QStringLiteral(">x<"), QStringLiteral(">\u65e5\u672c<"));
    EXPECT_EQ(ReadBytes(file), "\xFF\xFE" + Encoded("UTF-16LE", expected));
}

// A character no encoding may carry where no reference may stand fails the save; the old
// file stays as it was.
TEST_F(XmlFileActions, WriteXml_NameTheEncodingLacks_FailsAndKeepsTheFile) {
    const QByteArray before = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r/>\n";
    const QString file = File("name.xml", before);
    TFlowProject project;
    AddVariable(project, QStringLiteral("V"), Variant(QStringLiteral("1")));
    // The value "1" fits the encoding; it is the element name in the path that does not. XML lets
    // a character reference stand in text and attribute values but not in a name, so nothing can
    // be written in its place.
    AddWrite(&project, file, QStringLiteral("/r/\u65e5"), QStringLiteral("V"));
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ErrorMessage(project),
              QStringLiteral("The character U+65e5 cannot be written in ISO-8859-1."));
    EXPECT_EQ(ReadBytes(file), before);
}

// Entities are never expanded: a document that declares one, or refers to one that only an
// outside document type could declare, is refused, and nothing of the entity is read.
TEST_F(XmlFileActions, Document_Entities_AreRefused) {
    // A real, readable file, so an entity that was followed would find content to bring in. With a
    // path that led nowhere the test could pass for the wrong reason.
    const QString secret = File("secret.txt", "TOP-SECRET");
    const struct {
        const char* Name;
        QByteArray Bytes;
        // Compared as a whole, so the message can carry neither the entity's content nor its path.
        // The line is the one of the declaration, or in the last case the one of the reference in
        // the body.
        const char* Message;
    } cases[] = {
        {"internal entity (expansion bomb)",
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>\n<r>&c;</r>",
         "Entity declarations are not allowed (line 1)"},
        {"external entity",
         "<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" + secret.toUtf8() + "\">]>\n<r>&s;</r>",
         "Entity declarations are not allowed (line 1)"},
        {"parameter entity",
         "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + secret.toUtf8() + "\"> %p;]>\n<r/>",
         "Entity declarations are not allowed (line 1)"},
        {"reference to an outside declaration",
         "<!DOCTYPE r SYSTEM \"file://" + secret.toUtf8() + "\">\n<r>&s;</r>",
         "Entity \"s\" cannot be expanded (line 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = File(QStringLiteral("entity.xml"), c.Bytes);
        TFlowProject project;
        AddVariable(project, QStringLiteral("V"), Variant(QStringLiteral("kept")));
        // Each of the documents has the top element "r", so the path would match if the file were
        // loaded. The error therefore comes from loading and not from the path; a path without a
        // node would not fail a read in any case.
        AddRead(&project, QStringLiteral("Read1"), file, QStringLiteral("/r"), QStringLiteral("V"));
        EXPECT_EQ(RunProject(project), rrError);
        EXPECT_EQ(ErrorMessage(project), QString::fromUtf8(c.Message));
        // The starting value is still there, so the failing read assigned nothing, not even Null
        // or an empty text.
        EXPECT_EQ(project.VariableByName(QStringLiteral("V"))->GetValue().ToString(),
                  QStringLiteral("kept"));
        // Nor does a write turn the file into something else.
        TFlowProject writing;
        AddVariable(writing, QStringLiteral("V"), Variant(QStringLiteral("x")));
        AddWrite(&writing, file, QStringLiteral("/r"), QStringLiteral("V"));
        EXPECT_EQ(RunProject(writing), rrError);
        // A write has to load the file before it can change it, so it meets the same refusal and
        // must leave the bytes alone.
        EXPECT_EQ(ReadBytes(file), c.Bytes);
    }
}

// The position in a message is part of what is checked. Both an iterator and a write are run on
// each file, as both have to load it first.
TEST_F(XmlFileActions, Document_MalformedFiles_FailWithTheReadersMessage) {
    const struct {
        const char* Name;
        // The file without a declaration that holds FF FE after "<r>" is read as UTF-8, the
        // default in XML, where those bytes can never occur. At the start of a file the same two
        // bytes would be a UTF-16 mark.
        QByteArray Bytes;
        const char* Message;
    } cases[] = {
        {"unclosed element", "<r>\n<a>", "Premature end of document. (line 2, column 3)"},
        {"two top elements", "<r/><s/>", "Extra content at end of document. (line 1, column 8)"},
        {"mismatched end", "<r></s>", "Opening and ending tag mismatch. (line 1, column 7)"},
        {"empty file", "", "Premature end of document. (line 1, column 0)"},
        {"not UTF-8", "<r>\xFF\xFE</r>", "The document is not valid UTF-8 text."},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-none\"?><r/>",
         "Encoding \"x-none\" is not supported."},
        // The stream reader lets this name through; the file could not be written again.
        {"control character in a name", "<r>\n<a b\x0F=\"1\"/></r>",
         "\"b\x0F\" is not a valid XML name (line 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = File(QStringLiteral("bad.xml"), c.Bytes);
        TFlowProject project;
        AddVariable(project, QStringLiteral("V"));
        // The iterator is the loading action here, where the entity test uses Read XML, so load
        // errors are seen to reach the project's message through both. It needs no children, since
        // the run fails before any could start.
        Add<TXMLIteratorAction>(&project, QStringLiteral("Iter1"), [&](TXMLIteratorAction* a) {
            a->SetFileName(file);
            a->SetPath(QStringLiteral("/r"));
        });
        EXPECT_EQ(RunProject(project), rrError);
        EXPECT_EQ(ErrorMessage(project), QString::fromUtf8(c.Message));
        TFlowProject writing;
        AddVariable(writing, QStringLiteral("V"), Variant(QStringLiteral("x")));
        // A write creates a file that is missing, but one that exists and cannot be parsed must
        // not be treated as missing: starting a new document here would wipe out the user's
        // content.
        AddWrite(&writing, file, QStringLiteral("/r/a"), QStringLiteral("V"));
        EXPECT_EQ(RunProject(writing), rrError);
        EXPECT_EQ(ReadBytes(file), c.Bytes);
    }
}

// Reading differs from writing here: a write to a missing file creates it, a read fails the run.
TEST_F(XmlFileActions, ReadXml_MissingFile_FailsNamingIt) {
    TFlowProject project;
    AddVariable(project, QStringLiteral("V"));
    AddRead(&project, QStringLiteral("Read1"), m_dir + QStringLiteral("/none.xml"),
            QStringLiteral("/r"), QStringLiteral("V"));
    EXPECT_EQ(RunProject(project), rrError);
    // Only the beginning is compared because more text may follow the file name.
    EXPECT_TRUE(ErrorMessage(project).startsWith(
        QStringLiteral("Cannot open file \"%1/none.xml\".").arg(m_dir)))
        << ErrorMessage(project).toStdString();
}

// ---------------------------------------------------------------- paths

TEST_F(XmlFileActions, FindNode_Paths) {
    // The second order has both "item" and "Item", while the first has only "item". A path with
    // any spelling of the name must end at "a" in the first order and never get as far as "b" or
    // "c".
    TXmlDocument document;
    document.Load("<orders>\n <order id=\"1\"><item>a</item></order>\n"
                  " <order id=\"2\"><item>b</item><Item>c</Item></order>\n</orders>");
    const struct {
        const char* Path;
        const char* Value; // nullptr: no node
    } cases[] = {
        {"/Orders/Order/item", "a"}, // ignoring case, the first match at each level
        {"/orders/order/ITEM", "a"},
        {"/orders/missing", nullptr},
        {"/orders/order/item/deeper", nullptr},
        {"orders/order", nullptr}, // not beginning with "/": no segments
        {"", nullptr},
        {"/", nullptr},
        {"/orders/", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        const TXmlDomNode* node = document.FindNode(QString::fromUtf8(c.Path));
        // The cases without a node end here; NodeValue may be called only on a node that was
        // found.
        if (!c.Value) {
            EXPECT_EQ(node, nullptr);
            continue;
        }
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->NodeValue(), QString::fromUtf8(c.Value));
    }
}

// The document type and instructions carry names too; a path passes over them to the element.
TEST_F(XmlFileActions, Paths_SkipNodesThatAreNoElements) {
    // The document type and an instruction are both named "orders", and a second instruction is
    // named "item" and stands before the element. Matching by name alone would stop at the wrong
    // node on either level.
    const QString file = File("named.xml", "<!DOCTYPE orders>\n<?orders x?>\n"
                                           "<orders><?item y?><item>a</item></orders>\n");
    TFlowProject project;
    TFlowVariable* v = AddVariable(project, QStringLiteral("V"));
    AddRead(&project, QStringLiteral("Read1"), file, QStringLiteral("/orders/item"),
            QStringLiteral("V"));
    AddVariable(project, QStringLiteral("W"), Variant(QStringLiteral("b")));
    // Added after the read on the same file, so it runs second: V must get the old "a" while the
    // file ends with "b". In the other order the read would see "b".
    AddWrite(&project, file, QStringLiteral("/orders/item"), QStringLiteral("W"));
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(v->GetValue().ToString(), QStringLiteral("a"));
    EXPECT_EQ(ReadBytes(file), "<!DOCTYPE orders>\n<?orders x?>\n"
                               "<orders><?item y?><item>b</item></orders>\n");
}

// ---------------------------------------------------------------- XML iterator

// Every child node counts (blank layout between elements does not): text-only elements log
// their text, the others "node"; the children run once per node and a read below the
// iterator sees each node in turn.
TEST_F(XmlFileActions, Iterator_RunsItsChildrenForEachChildNode) {
    // Four child nodes count: three "order" elements and the comment. The line breaks and spaces
    // between them are text in XML too, but make no pass of their own.
    const QString file = File("list.xml", "<?xml version=\"1.0\"?>\n<Orders>\n"
                                          "  <order>one</order>\n"
                                          "  <order><name>two</name></order>\n"
                                          "  <!-- three -->\n"
                                          "  <order><name>four</name></order>\n"
                                          "</Orders>\n");
    TFlowProject project;
    // Starts with a text that is not in the file, so a pass that assigns nothing can be told from
    // one that does.
    AddVariable(project, QStringLiteral("V"), Variant(QStringLiteral("-")));
    auto* iterator =
        Add<TXMLIteratorAction>(&project, QStringLiteral("Orders1"), [&](TXMLIteratorAction* a) {
            a->SetFileName(file);
            a->SetPath(QStringLiteral("/orders"));
        });
    // No file is named, as the document comes from the iterator. The path starts at the iterator's
    // current node, so "/NAME" looks among the children of the current "order" and, ignoring case,
    // finds its "name".
    auto* read = AddRead(iterator, QStringLiteral("Name1"), QString(), QStringLiteral("/NAME"),
                         QStringLiteral("V"));
    // Written in small letters although the action is called "Orders1", so the lookup has to
    // ignore case.
    read->SetXMLDocument(QStringLiteral("orders1"));
    QStringList seen;
    // Must be added after the read: children run in the order they were added, and the probe
    // records what the read has just left in V during the same pass.
    Add<TXmlProbe>(iterator, QStringLiteral("Probe1"), [&](TXmlProbe* probe) {
        probe->Work = [&](TXmlProbe* p) {
            seen << p->GetProject()->VariableByName(QStringLiteral("V"))->GetValue().ToString();
        };
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    // The first and third nodes have no "name": the variable keeps what it had.
    EXPECT_EQ(seen, (QStringList{"-", "two", "two", "four"}));
    QStringList executed;
    // The read below the iterator logs messages of the same type, such as "two assigned to V.", so
    // the type alone is not enough and the text is checked as well.
    for (const TFlowMessage& m : project.Messages())
        if (m.Type == mtActionExecuted && m.Text.contains(QLatin1String("Executed for")))
            executed << m.Text;
    // The first node holds only text and is logged by it; the second and fourth hold an element
    // and the third is a comment, so they are logged as "node". The parentheses around the list
    // keep the macro from splitting it at its commas.
    EXPECT_EQ(executed,
              (QStringList{"Orders1: Executed for one.", "Orders1: Executed for node.",
                           "Orders1: Executed for node.", "Orders1: Executed for node."}));
}

// A path without a node is no error: the run succeeds with zero passes. A file that cannot be read
// is one, as the malformed cases show.
TEST_F(XmlFileActions, Iterator_PathThatDoesNotExist_RunsNothingAndLogsNothing) {
    const QString file = File("list.xml", "<r><i>1</i></r>");
    TFlowProject project;
    auto* iterator =
        Add<TXMLIteratorAction>(&project, QStringLiteral("Iter1"), [&](TXMLIteratorAction* a) {
            a->SetFileName(file);
            a->SetPath(QStringLiteral("/r/none"));
        });
    // Has no Work, since its count of runs is all that is needed.
    auto* probe = Add<TXmlProbe>(iterator, QStringLiteral("Probe1"));
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(probe->Runs, 0);
    for (const TFlowMessage& m : project.Messages())
        EXPECT_FALSE(m.Text.contains(QLatin1String("Executed for"))) << m.Text.toStdString();
}

// ---------------------------------------------------------------- Read XML

TEST_F(XmlFileActions, ReadXml_ValuesAndAttributes) {
    // One element for each kind of content: plain text, none, text beside an element, and a CDATA
    // section. Only the first and the last have a value; "mixed" has text, but not as its single
    // child, and so gives Null.
    const QString file =
        File("read.xml", "<config version=\"2\">\n  <name>main</name>\n  <empty/>\n"
                         "  <mixed>a<b/></mixed>\n  <data><![CDATA[<x>]]></data>\n</config>\n");
    const struct {
        const char* Path;
        // Chooses the mode on its own, so that AttributeName can stay empty in the cases that read
        // the node's value.
        bool Attribute;
        const char* AttributeName;
        const char* Expected; // "(null)" for Null
        // Null is logged as an empty text, which leaves two spaces after the colon. A missing node
        // logs nothing at all: the action then assigns nothing, while a node or attribute without
        // a value assigns Null.
        const char* Logged;   // nullptr: nothing logged, variable unchanged
    } cases[] = {
        {"/config/name", false, "", "main", "Read1: main assigned to V."},
        {"/config/data", false, "", "<x>", "Read1: <x> assigned to V."},
        {"/config/empty", false, "", "(null)", "Read1:  assigned to V."},
        {"/config/mixed", false, "", "(null)", "Read1:  assigned to V."},
        {"/config", true, "version", "2", "Read1: 2 assigned to V."},
        {"/config", true, "missing", "(null)", "Read1:  assigned to V."},
        {"/config/none", false, "", "unchanged", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        // A new project for each case, so V begins as "unchanged" and no message of an earlier
        // case is counted.
        TFlowProject project;
        TFlowVariable* v =
            AddVariable(project, QStringLiteral("V"), Variant(QStringLiteral("unchanged")));
        auto* read = AddRead(&project, QStringLiteral("Read1"), file, QString::fromUtf8(c.Path),
                             QStringLiteral("V"));
        if (c.Attribute) {
            read->SetXmlMode(XmlActions::xmAttribute);
            read->SetAttribute(QString::fromUtf8(c.AttributeName));
        }
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        // Null is turned into a visible word first; otherwise it could not be told from an
        // assigned empty text.
        EXPECT_EQ(v->GetValue().IsNull() ? QStringLiteral("(null)") : v->GetValue().ToString(),
                  QString::fromUtf8(c.Expected));
        QStringList logged;
        for (const TFlowMessage& m : project.Messages())
            if (m.Type == mtActionExecuted)
                logged << m.Text;
        EXPECT_EQ(logged, c.Logged ? QStringList{QString::fromUtf8(c.Logged)} : QStringList());
    }
}

// The name is looked up when the project runs, so a wrong one can be set without complaint and
// fails only then.
TEST_F(XmlFileActions, ReadXml_DocumentNamingNoIterator_FailsClearly) {
    const struct {
        const char* Document;
        const char* Message;
    } cases[] = {
        {"Nowhere", "XML document Nowhere not found."},
        {"Other1", "Action Other1 is not an XML iterator."},
    };
    for (const auto& c : cases) {
        TFlowProject project;
        AddVariable(project, QStringLiteral("V"));
        // An action that exists but is of another class. It sets the second message apart from the
        // first, where no action has the name.
        Add<TXmlProbe>(&project, QStringLiteral("Other1"));
        AddRead(&project, QStringLiteral("Read1"), QString(), QStringLiteral("/a"),
                QStringLiteral("V"))
            ->SetXMLDocument(QString::fromUtf8(c.Document));
        EXPECT_EQ(RunProject(project), rrError);
        EXPECT_EQ(ErrorMessage(project), QString::fromUtf8(c.Message));
    }
}

// The file and the path are both good, so the missing variable is the only thing left to fail on.
TEST_F(XmlFileActions, ReadXml_MissingVariable_Fails) {
    const QString file = File("v.xml", "<r>1</r>");
    TFlowProject project;
    AddRead(&project, QStringLiteral("Read1"), file, QStringLiteral("/r"), QStringLiteral("Nope"));
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ErrorMessage(project), QStringLiteral("Variable with name Nope doesn't exists."));
}

// ---------------------------------------------------------------- Write XML

TEST_F(XmlFileActions, WriteXml_CreatesWhatThePathNames) {
    const struct {
        const char* Name;
        // Written to disk only when not empty. The first two cases start without a file and so get
        // the UTF-8 declaration of a new document; the others have no declaration, and none may be
        // added.
        QByteArray Before; // empty: no file
        const char* Path;
        const char* Attribute; // "" for the node value
        // The value v&1 stands here as v&amp;1, while the log shows it unescaped. For "/A/b/c" the
        // path finds "a" ignoring case, then adds "b" after "x" and "c" inside it, with no line
        // breaks or indentation of its own. For "/a/B" only the first "b" changes and keeps its
        // spelling.
        QByteArray After;
        const char* Logged;
    } cases[] = {
        {"missing file", "", "/a/b", "",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><b>v&amp;1</b></a>\n",
         "Write1: v&1 written to /a/b."},
        {"same name twice", "", "/a/a", "",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><a>v&amp;1</a></a>\n",
         "Write1: v&1 written to /a/a."},
        {"b and c below a", "<a><x/></a>\n", "/A/b/c", "", "<a><x/><b><c>v&amp;1</c></b></a>\n",
         "Write1: v&1 written to /A/b/c."},
        {"existing node", "<a>\n  <b>old</b>\n  <b>second</b>\n</a>\n", "/a/B", "",
         "<a>\n  <b>v&amp;1</b>\n  <b>second</b>\n</a>\n", "Write1: v&1 written to /a/B."},
        {"attribute", "<a><b x=\"1\"/></a>", "/a/b", "y", "<a><b x=\"1\" y=\"v&amp;1\"/></a>",
         "Write1: y=v&1 attribute written to /a/b."},
        {"attribute replaced", "<a x=\"1\"/>", "/a", "x", "<a x=\"v&amp;1\"/>",
         "Write1: x=v&1 attribute written to /a."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = m_dir + QStringLiteral("/w.xml");
        // All cases share one file name, so what the previous case wrote has to go first; a case
        // without Before would otherwise find that file and add to it.
        QFile::remove(file);
        if (!c.Before.isEmpty())
            WriteBytes(file, c.Before);
        TFlowProject project;
        AddVariable(project, QStringLiteral("V"), Variant(QStringLiteral("v&1")));
        auto* write = AddWrite(&project, file, QString::fromUtf8(c.Path), QStringLiteral("V"));
        // A non-empty attribute name is what switches the case to attribute mode; the others run
        // in the mode a new action has.
        if (*c.Attribute) {
            write->SetXmlMode(XmlActions::xmAttribute);
            write->SetAttribute(QString::fromUtf8(c.Attribute));
        }
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        EXPECT_EQ(ReadBytes(file), c.After);
        QStringList logged;
        for (const TFlowMessage& m : project.Messages())
            if (m.Type == mtActionExecuted)
                logged << m.Text;
        EXPECT_EQ(logged, QStringList{QString::fromUtf8(c.Logged)});
    }
}

// What the write cannot do fails the action and leaves the file as it was.
TEST_F(XmlFileActions, WriteXml_Refusals_KeepTheFile) {
    // The cases differ in when the trouble can be seen: in the path, in the content of the node it
    // finds, in a new name, or in the value itself. Whichever it is, the file must not have been
    // touched by then.
    const struct {
        const char* Name;
        const char* Path;
        const char* Attribute;
        const char* Value;
        const char* Message;
    } cases[] = {
        {"another top element", "/other/b", "", "1",
         "Only one top level element is allowed in an XML document."},
        {"no segments", "a/b", "", "1", "XML path \"a/b\" names no node."},
        {"element holding elements", "/a", "", "1",
         "Element \"a\" does not contain a single text node."},
        {"name XML does not allow", "/a/1x", "", "1", "\"1x\" is not a valid element name."},
        {"attribute name XML does not allow", "/a", "b c", "1",
         "\"b c\" is not a valid attribute name."},
        {"character XML cannot hold", "/a/b", "", "bell\x07",
         "The character U+0007 cannot stand in an XML document."},
    };
    // The element "a" holds an element and layout, so it has no single text that a value could
    // replace. Its being the top element is also what makes "/other/b" ask for a second one.
    const QByteArray before = "<?xml version=\"1.0\"?>\n<a>\n  <b>1</b>\n</a>\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = File(QStringLiteral("keep.xml"), before);
        TFlowProject project;
        AddVariable(project, QStringLiteral("V"), Variant(QString::fromUtf8(c.Value)));
        auto* write = AddWrite(&project, file, QString::fromUtf8(c.Path), QStringLiteral("V"));
        if (*c.Attribute) {
            write->SetXmlMode(XmlActions::xmAttribute);
            write->SetAttribute(QString::fromUtf8(c.Attribute));
        }
        EXPECT_EQ(RunProject(project), rrError);
        EXPECT_EQ(ErrorMessage(project), QString::fromUtf8(c.Message));
        EXPECT_EQ(ReadBytes(file), before);
    }
}

// A value that reads back exactly: line breaks (CR LF too), tabs, quotes and markup.
TEST_F(XmlFileActions, WriteXml_ThenRead_GivesTheValueBack) {
    // Each part is something XML changes or forbids when it stands as it is: a parser turns CR LF
    // into LF, makes spaces of tabs and line breaks in attributes, takes "<" and "&" as markup,
    // and does not allow "]]>" in text. The write has to escape them for the value to come back.
    const QString value = QStringLiteral("line 1\r\nline 2\n\t\"q\" <tag> & ]]> \u00e9");
    const QString file = m_dir + QStringLiteral("/round.xml");
    // Both passes use the same file. The first creates it; the second finds the "v" element
    // already there and adds the attribute to it.
    for (const bool attribute : {false, true}) {
        SCOPED_TRACE(attribute);
        TFlowProject project;
        AddVariable(project, QStringLiteral("V"), Variant(value));
        TFlowVariable* out = AddVariable(project, QStringLiteral("Out"));
        auto* write = AddWrite(&project, file, QStringLiteral("/r/v"), QStringLiteral("V"));
        // Added after the write, so that it reads the file the write has just saved; on the first
        // pass there is no file before that.
        auto* read = AddRead(&project, QStringLiteral("Read1"), file, QStringLiteral("/r/v"),
                             QStringLiteral("Out"));
        if (attribute) {
            write->SetXmlMode(XmlActions::xmAttribute);
            write->SetAttribute(QStringLiteral("a"));
            read->SetXmlMode(XmlActions::xmAttribute);
            read->SetAttribute(QStringLiteral("a"));
        }
        ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
        EXPECT_EQ(out->GetValue().ToString(), value);
    }
}

// The file is replaced whole or not at all: a disk that fills up halfway leaves the old one.
TEST_F(XmlFileActions, WriteXml_FullDisk_FailsAndKeepsTheOldFile) {
    const QByteArray before = "<r><v>short</v></r>\n";
    const QString file = File("full.xml", before);
    TFlowProject project;
    // Needs far more room than the limit below allows: the old file has 20 bytes, so the limit is
    // 120, while the value alone takes 4000.
    AddVariable(project, QStringLiteral("V"), Variant(QString(4000, QLatin1Char('b'))));
    AddWrite(&project, file, QStringLiteral("/r/v"), QStringLiteral("V"));
    // The function hands back a number, so the checks inside are folded into 0 for the expected
    // failure and 1 for anything else, and the test judges that result outside.
    const int result = RunWithFileSizeLimit(before.size() + 100, [&]() {
        return RunProject(project) == rrError &&
                       ErrorMessage(project).endsWith(QStringLiteral("File too large"))
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0);
    // The old content is still complete, so the file was not emptied or partly overwritten before
    // the failure.
    EXPECT_EQ(ReadBytes(file), before);
}

// ---------------------------------------------------------------- stored form

TEST_F(XmlFileActions, Properties_DescriptionsAndClassValues) {
    // The actions are used without a project here. The description shows the file name as it was
    // entered, with %Dir% left as it is.
    TReadXMLAction read;
    read.SetXMLFile(QStringLiteral("%Dir%a.xml"));
    read.SetPath(QStringLiteral("/a"));
    read.SetAssignToVar(QStringLiteral("V"));
    EXPECT_TRUE(read.GetDescription().endsWith(
        QStringLiteral("\r\n\r\nFile: %Dir%a.xml\r\nPath: /a\r\nAssign result to: V")));
    TXMLIteratorAction iterator;
    EXPECT_EQ(iterator.GetCaption(), QStringLiteral("XML iterator"));
    EXPECT_EQ(iterator.GetCategory(), QStringLiteral("Iterators"));
    EXPECT_EQ(iterator.GetImageIndex(), 54);
    TWriteXMLAction write;
    EXPECT_EQ(write.GetCategory(), QStringLiteral("XML"));
    EXPECT_EQ(write.GetImageIndex(), 55);
    EXPECT_EQ(read.GetImageIndex(), 56);
    // The mode is stored by its name.
    EXPECT_TRUE(write.setProperty("XmlMode", QStringLiteral("xmAttribute")));
    // The text given to setProperty above was turned into the enum value by Qt's property system,
    // which knows the names of the values.
    EXPECT_EQ(write.XmlMode(), XmlActions::xmAttribute);
}

// The project file names the mode by its value name and reads it back.
TEST_F(XmlFileActions, ProjectText_KeepsTheStoredProperties) {
    TFlowProject project;
    auto* read = AddRead(&project, QStringLiteral("Read1"), QStringLiteral("a.xml"),
                         QStringLiteral("/a/b"), QStringLiteral("V"));
    // A new action reads the node's value, so finding attribute mode after loading shows that it
    // came from the text and not from the class's own setting.
    read->SetXmlMode(XmlActions::xmAttribute);
    read->SetAttribute(QStringLiteral("id"));
    const QString text = WriteComponentToText(&project);
    EXPECT_TRUE(text.contains(QStringLiteral("XmlMode = xmAttribute"))) << text.toStdString();
    TFlowProject loaded;
    // LoadFromStrings takes the text as a list of lines, so it is cut at the line breaks first.
    loaded.LoadFromStrings(text.split(QLatin1Char('\n')));
    // Gives nullptr when the action is missing and also when it was loaded as another class, so
    // the one check that follows covers both.
    auto* back = qobject_cast<TReadXMLAction*>(loaded.ActionByName(QStringLiteral("Read1")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->XMLFile(), QStringLiteral("a.xml"));
    EXPECT_EQ(back->Path(), QStringLiteral("/a/b"));
    EXPECT_EQ(back->XmlMode(), XmlActions::xmAttribute);
    EXPECT_EQ(back->Attribute(), QStringLiteral("id"));
    EXPECT_EQ(back->AssignToVar(), QStringLiteral("V"));
}

} // namespace
