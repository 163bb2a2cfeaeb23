#pragma once

// The most recently used files, kept in an INI file (section "RecentFiles", keys File0,
// File1, ... in list order) and shown as numbered items at the end of a menu.

#include <QObject>
#include <QPointer>
#include <QStringList>

class QAction;
class QMenu;

class TqzRecentFiles : public QObject {
    Q_OBJECT
    Q_PROPERTY(int MaxItems READ MaxItems WRITE SetMaxItems)
public:
    explicit TqzRecentFiles(QObject* owner = nullptr);
    ~TqzRecentFiles() override;

    int MaxItems() const { return m_maxItems; }
    // Trims the list at once.
    void SetMaxItems(int value);
    // Most recent first.
    const QStringList& Files() const { return m_files; }

    // Reads every key of [RecentFiles] in file order, takes File<n> for position n, drops
    // files that do not exist and trims.
    void LoadFromIni(const QString& fileName);
    // Erases [RecentFiles] and writes File<n> for every entry.
    void SaveToIni(const QString& fileName) const;
    // Moves or inserts the name at the top (exact comparison), then trims.
    void AddFile(const QString& name);
    // Replaces the items made before by one per entry ("&1 name", ...), after a separator
    // made once when the menu already has items of its own.
    void BuildMenu(QMenu* menu);
    // The menu items made by the last BuildMenu, in list order.
    QList<QAction*> Items() const;

    // The file an item stands for: its caption after the first blank.
    static QString FileOfItem(const QAction* item);

Q_SIGNALS:
    void OnMenuClick(QAction* item);

private:
    void Trim();
    void FreeItems();

    QStringList m_files;
    QList<QPointer<QAction>> m_items;
    QPointer<QAction> m_separator;
    bool m_separatorMade = false;
    int m_maxItems = 4;
};
