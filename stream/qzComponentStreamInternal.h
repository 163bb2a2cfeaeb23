#pragma once

// The intermediate form that the text and binary streams share: a component tree read
// from one form or about to be written in one, as objects and property values.

#include "qzComponentStream.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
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

// An object's first line: its keyword, name, class and position.
struct TTextHeader {
    QString Keyword = QStringLiteral("object");
    QString Name;
    QString ClassName;
    bool HasPosition = false;
    qint64 Position = 0;
};

struct TTextObject : TTextHeader {
    std::vector<TTextProperty> Properties;
    std::vector<TTextObject> Children;
};

// What the text parser hands on while it reads, so that a reader can apply a text without a
// tree of it: an object once its class is known, each property once its value is read whole
// (the receiver may take its parts), and the end of each object. On damage the parser stops
// with EParserError after handing on what it read whole; an object whose header broke after
// its class was named is still begun.
class TTextSink {
public:
    virtual ~TTextSink() = default;
    virtual void BeginObject(TTextHeader& header) = 0;
    virtual void Property(TTextProperty& property) = 0;
    virtual void EndObject() = 0;
};

// The text form written as it is made, object by object, property by property: the same
// text as FormatObject gives for the tree of the same objects.
class TTextWriter {
public:
    TTextWriter();
    ~TTextWriter();
    void BeginObject(const QString& name, const char* className, int level);
    void Property(const TTextProperty& property, int level);
    void EndObject(int level);
    QString Take();

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
};

constexpr int MaxNesting = 1000; // levels of objects, lists and collections

inline TTextValue IdentValue(const QString& text) {
    TTextValue v;
    v.Kind = TValueKind::Ident;
    v.Text = text;
    return v;
}

void ParseText(const QString& text, TTextSink& sink);
// The same over stored bytes that are all ASCII, in place: the text they decode to.
void ParseAsciiText(QByteArrayView text, TTextSink& sink);
// The same into a tree: on damage the tree keeps what was read whole.
void ParseText(const QString& text, TTextObject& root);
QString FormatObject(const TTextObject& root);

void BuildObject(TComponent* component, TTextObject& node);
void ReadObjects(TComponent* root, const TTextObject& node, const TStreamErrorHandler& onError);

} // namespace ComponentStreamInternal
