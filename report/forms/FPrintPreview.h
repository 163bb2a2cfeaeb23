#pragma once

// The preview window: pages through a page printer's pages, zooms, shows rulers, grid and
// margins, fills PDF edit fields with a click, prints through the print dialog and exports to
// PDF and JPEG files.

#include "report/qzPrintPreview.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QTimer;
class QToolButton;
class TPrintFromPreview;
class TqzMetafile;
class TqzPanel;
class TqzRuler;
class TImageList;

class TPrintPreviewForm : public QDialog {
    Q_OBJECT
public:
    enum TTimerDirection { tdPgUp, tdPgDown };

    explicit TPrintPreviewForm(TqzPrintPreview* preview, QWidget* parent = nullptr);
    ~TPrintPreviewForm() override;

    TqzPrintPreview* Preview() const { return m_preview; }
    QString PageStr() const { return m_pageStr; }
    QWidget* PaintBox() const { return m_paintBox; }
    QScrollArea* ScrollBox() const { return m_scrollBox; }
    TqzRuler* HRuler() const { return m_hRuler; }
    TqzRuler* VRuler() const { return m_vRuler; }
    bool Printing() const { return m_printing; }
    // The picture beside the text of a status panel (the page, the paper); null for the third.
    QPixmap StatusImage(int panel) const;

    // Commands of the tool bar, keys and mouse.
    void ZoomIn();
    void ZoomOut();
    void PageWidth();
    void WholePage();
    void GoToPage(int page);
    void First() { GoToPage(1); }
    void Prior();
    void Next();
    void Last();
    void PrintCommand();
    void PdfCommand(bool mail = false);
    void JpgCommand(bool mail = false);
    void ToggleRulers();
    void ToggleGrid();
    void ToggleMargins();
    // Renders the current page again and lays out.
    void Refresh();
    // A click on the page at a point of the paint box: an edit field takes it, else zoom in.
    void ClickPage(QPoint point, Qt::MouseButton button);

    // How the dialogs are run; tests answer them without a person.
    std::function<bool(TPrintFromPreview&)> RunPrintDialog;
    std::function<QString(const QString& caption, const QString& filter, const QString& suffix)>
        AskFileName;

    QToolButton *bZoomIn, *bZoomOut, *bPageWidth, *bWholePage, *bFirst, *bPrior, *bNext, *bLast,
        *bRulers, *bGrid, *bMargins, *bPrint, *bPdf, *bJpg, *bEmail, *bClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TPreviewPaintBox;
    void RenderPage();
    void UpdateState();
    void LayOut();
    void PaintPage(QPainter& painter);
    QSize PaperSize() const;
    // Runs a command; an error ends that command with its message and the window stays.
    void StartRepeat(TTimerDirection direction);
    void StopRepeat();
    void Report(TPrintType type, const QString& text);
    // Runs the export dialog and asks for the file; the name with its suffix, or empty.
    QString AskExportTarget(TPrintFromPreview& dialog, const QString& filter,
                            const QString& suffix);

    QPointer<TqzPrintPreview> m_preview;
    std::unique_ptr<TqzMetafile> m_rendition;
    QString m_pageStr;
    QWidget* m_paintBox;
    QScrollArea* m_scrollBox;
    TqzPanel* m_hPanel;
    TqzPanel* m_vPanel;
    TqzPanel* m_corner;
    TqzRuler* m_hRuler;
    TqzRuler* m_vRuler;
    QLabel* m_status[3];
    QLabel* m_statusImage[2];
    TImageList* m_images;
    QTimer* m_timer;
    TTimerDirection m_direction = tdPgDown;
    bool m_printing = false;
    bool m_closeAfterPrint = false;
};

// Makes previews show this window (hosts with a display call it once).
void InstallPrintPreviewWindow();
