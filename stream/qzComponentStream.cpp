// Components to the intermediate form and back: the stored properties of each object, the
// children created by registered class name, and the reports of what cannot be read.

#include "qzComponentStream.h"

#include "core/Variant.h"
#include "core/qzInteraction.h"
#include "qzClassRegistry.h"
#include "qzComponent.h"
#include "qzComponentStreamInternal.h"

#include <QHash>
#include <QMetaEnum>

#include <cstring>
#include <limits>
#include <vector>

using namespace ComponentStreamInternal;

namespace {

// ---------------------------------------------------------------- objects to text form

TTextValue FromVariant(const Variant& value) {
    // ToVariant is the reading counterpart of this switch: each kind chosen here decides which
    // Variant type comes back. Empty, Null and Boolean have no kind of their own and travel as
    // identifiers, so their spelling has to match what ToVariant compares with.
    TTextValue v;
    switch (value.Type()) {
    case TVarType::Empty:
    case TVarType::Array:
        return IdentValue(QStringLiteral("nil"));
    case TVarType::Null:
        return IdentValue(QStringLiteral("Null"));
    case TVarType::Boolean:
        return IdentValue(BoolToStr(value.ToBool()));
    case TVarType::Integer:
    case TVarType::Int64:
        v.Kind = TValueKind::Integer;
        v.Int = value.ToInt64();
        return v;
    case TVarType::Double:
        v.Kind = TValueKind::Float;
        v.Float = value.ToDouble();
        return v;
    case TVarType::Currency:
        v.Kind = TValueKind::Currency;
        // ToCurrency gives a whole number of ten-thousandths, while the text form holds the amount
        // itself: 12345 becomes 1.2345. ToVariant hands that amount to FromCurrency.
        v.Float = double(value.ToCurrency()) / 10000.0;
        return v;
    case TVarType::Date:
        v.Kind = TValueKind::Date;
        v.Float = value.ToDateTime();
        return v;
    case TVarType::String:
        // Byte strings share the String type, so this has to be asked before the value is taken as
        // text; the Binary kind is what lets the reader call FromBytes rather than build a text.
        if (value.IsBytes()) {
            v.Kind = TValueKind::Binary;
            v.Bytes = value.ToBytes();
            return v;
        }
        v.Kind = TValueKind::String;
        v.Text = value.ToString();
        return v;
    }
    return IdentValue(QStringLiteral("nil"));
}

// The property's name as text, made once per property of a class rather than once per
// object written; each thread keeps its own, as saves run on any thread.
const QString& PropertyName(const TStreamProperty& p) {
    // The key is the address of the name, not its characters, so a lookup hashes one pointer. Two
    // classes with a property of the same name simply get an entry each. The returned reference
    // lasts only until the next insertion in this thread's table, which is why VisitProperties
    // copies the name at once.
    thread_local QHash<const char*, QString> names;
    auto it = names.find(p.Name.constData()); // class infos, and their names, live for good
    if (it == names.end())
        it = names.insert(p.Name.constData(), QString::fromLatin1(p.Name));
    return it.value();
}

// Declared ahead because VisitProperties needs it for the items of a collection, while its own
// body is built on VisitProperties.
void BuildProperties(const QObject* object, const QString& prefix, std::vector<TTextProperty>& out);

// Hands each stored property of the object, in its class's order, to take as soon as it is
// made, so that a writer can put it out without collecting an object's properties first.
template <class TTake>
void VisitProperties(const QObject* object, const QString& prefix, TTake&& take) {
    // The metaobject is that of the object's real class, so properties added by derived classes
    // are visited too, whatever pointer type the caller holds.
    for (const TStreamProperty& p : StreamClassInfo(object->metaObject()).Properties()) {
        QVariant value;
        // The same call that decides also fetches the value, so the property's getter need not run
        // again below. Collection and Object properties leave value invalid and are reached
        // through SubObject instead.
        if (!IsPropertyStored(object, p, &value))
            continue;
        const QString name = prefix.isEmpty() ? PropertyName(p) : prefix + PropertyName(p);
        // A sub-object gets no entry of its own: its properties are flattened into the same
        // sequence with a longer prefix. With an empty prefix, a property Font whose sub-object
        // has a Size is handed on as Font.Size, and deeper levels add further dots. An unset
        // sub-object writes nothing.
        if (p.Kind == TPropertyKind::Object) {
            if (const QObject* sub = SubObject(object, p))
                VisitProperties(sub, name + QLatin1Char('.'), take);
            continue;
        }
        // Made afresh for each property, so take may move its contents away, as BuildProperties
        // does.
        TTextProperty prop;
        prop.Name = name;
        TTextValue& v = prop.Value;
        switch (p.Kind) {
        case TPropertyKind::Boolean:
            v = IdentValue(BoolToStr(value.toBool()));
            break;
        case TPropertyKind::Integer:
        case TPropertyKind::Int64:
            v.Kind = TValueKind::Integer;
            v.Int = value.toLongLong();
            break;
        case TPropertyKind::Float:
            v.Kind = TValueKind::Float;
            v.Float = value.toDouble();
            break;
        case TPropertyKind::Single:
            v.Kind = TValueKind::Single;
            v.Float = value.toDouble();
            break;
        case TPropertyKind::String:
            v.Kind = TValueKind::String;
            v.Text = value.toString();
            break;
        case TPropertyKind::Enumeration: {
            const qint64 ordinal = OrdinalValue(value);
            const char* key = p.Property.enumerator().valueToKey(int(ordinal));
            if (key) {
                v = IdentValue(QString::fromLatin1(key));
            } else {
                v.Kind = TValueKind::Integer;
                v.Int = ordinal;
            }
            break;
        }
        case TPropertyKind::Set: {
            const qint64 bits = OrdinalValue(value);
            const QMetaEnum e = p.Property.enumerator();
            v.Kind = TValueKind::Set;
            // Only keys standing for exactly one bit are written. bit & (bit - 1) clears the
            // lowest set bit, so it is 0 for 4 (4 & 3) but 2 for a combined key of value 3 (3 &
            // 2). A value of 3 is thus written as the keys for 1 and 2, without the combined one,
            // and a zero key is left out as it adds nothing.
            for (int i = 0; i < e.keyCount(); ++i) {
                const int bit = e.value(i);
                if (bit != 0 && (bit & (bit - 1)) == 0 && (bits & bit))
                    v.Names << QString::fromLatin1(e.key(i));
            }
            break;
        }
        case TPropertyKind::Strings: {
            const QStringList lines = value.toStringList();
            // Reached when the class's own rule says Yes for an empty list: even then nothing is
            // written.
            if (lines.isEmpty())
                continue;
            // The suffix tells the reader that a list of lines follows. Lines becomes
            // Lines.Strings, and ApplyProperty recognises that last part instead of looking for a
            // property called Strings.
            prop.Name += QLatin1String(".Strings");
            v.Kind = TValueKind::List;
            v.Items.reserve(size_t(lines.size()));
            for (const QString& line : lines) {
                TTextValue& item = v.Items.emplace_back();
                item.Kind = TValueKind::String;
                item.Text = line;
            }
            break;
        }
        case TPropertyKind::Binary:
            v.Kind = TValueKind::Binary;
            v.Bytes = value.toByteArray();
            break;
        case TPropertyKind::Variant:
            v = FromVariant(value.value<Variant>());
            break;
        // Each item becomes a property list of its own, with an empty prefix because names inside
        // an item are relative to that item. The items are collected here even when the
        // surrounding object is written directly, since a collection is one value. A collection
        // that is unset or empty still gives a Collection value, with no items.
        case TPropertyKind::Collection: {
            v.Kind = TValueKind::Collection;
            if (auto* collection = qobject_cast<TCollection*>(SubObject(object, p)))
                for (int i = 0; i < collection->Count(); ++i)
                    BuildProperties(collection->Item(i), QString(),
                                    v.CollectionItems.emplace_back().Properties);
            break;
        }
        case TPropertyKind::Object:
        case TPropertyKind::Unsupported:
            continue;
        }
        take(prop);
    }
}

void BuildProperties(const QObject* object, const QString& prefix,
                     std::vector<TTextProperty>& out) {
    VisitProperties(object, prefix, [&out](TTextProperty& p) { out.push_back(std::move(p)); });
}

// Writing sets each object's writing state for as long as its part of the text is made.
struct TWritingScope {
    // The former state is kept and put back, rather than simply cleared, so a component already
    // marked as writing by an outer call stays so. The destructor does this on an exception as
    // well.
    TComponent* component;
    bool was;
    explicit TWritingScope(TComponent* c) : component(c), was(c->IsWriting()) {
        c->SetWriting(true);
    }
    ~TWritingScope() { component->SetWriting(was); }
};

// Writes depth first: header, properties, children, end. The writing mark stays on a parent while
// its children are written, since the scope ends only with this call. Properties and children both
// sit one level deeper than the object's own header, so level 0 for the root puts them at level 1.
void WriteObjectText(TComponent* component, TTextWriter& writer, int level) {
    const TWritingScope writing(component);
    writer.BeginObject(component->objectName(), component->metaObject()->className(), level);
    VisitProperties(component, QString(),
                    [&writer, level](TTextProperty& p) { writer.Property(p, level + 1); });
    component->GetChildren(
        [&writer, level](TComponent* child) { WriteObjectText(child, writer, level + 1); });
    writer.EndObject(level);
}

} // namespace

