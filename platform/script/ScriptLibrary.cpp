// The standard classes and routines every script has: what the class library's system,
// string, math, date-time, variant and string-list units give a script that runs without
// a window.

#include "ScriptEngine.h"
#include "ScriptObjects.h"
#include "ScriptOps.h"

#include "core/qzFileUtils.h"
#include "core/qzFormat.h"
#include "core/qzInteraction.h"
#include "core/qzStringUtils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <cmath>
#include <ctime>
#include <limits>

namespace {

// Null if Self is of another type. The TStrings and TStringList methods use the result unchecked,
// so they rely on factories that create a TScriptStringList.
TScriptStringList* List(const TScriptCall& c) {
    return qobject_cast<TScriptStringList*>(c.Self());
}

TScriptStream* Stream(const TScriptCall& c) {
    return qobject_cast<TScriptStream*>(c.Self());
}

// For streams passed as arguments, which may be nil, of another type, or a file stream whose
// constructor has not yet set a device. Each of these raises here, so callers can use Device() at
// once.
TScriptStream* StreamArg(const TScriptCall& c, int i) {
    auto* s = qobject_cast<TScriptStream*>(c.Obj(i));
    if (!s || !s->Device())
        RaiseNilObject();
    return s;
}

// Stream buffers hold one byte a character.
QByteArray Bytes(const QString& s, qint64 count) {
    // A count outside the text is brought into range instead of raising, so the result can be
    // shorter than asked. WriteBuffer compares the sizes to notice this.
    return s.left(std::clamp<qint64>(count, 0, s.size())).toLatin1();
}

QString AppCaption() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("OrvaneFlow") : name;
}

// Round half to even, as the class library's Round does.
qint64 BankersRound(double x) {
    // The bound lies just under 2^63, about 9.223e18, because converting a larger double to qint64
    // is undefined. NaN and infinities are turned away by the same test.
    if (!std::isfinite(x) || std::fabs(x) > 9.2e18)
        RaiseScriptError(QStringLiteral("EInvalidOp"),
                         QStringLiteral("Invalid floating point operation"));
    // nearbyint follows the current rounding mode, which by default goes to the even neighbour:
    // 2.5 gives 2 and 3.5 gives 4.
    return qint64(std::nearbyint(x));
}

} // namespace

