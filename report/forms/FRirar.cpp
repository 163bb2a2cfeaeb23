/*
 * Shows a progress object in a small fixed-size window and turns the cancel button into a flag on
 * that object. The constructor hooks two callbacks: one copies captions, maxima and positions into
 * the controls through Refresh, the other runs pending events and repaints. The window lives no
 * longer than its progress object, so CreateProgressDialog hands back only the progress. It sets
 * what is visible first and calls AutoSetHeight after that, because the layout is worked out from
 * what is hidden.
 */
#include "FRirar.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

TRirarDialog::TRirarDialog(TRirarProgress* progress, QWidget* parent)
    : QDialog(parent), m_progress(progress) {
    setObjectName(QStringLiteral("Rirar"));
    setWindowTitle(QStringLiteral("Rirar..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Panel1 = new QWidget(this);
    Panel1->setGeometry(0, 0, 413, m_initialPanelHeight);
    Label1 = new QLabel(Panel1);
    Label1->setGeometry(8, 8, 393, 16);
    Label1->setAutoFillBackground(true);
    Label2 = new QLabel(Panel1);
    Label2->setGeometry(8, 32, 393, 16);
    Label2->setAutoFillBackground(true);
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setGeometry(8, 64, 393, 17);
    ProgressBar1->setTextVisible(false);
    ProgressBar2 = new QProgressBar(Panel1);
    ProgressBar2->setGeometry(8, 88, 393, 17);
    ProgressBar2->setTextVisible(false);
    Panel2 = new QWidget(this);
    Panel2->setGeometry(0, m_initialPanelHeight, 413, 38);
    btnCancel = new QPushButton(QStringLiteral("&Prekliči"), Panel2);
    btnCancel->setGeometry(160, 4, 97, 25);
    connect(btnCancel, &QPushButton::clicked, this, &TRirarDialog::reject);
    // The height is the upper panel's 121 plus the button panel's 38.
    setFixedSize(413, 159);
    m_progress->OnChanged = [this] { Refresh(); };
    // Lets a click on the cancel button arrive while the caller is still busy.
    m_progress->OnProcessMessages = [this] {
        QCoreApplication::processEvents();
        raise();
        repaint();
    };
    // The window goes with its progress object.
    connect(m_progress, &QObject::destroyed, this, [this] { delete this; });
    Refresh();
}

// The callbacks hold a bare pointer to this window, so they must go with it. When the progress
// object dies first, Qt has already nulled m_progress by the time destroyed is sent.
TRirarDialog::~TRirarDialog() {
    if (m_progress) {
        m_progress->OnChanged = nullptr;
        m_progress->OnProcessMessages = nullptr;
    }
}

// Escape and closing the window come here as well as the button. The base method is not called, so
// the window stays open.
void TRirarDialog::reject() {
    // Only a request: the script decides when to stop (AskCancel).
    if (m_progress)
        m_progress->SetCancel(true);
}

void TRirarDialog::Refresh() {
    Label1->setText(m_progress->LabelCaption(0));
    Label2->setText(m_progress->LabelCaption(1));
    ProgressBar1->setMaximum(m_progress->Max(0));
    // QProgressBar ignores a value past its maximum, so a progress of 15 with a maximum of 10 is
    // passed as 10.
    ProgressBar1->setValue(qMin(m_progress->Progress(0), m_progress->Max(0)));
    ProgressBar2->setMaximum(m_progress->Max(1));
    ProgressBar2->setValue(qMin(m_progress->Progress(1), m_progress->Max(1)));
    if (isVisible()) {
        Label1->repaint();
        Label2->repaint();
    }
}

// With the labels and one bar hidden the panel is 121 - 48 - 32 = 41 high, and the window 79 with
// the button panel. isVisibleTo gives the right answer even before the window is shown.
void TRirarDialog::AutoSetHeight() {
    int panelHeight = m_initialPanelHeight;
    if (Label1->isVisibleTo(this)) {
        // A bar at 11 was moved up by an earlier call with hidden labels.
        if (ProgressBar1->y() == 11) {
            ProgressBar1->move(ProgressBar1->x(), 59);
            ProgressBar2->move(ProgressBar2->x(), 91);
        }
    } else {
        ProgressBar1->move(ProgressBar1->x(), 11);
        ProgressBar2->move(ProgressBar2->x(), 43);
        panelHeight -= 48;
    }
    for (QProgressBar* bar : {ProgressBar1, ProgressBar2})
        if (!bar->isVisibleTo(this))
            panelHeight -= 32;
    Panel1->resize(Panel1->width(), panelHeight);
    const int panel2 = Panel2->isVisibleTo(this) ? Panel2->height() : 0;
    Panel2->move(0, panelHeight);
    setFixedSize(width(), panelHeight + panel2);
}

TRirarProgress* CreateProgressDialog(bool showLabels, bool showBar1, bool showBar2, bool canCancel,
                                     bool showNow) {
    auto* progress = new TRirarProgress;
    auto* dialog = new TRirarDialog(progress);
    dialog->Label1->setVisible(showLabels);
    dialog->Label2->setVisible(showLabels);
    dialog->ProgressBar1->setVisible(showBar1);
    dialog->ProgressBar2->setVisible(showBar2);
    dialog->btnCancel->setEnabled(canCancel);
    dialog->Panel2->setVisible(canCancel);
    dialog->AutoSetHeight();
    if (showNow) {
        dialog->show();
        dialog->repaint();
    }
    return progress;
}

void InstallRirarDialog() {
    // Both labels, the first bar and the cancel button, shown at once.
    SetRirarFactory([] { return CreateProgressDialog(true, true, false, true, true); });
}