// Builds the same structure as WriteObjectText, but as a tree in memory. The reference to the new
// child node stays usable during the recursion because that call adds only to the child's own
// lists; node.Children does not grow again until it returns.
void ComponentStreamInternal::BuildObject(TComponent* component, TTextObject& node) {
    const TWritingScope writing(component);
    node.Name = component->objectName();
    node.ClassName = QString::fromLatin1(component->metaObject()->className());
    BuildProperties(component, QString(), node.Properties);
    component->GetChildren(
        [&node](TComponent* child) { BuildObject(child, node.Children.emplace_back()); });
}

namespace {

// ---------------------------------------------------------------- text form to objects

class TObjectReader {
public:
    // The handler is held by reference, so it has to outlive the reader. ReadWithReports sees to
    // that by keeping it for the whole read.
    TObjectReader(TComponent* root, const TStreamErrorHandler& onError)
        : m_root(root), m_onError(onError) {}

    // Loading ends for every object this read made, however it ends.
    ~TObjectReader() {
        // Runs on an exception too, so a failed read does not leave components believing they are
        // still loading. The pointers are plain ones: every component listed has to stay alive
        // until here.
        for (TComponent* c : m_created)
            c->SetLoading(false);
    }

    // Loaded is called only after the whole tree has been applied, so a component can count on the
    // others being there. IsLoading is still true during those calls, as the marks are cleared by
    // the destructor.
    void Read(const TTextObject& node) {
        Begin(node.Name);
        ReadBody(m_root, node);
        Loaded();
    }