// Builds the class tree with which a script starts: a declaration in script syntax, paired with a
// lambda that reads its arguments by position from 0. Classes are added after the parent they
// name, and types before the declarations that use them; keep to that order when adding more.
// Several script classes share one C++ type, so the factory and the handlers have to agree on what
// Self really is.
void TScriptEngine::RegisterStandardClasses() {
    TScriptClass* obj = AddClass(QStringLiteral("TObject"), QString(), &QObject::staticMetaObject);
    obj->SetFactory([] { return new QObject; });
    obj->AddMethod(QStringLiteral("constructor Create"));
    // The object is not deleted here but handed to the engine, which does the releasing.
    obj->AddMethod(QStringLiteral("procedure Free"),
                   [](TScriptCall& c) { c.Engine().ReleaseObject(c.Self()); });
    obj->AddMethod(QStringLiteral("function ClassName: String"), [](TScriptCall& c) {
        // The exception classes share one C++ type, so the object itself carries the name of its
        // script class. Other objects are looked up in the engine, and the Qt class name serves
        // where no script class is found.
        if (auto* e = qobject_cast<TScriptExceptionObject*>(c.Self()))
            return c.Result(e->ExceptionClass());
        TScriptClass* cls = c.Engine().ClassOf(c.Self());
        c.Result(cls ? cls->Name() : QString::fromLatin1(c.Self()->metaObject()->className()));
    });
    obj->AddMethod(QStringLiteral("function ClassNameIs(const Name: String): Boolean"),
                   [](TScriptCall& c) {
                       // Compares with the object's own class, not with its ancestors; without a
                       // script class the answer is False.
                       TScriptClass* cls = c.Engine().ClassOf(c.Self());
                       c.Result(cls && cls->Name().compare(c.Str(0), Qt::CaseInsensitive) == 0);
                   });

    TScriptClass* pers = AddClass(QStringLiteral("TPersistent"), QStringLiteral("TObject"));
    pers->SetFactory([] { return new QObject; });
    pers->AddMethod(QStringLiteral("procedure Assign(Source: TPersistent)"), [](TScriptCall& c) {
        // String lists are the one kind of object that can be assigned here. With anything else on
        // either side, nil included, the call raises and names both types.
        auto* dst = qobject_cast<TScriptStringList*>(c.Self());
        auto* src = qobject_cast<TScriptStringList*>(c.Obj(0));
        if (!dst || !src)
            throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2")
                                    .arg(c.Obj(0) ? c.Obj(0)->metaObject()->className() : "nil",
                                         c.Self()->metaObject()->className()));
        // Takes over the strings and their objects; the target keeps its own sorted, duplicates
        // and delimiter settings.
        dst->lines = src->lines;
        dst->objects = src->objects;
    });

    TScriptClass* comp = AddClass(QStringLiteral("TComponent"), QStringLiteral("TPersistent"));
    comp->SetFactory([] { return new QObject; });
    comp->AddMethod(QStringLiteral("constructor Create(AOwner: TComponent)"), [](TScriptCall& c) {
        if (QObject* owner = c.Obj(0))
            c.Self()->setParent(owner); // the owner frees it
    });
    comp->AddProperty(
        QStringLiteral("property Name: String"),
        [](TScriptCall& c) { c.Result(c.Self()->objectName()); },
        [](TScriptCall& c) { c.Self()->setObjectName(c.Str(0)); });
    // Kept as a Qt property on the object, so it needs no field in the C++ type. A Tag that was
    // never set reads as 0.
    comp->AddProperty(
        QStringLiteral("property Tag: Integer"),
        [](TScriptCall& c) { c.Result(qint64(c.Self()->property("Tag").toLongLong())); },
        [](TScriptCall& c) { c.Self()->setProperty("Tag", c.Int(0)); });
    // Ownership is the Qt parent link set by the constructor, so an object created with a nil
    // owner gives nil here.
    comp->AddProperty(QStringLiteral("property Owner: TComponent read"),
                      [](TScriptCall& c) { c.Result(c.Self()->parent()); });
    // Counts direct children, whether a script or C++ code created them; children of children are
    // not included.
    comp->AddProperty(QStringLiteral("property ComponentCount: Integer read"),
                      [](TScriptCall& c) { c.Result(qint64(c.Self()->children().size())); });
    comp->AddProperty(QStringLiteral("property Components[Index: Integer]: TComponent read"),
                      [](TScriptCall& c) {
                          const QObjectList& kids = c.Self()->children();
                          // Indexes run from 0 to ComponentCount - 1; others raise a list index
                          // error instead of reaching into the Qt list.
                          const qint64 k = c.Int(0);
                          if (k < 0 || k >= kids.size())
                              RaiseListIndexError(k);
                          c.Result(kids[k]);
                      });
    comp->AddMethod(QStringLiteral("function FindComponent(const AName: String): TComponent"),
                    [](TScriptCall& c) {
                        // Searches direct children in order, ignoring case, and returns the first
                        // match.
                        for (QObject* k : c.Self()->children())
                            if (k->objectName().compare(c.Str(0), Qt::CaseInsensitive) == 0) {
                                c.Result(k);
                                return;
                            }
                        // The cast gives the null pointer a type, so that the object form of
                        // Result is chosen and the script sees nil.
                        c.Result(static_cast<QObject*>(nullptr));
                    });

    // Exceptions: one script class per exception class of the system.
    TScriptClass* exc = AddClass(QStringLiteral("Exception"), QStringLiteral("TObject"),
                                 &TScriptExceptionObject::staticMetaObject);
    exc->SetFactory(
        [] { return new TScriptExceptionObject(QStringLiteral("Exception"), QString()); });
    // The cast is unchecked and depends on the factory above: a class derived from Exception needs
    // objects of TScriptExceptionObject.
    exc->AddMethod(QStringLiteral("constructor Create(const Msg: String)"), [](TScriptCall& c) {
        static_cast<TScriptExceptionObject*>(c.Self())->SetMessage(c.Str(0));
    });
    exc->AddMethod(
        QStringLiteral("constructor CreateFmt(const Msg: String; const Args: array of const)"),
        [](TScriptCall& c) {
            static_cast<TScriptExceptionObject*>(c.Self())->SetMessage(
                Format(c.Str(0), c.Array(1)));
        });
    exc->AddProperty(QStringLiteral("property Message: String"));
    // Pairs of class name and parent. A parent is either Exception or stands in an earlier row, as
    // EMathError does before EZeroDivide; a new row has to keep this. The rows bring no factory or
    // methods of their own.
    const std::pair<const char*, const char*> exceptions[] = {
        {"EAbort", "Exception"},           {"EConvertError", "Exception"},
        {"EVariantError", "Exception"},    {"EVariantTypeCastError", "EVariantError"},
        {"EListError", "Exception"},       {"EInOutError", "Exception"},
        {"EStreamError", "Exception"},     {"EFOpenError", "EStreamError"},
        {"EFCreateError", "EStreamError"}, {"EReadError", "EStreamError"},
        {"EWriteError", "EStreamError"},   {"EMathError", "Exception"},
        {"EZeroDivide", "EMathError"},     {"EInvalidOp", "EMathError"},
        {"EOverflow", "EMathError"},       {"EIntError", "Exception"},
        {"EDivByZero", "EIntError"},       {"ERangeError", "EIntError"},
        {"EInvalidCast", "Exception"},     {"EAccessViolation", "Exception"},
        {"EStackOverflow", "Exception"},   {"EScriptError", "Exception"},
        {"EStopException", "Exception"},   {"EBreakLoop", "Exception"},
        {"EOutOfMemory", "Exception"},     {"EStringListError", "EListError"},
    };
    for (const auto& [name, parent] : exceptions)
        AddClass(QString::fromLatin1(name), QString::fromLatin1(parent));

    // Comes before TStrings because LoadFromStream and SaveToStream there name TStream in their
    // declarations.
    RegisterStreamClasses();

    // The position gives each name its number from 0. The Duplicates property casts that number
    // straight to the C++ TDuplicates, so both lists need the same order.
    AddEnum(QStringLiteral("TDuplicates"),
            {QStringLiteral("dupIgnore"), QStringLiteral("dupAccept"), QStringLiteral("dupError")});
    TScriptClass* strs = AddClass(QStringLiteral("TStrings"), QStringLiteral("TPersistent"),
                                  &TScriptStringList::staticMetaObject);
    // TStrings gets a working factory, so a script can create it directly and not just through
    // TStringList.
    strs->SetFactory([] { return new TScriptStringList; });
    strs->AddMethod(QStringLiteral("function Add(const S: String): Integer"),
                    [](TScriptCall& c) { c.Result(qint64(List(c)->Add(c.Str(0)))); });
    strs->AddMethod(QStringLiteral("procedure Append(const S: String)"),
                    [](TScriptCall& c) { List(c)->Add(c.Str(0)); });
    strs->AddMethod(QStringLiteral("procedure Insert(Index: Integer; const S: String)"),
                    [](TScriptCall& c) { List(c)->Insert(int(c.Int(0)), c.Str(1)); });
    strs->AddMethod(QStringLiteral("procedure Delete(Index: Integer)"),
                    [](TScriptCall& c) { List(c)->Delete(int(c.Int(0))); });
    strs->AddMethod(QStringLiteral("procedure Clear"), [](TScriptCall& c) { List(c)->Clear(); });
    strs->AddMethod(QStringLiteral("function IndexOf(const S: String): Integer"),
                    [](TScriptCall& c) { c.Result(qint64(List(c)->IndexOf(c.Str(0)))); });
    strs->AddMethod(
        QStringLiteral("function AddObject(const S: String; AObject: TObject): Integer"),
        [](TScriptCall& c) { c.Result(qint64(List(c)->AddObject(c.Str(0), c.Obj(1)))); });
    strs->AddMethod(QStringLiteral("function IndexOfObject(AObject: TObject): Integer"),
                    [](TScriptCall& c) { c.Result(qint64(List(c)->IndexOfObject(c.Obj(0)))); });
    // In an indexed property the index comes first and the new value after it, so the setter reads
    // the index from argument 0 and the object from argument 1. In a plain property the value is
    // argument 0.
    strs->AddProperty(
        QStringLiteral("property Objects[Index: Integer]: TObject"),
        [](TScriptCall& c) { c.Result(List(c)->GetObject(int(c.Int(0)))); },
        [](TScriptCall& c) { List(c)->PutObject(int(c.Int(0)), c.Obj(1)); });
    strs->AddMethod(QStringLiteral("function IndexOfName(const Name: String): Integer"),
                    [](TScriptCall& c) { c.Result(qint64(List(c)->IndexOfName(c.Str(0)))); });
    strs->AddMethod(QStringLiteral("procedure Exchange(Index1, Index2: Integer)"),
                    [](TScriptCall& c) { List(c)->Exchange(int(c.Int(0)), int(c.Int(1))); });
    strs->AddMethod(QStringLiteral("procedure AddStrings(Strings: TStrings)"), [](TScriptCall& c) {
        // The source is checked separately from Self: nil or an object that is no string list
        // raises before the target changes.
        auto* src = qobject_cast<TScriptStringList*>(c.Obj(0));
        if (!src)
            RaiseNilObject();
        // Copies: the source may be this list.
        const QStringList lines = src->lines;
        // The guarded pointers turn null when their object is deleted, so a stale entry is added
        // as nil. Where the object list is shorter than the lines, nil is used as well.
        const QList<QPointer<QObject>> objects = src->objects;
        for (qsizetype k = 0; k < lines.size(); ++k)
            List(c)->AddObject(lines[k], k < objects.size() ? objects[k].data() : nullptr);
    });
    strs->AddMethod(
        QStringLiteral("procedure LoadFromFile(const FileName: String)"), [](TScriptCall& c) {
            // The file is opened and read whole before the list is touched, so a file that cannot
            // be opened leaves the old lines in place.
            QFile f(c.Str(0));
            if (!f.open(QIODevice::ReadOnly))
                throw EFOpenError(
                    QStringLiteral("Cannot open file \"%1\". %2").arg(c.Str(0), f.errorString()));
            // The bytes are taken as UTF-8, the same encoding that SaveToFile writes.
            List(c)->SetText(QString::fromUtf8(f.readAll()));
        });
    strs->AddMethod(QStringLiteral("procedure SaveToFile(const FileName: String)"),
                    [](TScriptCall& c) {
                        QString why;
                        // The text is complete in memory before the file is rewritten. On failure
                        // why holds the reason, which goes into the exception text.
                        if (!SafeRewriteFile(c.Str(0), List(c)->Text().toUtf8(), &why))
                            throw EScriptException(
                                QStringLiteral("EFCreateError"),
                                QStringLiteral("Cannot create file \"%1\". %2").arg(c.Str(0), why));
                    });
    strs->AddMethod(QStringLiteral("procedure LoadFromStream(Stream: TStream)"),
                    [](TScriptCall& c) {
                        // Reads from the stream's current position to its end. To load everything
                        // a script has to set Position to 0 first, for instance after writing to
                        // the same stream.
                        TScriptStream* st = StreamArg(c, 0);
                        List(c)->SetText(QString::fromUtf8(st->Device()->readAll()));
                    });
    strs->AddMethod(QStringLiteral("procedure SaveToStream(Stream: TStream)"),
                    [](TScriptCall& c) { StreamArg(c, 0)->Write(List(c)->Text().toUtf8()); });
    strs->AddProperty(QStringLiteral("property Count: Integer read"),
                      [](TScriptCall& c) { c.Result(qint64(List(c)->lines.size())); });
    strs->AddProperty(
        QStringLiteral("property Strings[Index: Integer]: String"),
        [](TScriptCall& c) { c.Result(List(c)->Get(int(c.Int(0)))); },
        [](TScriptCall& c) { List(c)->Put(int(c.Int(0)), c.Str(1)); });
    // Lets a script write List[i] for List.Strings[i].
    strs->SetDefaultProperty(QStringLiteral("Strings"));
    strs->AddProperty(
        QStringLiteral("property Text: String"), [](TScriptCall& c) { c.Result(List(c)->Text()); },
        [](TScriptCall& c) { List(c)->SetText(c.Str(0)); });
    // Uses a comma whatever Delimiter is set to, while DelimitedText follows that setting.
    strs->AddProperty(
        QStringLiteral("property CommaText: String"),
        [](TScriptCall& c) { c.Result(List(c)->DelimitedText(QLatin1Char(','))); },
        [](TScriptCall& c) { List(c)->SetDelimitedText(c.Str(0), QLatin1Char(',')); });
    strs->AddProperty(
        QStringLiteral("property DelimitedText: String"),
        [](TScriptCall& c) { c.Result(List(c)->DelimitedText(List(c)->delimiter)); },
        [](TScriptCall& c) { List(c)->SetDelimitedText(c.Str(0), List(c)->delimiter); });
    // A Char travels as its character code, so both directions convert through a number.
    strs->AddProperty(
        QStringLiteral("property Delimiter: Char"),
        [](TScriptCall& c) { c.Result(qint64(List(c)->delimiter.unicode())); },
        [](TScriptCall& c) { List(c)->delimiter = QChar(char16_t(c.Int(0))); });
    // The index of this property is a name instead of a number; the setter gets the name as
    // argument 0 and the new value as argument 1.
    strs->AddProperty(
        QStringLiteral("property Values[const Name: String]: String"),
        [](TScriptCall& c) { c.Result(List(c)->Value(c.Str(0))); },
        [](TScriptCall& c) { List(c)->SetValue(c.Str(0), c.Str(1)); });
    strs->AddProperty(QStringLiteral("property Names[Index: Integer]: String read"),
                      [](TScriptCall& c) { c.Result(List(c)->NameAt(int(c.Int(0)))); });
    strs->AddProperty(QStringLiteral("property ValueFromIndex[Index: Integer]: String read"),
                      [](TScriptCall& c) { c.Result(List(c)->ValueFromIndex(int(c.Int(0)))); });

    // Uses the same C++ type as TStrings, so List works for both. This class adds the sorting,
    // searching and duplicate settings to what a script can reach.
    TScriptClass* sl = AddClass(QStringLiteral("TStringList"), QStringLiteral("TStrings"));
    sl->SetFactory([] { return new TScriptStringList; });
    sl->AddMethod(QStringLiteral("procedure Sort"), [](TScriptCall& c) { List(c)->Sort(); });
    sl->AddMethod(QStringLiteral("function Find(const S: String; var Index: Integer): Boolean"),
                  [](TScriptCall& c) {
                      int index = 0;
                      const bool found = List(c)->Find(c.Str(0), index);
                      // Index is written back whether or not the string was found; the Boolean
                      // result tells which case it is.
                      c.SetArg(1, Variant(index));
                      c.Result(found);
                  });
    sl->AddProperty(
        QStringLiteral("property Sorted: Boolean"),
        [](TScriptCall& c) { c.Result(List(c)->sorted); },
        [](TScriptCall& c) {
            // The flag is set first, and turning it on sorts the present lines at once. Turning it
            // off leaves them in the order they have.
            List(c)->sorted = c.Bool(0);
            if (List(c)->sorted)
                List(c)->Sort();
        });
    sl->AddProperty(
        QStringLiteral("property CaseSensitive: Boolean"),
        [](TScriptCall& c) { c.Result(List(c)->caseSensitive); },
        [](TScriptCall& c) { List(c)->caseSensitive = c.Bool(0); });
    // The number is cast without a range check, so it has to be one of the three TDuplicates
    // values.
    sl->AddProperty(
        QStringLiteral("property Duplicates: TDuplicates"),
        [](TScriptCall& c) { c.Result(qint64(List(c)->duplicates)); },
        [](TScriptCall& c) { List(c)->duplicates = TDuplicates(c.Int(0)); });
}

