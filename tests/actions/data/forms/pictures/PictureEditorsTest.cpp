// The editors of the picture actions: their checks, what they store, and the capture
// editor's area that is loaded and saved only in area mode.

#include "actions/data/forms/pictures/PictureEditors.h"
#include "actions/data/pictures/ActionCaptureImage.h"
#include "actions/data/DataActions.h"
#include "actions/data/forms/DataEditors.h"
#include "support/EditorCases.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

namespace {

// SANE finds only its test back-end (it reads its folder once per process).
void UseSaneTestSources() {
    // The initialiser of a function-local static runs on the first call only, so the fixture and
    // the source-list test can both call this in either order.
    static const bool done = [] {
        const QString dir = TestScratchDir() + "/sane";
        QDir().mkpath(dir);
        // The file is closed, and so written out, when the lambda returns, which is before an
        // editor can make SANE read it.
        QFile conf(dir + "/dll.conf");
        conf.open(QIODevice::WriteOnly);
        conf.write("test\n");
        qputenv("SANE_CONFIG_DIR", dir.toUtf8());
        return true;
    }();
    (void)done;
}

class PictureEditors : public ::testing::TestWithParam<TEditorCase> {
protected:
    static void SetUpTestSuite() {
        // Comes before the editors, because Aquire_Saves opens one whose source list asks SANE for
        // devices.
        UseSaneTestSources();
        RegisterDataActions();
        RegisterDataEditors();
    }
};

TEST_P(PictureEditors, LoadsRefusesOrSaves) {
    CheckEditorCase(GetParam());
}

// Rows name some properties that are not entered, to show that a save leaves them alone:
// Resize_Saves keeps NewWidth at 640 and FlipH at false, and Watermark_Saves keeps Opacity at 25.
// Enums are set as numbers, chosen by list text and read back by name, as with "Bottom right" and
// wpBottomRight. An emptied number field must stop the save with "Enter number."
const TEditorCase Cases[] = {
    {"Resize_WidthMustBeANumber",
     "TResizeImageAction",
     {},
     {{"NewWidth", ""}},
     "Enter number.",
     {}},
    {"Resize_HeightMustBeANumber",
     "TResizeImageAction",
     {},
     {{"NewHeight", ""}},
     "Enter number.",
     {}},
    {"Resize_Saves",
     "TResizeImageAction",
     {{"Source", "/in/*.jpg"}, {"NewWidth", 640}, {"KeepAspectRatio", true}},
     {{"Destination", "/out"},
      {"NewHeight", "480"},
      {"Resize", "True"},
      {"FlipV", "True"},
      {"KeepAspectRatio", "False"}},
     nullptr,
     {{"Source", "/in/*.jpg"},
      {"Destination", "/out"},
      {"NewWidth", "640"},
      {"NewHeight", "480"},
      {"Resize", "true"},
      {"KeepAspectRatio", "false"},
      {"FlipH", "false"},
      {"FlipV", "true"}}},
    {"Watermark_OpacityMustBeANumber",
     "TWatermarkAction",
     {},
     {{"Opacity", ""}},
     "Enter number.",
     {}},
    {"Watermark_Saves",
     "TWatermarkAction",
     {{"Position", 1}, {"Opacity", 25}},
     {{"Source", "/in/*.png"},
      {"Destination", "/out/one.png"},
      {"Watermark", "/w.png"},
      {"Position", "Bottom right"}},
     nullptr,
     {{"Destination", "/out/one.png"},
      {"Watermark", "/w.png"},
      {"Position", "wpBottomRight"},
      {"Opacity", "25"}}},
    {"Capture_Saves",
     "TCaptureImageAction",
     {{"CaptureMode", 1}},
     {{"Destination", "/shot.png"}, {"CaptureMode", "Screen"}},
     nullptr,
     {{"Destination", "/shot.png"}, {"CaptureMode", "cmScreen"}}},
    {"Aquire_Saves",
     "TAquireImageAction",
     {{"RequestedImageFormat", 2}},
     {{"Source", "test:1"},
      {"Destination", "/scan.tif"},
      {"RequestedImageFormat", "TrueColor"},
      {"ShowUI", "True"}},
     nullptr,
     {{"Source", "test:1"},
      {"Destination", "/scan.tif"},
      {"RequestedImageFormat", "ifTrueColor"},
      {"ShowUI", "true"},
      {"ShowProgress", "false"}}},
};

INSTANTIATE_TEST_SUITE_P(Editors, PictureEditors, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The area's edges show and are stored only in area mode; a text that is no number fails
// the save with the conversion error.
TEST(PictureEditorsArea, EdgesOnlyInAreaMode) {
    RegisterDataActions();
    RegisterDataEditors();
    // One recorder serves all three blocks below, so a message from either of the first two would
    // upset the count in the last.
    TInteractionScope boxes;
    TFlowProject project;
    auto* capture = new TCaptureImageAction();
    capture->SetDisplayName("Capture1");
    capture->SetCaptureMode(cmScreen);
    // A value that differs from the empty field and from the 99 typed later, so both a wrong load
    // and a wrong save would show.
    capture->SetCaptureX(7);
    project.AddAction(capture);
    {
        // Each block opens a new editor on the same action and destroys it at its end, so the next
        // one loads what the action really holds.
        std::unique_ptr<TActionEditForm> editor(CreateActionEditor(capture));
        auto* form = static_cast<TCaptureImageEditor*>(editor.get());
        form->PrepareEdit();
        form->show();
        EXPECT_EQ(form->eLeft->text(), QString()) << "not loaded outside area mode";
        form->eLeft->setText("99");
        // This save stores the destination in the action, so the later blocks need not enter it.
        Type(*form, "Destination", "/a.png");
        form->btnOk->click();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(capture->CaptureX(), 7) << "not saved outside area mode";
    }
    // The mode is changed on the action between two editors; the second has to load the 7 that the
    // first neither showed nor overwrote.
    capture->SetCaptureMode(cmArea);
    // An edge may be negative: -20 has to be shown as text and come through the save unchanged.
    capture->SetCaptureY(-20);
    {
        std::unique_ptr<TActionEditForm> editor(CreateActionEditor(capture));
        auto* form = static_cast<TCaptureImageEditor*>(editor.get());
        form->PrepareEdit();
        form->show();
        EXPECT_EQ(form->eLeft->text(), "7");
        EXPECT_EQ(form->eTop->text(), "-20");
        // Width and height are entered while left and top stay as loaded, so the save mixes typed
        // and untouched edges.
        form->eWidth->setText("300");
        form->eHeight->setText("200");
        form->btnOk->click();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(capture->CaptureW(), 300);
        EXPECT_EQ(capture->CaptureH(), 200);
        EXPECT_EQ(capture->CaptureY(), -20);
    }
    {
        std::unique_ptr<TActionEditForm> editor(CreateActionEditor(capture));
        auto* form = static_cast<TCaptureImageEditor*>(editor.get());
        form->PrepareEdit();
        form->show();
        form->eWidth->setText("wide");
        form->btnOk->click();
        // A failed conversion must keep the dialog from being accepted; the message is then the
        // only one recorded so far.
        EXPECT_NE(form->result(), QDialog::Accepted);
        ASSERT_EQ(boxes->Messages.size(), 1);
        EXPECT_TRUE(boxes->Messages.first().contains("'wide' is not a valid integer value"))
            << boxes->Messages.first().toStdString();
        // Still the 300 saved by the block before, so the failed save did not touch the width.
        EXPECT_EQ(capture->CaptureW(), 300);
    }
}

// The source list holds what SANE finds; a stored name it does not find is kept.
TEST(PictureEditorsSources, ListsTheScannersAndKeepsAnUnknownName) {
    UseSaneTestSources();
    RegisterDataActions();
    RegisterDataEditors();
    TInteractionScope boxes;
    TFlowProject project;
    auto* action = static_cast<TFlowAction*>(CreateComponent("TAquireImageAction", nullptr));
    action->SetDisplayName("Aquire1");
    // The action was created by class name and is held as a TFlowAction, so its Source is set
    // through Qt's property system. The name must be one that SANE's test back-end does not
    // report.
    action->setProperty("Source", "scanner elsewhere");
    project.AddAction(action);
    std::unique_ptr<TActionEditForm> editor(CreateActionEditor(action));
    auto* form = static_cast<TFieldsEditForm*>(editor.get());
    form->PrepareEdit();
    form->show();
    auto* sources = form->Control<QComboBox>("Source");
    ASSERT_NE(sources, nullptr);
    QStringList items;
    for (int i = 0; i < sources->count(); ++i)
        items << sources->itemText(i);
    // Checks for the two test devices and not for an exact list, so further entries do no harm.
    EXPECT_TRUE(items.contains("test:0") && items.contains("test:1"))
        << items.join(',').toStdString();
    EXPECT_EQ(sources->currentText(), "scanner elsewhere");
    Type(*form, "Destination", "/scan.png");
    form->btnOk->click();
    // The save must write the unknown name back and not swap it for a device from the list.
    EXPECT_EQ(action->property("Source").toString(), "scanner elsewhere");
}

} // namespace