    // The root's part: its name, and loading until the read ends.
    void Begin(const QString& name) {
        // The mark and the entry in m_created come before anything else, so setters called by the
        // read already see IsLoading, and the destructor can undo it.
        m_root->SetLoading(true);
        m_created.push_back(m_root);
        if (!name.isEmpty())
            m_root->SetName(name);
    }
    bool Begun() const { return !m_created.empty(); }
    TComponent* Root() const { return m_root; }

    // Goes in creation order: the root first, and a parent before its children.
    void Loaded() {
        for (TComponent* c : m_created)
            c->Loaded();
    }

    // A child of parent by its class's registered name, loading; nothing, once reported,
    // when there is no such class or it cannot be made.
    TComponent* CreateChild(TComponent* parent, const QString& className, const QString& name) {
        // Create is given the root, not the parent; the place in the hierarchy is passed
        // separately through SetParentComponent. A child nested three deep is therefore still
        // created with the root.
        const TRegisteredClass* cls = Class(className);
        if (!cls) {
            Report(QStringLiteral("Class %1 not found").arg(className));
            return nullptr;
        }
        TComponent* child = nullptr;
        try {
            child = cls->Create(m_root);
        } catch (const Exception& e) {
            Report(e.Message());
            return nullptr;
        }
        // Marked and listed before its name and parent are set, so that if either step throws, the
        // destructor still ends its loading state.
        child->SetLoading(true);
        m_created.push_back(child);
        if (!name.isEmpty())
            child->SetName(name);
        child->SetParentComponent(parent);
        return child;
    }

