/*
 * Follows a text on its way through translation, first through the translator and then through the
 * engine that works with language files. TranslateText hands the text to the global TqzTranslate,
 * which depending on its state returns it unchanged or asks its engine, and notes the result in a
 * store if it has one. Texts are identified by the signed CRC-32 of their content, which is also
 * the key in the language files. Engine and store belong to the caller; the translator forgets
 * them once they are destroyed. The on-the-fly test also swaps the interaction service and has to
 * put the old one back.
 */
#include "core/qzCRC32.h"
#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "core/qzIniUtils.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "core/qzTranslatorStrings.h"
#include "flow/qzFlowUtils.h"
#include "ui/qzTranslators.h"

#include "support/TestSupport.h"
#include "support/TestTranslator.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Answers input prompts from a preset text and records them.
class TPromptService : public IInteractionService {
public:
    QString answer;
    QStringList prompts;
    void ShowMessage(TDialogKind, const QString&, const QString&) override {}
    int Ask(TDialogKind, const QString&, const QString&, TDialogButtons, int d) override {
        // Answers with the default given, so no dialog can hold up a test.
        return d;
    }
    bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool) override {
        // Recorded before value is overwritten, so the entry shows what the user would have found
        // in the input field.
        prompts.append(caption + "|" + prompt + "|" + value);
        value = answer;
        return true;
    }
    QString ClipboardText() override { return {}; }
    void SetClipboardText(const QString&) override {}
    bool IsInteractive() const override { return true; }
};

} // namespace

TEST(TextId, Error_IsTheSignedStandardCrc32OfItsBytes) {
    // Computed independently: zlib.crc32(b"Error") = 2619118453, above 2^31 - 1.
    EXPECT_EQ(CRC32(QByteArray("Error")), 2619118453u);
    // The same 32 bits read as a signed number: 2619118453 minus 4294967296 is -1675848843.
    // "Question" lies below 2 to the power of 31, so its number is the same either way.
    EXPECT_EQ(TextCRC32("Error"), -1675848843);
    EXPECT_EQ(QString::number(TextCRC32("Error")), "-1675848843");
    EXPECT_EQ(TextCRC32("Question"), 1333865240);
    EXPECT_EQ(CRC32(QByteArray()), 0u);
}

TEST(Translate, NoGlobalTranslator_TextsStayAsWritten) {
    // A precondition for the checks below: a translator left global by another test would change
    // their results. Without one, even the leading > stays in place.
    ASSERT_EQ(GlobalTranslator(), nullptr);
    EXPECT_EQ(TranslateText(">Name"), ">Name");
    EXPECT_EQ(TranslateText("Error"), "Error");
    EXPECT_EQ(TranslateText(""), "");
}

TEST(Translate, GreaterSignAndEmptyTexts_NeverReachTheEngine) {
    TGlobal g;
    // A trap: if the text behind the > were looked up, the result would be WRONG and not "Name".
    g.engine.table.insert("Name", "WRONG");
    for (TTranslateState state : {tsDefault, tsTranslate}) {
        g.translator.SetState(state);
        EXPECT_EQ(TranslateText(">Name"), "Name");
        EXPECT_EQ(TranslateText(""), "");
    }
    EXPECT_TRUE(g.engine.asked.isEmpty());
    g.translator.SetState(tsDefault);
    // In the default state the text comes back as it is, without a question to the engine.
    EXPECT_EQ(TranslateText("Error"), "Error");
    EXPECT_TRUE(g.engine.asked.isEmpty());
    g.translator.SetState(tsTranslate);
    g.engine.table.insert("Error", "Fehler");
    EXPECT_EQ(TranslateText("Error"), "Fehler");
}

TEST(Translate, WithoutEngine_Raises) {
    TqzTranslate translator;
    translator.SetState(tsTranslate);
    // The > is dealt with before an engine is needed, so the missing engine does no harm here,
    // while the plain text below raises.
    EXPECT_EQ(translator.TranslateText(">x"), "x");
    try {
        translator.TranslateText("Error");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Translate engine not assigned");
    }
}

