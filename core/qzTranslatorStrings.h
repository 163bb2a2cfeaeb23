#pragma once

// The translation engine over a language file: lines "Id=Text", Id the text's identifier as
// a signed decimal number (read also when written unsigned), each line break of the text
// written as "#13#10".

#include "qzTranslate.h"

#include <QHash>
#include <QStringList>

class TqzTranslateEngineStrings : public TqzTranslateEngine {
    Q_OBJECT
    Q_PROPERTY(QStringList Strings READ Strings WRITE SetStrings)
    Q_PROPERTY(bool NewStrings READ NewStrings WRITE SetNewStrings)
    Q_PROPERTY(bool TranslateOnTheFly READ TranslateOnTheFly WRITE SetTranslateOnTheFly)
public:
    explicit TqzTranslateEngineStrings(QObject* owner = nullptr);

    // The translation of id; when the file has none: def, or with TranslateOnTheFly what the
    // user types into the "Translate" box. Either way the line is then added and NewStrings set.
    void Translate(qint32 id, const QString& def, QString& result) override;

    QStringList Strings() const;
    void SetStrings(const QStringList& lines);
    bool NewStrings() const;
    void SetNewStrings(bool value);
    bool TranslateOnTheFly() const { return m_onTheFly; }
    void SetTranslateOnTheFly(bool value) { m_onTheFly = value; }

    // False when the file cannot be read. Lines that are not "number=text" are kept but never
    // match.
    bool LoadFromFile(const QString& fileName);
    // False with the reason in why when the file cannot be written; the old file then stays.
    bool SaveToFile(const QString& fileName, QString* why = nullptr) const;

    static QString EncodeLineBreaks(const QString& text);
    static QString DecodeLineBreaks(const QString& text);

private:
    void Reindex();
    void SetValue(const QString& name, const QString& value);

    mutable QMutex m_lock; // run threads translate while the interface thread may add lines
    QStringList m_strings;
    QHash<QString, int> m_index; // name -> first line of that name
    bool m_newStrings = false;
    bool m_onTheFly = false;
};
