#pragma once

// A small remote browser over an FTP connection of its own: folders on the left, files on the
// right; the FTP editors take a path relative to the folder it opened in.

#include <QDialog>

#include <memory>

class QListWidget;
class QListWidgetItem;
class QSplitter;
class TFtpClient;

class TBrowseFtpForm : public QDialog {
    Q_OBJECT
public:
    explicit TBrowseFtpForm(QWidget* parent = nullptr);
    ~TBrowseFtpForm() override;

    // Connects and logs in; raises with the client's message.
    void Connect(const QString& host, int port, const QString& user, const QString& password,
                 bool passive);
    // Takes the current folder as the root and fills the lists.
    void OpenRoot();
    // Fills both lists from the current folder (NLST; a name with a size is a file).
    void Fill();
    // Into a folder of the list, or up for "..".
    void EnterFolder(const QString& name);
    // The current folder relative to the root, "/" and the chosen file or folder (none chosen:
    // the relative folder alone).
    QString ChosenPath(bool file) const;

    QString Root() const { return m_root; }
    QString Current() const { return m_current; }

    QListWidget* eFolders = nullptr;
    QListWidget* eFiles = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FolderDoubleClicked(QListWidgetItem* item);

    std::unique_ptr<TFtpClient> m_client;
    QString m_root;
    QString m_current;
    bool m_opened = false;
};
