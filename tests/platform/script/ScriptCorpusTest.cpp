// Runs every program of tests/fixtures/pascal through the engine. Each program checks its own
// results: it passes when it compiles, runs without an error or a non-zero Halt, and ends by
// writing "ok". Programs that do not pass yet are listed in not-yet.txt beside them with the
// reason; a listed program that passes fails the test too, so the list stays true.

#include "ScriptTestSupport.h"
#include "platform/script/ScriptEngine.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Empty when the program passed; otherwise why not.
QString RunProgram(const QString& text) {
    TScriptEngine engine;
    TOutputLines output;
    output.Attach(engine);
    QStringList& lines = output.lines;
    engine.SetScript(text);
    if (!engine.Compile())
        return QStringLiteral("compile: ") + engine.MessageTexts().join(QLatin1Char('|'));
    try {
        engine.Execute();
    } catch (const EScriptHalt& h) {
        if (h.Code() != 0)
            return QStringLiteral("halt %1: %2").arg(h.Code()).arg(lines.join(QLatin1Char('|')));
    } catch (const Exception& e) {
        return QStringLiteral("run: %1: %2").arg(e.ClassName(), e.Message());
    }
    if (lines.isEmpty() || lines.last() != QLatin1String("ok"))
        return QStringLiteral("did not end with ok: ") + lines.join(QLatin1Char('|'));
    return QString();
}

QString CorpusDir() {
    return FixturesDir() + QStringLiteral("/pascal");
}

// "name.pas: reason" lines; '#' starts a comment.
QMap<QString, QString> NotYet() {
    QMap<QString, QString> list;
    QFile f(CorpusDir() + QStringLiteral("/not-yet.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return list;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        list.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return list;
}

TEST(ScriptCorpus, TheRunnerTellsPassFromFail) {
    const QString check =
        QStringLiteral("procedure Check(Ok: Boolean; const What: string);\n"
                       "begin if not Ok then begin WriteLn('FAIL: ', What); Halt(1) end end;\n");
    EXPECT_EQ(RunProgram(check + "begin Check(1 + 1 = 2, 'sum'); WriteLn('ok') end."), "");
    EXPECT_EQ(RunProgram(check + "begin Check(1 + 1 = 3, 'sum'); WriteLn('ok') end."),
              "halt 1: FAIL: sum");
    // Halt ends the program at once: no handler catches it and nothing after it runs.
    EXPECT_EQ(RunProgram("begin try Halt(2) except WriteLn('caught') end; WriteLn('ok') end."),
              "halt 2: ");
    EXPECT_EQ(RunProgram("begin Halt; WriteLn('after') end."), "did not end with ok: ");
    EXPECT_EQ(RunProgram("begin raise Exception.Create('x') end."), "run: Exception: x");
    EXPECT_TRUE(RunProgram("begin Check(True) end.").startsWith("compile: "));
}

TEST(ScriptCorpus, EveryProgramPassesUnlessListed) {
    const QMap<QString, QString> notYet = NotYet();
    const QStringList files =
        QDir(CorpusDir()).entryList({QStringLiteral("*.pas")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 150);
    int passed = 0;
    for (const QString& name : files) {
        QFile f(CorpusDir() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << name.toStdString();
        const QString why = RunProgram(QString::fromUtf8(f.readAll()));
        if (why.isEmpty())
            ++passed;
        if (notYet.contains(name))
            EXPECT_FALSE(why.isEmpty())
                << name.toStdString() << " passes now: take it off not-yet.txt";
        else
            EXPECT_TRUE(why.isEmpty()) << name.toStdString() << ": " << why.toStdString();
    }
    for (const QString& name : notYet.keys())
        EXPECT_TRUE(files.contains(name)) << name.toStdString() << " is listed but missing";
    std::printf("Pascal corpus: %d of %d programs pass\n", passed, int(files.size()));
}

} // namespace
