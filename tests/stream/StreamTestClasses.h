/*
 * Supplies QObject classes whose meta-object properties carry the values that the stream writes to
 * text and reads back. Simple values travel through getter and setter pairs. Collections and
 * sub-objects have a getter but no setter, so their contents are filled in through the pointer the
 * getter returns. A class info such as default:Port names a value that the text leaves out, so it
 * has to equal what a new object starts with. The kitchen sink builds its sub-objects in its
 * constructor, while the database action has none until its kind is assigned.
 */
#pragma once

// A small class of every value kind the stream knows, for writing and reading tests.

#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "flow/FlowAction.h"
#include "flow/FlowRegistry.h"

#include <QByteArray>
#include <QStringList>

class TStreamSub : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Host READ Host WRITE SetHost)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_CLASSINFO("default:Port", "4700")
public:
    QString Host() const { return m_host; }
    void SetHost(const QString& v) { m_host = v; }
    int Port() const { return m_port; }
    void SetPort(int v) { m_port = v; }

private:
    QString m_host;
    // Has to stay equal to default:Port above. A port of 4700 is left out of the text, so after
    // reading it can come only from this initialiser; 4701 is written out as Connection.Port =
    // 4701.
    int m_port = 4700;
};

class TStreamItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
public:
    using TCollectionItem::TCollectionItem;
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& v) { m_caption = v; }
    int Width() const { return m_width; }
    void SetWidth(int v) { m_width = v; }

private:
    QString m_caption;
    int m_width = 0;
};

class TStreamItems : public TCollection {
    Q_OBJECT
public:
    using TCollection::TCollection;
    // The cast is unchecked and relies on CreateItem below making nothing but TStreamItem objects.
    TStreamItem* Add() { return static_cast<TStreamItem*>(AddItem()); }

protected:
    TCollectionItem* CreateItem() override { return new TStreamItem(this); }
};

class TKitchenSinkAction : public TFlowActionContainer {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(qint64 Big READ Big WRITE SetBig)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(float Scale READ Scale WRITE SetScale)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(TColorKind Color READ Color WRITE SetColor)
    Q_PROPERTY(TOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
    Q_PROPERTY(QByteArray Data READ Data WRITE SetData)
    Q_PROPERTY(Variant Value READ Value WRITE SetValue)
    Q_PROPERTY(TStreamItems* Items READ Items)
    Q_PROPERTY(TStreamSub* Connection READ Connection)
    Q_CLASSINFO("default:Active", "true")
    Q_CLASSINFO("default:Color", "ckRed")
public:
    enum TColorKind { ckRed, ckGreen, ckBlue };
    // Puts the enumerator names into the meta-object, so that a colour can appear in the text as
    // ckBlue rather than 2.
    Q_ENUM(TColorKind)
    enum TOption { soBold = 1, soItalic = 2, soUnderline = 4 };
    // Each option has its own bit, so a combined value can be split back into names: 1 | 4 is 5,
    // written as [soBold, soUnderline].
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

    explicit TKitchenSinkAction(QObject* owner = nullptr)
        : TFlowActionContainer(owner), m_items(new TStreamItems(this)),
          m_connection(new TStreamSub) {
        // Both are owned through the QObject tree (a collection's owner is not its parent).
        m_items->setParent(this);
        m_connection->setParent(this);
    }

    bool Active() const { return m_active; }
    void SetActive(bool v) { m_active = v; }
    int Count() const { return m_count; }
    void SetCount(int v) {
        // Throws before the assignment, so a rejected 666 leaves the earlier count in place. Other
        // values, negative ones included, are accepted.
        if (v == 666)
            throw Exception(QStringLiteral("Count must not be 666"));
        m_count = v;
    }
    qint64 Big() const { return m_big; }
    void SetBig(qint64 v) { m_big = v; }
    double Ratio() const { return m_ratio; }
    void SetRatio(double v) { m_ratio = v; }
    float Scale() const { return m_scale; }
    void SetScale(float v) { m_scale = v; }
    QString Title() const { return m_title; }
    void SetTitle(const QString& v) { m_title = v; }
    TColorKind Color() const { return m_color; }
    void SetColor(TColorKind v) { m_color = v; }
    TOptions Options() const { return m_options; }
    void SetOptions(TOptions v) { m_options = v; }
    QStringList Lines() const { return m_lines; }
    void SetLines(const QStringList& v) { m_lines = v; }
    QByteArray Data() const { return m_data; }
    void SetData(const QByteArray& v) { m_data = v; }
    Variant Value() const { return m_value; }
    void SetValue(const Variant& v) { m_value = v; }
    // With no setter, items read from text have to be added to this same collection, which the
    // constructor has already made.
    TStreamItems* Items() const { return m_items; }
    TStreamSub* Connection() const { return m_connection; }

    QString GetCaption() const override { return QStringLiteral("Kitchen sink"); }

private:
    bool m_active = true;
    int m_count = 0;
    qint64 m_big = 0;
    double m_ratio = 0;
    // Kept as float because the two widths are written differently: 1.5f becomes 1.5s, while a
    // double is given 18 decimals.
    float m_scale = 0;
    QString m_title;
    TColorKind m_color = ckRed;
    // Starts with no bits set, which is still written, as Options = [].
    TOptions m_options;
    QStringList m_lines;
    QByteArray m_data;
    Variant m_value;
    TStreamItems* m_items;
    TStreamSub* m_connection;
};

// Makes soBold | soUnderline a TOptions. Without it the result would be a plain int, which
// SetOptions does not accept.
Q_DECLARE_OPERATORS_FOR_FLAGS(TKitchenSinkAction::TOptions)

// A plain action without properties of its own.
class TPlainAction : public TFlowActionContainer {
    Q_OBJECT
public:
    using TFlowActionContainer::TFlowActionContainer;
    QString GetCaption() const override { return QStringLiteral("Plain"); }
};

// Registered only part-way through a test.
class TLateAction : public TFlowActionContainer {
    Q_OBJECT
public:
    using TFlowActionContainer::TFlowActionContainer;
    QString GetCaption() const override { return QStringLiteral("Late"); }
};

// A connection kind chosen by class name, as the database actions hold theirs: the kind's
// name is written before the connection's own properties, and setting it replaces the
// connection object, so the reader must apply the lines in text order.
class TTestConnection : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
public:
    using TComponent::TComponent;
    QString Database() const { return m_database; }
    void SetDatabase(const QString& v) { m_database = v; }

private:
    QString m_database;
};

