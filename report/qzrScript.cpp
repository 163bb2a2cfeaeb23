/*
 * Declares the report's classes to the script engine, runs a report's script and lets a debugger
 * watch it. One set of declaring functions feeds a declarer that either registers classes, members
 * and functions with an engine or builds an editor's completion lists from the same texts. A run
 * declares types and variable names, compiles, binds the names to live objects, attaches the
 * debugger in debug mode and executes; report events then call script procedures on that same
 * engine. The debugger keeps the breakpoints itself, so they outlast one engine, and a mutex
 * guards its borrowed engine pointer.
 */
#include "qzrScript.h"

#include "RirarProgress.h"
#include "core/qzFormat.h"
#include "core/qzInteraction.h"
#include "core/qzUtils.h"
#include "qzPrinter.h"
#include "qzrBands.h"
#include "qzrGraph.h"
#include "qzrMemo.h"
#include "qzrRich.h"
#include "qzrText.h"
#include "stream/qzClassRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaMethod>
#include <QMetaObject>
#include <QPainter>

#include <algorithm>

namespace {

// The printer's canvas as scripts see it: a few drawing calls on the current page.
class TScriptCanvas : public QObject {
    Q_OBJECT
public:
    // Borrows the printer and sets no parent; the Canvas getter parents the new object to the
    // printer, which then deletes it.
    explicit TScriptCanvas(TqzPrinter* printer) : m_printer(printer) {}
    // Asks the printer for its painter on each call instead of keeping it, since there is none
    // while no page is open. A script that draws too early gets an exception rather than a null
    // dereference.
    QPainter& Painter() const {
        QPainter* p = m_printer->Canvas();
        if (!p)
            throw Exception(QStringLiteral("The printer has no page to draw on"));
        return *p;
    }

private:
    TqzPrinter* m_printer;
};

// Declares to the engine, or (with lists) fills the completion lists instead: both come from
// one description of the classes, so an editor offers exactly what the compiler accepts.
class TDeclarer {
public:
    // The lists pointer decides the mode. When it is set the engine is never touched and may be
    // null; when it is null the engine must be valid.
    TDeclarer(TScriptEngine* engine, TCompletionLists* lists) : m_engine(engine), m_lists(lists) {}

    // Opens a class: the Method and Property calls that follow add to it until the next Class
    // call, so a class and its members must stay together. Returns null when filling lists.
    TScriptClass* Class(const QString& name, const QString& ancestor,
                        const QMetaObject* meta = nullptr) {
        // Keys are upper-cased so that TQZRBAND and TqzrBand would be one entry. The ancestor's
        // items are copied at this moment, so an ancestor must be declared, with all its members,
        // before its descendants; otherwise they miss what it gains later.
        if (m_lists) {
            TCompletionObject object;
            object.InheritsFrom = ancestor.toUpper();
            // The ancestor's list already holds its own ancestors' items, nearest first.
            if (m_lists->contains(object.InheritsFrom))
                object.Items = m_lists->value(object.InheritsFrom).Items;
            m_current = name.toUpper();
            m_lists->insert(m_current, object);
            return nullptr;
        }
        // Without an explicit meta-object the class registry is asked by name. A kind that is not
        // registered goes on with a null meta-object, so its name and members are still declared.
        if (!meta)
            if (const TRegisteredClass* registered = FindClass(name))
                meta = registered->Meta;
        // The engine's class is kept for the member calls that follow.
        m_class = m_engine->AddClass(name, ancestor, meta);
        return m_class;
    }

    // Takes one Pascal heading, with or without the closing semicolon. For the lists the leading
    // keyword moves to the end: "function Eof: Boolean" becomes "Eof: Boolean|function".
    void Method(const QString& text, TNativeFn fn = {}) {
        if (m_lists) {
            QString item = text;
            for (const char* kind : {"function ", "procedure "})
                if (item.startsWith(QLatin1String(kind), Qt::CaseInsensitive))
                    item = item.mid(int(qstrlen(kind))).left(1000) + QLatin1Char('|') +
                           QString::fromLatin1(kind).trimmed();
            (*m_lists)[m_current].Items.prepend(item);
            return;
        }
        // The semicolon is optional in the texts here, so it is cut off and the engine gets one
        // form.
        QString declaration = text;
        if (declaration.endsWith(QLatin1Char(';')))
            declaration.chop(1);
        m_class->AddMethod(declaration, std::move(fn));
    }

    // "Name: TYPE" with optional " read" / " write".
    void Property(const QString& text, TNativeFn getter = {}, TNativeFn setter = {}) {
        // The access words serve the engine only, so the lists drop them: "Canvas: TCANVAS read"
        // becomes "Canvas: TCANVAS|property". Prepending puts a class's own members before the
        // inherited ones, the last declared first.
        if (m_lists) {
            QString decl = text;
            decl.remove(QStringLiteral(" read")).remove(QStringLiteral(" write"));
            const qsizetype colon = decl.indexOf(QLatin1Char(':'));
            (*m_lists)[m_current].Items.prepend(decl.left(colon).trimmed() + QStringLiteral(": ") +
                                                decl.mid(colon + 1).trimmed() +
                                                QStringLiteral("|property"));
            return;
        }
        // Here the access words stay in the text. Entries declared without functions pass empty
        // ones, which leaves the access to the engine and the class's meta-object.
        m_class->AddProperty(QStringLiteral("property ") + text, std::move(getter),
                             std::move(setter));
    }

