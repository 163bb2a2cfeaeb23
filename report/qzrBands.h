#pragma once

// The page of a report and what it prints: the printable base every printed object derives
// from, the bands that repeat printables over datasets, and the page that walks its bands into
// the report's page printer. Positions are tenths of a millimetre; pixels appear only when
// drawing (the printer's MMToPix) or for a designer (the screen's).

#include "qzPrinter.h"
#include "qzReport.h"

#include <QFont>
#include <QList>

class TqzPrinter;
class TqzrCustomBand;
class TqzrPage;

// Screen pixels of a designer and tenths of a millimetre, rounding halves to even.
int MMToScreenPix(int value);
int ScreenPixToMM(int value);

// The font of printables and pages as templates store it: name and size.
class TqzrFont : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_CLASSINFO("default:Size", "10")
public:
    using QObject::QObject;
    QString Name() const { return m_name; }
    void SetName(const QString& value) { m_name = value; }
    int Size() const { return m_size; }
    void SetSize(int value) { m_size = value; }
    QFont ToQFont() const;

private:
    QString m_name = QStringLiteral("Arial");
    int m_size = 10;
};

// ---------------------------------------------------------------- the printable base

class TqzrPrintable : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int MMLeft READ MMLeft WRITE SetMMLeft)
    Q_PROPERTY(int MMTop READ MMTop WRITE SetMMTop)
    Q_PROPERTY(int MMWidth READ MMWidth WRITE SetMMWidth)
    Q_PROPERTY(int MMHeight READ MMHeight WRITE SetMMHeight)
    Q_PROPERTY(TqzrFont* Font READ Font)
    Q_PROPERTY(QString OnPrint READ OnPrint WRITE SetOnPrint)
    Q_PROPERTY(QString OnPrinted READ OnPrinted WRITE SetOnPrinted)
    Q_CLASSINFO("default:Tag", "0")
    Q_CLASSINFO("default:Enabled", "true")
public:
    explicit TqzrPrintable(QObject* owner = nullptr);

    // Names of script procedures run before and after the printable prints.
    QString OnPrint() const { return m_onPrint; }
    void SetOnPrint(const QString& value) { m_onPrint = value; }
    QString OnPrinted() const { return m_onPrinted; }
    void SetOnPrinted(const QString& value) { m_onPrinted = value; }
    // Runs the named script procedure with this printable as the sender (when named).
    void RunScriptEvent(const QString& procName);

    int Tag() const { return m_tag; }
    void SetTag(int value) { m_tag = value; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) { m_enabled = value; }
    // Pixels follow the MM values; a pixel value that changes recomputes its MM twin.
    int Left() const { return m_left; }
    void SetLeft(int value) { SetPixel(m_left, m_mmLeft, value); }
    int Top() const { return m_top; }
    void SetTop(int value) { SetPixel(m_top, m_mmTop, value); }
    int Width() const { return m_width; }
    void SetWidth(int value) { SetPixel(m_width, m_mmWidth, value); }
    int Height() const { return m_height; }
    void SetHeight(int value) { SetPixel(m_height, m_mmHeight, value); }
    int MMLeft() const { return m_mmLeft; }
    void SetMMLeft(int value) { SetMM(m_mmLeft, m_left, value); }
    int MMTop() const { return m_mmTop; }
    void SetMMTop(int value) { SetMM(m_mmTop, m_top, value); }
    int MMWidth() const { return m_mmWidth; }
    void SetMMWidth(int value) { SetMM(m_mmWidth, m_width, value); }
    int MMHeight() const { return m_mmHeight; }
    void SetMMHeight(int value) { SetMM(m_mmHeight, m_height, value); }
    TqzrFont* Font() const { return m_font; }
    bool AlignToBandBottom = false;

    void SetParentComponent(TComponent* parent) override;
    TComponent* ParentComponent() const { return m_parent; }

    // Raises "Control X is not on a band." without one.
    TqzrCustomBand* GetBand() const;
    TqzrPage* GetPage() const;
    // The lowest position (MM) usable on the current page: above the repeated footers.
    int MaxY() const;
    // Selects the printer canvas of the side page the printable falls on; its left on that
    // side page (MM).
    int CheckSidePage(int ofsX) const;
    // Where Print draws: the printer canvas rectangle in pixels.
    QRect PrintRect(int ofsX, int ofsY) const;

    // The printing protocol the bands drive.
    virtual void Prepare() {}
    virtual void RecordStep() {}
    virtual void DoPrint() {}
    virtual void DoPrinted() {}
    virtual void PrepareForPrint() {}
    virtual bool HasMoreToPrint() { return false; }
    // False when the last Print placed nothing of what is left: the band then gives up
    // rather than breaking pages for ever.
    virtual bool MadeProgress() { return true; }
    virtual void Print(int ofsX, int ofsY) {
        Q_UNUSED(ofsX);
        Q_UNUSED(ofsY);
    }

