/*
 * Builds the editor window of each outside-tool action from declared fields, and registers the
 * editors by action class name. A constructor lists the fields, each tied to an action property;
 * LoadFromAction and SaveToAction then move the values between action and window. TToolEditForm
 * adds a pass over the program fields after the base class has done its part, to locate the
 * program or remember its path. Controls made by hand rather than through a field helper are
 * outside that transfer, so an editor that needs their values copies them in its own overrides.
 */
#include "ToolActionEditors.h"

#include "FPaths.h"
#include "actions/system/tools/ActionJediVCS.h"
#include "actions/system/tools/OutsideTool.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/FlowAction.h"
#include "flow/FlowProject.h"
#include "flow/forms/DMFlow.h"
#include "flow/qzFlowUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A filter is a caption and a pattern separated by "|", and further pairs may follow: the Delphi
// project filter below offers *.dpr and *.dpk as two choices. This one serves the fields made by
// AddProgram.
const QString ExeFilter = QStringLiteral("Executable files (*.exe)|*.exe");

} // namespace

// ---------------------------------------------------------------- TToolEditForm

TToolEditForm::TToolEditForm(const QString& caption, QWidget* parent) : TFieldsEditForm(parent) {
    setWindowTitle(TranslateText(caption));
}

// Makes an ordinary file field and also records it in m_programs, which is what LoadFromAction and
// SaveToAction walk through. A program added with plain AddFile gets neither the lookup nor the
// remembering. The reference returned is to the field itself, so a caller can go on adjusting it.
TEditField& TToolEditForm::AddProgram(const char* property, const QString& label,
                                      const QString& exeName, int searchWhere, bool remember,
                                      const QString& required) {
    TEditField& f = AddFile(property, label, ExeFilter, false);
    f.Required = required;
    m_programs << TProgram{property, exeName, searchWhere, remember};
    return f;
}

// The base class has to load first: the loop then replaces the text of each program field with the
// path that was found. In the other order the stored path would overwrite the result of the
// search.
void TToolEditForm::LoadFromAction() {
    TFieldsEditForm::LoadFromAction();
    for (const TProgram& p : m_programs) {
        // A path that is no longer there is looked for again (after asking); when nothing
        // is found the field stays empty.
        QString path;
        // The stored path is read from the action, not from the field, and the result comes back
        // through the last argument. The action itself isn't changed here; a newly found path gets
        // there when the editor saves.
        FindApplication(p.ExeName, Action()->property(p.Property.constData()).toString(),
                        p.SearchWhere, path);
        Field(p.Property.constData())->SetText(path);
    }
}

// The base class saves the fields first, then the property of each remembered program is set again
// from what SaveApplicationPath hands back in path. Programs added without remember, such as
// MSBuild, are skipped and keep what the base class stored.
void TToolEditForm::SaveToAction() {
    TFieldsEditForm::SaveToAction();
    for (const TProgram& p : m_programs) {
        if (!p.Remember)
            continue;
        QString path;
        SaveApplicationPath(p.ExeName, Field(p.Property.constData())->Text(), path);
        Action()->setProperty(p.Property.constData(), path);
    }
}

// ---------------------------------------------------------------- build

