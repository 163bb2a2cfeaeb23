/*
 * Walks the folders of an FTP server and turns the selection into a path relative to the folder
 * where browsing began. Connect has to come first; the first show then takes the server's current
 * folder as the root and lists it. Each folder change goes to the server and is followed by Fill,
 * which asks the server where it now is. ChosenPath works from that stored folder and the lists
 * alone.
 */
#include "FFtpBrowser.h"

#include "platform/net/FtpClient.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

TBrowseFtpForm::TBrowseFtpForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BrowseFtpForm"));
    setWindowTitle(TranslateText(QStringLiteral("Browse FTP")));
    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(this);
    eFolders = new QListWidget(splitter);
    eFolders->setObjectName(QStringLiteral("eFolders"));
    eFiles = new QListWidget(splitter);
    eFiles->setObjectName(QStringLiteral("eFiles"));
    layout->addWidget(splitter);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(TranslateText(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    buttons->addButton(TranslateText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(eFolders, &QListWidget::itemDoubleClicked, this, &TBrowseFtpForm::FolderDoubleClicked);
    resize(520, 360);
}

TBrowseFtpForm::~TBrowseFtpForm() = default;

void TBrowseFtpForm::Connect(const QString& host, int port, const QString& user,
                             const QString& password, bool passive) {
    // Kept in a local until the login succeeds, so a failed Connect leaves m_client as it was.
    auto client = std::make_unique<TFtpClient>();
    client->SetTimeout(30000);
    client->Connect(host, port, user, password, passive);
    m_client = std::move(client);
}

void TBrowseFtpForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once, but the root is taken only once. OpenRoot sets the
    // flag before it talks to the server, so a failure is not retried on the next show.
    if (!m_opened && m_client) {
        try {
            OpenRoot();
        } catch (const Exception& e) {
            ShowError(e.Message());
        }
    }
}

void TBrowseFtpForm::OpenRoot() {
    m_opened = true;
    m_root = m_client->Pwd();
    // "/pub" becomes "/pub/", while "/" stays as it is; ChosenPath relies on the closing slash.
    if (!m_root.endsWith(QLatin1Char('/')))
        m_root += QLatin1Char('/');
    Fill();
}

void TBrowseFtpForm::Fill() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on leaving the method, also when a client call throws.
    struct TRestore {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    eFolders->clear();
    eFiles->clear();
    m_current = m_client->Pwd();
    // With root "/pub/" (5 characters), "/pub" has 4 and gets no "..", while "/pub/a" has 6 and
    // does.
    if (m_current.size() > m_root.size())
        eFolders->addItem(QStringLiteral(".."));
    for (const QString& name : m_client->List()) {
        if (m_client->Size(name) >= 0)
            eFiles->addItem(name);
        else
            eFolders->addItem(name);
    }
}

void TBrowseFtpForm::EnterFolder(const QString& name) {
    if (name == QLatin1String(".."))
        m_client->CdUp();
    else
        m_client->Cwd(name);
    Fill();
}

void TBrowseFtpForm::FolderDoubleClicked(QListWidgetItem* item) {
    try {
        EnterFolder(item->text());
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

QString TBrowseFtpForm::ChosenPath(bool file) const {
    QString path = m_current;
    // With root "/pub/", "/pub/a/b" gives "a/b". "/pub" itself lacks the slash, so the second test
    // turns it into an empty path. A folder outside the root keeps its full path.
    if (path.startsWith(m_root))
        path = path.mid(m_root.size());
    else if (path + QLatin1Char('/') == m_root)
        path.clear();
    const QListWidgetItem* item = file ? eFiles->currentItem() : eFolders->currentItem();
    // A list can keep a current item that is no longer selected, so both are checked.
    if (!item ||
        (file ? !eFiles->currentItem()->isSelected() : !eFolders->currentItem()->isSelected()))
        return path;
    if (!file && item->text() == QLatin1String(".."))
        return path;
    if (!path.isEmpty())
        path += QLatin1Char('/');
    return path + item->text();
}