    // Confines a bad value to its own property: the failure is reported under the object's name
    // and reading goes on with the next one. All parts of the message go into one arg call, so a %
    // sequence inside a name or message is not taken for a placeholder.
    void ReadProperty(QObject* instance, const TTextProperty& p) {
        try {
            // An EReadError means that the load is to stop, so it has to be caught before the
            // general Exception. Otherwise a stop requested inside a collection item would be
            // reported a second time by the ReadProperty call for the collection itself.
            ApplyProperty(instance, p);
        } catch (const EReadError&) {
            throw;
        } catch (const Exception& e) {
            Report(QStringLiteral("Error reading %1%2%3: %4")
                       .arg(DisplayName(instance), QStringLiteral("."), p.Name, e.Message()));
        } catch (const std::exception& e) {
            Report(QStringLiteral("Error reading %1%2%3: %4")
                       .arg(DisplayName(instance), QStringLiteral("."), p.Name,
                            QString::fromLocal8Bit(e.what())));
        }
    }

private:
    TComponent* m_root;
    const TStreamErrorHandler& m_onError;
    // The root and each child made, in creation order; it drives both the Loaded calls and the end
    // of the loading state. It does not own the components.
    std::vector<TComponent*> m_created;
    // What this read has looked up already: the parser shares equal names, so a file's
    // thousands of objects cost one look-up per class and property name. Classes found
    // are kept; a name not found is asked again, as a class may be registered meanwhile.
    QHash<QString, const TRegisteredClass*> m_classes;
    // The class belongs to the key because one name can mean different properties in different
    // classes. The name is compared exactly here: two spellings such as Width and width take two
    // entries, both resolved by the case-insensitive Find to the same property.
    struct TPropertyKey {
        const QMetaObject* Meta;
        QString Name;
        bool operator==(const TPropertyKey& o) const { return Meta == o.Meta && Name == o.Name; }
    };
    friend size_t qHash(const TPropertyKey& key, size_t seed) {
        return qHashMulti(seed, key.Meta, key.Name);
    }
    QHash<TPropertyKey, const TStreamProperty*> m_properties;

    const TRegisteredClass* Class(const QString& name) {
        if (const auto it = m_classes.constFind(name); it != m_classes.constEnd())
            return it.value();
        const TRegisteredClass* cls = FindClass(name);
        if (cls)
            m_classes.insert(name, cls);
        return cls;
    }

    // Unlike Class, this keeps failures too: a null result is stored and returned the next time,
    // since the properties of a class do not change during the read.
    const TStreamProperty* Property(const QMetaObject* meta, const QString& name) {
        TPropertyKey key{meta, name};
        if (const auto it = m_properties.constFind(key); it != m_properties.constEnd())
            return it.value();
        // Class infos live as long as the process, so their entries can be kept.
        const TStreamProperty* info = StreamClassInfo(meta).Find(name);
        m_properties.insert(std::move(key), info);
        return info;
    }

