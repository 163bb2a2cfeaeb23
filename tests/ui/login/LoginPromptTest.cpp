// The login dialog through the windowed interaction service, from the main thread and from a
// worker thread (as a connection opened by a run thread asks).

#include "support/TestSupport.h"
#include "ui/FLoginPrompt.h"
#include "ui/qzGuiInteraction.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <sstream>

namespace {

// Acts on the login dialog once it is the active modal window (polled, so that it also runs
// inside the modal loop of a call queued from another thread).
void WhenLoginShows(const std::function<void(TLoginPrompt*)>& action) {
    // The timer has no parent, so its own callback must release it once the dialog has been found.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action]() {
        if (auto* dialog = qobject_cast<TLoginPrompt*>(QApplication::activeModalWidget())) {
            // Stopped before the action, so that an event loop inside the action cannot fire the
            // poll a second time. The timer is still emitting its signal here, hence deleteLater()
            // and not delete.
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start();
}

} // namespace

TEST(LoginPrompt, Ok_WritesBothTextsBack) {
    TGuiInteraction gui;
    // Armed before PromptLogin, which returns only after the dialog has been closed.
    WhenLoginShows([](TLoginPrompt* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Login"));
        EXPECT_EQ(d->lblUserName->text(), QStringLiteral("User name:"));
        EXPECT_EQ(d->lblPassword->text(), QStringLiteral("Password:"));
        EXPECT_EQ(d->eUserName->text(), QStringLiteral("scott"));
        EXPECT_EQ(d->ePassword->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(d->btnOk->isDefault());
        EXPECT_TRUE(d->eUserName->isEnabled());
        d->eUserName->setText(QStringLiteral("admin"));
        d->ePassword->setText(QStringLiteral("tiger"));
        d->btnOk->click();
    });
    QString user = QStringLiteral("scott"), password;
    EXPECT_TRUE(gui.PromptLogin(user, password, true, true));
    EXPECT_EQ(user, QStringLiteral("admin"));
    EXPECT_EQ(password, QStringLiteral("tiger"));
}

TEST(LoginPrompt, CancelFromAWorkerThread_LeavesTheTextsAndDisablesAsAsked) {
    TGuiInteraction gui;
    // The timer belongs to the main thread, so these checks may touch the widgets although a
    // worker asks for the login.
    WhenLoginShows([](TLoginPrompt* d) {
        EXPECT_FALSE(d->eUserName->isEnabled());
        EXPECT_FALSE(d->lblUserName->isEnabled());
        EXPECT_TRUE(d->ePassword->isEnabled());
        // Typed before Cancel, so that the "p" expected at the end proves that the input was
        // dropped.
        d->ePassword->setText(QStringLiteral("typed"));
        d->btnCancel->click();
    });
    QString user = QStringLiteral("u"), password = QStringLiteral("p");
    // Starts as true, so that the false expected below can only come from the call.
    bool answer = true;
    QThread* worker =
        QThread::create([&]() { answer = gui.PromptLogin(user, password, false, true); });
    worker->start();
    // The main thread has to keep handling events while it waits, since the dialog and the polling
    // timer both live there; a plain worker->wait() would hold them up.
    ASSERT_TRUE(WaitUntil([worker]() { return worker->isFinished(); }, 10000));
    delete worker;
    EXPECT_FALSE(answer);
    EXPECT_EQ(user, QStringLiteral("u"));
    EXPECT_EQ(password, QStringLiteral("p"));
}

namespace {

// Feeds standard input from a text for the console service.
struct TConsoleInput {
    std::istringstream input;
    std::streambuf* old;
    // rdbuf() returns the buffer it replaces. The member input is declared before old, so it
    // already exists when its buffer is installed.
    explicit TConsoleInput(const char* text) : input(text), old(std::cin.rdbuf(input.rdbuf())) {}
    ~TConsoleInput() {
        // Put back before input is destroyed, so that std::cin never points at a dead buffer.
        std::cin.rdbuf(old);
        std::cin.clear();
    }
};

} // namespace

TEST(LoginPrompt, Console_AsksEachEnabledTextAndEndOfInputCancels) {
    TConsoleInteraction console;
    // A disabled user name reads no line: "secret" alone then goes to the password. In the last
    // case "admin" is read, but user stays "scott", because a cancelled prompt writes back neither
    // text.
    struct Case {
        const char* input;
        bool userEnabled;
        bool answer;
        const char* user;
        const char* password;
    } cases[] = {
        {"admin\nsecret\n", true, true, "admin", "secret"},
        {"\nsecret\n", true, true, "scott", "secret"}, // an empty line keeps the preset
        {"secret\n", false, true, "scott", "secret"},
        {"admin\n", true, false, "scott", ""}, // no password line: cancelled
    };
    for (const Case& c : cases) {
        TConsoleInput in(c.input);
        QString user = QStringLiteral("scott"), password;
        EXPECT_EQ(console.PromptLogin(user, password, c.userEnabled, true), c.answer) << c.input;
        EXPECT_EQ(user, QString::fromLatin1(c.user));
        EXPECT_EQ(password, QString::fromLatin1(c.password));
    }
}

TEST(LoginPrompt, Console_NeverShowsAPasswordsPreset) {
    TConsoleInteraction console;
    const QString file = NewTestFolder(QStringLiteral("console")) + QStringLiteral("/out.txt");
    // Empties the stdio buffer first, so that earlier output does not land in the file.
    std::fflush(stdout);
    const int saved = dup(1);
    const int out = ::open(file.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Redirects the descriptor itself, which catches output whichever stream it was written
    // through.
    dup2(out, 1);
    {
        // One empty line for each query, so both keep their presets.
        TConsoleInput in("\n\n");
        QString password = QStringLiteral("s3cret"), user = QStringLiteral("scott");
        console.InputQuery(QStringLiteral("Login"), QStringLiteral("Password:"), password, true);
        console.InputQuery(QStringLiteral("Login"), QStringLiteral("User name:"), user, false);
    }
    // Must come before descriptor 1 is restored; text still buffered would otherwise miss the
    // file.
    std::fflush(stdout);
    dup2(saved, 1);
    ::close(out);
    ::close(saved);
    QFile shown(file);
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    const QByteArray text = shown.readAll();
    EXPECT_FALSE(text.contains("s3cret")) << text.constData();
    EXPECT_TRUE(text.contains("[scott]")) << text.constData(); // other presets still show
}