    // Global functions belong to no class, and the completion lists are kept per class, so they go
    // to the engine alone.
    void Function(const QString& text, TNativeFn fn) {
        if (m_lists)
            return;
        QString declaration = text;
        if (declaration.endsWith(QLatin1Char(';')))
            declaration.chop(1);
        m_engine->AddFunction(declaration, std::move(fn));
    }

    // Type texts matter to the compiler only; the lists hold no entry for them.
    void Type(const QString& text) {
        if (!m_lists)
            m_engine->AddType(text);
    }

private:
    TScriptEngine* m_engine;
    TCompletionLists* m_lists;
    // Set only when declaring to an engine; m_current plays the same part, as an upper-case key,
    // when filling lists.
    TScriptClass* m_class = nullptr;
    QString m_current;
};

// Gives the call's object as T, or throws. The cast yields null both for no object and for one of
// another class, so the callers may use the result without a check.
template <class T> T* Self(const TScriptCall& c) {
    T* self = qobject_cast<T*>(c.Self());
    if (!self)
        throw Exception(QStringLiteral("Invalid object"));
    return self;
}

// Replaces only the first "[key]", matching case, and returns s unchanged when there is none: key
// "a" with value "1" turns "[a]-[a]" into "1-[a]". The value goes in as it is, so brackets in it
// will be found by a later NextKey.
QString ReplaceKey(const QString& s, const QString& key, const QString& value) {
    QString result = s;
    const QString token = QLatin1Char('[') + key + QLatin1Char(']');
    const qsizetype at = result.indexOf(token);
    if (at >= 0)
        result.replace(at, token.size(), value);
    return result;
}

// Returns the text between the first "[" and the first "]": in "x[ab]y" they stand at 1 and 4,
// which gives "ab". The result is empty when either is absent or when a "]" comes first, as in
// "]a[b]", even though a key follows. "[]" also gives an empty result.
QString NextKey(const QString& s) {
    const qsizetype open = s.indexOf(QLatin1Char('['));
    const qsizetype close = s.indexOf(QLatin1Char(']'));
    if (open < 0 || close < 0 || open > close)
        return QString();
    return s.mid(open + 1, close - open - 1);
}

// Must run before the other two declaring functions, which derive classes from TControl and
// TGraphicsObject and use TBrush, TPen and TAlignment as member types.
void DeclareGraphics(TDeclarer& d) {
    // What the class library's controls and graphics are to report scripts: enough to type
    // the report's members; their properties are reached through the objects' own.
    d.Class(QStringLiteral("TControl"), QStringLiteral("TComponent"));
    d.Class(QStringLiteral("TForm"), QStringLiteral("TControl"));
    d.Class(QStringLiteral("TGraphicsObject"), QStringLiteral("TPersistent"));
    d.Class(QStringLiteral("TFont"), QStringLiteral("TGraphicsObject"));
    // A printable's pen and brush are these to scripts; their Color, Style and Width are the
    // objects' own properties.
    d.Class(QStringLiteral("TPen"), QStringLiteral("TGraphicsObject"), &TqzrPen::staticMetaObject);
    // The real pen and brush classes supply the meta-objects, while the scripts know them under
    // the shorter names.
    d.Class(QStringLiteral("TBrush"), QStringLiteral("TGraphicsObject"),
            &TqzrBrush::staticMetaObject);
    d.Type(QStringLiteral("TAlignment = (taLeftJustify, taRightJustify, taCenter)"));
    d.Type(QStringLiteral("TFontStyles = set of (fsBold, fsItalic, fsUnderline, fsStrikeOut)"));
    d.Class(QStringLiteral("TCanvas"), QStringLiteral("TPersistent"),
            &TScriptCanvas::staticMetaObject);
    // As usual with QPainter, Y is the baseline of the text and not its top edge.
    d.Method(QStringLiteral("procedure TextOut(X, Y: Integer; const Text: String)"),
             [](TScriptCall& c) {
                 Self<TScriptCanvas>(c)->Painter().drawText(int(c.Int(0)), int(c.Int(1)), c.Str(2));
             });
    // The pen position is kept as a dynamic property of the canvas object, so it lasts from one
    // call to the next. MoveTo only stores it and needs no open page.
    d.Method(QStringLiteral("procedure MoveTo(X, Y: Integer)"), [](TScriptCall& c) {
        Self<TScriptCanvas>(c)->setProperty("penPos", QPoint(int(c.Int(0)), int(c.Int(1))));
    });
    // Draws from the stored position and then moves it to the end point, so successive calls make
    // a connected line. Before any MoveTo the property is empty and converts to (0, 0). When there
    // is no page, Painter throws before the position changes.
    d.Method(QStringLiteral("procedure LineTo(X, Y: Integer)"), [](TScriptCall& c) {
        auto* canvas = Self<TScriptCanvas>(c);
        const QPoint to(int(c.Int(0)), int(c.Int(1)));
        canvas->Painter().drawLine(canvas->property("penPos").toPoint(), to);
        canvas->setProperty("penPos", to);
    });
}

// Each wrapper reads its arguments by position from 0, in the order of the Pascal heading. A
// change to a heading therefore needs the same change in the indexes of its lambda.
void DeclareCommon(TDeclarer& d) {
    d.Function(
        QStringLiteral("function FormatFloat(const Format: String; Value: Extended): String;"),
        [](TScriptCall& c) { c.Result(FormatFloat(c.Str(0), c.Float(1))); });
    d.Function(QStringLiteral("function StrToTime(const s: String): TDateTime;"),
               [](TScriptCall& c) { c.Result(double(StrToTime(c.Str(0)))); });
    d.Function(QStringLiteral("function StrToNum(s: String): Extended;"),
               [](TScriptCall& c) { c.Result(TolerantStrToFloat(c.Str(0))); });
    d.Function(QStringLiteral("procedure AbortMsg(const s: String);"),
               [](TScriptCall& c) { ShowErrorAbort(c.Str(0)); });
    d.Function(QStringLiteral("procedure ErrorMsg(const s: String);"),
               [](TScriptCall& c) { ShowError(c.Str(0)); });
    d.Function(QStringLiteral("procedure InfoMsg(const s: String);"),
               [](TScriptCall& c) { ShowInfo(c.Str(0)); });
    d.Function(QStringLiteral("procedure WarningMsg(const s: String);"),
               [](TScriptCall& c) { ShowWarning(c.Str(0)); });
    d.Function(QStringLiteral("function OkCancelMsg(const s: String): Boolean;"),
               [](TScriptCall& c) { c.Result(AskOkCancel(c.Str(0))); });
    d.Function(QStringLiteral("function YesNoMsg(const s: String): Boolean;"),
               [](TScriptCall& c) { c.Result(AskYesNo(c.Str(0))); });
    d.Function(QStringLiteral("function YesNoCancelMsg(const s: String): Integer;"),
               [](TScriptCall& c) { c.Result(AskYesNoCancel(c.Str(0))); });
    d.Function(QStringLiteral("function AppPath: String;"), [](TScriptCall& c) {
        // applicationDirPath needs an application object; without one the current directory is
        // used instead. The slash is added so that a script can append a file name directly.
        const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                         : QDir::currentPath();
        c.Result(dir + QLatin1Char('/'));
    });
    d.Function(QStringLiteral("function ExtractFilePath(const FileName: String): String;"),
               [](TScriptCall& c) {
                   // Either kind of slash separates, and the later one wins. For "a/b/c.txt" the
                   // last slash is at 3, so the first 4 characters, "a/b/", are returned. With no
                   // slash both searches give -1 and the path is empty.
                   const QString s = c.Str(0);
                   c.Result(s.left(qMax(s.lastIndexOf('/'), s.lastIndexOf('\\')) + 1));
               });
    d.Function(QStringLiteral("function ExtractFileName(const FileName: String): String;"),
               [](TScriptCall& c) {
                   // The counterpart of ExtractFilePath: it takes the rest from the same position,
                   // so the two results joined give the input again. With no slash the whole text
                   // is the name.
                   const QString s = c.Str(0);
                   c.Result(s.mid(qMax(s.lastIndexOf('/'), s.lastIndexOf('\\')) + 1));
               });
    d.Function(QStringLiteral(
                   "function ReplaceString(const OriginalText, OldText, NewText: String): String;"),
               [](TScriptCall& c) {
                   QString s = c.Str(0);
                   // An empty OldText leaves the text as it is; QString::replace would otherwise
                   // insert the new text at every position.
                   if (!c.Str(1).isEmpty())
                       s.replace(c.Str(1), c.Str(2), Qt::CaseSensitive);
                   c.Result(s);
               });
    d.Function(QStringLiteral("function NextKey(const s: String): String;"),
               [](TScriptCall& c) { c.Result(NextKey(c.Str(0))); });
    d.Function(QStringLiteral("function ReplaceKey(const s, key, value: String): String;"),
               [](TScriptCall& c) { c.Result(ReplaceKey(c.Str(0), c.Str(1), c.Str(2))); });
    // Texts are Unicode already; the bytes of an 8-bit text are read as UTF-8.
    d.Function(QStringLiteral("function UTF8Decode(const S: String): WideString;"),
               [](TScriptCall& c) { c.Result(QString::fromUtf8(c.Str(0).toLatin1())); });

    d.Class(QStringLiteral("TRirarDialog"), QStringLiteral("TForm"),
            &TRirarProgress::staticMetaObject);
    // TRirarProgress takes an index for its label, maximum and progress. The script's properties
    // have none and always work on index 0.
    d.Property(
        QStringLiteral("LabelCaption: STRING"),
        [](TScriptCall& c) { c.Result(Self<TRirarProgress>(c)->LabelCaption(0)); },
        [](TScriptCall& c) { Self<TRirarProgress>(c)->SetLabelCaption(0, c.Str(0)); });
    d.Property(
        QStringLiteral("Max: LONGINT"),
        [](TScriptCall& c) { c.Result(Self<TRirarProgress>(c)->Max(0)); },
        [](TScriptCall& c) { Self<TRirarProgress>(c)->SetMax(0, int(c.Int(0))); });
    d.Property(
        QStringLiteral("Progress: LONGINT"),
        [](TScriptCall& c) { c.Result(Self<TRirarProgress>(c)->Progress(0)); },
        [](TScriptCall& c) { Self<TRirarProgress>(c)->SetProgress(0, int(c.Int(0))); });
    d.Property(
        QStringLiteral("Cancel: BOOLEAN"),
        [](TScriptCall& c) { c.Result(Self<TRirarProgress>(c)->Cancel()); },
        [](TScriptCall& c) { Self<TRirarProgress>(c)->SetCancel(c.Bool(0)); });
    d.Function(QStringLiteral("function CreateRirarDialog: TRirarDialog;"), [](TScriptCall& c) {
        TRirarProgress* progress = CreateRirarProgress();
        // The run's objects go with the run.
        c.Engine().TrackObject(progress);
        // Handed over as a plain QObject; Self casts it back to TRirarProgress when the script
        // uses a property.
        c.Result(static_cast<QObject*>(progress));
    });

    d.Class(QStringLiteral("TqzPrinter"), QStringLiteral("TComponent"),
            &TqzPrinter::staticMetaObject);
    d.Method(QStringLiteral("procedure NewPage"),
             [](TScriptCall& c) { Self<TqzPrinter>(c)->NewPage(); });
    d.Method(QStringLiteral("function MMToPixH(Value: Integer): Integer"),
             [](TScriptCall& c) { c.Result(Self<TqzPrinter>(c)->MMToPixH(double(c.Int(0)))); });
    d.Method(QStringLiteral("function MMToPixV(Value: Integer): Integer"),
             [](TScriptCall& c) { c.Result(Self<TqzPrinter>(c)->MMToPixV(double(c.Int(0)))); });
    // Creates the script canvas on first use and afterwards finds it among the printer's direct
    // children. Scripts thus keep getting the same object, which is what makes the pen position
    // last between two uses of Canvas.
    d.Property(QStringLiteral("Canvas: TCANVAS read"), [](TScriptCall& c) {
        auto* printer = Self<TqzPrinter>(c);
        auto* canvas = printer->findChild<TScriptCanvas*>(QString(), Qt::FindDirectChildrenOnly);
        if (!canvas) {
            canvas = new TScriptCanvas(printer);
            canvas->setParent(printer);
        }
        c.Result(static_cast<QObject*>(canvas));
    });
    d.Property(
        QStringLiteral("CanvasIndex: INTEGER"),
        [](TScriptCall& c) { c.Result(Self<TqzPrinter>(c)->CanvasIndex()); },
        [](TScriptCall& c) { Self<TqzPrinter>(c)->SetCanvasIndex(int(c.Int(0))); });
    // This and the next two properties are plain data members of the printer, so the lambdas read
    // and assign them directly.
    d.Property(
        QStringLiteral("FontEscapement: INTEGER"),
        [](TScriptCall& c) { c.Result(Self<TqzPrinter>(c)->FontEscapement); },
        [](TScriptCall& c) { Self<TqzPrinter>(c)->FontEscapement = int(c.Int(0)); });
    d.Property(
        QStringLiteral("FontWidth: INTEGER"),
        [](TScriptCall& c) { c.Result(Self<TqzPrinter>(c)->FontWidth); },
        [](TScriptCall& c) { Self<TqzPrinter>(c)->FontWidth = int(c.Int(0)); });
    d.Property(
        QStringLiteral("SwapPages: INTEGER"),
        [](TScriptCall& c) { c.Result(Self<TqzPrinter>(c)->SwapPages); },
        [](TScriptCall& c) { Self<TqzPrinter>(c)->SwapPages = int(c.Int(0)); });

    // Pascal numbers the names of an enumeration from 0, here ostRectangle 0 to ostRoundRect 4, so
    // changing their order changes the values that scripts work with.
    d.Type(QStringLiteral(
        "TShapeType = (ostRectangle, ostHorizLine, ostVertLine, ostEllipse, ostRoundRect)"));
    d.Type(QStringLiteral("TSysData = (sdDate, sdTime, sdPageNumber)"));

    d.Class(QStringLiteral("TqzrPrintable"), QStringLiteral("TControl"),
            &TqzrPrintable::staticMetaObject);
    // Declared without functions, as the class's own meta-object is passed with it. The kinds
    // derived from TqzrPrintable inherit these entries and need not repeat them.
    for (const char* p : {"MMLeft: Integer", "MMTop: Integer", "MMWidth: Integer",
                          "MMHeight: Integer", "Enabled: Boolean"})
        d.Property(QString::fromLatin1(p));

    d.Class(QStringLiteral("TqzrVariable"), QStringLiteral("TControl"),
            &TqzrVariable::staticMetaObject);
    d.Property(
        QStringLiteral("Value: Variant"),
        [](TScriptCall& c) { c.Result(Self<TqzrVariable>(c)->Value()); },
        [](TScriptCall& c) { Self<TqzrVariable>(c)->SetValue(c.Var(0)); });
    d.Property(QStringLiteral("TAG: Integer"));

    d.Class(QStringLiteral("TqzrDataset"), QStringLiteral("TComponent"),
            &TqzrDataset::staticMetaObject);
    using TAct = void (TqzrDataset::*)();
    // The dataset calls that take no arguments and return nothing share one signature, so a table
    // of names and member pointers replaces a lambda for each. A call with arguments or a result
    // does not fit here and is declared on its own below.
    const std::pair<const char*, TAct> actions[] = {
        {"First", &TqzrDataset::First},   {"Last", &TqzrDataset::Last},
        {"Next", &TqzrDataset::Next},     {"Prior", &TqzrDataset::Prior},
        {"Insert", &TqzrDataset::Insert}, {"Edit", &TqzrDataset::Edit},
        {"Delete", &TqzrDataset::Delete}, {"Post", &TqzrDataset::Post},
        {"Cancel", &TqzrDataset::Cancel}};
    // The member pointer is copied into the lambda, because the table is gone by the time a script
    // makes the call.
    for (const auto& [name, act] : actions)
        d.Method(QStringLiteral("procedure ") + QLatin1String(name),
                 [act = act](TScriptCall& c) { (Self<TqzrDataset>(c)->*act)(); });
    d.Method(QStringLiteral("procedure SetValue(const FieldName: String; Value: Variant);"),
             [](TScriptCall& c) { Self<TqzrDataset>(c)->SetValue(c.Str(0), c.Var(1)); });
    d.Method(QStringLiteral("procedure SetFilter(const s: String);"),
             [](TScriptCall& c) { Self<TqzrDataset>(c)->SetFilter(c.Str(0)); });
    d.Method(QStringLiteral("procedure Sort(const KeyFields: String);"),
             [](TScriptCall& c) { Self<TqzrDataset>(c)->Sort(c.Str(0)); });
    d.Method(QStringLiteral("function Eof: Boolean"),
             [](TScriptCall& c) { c.Result(Self<TqzrDataset>(c)->Eof()); });
    d.Method(QStringLiteral("function Bof: Boolean"),
             [](TScriptCall& c) { c.Result(Self<TqzrDataset>(c)->Bof()); });
    d.Method(QStringLiteral("function NullValue(const Name: String): Boolean"),
             [](TScriptCall& c) { c.Result(Self<TqzrDataset>(c)->NullValue(c.Str(0))); });
    d.Method(QStringLiteral("function Value(const Name: String): Variant"),
             [](TScriptCall& c) { c.Result(Self<TqzrDataset>(c)->Value(c.Str(0))); });
    d.Method(
        QStringLiteral("function DisplayText(const Name, Mask: String): String"),
        [](TScriptCall& c) { c.Result(Self<TqzrDataset>(c)->DisplayText(c.Str(0), c.Str(1))); });
    // The key values arrive as an open array and are passed on as a list, so one call can match
    // several key fields.
    d.Method(QStringLiteral(
                 "function Locate(const KeyFields: String; KeyValues: array of Variant): Boolean;"),
             [](TScriptCall& c) { c.Result(Self<TqzrDataset>(c)->Locate(c.Str(0), c.Array(1))); });

    d.Class(QStringLiteral("TqzrMemDataset"), QStringLiteral("TqzrDataset"),
            &TqzrMemDataset::staticMetaObject);

    d.Class(QStringLiteral("TqzrFont"), QStringLiteral("TGraphicsObject"),
            &TqzrFont::staticMetaObject);
    d.Property(QStringLiteral("Size: Integer"));
    d.Property(QStringLiteral("Name: string"));

    d.Class(QStringLiteral("TqzrPage"), QStringLiteral("TControl"), &TqzrPage::staticMetaObject);
    d.Method(QStringLiteral("procedure NewPage"),
             [](TScriptCall& c) { Self<TqzrPage>(c)->NewPage(); });
    // Declared as a procedure: the engine wants a result type for a function.
    d.Method(QStringLiteral("procedure CalcSidePageAndMMLeft(var MMLeft, Sidepage: Integer)"),
             [](TScriptCall& c) {
                 // Splits a position on a wide layout into a sheet and a place on that sheet. With
                 // a paper width of 210, MMLeft 450 comes back as 30 and Sidepage as 2; sheets
                 // count from 0. The lower limit of 1 keeps a zero width from dividing by zero,
                 // and the position is read before its argument is overwritten.
                 TqzrPage* page = Self<TqzrPage>(c);
                 const int width = qMax(1, page->Printer().PageSettings()->PaperWidth());
                 const int left = int(c.Int(0));
                 c.SetArg(0, Variant(left % width));
                 c.SetArg(1, Variant(left / width));
             });
    // Gives a null object when the page belongs to no report.
    d.Method(QStringLiteral("function Sender: TObject"), [](TScriptCall& c) {
        TqzrReport* report = Self<TqzrPage>(c)->Report();
        c.Result(report ? report->ScriptSender() : nullptr);
    });
    d.Method(QStringLiteral("function CalculateExpression(const expression: String): Variant"),
             [](TScriptCall& c) { c.Result(Self<TqzrPage>(c)->CalculateExpression(c.Str(0))); });
    d.Method(QStringLiteral("function PageNumber: Integer"),
             [](TScriptCall& c) { c.Result(Self<TqzrPage>(c)->PageNumber()); });
    d.Property(
        QStringLiteral("YPos: Integer"),
        [](TScriptCall& c) { c.Result(Self<TqzrPage>(c)->YPos()); },
        [](TScriptCall& c) { Self<TqzrPage>(c)->SetYPos(int(c.Int(0))); });
    d.Property(QStringLiteral("ToNewPage: Boolean read"),
               [](TScriptCall& c) { c.Result(Self<TqzrPage>(c)->ToNewPage()); });
    d.Property(QStringLiteral("background: String"));
}

// One entry per report class; kinds that are not built into this program are still known to
// scripts by name, so a template's script compiles wherever it runs.
void DeclareReportClasses(TDeclarer& d) {
    // Scripts know TqzrCustomBand as TQZRBAND. ScriptClassFor relies on this name when it places
    // band classes the table does not list.
    d.Class(QStringLiteral("TQZRBAND"), QStringLiteral("TControl"),
            &TqzrCustomBand::staticMetaObject);
    d.Property(QStringLiteral("MMHeight: Integer"));
    d.Property(
        QStringLiteral("MMAdvanceHeight: Integer"),
        [](TScriptCall& c) { c.Result(Self<TqzrCustomBand>(c)->MMAdvanceHeight()); },
        [](TScriptCall& c) { Self<TqzrCustomBand>(c)->SetMMAdvanceHeight(int(c.Int(0))); });
    d.Property(QStringLiteral("FirstLabel: Integer"));
    d.Property(QStringLiteral("Enabled: Boolean"));
    d.Property(QStringLiteral("DetailNum: Integer read"),
               [](TScriptCall& c) { c.Result(Self<TqzrCustomBand>(c)->DetailNum()); });

    // One row for each kind: its script name, its script ancestor and the properties that need no
    // functions.
    struct TKind {
        const char* name;
        const char* ancestor;
        std::initializer_list<const char*> properties;
    };
    // Order matters: a row must come after its ancestor's row, as TqzrLabel comes before
    // TqzrExprLabel and TqzrMemo before TqzrDBMemo. A new kind without calls of its own needs only
    // a row here.
    const TKind kinds[] = {
        {"TqzrFrame", "TqzrPrintable", {}},
        {"TqzrLabel",
         "TqzrPrintable",
         {"Caption: String", "Font: TqzrFont", "Color: TColor", "Brush: TBrush", "Pen: TPen"}},
        {"TqzrExprLabel",
         "TqzrLabel",
         {"Caption: String", "Font: TqzrFont", "Expression: String", "ResetAfterPrint: Boolean"}},
        {"TQZRSYSLABEL", "TqzrLabel", {"MASK: String", "SYSDATA: TSYSDATA"}},
        {"TQZRVARLABEL", "TqzrLabel", {"Variable: String"}},
        {"TqzrMemo",
         "TqzrPrintable",
         {"Lines: TStrings", "Brush: TBrush", "Pen: TPen", "Alignment: TAlignment"}},
        {"TqzrRich", "TqzrPrintable", {"Lines: TStrings"}},
        {"TqzrShape", "TqzrPrintable", {"Shape: TShapeType", "Brush: TBrush", "Pen: TPen"}},
        {"TqzrPicture", "TqzrPrintable", {"FileName: String"}},
        {"TQZRDBTEXT", "TqzrLabel", {"Mask: String", "Dataset: String", "DataField: String"}},
        {"TqzrDBMemo", "TqzrMemo", {"Dataset: String", "DataField: String"}},
        {"TqzrDBRich", "TqzrRich", {"Dataset: String", "DataField: String"}},
        {"TqzrDBPicture", "TqzrPicture", {"Dataset: String", "DataField: String"}},
        {"TqzrBarcode", "TqzrPrintable", {"Code: String"}},
        {"TqzrGraph", "TqzrPrintable", {}},
        {"TqzrPdfEdit", "TqzrPrintable", {"Text: String"}},
    };
    for (const TKind& kind : kinds) {
        // No meta-object is given, so Class looks the kind up in the registry and accepts that it
        // may not be there.
        d.Class(QString::fromLatin1(kind.name), QString::fromLatin1(kind.ancestor));
        for (const char* p : kind.properties)
            d.Property(QString::fromLatin1(p));
        // The calls must be added in the same pass as the class, since Method adds to the class
        // opened last.
        const QString name = QString::fromLatin1(kind.name);
        // The kinds' calls, on the kinds' own members.
        if (name == QLatin1String("TqzrExprLabel")) {
            d.Method(QStringLiteral("function Value: Variant"),
                     [](TScriptCall& c) { c.Result(Self<TqzrExprLabel>(c)->Value()); });
        } else if (name == QLatin1String("TqzrMemo")) {
            d.Method(QStringLiteral("function MMLineHeight: Integer;"),
                     [](TScriptCall& c) { c.Result(Self<TqzrCustomMemo>(c)->MMLineHeight()); });
        } else if (name == QLatin1String("TqzrRich")) {
            // The cast goes to the custom base, from which both TqzrRich and TqzrDBRich derive, so
            // the inherited call works on either.
            d.Method(QStringLiteral("procedure LoadFromFile(const s: String)"),
                     [](TScriptCall& c) { Self<TqzrCustomRich>(c)->LoadFromFile(c.Str(0)); });
        } else if (name == QLatin1String("TqzrGraph")) {
            d.Method(QStringLiteral("procedure Add(Series: Integer; Value: Double; const ALabel: "
                                    "String; AColor: TColor)"),
                     [](TScriptCall& c) {
                         Self<TqzrGraph>(c)->Add(int(c.Int(0)), c.Float(1), c.Str(2),
                                                 int(c.Int(3)));
                     });
            // Arguments are counted without the object: Series 0, XValue 1, YValue 2, ALabel 3,
            // AColor 4. Add has a single value, so its label and colour sit one place earlier.
            d.Method(QStringLiteral("procedure AddXY(Series: Integer; XValue, YValue: Double; "
                                    "const ALabel: String; AColor: TColor)"),
                     [](TScriptCall& c) {
                         Self<TqzrGraph>(c)->AddXY(int(c.Int(0)), c.Float(1), c.Float(2), c.Str(3),
                                                   int(c.Int(4)));
                     });
        }
    }
}

} // namespace