// Host and Port exist here but not on the base type that TTestDatabaseAction declares for its
// Connection. They are found through the meta-object of the object actually held, so this kind has
// to be in place before they are set.
class TTestServerConnection : public TTestConnection {
    Q_OBJECT
    Q_PROPERTY(QString Host READ Host WRITE SetHost)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_CLASSINFO("default:Port", "5432")
public:
    using TTestConnection::TTestConnection;
    QString Host() const { return m_host; }
    void SetHost(const QString& v) { m_host = v; }
    int Port() const { return m_port; }
    void SetPort(int v) { m_port = v; }

private:
    QString m_host;
    int m_port = 5432;
};

// Properties are written in declaration order, so ConnectionString has to stay above Connection.
class TTestDatabaseAction : public TFlowAction {
    Q_OBJECT
    Q_PROPERTY(QString ConnectionString READ ConnectionString WRITE SetConnectionString)
    Q_PROPERTY(TTestConnection* Connection READ Connection)
public:
    using TFlowAction::TFlowAction;
    // The connection is created without an owner, so no QObject parent would free it. If no kind
    // was ever set the pointer is null and the delete does nothing.
    ~TTestDatabaseAction() override { delete m_connection; }
    QString ConnectionString() const { return m_kind; }
    // Each call discards the held connection along with the values set on it, even when the kind
    // is the same as before. Pointers obtained earlier from Connection() must not be used
    // afterwards.
    void SetConnectionString(const QString& kind) {
        delete m_connection;
        m_connection = qobject_cast<TTestConnection*>(CreateComponent(kind, nullptr));
        m_kind = kind;
    }
    TTestConnection* Connection() const { return m_connection; }
    void Execute() override {}
    QString GetCaption() const override { return QStringLiteral("Test database"); }

private:
    QString m_kind;
    // Null at the start, so the first SetConnectionString has nothing to delete.
    TTestConnection* m_connection = nullptr;
};