TEditorCompileDelphiForm::TEditorCompileDelphiForm(QWidget* parent)
    : TToolEditForm(QStringLiteral("Compile Delphi project action"), parent) {
    // The compiler is a plain file field, not a program field, so its path is neither searched for
    // on loading nor remembered on saving.
    AddFile("Compiler", QStringLiteral("Compiler:"),
            QStringLiteral("Executable Files (*.exe)|*.exe"), false);
    AddFile("ProjectFile", QStringLiteral("Project:"),
            QStringLiteral("Project Files (*.dpr)|*.dpr|Package Files (*.dpk)|*.dpk"))
        .Required = QStringLiteral("Enter project.");

    // The search path holds a list of folders, so it gets a hand-made row whose button opens the
    // directories dialog instead of a folder picker. As no field stands behind this row,
    // LoadFromAction and SaveToAction copy its text themselves.
    auto* row = new QWidget(DetailsPage());
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    eSearchPath = new QLineEdit(row);
    eSearchPath->setObjectName(QStringLiteral("eSearchPath"));
    AttachEditorsPopup(eSearchPath);
    btnSearchPath = new QPushButton(QStringLiteral("..."), row);
    btnSearchPath->setObjectName(QStringLiteral("btnSearchPath"));
    btnSearchPath->setFixedWidth(30);
    btnSearchPath->setAutoDefault(false);
    rowLayout->addWidget(eSearchPath, 1);
    rowLayout->addWidget(btnSearchPath);
    AddWidgetRow(QStringLiteral("Search path:"), row);
    connect(btnSearchPath, &QPushButton::clicked, this,
            &TEditorCompileDelphiForm::btnSearchPathClick);

    AddFolder("DcuPath", QStringLiteral("Unit output directory:"));
    AddFolder("OutputPath", QStringLiteral("Output directory:"));
    AddFolder("PackageOutputDir", QStringLiteral("Package output directory:"));
    AddFolder("DcpOutputDir", QStringLiteral("DCP output directory:"), false);
    AddText("Conditionals", QStringLiteral("Conditional defines:"), true);
    AddText("UsePackages", QStringLiteral("Use packages:"));
    AddCheck("Build", QStringLiteral("Build"));
    AddCheck("AutoIncBuild", QStringLiteral("Auto-increment build number"));

    tbAdditional = new QWidget(this);
    tbAdditional->setObjectName(QStringLiteral("tbAdditional"));
    auto* page = new QVBoxLayout(tbAdditional);
    page->addWidget(
        new QLabel(TranslateText(QStringLiteral("Additional parameters:")), tbAdditional));
    eAdditional = new QPlainTextEdit(tbAdditional);
    eAdditional->setObjectName(QStringLiteral("eAdditional"));
    page->addWidget(eAdditional);
    // Placed relative to the Details page rather than at a fixed index, so it follows that page
    // directly wherever it stands.
    PageControl1->insertTab(PageControl1->indexOf(DetailsPage()) + 1, tbAdditional,
                            TranslateText(QStringLiteral("Additional")));
}

// Besides the fields, fills the two hand-made controls. The parameters are stored with CR LF after
// every line, the last one included, while the memo wants lines separated by a single LF:
// "-B\r\n-Q\r\n" becomes "-B\n-Q".
void TEditorCompileDelphiForm::LoadFromAction() {
    TToolEditForm::LoadFromAction();
    eSearchPath->setText(Action()->property("SearchPath").toString());
    QString text = Action()->property("AdditionalParams").toString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Only the line end that closes the last line is dropped. Left in, it would show as an extra
    // empty line, and saving would store one more line each time. Empty lines the user typed at
    // the end survive, since just one LF is removed.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    eAdditional->setPlainText(text);
}

void TEditorCompileDelphiForm::SaveToAction() {
    TToolEditForm::SaveToAction();
    Action()->setProperty("SearchPath", eSearchPath->text());
    QString text;
    // The reverse of the loading step: each line gets its own CR LF, so the two lines "-B" and
    // "-Q" are stored as "-B\r\n-Q\r\n". Keep both sides in step when changing either.
    for (const QString& line : MemoLines(eAdditional))
        text += line + QStringLiteral("\r\n");
    Action()->setProperty("AdditionalParams", text);
}

// Works on a copy of the text, and the edit box changes only after OK. The action still holds the
// old search path until SaveToAction runs.
void TEditorCompileDelphiForm::btnSearchPathClick() {
    QString paths = eSearchPath->text();
    if (TDirectoriesForm::Execute(this, paths))
        eSearchPath->setText(paths);
}

TResVersionEditor::TResVersionEditor(QWidget* parent)
    : TToolEditForm(QStringLiteral("Compile res action"), parent) {
    AddFile("FileName", QStringLiteral("File name:"), QStringLiteral("Res Files (*.res)|*.res"))
        .Required = QStringLiteral("Enter file.");
    AddText("Version", QStringLiteral("Version:"), true, QStringLiteral("Enter version."));
}