// The order is part of the contract: each step uses classes and types that the steps before it
// declared.
void RegisterReportScriptTypes(TScriptEngine& engine) {
    TDeclarer d(&engine, nullptr);
    DeclareGraphics(d);
    DeclareCommon(d);
    DeclareReportClasses(d);
}

// Works without an engine, as every declarer call returns or skips before using it when lists are
// given. Names a host adds in OnCompImport go to a run's engine and do not appear here.
TCompletionLists ReportCompletionLists() {
    TCompletionLists lists;
    TDeclarer d(nullptr, &lists);
    DeclareGraphics(d);
    DeclareCommon(d);
    DeclareReportClasses(d);
    return lists;
}

// ---------------------------------------------------------------- the debugger

TqzrReportDebugger::~TqzrReportDebugger() {
    // The engine is borrowed and may live on, so its hooks are cleared to keep it from calling a
    // destroyed debugger.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_engine)
        m_engine->SetDebugHooks(nullptr);
}

// The set keeps the breakpoint for later engines, and an attached engine is told at once, so a
// change also works in the middle of a run. Setting the same line twice leaves one entry.
void TqzrReportDebugger::SetBreakpoint(int line, bool set) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (set)
        m_breakpoints.insert(line);
    else
        m_breakpoints.remove(line);
    if (m_engine)
        m_engine->SetBreakpoint(line, set);
}