// Registers four stream classes over one C++ type, which differ in the device behind them. Memory
// and string streams get an open buffer from their factory. A file stream starts without a device
// and receives one in its constructor. TStream itself has no factory here and holds what the
// others share.
void TScriptEngine::RegisterStreamClasses() {
    // These values go unchanged into Seek as its origin. The calls in this function that pass 0
    // therefore count from the beginning.
    AddConstant(QStringLiteral("soFromBeginning"), Variant(0));
    AddConstant(QStringLiteral("soFromCurrent"), Variant(1));
    AddConstant(QStringLiteral("soFromEnd"), Variant(2));
    // The constructor of TFileStream tests the high byte for creation and the two lowest bits for
    // the access mode. The share values lie between those bits, so they can be combined with a
    // mode and do not change how the file is opened.
    AddConstant(QStringLiteral("fmCreate"), Variant(0xFF00));
    AddConstant(QStringLiteral("fmOpenRead"), Variant(0));
    AddConstant(QStringLiteral("fmOpenWrite"), Variant(1));
    AddConstant(QStringLiteral("fmOpenReadWrite"), Variant(2));
    AddConstant(QStringLiteral("fmShareCompat"), Variant(0));
    AddConstant(QStringLiteral("fmShareExclusive"), Variant(0x10));
    AddConstant(QStringLiteral("fmShareDenyWrite"), Variant(0x20));
    AddConstant(QStringLiteral("fmShareDenyRead"), Variant(0x30));
    AddConstant(QStringLiteral("fmShareDenyNone"), Variant(0x40));

    auto memory = [] {
        auto* b = new QBuffer;
        // The buffer is opened here because a QBuffer accepts no reads or writes until it is open.
        b->open(QIODevice::ReadWrite);
        return new TScriptStream(b);
    };
    TScriptClass* st = AddClass(QStringLiteral("TStream"), QStringLiteral("TObject"),
                                &TScriptStream::staticMetaObject);
    st->AddMethod(QStringLiteral("function Read(var Buffer: String; Count: LongInt): LongInt"),
                  [](TScriptCall& c) {
                      QByteArray data;
                      const qint64 n = Stream(c)->Read(data, c.Int(1));
                      // Each byte becomes one character with a code from 0 to 255, so binary data
                      // survives a read followed by a write. The buffer text ends up as long as
                      // the bytes delivered, which may be fewer than Count.
                      c.Arg(0).s = QString::fromLatin1(data);
                      c.Result(n);
                  });
    // A Count above the length of Buffer writes just what is there, and the result tells how much
    // that was.
    st->AddMethod(QStringLiteral("function Write(const Buffer: String; Count: LongInt): LongInt"),
                  [](TScriptCall& c) { c.Result(Stream(c)->Write(Bytes(c.Str(0), c.Int(1)))); });
    st->AddMethod(QStringLiteral("procedure ReadBuffer(var Buffer: String; Count: LongInt)"),
                  [](TScriptCall& c) {
                      QByteArray data;
                      // The strict form of Read: a short read raises, and Buffer still has its old
                      // value because it is assigned after the check. The same comparison turns
                      // away a negative Count.
                      if (Stream(c)->Read(data, c.Int(1)) != c.Int(1))
                          RaiseScriptError(QStringLiteral("EReadError"),
                                           QStringLiteral("Stream read error"));
                      c.Arg(0).s = QString::fromLatin1(data);
                  });
    st->AddMethod(QStringLiteral("procedure WriteBuffer(const Buffer: String; Count: LongInt)"),
                  [](TScriptCall& c) {
                      const QByteArray data = Bytes(c.Str(0), c.Int(1));
                      // The size test comes first, so a Count that is negative or longer than the
                      // text raises before anything is written.
                      if (data.size() != c.Int(1) || Stream(c)->Write(data) != data.size())
                          RaiseScriptError(QStringLiteral("EWriteError"),
                                           QStringLiteral("Stream write error"));
                  });
    st->AddMethod(QStringLiteral("function Seek(Offset: Int64; Origin: Word): Int64"),
                  [](TScriptCall& c) { c.Result(Stream(c)->Seek(c.Int(0), int(c.Int(1)))); });
    st->AddMethod(QStringLiteral("function CopyFrom(Source: TStream; Count: Int64): Int64"),
                  [](TScriptCall& c) {
                      TScriptStream* src = StreamArg(c, 0);
                      qint64 count = c.Int(1);
                      // Count 0 means everything: the source is rewound and its size is used. With
                      // any other count the copy starts at the source's current position, and that
                      // many bytes have to be there.
                      if (count == 0) { // the whole source
                          src->Seek(0, 0);
                          count = src->Size();
                      }
                      QByteArray data;
                      if (src->Read(data, count) != count)
                          RaiseScriptError(QStringLiteral("EReadError"),
                                           QStringLiteral("Stream read error"));
                      // The data goes in at this stream's own position, and the result is the
                      // number of bytes written.
                      c.Result(Stream(c)->Write(data));
                  });
    // Setting the position is a seek from the beginning.
    st->AddProperty(
        QStringLiteral("property Position: Int64"),
        [](TScriptCall& c) { c.Result(Stream(c)->Device()->pos()); },
        [](TScriptCall& c) { Stream(c)->Seek(c.Int(0), 0); });
    st->AddProperty(
        QStringLiteral("property Size: Int64"), [](TScriptCall& c) { c.Result(Stream(c)->Size()); },
        [](TScriptCall& c) { Stream(c)->SetSize(c.Int(0)); });

    TScriptClass* file = AddClass(QStringLiteral("TFileStream"), QStringLiteral("TStream"));
    // The stream has no device until the constructor below has run, which is the case StreamArg
    // checks for.
    file->SetFactory([] { return new TScriptStream; });
    file->AddMethod(
        QStringLiteral("constructor Create(const FileName: String; Mode: Word)"),
        [](TScriptCall& c) {
            const QString name = c.Str(0);
            const qint64 mode = c.Int(1);
            auto* f = new QFile(name);
            // All eight high bits have to be set; a mode with just some of them is treated as an
            // open mode.
            const bool create = (mode & 0xFF00) == 0xFF00;
            // Read-only stays in force for the low bits 0 and also for 3, which matches neither
            // branch below.
            QIODevice::OpenMode open = QIODevice::ReadOnly;
            if (create)
                open = QIODevice::ReadWrite | QIODevice::Truncate;
            else if ((mode & 3) == 1)
                open = QIODevice::WriteOnly;
            else if ((mode & 3) == 2)
                open = QIODevice::ReadWrite;
            // Checked by hand because QFile creates a missing file when it is opened for writing,
            // while the open modes need one that exists.
            if (!create && !f->exists()) {
                delete f;
                throw EFOpenError(
                    QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(name));
            }
            if (!f->open(open)) {
                // The reason is copied first, because the file object that holds it is deleted
                // before the throw.
                const QString why = f->errorString();
                delete f;
                // A failed creation and a failed opening raise different script classes, so a
                // script can handle them apart. Both derive from EStreamError.
                if (create)
                    throw EScriptException(
                        QStringLiteral("EFCreateError"),
                        QStringLiteral("Cannot create file \"%1\". %2").arg(name, why));
                throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(name, why));
            }
            // The stream gets the file once it is open; until then this function owns it and
            // deletes it on each way out.
            Stream(c)->SetDevice(f);
        });

    TScriptClass* mem = AddClass(QStringLiteral("TMemoryStream"), QStringLiteral("TStream"));
    mem->SetFactory(memory);
    mem->AddMethod(QStringLiteral("procedure Clear"),
                   [](TScriptCall& c) { Stream(c)->SetSize(0); });
    mem->AddMethod(
        QStringLiteral("procedure LoadFromFile(const FileName: String)"), [](TScriptCall& c) {
            QFile f(c.Str(0));
            if (!f.open(QIODevice::ReadOnly))
                throw EFOpenError(
                    QStringLiteral("Cannot open file \"%1\". %2").arg(c.Str(0), f.errorString()));
            *Stream(c)->Buffer() = f.readAll();
            // The contents were replaced behind the buffer's back, so the old position could lie
            // anywhere in the new data or past its end.
            Stream(c)->Seek(0, 0);
        });
    mem->AddMethod(QStringLiteral("procedure SaveToFile(const FileName: String)"),
                   [](TScriptCall& c) {
                       QString why;
                       // Saves the whole buffer, wherever the position stands.
                       if (!SafeRewriteFile(c.Str(0), *Stream(c)->Buffer(), &why))
                           throw EScriptException(
                               QStringLiteral("EFCreateError"),
                               QStringLiteral("Cannot create file \"%1\". %2").arg(c.Str(0), why));
                   });

    TScriptClass* str = AddClass(QStringLiteral("TStringStream"), QStringLiteral("TStream"));
    str->SetFactory(memory);
    // The text is held as UTF-8, so Size counts bytes and not characters: a single U+00E9 makes it
    // 2. DataString decodes with the same encoding.
    str->AddMethod(QStringLiteral("constructor Create(const AString: String)"), [](TScriptCall& c) {
        *Stream(c)->Buffer() = c.Str(0).toUtf8();
        Stream(c)->Seek(0, 0);
    });
    str->AddProperty(QStringLiteral("property DataString: String read"),
                     [](TScriptCall& c) { c.Result(QString::fromUtf8(*Stream(c)->Buffer())); });
}