    // A recoverable problem: reported, then skipped when the handler says so.
    void Report(const QString& message) {
        // A handler returning true lets the caller carry on without the faulty part; false turns
        // the message into an EReadError, which ReadProperty passes on and which ends the read.
        const bool goOn = m_onError(message);
        if (!goOn)
            throw EReadError(message);
    }

    static QString DisplayName(const QObject* object) {
        return object->objectName().isEmpty()
                   ? QString::fromLatin1(object->metaObject()->className())
                   : object->objectName();
    }

    // Properties come before children, so a parent is already set up when its children are created
    // and attached to it.
    void ReadBody(TComponent* component, const TTextObject& node) {
        for (const TTextProperty& p : node.Properties)
            ReadProperty(component, p);
        for (const TTextObject& child : node.Children)
            ReadChild(component, child);
    }

    // When the child cannot be made, its whole branch is passed over, because nothing below it
    // would have a parent to go to.
    void ReadChild(TComponent* parent, const TTextObject& node) {
        if (TComponent* child = CreateChild(parent, node.ClassName, node.Name))
            ReadBody(child, node);
    }

    [[noreturn]] static void InvalidValue() {
        throw Exception(QStringLiteral("Invalid property value"));
    }

    // A plain name is applied directly. A dotted one is followed part by part, all but the last
    // naming objects to step into. For Font.Size the loop resolves Font to its sub-object, and
    // Size is then applied to that object. An unknown part, or one that leads to no object, throws
    // and is reported under the full name by ReadProperty.
    void ApplyProperty(QObject* instance, const TTextProperty& p) {
        if (!p.Name.contains(QLatin1Char('.'))) {
            ApplyValue(instance, Property(instance->metaObject(), p.Name), p.Name, p.Value);
            return;
        }
        const QStringList path = p.Name.split(QLatin1Char('.'));
        QObject* object = instance;
        for (qsizetype i = 0; i + 1 < path.size(); ++i) {
            const TStreamProperty* info = Property(object->metaObject(), path.at(i));
            if (!info)
                throw Exception(QStringLiteral("Property %1 does not exist").arg(path.at(i)));
            // Holds only when the text list is the last part but one. In Font.Lines.Strings, i = 1
            // gives 1 + 2 = 3, the number of parts, so the lines go to the Lines property of the
            // Font object. This has to precede the kind check below, which would refuse a text
            // list as a step in a path.
            if (info->Kind == TPropertyKind::Strings && i + 2 == path.size() &&
                path.last().compare(QLatin1String("Strings"), Qt::CaseInsensitive) == 0) {
                ApplyStrings(instance, object, *info, p);
                return;
            }
            if (info->Kind != TPropertyKind::Object && info->Kind != TPropertyKind::Collection)
                throw Exception(QStringLiteral("Invalid property path"));
            object = SubObject(object, *info);
            if (!object)
                throw Exception(QStringLiteral("Invalid property path"));
        }
        ApplyValue(object, Property(object->metaObject(), path.last()), path.last(), p.Value);
    }

    void ApplyValue(QObject* object, const TStreamProperty* info, const QString& name,
                    const TTextValue& v) {
        if (!info)
            throw Exception(QStringLiteral("Property %1 does not exist").arg(name));
        // A collection is filled in place through its object, not converted to a value and written
        // to the property as the other kinds are. A text list named without its .Strings part does
        // get to ConvertValue, and is refused there.
        if (info->Kind == TPropertyKind::Collection) {
            ApplyCollection(object, *info, v);
            return;
        }
        const QVariant value = ConvertValue(*info, v);
        if (!info->Property.write(object, value))
            InvalidValue();
    }

