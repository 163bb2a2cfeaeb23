#pragma once

// The designer's interface translation: set up when the main window is created, and in
// translator mode the texts collected while the program ran written back to the language file
// when the main window goes.

#include <QObject>
#include <QString>

class TqzTranslate;
class TqzTranslateEngineStrings;

class TDesignerTranslation : public QObject {
    Q_OBJECT
public:
    // Creates the process-wide translator with its string engine (owned by this object) from
    // the user INI's language settings; translation is on when the named language file exists.
    explicit TDesignerTranslation(QObject* owner = nullptr);
    // Writes back as WriteBack does, unless that already ran.
    ~TDesignerTranslation() override;

    TqzTranslate* Translator() const { return m_translator; }
    TqzTranslateEngineStrings* Engine() const;
    bool Translating() const;
    bool TranslatorMode() const { return m_translatorMode; }
    QString LanguageFile() const { return m_languageFile; }

    // In translator mode while translating: the engine's lines (those loaded and those
    // collected since) replace the language file. A failure is shown as an error and answers
    // false; otherwise true, also when there was nothing to write.
    bool WriteBack();

private:
    TqzTranslate* m_translator;
    QString m_languageFile;
    bool m_translatorMode = false;
    bool m_written = false;
};
