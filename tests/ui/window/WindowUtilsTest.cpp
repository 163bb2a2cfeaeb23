// Window placement texts, centring and the folder picker.
#include "core/qzIniUtils.h"
#include "ui/qzWindowUtils.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

TEST(FormPlacement, Texts_Table) {
    QWidget form;
    form.setObjectName("FormUnderTest");
    form.setGeometry(50, 60, 200, 100);
    form.move(50, 60);

    SetFormPlacement(&form, "10;20;410;320;0");
    EXPECT_EQ(form.pos(), QPoint(10, 20));
    EXPECT_EQ(form.size(), QSize(400, 300));
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(GetFormPlacement(&form), "10|20|410|320|0");

    // Left and top of 0 are never applied; width and height follow from the current ones.
    form.move(50, 60);
    SetFormPlacement(&form, "0|0|300|200|0");
    EXPECT_EQ(form.pos(), QPoint(50, 60));
    EXPECT_EQ(form.size(), QSize(250, 140));

    // A part that is no number ends the reading, keeping what was applied.
    SetFormPlacement(&form, "30|x|500|500|1");
    EXPECT_EQ(form.pos(), QPoint(30, 60));
    EXPECT_EQ(form.size(), QSize(250, 140));
    SetFormPlacement(&form, "");
    EXPECT_EQ(form.pos(), QPoint(30, 60));

    SetFormPlacement(&form, "10;20;410;320;1");
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
}

TEST(FormPlacement, SaveAndLoad_ThroughSectionFormPlacement) {
    const QString file = TestScratchDir() + "/placement.ini";
    QWidget a;
    a.setObjectName("MainForm");
    a.move(15, 25);
    a.resize(300, 200);
    SaveFormPlacement(&a, file);
    EXPECT_EQ(ReadIniString(file, "FormPlacement", "MainForm", ""), "15|25|315|225|0");
    QWidget b;
    b.setObjectName("MainForm");
    LoadFormPlacement(&b, file);
    EXPECT_EQ(b.pos(), QPoint(15, 25));
    EXPECT_EQ(b.size(), QSize(300, 200));
}

TEST(Dialogs, SelectFolder_CancelGivesStartAndAcceptGivesChoice) {
    const QString start = NewTestFolder("pick");
    QDir().mkpath(start + "/Chosen");
    QString title;
    QTimer::singleShot(0, [&]() {
        ASSERT_TRUE(WaitUntil([]() { return QApplication::activeModalWidget() != nullptr; }));
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        dialog->reject();
    });
    EXPECT_EQ(SelectFolder(start), start);
    EXPECT_EQ(title, "Destination");

    QTimer::singleShot(0, [&]() {
        ASSERT_TRUE(WaitUntil([]() { return QApplication::activeModalWidget() != nullptr; }));
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(start + "/Chosen");
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(SelectFolder(start), start + "/Chosen");

    // A start folder that does not exist comes back unchanged on cancel.
    QTimer::singleShot(0, [&]() {
        ASSERT_TRUE(WaitUntil([]() { return QApplication::activeModalWidget() != nullptr; }));
        QApplication::activeModalWidget()->close();
    });
    EXPECT_EQ(SelectFolder("/no/such/start"), "/no/such/start");
}

TEST(Dialogs, CenterWindow_PutsTheCentreOnTheScreensCentre) {
    QWidget w;
    w.resize(201, 101);
    w.show();
    CenterWindow(&w);
    const QRect screen = w.screen()->geometry();
    const QSize size = w.frameGeometry().size();
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(screen.width() / 2 - size.width() / 2,
                                                  screen.height() / 2 - size.height() / 2));
    EXPECT_EQ(w.size(), QSize(201, 101));
}
