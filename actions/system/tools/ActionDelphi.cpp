/*
 * Builds a compiler command line from the action's settings, runs the compiler and decides from
 * its output and its result whether the project compiled. When asked to, it first raises the build
 * number in the .res file beside the project and carries the same number into the .dproj file.
 * Execute sets the order: raise the number, collect the arguments, run, scan the output lines,
 * then check the run itself. Settings are expanded through the project at each run, so the stored
 * texts stay unchanged.
 */
#include "ActionDelphi.h"

#include "ActionResVersion.h"
#include "actions/system/files/FileActionCommon.h"
#include "OutsideTool.h"
#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "core/qzStringUtils.h"
#include "flow/actions/ActionCommon.h"

#include <QFile>

#include <cerrno>

namespace {

// The items of a ";" list, each expanded on its own.
QStringList ExpandedItems(const TFlowProject* project, const QString& text) {
    // Variables are replaced before the text is split, so a variable whose value is "a;b" adds two
    // items to the list.
    const QString expanded = project->ReplaceVariables(text);
    QStringList items;
    const int n = ItemCount(expanded, QLatin1Char(';'));
    for (int i = 0; i < n; ++i)
        items << ItemAt(expanded, QLatin1Char(';'), i);
    return items;
}

// The build element's text for a number, in the encoding of the file (UTF-16 with its
// byte-order mark, otherwise 8-bit).
QByteArray BuildElement(int number, bool utf16) {
    const QString text = QStringLiteral("<VerInfo_Build>%1</VerInfo_Build>").arg(number);
    if (!utf16)
        return text.toLatin1();
    // Each QString character unit takes two bytes, hence size() * 2. The QByteArray copies them,
    // so it may outlive the local text.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

QString ChangeToolFileExt(const QString& path, const QString& ext) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A last dot that lies before the last delimiter belongs to a folder name. With ext ".res",
    // "v1.2/app" becomes "v1.2/app.res", and "v1.2/app.dpr" also becomes "v1.2/app.res".
    if (dot < 0 || dot < LastDelimiter(path))
        return path + ext;
    return path.left(dot) + ext;
}

TCompileDelphiAction::TCompileDelphiAction(QObject* owner) : TFlowAction(owner) {}

// Takes the old number from the .res file, which leads; the .dproj file only follows it. Without a
// .res file nothing is changed, and without a .dproj file the .res file alone is updated.
void TCompileDelphiAction::IncrementBuildNumber(const QString& projectFile) {
    const QString resFile = ChangeToolFileExt(projectFile, QStringLiteral(".res"));
    if (!IsExistingFile(resFile))
        return;
    qsizetype m = 0;
    QByteArray res = ReadResourceFile(resFile, m);
    const quint16 oldBuild = VersionWord(res, m + rvFileBuild);
    // The number is a 16-bit word, so 65535 is followed by 0.
    const quint16 newBuild = quint16(oldBuild + 1);
    SetVersionWord(res, m + rvFileBuild, newBuild);
    // The product build is set to the file build's new value, not raised by itself, so the two are
    // equal afterwards even if they differed before.
    SetVersionWord(res, m + rvProductBuild, newBuild);
    WriteResourceFile(resFile, res);

    const QString dproj = ChangeToolFileExt(projectFile, QStringLiteral(".dproj"));
    if (!IsExistingFile(dproj))
        return;
    QFile file(FsPath(dproj));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open file \"%1\". %2").arg(dproj, SystemErrorText(errno)));
    // The whole file is read and closed before the same path is written further down.
    QByteArray content = file.readAll();
    file.close();
    // Only the build element changes: the rest of the file keeps its bytes, its encoding and
    // its byte-order mark, and a file without the element is not written at all.
    const bool utf16 = content.startsWith("\xFF\xFE");
    // The search is for the element holding the old number: with 41 in the .res file it looks for
    // <VerInfo_Build>41</VerInfo_Build> and puts 42 in the first match. A .dproj file that holds
    // some other number does not match and stays as it is.
    const QByteArray oldElement = BuildElement(oldBuild, utf16);
    const qsizetype at = content.indexOf(oldElement);
    if (at < 0)
        return;
    content.replace(at, oldElement.size(), BuildElement(newBuild, utf16));
    WriteResourceFile(dproj, content);
}

