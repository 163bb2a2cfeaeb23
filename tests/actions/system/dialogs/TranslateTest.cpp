// The Translate action against a stand-in for the translation service, started by the test on
// loopback: a good reply, the service's own error, an HTTP error, a broken body, and a
// service that never answers.

#include "DialogTestSupport.h"
#include "actions/system/dialogs/ActionTranslate.h"
#include "actions/system/dialogs/BabelGoogle.h"
#include "core/qzIniUtils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs a project with one Translate action against a small Python HTTP server on loopback, then
// compares the variable, the log lines and the requests the server recorded. SetUp starts the
// server, reads its port and writes the service address and timeout into the user ini; this has to
// happen before RunTranslate, which gives the action no address of its own. The failure tests pick
// the server's behaviour through the text they send. Tests near the end call the reply parser and
// the language list directly, with no server.
class Translate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_log = m_dir.filePath(QStringLiteral("requests.log"));
        m_server.start(QStringLiteral("python3"),
                       {FixturesDir() + QStringLiteral("/http/translate_server.py"), m_log});
        ASSERT_TRUE(m_server.waitForStarted(10000));
        // The server prints its port as its first line, so the test has to wait for output before
        // reading. toInt gives 0 for text that is not a number, which the check on port catches.
        ASSERT_TRUE(m_server.waitForReadyRead(10000));
        const int port = m_server.readLine().trimmed().toInt();
        ASSERT_GT(port, 0);
        m_ini = GetUserIniFileName(QStringLiteral("OrvaneFlow"));
        ASSERT_TRUE(WriteIniString(m_ini, QStringLiteral("Settings"),
                                   QStringLiteral("TranslateService"),
                                   QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        // Room for the stand-in to answer on a loaded machine.
        ASSERT_TRUE(WriteIniInteger(m_ini, QStringLiteral("Settings"),
                                    QStringLiteral("TranslateTimeout"), 20));
    }

    void TearDown() override {
        // Waiting after the kill lets the process end before QProcess is destroyed and the scratch
        // folder removed.
        m_server.kill();
        m_server.waitForFinished(5000);
        QFile::remove(m_ini);
    }

    // Runs a project whose one Translate action puts the translation of text into V.
    TRunResult RunTranslate(const QString& text, TFlowProject& project) {
        // "old" is a marker: a failed translation must leave it in V, as TranslateFailure checks.
        AddVariable(project, QStringLiteral("V"), Variant(QStringLiteral("old")));
        AddVariable(project, QStringLiteral("W"), Variant(text));
        Add<TTranslateAction>(&project, QStringLiteral("Tr1"), [](TTranslateAction* a) {
            a->SetText(QStringLiteral("%W%"));
            a->SetFromLang(QStringLiteral("en"));
            a->SetToLang(QStringLiteral("de"));
            a->SetAssignToVar(QStringLiteral("V"));
        });
        return RunProject(project);
    }

    QString Value(const TFlowProject& project) const {
        // V must exist, so this may be called only after RunTranslate has added it.
        return project.FindVariable(QStringLiteral("V"))->GetValue().ToString();
    }

    QStringList Requests() const {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The log holds one request per line: the path, a tab, then the referrer.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir{TestScratchDir() + QStringLiteral("/translate-XXXXXX")};
    QString m_log;
    QString m_ini;
    QProcess m_server;
};

TEST_F(Translate, GoodReply_DecodesEscapesAndSendsTheTextIntact) {
    TFlowProject project;
    // Sent raw, "&" would end the q parameter and "+" would read as a space. The accented letter
    // becomes its two UTF-8 bytes, %C3%A9.
    const QString text = QStringLiteral("a&b+c d\u00e9~");
    EXPECT_EQ(RunTranslate(text, project), rrSuccess) << ErrorMessage(project).toStdString();
    // The whole translation: escaped quotes, backslash and \u sequences decoded.
    EXPECT_EQ(Value(project), QStringLiteral("Gr\u00fc\u00dfe \"a&b+c d\u00e9~\" \\ \u20ac"));
    EXPECT_EQ(ActionLines(project), QStringList{"3|Tr1: Translated."});
    // Every byte but letters, digits and -_.~ is percent-encoded; no referrer is sent.
    EXPECT_EQ(Requests(),
              QStringList{"/ajax/services/language/translate?v=1.0&q=a%26b%2Bc%20d%C3%A9~"
                          "&langpair=en%7Cde\tNone"});
}

TEST_F(Translate, EmptyFromLangSendsLangpairStartingWithTheBar) {
    TBabelGoogleRest translator;
    // This address has no closing slash while the one from SetUp has; both must give a single
    // slash before "ajax".
    translator.SetServiceAddress(QStringLiteral("http://host:1"));
    translator.SetToLang(QStringLiteral("de"));
    EXPECT_EQ(translator.RequestUrl(QStringLiteral("x")),
              QByteArray("http://host:1/ajax/services/language/translate?v=1.0&q=x&langpair="
                         "%7Cde"));
    // A code can never add to the query.
    translator.SetFromLang(QStringLiteral("en&q=evil"));
    // "&" turns into %26 and "=" into %3D, so the whole code stays inside langpair.
    EXPECT_TRUE(translator.RequestUrl(QStringLiteral("x")).endsWith("langpair=en%26q%3Devil%7Cde"));
}

struct TFailureCase {
    const char* Name;
    const char* Text;
    const char* Message; // the start of the action's error line
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one from Translate.
class TranslateFailure : public Translate, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(TranslateFailure, FailsTheActionWithItsMessage) {
    const TFailureCase& c = GetParam();
    // The service that never answers meets a short limit; the others answer at once.
    if (QByteArray(c.Text) == "hang") {
        // Replaces the 20 seconds from SetUp, so it must come before the run. The 2 appears again
        // in the expected message of the NoAnswer case.
        ASSERT_TRUE(WriteIniInteger(m_ini, QStringLiteral("Settings"),
                                    QStringLiteral("TranslateTimeout"), 2));
    }
    TFlowProject project;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(RunTranslate(QString::fromLatin1(c.Text), project), rrError);
    // 15 seconds lies below the 20 from SetUp, so a run that ignored the short limit would fail
    // here.
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(Value(project), QStringLiteral("old"));
    const QStringList lines = ActionLines(project);
    ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("4|Tr1: ") + QString::fromUtf8(c.Message)))
        << lines.first().toStdString();
}