bool TqzrReportDebugger::HasBreakpoint(int line) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_breakpoints.contains(line);
}

void TqzrReportDebugger::ClearBreakpoints() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_breakpoints.clear();
    if (m_engine)
        m_engine->ClearBreakpoints();
}

QList<int> TqzrReportDebugger::Breakpoints() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // The set has no order of its own, so a sorted copy is returned.
    QList<int> lines = m_breakpoints.values();
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool TqzrReportDebugger::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_engine && m_engine->IsRunning();
}

bool TqzrReportDebugger::IsPaused() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_engine && m_engine->IsPaused();
}

// Returns 0 when no engine is attached.
int TqzrReportDebugger::PausedLine() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_engine ? m_engine->PausedLine() : 0;
}

// Like the other commands, this does nothing without an attached engine. The lock is held through
// the engine's call so that Detach cannot clear the pointer, and the engine cannot be destroyed
// after it, meanwhile.
void TqzrReportDebugger::Resume() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_engine)
        m_engine->Resume();
}

void TqzrReportDebugger::StepOver() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_engine)
        m_engine->StepOver();
}

void TqzrReportDebugger::StepInto() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_engine)
        m_engine->StepInto();
}

void TqzrReportDebugger::Stop() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_engine)
        m_engine->Stop();
}