TEditorCompileResForm::TEditorCompileResForm(QWidget* parent)
    : TToolEditForm(QStringLiteral("Compile res action"), parent) {
    AddFile("RCFile", QStringLiteral("RC file:"), QStringLiteral("RC Files (*.rc)|*.rc")).Required =
        QStringLiteral("Enter rc file.");
}

// ---------------------------------------------------------------- setup, help, tests

TEditorInnoSetupForm::TEditorInnoSetupForm(QWidget* parent)
    : TToolEditForm(QStringLiteral("Inno setup action"), parent) {
    // Loading looks for iscc.exe with sfProgramFiles as the place to search, and saving remembers
    // the path because remember is true.
    AddProgram("InnoApp", QStringLiteral("Inno:"), QStringLiteral("iscc.exe"), sfProgramFiles, true,
               QStringLiteral("Enter inno location."));
    AddFile("ProjectName", QStringLiteral("Project:"),
            QStringLiteral("Inno projects (*.iss)|*.iss"))
        .Required = QStringLiteral("Enter project.");
}

TEditorHelpAndManualForm::TEditorHelpAndManualForm(QWidget* parent)
    : TToolEditForm(QStringLiteral("Help & Manual action"), parent) {
    // The ampersand is doubled in the label because Qt takes a single one there as the mark of a
    // shortcut key. The window caption and the message are not labels and keep a single one.
    AddProgram("HelpmanApp", QStringLiteral("Help && Manual:"), QStringLiteral("HelpMan.exe"),
               sfProgramFiles, true, QStringLiteral("Enter help & manual location."));
    // One filter with two patterns: the ";" shows both project types together, whereas another "|"
    // pair would make a separate choice.
    AddFile("ProjectName", QStringLiteral("Project:"),
            QStringLiteral("Help & Manual Project files (*.hm3;*.hmxz)|*.hm3;*.hmxz"))
        .Required = QStringLiteral("Enter project.");
    AddChoice("HelpType", QStringLiteral("Help type:"),
              {QStringLiteral("Compiles a 32 bit help file (hlp format)"),
               QStringLiteral("Compiles an html Help file (chm format)"),
               QStringLiteral("Creates browser based help (htm format)"),
               QStringLiteral("Creates a PDF file (pdf format)"),
               QStringLiteral("Creates a manual file in rich text format (rtf format)"),
               QStringLiteral("Creates an e-Book file (exe format)")});
}

TEditorHelpNDocForm::TEditorHelpNDocForm(QWidget* parent)
    : TToolEditForm(QStringLiteral("HelpNDoc action"), parent) {
    AddProgram("HelpmanApp", QStringLiteral("HelpNDoc:"), QStringLiteral("HelpNDoc.exe"),
               sfProgramFiles, true, QStringLiteral("Enter HelpNDoc location."));
    AddFile("ProjectName", QStringLiteral("Project:"),
            QStringLiteral("HelpNDoc Project files (*.hnd)|*.hnd"))
        .Required = QStringLiteral("Enter project.");
}

TEditorUnitTestForm::TEditorUnitTestForm(QWidget* parent)
    : TToolEditForm(QStringLiteral("Unit test action"), parent) {
    AddFile("ProjectFile", QStringLiteral("Project:"),
            QStringLiteral("Executable Files (*.exe)|*.exe"))
        .Required = QStringLiteral("Enter project.");
}

