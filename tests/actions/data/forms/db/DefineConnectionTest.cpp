// "Define connection": choosing a kind puts its frame in the dialog (one at a time), a given
// connection shows with its settings, OK refuses an empty name, "Test" opens and reports; the
// connection-kind editors' "Define" takes the dialog's connection.

#include "flow/forms/FormsTestSupport.h"
#include "actions/data/forms/db/FDefineConnection.h"
#include "connections/ConnectionKinds.h"
#include "connections/ConnectionMySQL.h"
#include "connections/ConnectionSQLite.h"
#include "connections/forms/RegisterConnectionFrames.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// The dialog fills its list from the registered kinds and shows a registered frame for the chosen
// one, so both registrations run before the first test. The tests call the dialog's handlers
// directly and never run it modally.
class DefineConnection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterConnections();
        RegisterConnectionFrames();
    }
    // Picks a kind by class name as a user would from the list. findData gives -1 for a class that
    // isn't listed; the ASSERT then leaves this helper, but the calling test goes on.
    void Choose(TDefineConnectionForm& dialog, const QString& className) {
        const int at = dialog.eConnectionType->findData(className);
        ASSERT_GE(at, 0) << className.toStdString();
        dialog.eConnectionType->setCurrentIndex(at);
        dialog.eConnectionTypeChange();
    }
    // The frame's line edit of that name.
    static QLineEdit* Edit(TDefineConnectionForm& dialog, const char* name) {
        // The frame is replaced with each kind, so look the edit up again after a change. The
        // result is null when the current frame has no edit of that name.
        return dialog.pConnection->findChild<QLineEdit*>(QLatin1String(name));
    }
};

// Each entry carries the class name as its data and the readable name as its text; code that
// selects a kind has to search the data.
TEST_F(DefineConnection, KindsAreListedSortedByClassAndShownByName) {
    TDefineConnectionForm dialog;
    QStringList classes, shown;
    for (int i = 0; i < dialog.eConnectionType->count(); ++i) {
        classes << dialog.eConnectionType->itemData(i).toString();
        shown << dialog.eConnectionType->itemText(i);
    }
    QStringList sorted = ConnectionKinds();
    sorted.sort();
    EXPECT_EQ(classes, sorted);
    EXPECT_EQ(shown.at(classes.indexOf(QStringLiteral("TConnectionMySQL"))), "MySQL");
    // Listing the kinds selects none, so there is no connection yet.
    EXPECT_EQ(dialog.Connection(), nullptr);
}

TEST_F(DefineConnection, ChangingTheKindTwiceLeavesOneFrame) {
    TDefineConnectionForm dialog;
    Choose(dialog, QStringLiteral("TConnectionMySQL"));
    Choose(dialog, QStringLiteral("TConnectionSQLite"));
    int frames = 0;
    // Counts widgets only, since a layout is also a child object. No event loop runs between the
    // second choice and this count, so an old frame left under the panel for later deletion would
    // be counted too.
    for (QObject* child : dialog.pConnection->children())
        frames += child->isWidgetType() ? 1 : 0;
    EXPECT_EQ(frames, 1);
    EXPECT_NE(qobject_cast<TConnectionSQLite*>(dialog.Connection()), nullptr);
}

// Uses one dialog for a refused and then an accepted OK, and checks that the edits reach the
// dialog's own connection rather than the one passed in.
TEST_F(DefineConnection, GivenConnectionShowsAndOkTakesTheFrameOrRefusesNoName) {
    TInteractionScope boxes;
    TConnectionMySQL given;
    given.SetHost(QStringLiteral("db.example.org"));
    given.SetDatabaseName(QStringLiteral("shop"));
    given.SetCoded(true);
    TDefineConnectionForm dialog;
    dialog.SetConnection(given);
    EXPECT_TRUE(dialog.cbEncode->isChecked());
    EXPECT_EQ(dialog.eConnectionType->currentData().toString(), "TConnectionMySQL");
    ASSERT_NE(Edit(dialog, "eHost"), nullptr);
    EXPECT_EQ(Edit(dialog, "eHost")->text(), "db.example.org");

    // SetConnection brought the settings but no name, so this first OK is refused.
    dialog.btnOkClick();
    EXPECT_EQ(boxes->Messages, QStringList{"Error: Enter name"});
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // Messages add up over the scope; without clearing, the earlier refusal would still be in the
    // list.
    boxes->Messages.clear();
    dialog.eName->setText(QStringLiteral("db"));
    Edit(dialog, "eHost")->setText(QStringLiteral("other.example.org"));
    dialog.cbEncode->setChecked(false);
    dialog.btnOkClick();
    EXPECT_TRUE(boxes->Messages.isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    auto* taken = qobject_cast<TConnectionMySQL*>(dialog.Connection());
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->Host(), "other.example.org");
    // This field was not touched in the dialog, so its value must have come through from the given
    // connection.
    EXPECT_EQ(taken->DatabaseName(), "shop");
    EXPECT_FALSE(taken->Coded());
    EXPECT_EQ(given.Host(), "db.example.org"); // the given one is left alone
}

TEST_F(DefineConnection, TestReportsSuccessOrTheErrorWithItsClass) {
    TInteractionScope boxes;
    TDefineConnectionForm dialog;
    dialog.btnTestClick(); // no kind yet: nothing happens
    EXPECT_TRUE(boxes->Messages.isEmpty());
    Choose(dialog, QStringLiteral("TConnectionSQLite"));
    QLineEdit* file = Edit(dialog, "eDatabaseName");
    ASSERT_NE(file, nullptr);
    // The file need not exist: SQLite creates it on opening, so a new folder is enough for
    // success.
    file->setText(NewTestFolder(QStringLiteral("define")) + QStringLiteral("/t.db"));
    dialog.btnTestClick();
    EXPECT_EQ(boxes->Messages, QStringList{"Info: Test connection succeeded."});
    // "Test" closes the connection again after a successful try.
    EXPECT_FALSE(dialog.Connection()->Active());

    boxes->Messages.clear();
    // SQLite creates a missing file but not a missing folder, so opening fails here.
    file->setText(QStringLiteral("/nonexistent/folder/t.db"));
    dialog.btnTestClick();
    ASSERT_EQ(boxes->Messages.size(), 1);
    // Only the start is compared: the prefix and the error class on the first line. The database's
    // own text follows after the line break.
    EXPECT_TRUE(boxes->Messages[0].startsWith(QStringLiteral("Error: Error EDatabaseError\n")))
        << boxes->Messages[0].toStdString();
    EXPECT_TRUE(dialog.isHidden() || dialog.result() != QDialog::Accepted);
}

} // namespace
