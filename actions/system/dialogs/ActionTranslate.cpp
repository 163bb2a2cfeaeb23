/*
 * Translates a text through TranslateWithService and stores the result in a variable, and supplies
 * the list of languages to choose from. Execute expands only the text, then blocks until the
 * translator has answered or failed. A failure leaves as an exception before the variable is set,
 * so its former value stays.
 */
#include "ActionTranslate.h"

#include "BabelGoogle.h"
#include "flow/FlowProject.h"
#include "flow/actions/ActionCommon.h"

TTranslateAction::TTranslateAction(QObject* owner) : TFlowAction(owner) {}

void TTranslateAction::Execute() {
    // Looked up before the request, so that a missing variable fails without a call over the
    // network.
    TFlowVariable* variable = ActionVariable(this, m_assignToVar);
    // The language codes are used as stored.
    const QString result =
        TranslateWithService(TBabelGoogleRest::staticMetaObject,
                             GetProject()->ReplaceVariables(m_text), m_fromLang, m_toLang);
    variable->SetValue(Variant(result));
    // The log line carries neither the text nor its translation.
    LogExecuted(this, ActionText("Translated."));
}

QString TTranslateAction::GetCaption() const {
    return QStringLiteral("Translate");
}
QString TTranslateAction::GetHint() const {
    return QStringLiteral("Translate text.");
}
QString TTranslateAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Translate to %s", {m_toLang}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}

// Each entry has the code before the "=" and the display name after it, as in "zh-CN=Chinese
// simpl.". Execute passes its stored codes on without cutting anything off, so whoever takes an
// entry from here must store only the part before the "=", such as "zh-CN". The names run
// alphabetically, except that English stands last.
const QStringList& TranslateLanguages() {
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the returned reference.
    static const QStringList languages{"ar=Arabic",
                                       "bg=Bulgarian",
                                       "ca=Catalan",
                                       "zh-CN=Chinese simpl.",
                                       "zh-TW=Chinese trad.",
                                       "hr=Croatian",
                                       "cs=Czech",
                                       "da=Danish",
                                       "nl=Dutch",
                                       "tl=Filipino",
                                       "fi=Finnish",
                                       "fr=French",
                                       "de=German",
                                       "el=Greek",
                                       "iw=Hebrew",
                                       "hi=Hindi",
                                       "id=Indonesian",
                                       "it=Italian",
                                       "ja=Japanese",
                                       "ko=Korean",
                                       "lv=Latvian",
                                       "lt=Lithuanian",
                                       "no=Norwegian",
                                       "pl=Polish",
                                       "pt=Portuguese",
                                       "ro=Romanian",
                                       "ru=Russian",
                                       "sr=Serbian",
                                       "sk=Slovak",
                                       "sl=Slovenian",
                                       "es=Spanish",
                                       "sv=Swedish",
                                       "uk=Ukrainian",
                                       "vi=Vietnamese",
                                       "en=English"};
    return languages;
}
