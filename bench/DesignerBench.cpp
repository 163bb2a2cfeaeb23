// The designer's action tree with a large project: opening a project of 10,000 actions and
// showing it, then moving 1,000 of them by one drag and drop. Beside it, the windowed
// runner's tree, which copies every action into an item of its own, opens the same project.

#include "designer/ActionTreeModel.h"
#include "designer/FMain.h"
#include "flow/FlowProject.h"
#include "runners/FMain.h"
#include "startup/EngineStartup.h"
#include "support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

namespace {

// 100 groups of 99 sleep actions, 100 top-level rows: 10,000 actions in all.
QString BigProjectFile() {
    static QTemporaryDir dir;
    const QString file = dir.path() + "/big.ovproj";
    if (QFile::exists(file))
        return file;
    QString text = "object TFlowProject\r\n  DisplayName = 'Big'\r\n  History = False\r\n"
                   "  WriteLog = False\r\n  UseScript = False\r\n";
    for (int g = 0; g < 100; ++g) {
        text += QString("  object TGroupAction\r\n    Enabled = True\r\n    DisplayName = 'G%1'\r\n"
                        "    Expanded = True\r\n    BreakPoint = False\r\n")
                    .arg(g);
        for (int a = 0; a < 99; ++a)
            text += QString("    object TSleepAction\r\n      Enabled = True\r\n"
                            "      DisplayName = 'A%1_%2'\r\n      BreakPoint = False\r\n"
                            "      Interval = 1\r\n    end\r\n")
                        .arg(g)
                        .arg(a);
        text += "  end\r\n";
    }
    text += "end\r\n";
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(text.toUtf8());
    return file;
}

void Settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

void BM_DesignerOpenAndShow10000(benchmark::State& state) {
    const QString file = BigProjectFile();
    for (auto _ : state) {
        Designer::TMainForm form;
        form.resize(1000, 800);
        form.show();
        Settle();
        QElapsedTimer t;
        t.start();
        form.OpenProjectFile(file);
        form.TreeActions->viewport()->repaint();
        Settle();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (form.Model()->rowCount() != 100)
            state.SkipWithError("the project was not shown whole");
        form.Project()->SetModified(false);
    }
}
BENCHMARK(BM_DesignerOpenAndShow10000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RunnerTreeOpenAndShow10000(benchmark::State& state) {
    const QString file = BigProjectFile();
    for (auto _ : state) {
        TMainForm form(file + ".none");
        form.resize(1000, 800);
        form.show();
        Settle();
        QElapsedTimer t;
        t.start();
        form.OpenProjectFile(file);
        form.TreeActions->viewport()->repaint();
        Settle();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (form.TreeActions->topLevelItemCount() != 100)
            state.SkipWithError("the project was not shown whole");
    }
}
BENCHMARK(BM_RunnerTreeOpenAndShow10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// 1,000 actions of eleven groups, selected and dropped onto the last group in one step.
void BM_DesignerDrag1000(benchmark::State& state) {
    const QString file = BigProjectFile();
    for (auto _ : state) {
        Designer::TMainForm form;
        form.resize(1000, 800);
        form.show();
        form.OpenProjectFile(file);
        Settle();
        TActionTreeModel* model = form.Model();
        QModelIndexList rows;
        QItemSelection selection;
        for (int g = 10; g < 21; ++g)
            for (TFlowAction* a : form.Project()->GetAction(g)->GetActionList()) {
                if (rows.size() == 1000)
                    break;
                rows << model->IndexOf(a, 0);
                selection.select(model->IndexOf(a, 0),
                                 model->IndexOf(a, TActionTreeModel::colCount - 1));
            }
        form.TreeActions->selectionModel()->select(selection, QItemSelectionModel::Select);
        Settle();
        QElapsedTimer t;
        t.start();
        std::unique_ptr<QMimeData> data(model->mimeData(rows));
        const QModelIndex target = model->IndexOf(form.Project()->GetAction(99), 0);
        const bool dropped = model->dropMimeData(data.get(), Qt::MoveAction, -1, 0, target);
        form.TreeActions->viewport()->repaint();
        Settle();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!dropped || form.Project()->GetAction(99)->ActionsCount() != 99 + 1000)
            state.SkipWithError("the drop did not move the rows");
        form.Project()->SetModified(false);
    }
}
BENCHMARK(BM_DesignerDrag1000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir settings;
    qputenv("ORVANEFLOW_USER_APPDATA", settings.path().toUtf8());
    qputenv("ORVANEFLOW_COMMON_APPDATA", settings.path().toUtf8());
    return RunBenchmarks<QApplication>(argc, argv, [] { StartEngine(TEngineHost::Windows); });
}
