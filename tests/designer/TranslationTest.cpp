// The designer's interface translation: the language file named in the user INI, the dialogs
// translated when created, translator mode collecting missing texts and writing them back.

#include "core/qzCRC32.h"
#include "core/qzIniUtils.h"
#include "core/qzPaths.h"
#include "core/qzTranslate.h"
#include "core/qzTranslatorStrings.h"
#include "designer/FMain.h"
#include "designer/FNewAction.h"
#include "designer/FProjectOptions.h"
#include "designer/FProjectVariables.h"
#include "designer/qzCheckVersion.h"
#include "designer/qzDesignerTranslation.h"
#include "flow/FlowProject.h"
#include "startup/EngineStartup.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {

// A file replaced by renaming another over it has a new inode; one rewritten in place not.
quint64 InodeOf(const QString& fileName) {
    struct stat info {};
    return ::stat(QFile::encodeName(fileName).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

QByteArray Line(const QString& english, const QString& translation) {
    return QByteArray::number(TextCRC32(english)) + "=" + translation.toUtf8() + "\r\n";
}

// Answers every translation question with a fixed text and counts the questions.
class TTranslatorAnswers : public TRecordingService {
public:
    QString Answer;
    // When set, each text is answered with itself behind this prefix instead of Answer.
    QString Prefix;
    QStringList Asked;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool) override {
        Asked << caption + "|" + prompt + "|" + value;
        value = Prefix.isEmpty() ? Answer : Prefix + value;
        return true;
    }
};

class Translation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartEngine(TEngineHost::Windows); }
    void SetUp() override {
        m_ini = GetUserIniFileName("OrvaneFlow");
        // The language file lies in the program folder, which tests run side by side share.
        const QString name =
            QStringLiteral("test_designer_german_%1.lng").arg(QCoreApplication::applicationPid());
        m_file = GetExePath() + name;
        QFile::remove(m_ini);
        QFile::remove(m_file);
        ASSERT_TRUE(WriteIniString(m_ini, "Settings", "eLanguage", "German"));
        ASSERT_TRUE(WriteIniString(m_ini, "Languages", "German", name));
    }
    void TearDown() override {
        QFile::remove(m_ini);
        QFile::remove(m_file);
    }
    void WriteLanguageFile(const QByteArray& text) {
        QFile file(m_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray LanguageFile() const {
        QFile file(m_file);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_ini;
    QString m_file;
};

TEST_F(Translation, DialogsAndTheBand_ShowTheLanguageFile_UserValuesStayAsTheyAre) {
    WriteLanguageFile(Line("New action", "Neue Aktion") + Line("Filter:", "Filter (de):") +
                      Line("Project options", "Projektoptionen") +
                      Line("Write history", "Verlauf schreiben") + Line("OK", "Gut") +
                      Line("Project variables", "Projektvariablen") +
                      Line("Variable name", "Variablenname") +
                      Line("Delete variable %s?", "Variable %s löschen?") +
                      Line("New version available. Click here to download.", "Neu!"));
    TInstalledRecorder recorder;
    recorder.service->answer = mrNo;
    TDesignerTranslation translation;
    ASSERT_TRUE(translation.Translating());
    EXPECT_EQ(GlobalTranslator(), translation.Translator());

    TNewActionForm newAction;
    EXPECT_EQ(newAction.windowTitle(), "Neue Aktion");
    EXPECT_EQ(newAction.findChild<QLabel*>("lblFilter")->text(), "Filter (de):");
    EXPECT_EQ(newAction.btnOk->text(), "Gut");

    TFlowProject project;
    project.SetDisplayName("OK"); // a name that is also a text of ours
    TFlowVariable* v = project.Variables()->Add();
    v->SetVariableName("B");
    TProjectOptionsForm options(&project);
    EXPECT_EQ(options.windowTitle(), "Projektoptionen");
    EXPECT_EQ(options.cbHistory->text(), "Verlauf schreiben");
    EXPECT_EQ(options.cbWriteLog->text(), "Write Log"); // no line: shown as written
    EXPECT_EQ(options.eDisplayName->text(), "OK");

    TProjectVariablesForm variables(&project);
    EXPECT_EQ(variables.windowTitle(), "Projektvariablen");
    EXPECT_EQ(variables.eVariables->headerItem()->text(0), "Variablenname");
    EXPECT_EQ(variables.eVariables->topLevelItem(0)->text(0), "B");
    variables.eVariables->setCurrentItem(variables.eVariables->topLevelItem(0));
    variables.btnDeleteClick();
    EXPECT_EQ(recorder.service->shown, QStringList{"Question? Variable B löschen?"});

    // The band is part of the main window, which translates itself whole.
    TNewVersionBand band;
    TranslateForm(&band);
    EXPECT_EQ(band.lblNewVersion->text(), "Neu!");

    // Translator mode is off: nothing is written back.
    const QByteArray before = LanguageFile();
    EXPECT_TRUE(translation.WriteBack());
    EXPECT_EQ(LanguageFile(), before);
}

TEST_F(Translation, LineBreaksAndEmptyLines) {
    WriteLanguageFile(Line("Two lines", "Erste#13#10Zweite") + Line("Untranslated", ""));
    TInstalledRecorder recorder;
    TDesignerTranslation translation;
    ASSERT_TRUE(translation.Translating());
    EXPECT_EQ(TranslateText("Two lines"), "Erste\r\nZweite");
    // "Id=" with no text counts as missing: the English text, and no question without
    // translator mode.
    EXPECT_EQ(TranslateText("Untranslated"), "Untranslated");
    EXPECT_TRUE(recorder.service->shown.isEmpty());
}

TEST_F(Translation, UnsignedIdentifiers_AreReadToo) {
    // A text whose identifier is negative as a signed number.
    QString english;
    for (int i = 0; english.isEmpty() || TextCRC32(english) >= 0; ++i)
        english = QStringLiteral("Text %1").arg(i);
    WriteLanguageFile(QByteArray::number(quint32(TextCRC32(english))) + "=Unsigned\r\n" +
                      Line("Signed", "Vorzeichen"));
    TDesignerTranslation translation;
    EXPECT_EQ(TranslateText(english), "Unsigned");
    EXPECT_EQ(TranslateText("Signed"), "Vorzeichen");
}

TEST_F(Translation, MissingLanguageFile_TranslatesNothing_WritesNothing) {
    ASSERT_TRUE(WriteIniInteger(m_ini, "Settings", "TranslatorMode", 1));
    TInstalledRecorder recorder;
    {
        TDesignerTranslation translation;
        EXPECT_FALSE(translation.Translating());
        EXPECT_TRUE(translation.TranslatorMode());
        TNewActionForm form;
        EXPECT_EQ(form.windowTitle(), "New action");
        EXPECT_TRUE(translation.WriteBack());
    }
    EXPECT_FALSE(QFileInfo::exists(m_file));
    EXPECT_TRUE(recorder.service->shown.isEmpty());

    // No language named at all.
    QFile::remove(m_ini);
    TDesignerTranslation none;
    EXPECT_FALSE(none.Translating());
    EXPECT_EQ(none.LanguageFile(), "");
    EXPECT_EQ(TranslateText("New action"), "New action");
}

TEST_F(Translation, TranslatorMode_AsksOncePerText_WritesTheFileBackAtTheEnd) {
    ASSERT_TRUE(WriteIniInteger(m_ini, "Settings", "TranslatorMode", 1));
    const QByteArray kept = Line("Known", "Bekannt") + "a line that is not ours\r\n";
    WriteLanguageFile(kept);
    auto service = std::make_unique<TTranslatorAnswers>();
    TTranslatorAnswers* answers = service.get();
    answers->Answer = "Eins\r\nZwei";
    auto old = SetInteraction(std::move(service));
    {
        TDesignerTranslation translation;
        ASSERT_TRUE(translation.Translating());
        EXPECT_EQ(TranslateText("Known"), "Bekannt");
        EXPECT_EQ(TranslateText("Two lines"), "Eins\r\nZwei");
        EXPECT_EQ(TranslateText("Two lines"), "Eins\r\nZwei");
        EXPECT_EQ(answers->Asked, QStringList{"Translate|Translate this:|Two lines"});
        // Nothing is written before the end.
        EXPECT_EQ(LanguageFile(), kept);
    }
    SetInteraction(std::move(old));
    EXPECT_EQ(LanguageFile(), kept + Line("Two lines", "Eins#13#10Zwei"));
}

TEST_F(Translation, MainWindowInTranslatorMode_WritesTheCollectedTextsWhenItGoes) {
    ASSERT_TRUE(WriteIniInteger(m_ini, "Settings", "TranslatorMode", 1));
    const QByteArray kept = Line("Known", "Bekannt");
    WriteLanguageFile(kept);
    const quint64 before = InodeOf(m_file);
    auto service = std::make_unique<TTranslatorAnswers>();
    TTranslatorAnswers* answers = service.get();
    answers->Prefix = "de:";
    auto old = SetInteraction(std::move(service));
    {
        Designer::TMainForm form;
        form.show();
        QApplication::processEvents();
        ASSERT_NE(form.Translation(), nullptr);
        EXPECT_EQ(GlobalTranslator(), form.Translation()->Translator());
        // The window's own texts were asked for and are shown as answered.
        EXPECT_EQ(form.acRun->text(), "de:Run");
        EXPECT_TRUE(answers->Asked.contains("Translate|Translate this:|Run"));
        // A dialog of the window adds its texts to the same collection.
        TNewActionForm newAction(&form);
        EXPECT_EQ(newAction.windowTitle(), "de:New action");
        EXPECT_EQ(LanguageFile(), kept); // nothing before the window goes
        form.close();
    }
    SetInteraction(std::move(old));
    const QByteArray written = LanguageFile();
    EXPECT_TRUE(written.startsWith(kept));
    for (const char* text : {"Run", "New action", "Filter:"})
        EXPECT_TRUE(written.contains(Line(text, QStringLiteral("de:") + text))) << text;
    // Replaced by a new file renamed over the old one, not rewritten in place.
    EXPECT_NE(InodeOf(m_file), before);
}

TEST_F(Translation, MainWindowWithoutTranslatorMode_LeavesTheLanguageFileAlone) {
    const QByteArray kept = Line("Run", "Starten");
    WriteLanguageFile(kept);
    const quint64 before = InodeOf(m_file);
    TInstalledRecorder recorder;
    {
        Designer::TMainForm form;
        form.show();
        EXPECT_EQ(form.acRun->text(), "Starten");
        EXPECT_EQ(form.acDebug->text(), "Debug"); // no line: shown as written, not asked
        form.close();
    }
    EXPECT_TRUE(recorder.service->shown.isEmpty());
    EXPECT_EQ(LanguageFile(), kept);
    EXPECT_EQ(InodeOf(m_file), before);
}

TEST_F(Translation, WriteBackFailure_IsReported_OldFileKept) {
    ASSERT_TRUE(WriteIniInteger(m_ini, "Settings", "TranslatorMode", 1));
    const QByteArray kept = Line("Known", "Bekannt");
    WriteLanguageFile(kept);
    // As on a full disk: the new file cannot grow past the old one's size.
    const int result = RunWithFileSizeLimit(kept.size(), [] {
        auto service = std::make_unique<TTranslatorAnswers>();
        TTranslatorAnswers* answers = service.get();
        answers->Answer = "A much longer translation than the file can take";
        SetInteraction(std::move(service));
        TDesignerTranslation translation;
        TranslateText("New text");
        const bool written = translation.WriteBack();
        const bool reported =
            answers->shown.size() == 1 && answers->shown.first().startsWith("Error: Cannot create");
        return (written ? 1 : 0) + (reported ? 2 : 0);
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(LanguageFile(), kept);
}

} // namespace