// With no engine attached the expression gets a fixed text as its answer instead of an error.
QString TqzrReportDebugger::Evaluate(const QString& expression) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_engine ? m_engine->Evaluate(expression) : QStringLiteral("Unknown Identifier");
}

// Called for a compiled engine just before it executes. The engine's own breakpoints are dropped
// and replaced by the kept ones, and the hooks go in last, so no event arrives before the
// breakpoints are complete.
void TqzrReportDebugger::Attach(TScriptEngine* engine) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_engine = engine;
    engine->ClearBreakpoints();
    for (int line : m_breakpoints)
        engine->SetBreakpoint(line);
    engine->SetDebugHooks(this);
}

// Ignores an engine that is not the attached one, so a script that ends late does not cut off
// another that has attached since. The breakpoints stay for the next Attach.
void TqzrReportDebugger::Detach(TScriptEngine* engine) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_engine != engine)
        return;
    engine->SetDebugHooks(nullptr);
    m_engine = nullptr;
}

// The events run on the script's thread while the engine waits; the lock is not held, so
// the report's handlers may give commands.
void TqzrReportDebugger::OnBreakpoint(int line) {
    // The report's handlers are optional; an event without one is passed over.
    if (m_report->OnBreakpoint)
        m_report->OnBreakpoint(m_report, line);
}

