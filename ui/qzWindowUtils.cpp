/*
 * Positions windows and fits their widths to texts, stores and restores placements, and handles
 * folder picking and document opening. CenterWindow and SetFormPlacement first work out a position
 * and then call KeepOnScreen to correct it. A placement travels as one text between the form and
 * the INI file, keyed by the form's object name. The functions hold no state between calls; what
 * they need is read from the widgets each time.
 */
#include "qzWindowUtils.h"

#include "core/qzFileUtils.h"
#include "core/qzIniUtils.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cerrno>

namespace {

// The window a new window belongs to: its parent's, else the one the user works in.
QWidget* OwnerWindow(QWidget* window) {
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!owner)
        owner = QApplication::activeWindow();
    // A hidden owner, or the window itself being the active one, counts as no owner, so
    // CenterWindow falls back to the screen.
    return owner && owner != window && owner->isVisible() ? owner : nullptr;
}

} // namespace

void CenterWindow(QWidget* window) {
    if (!window)
        return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QWidget* owner = OwnerWindow(window);
    // The whole screen is the reference here, panels included; the KeepOnScreen call at the end
    // moves the window off them.
    const QRect s = owner ? owner->frameGeometry() : screen->geometry();
    const QSize size = window->frameGeometry().size();
    // With an owner at left 100 and 800 wide, a window 300 wide goes to 100 + 400 - 150 = 350.
    window->move(s.left() + s.width() / 2 - size.width() / 2,
                 s.top() + s.height() / 2 - size.height() / 2);
    KeepOnScreen(window);
}

void KeepOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen || window->isMaximized())
        return;
    // The part of the screen that panels leave free; a window larger than it keeps its
    // top-left corner in sight.
    const QRect free = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // QRect::right() is left + width - 1, hence the + 1. On a free area from 0 to 1919, a frame
    // 500 wide at 1600 moves to 1420. One 2000 wide would get -80, and the outer max turns that
    // into 0, so the left edge wins.
    const int x = std::max(free.left(), std::min(frame.left(), free.right() + 1 - frame.width()));
    const int y = std::max(free.top(), std::min(frame.top(), free.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        window->move(window->pos() + QPoint(x - frame.left(), y - frame.top()));
}

void FitTitle(QWidget* window) {
    // Measured in the font Qt keeps for this widget class, not in the window's own font; Qt falls
    // back to the application font when none is set for it.
    const int titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                               .horizontalAdvance(window->windowTitle());
    window->setMinimumWidth(std::max(window->minimumSizeHint().width(), titleWidth + 120));
}

void FitColumnsToText(QTreeView* view) {
    QHeaderView* header = view->header();
    int total = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        // The rows' texts and, while the header shows, the header's own.
        view->resizeColumnToContents(column);
        const int width = std::max(header->sectionSizeHint(column), view->columnWidth(column));
        view->setColumnWidth(column, width);
        total += width;
    }
    QWidget* window = view->window();
    // Room for the vertical scroll bar is counted even while it is not showing, so its later
    // appearance hides no column. Columns of 600, a frame of 1 per side and a bar of 16 in a
    // viewport of 500 lack 118 pixels.
    const int missing =
        total + view->frameWidth() * 2 +
        (view->verticalScrollBar() ? view->verticalScrollBar()->sizeHint().width() : 0) -
        view->viewport()->width();
    if (missing <= 0 || !window)
        return;
    const QScreen* screen = window->screen();
    const int room = screen ? screen->availableGeometry().width() : window->width() + missing;
    window->resize(std::min(window->width() + missing, room), window->height());
}

void FitFillingColumn(QTreeView* view, int column) {
    QHeaderView* header = view->header();
    // A stretched last section would override the widths set below.
    header->setStretchLastSection(false);
    int others = 0;
    for (int c = 0; c < header->count(); ++c) {
        if (c == column || header->isSectionHidden(c))
            continue;
        // setColumnWidth only holds in a mode where the header does not size the section itself.
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        // The current width takes part, so repeated calls can widen these columns but never narrow
        // them. The cast is needed because QTreeView redeclares sizeHintForColumn as protected.
        const int width =
            std::max({static_cast<QAbstractItemView*>(view)->sizeHintForColumn(c),
                      header->isHidden() ? 0 : header->sectionSizeHint(c), view->columnWidth(c)});
        view->setColumnWidth(c, width);
        others += width;
    }
    header->setSectionResizeMode(column, QHeaderView::Interactive);
    const int text = std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column),
                              header->isHidden() ? 0 : header->sectionSizeHint(column));
    // With a viewport of 500 and a text of 100, others of 350 leave 150 for this column; others of
    // 450 leave 50, so it takes 100 and the list scrolls.
    view->setColumnWidth(column, std::max(text, view->viewport()->width() - others));
}

void FitListToText(QListView* view) {
    int widest = 0;
    // The model must be set before the call. Without rows, only the frame, scroll bar and spacing
    // count.
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        widest = std::max(widest, view->sizeHintForIndex(view->model()->index(row, 0)).width());
    const int scrollBar =
        view->verticalScrollBar() ? view->verticalScrollBar()->sizeHint().width() : 0;
    view->setMinimumWidth(widest + view->frameWidth() * 2 + scrollBar + view->spacing() * 2);
}

