// The validators of editor input.
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "ui/qzEditorChecks.h"

#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <memory>

TEST(Validators, ShowTheMessageThenAbortSilently) {
    // Takes the place of the real service, so messages are recorded and no window waits for an
    // answer.
    TInstalledRecorder installed;
    QLineEdit edit;
    QComboBox combo;
    // Both controls are still empty here, so each check has to show its own message and then
    // throw.
    EXPECT_THROW(CheckEditText(&edit, "Enter name."), EAbort);
    EXPECT_THROW(CheckComboText(&combo, "Select kind."), EAbort);
    EXPECT_THROW(CheckComboSelected(&combo, "Select item."), EAbort);
    EXPECT_EQ(installed.service->shown,
              QStringList({"Error: Enter name.", "Error: Select kind.", "Error: Select item."}));

    struct TNumber {
        const char* text;
        bool ok;
    } numbers[] = {
        {"12", true}, {" -5", true}, {"12a", false}, {"99999999999", false}, {"", false}};
    for (const TNumber& n : numbers) {
        edit.setText(n.text);
        if (n.ok)
            EXPECT_NO_THROW(CheckEditNumber(&edit)) << n.text;
        else
            EXPECT_THROW(CheckEditNumber(&edit), EAbort) << n.text;
    }
    // The last case, the empty text, gets the same message as a malformed number.
    EXPECT_EQ(installed.service->shown.last(), "Error: Enter number.");

    edit.setText("x");
    combo.addItem("one");
    combo.setCurrentIndex(0);
    EXPECT_NO_THROW(CheckEditText(&edit, "m"));
    EXPECT_NO_THROW(CheckComboSelected(&combo, "m"));
}