void TqzrReportDebugger::OnLineInfo(int line) {
    if (m_report->OnLineInfo)
        m_report->OnLineInfo(m_report, line);
}

void TqzrReportDebugger::OnIdle() {
    if (m_report->OnIdle)
        m_report->OnIdle(m_report);
}

// ---------------------------------------------------------------- the report's script

TqzrReportScript::TqzrReportScript(TqzrReport* report)
    : m_report(report), m_engine(std::make_unique<TScriptEngine>()) {}

// Runs before the members are destroyed, so the engine still exists while the debugger lets go of
// its plain pointer to it.
TqzrReportScript::~TqzrReportScript() {
    if (m_report->DebugMode())
        m_report->Debugger().Detach(m_engine.get());
}

namespace {

// The components a script sees by name, in the order the page form holds them.
QList<TComponent*> ScriptComponents(TqzrPage* page) {
    // Looks at the children of the page's parent. Components without a name are left out, since
    // the name becomes the script variable. The list is empty when there is no page or the page
    // has no parent. Declare and Bind both use it, so the names of the one match those of the
    // other.
    QList<TComponent*> result;
    if (!page)
        return result;
    QObject* form = page->parent();
    for (QObject* child : form ? form->children() : QObjectList{})
        if (auto* c = qobject_cast<TComponent*>(child); c && !c->Name().isEmpty())
            result.append(c);
    return result;
}

// A kind the declarations do not name gets a class of its own under the nearest one they do.
QString ScriptClassFor(TScriptEngine& engine, const QMetaObject* meta) {
    // Returns the script class for a component's type, adding it when needed. A type derived from
    // TqzrLabel that is not declared becomes a class under TqzrLabel and so keeps Caption and
    // Font. The next component of that type finds the class already there.
    const QString own = QString::fromLatin1(meta->className());
    if (engine.FindClass(own))
        return own;
    // Climbs to the nearest declared ancestor. It must also stop at TqzrCustomBand, which is
    // declared under another name and would be passed by, costing the band its own members. If
    // nothing is found, TComponent is the parent.
    const QMetaObject* m = meta->superClass();
    while (m && !engine.FindClass(QString::fromLatin1(m->className())) &&
           m != &TqzrCustomBand::staticMetaObject)
        m = m->superClass();
    QString parent = m ? QString::fromLatin1(m->className()) : QStringLiteral("TComponent");
    if (m == &TqzrCustomBand::staticMetaObject)
        parent = QStringLiteral("TQZRBAND");
    engine.AddClass(own, parent, meta);
    return own;
}

} // namespace

