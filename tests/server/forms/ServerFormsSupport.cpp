/*
 * Prepares what the form tests have in common: the engine and the trigger registrations are
 * started once before the first test, project files are written as text, and a polling timer lets
 * a test act on a modal dialog. The start-up hooks itself into Google Test during static
 * initialisation, so test code has no call to make for it. WhenModalOpens has to be called before
 * the dialog is opened, because a modal exec() holds its caller while the event loop, and with it
 * the timer, keeps running.
 */
#include "ServerFormsSupport.h"

#include "server/FTriggerEdit.h"
#include "server/TriggerKinds.h"
#include "startup/EngineStartup.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class TServerFormsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        StartEngine(TEngineHost::Windows);
        RegisterTriggers();
        RegisterTriggerEditors();
    }
};

// The initialiser does the work, before main runs; the pointer itself is not needed. Google Test
// takes ownership of the environment and deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new TServerFormsEnvironment);

} // namespace

// The actions stand in the order waits, expression, failure, so a failing project has already set
// Seen when it raises. The wait is split by integer division: sleepMs 505 gives ten waits of 50,
// and a value from 1 to 9 gives ten waits of 0.
QString WriteFormsProject(const QString& folder, const QString& name, bool failing, int sleepMs) {
    const QString fileName = folder + QLatin1Char('/') + name + QStringLiteral(".ovproj");
    QString text = QStringLiteral("object TFlowProject\r\n"
                                  "  Variables = <\r\n"
                                  "    item\r\n"
                                  "      VariableName = 'Seen'\r\n"
                                  "      DataType = vdtString\r\n"
                                  "    end>\r\n"
                                  "  History = True\r\n"
                                  "  UseScript = False\r\n");
    // Ten short waits, so that an abort is seen between them.
    for (int i = 0; sleepMs > 0 && i < 10; ++i)
        text += QStringLiteral("  object TSleepAction\r\n"
                               "    Enabled = True\r\n"
                               "    DisplayName = 'Wait%1'\r\n"
                               "    BreakPoint = False\r\n"
                               "    Interval = %2\r\n"
                               "  end\r\n")
                    .arg(i)
                    .arg(sleepMs / 10);
    // Inside a quoted value a doubled quote stands for one, so '''seen''' is the expression
    // 'seen', a string constant.
    text += QStringLiteral("  object TExpressionAction\r\n"
                           "    Enabled = True\r\n"
                           "    DisplayName = 'Remember'\r\n"
                           "    BreakPoint = False\r\n"
                           "    Expression = '''seen'''\r\n"
                           "    AssignToVar = 'Seen'\r\n"
                           "  end\r\n");
    if (failing)
        text += QStringLiteral("  object TRaiseExceptionAction\r\n"
                               "    Enabled = True\r\n"
                               "    DisplayName = 'Fail'\r\n"
                               "    BreakPoint = False\r\n"
                               "    ErrorMsg = 'planned failure'\r\n"
                               "  end\r\n");
    text += QStringLiteral("end\r\n");
    QFile file(fileName);
    // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    return fileName;
}

void WhenModalOpens(std::function<void(QWidget*)> fn) {
    auto* timer = new QTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // The timer is stopped before fn runs, because fn may run the event loop itself and
            // would then be called again. It is deleted later, as this code is still inside its
            // own signal.
            timer->stop();
            timer->deleteLater();
            fn(modal);
        }
    });
    timer->start();
}