TEST(Translate, DestroyedEngineAndStore_AreForgotten) {
    TqzTranslate translator;
    translator.SetState(tsTranslate);
    // Held by pointers so that each can be destroyed while the translator lives on.
    auto engine = std::make_unique<TTableEngine>();
    auto store = std::make_unique<TqzTranslateStore>();
    translator.SetTranslateEngine(engine.get());
    translator.SetStore(store.get());
    EXPECT_EQ(translator.TranslateText("A"), "A");
    store.reset();
    EXPECT_EQ(translator.Store(), nullptr);
    // Losing the store ends the recording but not the translating. Losing the engine, as below,
    // makes the next call raise instead of reaching a dead object.
    EXPECT_EQ(translator.TranslateText("A"), "A");
    engine.reset();
    EXPECT_EQ(translator.TranslateEngine(), nullptr);
    EXPECT_THROW(translator.TranslateText("A"), Exception);
}

TEST(Translate, Store_GetsOneEntryPerCall) {
    TqzTranslate translator;
    TTableEngine engine;
    engine.table.insert("Open", "Offen");
    TqzTranslateStore store;
    translator.SetTranslateEngine(&engine);
    translator.SetStore(&store);
    translator.SetState(tsTranslate);
    translator.TranslateText("Open");
    // Repeats aren't merged: the same text asked twice gives two entries. The third call, with its
    // >, adds none.
    translator.TranslateText("Open");
    translator.TranslateText(">Open");
    const auto entries = store.Entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].Text, "Offen");
    EXPECT_EQ(entries[1].Id, TextCRC32("Open"));
}

TEST(Translate, IsGlobal_SetClearAndDestroy) {
    {
        TqzTranslate a;
        TqzTranslate b;
        a.SetIsGlobal(true);
        EXPECT_EQ(GlobalTranslator(), &a);
        b.SetIsGlobal(true);
        EXPECT_EQ(GlobalTranslator(), &b);
        // There is one global translator at a time, so setting b took the place from a without a
        // being told.
        EXPECT_FALSE(a.IsGlobal());
        a.SetIsGlobal(false); // not the global one: nothing changes
        EXPECT_EQ(GlobalTranslator(), &b);
        b.SetIsGlobal(false);
        EXPECT_EQ(GlobalTranslator(), nullptr);
        // Made global once more so that the end of the block checks the destructor, which must
        // clear the global pointer.
        a.SetIsGlobal(true);
    }
    EXPECT_EQ(GlobalTranslator(), nullptr);
}

TEST(StringsEngine, LanguageFile_LineBreaksGarbageAndNewStrings) {
    const QString file = TestScratchDir() + "/german.lng";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A line in the language file is the signed checksum in decimal, an equals sign and the
        // translation.
        const QByteArray error = QByteArray::number(TextCRC32("Error"));
        const QByteArray two = QByteArray::number(TextCRC32("Two\r\nlines"));
        // The first lines have no equals sign, no id or no number and must not stop the loading.
        // "Error" appears twice and the first line wins. #13#10 stands for a line break, since an
        // entry has to fit on one line.
        f.write("garbage without equals\r\n"
                "=no name\r\n"
                "abc=not a number\r\n"
                "\r\n" +
                error + "=Fehler\r\n" + error + "=second line of the same id is ignored\r\n" + two +
                "=Zwei#13#10Zeilen\r\n" + QByteArray::number(TextCRC32("Empty")) + "=\r\n");
    }
    TqzTranslateEngineStrings engine;
    ASSERT_TRUE(engine.LoadFromFile(file));
    QString result;
    engine.Translate(TextCRC32("Error"), "Error", result);
    EXPECT_EQ(result, "Fehler");
    engine.Translate(TextCRC32("Two\r\nlines"), "Two\r\nlines", result);
    EXPECT_EQ(result, "Zwei\r\nZeilen");
    EXPECT_EQ(result.split("\r\n").size(), 2);
    // Lookups that succeed leave the flag alone; it is set when a line is added or filled in.
    EXPECT_FALSE(engine.NewStrings());

    // Unknown and empty translations give the English text and add or fill in the line.
    engine.Translate(TextCRC32("New\nline"), "New\nline", result);
    EXPECT_EQ(result, "New\nline");
    engine.Translate(TextCRC32("Empty"), "Empty", result);
    EXPECT_EQ(result, "Empty");
    EXPECT_TRUE(engine.NewStrings());
    const QStringList lines = engine.Strings();
    // The lone \n is stored as #13#10, but the id is still computed from the text as the program
    // passed it, so the same call finds the line again.
    EXPECT_TRUE(lines.contains(QString::number(TextCRC32("New\nline")) + "=New#13#10line"));
    EXPECT_TRUE(lines.contains(QString::number(TextCRC32("Empty")) + "=Empty"));
    // The empty translation was filled in on its own line; a second line with the same id would be
    // ignored when loading.
    EXPECT_EQ(lines.filter(QString::number(TextCRC32("Empty")) + "=").size(), 1);
    // Lines the engine can't use are kept, so saving doesn't remove them from the user's file.
    EXPECT_TRUE(lines.contains("garbage without equals"));

    const QString saved = TestScratchDir() + "/german-saved.lng";
    ASSERT_TRUE(engine.SaveToFile(saved));
    TqzTranslateEngineStrings again;
    ASSERT_TRUE(again.LoadFromFile(saved));
    EXPECT_EQ(again.Strings(), lines);
}