// Adds the global constants and routines. The handlers read arguments by their position in the
// declaration, counted from 0 across grouped names: in "Index, Count: Integer" each name takes one
// place. Changing a declaration therefore means changing the numbers in its handler. Further
// versions of a name go in through AddOverload after the first one. Lambdas that need the engine
// itself capture this, so they must not outlive it.
void TScriptEngine::RegisterStandardLibrary() {
    auto fn = [this](const char* decl, TNativeFn f) {
        AddFunction(QString::fromLatin1(decl), std::move(f));
    };
    AddConstant(QStringLiteral("MaxInt"), Variant(2147483647));
    AddConstant(QStringLiteral("MaxLongInt"), Variant(2147483647));
    // The order fixes the bits: rfReplaceAll is 1 and rfIgnoreCase is 2, as StringReplace tests
    // them.
    AddType(QStringLiteral("TReplaceFlags = set of (rfReplaceAll, rfIgnoreCase)"));

    // Strings.
    fn("function IntToStr(Value: Int64): String",
       [](TScriptCall& c) { c.Result(QString::number(c.Int(0))); });
    // A UInt64 travels in a signed field, and the cast brings its value back: the bits of -1 print
    // as 18446744073709551615.
    AddOverload(QStringLiteral("function IntToStr(Value: UInt64): String"),
                [](TScriptCall& c) { c.Result(QString::number(quint64(c.Int(0)))); });
    fn("function StrToInt(const S: String): Integer",
       [](TScriptCall& c) { c.Result(qint64(StrToInt(c.Str(0)))); });
    fn("function StrToInt64(const S: String): Int64",
       [](TScriptCall& c) { c.Result(StrToInt64(c.Str(0))); });
    fn("function StrToIntDef(const S: String; Default: Integer): Integer", [](TScriptCall& c) {
        int v = 0;
        // The default is returned as it was given when the text is not accepted, and no exception
        // is raised.
        c.Result(TryStrToInt(c.Str(0), v) ? qint64(v) : c.Int(1));
    });
    fn("function StrToInt64Def(const S: String; Default: Int64): Int64", [](TScriptCall& c) {
        qint64 v = 0;
        c.Result(TryStrToInt64(c.Str(0), v) ? v : c.Int(1));
    });
    // As many digits as the argument's type has, at least Digits: an Integer's -1 is FFFFFFFF.
    auto hex = [](quint64 v, qint64 digits) {
        return QString::number(v, 16).toUpper().rightJustified(
            int(std::clamp<qint64>(digits, 0, 64)), QLatin1Char('0'));
    };
    fn("function IntToHex(Value: Integer; Digits: Integer): String",
       [hex](TScriptCall& c) { c.Result(hex(quint32(c.Int(0)), c.Int(1))); });
    // Without the cut to 32 bits used for Integer, -1 shows all 64 bits as sixteen Fs.
    AddOverload(QStringLiteral("function IntToHex(Value: Int64; Digits: Integer): String"),
                [hex](TScriptCall& c) { c.Result(hex(quint64(c.Int(0)), c.Int(1))); });
    AddOverload(QStringLiteral("function IntToHex(Value: UInt64; Digits: Integer): String"),
                [hex](TScriptCall& c) { c.Result(hex(quint64(c.Int(0)), c.Int(1))); });
    fn("function FloatToStr(Value: Extended): String",
       [](TScriptCall& c) { c.Result(FloatToStr(c.Float(0))); });
    fn("function StrToFloat(const S: String): Extended",
       [](TScriptCall& c) { c.Result(StrToFloat(c.Str(0))); });
    fn("function StrToFloatDef(const S: String; Default: Extended): Extended", [](TScriptCall& c) {
        double v = 0;
        c.Result(TryStrToFloat(c.Str(0), v) ? v : c.Float(1));
    });
    fn("function CurrToStr(Value: Currency): String",
       [](TScriptCall& c) { c.Result(CurrToStr(c.Curr(0))); });
    fn("function FormatFloat(const Format: String; Value: Extended): String",
       [](TScriptCall& c) { c.Result(FormatFloat(c.Str(0), c.Float(1))); });
    fn("function Format(const Format: String; const Args: array of const): String",
       [](TScriptCall& c) { c.Result(Format(c.Str(0), c.Array(1))); });
    fn("function Copy(const S: String; Index: Integer; Count: Integer = 2147483647): String",
       [](TScriptCall& c) {
           const QString s = c.Str(0);
           // Strings count from 1 in scripts. A smaller index is moved up to 1 and does not
           // shorten the count.
           qint64 index = std::max<qint64>(c.Int(1), 1);
           const qint64 count = c.Int(2);
           if (index > s.size() || count <= 0) {
               c.Result(QString());
               return;
           }
           // The count is limited to what remains: for 'hello', index 4 and count 10, that is
           // min(10, 5 - 4 + 1) = 2, giving 'lo'. The default count thus means up to the end.
           c.Result(s.mid(index - 1, std::min<qint64>(count, s.size() - index + 1)));
       });
    fn("function Pos(const SubStr, S: String): Integer", [](TScriptCall& c) {
        // indexOf returns -1 for no match, so adding 1 gives both the position from 1 and the 0
        // for not found. An empty SubStr is handled apart, because indexOf would find it at the
        // start.
        c.Result(c.Str(0).isEmpty() ? qint64(0) : qint64(c.Str(1).indexOf(c.Str(0)) + 1));
    });
    fn("function AnsiPos(const SubStr, S: String): Integer", [](TScriptCall& c) {
        c.Result(c.Str(0).isEmpty() ? qint64(0) : qint64(c.Str(1).indexOf(c.Str(0)) + 1));
    });
    fn("function PosEx(const SubStr, S: String; Offset: Integer = 1): Integer", [](TScriptCall& c) {
        // Offset counts from 1, and a smaller one finds nothing. The result is still counted from
        // the start of S, not from Offset.
        if (c.Str(0).isEmpty() || c.Int(2) < 1) {
            c.Result(qint64(0));
            return;
        }
        c.Result(qint64(c.Str(1).indexOf(c.Str(0), c.Int(2) - 1) + 1));
    });
    fn("procedure Delete(var S: String; Index, Count: Integer)", [](TScriptCall& c) {
        // A reference to the caller's variable, so the text is edited in place.
        QString& s = c.Arg(0).s;
        const qint64 index = c.Int(1), count = c.Int(2);
        // A start outside the text or a count below 1 leaves the string as it is, without an
        // error. Otherwise the count is limited to the remaining characters: 'abcdef' with 3 and 2
        // becomes 'abef'.
        if (index < 1 || index > s.size() || count <= 0)
            return;
        s.remove(index - 1, std::min<qint64>(count, s.size() - index + 1));
    });
    fn("procedure Insert(const Source: String; var S: String; Index: Integer)", [](TScriptCall& c) {
        QString& s = c.Arg(1).s;
        // Any index is accepted: one below 1 inserts at the front, and one past the end appends.
        const qint64 index = std::clamp<qint64>(c.Int(2), 1, s.size() + 1);
        s.insert(index - 1, c.Str(0));
    });
    fn("function UpperCase(const S: String): String", [](TScriptCall& c) {
        QString s = c.Str(0);
        for (QChar& ch : s) // ASCII only, as the class library's UpperCase
            if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
                ch = QChar(ch.unicode() - 32);
        c.Result(s);
    });
    fn("function LowerCase(const S: String): String", [](TScriptCall& c) {
        QString s = c.Str(0);
        // Changes A to Z and leaves accented letters alone; AnsiLowerCase covers those.
        for (QChar& ch : s)
            if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
                ch = QChar(ch.unicode() + 32);
        c.Result(s);
    });
    // Uses the Unicode rules, under which the result can be longer than S: a sharp s becomes SS.
    fn("function AnsiUpperCase(const S: String): String",
       [](TScriptCall& c) { c.Result(c.Str(0).toUpper()); });
    fn("function AnsiLowerCase(const S: String): String",
       [](TScriptCall& c) { c.Result(c.Str(0).toLower()); });
    // Strips every character up to code 32, so control characters such as tabs and line breaks go
    // along with spaces, while a no-break space stays. The a < b and b > a tests stop both loops
    // on text that is blank throughout, which gives an empty string.
    auto trim = [](const QString& s, bool left, bool right) {
        qsizetype a = 0, b = s.size();
        if (left)
            while (a < b && s[a].unicode() <= 32)
                ++a;
        if (right)
            while (b > a && s[b - 1].unicode() <= 32)
                --b;
        return s.mid(a, b - a);
    };
    fn("function Trim(const S: String): String",
       [trim](TScriptCall& c) { c.Result(trim(c.Str(0), true, true)); });
    fn("function TrimLeft(const S: String): String",
       [trim](TScriptCall& c) { c.Result(trim(c.Str(0), true, false)); });
    fn("function TrimRight(const S: String): String",
       [trim](TScriptCall& c) { c.Result(trim(c.Str(0), false, true)); });
    fn("function UpCase(C: Char): Char", [](TScriptCall& c) {
        // A Char argument is a number here, so the shift by 32 is plain arithmetic. Codes outside
        // a to z come back unchanged.
        const qint64 ch = c.Int(0);
        c.Result(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    });
    fn("function StringOfChar(C: Char; Count: Integer): String", [](TScriptCall& c) {
        const qint64 count = std::max<qint64>(c.Int(1), 0);
        // The length is checked before the string is allocated. A negative count has already
        // become 0 and gives an empty string.
        CheckTextLength(count);
        c.Result(QString(qsizetype(count), QChar(char16_t(c.Int(0)))));
    });
    fn("function DupeString(const S: String; Count: Integer): String", [](TScriptCall& c) {
        const QString s = c.Str(0);
        const qint64 count = std::max<qint64>(c.Int(1), 0);
        qint64 total;
        // A product that overflows would wrap to a small or negative number and slip past the
        // length check, so it is replaced by the largest value.
        if (__builtin_mul_overflow(count, qint64(s.size()), &total))
            total = std::numeric_limits<qint64>::max();
        CheckTextLength(total);
        c.Result(s.repeated(count));
    });
    fn("function StringReplace(const S, OldPattern, NewPattern: String; Flags: TReplaceFlags): "
       "String",
       [](TScriptCall& c) {
           const QString s = c.Str(0), from = c.Str(1), to = c.Str(2);
           const bool all = c.Int(3) & 1, ignoreCase = c.Int(3) & 2;
           const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
           // Returned unchanged because Qt's replace, given an empty pattern, would insert the new
           // text around each character.
           if (from.isEmpty()) {
               c.Result(s);
               return;
           }
           if (all) {
               QString r = s;
               c.Result(r.replace(from, to, cs));
               return;
           }
           // Without rfReplaceAll just the first match is replaced, by joining the text before it,
           // the new text and the rest. No match returns S itself.
           const qsizetype at = s.indexOf(from, 0, cs);
           c.Result(at < 0 ? s : s.left(at) + to + s.mid(at + from.size()));
       });
    fn("function QuotedStr(const S: String): String", [](TScriptCall& c) {
        QString s = c.Str(0);
        // Inner quotes are doubled before the outer ones are added, so It's becomes 'It''s', a
        // literal that the script language reads back as the same text.
        c.Result(QLatin1Char('\'') + s.replace(QLatin1String("'"), QLatin1String("''")) +
                 QLatin1Char('\''));
    });
    fn("function CompareStr(const S1, S2: String): Integer", [](TScriptCall& c) {
        // Callers should rely on the sign alone; the size of the number has no fixed meaning. The
        // order follows character codes, so 'Z' comes before 'a'.
        c.Result(qint64(QString::compare(c.Str(0), c.Str(1), Qt::CaseSensitive)));
    });
    fn("function CompareText(const S1, S2: String): Integer", [](TScriptCall& c) {
        c.Result(qint64(QString::compare(c.Str(0), c.Str(1), Qt::CaseInsensitive)));
    });
    // Orders by the rules of the user's locale, so the result can differ from CompareStr and from
    // one system to another.
    fn("function AnsiCompareStr(const S1, S2: String): Integer",
       [](TScriptCall& c) { c.Result(qint64(QString::localeAwareCompare(c.Str(0), c.Str(1)))); });
    fn("function AnsiCompareText(const S1, S2: String): Integer", [](TScriptCall& c) {
        // localeAwareCompare has no switch for ignoring case, so both sides are put in lower case
        // first.
        c.Result(qint64(QString::localeAwareCompare(c.Str(0).toLower(), c.Str(1).toLower())));
    });
    fn("function SameText(const S1, S2: String): Boolean", [](TScriptCall& c) {
        c.Result(QString::compare(c.Str(0), c.Str(1), Qt::CaseInsensitive) == 0);
    });
    fn("function AnsiSameText(const S1, S2: String): Boolean",
       [](TScriptCall& c) { c.Result(c.Str(0).toLower() == c.Str(1).toLower()); });
    // Qt's left and right return the whole string for a negative count, so it is raised to 0 to
    // give an empty one.
    fn("function LeftStr(const S: String; Count: Integer): String",
       [](TScriptCall& c) { c.Result(c.Str(0).left(std::max<qint64>(c.Int(1), 0))); });
    fn("function RightStr(const S: String; Count: Integer): String",
       [](TScriptCall& c) { c.Result(c.Str(0).right(std::max<qint64>(c.Int(1), 0))); });
    fn("function MidStr(const S: String; Start, Count: Integer): String", [](TScriptCall& c) {
        // A start below 1 gives an empty string here, whereas Copy moves it up to 1.
        c.Result(c.Int(1) < 1 || c.Int(2) < 1 ? QString() : c.Str(0).mid(c.Int(1) - 1, c.Int(2)));
    });
    fn("function ReverseString(const S: String): String", [](TScriptCall& c) {
        QString s = c.Str(0);
        std::reverse(s.begin(), s.end());
        c.Result(s);
    });
    fn("function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): String",
       [this](TScriptCall& c) {
           // With UseBoolStrs the first text that the engine lists for the value is used;
           // otherwise True is -1 and False is 0.
           c.Result(c.Bool(1) ? BoolStrs(c.Bool(0)).first()
                              : (c.Bool(0) ? QStringLiteral("-1") : QStringLiteral("0")));
       });
    fn("function StrToBool(const S: String): Boolean", [this](TScriptCall& c) {
        // The reader returns 1 for true and a negative number for text it does not know. Blanks
        // around the text are ignored, but the error message shows it as given.
        const int v = ReadBoolText(c.Str(0).trimmed());
        if (v < 0)
            throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(c.Str(0)));
        c.Result(v == 1);
    });

    // Numbers.
    fn("function Round(X: Extended): Int64",
       [](TScriptCall& c) { c.Result(BankersRound(c.Float(0))); });
    // Currency values have their own versions of Round and Trunc, so they are not converted to a
    // double on the way.
    AddOverload(QStringLiteral("function Round(X: Currency): Int64"),
                [](TScriptCall& c) { c.Result(CurrRound(c.Curr(0))); });
    fn("function Trunc(X: Extended): Int64", [](TScriptCall& c) {
        const double x = c.Float(0);
        // The same limits as in BankersRound, needed for the cast to qint64 below.
        if (!std::isfinite(x) || std::fabs(x) > 9.2e18)
            RaiseScriptError(QStringLiteral("EInvalidOp"),
                             QStringLiteral("Invalid floating point operation"));
        // Cuts toward zero, so -2.7 gives -2, where Floor would give -3.
        c.Result(qint64(std::trunc(x)));
    });
    AddOverload(QStringLiteral("function Trunc(X: Currency): Int64"),
                [](TScriptCall& c) { c.Result(CurrTrunc(c.Curr(0))); });
    fn("function Int(X: Extended): Extended",
       [](TScriptCall& c) { c.Result(std::trunc(c.Float(0))); });
    // Keeps the sign of X: -2.75 gives -0.75, so Int(X) and Frac(X) add up to X.
    fn("function Frac(X: Extended): Extended",
       [](TScriptCall& c) { c.Result(c.Float(0) - std::trunc(c.Float(0))); });
    // Rounds toward plus infinity: 1.2 gives 2 and -1.5 gives -1.
    fn("function Ceil(X: Extended): Integer",
       [](TScriptCall& c) { c.Result(qint64(std::ceil(c.Float(0)))); });
    fn("function Floor(X: Extended): Integer",
       [](TScriptCall& c) { c.Result(qint64(std::floor(c.Float(0)))); });
    fn("function Sqrt(X: Extended): Extended", [](TScriptCall& c) {
        // Raises a script exception where the C function would quietly return NaN.
        if (c.Float(0) < 0)
            RaiseScriptError(QStringLiteral("EInvalidOp"),
                             QStringLiteral("Invalid floating point operation"));
        c.Result(std::sqrt(c.Float(0)));
    });
    fn("function Sin(X: Extended): Extended",
       [](TScriptCall& c) { c.Result(std::sin(c.Float(0))); });
    fn("function Cos(X: Extended): Extended",
       [](TScriptCall& c) { c.Result(std::cos(c.Float(0))); });
    fn("function ArcTan(X: Extended): Extended",
       [](TScriptCall& c) { c.Result(std::atan(c.Float(0))); });
    fn("function Exp(X: Extended): Extended",
       [](TScriptCall& c) { c.Result(std::exp(c.Float(0))); });
    fn("function Ln(X: Extended): Extended", [](TScriptCall& c) {
        // Zero is turned away too, since its logarithm is minus infinity.
        if (c.Float(0) <= 0)
            RaiseScriptError(QStringLiteral("EInvalidOp"),
                             QStringLiteral("Invalid floating point operation"));
        c.Result(std::log(c.Float(0)));
    });
    fn("function Power(Base, Exponent: Extended): Extended",
       [](TScriptCall& c) { c.Result(std::pow(c.Float(0), c.Float(1))); });
    fn("function Pi: Extended", [](TScriptCall& c) { c.Result(M_PI); });
    fn("function Random(Range: Integer): Integer", [](TScriptCall& c) {
        const qint64 r = c.Int(0);
        // The result runs from 0 to Range - 1. A range of 0 or less has no such numbers and gives
        // 0 without asking the generator.
        c.Result(r <= 0 ? qint64(0) : qint64(QRandomGenerator::global()->bounded(r)));
    });
    // Nothing to do: Qt's global generator is seeded by itself. The routine exists so that scripts
    // which call it run.
    fn("procedure Randomize", [](TScriptCall&) {});

    // Dates and times.
    fn("function Now: TDateTime", [](TScriptCall& c) { c.Result(Now()); });
    fn("function Date: TDateTime", [](TScriptCall& c) { c.Result(Date()); });
    fn("function Time: TDateTime", [](TScriptCall& c) { c.Result(Time()); });
    fn("function EncodeDate(Year, Month, Day: Word): TDateTime",
       [](TScriptCall& c) { c.Result(EncodeDate(int(c.Int(0)), int(c.Int(1)), int(c.Int(2)))); });
    fn("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", [](TScriptCall& c) {
        c.Result(EncodeTime(int(c.Int(0)), int(c.Int(1)), int(c.Int(2)), int(c.Int(3))));
    });
    fn("function TryEncodeDate(Year, Month, Day: Word; var Date: TDateTime): Boolean",
       [](TScriptCall& c) {
           TDateTime d = 0;
           const bool ok = TryEncodeDate(int(c.Int(0)), int(c.Int(1)), int(c.Int(2)), d);
           // The variable is written only on success, so after a False result it still holds its
           // old value.
           if (ok)
               c.Arg(3).d = d;
           c.Result(ok);
       });
    fn("function TryEncodeTime(Hour, Min, Sec, MSec: Word; var Time: TDateTime): Boolean",
       [](TScriptCall& c) {
           TDateTime d = 0;
           const bool ok =
               TryEncodeTime(int(c.Int(0)), int(c.Int(1)), int(c.Int(2)), int(c.Int(3)), d);
           if (ok)
               c.Arg(4).d = d;
           c.Result(ok);
       });
    fn("procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word)",
       [](TScriptCall& c) {
           int y, m, d;
           DecodeDate(c.Float(0), y, m, d);
           // The parts are collected in plain ints and stored one by one through SetArg; the
           // numbers follow the declaration, where DateTime is argument 0.
           c.SetArg(1, Variant(y));
           c.SetArg(2, Variant(m));
           c.SetArg(3, Variant(d));
       });
    fn("procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word)",
       [](TScriptCall& c) {
           int h, m, s, ms;
           DecodeTime(c.Float(0), h, m, s, ms);
           c.SetArg(1, Variant(h));
           c.SetArg(2, Variant(m));
           c.SetArg(3, Variant(s));
           c.SetArg(4, Variant(ms));
       });
    fn("function DayOfWeek(const DateTime: TDateTime): Word",
       [](TScriptCall& c) { c.Result(qint64(DayOfWeek(c.Float(0)))); });
    fn("function IsLeapYear(Year: Word): Boolean",
       [](TScriptCall& c) { c.Result(IsLeapYear(int(c.Int(0)))); });
    fn("function DateToStr(const DateTime: TDateTime): String",
       [](TScriptCall& c) { c.Result(DateToStr(c.Float(0))); });
    fn("function TimeToStr(const DateTime: TDateTime): String",
       [](TScriptCall& c) { c.Result(TimeToStr(c.Float(0))); });
    fn("function DateTimeToStr(const DateTime: TDateTime): String",
       [](TScriptCall& c) { c.Result(DateTimeToStr(c.Float(0))); });
    fn("function StrToDate(const S: String): TDateTime",
       [](TScriptCall& c) { c.Result(StrToDate(c.Str(0))); });
    fn("function StrToTime(const S: String): TDateTime",
       [](TScriptCall& c) { c.Result(StrToTime(c.Str(0))); });
    fn("function StrToDateTime(const S: String): TDateTime",
       [](TScriptCall& c) { c.Result(StrToDateTime(c.Str(0))); });
    fn("function FormatDateTime(const Format: String; DateTime: TDateTime): String",
       [](TScriptCall& c) { c.Result(FormatDateTime(c.Str(0), c.Float(1))); });
    // A date-time counts days, so whole days are added directly and the time of day stays.
    fn("function IncDay(const AValue: TDateTime; ANumberOfDays: Integer = 1): TDateTime",
       [](TScriptCall& c) { c.Result(c.Float(0) + double(c.Int(1))); });
    fn("function IncMonth(const DateTime: TDateTime; NumberOfMonths: Integer = 1): TDateTime",
       [](TScriptCall& c) {
           int y, m, d;
           const double t = c.Float(0);
           DecodeDate(t, y, m, d);
           // Counts months from year 0 with January as 0, so year changes need no special case.
           // For January 2023 plus 1 this is 2023 * 12 + 0 + 1 = 24277; dividing by 12 gives year
           // 2023 and remainder 1, February.
           qint64 months = qint64(y) * 12 + (m - 1) + c.Int(1);
           y = int(months / 12);
           m = int(months % 12) + 1;
           // The day is cut to the length of the new month, so January 31 plus one month is
           // February 28 or 29. Going back a month then does not restore the 31st.
           d = std::min(d, QDate(y, m, 1).daysInMonth());
           // EncodeDate gives the day alone, so the time of day is added back. The fraction is
           // attached with the sign of the starting value, because in negative date-times it
           // points away from zero.
           const double frac = t - std::trunc(t);
           c.Result(EncodeDate(y, m, d) + (t < 0 ? -std::fabs(frac) : std::fabs(frac)));
       });
    fn("function DaysBetween(const ANow, AThen: TDateTime): Integer", [](TScriptCall& c) {
        // Counts full days without regard to order: a gap of 1.75 gives 1. The small addition,
        // less than a tenth of a millisecond, keeps a gap that floating point left at 2.9999999999
        // from counting as 2.
        c.Result(qint64(std::trunc(std::fabs(c.Float(0) - c.Float(1)) + 1e-9)));
    });
    // Makes the handlers for YearOf to SecondOf. which is a place in the array below, so the order
    // there and the numbers passed in have to match.
    auto part = [](int which) {
        return [which](TScriptCall& c) {
            int y, m, d, h, n, s, ms;
            DecodeDate(c.Float(0), y, m, d);
            DecodeTime(c.Float(0), h, n, s, ms);
            const int v[] = {y, m, d, h, n, s};
            c.Result(qint64(v[which]));
        };
    };
    fn("function YearOf(const AValue: TDateTime): Word", part(0));
    fn("function MonthOf(const AValue: TDateTime): Word", part(1));
    fn("function DayOf(const AValue: TDateTime): Word", part(2));
    fn("function HourOf(const AValue: TDateTime): Word", part(3));
    fn("function MinuteOf(const AValue: TDateTime): Word", part(4));
    fn("function SecondOf(const AValue: TDateTime): Word", part(5));
    // Day 25569 is where Unix time 0 falls, and a day has 86400 seconds: 25570.5 gives 1.5 * 86400
    // = 129600. Seconds are rarely exact as fractions of a day, so the product is rounded; cutting
    // it could lose a second. No time zone is applied.
    fn("function DateTimeToUnix(const AValue: TDateTime): Int64",
       [](TScriptCall& c) { c.Result(qint64(std::llround((c.Float(0) - 25569.0) * 86400.0))); });
    // The exact reverse of DateTimeToUnix, again without a time zone; negative values give dates
    // before day 25569.
    fn("function UnixToDateTime(const AValue: Int64): TDateTime",
       [](TScriptCall& c) { c.Result(double(c.Int(0)) / 86400.0 + 25569.0); });

    // Variants.
    fn("function VarToStr(const V: Variant): String",
       [](TScriptCall& c) { c.Result(c.Var(0).ToString()); });
    fn("function VarIsNull(const V: Variant): Boolean",
       [](TScriptCall& c) { c.Result(c.Var(0).IsNull()); });
    // Empty and Null are two different states: a variable that was never assigned, and a value
    // that is known to be missing. Unassigned and Null below create them.
    fn("function VarIsEmpty(const V: Variant): Boolean",
       [](TScriptCall& c) { c.Result(c.Var(0).IsEmpty()); });
    fn("function VarIsStr(const V: Variant): Boolean",
       [](TScriptCall& c) { c.Result(c.Var(0).IsString()); });
    fn("function Null: Variant", [](TScriptCall& c) { c.Result(Variant::Null()); });
    fn("function Unassigned: Variant", [](TScriptCall& c) { c.Result(Variant()); });
    fn("function VarType(const V: Variant): Integer", [](TScriptCall& c) {
        // The class library's varXxx codes.
        static const int codes[] = {0, 1, 11, 3, 20, 5, 6, 7, 0x102, 0x200C};
        c.Result(qint64(codes[int(c.Var(0).Type())]));
    });

    // Files and the system.
    fn("function ExtractFileName(const FileName: String): String", [](TScriptCall& c) {
        const QString s = c.Str(0);
        // Both slash styles count, whichever comes last. With neither, k is -1 and the whole
        // string is the name.
        const qsizetype k =
            std::max(s.lastIndexOf(QLatin1Char('/')), s.lastIndexOf(QLatin1Char('\\')));
        c.Result(s.mid(k + 1));
    });
    fn("function ExtractFilePath(const FileName: String): String", [](TScriptCall& c) {
        const QString s = c.Str(0);
        const qsizetype k =
            std::max(s.lastIndexOf(QLatin1Char('/')), s.lastIndexOf(QLatin1Char('\\')));
        // The separator stays at the end of the path, so path and file name joined give the
        // original string. Without a separator the path is empty.
        c.Result(s.left(k + 1));
    });
    fn("function ExtractFileExt(const FileName: String): String", [](TScriptCall& c) {
        const QString s = c.Str(0);
        const qsizetype sep =
            std::max(s.lastIndexOf(QLatin1Char('/')), s.lastIndexOf(QLatin1Char('\\')));
        const qsizetype dot = s.lastIndexOf(QLatin1Char('.'));
        // The dot counts only after the last separator, so 'a.b/file' has no extension. The result
        // includes the dot, and a name like '.profile' is extension throughout.
        c.Result(dot > sep ? s.mid(dot) : QString());
    });
    fn("function ChangeFileExt(const FileName, Extension: String): String", [](TScriptCall& c) {
        const QString s = c.Str(0);
        const qsizetype sep =
            std::max(s.lastIndexOf(QLatin1Char('/')), s.lastIndexOf(QLatin1Char('\\')));
        const qsizetype dot = s.lastIndexOf(QLatin1Char('.'));
        // Extension has to bring its own dot: 'a/b.txt' with '.bak' gives 'a/b.bak', and an empty
        // one removes the old extension. A name without an extension gets it appended.
        c.Result((dot > sep ? s.left(dot) : s) + c.Str(1));
    });
    fn("function IncludeTrailingPathDelimiter(const S: String): String", [](TScriptCall& c) {
        const QString s = c.Str(0);
        // Either slash counts as already present, and a missing one is added as '/'.
        c.Result(s.endsWith(QLatin1Char('/')) || s.endsWith(QLatin1Char('\\'))
                     ? s
                     : s + QLatin1Char('/'));
    });
    fn("function ExcludeTrailingPathDelimiter(const S: String): String", [](TScriptCall& c) {
        QString s = c.Str(0);
        // The length test keeps the root '/' from turning into an empty string. Just one separator
        // is removed.
        if (s.size() > 1 && (s.endsWith(QLatin1Char('/')) || s.endsWith(QLatin1Char('\\'))))
            s.chop(1);
        c.Result(s);
    });
    // True for files and not for directories, which have their own routine below; a link is judged
    // by its target.
    fn("function FileExists(const FileName: String): Boolean",
       [](TScriptCall& c) { c.Result(QFileInfo(c.Str(0)).isFile()); });
    fn("function DirectoryExists(const Directory: String): Boolean",
       [](TScriptCall& c) { c.Result(QFileInfo(c.Str(0)).isDir()); });
    // A variable that is not set gives an empty string, the same as one set to nothing.
    fn("function GetEnvironmentVariable(const Name: String): String",
       [](TScriptCall& c) { c.Result(qEnvironmentVariable(c.Str(0).toLocal8Bit().constData())); });
    fn("procedure Sleep(Milliseconds: Cardinal)", [](TScriptCall& c) {
        // Waits in slices so that a stop request ends a long sleep.
        qint64 left = std::clamp<qint64>(c.Int(0), 0, 24LL * 3600 * 1000);
        // Checked before the loop as well, so that a script which calls Sleep(0) over and over can
        // still be stopped. The slices of 10 ms bound how long a request has to wait.
        c.Engine().CheckStop();
        while (left > 0) {
            const qint64 slice = std::min<qint64>(left, 10);
            QThread::msleep(ulong(slice));
            left -= slice;
            c.Engine().CheckStop();
        }
    });
    fn("function GetTickCount: Cardinal", [](TScriptCall& c) {
        // The monotonic clock does not jump when the system time is changed, so differences
        // between two calls are usable as durations.
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Cut to 32 bits, so the count starts again at 0 after 2^32 ms, about 49.7 days.
        c.Result(qint64(quint32(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000)));
    });
    fn("procedure Abort", [](TScriptCall&) { Abort(); });
    // Accepted without a sound, so scripts that call it still run.
    fn("procedure Beep", [](TScriptCall&) {});
    fn("procedure ShowMessage(const Msg: String)", [](TScriptCall& c) {
        // The text is fetched on the script's thread, so the code that runs in the main thread
        // touches no call data.
        const QString msg = c.Str(0);
        RunInMainThread([&] { Interaction().ShowMessage(TDialogKind::Info, AppCaption(), msg); });
    });
    fn("function InputBox(const ACaption, APrompt, ADefault: String): String", [](TScriptCall& c) {
        QString value = c.Str(2);
        const QString caption = c.Str(0), prompt = c.Str(1);
        bool ok = false;
        // The lambda works on local variables by reference and ok is read right after, so this
        // depends on RunInMainThread returning only when the lambda has finished.
        RunInMainThread([&] { ok = Interaction().InputQuery(caption, prompt, value); });
        // A cancelled dialog returns the default from the arguments, not value, which the dialog
        // may have changed.
        c.Result(ok ? value : c.Str(2));
    });
    fn("function InputQuery(const ACaption, APrompt: String; var Value: String): Boolean",
       [](TScriptCall& c) {
           QString value = c.Str(2);
           const QString caption = c.Str(0), prompt = c.Str(1);
           bool ok = false;
           RunInMainThread([&] { ok = Interaction().InputQuery(caption, prompt, value); });
           // The script's variable is written only if the user confirmed; after a cancel it keeps
           // its old text and the result is False.
           if (ok)
               c.Arg(2).s = value;
           c.Result(ok);
       });
}