TEditorVisualStudioForm::TEditorVisualStudioForm(QWidget* parent)
    : TToolEditForm(QStringLiteral("Build Visual Studio project action"), parent) {
    // The one program here that is searched for under sfWindows and not remembered: on saving, the
    // property keeps what the base class wrote from the field.
    AddProgram("MSBuild", QStringLiteral("MSBuild"), QStringLiteral("msbuild.exe"), sfWindows,
               false, QString());
    AddFile("Solution", QStringLiteral("Solution:"),
            QStringLiteral("Visual Studio Solution (*.sln)|*.sln"))
        .Required = QStringLiteral("Enter solution.");
    ComboBox1 = new QComboBox(DetailsPage());
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (const char* item : {"Build", "Rebuild", "Clean", "Deploy"})
        ComboBox1->addItem(TranslateText(QString::fromLatin1(item)));
    AddWidgetRow(QStringLiteral("Build action:"), ComboBox1);
    ComboBox2 = new QComboBox(DetailsPage());
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // These names are added as they are, while the build actions above go through TranslateText.
    for (const char* item :
         {"DebugAnyCPU", "ReleaseAnyCPU", "DebugX86", "ReleaseX86", "DebugX64", "ReleaseX64"})
        ComboBox2->addItem(QString::fromLatin1(item));
    AddWidgetRow(QStringLiteral("Build configuration:"), ComboBox2);
}

// ---------------------------------------------------------------- version control and others

TEditorSyncJediVCSForm::TEditorSyncJediVCSForm(QWidget* parent)
    : TToolEditForm(QStringLiteral("Synchronize Jedi VCS action"), parent) {
    AddProgram("JvcsApp", QStringLiteral("Jvcs:"), QStringLiteral("jvcs.exe"), sfProgramFiles, true,
               QStringLiteral("Enter jvsc location."));
    AddText("Server", QStringLiteral("Server:"), true, QStringLiteral("Enter server."));
    AddText("Port", QStringLiteral("Port:"), true, QStringLiteral("Enter port."));
    AddText("UserName", QStringLiteral("Username:"), true, QStringLiteral("Enter username."));
    // AddText returns the field, whose Property is the key for reaching its control. The echo mode
    // hides the characters on screen only; the field's text remains what was typed, which
    // btnProjectsClick passes on.
    Control<QLineEdit>(
        AddText("Password", QStringLiteral("Password:"), true, QStringLiteral("Enter password."))
            .Property.constData())
        ->setEchoMode(QLineEdit::Password);
    AddEditableList("ProjectName", QStringLiteral("Project:"), true,
                    QStringLiteral("Enter project."));
    btnProjects = new QPushButton(TranslateText(QStringLiteral("Get projects")), DetailsPage());
    btnProjects->setObjectName(QStringLiteral("btnProjects"));
    btnProjects->setAutoDefault(false);
    AddWidgetRow(QString(), btnProjects);
    connect(btnProjects, &QPushButton::clicked, this, &TEditorSyncJediVCSForm::btnProjectsClick);
}

// Asks the jvcs program for the project names, using what is in the fields at this moment, so the
// connection can be tried before the editor is saved. The names are added to the choices already
// in the list.
void TEditorSyncJediVCSForm::btnProjectsClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const TFlowProject* project = Project();
        // Values may contain project variables, which are replaced just for this call; the fields
        // keep the text as typed. Without a project there is nothing to replace them from, and the
        // text is used unchanged.
        auto text = [this, project](const char* property) {
            const QString value = Field(property)->Text();
            return project ? project->ReplaceVariables(value) : value;
        };
        const QString program = Field("JvcsApp")->Text();
        const TToolRun run =
            RunOutsideTool(nullptr, program,
                           JediVcsArguments(text("Server"), text("Port"), text("UserName"),
                                            text("Password"), {QStringLiteral("/listprojects")}),
                           ToolFolderPart(program), QStringLiteral("jvcs"));
        Control<QComboBox>("ProjectName")->addItems(JediVcsProjectNames(run.Lines));
    } catch (const Exception& e) {
        // The cursor is restored before the message is shown, so the user doesn't face an error
        // box with a wait cursor. Override cursors are stacked in Qt, so each path out must
        // restore exactly once, which is why this one returns before the call at the end.
        QApplication::restoreOverrideCursor();
        ShowError(e.Message());
        return;
    }
    QApplication::restoreOverrideCursor();
}

TEditorUpdateSubversionForm::TEditorUpdateSubversionForm(QWidget* parent)
    : TToolEditForm(QStringLiteral("Update Subversion action"), parent) {
    AddProgram("SvnApp", QStringLiteral("Svn:"), QStringLiteral("svn.exe"), sfProgramFiles, true,
               QStringLiteral("Enter subversion location."));
    AddFolder("Folder", QStringLiteral("Folder:")).Required = QStringLiteral("Enter folder.");
}