private:
    void SetMM(int& mm, int& pixel, int value);
    void SetPixel(int& pixel, int& mm, int value);

    TComponent* m_parent = nullptr;
    TqzrFont* m_font;
    QString m_onPrint;
    QString m_onPrinted;
    int m_tag = 0;
    bool m_enabled = true;
    int m_left = 0, m_top = 0, m_width = 87, m_height = 0;
    int m_mmLeft = 0, m_mmTop = 0, m_mmWidth = 0, m_mmHeight = 0;
};

// ---------------------------------------------------------------- bands

class TqzrCustomBand : public TComponent {
    Q_OBJECT
public:
    enum TBandType { btOnce, btLoop, btHeader, btFooter, btGroup, btGroupBase, btConditionalLoop };
    Q_ENUM(TBandType)
    enum TSortOrder { soTopLeft, soLeftTop, soTabOrder };
    Q_ENUM(TSortOrder)

private:
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int MMHeight READ MMHeight WRITE SetMMHeight)
    Q_PROPERTY(TSortOrder Sort READ Sort WRITE SetSort)
    Q_PROPERTY(TBandType BandType READ BandType WRITE SetBandType)
    Q_PROPERTY(bool ZeroHeight READ ZeroHeight WRITE SetZeroHeight)
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(bool PrintOnEveryPage READ PrintOnEveryPage WRITE SetPrintOnEveryPage)
    Q_PROPERTY(bool AlignToBottom READ AlignToBottom WRITE SetAlignToBottom)
    Q_PROPERTY(QString Dataset READ Dataset WRITE SetDataset)
    Q_PROPERTY(bool BreakPage READ BreakPage WRITE SetBreakPage)
    Q_PROPERTY(int FirstLabel READ FirstLabel WRITE SetFirstLabel)
    Q_PROPERTY(bool FirstLabelQuestion READ FirstLabelQuestion WRITE SetFirstLabelQuestion)
    Q_PROPERTY(QString OnBeforePrint READ OnBeforePrint WRITE SetOnBeforePrint)
    Q_PROPERTY(QString OnPrint READ OnPrint WRITE SetOnPrint)
    Q_PROPERTY(QString OnPrinted READ OnPrinted WRITE SetOnPrinted)
    Q_CLASSINFO("default:Enabled", "true")
    Q_CLASSINFO("default:Sort", "soTopLeft")
    Q_CLASSINFO("default:BandType", "btOnce")
    Q_CLASSINFO("default:ZeroHeight", "false")
    Q_CLASSINFO("default:Columns", "1")
    Q_CLASSINFO("default:PrintOnEveryPage", "false")
    Q_CLASSINFO("default:AlignToBottom", "false")
    Q_CLASSINFO("default:BreakPage", "false")
    Q_CLASSINFO("default:FirstLabel", "0")
    Q_CLASSINFO("default:FirstLabelQuestion", "false")

