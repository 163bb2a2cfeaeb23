#include "ServerTestSupport.h"

#include "core/qzSQLite.h"
#include "flow/FlowHistory.h"
#include "server/TriggerKinds.h"
#include "startup/EngineStartup.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class TServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        StartEngine(TEngineHost::Console);
        RegisterTriggers();
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new TServerEnvironment);

} // namespace

QString WriteTestProject(const QString& folder, const QString& name, bool failing) {
    const QString fileName = folder + QLatin1Char('/') + name + QStringLiteral(".ovproj");
    QString text = QStringLiteral("object TFlowProject\r\n"
                                  "  Variables = <\r\n"
                                  "    item\r\n"
                                  "      VariableName = 'Who'\r\n"
                                  "      Prompt = True\r\n"
                                  "      DataType = vdtString\r\n"
                                  "    end\r\n"
                                  "    item\r\n"
                                  "      VariableName = 'Internal'\r\n"
                                  "      DataType = vdtString\r\n"
                                  "    end>\r\n"
                                  "  History = True\r\n"
                                  "  WriteLog = True\r\n"
                                  "  UseScript = False\r\n"
                                  "  object TExpressionAction\r\n"
                                  "    Enabled = True\r\n"
                                  "    DisplayName = 'Remember'\r\n"
                                  "    BreakPoint = False\r\n"
                                  "    Expression = 'Who'\r\n"
                                  "    AssignToVar = 'Internal'\r\n"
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
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    return fileName;
}

int HistoryRowsOf(const QString& projectFile) {
    if (!QFileInfo::exists(HistoryDatabaseFileName()))
        return 0;
    TSQLiteDatabase db;
    db.Open(HistoryDatabaseFileName(), false);
    TSQLiteStatement query(db, QStringLiteral("SELECT COUNT(*) FROM History h JOIN Projects p ON "
                                              "p.Id = h.Project WHERE p.ProjectName = :Name"));
    query.Bind(QStringLiteral(":Name"), Variant(projectFile));
    return query.Step() ? int(query.Column(0).ToInt64()) : 0;
}