TEditorCommitSubversionForm::TEditorCommitSubversionForm(QWidget* parent)
    : TToolEditForm(QStringLiteral("Update Subversion action"), parent) {
    AddProgram("SvnApp", QStringLiteral("Svn:"), QStringLiteral("svn.exe"), sfProgramFiles, true,
               QStringLiteral("Enter subversion location."));
    // Setting Required on the returned reference has the same purpose as the message argument that
    // AddText takes directly.
    AddFolder("Folder", QStringLiteral("Folder:")).Required = QStringLiteral("Enter folder.");
}

TEditorRegSvrForm::TEditorRegSvrForm(QWidget* parent)
    : TToolEditForm(QStringLiteral("Register or unregister dll action"), parent) {
    AddFile("DllName", QStringLiteral("Dll file:"), QStringLiteral("Dll files (*.dll)|*.dll"))
        .Required = QStringLiteral("Enter dll.");
    AddChoice("Mode", QStringLiteral("Mode:"),
              {QStringLiteral("Register"), QStringLiteral("Unregister")});
}

TEditorCmdForm::TEditorCmdForm(QWidget* parent)
    : TToolEditForm(QStringLiteral("Cmd action"), parent) {
    AddText("Cmd", QStringLiteral("Cmd:"), true, QStringLiteral("Enter command."));
    AddText("Parameters", QStringLiteral("Parameters:"), true);
    AddVariableList("OutputToVar", QStringLiteral("Output to:"));
    AddCheck("CheckExitCode", QStringLiteral("Fail when the exit code is not 0"));
    // Has to follow AddVariableList, which creates the combo box. The filter lets the form see the
    // keys before the box does.
    Control<QComboBox>("OutputToVar")->installEventFilter(this);
}

bool TEditorCmdForm::eventFilter(QObject* watched, QEvent* event) {
    // Delete empties the choice, so that the output goes to no variable.
    auto* list = Control<QComboBox>("OutputToVar");
    // Only the press of Delete in this box is taken. Returning true ends its handling, so the box
    // doesn't act on the key as well; every other event goes on to the base class.
    if (watched == list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        list->setCurrentIndex(-1);
        return true;
    }
    return TToolEditForm::eventFilter(watched, event);
}

// Ties each action class name to the meta object of its editor. Qt can create an object from a
// meta object only through a constructor marked Q_INVOKABLE, so a new editor needs that mark as
// well as a row here.
void RegisterToolActionEditors() {
    // The action names are plain strings that the compiler can't check against the classes, so
    // renaming an action class means changing its row too.
    static const struct {
        const char* Action;
        const QMetaObject* Editor;
    } pairs[] = {
        {"TCompileDelphiAction", &TEditorCompileDelphiForm::staticMetaObject},
        {"TResVersionAction", &TResVersionEditor::staticMetaObject},
        {"TCompileResAction", &TEditorCompileResForm::staticMetaObject},
        {"TInnoSetupAction", &TEditorInnoSetupForm::staticMetaObject},
        {"THelpAndManualAction", &TEditorHelpAndManualForm::staticMetaObject},
        {"THelpNDocAction", &TEditorHelpNDocForm::staticMetaObject},
        {"TUnitTestAction", &TEditorUnitTestForm::staticMetaObject},
        {"TVisualStudiAction", &TEditorVisualStudioForm::staticMetaObject},
        {"TSynchronizeJediVcsAction", &TEditorSyncJediVCSForm::staticMetaObject},
        {"TUpdateSubversionAction", &TEditorUpdateSubversionForm::staticMetaObject},
        {"TCommitSubversionAction", &TEditorCommitSubversionForm::staticMetaObject},
        {"TRegSvr32Action", &TEditorRegSvrForm::staticMetaObject},
        {"TCmdAction", &TEditorCmdForm::staticMetaObject},
    };
    for (const auto& p : pairs)
        RegisterActionEditor(p.Action, p.Editor);
}