// Gives the compiler names and classes only; the objects follow in Bind. Every variable added here
// needs its counterpart there, under the same condition.
void TqzrReportScript::Declare() {
    RegisterReportScriptTypes(*m_engine);
    // The host's own declarations come after the report's, so they may build on its classes.
    if (m_report->OnCompImport)
        m_report->OnCompImport(m_report, *m_engine);
    TqzrPage* page = m_report->PageRuntime();
    for (TComponent* c : ScriptComponents(page))
        m_engine->AddVariable(c->Name(), ScriptClassFor(*m_engine, c->metaObject()));
    if (page)
        m_engine->AddVariable(QStringLiteral("PRINTER"), QStringLiteral("TQZPRINTER"));
    for (int i = 0; i < m_report->DatasetCount(); ++i)
        m_engine->AddVariable(m_report->Datasets(i)->Name(), QStringLiteral("TqzrDataset"));
    for (int i = 0; i < m_report->Variables()->Count(); ++i)
        m_engine->AddVariable(m_report->Variables()->Items(i)->Name(),
                              QStringLiteral("TqzrVariable"));
}

// Runs after a successful compile and sets the variables Declare added, walking the same
// components, datasets and report variables.
void TqzrReportScript::Bind() {
    TqzrPage* page = m_report->PageRuntime();
    for (TComponent* c : ScriptComponents(page))
        m_engine->SetVariable(c->Name(), c);
    if (page)
        m_engine->SetVariable(QStringLiteral("PRINTER"), &m_report->Printer());
    for (int i = 0; i < m_report->DatasetCount(); ++i)
        m_engine->SetVariable(m_report->Datasets(i)->Name(), m_report->Datasets(i));
    for (int i = 0; i < m_report->Variables()->Count(); ++i)
        m_engine->SetVariable(m_report->Variables()->Items(i)->Name(),
                              m_report->Variables()->Items(i));
}

