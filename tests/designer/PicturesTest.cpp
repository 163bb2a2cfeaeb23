// The pictures of the action kinds, as the new-action dialog, the tree and the editors show
// them.

#include "DesignerTestSupport.h"
#include "flow/FlowRegistry.h"
#include "flow/forms/DMFlow.h"
#include "ui/ImageList.h"

#include <QAction>
#include <QImage>
#include <QMap>
#include <QToolButton>

#include <memory>

TEST_F(DesignerTest, EveryRegisteredActionKind_HasAPictureOfItsOwn) {
    TImageList* images = GetActionImages();
    ASSERT_GT(ActionRegistry().Count(), 100);
    QStringList standIns;
    QMap<QByteArray, int> indexOfPicture; // the painted pixels, so that no two kinds look alike
    QStringList lookAlikes;
    for (int i = 0; i < ActionRegistry().Count(); ++i) {
        std::unique_ptr<TFlowAction> action(ActionRegistry().Entry(i)->Create());
        const int index = action->GetImageIndex();
        const QString kind = QStringLiteral("%1 (%2)").arg(ActionRegistry().Caption(i)).arg(index);
        if (index < 0 || images->FileName(index).isEmpty()) {
            standIns << kind;
            continue;
        }
        const QImage image = images->Pixmap(index).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(20, 20)) << kind.toStdString();
        const QByteArray pixels(reinterpret_cast<const char*>(image.constBits()),
                                image.sizeInBytes());
        EXPECT_NE(image.pixelColor(10, 10).alpha() + image.pixelColor(5, 5).alpha() +
                      image.pixelColor(14, 14).alpha(),
                  0)
            << kind.toStdString();
        const int seen = indexOfPicture.value(pixels, -1);
        if (seen >= 0 && seen != index)
            lookAlikes << QStringLiteral("%1 looks like %2").arg(kind).arg(seen);
        indexOfPicture.insert(pixels, index);
    }
    EXPECT_TRUE(standIns.isEmpty()) << standIns.join(", ").toStdString();
    EXPECT_TRUE(lookAlikes.isEmpty()) << lookAlikes.join(", ").toStdString();
}

namespace {

// Pixels a person reads as coloured: opaque enough and clearly saturated.
int ColouredPixels(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 128 && c.hsvSaturation() > 100)
                ++count;
        }
    return count;
}

} // namespace

// Run is the command people look for first: enabled, its button must not look disabled.
TEST_F(DesignerTest, RunButton_LooksEnabledWhileEnabled_AndGreyedWhileDisabled) {
    QToolButton* button = nullptr;
    for (QToolButton* b : Form->findChildren<QToolButton*>())
        if (b->defaultAction() == Form->acRun)
            button = b;
    ASSERT_NE(button, nullptr);
    Form->acRun->setEnabled(true);
    ASSERT_TRUE(button->isEnabled());
    const QSize size = button->iconSize();
    const QImage enabled = Form->acRun->icon().pixmap(size, QIcon::Normal).toImage();
    const QImage disabled = Form->acRun->icon().pixmap(size, QIcon::Disabled).toImage();
    ASSERT_FALSE(enabled.isNull());
    // A filled, coloured triangle: a good part of the square, not a grey outline.
    EXPECT_GT(ColouredPixels(enabled), size.width() * size.height() / 5);
    EXPECT_EQ(ColouredPixels(disabled), 0);
}
