#pragma once

// Looks for a top-level window by its caption and stores its handle (0 when none) in a
// variable.

#include "flow/FlowAction.h"

class TFindWindowAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "SearchText: String; PartialSearch: Boolean; "
                                    "AssignToVar: String")
    Q_PROPERTY(QString SearchText READ SearchText WRITE SetSearchText)
    Q_PROPERTY(bool PartialSearch READ PartialSearch WRITE SetPartialSearch)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    Q_INVOKABLE explicit TFindWindowAction(QObject* owner = nullptr);

    QString SearchText() const { return m_searchText; }
    void SetSearchText(const QString& text) { m_searchText = text; }
    bool PartialSearch() const { return m_partialSearch; }
    void SetPartialSearch(bool value) { m_partialSearch = value; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& text) { m_assignToVar = text; }
    // The handle the last run found, 0 when none.
    quint32 FoundHandle() const { return m_found; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 25; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_searchText;
    bool m_partialSearch = false;
    QString m_assignToVar;
    quint32 m_found = 0;
};

// A caption as it is read for matching: at most its first 99 characters.
QString MatchedCaption(const QString& caption);
// Whether a caption (as read for matching) matches the search text: a part of it upper-cased
// with the user's locale, or the whole of it ignoring the case of A to Z only.
bool CaptionMatches(const QString& caption, const QString& searchText, bool partial);
