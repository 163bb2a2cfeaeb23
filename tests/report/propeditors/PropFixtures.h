/*
 * Gives property-editor tests objects to edit and a designer that notes what the editors ask of
 * it. TSample backs its properties with public fields or accessors, and some carry a "type:" class
 * info that names a narrower type, so two properties of the same C++ type can still be told apart.
 * TOther repeats several of those names, which gives a mixed selection properties in common.
 * TRecordingDesigner keeps counters and lists for the tests to read, and answers component name
 * queries from the direct children of root, so root must be set before names are listed.
 */
#pragma once

// Small objects with one property of each kind the editors know, and a designer that records
// what the editors ask of it.

#include "report/controls/qzPropEditors.h"
#include "report/qzrBands.h"
#include "stream/qzComponent.h"

#include <QPointer>
#include <QStringList>
#include <memory>

class TSampleItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString DisplayName READ DisplayName WRITE SetDisplayName)
public:
    using TCollectionItem::TCollectionItem;
    QString DisplayName() const { return m_name; }
    void SetDisplayName(const QString& v) { m_name = v; }

private:
    QString m_name;
};

class TSampleItems : public TCollection {
    Q_OBJECT
public:
    using TCollection::TCollection;

protected:
    // The new item gets this collection as its constructor argument, so items made by the base
    // class are samples with a DisplayName.
    TCollectionItem* CreateItem() override { return new TSampleItem(this); }
};

class TSample : public TComponent {
    Q_OBJECT
public:
    enum TAlign { alNone, alTop, alBottom, alClient };
    Q_ENUM(TAlign)
    enum TOption { soFirst = 1, soSecond = 2, soThird = 4 };
    // The options are single bits, so a set is their sum: soFirst with soThird has the value 5.
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)
    enum TBrushStyle { bsSolid, bsClear, bsCross };
    Q_ENUM(TBrushStyle)

private:
    // A MEMBER property reads and writes its field directly, so a test can set the field and see
    // the new value through the property without any setter running.
    Q_PROPERTY(int Count MEMBER m_count)
    Q_PROPERTY(short Small MEMBER m_small)
    Q_PROPERTY(char Letter MEMBER m_letter)
    Q_PROPERTY(double Ratio MEMBER m_ratio)
    Q_PROPERTY(float Scale MEMBER m_scale)
    Q_PROPERTY(qint64 Big MEMBER m_big)
    Q_PROPERTY(QString Title MEMBER m_title)
    Q_PROPERTY(QString Plain MEMBER m_plain)
    Q_PROPERTY(QString Variable MEMBER m_variable)
    Q_PROPERTY(QString LookupTable MEMBER m_lookupTable)
    Q_PROPERTY(bool Visible MEMBER m_visible)
    Q_PROPERTY(TAlign Align MEMBER m_align)
    Q_PROPERTY(TOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(TBrushStyle Style MEMBER m_style)
    Q_PROPERTY(int Color MEMBER m_color)
    Q_PROPERTY(int Cursor MEMBER m_cursor)
    Q_PROPERTY(int ModalResult MEMBER m_modalResult)
    Q_PROPERTY(int ShortCut MEMBER m_shortCut)
    Q_PROPERTY(int Charset MEMBER m_charset)
    Q_PROPERTY(double Due MEMBER m_due)
    Q_PROPERTY(double Stamp MEMBER m_stamp)
    Q_PROPERTY(double Alarm MEMBER m_alarm)
    Q_PROPERTY(int Level MEMBER m_level)
    Q_PROPERTY(int Depth MEMBER m_depth)
    Q_PROPERTY(int ReadOnlyCount READ ReadOnlyCount)
    Q_PROPERTY(QStringList Lines MEMBER m_lines)
    Q_PROPERTY(TqzrFont* Font READ Font)
    Q_PROPERTY(TComponent* Link MEMBER m_link)
    Q_PROPERTY(TSampleItems* Items READ Items)
    Q_CLASSINFO("type:Title", "TCaption")
    Q_CLASSINFO("type:Color", "TColor")
    Q_CLASSINFO("type:Cursor", "TCursor")
    Q_CLASSINFO("type:ModalResult", "TModalResult")
    Q_CLASSINFO("type:ShortCut", "TShortCut")
    Q_CLASSINFO("type:Charset", "TFontCharset")
    Q_CLASSINFO("type:Due", "TDate")
    Q_CLASSINFO("type:Stamp", "TDateTime")
    Q_CLASSINFO("type:Alarm", "TTime")
    Q_CLASSINFO("type:Level", "TLevel")
    Q_CLASSINFO("type:Depth", "TLevel")

public:
    // Q_INVOKABLE lets the meta-object construct a sample. The font and the collection exist from
    // the start, so their read-only properties are not null.
    Q_INVOKABLE explicit TSample(QObject* owner = nullptr)
        : TComponent(owner), m_font(new TqzrFont(this)), m_items(std::make_unique<TSampleItems>(this)) {}
    // There is no setter, so the meta-object reports this property as not writable, and its value
    // stays 3.
    int ReadOnlyCount() const { return 3; }
    TOptions Options() const { return m_options; }
    void SetOptions(TOptions v) { m_options = v; }
    TqzrFont* Font() const { return m_font; }
    // The pointer is only lent: the sample deletes the collection when it is destroyed.
    TSampleItems* Items() const { return m_items.get(); }

    int m_count = 0;
    short m_small = 0;
    char m_letter = 'x';
    double m_ratio = 0.5;
    float m_scale = 1;
    qint64 m_big = 0;
    QString m_title, m_plain, m_variable, m_lookupTable;
    bool m_visible = true;
    TAlign m_align = alNone;
    // Starts as the empty set, since a QFlags value is 0 by default.
    TOptions m_options;
    TBrushStyle m_style = bsSolid;
    int m_color = 0, m_cursor = 0, m_modalResult = 0, m_shortCut = 0, m_charset = 1;
    double m_due = 0, m_stamp = 0, m_alarm = 0;
    int m_level = 0, m_depth = 0;
    QStringList m_lines;
    // A plain pointer that takes no ownership; the linked component has to live as long as it is
    // used here.
    TComponent* m_link = nullptr;

private:
    TqzrFont* m_font;
    std::unique_ptr<TSampleItems> m_items; // a collection is not a child of its owner
};

