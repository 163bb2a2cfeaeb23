#pragma once

// What the page printer needs of a printing system: the printer list and the default, the
// selected printer's resolution, unprintable edges and papers, and print jobs drawn with a
// QPainter. The Qt back-end (QPrinter over CUPS) lives in report/forms; the recording one here
// keeps every printed sheet for tests; the no-printer one stands for a system without
// printers, where the screen is the reference device.

#include "report/qzMetafile.h"

#include <QMargins>
#include <QSize>
#include <QStringList>

#include <memory>
#include <vector>

class QPainter;

// One paper of a printer: its number (the system's paper number, 256 = user-defined), name
// and size in tenths of a millimetre.
struct TqzPaper {
    int Number = 0;
    QString Name;
    int Width = 0;
    int Height = 0;
};

// A setting of a printer's queue (as its PPD or IPP attributes list it) that a properties
// dialog offers: the keyword, its caption, the choices (keywords) with their captions, and the
// one in force.
struct TqzPrinterOption {
    QString Name;
    QString Text;
    QStringList Choices;
    QStringList ChoiceTexts;
    int Current = 0;
};

// How a print job is to be set up.
struct TqzJobSettings {
    QString Title;
    bool Landscape = false;
    bool Duplex = false;
    int PaperNumber = 256;
    int PaperWidth = 2100; // tenths of a millimetre, as stored (portrait)
    int PaperHeight = 2970;
};

class IqzPrintBackEnd {
public:
    virtual ~IqzPrintBackEnd();

    // The installed printers; empty when there are none.
    virtual QStringList Printers() const = 0;
    // Index of the system's default printer, or -1.
    virtual int DefaultPrinter() const = 0;
    virtual void Select(int index) = 0;
    // Of the selected printer.
    virtual QSize Resolution() const = 0;
    // The unprintable edges in device pixels.
    virtual QMargins PhysicalOffsets() const = 0;
    virtual std::vector<TqzPaper> Papers() const = 0;
    virtual bool DuplexSupported() const = 0;
    virtual int MaxCopies() const = 0;
    // The selected queue's own settings beyond its papers and duplex (resolution, colour...);
    // a choice holds for that printer's jobs until another printer is selected.
    virtual std::vector<TqzPrinterOption> Options() const { return {}; }
    virtual void SetOption(const QString& name, const QString& choice) {
        (void)name;
        (void)choice;
    }

    // A job: Begin gives the painter of its first sheet (raising the reason when the job
    // cannot start); NewSheet starts the next one; every begun job is ended or aborted.
    virtual QPainter* BeginJob(const TqzJobSettings& settings) = 0;
    virtual void NewSheet() = 0;
    virtual void EndJob() = 0;
    virtual void AbortJob() = 0;
};

// No printer installed: every query is empty, jobs are refused.
class TqzNoPrinterBackEnd : public IqzPrintBackEnd {
public:
    QStringList Printers() const override { return {}; }
    int DefaultPrinter() const override { return -1; }
    void Select(int) override {}
    QSize Resolution() const override;
    QMargins PhysicalOffsets() const override { return {}; }
    std::vector<TqzPaper> Papers() const override { return {}; }
    bool DuplexSupported() const override { return false; }
    int MaxCopies() const override { return 0; }
    QPainter* BeginJob(const TqzJobSettings& settings) override;
    void NewSheet() override {}
    void EndJob() override {}
    void AbortJob() override {}
};

// A printing system for tests: named printers of one resolution, every sheet kept as a page
// record, every job and its end logged.
class TqzRecordingPrintBackEnd : public IqzPrintBackEnd {
public:
    struct TJob {
        TqzJobSettings Settings;
        std::vector<std::unique_ptr<TqzMetafile>> Sheets;
        bool Ended = false;
        bool Aborted = false;
    };

    explicit TqzRecordingPrintBackEnd(QStringList printers = {QStringLiteral("Recorder")},
                                      QSize resolution = QSize(600, 600));
    ~TqzRecordingPrintBackEnd() override;

    QStringList Printers() const override { return m_printers; }
    int DefaultPrinter() const override { return m_printers.isEmpty() ? -1 : 0; }
    void Select(int index) override { m_selected = index; }
    QSize Resolution() const override { return m_resolution; }
    QMargins PhysicalOffsets() const override { return m_offsets; }
    std::vector<TqzPaper> Papers() const override { return m_papers; }
    bool DuplexSupported() const override { return true; }
    int MaxCopies() const override { return 999; }
    QPainter* BeginJob(const TqzJobSettings& settings) override;
    void NewSheet() override;
    void EndJob() override;
    void AbortJob() override;

    void SetPhysicalOffsets(QMargins offsets) { m_offsets = offsets; }
    void SetPapers(std::vector<TqzPaper> papers) { m_papers = std::move(papers); }
    // The next BeginJob raises this text (a printer that refuses the job).
    void FailNextJob(const QString& reason) { m_failNext = reason; }

    int Selected() const { return m_selected; }
    const std::vector<std::unique_ptr<TJob>>& Jobs() const { return m_jobs; }
    // A job is open between BeginJob and EndJob/AbortJob.
    bool JobOpen() const { return m_painter != nullptr; }

private:
    void StartSheet();
    void CloseSheet();

    QStringList m_printers;
    QSize m_resolution;
    QMargins m_offsets;
    std::vector<TqzPaper> m_papers;
    QString m_failNext;
    int m_selected = 0;
    std::vector<std::unique_ptr<TJob>> m_jobs;
    std::unique_ptr<QPainter> m_painter;
};
