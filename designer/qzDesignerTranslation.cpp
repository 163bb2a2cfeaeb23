/*
 * Reads the language settings once, at construction, and saves the string engine's texts to the
 * file named then, either on request or from the destructor. One attempt counts as done even if it
 * fails or has nothing to save, so the destructor does not try again.
 */
#include "qzDesignerTranslation.h"

#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "core/qzTranslatorStrings.h"
#include "ui/qzTranslators.h"

#include <QDir>

TDesignerTranslation::TDesignerTranslation(QObject* owner) : QObject(owner) {
    m_translatorMode = TranslatorModeSetting();
    m_languageFile = LanguageFileName();
    m_translator = CreateGlobalTranslator(this);
}

TDesignerTranslation::~TDesignerTranslation() {
    if (!m_written)
        WriteBack();
}

TqzTranslateEngineStrings* TDesignerTranslation::Engine() const {
    return qobject_cast<TqzTranslateEngineStrings*>(m_translator->TranslateEngine());
}

bool TDesignerTranslation::Translating() const {
    return m_translator->State() == tsTranslate;
}

bool TDesignerTranslation::WriteBack() {
    m_written = true;
    TqzTranslateEngineStrings* engine = Engine();
    // Engine() is null when the translator runs another kind of engine.
    if (!Translating() || !m_translatorMode || !engine)
        return true;
    QString why;
    if (engine->SaveToFile(m_languageFile, &why))
        return true;
    ShowError(QStringLiteral("Cannot create file \"%1\". %2")
                  .arg(QDir::toNativeSeparators(m_languageFile), why));
    return false;
}