// Shares some of TSample's properties; Title is a plain text here.
class TOther : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Count MEMBER m_count)
    Q_PROPERTY(QString Title MEMBER m_title)
    Q_PROPERTY(bool Visible MEMBER m_visible)
    Q_PROPERTY(int Level MEMBER m_level)
    Q_PROPERTY(double Ratio MEMBER m_ratio)
    Q_PROPERTY(int Extra MEMBER m_extra)
    Q_CLASSINFO("type:Level", "TLevel")
public:
    Q_INVOKABLE explicit TOther(QObject* owner = nullptr) : TComponent(owner) {}
    // The fields that TSample has too start with the same values as there, so a fresh pair agrees
    // on them; Extra exists only here.
    int m_count = 0;
    QString m_title;
    bool m_visible = true;
    int m_level = 0;
    double m_ratio = 0.5;
    int m_extra = 0;
};

class TRecordingDesigner : public IPropEditorDesigner {
public:
    int modified = 0;
    int componentsChanged = 0;
    int closed = 0;
    // Kept in call order with repeats, so a test can check how often and in which order objects
    // were selected.
    QList<QObject*> selected, selectedItems;
    QList<QWidget*> opened;
    // Not owned, and null until a test sets it.
    QObject* root = nullptr;

    void NotifyModified() override { ++modified; }
    void ListScriptMethods(const QByteArray&, const TGetStrProc&) override {}
    void ShowScriptMethod(const QString&) override {}
    void SelectObject(QObject* object) override { selected << object; }
    // Lists direct children only and leaves out unnamed ones. A child of exactly classType counts
    // as well as one of a derived class. Needs root to be set.
    void ListComponentNames(const QMetaObject* classType, const TGetStrProc& proc) override {
        for (QObject* o : root->children())
            if (!o->objectName().isEmpty() && o->metaObject()->inherits(classType))
                proc(o->objectName());
    }
    void NotifyComponentsChanged() override { ++componentsChanged; }
    void EditorOpened(QWidget* form) override { opened << form; }
    void EditorClosed() override { ++closed; }
    void SelectItem(QObject* item) override { selectedItems << item; }
    bool ScriptMethodExists(const QString&) override { return false; }
    void AddScriptMethod(const QString&, const QByteArray&) override {}
    QString ComponentName(QObject* component) override { return component->objectName(); }
    // Looks at direct children only; without a root the answer is null, so UniqueName then ends at
    // its first try.
    QObject* ComponentByName(const QString& name) override {
        return root ? root->findChild<QObject*>(name, Qt::FindDirectChildrenOnly) : nullptr;
    }
    // Tries 1, 2, 3 and so on: with children Label1 and Label3 the base name Label gives Label2.
    // The name is not reserved, so a second call returns the same one until a child carries it.
    QString UniqueName(const QString& baseName) override {
        for (int n = 1;; ++n)
            if (!ComponentByName(baseName + QString::number(n)))
                return baseName + QString::number(n);
    }
};

// The editors of a selection by property name (owned by the map).
std::map<QString, std::unique_ptr<TPropertyEditor>>
SelectionEditors(const QList<QObject*>& selection, IPropEditorDesigner* designer);
// An editor for one property of the given objects, as the selection would give it.
std::unique_ptr<TPropertyEditor> EditorFor(const QList<QObject*>& objects, const char* name,
                                           IPropEditorDesigner* designer = nullptr);
// Lets two options be joined with | into a TOptions; the macro has to stand at namespace scope,
// after the class.
Q_DECLARE_OPERATORS_FOR_FLAGS(TSample::TOptions)
