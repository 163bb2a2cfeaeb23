// The validators of editor input.
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "ui/qzEditorChecks.h"

#include "support/TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Records messages and answers questions from a preset result.
class TRecordingService : public IInteractionService {
public:
    int answer = mrNo;
    QStringList shown;
    void ShowMessage(TDialogKind, const QString& caption, const QString& text) override {
        shown.append(caption + ": " + text);
    }
    int Ask(TDialogKind, const QString& caption, const QString& text, TDialogButtons,
            int) override {
        shown.append(caption + "? " + text);
        return answer;
    }
    bool InputQuery(const QString&, const QString&, QString&, bool) override { return false; }
    QString ClipboardText() override { return {}; }
    void SetClipboardText(const QString&) override {}
    bool IsInteractive() const override { return true; }
};

struct TInstalled {
    TRecordingService* service;
    std::unique_ptr<IInteractionService> old;
    TInstalled() {
        auto s = std::make_unique<TRecordingService>();
        service = s.get();
        old = SetInteraction(std::move(s));
    }
    ~TInstalled() { SetInteraction(std::move(old)); }
};

} // namespace

TEST(Validators, ShowTheMessageThenAbortSilently) {
    TInstalled installed;
    QLineEdit edit;
    QComboBox combo;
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
    EXPECT_EQ(installed.service->shown.last(), "Error: Enter number.");

    edit.setText("x");
    combo.addItem("one");
    combo.setCurrentIndex(0);
    EXPECT_NO_THROW(CheckEditText(&edit, "m"));
    EXPECT_NO_THROW(CheckComboSelected(&combo, "m"));
}