// Messages are compared by their start, because the HTTP and parse errors go on with details.
// "Error transferring" is how Qt's network reply words an HTTP error.
const TFailureCase FailureCases[] = {
    {"ServiceError", "refused", "invalid translation language pair"},
    {"HttpError", "fail500", "Error transferring"},
    {"MalformedBody", "badjson", "The translation service sent no valid reply: "},
    {"NoAnswer", "hang", "The translation service did not answer within 2 seconds."},
};

// The names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Replies, TranslateFailure, ::testing::ValuesIn(FailureCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TranslateReply, ParsesWhatTheServiceSends) {
    EXPECT_EQ(ParseTranslateReply(R"({"responseData":{"translatedText":"Hallo"}})"),
              QStringLiteral("Hallo"));
    // Without the responseData wrapper the text must still be found, with its escapes decoded.
    EXPECT_EQ(ParseTranslateReply(R"({"translatedText":"\"q\" \u00e4"})"),
              QStringLiteral("\"q\" \u00e4"));
    // Nothing at all, the wrong JSON type, no text, a number for the text, a refusal without
    // details and bytes that are not JSON must all throw, not yield an empty translation.
    for (const char* body : {"", "[]", "{}", R"({"responseData":{"translatedText":7}})",
                             R"({"responseData":null,"responseDetails":""})", "\xff{"})
        EXPECT_THROW(ParseTranslateReply(body), Exception) << body;
}

TEST(TranslateLanguageList, HoldsTheEntriesInOrder) {
    const QStringList& list = TranslateLanguages();
    // Stops here on a wrong size, so the lookups by index below stay in range.
    ASSERT_EQ(list.size(), 35);
    EXPECT_EQ(list.first(), QStringLiteral("ar=Arabic"));
    EXPECT_EQ(list.at(3), QStringLiteral("zh-CN=Chinese simpl."));
    EXPECT_EQ(list.at(14), QStringLiteral("iw=Hebrew"));
    EXPECT_EQ(list.last(), QStringLiteral("en=English"));
}

} // namespace