public:
    explicit TqzrCustomBand(QObject* owner = nullptr);

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) { m_enabled = value; }
    int Top() const { return m_top; }
    void SetTop(int value) { m_top = value; }
    int Height() const { return m_height; }
    void SetHeight(int value);
    int MMHeight() const { return m_mmHeight; }
    void SetMMHeight(int value);
    TSortOrder Sort() const { return m_sort; }
    void SetSort(TSortOrder value) { m_sort = value; }
    TBandType BandType() const { return m_bandType; }
    void SetBandType(TBandType value) { m_bandType = value; }
    bool ZeroHeight() const { return m_zeroHeight; }
    void SetZeroHeight(bool value) { m_zeroHeight = value; }
    int Columns() const { return m_columns; }
    void SetColumns(int value) {
        if (value > 0)
            m_columns = value;
    }
    bool PrintOnEveryPage() const { return m_printOnEveryPage; }
    void SetPrintOnEveryPage(bool value) { m_printOnEveryPage = value; }
    bool AlignToBottom() const { return m_alignToBottom; }
    void SetAlignToBottom(bool value) { m_alignToBottom = value; }
    QString Dataset() const { return m_dataset; }
    void SetDataset(const QString& value) { m_dataset = value; }
    bool BreakPage() const { return m_breakPage; }
    void SetBreakPage(bool value) { m_breakPage = value; }
    int FirstLabel() const { return m_firstLabel; }
    void SetFirstLabel(int value) { m_firstLabel = value; }
    bool FirstLabelQuestion() const { return m_firstLabelQuestion; }
    void SetFirstLabelQuestion(bool value) { m_firstLabelQuestion = value; }
    // Names of script procedures: before the band prints, per record (may disable the band
    // for it) and after it printed.
    QString OnBeforePrint() const { return m_onBeforePrint; }
    void SetOnBeforePrint(const QString& value) { m_onBeforePrint = value; }
    QString OnPrint() const { return m_onPrint; }
    void SetOnPrint(const QString& value) { m_onPrint = value; }
    QString OnPrinted() const { return m_onPrinted; }
    void SetOnPrinted(const QString& value) { m_onPrinted = value; }

    void SetParentComponent(TComponent* parent) override;
    void GetChildren(const std::function<void(TComponent*)>& proc) const override;
    TComponent* ParentComponent() const { return m_parent; }
    // Bands and printables placed on this band, in reading order.
    const QList<TComponent*>& Children() const { return m_children; }
    void AddChild(TComponent* child) { m_children.append(child); }

    bool SubBands() const { return m_subBands; }
    int PrintedCount() const { return m_printedCount; }
    int MMAdvanceHeight() const { return m_mmAdvanceHeight; }
    // Printables that grow (pictures, memos) set how far the band advances.
    void SetMMAdvanceHeight(int value) { m_mmAdvanceHeight = value; }
    int DetailNum() const { return m_detailNum; }
    int Level() const;
    // Raises "<Name> is not on a page." without one.
    TqzrPage* GetPage() const;

    virtual void Check();
    virtual void Prepare();
    virtual void PrintBand(int ofsX, int ofsY) = 0;
    virtual void DoPrinted();

    void Arrange();
    void AddNotify(TqzrPrintable* printable);
    bool RegisterRecordStep(TqzrPrintable* printable, const QString& datasetName);
    void PrintWithEvents(int ofsX, int ofsY);
    // Runs the named script procedure with this band as the sender (when named).
    void RunScriptEvent(const QString& procName);
    int TotalHeight() const;

protected:
    friend class TqzrPage;
    bool MaxPagesReached() const;
    bool DoPrint();
    void CheckPageBreak(int ofsY);
    void NotifyPrintables();
    void AdvanceYPos();
    void PrintControls(int ofsX, int ofsY);
    void PushHeaderAndFooter();
    void PopHeaderAndFooter();
    bool InsideRepeatedFooter() const;

    TComponent* m_parent = nullptr;
    QList<TComponent*> m_children;
    QList<TComponent*> m_controls;
    QList<TqzrPrintable*> m_notifyList;
    TqzrCustomBand* m_header = nullptr;
    TqzrCustomBand* m_footer = nullptr;
    bool m_subBands = false;
    int m_printedCount = 0;
    int m_mmAdvanceHeight = 0;
    int m_detailNum = 0;
    bool m_firstLabelQuestionAsked = false;

private:
    bool m_enabled = true;
    int m_top = 0;
    int m_height = 0;
    int m_mmHeight = 0;
    TSortOrder m_sort = soTopLeft;
    TBandType m_bandType = btOnce;
    bool m_zeroHeight = false;
    int m_columns = 1;
    bool m_printOnEveryPage = false;
    bool m_alignToBottom = false;
    QString m_dataset;
    bool m_breakPage = false;
    int m_firstLabel = 0;
    bool m_firstLabelQuestion = false;
    QString m_onBeforePrint;
    QString m_onPrint;
    QString m_onPrinted;
};

class TqzrBand : public TqzrCustomBand {
    Q_OBJECT
    Q_PROPERTY(QString GroupExpr READ GroupExpr WRITE SetGroupExpr)
public:
    Q_INVOKABLE explicit TqzrBand(QObject* owner = nullptr);
    ~TqzrBand() override;

    QString GroupExpr() const { return m_groupExpr; }
    void SetGroupExpr(const QString& value) { m_groupExpr = value; }

