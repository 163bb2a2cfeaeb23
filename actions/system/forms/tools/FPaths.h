#pragma once

// The "Directories" dialog: edits a ";" list of folders one line at a time.

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class TDirectoriesForm : public QDialog {
    Q_OBJECT
public:
    explicit TDirectoriesForm(QWidget* parent = nullptr);

    // Every item of the list becomes a line; the first line is selected.
    void SetPaths(const QString& paths);
    // The lines joined by ";" in list order.
    QString Paths() const;

    // Shows the dialog over parent; with OK, paths gets the edited list.
    static bool Execute(QWidget* parent, QString& paths);

    // Handlers (public so tests can drive the dialog as a user would).
    void ListBox1Click();
    void ePathChange();
    void btnBrowseClick();
    void btnAddClick();
    void btnReplaceClick();
    void btnDeleteClick();

    QGroupBox* GroupBox1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QLineEdit* ePath = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnReplace = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    bool HasSelection() const;
    bool m_filling = false; // selection changes made by the dialog itself are not clicks
};