bool BrowseForFolder(const QString& caption, const QString& root, QString& folder,
                     bool showStatus) {
    bool picked = false;
    QString result = folder;
    // The lambda writes to locals by reference and picked is read right afterwards, so this relies
    // on RunInMainThread returning only once the lambda has run.
    RunInMainThread([&]() {
        QFileDialog dialog(nullptr, caption);
        dialog.setObjectName(QStringLiteral("BrowseForFolder"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setWindowModality(Qt::ApplicationModal);
        const QString start = QDir::fromNativeSeparators(folder);
        const QString rootFolder = QDir::fromNativeSeparators(root);
        if (!start.isEmpty() && QFileInfo(start).isDir()) {
            const QFileInfo fi(start);
            // Opens the parent with the folder selected in it: "/home/a/b" shows "/home/a" with
            // "b" marked. The root only matters when folder names no existing directory.
            dialog.setDirectory(fi.absolutePath());
            dialog.selectFile(fi.absoluteFilePath());
        } else if (!rootFolder.isEmpty() && QFileInfo(rootFolder).isDir()) {
            dialog.setDirectory(rootFolder);
        }
        if (showStatus) {
            // The dialog's own line shows the selected folder; its title shows the path too.
            QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog,
                             [&dialog, caption](const QString& path) {
                                 // Built from the original caption each time, so paths do not pile
                                 // up in the title.
                                 dialog.setWindowTitle(caption + QStringLiteral(" - ") + path);
                             });
        }
        // Centring uses the window's size, so the size must be settled first.
        dialog.adjustSize();
        CenterWindow(&dialog);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            result = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
            picked = true;
        }
    });
    if (picked)
        folder = result;
    return picked;
}

QString SelectFolder(const QString& start) {
    QString folder = start;
    return BrowseForFolder(QStringLiteral("Destination"), QString(), folder, false) ? folder
                                                                                    : start;
}

namespace {

QSize ScreenSize(const QWidget* form) {
    const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    // An invalid QSize has a width and height of -1, so without a screen every range check in
    // SetFormPlacement fails and nothing is moved or resized.
    return screen ? screen->geometry().size() : QSize();
}

// Takes the text up to the next "|" as a whole number and removes it with its "|".
bool NextPart(QString& rest, int& value) {
    const qsizetype bar = rest.indexOf(QLatin1Char('|'));
    const QString part = bar < 0 ? rest : rest.left(bar);
    // The part is used up even when it is no number. After the last part rest is empty, so a
    // further call returns false.
    rest = bar < 0 ? QString() : rest.mid(bar + 1);
    bool ok = false;
    value = part.trimmed().toInt(&ok);
    return ok;
}

} // namespace

QString GetFormPlacement(const QWidget* form) {
    const QRect r = form->geometry();
    const QPoint pos = form->pos();
    // Right and bottom are the position plus the size without the window frame, which
    // SetFormPlacement reverses. A form at 100, 50 of 640 by 480 gives "100|50|740|530|0".
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(pos.x())
        .arg(pos.y())
        .arg(pos.x() + r.width())
        .arg(pos.y() + r.height())
        .arg(form->isMaximized() ? 1 : 0);
}

void SetFormPlacement(QWidget* form, const QString& text) {
    QString rest = text;
    rest.replace(QLatin1Char(';'), QLatin1Char('|'));
    const QSize screen = ScreenSize(form);
    int v = 0;
    // An unreadable part ends the restore; what earlier parts set stays, and an empty text changes
    // nothing.
    if (!NextPart(rest, v))
        return;
    if (v > 0 && v < screen.width())
        form->move(v, form->pos().y());
    if (!NextPart(rest, v))
        return;
    if (v > 0 && v < screen.height())
        form->move(form->pos().x(), v);
    if (!NextPart(rest, v))
        return;
    // Right becomes a width by subtracting the position the form has now, so the moves must come
    // first: 740 - 100 = 640.
    v -= form->pos().x();
    if (v > 0 && v < screen.width())
        form->resize(v, form->height());
    if (!NextPart(rest, v))
        return;
    v -= form->pos().y();
    if (v > 0 && v < screen.height())
        form->resize(form->width(), v);
    bool ok = false;
    // Only a last part of exactly 1 maximises; 0 does not undo a maximised state.
    if (rest.trimmed().toInt(&ok) == 1 && ok)
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
    KeepOnScreen(form);
}

void LoadFormPlacement(QWidget* form, const QString& fileName) {
    // The object name is the key, so it must be set before loading, be the same as when saving,
    // and differ between forms sharing a file.
    SetFormPlacement(form, ReadIniString(fileName, QStringLiteral("FormPlacement"),
                                         form->objectName(), QString()));
}

void SaveFormPlacement(const QWidget* form, const QString& fileName) {
    WriteIniString(fileName, QStringLiteral("FormPlacement"), form->objectName(),
                   GetFormPlacement(form));
}

bool OpenDocumentFile(const QString& fileName) {
    const QString shown = QDir::toNativeSeparators(fileName);
    // A command that does nothing at all would leave the user guessing.
    QString why;
    // A directory fails this test too and is reported like a missing file. From here on, an empty
    // why means success.
    if (!QFileInfo(fileName).isFile())
        why = SystemErrorText(ENOENT);
    else if (!QDesktopServices::openUrl(
                 QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath())))
        why = TranslateText(QStringLiteral("No program is set up to open this kind of file."));
    if (why.isEmpty())
        return true;
    // The two-argument arg replaces both markers in one pass, so a "%2" inside the file name stays
    // as it is.
    ShowError(QStringLiteral("Cannot open file \"%1\". %2").arg(shown, why));
    return false;
}