QStringList TCompileDelphiAction::CompilerArguments() const {
    const TFlowProject* project = GetProject();
    auto expand = [project](const QString& text) { return project->ReplaceVariables(text); };
    const QString projectFile = expand(m_projectFile);
    QStringList args;
    if (m_build)
        args << QStringLiteral("-B");
    if (!m_conditionals.isEmpty())
        args << QStringLiteral("-D") +
                    ExpandedItems(project, m_conditionals).join(QLatin1Char(';'));
    // The output folder is passed only when the expanded project name ends in .dpr, in upper or
    // lower case; for another kind of project the setting has no effect.
    if (!m_outputPath.isEmpty() && projectFile.endsWith(QLatin1String(".dpr"), Qt::CaseInsensitive))
        args << QStringLiteral("-E") + expand(m_outputPath);
    const QString searchList = ExpandedItems(project, m_searchPath).join(QLatin1Char(';'));
    // Counted on the expanded text and used twice: -I here and -O, -R and -U further down are
    // given together or not at all, all with the same list.
    const bool hasSearchList = ItemCount(expand(m_searchPath), QLatin1Char(';')) > 0;
    if (hasSearchList)
        args << QStringLiteral("-I") + searchList;
    if (!m_packageOutputDir.isEmpty())
        args << QStringLiteral("-LE") + expand(m_packageOutputDir);
    if (!m_dcpOutputDir.isEmpty())
        args << QStringLiteral("-LN") + expand(m_dcpOutputDir);
    if (!m_dcuPath.isEmpty()) {
        const QString dcu = expand(m_dcuPath);
        args << QStringLiteral("-N0") + dcu << QStringLiteral("-NH") + dcu
             << QStringLiteral("-NO") + dcu;
    }
    args << QStringLiteral("-NS;");
    if (hasSearchList)
        args << QStringLiteral("-O") + searchList << QStringLiteral("-R") + searchList
             << QStringLiteral("-U") + searchList;
    if (!m_usePackages.isEmpty())
        args << QStringLiteral("-LU") + expand(m_usePackages);
    if (!m_additionalParams.isEmpty()) {
        // Line breaks are dropped, not turned into blanks: "-A" and "-B" on two lines become
        // "-A-B" unless one of the lines has a blank at the break.
        QString text = m_additionalParams;
        text.remove(QStringLiteral("\r\n"));
        // ExpandedArguments is handed a non-const action, while this method is const; hence the
        // cast.
        args << ExpandedArguments(const_cast<TCompileDelphiAction*>(this), text);
    }
    args << projectFile;
    return args;
}

void TCompileDelphiAction::Execute() {
    TFlowProject* project = GetProject();
    const QString projectFile = project->ReplaceVariables(m_projectFile);
    // This has to come before the run for the compiler to find the new number in the .res file.
    // The number stays raised even if the compilation then fails.
    if (m_autoIncBuild)
        IncrementBuildNumber(projectFile);

    const TToolRun run =
        RunOutsideTool(this, m_compiler.isEmpty() ? QStringLiteral("dcc32") : m_compiler,
                       CompilerArguments(), ToolFolderPart(projectFile), QStringLiteral("dcc"));
    bool failed = false;
    for (const QString& line : run.Lines) {
        // The text is logged from the mark on, so "Unit1.pas(12) Error: E2003" appears as "Error:
        // E2003". The loop goes through all lines before anything is thrown, so the log gets every
        // error and not just the first.
        for (const QLatin1String mark : {QLatin1String("Error:"), QLatin1String("Fatal:")}) {
            const qsizetype at = line.indexOf(mark);
            if (at >= 0) {
                project->Log(this, line.mid(at), mtError);
                failed = true;
            }
        }
    }
    if (failed)
        throw Exception(ActionText("Could not compile."));
    // Reached only when no line had a mark; it covers a run that went wrong without printing one.
    FailIfToolFailed(this, run, ActionText("Could not compile."));
    LogExecuted(this, ActionText("%s compiled.", {projectFile}));
}

QString TCompileDelphiAction::GetCaption() const {
    return QStringLiteral("Compile Delphi project");
}
QString TCompileDelphiAction::GetCategory() const {
    return QStringLiteral("Build");
}
QString TCompileDelphiAction::GetHint() const {
    return QStringLiteral("Compile Delphi project.");
}
QString TCompileDelphiAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Project: %s", {m_projectFile}),
                                  ActionText("Conditionals: %s", {m_conditionals})});
}
