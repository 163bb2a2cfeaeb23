#pragma once

// The intermediate form that the text and binary streams share: a component tree read
// from one form or about to be written in one, as objects and property values.

#include "qzComponentStream.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class TComponent;

namespace ComponentStreamInternal {

enum class TValueKind : quint8 {
    Integer,
    Float,
    Single,
    Currency,
    Date,
    String,
    Ident, // identifiers, True, False, nil and Null included
    Set,
    List,
    Collection,
    Binary,
};

struct TTextItem;
struct TTextProperty;

struct TTextValue {
    TValueKind Kind = TValueKind::Ident;
    qint64 Int = 0;
    double Float = 0;
    QString Text;                  // String, Ident
    QStringList Names;             // Set
    std::vector<TTextValue> Items; // List
    std::vector<TTextItem> CollectionItems;
    QByteArray Bytes; // Binary
};

struct TTextProperty {
    QString Name;
    TTextValue Value;
};

struct TTextItem {
    bool HasOrder = false;
    qint64 Order = 0;
    std::vector<TTextProperty> Properties;
};

struct TTextObject {
    QString Keyword = QStringLiteral("object");
    QString Name;
    QString ClassName;
    bool HasPosition = false;
    qint64 Position = 0;
    std::vector<TTextProperty> Properties;
    std::vector<TTextObject> Children;
};

constexpr int MaxNesting = 1000; // levels of objects, lists and collections

inline TTextValue IdentValue(const QString& text) {
    TTextValue v;
    v.Kind = TValueKind::Ident;
    v.Text = text;
    return v;
}

void ParseText(const QString& text, TTextObject& root);
QString FormatObject(const TTextObject& root);

void BuildObject(TComponent* component, TTextObject& node);
void ReadObjects(TComponent* root, const TTextObject& node, const TStreamErrorHandler& onError);

} // namespace ComponentStreamInternal
