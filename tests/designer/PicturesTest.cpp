// The pictures of the action kinds, as the new-action dialog, the tree and the editors show
// them.

#include "DesignerTestSupport.h"
#include "flow/FlowRegistry.h"
#include "flow/forms/DMFlow.h"
#include "ui/ImageList.h"

#include <QImage>
#include <QMap>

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