    // The lines of a text list are the object's own business: a problem there ends the load.
    void ApplyStrings(QObject* instance, QObject* object, const TStreamProperty& info,
                      const TTextProperty& p) {
        // Thrown directly rather than through Report, so the error handler is not asked whether to
        // go on. The message names the component or item being read, not the sub-object holding
        // the list.
        auto fail = [&]() {
            throw EReadError(QStringLiteral("Error reading %1%2%3: %4")
                                 .arg(DisplayName(instance), QStringLiteral("."), p.Name,
                                      QStringLiteral("Invalid property value")));
        };
        if (p.Value.Kind != TValueKind::List)
            fail();
        // The lines are gathered and checked in full before the property is written, so a wrong
        // item in the middle leaves the old list as it was.
        QStringList lines;
        lines.reserve(qsizetype(p.Value.Items.size()));
        for (const TTextValue& item : p.Value.Items) {
            if (item.Kind != TValueKind::String)
                fail();
            lines << item.Text;
        }
        if (!info.Property.write(object, lines))
            fail();
    }

    void ApplyCollection(QObject* object, const TStreamProperty& info, const TTextValue& v) {
        if (v.Kind != TValueKind::Collection)
            InvalidValue();
        auto* collection = qobject_cast<TCollection*>(SubObject(object, info));
        if (!collection)
            InvalidValue();
        // The items in the text replace those the object already has, for example ones made by its
        // constructor. When the text holds no items, the existing ones stay.
        if (!v.CollectionItems.empty())
            collection->Clear();
        for (const TTextItem& item : v.CollectionItems) {
            TCollectionItem* target = collection->AddItem();
            // Going through ReadProperty keeps a problem local: a bad value in one item is
            // reported and the remaining properties and items are still read.
            for (const TTextProperty& p : item.Properties)
                ReadProperty(target, p);
        }
    }

