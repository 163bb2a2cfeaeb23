// The editors of the mail and FTP actions: pages, checks in their order, what they save, and
// the FTP browser against a real FTP server on loopback.

#include "actions/data/forms/net/MailFtpEditors.h"
#include "support/EditorCases.h"
#include "actions/data/net/NetPeers.h"
#include "actions/data/DataActions.h"
#include "actions/data/forms/DataEditors.h"
#include "actions/data/forms/net/FFtpBrowser.h"
#include "core/qzExceptions.h"
#include "flow/forms/FlowActionEditors.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTabWidget>

namespace {

// Checks the mail and FTP editors at three levels. Each row of this table runs as a test of its
// own through CheckEditorCase, with starting properties, entered texts, an expected message or
// nullptr, and the properties expected afterwards. A further test creates one editor of each kind
// and inspects its title, pages and password field. The last test needs no action at all: it
// connects TBrowseFtpForm to a local peer, opens the root, and then moves through folders and
// reads the chosen path.
const TEditorCase Cases[] = {
    {"FtpNoHost",
     "TFTPDownloadAction",
     {},
     {{"Host", ""}, {"Source", "*.txt"}, {"Destination", "/d"}},
     "Enter host.",
     {}},
    {"FtpNoPassword",
     "TFTPDeleteAction",
     {{"Host", "ftp.local"}, {"Username", "ann"}},
     {{"Source", "*.txt"}},
     "Enter password.",
     {}},
    {"FtpDownloadNoDestination",
     "TFTPDownloadAction",
     {{"Host", "h"}, {"Username", "u"}, {"Password", "p"}},
     {{"Source", "*.txt"}},
     "Enter destination.",
     {}},
    {"FtpPortNotANumber",
     "TFTPRenameAction",
     {{"Host", "h"}, {"Username", "u"}, {"Password", "p"}},
     {{"Port", "abc"}, {"Source", "a.txt"}, {"Destination", "b.txt"}},
     "'abc' is not a valid integer value",
     {{"Port", "21"}}},
    {"FtpUploadSaved",
     "TFTPUploadAction",
     {{"Host", "h"}, {"Port", 2121}},
     {{"Username", "u"},
      {"Password", "p"},
      {"Source", "/d/*.txt"},
      {"Destination", "in/deep"},
      {"Passive", "True"},
      {"OnlyNewer", "True"}},
     nullptr,
     {{"Port", "2121"},
      {"Destination", "in/deep"},
      {"Passive", "true"},
      {"OnlyNewer", "true"},
      {"Password", "p"}}},
    {"FtpListSaved",
     "TFTPListAction",
     {{"Host", "h"}, {"Username", "u"}, {"Password", "p"}},
     {{"Source", ""}, {"AssignToVar", "Total"}},
     nullptr,
     {{"AssignToVar", "Total"}}},
    {"SendMailNoChecks",
     "TSendMailAction",
     {{"Host", "smtp.local"}, {"TLS", 3}},
     {{"SendTo", "a@b.c"}, {"Port", "587"}, {"TLS", "Require TLS"}, {"Authenticate", "True"}},
     nullptr,
     {{"Host", "smtp.local"},
      {"Port", "587"},
      {"SendTo", "a@b.c"},
      {"TLS", "utUseRequireTLS"},
      {"Authenticate", "true"}}},
    {"CheckMailSaved",
     "TCheckMailAction",
     {{"Port", 110}},
     {{"Host", "pop.local"}, {"Port", "995"}, {"UserName", "ann"}, {"Password", "pw"}},
     nullptr,
     {{"Host", "pop.local"}, {"Port", "995"}, {"Password", "pw"}}},
};

class MailFtpEditors : public ::testing::TestWithParam<TEditorCase> {
protected:
    // gtest treats the table tests and the TEST_F below as two suites, so this can run twice in
    // one process and the registrations must bear being repeated.
    static void SetUpTestSuite() {
        RegisterDataActions();
        RegisterFlowActionEditors();
        RegisterDataEditors();
    }
};

// FtpNoHost leaves the password unset too, yet expects the host message, so the host is checked
// first. FtpPortNotANumber enters "abc" and must find Port still at 21. In SendMailNoChecks the
// list text "Require TLS" comes back as the enum name utUseRequireTLS.
TEST_P(MailFtpEditors, LoadsRefusesOrSaves) {
    CheckEditorCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Editors, MailFtpEditors, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Uses the parameterised fixture just for its registrations. A TEST_F has no parameter, so
// GetParam must not be called here.
TEST_F(MailFtpEditors, PagesCaptionsAndMaskedPasswords) {
    const struct {
        const char* Class;
        const char* Caption;
        QStringList Pages; // after General and Runtime
    } kinds[] = {
        {"TFTPDownloadAction", "FTP download action", {"Connection", "Details"}},
        {"TFTPUploadAction", "FTP upload action", {"Connection", "Details"}},
        {"TFTPListAction", "FTP list action", {"Connection", "Details"}},
        {"TFTPDeleteAction", "FTP delete action", {"Connection", "Details"}},
        {"TFTPRenameAction", "FTP rename action", {"Connection", "Details"}},
        {"TSendMailAction", "Send mail action", {"SMTP", "Mail"}},
        {"TCheckMailAction", "Check mail action", {"Details"}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.Class);
        // No project takes this action, so the test owns it. It is declared before the editor and
        // therefore outlives it. The cast is unchecked: each class name in the table must be that
        // of a flow action.
        std::unique_ptr<TFlowAction> action(
            static_cast<TFlowAction*>(CreateComponent(QString::fromLatin1(k.Class), nullptr)));
        std::unique_ptr<TActionEditForm> editor(CreateActionEditor(action.get()));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle(), k.Caption);
        QStringList pages;
        // Starts at 2 to skip the General and Runtime pages.
        for (int i = 2; i < editor->PageControl1->count(); ++i)
            pages << editor->PageControl1->tabText(i);
        EXPECT_EQ(pages, k.Pages);
        auto* password = editor->findChild<QLineEdit*>("ePassword");
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    }
}

TEST(FtpBrowser, WalksFoldersAndGivesPathsBelowTheRoot) {
    const QString root = TestScratchDir() + "/ftpbrowse/";
    // Clears what an earlier run left, because the listings below are compared exactly.
    QDir(root).removeRecursively();
    QDir().mkpath(root + "pub/deep");
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(root + "top.txt").open(QIODevice::WriteOnly);
    QFile f(root + "pub/a.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a");
    f.close();
    TNetPeer peer;
    ASSERT_TRUE(peer.Start("ftp_peer.py", {root})) << peer.Why().toStdString();

    TBrowseFtpForm browser;
    browser.Connect("127.0.0.1", peer.Port, "orvane", "s3cret", true);
    browser.OpenRoot();
    const auto items = [](QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    };
    // The root offers no ".." entry, so the browser cannot climb above the folder it started in.
    EXPECT_EQ(items(browser.eFolders), QStringList{"pub"});
    EXPECT_EQ(items(browser.eFiles), QStringList{"top.txt"});
    // With no row selected the chosen path is empty.
    EXPECT_EQ(browser.ChosenPath(true), "");

    browser.EnterFolder("pub");
    // Below the root ".." takes row 0, which moves "deep" to row 1, the row selected further down.
    EXPECT_EQ(items(browser.eFolders), QStringList({"..", "deep"}));
    EXPECT_EQ(items(browser.eFiles), QStringList{"a.txt"});
    browser.eFiles->setCurrentRow(0);
    // The argument picks the list: true takes the selected file, false the selected folder. The
    // path is relative to the root, so "a.txt" inside "pub" gives "pub/a.txt".
    EXPECT_EQ(browser.ChosenPath(true), "pub/a.txt");
    browser.eFolders->setCurrentRow(1);
    EXPECT_EQ(browser.ChosenPath(false), "pub/deep");

    browser.EnterFolder("..");
    EXPECT_EQ(items(browser.eFolders), QStringList{"pub"});

    // A second form makes its own connection; a refused login must surface as an exception from
    // Connect.
    TBrowseFtpForm refused;
    EXPECT_THROW(refused.Connect("127.0.0.1", peer.Port, "orvane", "wrong", true), Exception);
}

} // namespace