// The position comes from the engine's last error, so this must be called before the engine runs
// anything else. A report without a ReportName appears under its component name. All texts go into
// one arg call, which fills the places in a single pass, so a "%1" inside the message stays as it
// is.
QString TqzrReportScript::ExecuteError(const Exception& e) const {
    return QStringLiteral("Execute failed\r\n%1: %2 at %3.%4 (line %5, column %6)")
        .arg(m_report->ReportName().isEmpty() ? m_report->Name() : m_report->ReportName(),
             e.Message(), QString::number(m_engine->ErrorProcNo()),
             QString::number(m_engine->ErrorPosition()), QString::number(m_engine->ErrorLine()),
             QString::number(m_engine->ErrorCol()));
}

// The steps depend on each other: names before compiling, objects after it, and the host's
// OnExecImport last, so it can replace what Bind has set. A failed compile throws EReportError
// with each engine message on a line of its own, before anything is bound or executed.
void TqzrReportScript::Run() {
    Declare();
    m_engine->SetScript(m_report->Code());
    if (!m_engine->Compile()) {
        const QString name =
            m_report->ReportName().isEmpty() ? m_report->Name() : m_report->ReportName();
        QStringList lines{QStringLiteral("Compiling failed")};
        for (const TScriptMessage& m : m_engine->Messages())
            lines << QStringLiteral("%1: %2").arg(name, m.ToString());
        throw EReportError(lines.join(QStringLiteral("\r\n")));
    }
    Bind();
    if (m_report->OnExecImport)
        m_report->OnExecImport(m_report, *m_engine);
    // Attached only once the script has compiled. It stays attached after Run, so that event
    // procedures can be debugged too; the destructor detaches it.
    if (m_report->DebugMode())
        m_report->Debugger().Attach(m_engine.get());
    // EAbort passes unchanged, so a deliberate abort does not turn into an "Execute failed"
    // message. Other exceptions become an EReportError that carries the place in the script.
    try {
        m_engine->Execute();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw EReportError(ExecuteError(e));
    }
}

// Calls a script procedure by name for a report event. It is called without arguments; the sender
// serves only to name the component when the procedure does not exist.
void TqzrReportScript::CallProcedure(const QString& name, QObject* sender) {
    // A stop that came between two events ends the run at the next one.
    if (m_stopped.load())
        Abort();
    // Checking first gives a message that names the calling component and the method, and it also
    // covers an engine that was never compiled. A sender that is not a TComponent leaves the name
    // blank.
    if (!m_engine->IsCompiled() || !m_engine->ProcedureExists(name)) {
        const auto* component = qobject_cast<TComponent*>(sender);
        throw EReportError(QStringLiteral("%1 calls method %2 which is not implemented.")
                               .arg(component ? component->Name() : QString(), name));
    }
    try {
        m_engine->CallProcedure(name);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw EReportError(ExecuteError(e));
    }
}

// The flag is set before the engine is told. The engine's stop ends what is running now, and the
// flag makes the next CallProcedure abort if nothing was running at that moment.
void TqzrReportScript::Stop() {
    m_stopped = true;
    m_engine->Stop();
}

#include "qzrScript.moc"