    void Check() override;
    void Prepare() override;
    void PrintBand(int ofsX, int ofsY) override;

private:
    QString GroupValue();
    void PrintRows(TqzrDataset* dataset, bool group);

    QString m_groupExpr;
    std::unique_ptr<TqzRPNExpr> m_expr;
};

// ---------------------------------------------------------------- the page

class TqzrPage : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TqzrFont* Font READ Font)
    Q_PROPERTY(TqzPageSettings* PageSettings READ PageSettings)
    Q_PROPERTY(int SidePages READ SidePages WRITE SetSidePages)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString Subject READ Subject WRITE SetSubject)
    Q_PROPERTY(QString Keywords READ Keywords WRITE SetKeywords)
    Q_PROPERTY(int MaxPages READ MaxPages WRITE SetMaxPages)
    Q_PROPERTY(QString Background READ Background WRITE SetBackground)
    Q_PROPERTY(QString OnNewPage READ OnNewPage WRITE SetOnNewPage)
    Q_CLASSINFO("default:SidePages", "1")
    Q_CLASSINFO("default:MaxPages", "0")
public:
    Q_INVOKABLE explicit TqzrPage(QObject* owner = nullptr);
    ~TqzrPage() override;

    TqzrFont* Font() const { return m_font; }
    TqzPageSettings* PageSettings() const { return m_pageSettings; }
    int SidePages() const { return m_sidePages; }
    void SetSidePages(int value) {
        if (value > 0)
            m_sidePages = value;
    }
    QString Title() const { return m_title; }
    void SetTitle(const QString& value) { m_title = value; }
    QString Subject() const { return m_subject; }
    void SetSubject(const QString& value) { m_subject = value; }
    QString Keywords() const { return m_keywords; }
    void SetKeywords(const QString& value) { m_keywords = value; }
    int MaxPages() const { return m_maxPages; }
    void SetMaxPages(int value) { m_maxPages = value; }
    QString Background() const { return m_background; }
    void SetBackground(const QString& value) { m_background = value; }
    // Name of the script procedure run after each page break.
    QString OnNewPage() const { return m_onNewPage; }
    void SetOnNewPage(const QString& value) { m_onNewPage = value; }

    TqzrReport* Report() const { return m_report; }
    void SetReport(TqzrReport* report) { m_report = report; }
    TqzPrinter& Printer() const;
    bool ToNewPage() const { return m_toNewPage; }
    int YPos() const { return m_yPos; }
    void SetYPos(int value) { m_yPos = value; }
    void YPosAdvance(int value) { m_yPos += value; }
    int FootersHeight() const;
    int PageNumber() const;
    QList<TqzrCustomBand*>& Headers() { return m_headers; }
    QList<TqzrCustomBand*>& Footers() { return m_footers; }

    void AddBand(TqzrCustomBand* band) { m_children.append(band); }
    void SetParentComponent(TComponent* parent) override;
    // Only bands are written as the page's children.
    void GetChildren(const std::function<void(TComponent*)>& proc) const override;
    void Check();
    void Prepare();
    void Unprepare() {}
    void Print();
    void NewPage();
    void RegisterRecordStep(TqzrPrintable* printable, const QString& datasetName);
    // A new expression over the report's environment and variables, evaluated once.
    Variant CalculateExpression(const QString& expression);
    // An expression bound to the report's environment and variables, compiled.
    std::unique_ptr<TqzRPNExpr> NewExpression(const QString& expression);

private:
    TqzrFont* m_font;
    TqzPageSettings* m_pageSettings;
    int m_sidePages = 1;
    QString m_title, m_subject, m_keywords, m_background, m_onNewPage;
    int m_maxPages = 0;
    TqzrReport* m_report = nullptr;
    bool m_toNewPage = false;
    int m_yPos = 0;
    QList<TqzrCustomBand*> m_children;
    QList<TqzrCustomBand*> m_bands;
    QList<TqzrCustomBand*> m_headers;
    QList<TqzrCustomBand*> m_footers;
};

// The form a page text is read into: the root that owns the page and everything on it.
class TqzrPageForm : public TComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TqzrPageForm(QObject* owner = nullptr) : TComponent(owner) {}
    void AddPage(TqzrPage* page) { m_pages.append(page); }
    void GetChildren(const std::function<void(TComponent*)>& proc) const override;

private:
    QList<TqzrPage*> m_pages;
};

// Page, band and form classes for the class registry. Safe to call more than once.
void RegisterReportPageClasses();