    static Variant ToVariant(const TTextValue& v) {
        switch (v.Kind) {
        case TValueKind::Integer:
            // The text does not say which integer width was meant, so the value decides:
            // 2147483647 comes back as a 32-bit Variant, 2147483648 as a 64-bit one.
            if (v.Int >= std::numeric_limits<qint32>::min() &&
                v.Int <= std::numeric_limits<qint32>::max())
                return Variant(int(v.Int));
            return Variant(v.Int);
        case TValueKind::Float:
        case TValueKind::Single:
            return Variant(v.Float);
        case TValueKind::Currency:
            return Variant::FromCurrency(v.Float);
        case TValueKind::Date:
            return Variant::FromDateTime(v.Float);
        case TValueKind::String:
            return Variant(v.Text);
        case TValueKind::Binary:
            return Variant::FromBytes(v.Bytes);
        // Reverses the identifiers written by FromVariant, in any letter case. Any other
        // identifier leaves the switch and is refused, as are sets, lists and collections.
        case TValueKind::Ident:
            if (v.Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return Variant(true);
            if (v.Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                return Variant(false);
            if (v.Text.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0)
                return Variant();
            if (v.Text.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0)
                return Variant::Null();
            break;
        default:
            break;
        }
        InvalidValue();
    }

    // The first key that matches ignoring case wins, and a name without a match is an error rather
    // than 0.
    static int EnumKey(const QMetaEnum& e, const QString& name) {
        for (int i = 0; i < e.keyCount(); ++i)
            if (name.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0)
                return e.value(i);
        InvalidValue();
    }

    // Returns only for a matching pair of property kind and text kind; every other combination
    // breaks out of the switch to InvalidValue at the end. Nothing has been written at that point,
    // so a refused value leaves the property unchanged.
    static QVariant ConvertValue(const TStreamProperty& info, const TTextValue& v) {
        switch (info.Kind) {
        case TPropertyKind::Boolean:
            if (v.Kind == TValueKind::Ident) {
                if (v.Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                    return true;
                if (v.Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                    return false;
            }
            break;
        case TPropertyKind::Integer:
            // Numbers beyond 32 bits are refused instead of being cut down: 3000000000 is an error
            // for an Integer property but fits an Int64 one.
            if (v.Kind == TValueKind::Integer && v.Int >= std::numeric_limits<qint32>::min() &&
                v.Int <= std::numeric_limits<qint32>::max())
                return int(v.Int);
            break;
        case TPropertyKind::Int64:
            if (v.Kind == TValueKind::Integer)
                return v.Int;
            break;
        case TPropertyKind::Float:
        case TPropertyKind::Single:
            // A number written without a fraction is parsed as an integer, so 2 has to be accepted
            // here as 2.0.
            if (v.Kind == TValueKind::Integer)
                return double(v.Int);
            if (v.Kind == TValueKind::Float || v.Kind == TValueKind::Single ||
                v.Kind == TValueKind::Currency || v.Kind == TValueKind::Date)
                return v.Float;
            break;
        case TPropertyKind::String:
            if (v.Kind == TValueKind::String)
                return v.Text;
            break;
        case TPropertyKind::Enumeration:
            // The ordinal is wrapped in the property's own type, as the variant handed to write
            // has to suit that enum.
            if (v.Kind == TValueKind::Ident)
                return OrdinalVariant(info.Property.metaType(),
                                      EnumKey(info.Property.enumerator(), v.Text));
            break;
        case TPropertyKind::Set:
            if (v.Kind == TValueKind::Set) {
                // The names are combined with OR, so their order and repeats do not matter: keys
                // of value 1 and 4 give 5, and an empty set gives 0. One unknown name refuses the
                // whole set.
                qint64 bits = 0;
                for (const QString& name : v.Names)
                    bits |= EnumKey(info.Property.enumerator(), name);
                return OrdinalVariant(info.Property.metaType(), bits);
            }
            break;
        case TPropertyKind::Binary:
            if (v.Kind == TValueKind::Binary)
                return v.Bytes;
            break;
        case TPropertyKind::Variant:
            return QVariant::fromValue(ToVariant(v));
        default:
            break;
        }
        InvalidValue();
    }
};

// Applies a text as the parser reads it: an object missing its class is read on, but
// nothing of it or below it is applied.
class TReaderSink : public TTextSink {
public:
    explicit TReaderSink(TObjectReader& reader) : m_reader(reader) {}

    void BeginObject(TTextHeader& h) override {
        // An empty stack means the outermost object, which is applied to the root the caller
        // supplied; nothing is created for it and its class name is not compared.
        if (m_open.empty()) {
            m_reader.Begin(h.Name);
            m_open.push_back(m_reader.Root());
        } else if (TComponent* parent = m_open.back()) {
            m_open.push_back(m_reader.CreateChild(parent, h.ClassName, h.Name));
        } else {
            // The null entry keeps the stack in step with the nesting, so that each EndObject
            // removes the entry of its own object, and it passes the skipping on to everything
            // below.
            m_open.push_back(nullptr);
        }
    }
    void Property(TTextProperty& p) override {
        if (TComponent* c = m_open.back())
            m_reader.ReadProperty(c, p);
    }
    void EndObject() override { m_open.pop_back(); }

private:
    TObjectReader& m_reader;
    std::vector<TComponent*> m_open; // nullptr: not applied
};

// Without a handler of the caller's, a read's reports are collected and shown once, together,
// when the read ends: a damaged file raises one box in a window program, not one per line.
template <class TRead> void ReadWithReports(const TStreamErrorHandler& onError, TRead&& read) {
    // A caller's handler is used as it is: it sees each problem as it occurs and decides whether
    // to go on. The collecting handler below always answers true, so such a read stops only on
    // errors thrown past it.
    if (onError) {
        read(onError);
        return;
    }
    QStringList reports;
    const TStreamErrorHandler collect = [&reports](const QString& message) {
        reports << message;
        return true;
    };
    // What was collected before a failure is shown as well, and the exception then goes on to the
    // caller. By then the reader inside read has been destroyed, so no component is still marked
    // as loading while the message is up.
    try {
        read(collect);
    } catch (...) {
        if (!reports.isEmpty())
            ShowErrors(reports);
        throw;
    }
    if (!reports.isEmpty())
        ShowErrors(reports);
}

} // namespace

void ComponentStreamInternal::ReadObjects(TComponent* root, const TTextObject& node,
                                          const TStreamErrorHandler& onError) {
    ReadWithReports(onError, [&](const TStreamErrorHandler& handler) {
        // The temporary reader lives until the end of this statement, so the loading marks are
        // cleared right after Read has finished.
        TObjectReader(root, handler).Read(node);
    });
}

// ---------------------------------------------------------------- public

bool DefaultReaderError(const QString& message) {
    // Shows each problem at once and continues. Passing this as the handler gives one message per
    // problem, while passing none gives a single one at the end.
    ShowError(message);
    return true;
}

QString WriteComponentToText(TComponent* component) {
    TTextWriter writer;
    WriteObjectText(component, writer, 0);
    return writer.Take();
}

void WriteComponentToStrings(TComponent* component, QStringList& lines) {
    QString text = WriteComponentToText(component);
    // Without this, split would add an empty string after the final line break: "end" followed by
    // CR LF would give two entries, not one.
    text.chop(2); // the last CR LF ends the last line
    lines = text.split(QLatin1String("\r\n"));
}

namespace {

// Reads what parse hands on into root; see ReadComponentFromText.
template <class TParse>
void ReadParsed(TComponent* root, const TStreamErrorHandler& onError, const TParse& parse) {
    ReadWithReports(onError, [&](const TStreamErrorHandler& handler) {
        // The reader and the sink belong to one run of the parser; objects are created and filled
        // while the text is still being parsed, with no tree in between.
        TObjectReader reader(root, handler);
        TReaderSink sink(reader);
        try {
            // Only a parser error leads to Loaded here. An EReadError passes straight through: the
            // objects made so far lose their loading mark but get no Loaded call.
            parse(sink);
        } catch (const EParserError&) {
            // A text cut off or damaged further down still gives what stood before the
            // damage; the caller learns of the damage all the same.
            if (reader.Begun())
                reader.Loaded();
            throw;
        }
        reader.Loaded();
    });
}

// A word at a time: the look costs little beside the read that follows.
bool IsAscii(QByteArrayView bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    // Collects every bit seen in the bytes and tests once at the end. Only bytes from 0x80 up have
    // their top bit set: 0x41 leaves the mask test at 0, 0xC3 does not. For 35 bytes, one block of
    // 32 is read as four words and the last 3 singly. Empty input counts as ASCII.
    quint64 any = 0;
    for (; end - p >= 32; p += 32) {
        quint64 w[4];
        // Copied rather than read through a cast pointer, because the bytes need not be aligned
        // for a 64-bit read.
        std::memcpy(w, p, sizeof w);
        any |= w[0] | w[1] | w[2] | w[3];
    }
    for (; p < end; ++p)
        any |= uchar(*p);
    return (any & 0x8080808080808080ULL) == 0;
}

} // namespace

void ReadComponentFromText(TComponent* root, const QString& text,
                           const TStreamErrorHandler& onError) {
    ReadParsed(root, onError, [&](TTextSink& sink) { ParseText(text, sink); });
}

// A single byte outside ASCII, even in a leading byte order mark, sends the whole text through
// DecodeComponentText.
void ReadComponentFromBytes(TComponent* root, const QByteArray& bytes,
                            const TStreamErrorHandler& onError) {
    // What this writer stores is ASCII (it writes every other character as #n): read in place,
    // without a decoded copy twice the file's size.
    if (IsAscii(bytes))
        ReadParsed(root, onError, [&](TTextSink& sink) { ParseAsciiText(bytes, sink); });
    else
        ReadComponentFromText(root, DecodeComponentText(bytes), onError);
}

void ReadComponentFromStrings(TComponent* root, const QStringList& lines,
                              const TStreamErrorHandler& onError) {
    // One line is the whole text already (a file read in one piece): no copy of it.
    if (lines.size() == 1)
        ReadComponentFromText(root, lines.first(), onError);
    else
        ReadComponentFromText(root, lines.join(QLatin1Char('\n')), onError);
}