TEST(StringsEngine, SaveToFile_FullDisk_FalseAndTheFileKeptWhole) {
    const QString file = TestScratchDir() + "/full.lng";
    TqzTranslateEngineStrings engine;
    engine.SetStrings({"1=one", "2=two"});
    ASSERT_TRUE(engine.SaveToFile(file));
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    // Closed so that the second open starts at the beginning again and reads what is then on disk.
    before.close();
    // 500 lines of 33 characters make about 16,500, far more than the limit of 1000 below, so the
    // save has to break off part way.
    engine.SetStrings(QStringList(500, QStringLiteral("3=a line of the new language file")));
    EXPECT_EQ(RunWithFileSizeLimit(1000, [&]() { return engine.SaveToFile(file) ? 1 : 0; }), 0);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // Holds only if the old file stays untouched until the new content has been written in full.
    EXPECT_EQ(before.readAll(), old);
}

TEST(StringsEngine, EightBitLanguageFile_ReadsAsWindows1252) {
    const QString file = TestScratchDir() + "/ansi.lng";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 0x93 can't begin a UTF-8 sequence, so the file is read as Windows-1252, where these
        // bytes are the curly quotes, the euro sign and the u with two dots.
        f.write(QByteArray::number(TextCRC32("Price")) + "=\x93Preis\x94 in \x80 \xFC\r\n");
    }
    TqzTranslateEngineStrings engine;
    ASSERT_TRUE(engine.LoadFromFile(file));
    QString result;
    engine.Translate(TextCRC32("Price"), "Price", result);
    EXPECT_EQ(result, QString::fromUtf8("\u201CPreis\u201D in \u20AC \u00FC"));
}

TEST(StringsEngine, OnTheFly_AsksAndStoresTheAnswer) {
    auto service = std::make_unique<TPromptService>();
    // Taken before the move, since the unique_ptr is empty afterwards. The object itself stays
    // where it is, now owned by the interaction layer.
    TPromptService* prompts = service.get();
    // Contains a #, which also introduces the line break codes in a language file; the answer must
    // come back unchanged all the same.
    prompts->answer = "Datei#gespeichert";
    auto old = SetInteraction(std::move(service));
    TqzTranslateEngineStrings engine;
    engine.SetTranslateOnTheFly(true);
    QString result;
    engine.Translate(TextCRC32("File saved"), "File saved", result);
    engine.Translate(TextCRC32("File saved"), "File saved", result); // found now: no question
    // Putting the old service back hands ours back: keep it alive for the checks.
    const std::unique_ptr<IInteractionService> ours = SetInteraction(std::move(old));
    EXPECT_EQ(result, "Datei#gespeichert");
    // One prompt for two calls, with the English text offered as the starting value.
    EXPECT_EQ(prompts->prompts, QStringList({"Translate|Translate this:|File saved"}));
    EXPECT_TRUE(engine.NewStrings());
}
