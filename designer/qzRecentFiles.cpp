/*
 * Keeps a bounded list of file names, newest first, next to a list of guarded pointers to the menu
 * actions made for them. Loading, adding and lowering the limit all end in Trim, which cuts the
 * oldest names. BuildMenu discards the former actions and makes new ones from the names; a click
 * is passed on with its action, whose caption gives the file back.
 */
#include "qzRecentFiles.h"

#include "core/qzIniUtils.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace {
const char Section[] = "RecentFiles";
}

TqzRecentFiles::TqzRecentFiles(QObject* owner) : QObject(owner) {}

TqzRecentFiles::~TqzRecentFiles() {
    FreeItems();
}

void TqzRecentFiles::SetMaxItems(int value) {
    m_maxItems = qMax(0, value);
    Trim();
}

void TqzRecentFiles::LoadFromIni(const QString& fileName) {
    QStringList keys;
    ReadIniSectionKeys(fileName, QString::fromLatin1(Section), keys);
    m_files.clear();
    for (int i = 0; i < keys.size(); ++i)
        m_files << ReadIniString(fileName, QString::fromLatin1(Section),
                                 QStringLiteral("File%1").arg(i), QString());
    // Runs from the end so that a removal does not shift entries still to be checked.
    for (int i = int(m_files.size()) - 1; i >= 0; --i)
        if (m_files.at(i).isEmpty() || !QFileInfo::exists(m_files.at(i)))
            m_files.removeAt(i);
    Trim();
}

void TqzRecentFiles::SaveToIni(const QString& fileName) const {
    TqzIniFile ini(fileName);
    ini.EraseSection(QString::fromLatin1(Section));
    for (int i = 0; i < m_files.size(); ++i)
        ini.WriteString(QString::fromLatin1(Section), QStringLiteral("File%1").arg(i),
                        m_files.at(i));
    ini.Save();
}

void TqzRecentFiles::AddFile(const QString& name) {
    const qsizetype at = m_files.indexOf(name);
    if (at >= 0) {
        m_files.removeAt(at);
        if (at < m_items.size()) {
            delete m_items.at(at).data();
            m_items.removeAt(at);
        }
    }
    m_files.prepend(name);
    // An empty pointer holds the new name's position until BuildMenu makes its action, so the
    // actions after it stay level with their names.
    m_items.prepend(nullptr);
    Trim();
}

void TqzRecentFiles::Trim() {
    while (m_files.size() > m_maxItems) {
        m_files.removeLast();
        if (m_items.size() > m_files.size()) {
            delete m_items.last().data();
            m_items.removeLast();
        }
    }
}

void TqzRecentFiles::FreeItems() {
    for (const QPointer<QAction>& item : m_items)
        delete item.data();
    m_items.clear();
}

void TqzRecentFiles::BuildMenu(QMenu* menu) {
    FreeItems();
    if (m_files.isEmpty()) {
        if (m_separator)
            m_separator->setVisible(false);
        return;
    }
    if (!m_separatorMade && !menu->actions().isEmpty()) {
        m_separator = menu->addSeparator();
        m_separatorMade = true;
    }
    if (m_separator)
        m_separator->setVisible(true);
    for (int i = 0; i < m_files.size(); ++i) {
        // Positions beyond the ninth get no accelerator digit of their own.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QString::number(i + 1);
        // The menu is the parent and may delete the action first; the guarded pointer in m_items
        // then turns null, and deleting null does nothing.
        auto* item = new QAction(number + QLatin1Char(' ') + m_files.at(i), menu);
        connect(item, &QAction::triggered, this, [this, item] { Q_EMIT OnMenuClick(item); });
        menu->addAction(item);
        m_items.append(item);
    }
}

QList<QAction*> TqzRecentFiles::Items() const {
    QList<QAction*> items;
    for (const QPointer<QAction>& item : m_items)
        if (item)
            items << item.data();
    return items;
}

QString TqzRecentFiles::FileOfItem(const QAction* item) {
    const QString caption = item->text();
    // The number holds no blank, so the first one ends it: "&2 C:/My Files/a.txt" gives "C:/My
    // Files/a.txt".
    const qsizetype blank = caption.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : caption.mid(blank + 1);
}
