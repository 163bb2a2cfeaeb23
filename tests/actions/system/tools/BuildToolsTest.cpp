// The compiler, resource, setup, help, unit-test and msbuild actions against fake tools, and
// the version block of resource files made by windres.

#include "ToolTestSupport.h"
#include "actions/system/tools/ActionBrcc.h"
#include "actions/system/tools/ActionDelphi.h"
#include "actions/system/tools/ActionHelpAndManual.h"
#include "actions/system/tools/ActionHelpNDoc.h"
#include "actions/system/tools/ActionInno.h"
#include "actions/system/tools/ActionResVersion.h"
#include "actions/system/tools/ActionUnitTest.h"
#include "actions/system/tools/ActionVisualStudio.h"

#include <QDir>

namespace {

// Runs the build-tool actions one at a time in a small TFlowProject and checks what they leave
// behind. Most tests set up a TFakeTool with chosen output, error output and exit code, run the
// project, then compare the arguments and working folder the tool saw with the log and the error
// message. In the log lists, "1|" starts an error entry and "3|" a normal one. The version tests
// work on real resource files instead: MakeRes builds them and ResVersions reads the numbers back.
// PATH is shared by the whole test process, so the fixture saves it before a test and restores it
// afterwards.
class BuildTools : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSystemActions();
        m_path = qgetenv("PATH");
    }
    void TearDown() override { qputenv("PATH", m_path); }
    QByteArray m_path;
};

// A compiled resource file with the given version numbers, made by windres.
QByteArray MakeRes(const QString& folder, const QString& version) {
    // Both names are fixed, so a second call for the same folder overwrites the first pair of
    // files. Callers therefore keep the returned bytes, not the path.
    const QString rc = folder + "v.rc";
    const QString res = folder + "v.res";
    // The resource script wants commas between the numbers: "1.2.3.65535" is written as
    // 1.2.3.65535 in the test and as 1,2,3,65535 in the script.
    QString commas = version;
    commas.replace('.', ',');
    // %1 occurs twice and one arg() call fills both places, so the file version and the product
    // version start out equal. The doubled backslash leaves \0 in the script text for windres to
    // interpret.
    WriteBytes(rc, QStringLiteral("1 VERSIONINFO\nFILEVERSION %1\nPRODUCTVERSION %1\nBEGIN\n"
                                  "  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"040904E4\"\n"
                                  "    BEGIN\n      VALUE \"CompanyName\", \"VERY EXACT\\0\"\n"
                                  "    END\n  END\nEND\n")
                       .arg(commas)
                       .toUtf8());
    QProcess windres;
    // windres normally sends the script through a C preprocessor; cat passes it on unchanged, so
    // no compiler is needed. "-O res" asks for a .res file instead of an object file.
    windres.start("x86_64-w64-mingw32-windres",
                  {"--preprocessor=cat", "-i", rc, "-o", res, "-O", "res"});
    // This is also false when windres could not be started. The expectation does not end the
    // function, so the caller still gets whatever ReadBytes finds.
    EXPECT_TRUE(windres.waitForFinished(30000));
    EXPECT_EQ(windres.exitCode(), 0) << windres.readAllStandardError().constData();
    return ReadBytes(res);
}

// The file version of a resource file as "major.minor.release.build", and the product
// version after a blank.
QString ResVersions(const QByteArray& res) {
    // A negative position means that no anchor was found. The text "none" then makes the caller's
    // comparison fail readably, instead of reading words at a wrong offset.
    const qsizetype m = FindVersionAnchor(res);
    if (m < 0)
        return "none";
    // The rv constants are offsets from the anchor, not from the start of the file. A file made
    // for 1.2.3.65535 gives "1.2.3.65535 1.2.3.65535".
    auto w = [&](int offset) { return QString::number(VersionWord(res, m + offset)); };
    return QStringList{w(rvFileMajor), w(rvFileMinor), w(rvFileRelease), w(rvFileBuild)}.join('.') +
           ' ' +
           QStringList{w(rvProductMajor), w(rvProductMinor), w(rvProductRelease), w(rvProductBuild)}
               .join('.');
}

// Runs six settings against three file extensions, 18 builds in all, and compares the complete
// argument list. The order of the switches counts too, so a new switch has to be added to the
// expected lists at its exact place.
TEST_F(BuildTools, Delphi_CommandLineFollowsTheSettings) {
    const TFakeTool dcc("dcc32");
    // No compiler path is set on the action in this test, so the run depends on dcc32 being found
    // through PATH.
    dcc.PutOnPath();
    const QString dir = dcc.Dir();
    const struct {
        const char* Name;
        // Applied to a newly added action in every run, after the project file is set, so no
        // setting carries over from one row to the next.
        std::function<void(TCompileDelphiAction*)> Set;
        QStringList Args; // the project file follows
    } cases[] = {
        {"nothing set", [](TCompileDelphiAction*) {}, {"-NS;"}},
        {"build and defines",
         [](TCompileDelphiAction* a) {
             // The variable is expanded inside the list, the empty item in the middle stays and
             // the separator at the end goes: "DEBUG;;%Def%;" becomes -DDEBUG;;TRACE.
             a->SetBuild(true);
             a->SetConditionals("DEBUG;;%Def%;");
         },
         {"-B", "-DDEBUG;;TRACE", "-NS;"}},
        {"search list after -I, -O, -R and -U",
         [](TCompileDelphiAction* a) { a->SetSearchPath("C:\\a;C:\\b"); },
         {"-IC:\\a;C:\\b", "-NS;", "-OC:\\a;C:\\b", "-RC:\\a;C:\\b", "-UC:\\a;C:\\b"}},
        {"every folder",
         [](TCompileDelphiAction* a) {
             // The blank in "out dir" must not split the argument. The unit folder from %Dcu% is
             // handed over three times, as -N0, -NH and -NO.
             a->SetOutputPath("out dir");
             a->SetPackageOutputDir("bpl");
             a->SetDcpOutputDir("dcp");
             a->SetDcuPath("%Dcu%");
             a->SetUsePackages("rtl;vcl");
         },
         {"-Eout dir", "-LEbpl", "-LNdcp", "-N0units", "-NHunits", "-NOunits", "-NS;",
          "-LUrtl;vcl"}},
        {"output folder that expands to nothing",
         [](TCompileDelphiAction* a) { a->SetOutputPath("%Empty%"); },
         {"-E", "-NS;"}},
        {"additional lines run together",
         [](TCompileDelphiAction* a) { a->SetAdditionalParams("-$D-\r\n-GD\r\n"); },
         {"-NS;", "-$D--GD"}},
    };
    // The upper-case extension must act like .dpr; .dpk is the one that changes the expected
    // arguments.
    for (const char* ext : {".dpr", ".DPR", ".dpk"}) {
        for (const auto& c : cases) {
            TFlowProject project;
            AddVariable(project, "Def", Variant(QStringLiteral("TRACE")));
            AddVariable(project, "Dcu", Variant(QStringLiteral("units")));
            // A folder that is set but expands to nothing still gives a bare -E, while a folder
            // that was not set gives no -E at all. The two cases must stay distinct.
            AddVariable(project, "Empty", Variant(QString()));
            Add<TCompileDelphiAction>(&project, "Dcc", [&](TCompileDelphiAction* a) {
                a->SetProjectFile(dir + "Proj" + ext);
                c.Set(a);
            });
            ASSERT_EQ(RunProject(project), rrSuccess) << c.Name;
            // A copy, because the row is used again for the next extension and must keep its full
            // list.
            QStringList expected = c.Args;
            // A package never gets the output folder switch.
            if (QString(ext) == ".dpk")
                expected.removeIf([](const QString& a) { return a.startsWith("-E"); });
            // The project file comes after all the switches, including the additional parameters.
            expected << dir + "Proj" + ext;
            EXPECT_EQ(dcc.Args(), expected) << c.Name << ext;
            // The compiler has to run in the project file's folder. canonicalPath resolves links,
            // so that a linked temporary folder does not make equal folders look different.
            EXPECT_EQ(dcc.Cwd(), QDir(dir).canonicalPath()) << c.Name;
            EXPECT_EQ(ToolLog(project).last(), "3|" + dir + "Proj" + ext + " compiled.");
        }
    }
}

// Checks which compiler lines reach the log as errors. The text is cut from the mark to the end of
// the line, so "u.pas(3) Error: Undeclared identifier" is logged without its position, and hints
// and warnings are left out. A line that holds both marks gives two entries, the Error one first,
// even if Fatal stands earlier in the line.
TEST_F(BuildTools, Delphi_ErrorAndFatalLinesAreLoggedAndFailTheAction) {
    const struct {
        QByteArray Out;
        int Code;
        QStringList Errors;
        TRunResult Result;
    } cases[] = {
        {"Embarcadero compiler\nu.pas(3) Hint: unused\n12 lines.\n", 0, {}, rrSuccess},
        {"u.pas(3) Error: Undeclared identifier\nu.pas(9) Warning: x\n",
         1,
         {"1|Error: Undeclared identifier"},
         rrError},
        {"u.pas(1) Fatal: F2613 Unit not found Error: in uses\n",
         1,
         {"1|Error: in uses", "1|Fatal: F2613 Unit not found Error: in uses"},
         rrError},
        // Nothing printed, but the compiler gave up: its error output is the reason.
        {"", 2, {"1|cannot open configuration"}, rrError},
    };
    const TFakeTool dcc("dcc32");
    for (const auto& c : cases) {
        // The row with exit code 2 is the one that prints to error output; the other rows must get
        // their entries from standard output alone.
        dcc.SetOutput(c.Out, c.Code == 2 ? "cannot open configuration\n" : "", c.Code);
        TFlowProject project;
        Add<TCompileDelphiAction>(&project, "Dcc", [&](TCompileDelphiAction* a) {
            a->SetCompiler(dcc.Path());
            a->SetProjectFile(dcc.Dir() + "p.dpr");
        });
        EXPECT_EQ(RunProject(project), c.Result) << c.Out.constData();
        QStringList errors = ToolErrors(project);
        EXPECT_EQ(errors, c.Errors) << c.Out.constData();
        if (c.Result == rrError) {
            // The message is the same for each failing row. The details are in the log entries
            // compared above.
            EXPECT_EQ(ErrorMessage(project), "Could not compile.");
        }
    }
}

TEST_F(BuildTools, Delphi_AutoIncBuild_RaisesTheBuildNumberInResAndDproj) {
    const TFakeTool dcc("dcc32");
    const QString dir = dcc.Dir();
    const QByteArray res = MakeRes(dir, "1.2.3.65535");
    // Checks the input before the action runs, so that trouble with windres is not mistaken for a
    // wrong result of the action.
    ASSERT_EQ(ResVersions(res), "1.2.3.65535 1.2.3.65535");
    WriteBytes(dir + "App.res", res);
    // Two equal elements show which one is edited, and the byte-order mark and CRLF breaks show
    // whether the rest is kept byte for byte. The "<" is no hex digit, so it ends the \xBF escape.
    const QByteArray dproj = "\xEF\xBB\xBF<Project>\r\n  <VerInfo_Build>65535</VerInfo_Build>\r\n"
                             "  <VerInfo_Build>65535</VerInfo_Build>\r\n</Project>";
    WriteBytes(dir + "App.dproj", dproj);
    TFlowProject project;
    Add<TCompileDelphiAction>(&project, "Dcc", [&](TCompileDelphiAction* a) {
        a->SetCompiler(dcc.Path());
        a->SetProjectFile(dir + "App.dpr");
        a->SetAutoIncBuild(true);
    });
    ASSERT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    EXPECT_EQ(ResVersions(ReadBytes(dir + "App.res")), "1.2.3.0 1.2.3.0");
    // Only the first element changes; the byte-order mark and the line breaks stay.
    QByteArray expected = dproj;
    // indexOf finds the first 65535 and its five characters become "0"; the second element keeps
    // 65535 in the expected text.
    expected.replace(expected.indexOf("65535"), 5, "0");
    EXPECT_EQ(ReadBytes(dir + "App.dproj"), expected);
    EXPECT_TRUE(dcc.Ran());

    // The next build: 0 becomes 1 in both.
    ASSERT_EQ(RunProject(project), rrSuccess);
    // The first run left 0 in both files, so they still agree and both go to 1. Running the same
    // project object again also shows that the numbers are read from the files anew.
    EXPECT_EQ(ResVersions(ReadBytes(dir + "App.res")), "1.2.3.1 1.2.3.1");
    EXPECT_TRUE(ReadBytes(dir + "App.dproj").contains("<VerInfo_Build>1</VerInfo_Build>"));
}

// Goes through three states of the folder in turn: no .res, a .res whose number differs from the
// .dproj, and a .res that cannot be read as a version. The files stay between the steps, so their
// order matters.
TEST_F(BuildTools, Delphi_AutoIncBuild_LeavesFilesAloneWhereThereIsNothingToRaise) {
    const TFakeTool dcc("dcc32");
    const QString dir = dcc.Dir();
    const QByteArray dproj = "<VerInfo_Build>7</VerInfo_Build>";
    // Builds a new project for each call, so that an error message cannot come from an earlier
    // run. The result and the message are returned together because the project ends with the
    // call.
    auto run = [&] {
        TFlowProject project;
        Add<TCompileDelphiAction>(&project, "Dcc", [&](TCompileDelphiAction* a) {
            a->SetCompiler(dcc.Path());
            a->SetProjectFile(dir + "App.dpr");
            a->SetAutoIncBuild(true);
        });
        const TRunResult result = RunProject(project);
        return std::make_pair(result, ErrorMessage(project));
    };

    // No .res: the .dproj keeps its number.
    WriteBytes(dir + "App.dproj", dproj);
    // A missing .res is no error: the build goes on and succeeds.
    EXPECT_EQ(run().first, rrSuccess);
    EXPECT_EQ(ReadBytes(dir + "App.dproj"), dproj);

    // A .dproj that holds another number than the .res is not written.
    const QByteArray res = MakeRes(dir, "1.0.0.3");
    WriteBytes(dir + "App.res", res);
    // The bytes alone would not show a rewrite with the same content, so the time of the last
    // change is compared as well.
    const QDateTime before = QFileInfo(dir + "App.dproj").lastModified();
    EXPECT_EQ(run().first, rrSuccess);
    EXPECT_EQ(ReadBytes(dir + "App.dproj"), dproj);
    EXPECT_EQ(QFileInfo(dir + "App.dproj").lastModified(), before);
    // The .res is still raised, from 3 to 4, although the .dproj with its 7 was left alone.
    EXPECT_EQ(ResVersions(ReadBytes(dir + "App.res")), "1.0.0.4 1.0.0.4");

    // A .res without a version block is left as it is, and nothing is compiled.
    QFile::remove(dcc.Path() + ".args");
    // Starts from the bytes with build number 3, not from the file, which the run before has
    // raised to 4.
    QByteArray broken = res;
    // One changed byte is enough, because the four signature bytes are compared as a whole. The
    // anchor itself stays, so the search still succeeds and the failure comes from the signature.
    broken[FindVersionAnchor(res) + 28] = 0; // the signature of the fixed information
    WriteBytes(dir + "App.res", broken);
    const auto [result, message] = run();
    EXPECT_EQ(result, rrError);
    EXPECT_EQ(message, dir + "App.res holds no version block.");
    // The action has to stop before it writes either file and before it starts the compiler, so a
    // failed run leaves no half-raised numbers.
    EXPECT_EQ(ReadBytes(dir + "App.res"), broken);
    EXPECT_EQ(ReadBytes(dir + "App.dproj"), dproj);
    EXPECT_FALSE(dcc.Ran());
}

// Compares the changed file byte for byte with one that windres made for the wanted version. The
// two scripts differ in the version alone, so a stray change anywhere else in the file would show.
TEST_F(BuildTools, ResVersion_WritesFileAndProductVersionAsWindresWould) {
    const QString dir = NewFolder();
    const QByteArray expected = MakeRes(dir, "2.5.0.7");
    const QByteArray original = MakeRes(dir, "1.0.0.0");
    // If both files were equal, the final comparison would pass even with an action that writes
    // nothing.
    ASSERT_NE(original, expected);
    WriteBytes(dir + "x.res", original);
    const struct {
        const char* Version;
        TRunResult Result;
        const char* Error;
    } cases[] = {
        {"2.5.0", rrError, "'' is not a valid integer value"},
        {"2.5.x.7", rrError, "'x' is not a valid integer value"},
        {"%V%", rrSuccess, ""},
    };
    // The row that succeeds must come last: the failing rows expect the original bytes, and the
    // check after the loop expects the new ones. "2.5.0" lacks a fourth part, which is reported as
    // an empty number, and "2.5.x.7" must fail without writing its valid 2 and 5.
    for (const auto& c : cases) {
        TFlowProject project;
        // The version setting is expanded before it is split, so a single variable can supply all
        // four parts. The log then names the expanded version.
        AddVariable(project, "V", Variant(QStringLiteral("2.5.0.7")));
        Add<TResVersionAction>(&project, "Res", [&](TResVersionAction* a) {
            a->SetFileName(dir + "x.res");
            a->SetVersion(c.Version);
        });
        EXPECT_EQ(RunProject(project), c.Result) << c.Version;
        EXPECT_EQ(ErrorMessage(project), c.Error) << c.Version;
        if (c.Result == rrError) {
            EXPECT_EQ(ReadBytes(dir + "x.res"), original) << c.Version;
        } else {
            EXPECT_EQ(ToolLog(project), QStringList({"3|Version set to 2.5.0.7."}));
        }
    }
    EXPECT_EQ(ReadBytes(dir + "x.res"), expected);

    // A file that does not exist gives a different message from a file without a version block.
    TFlowProject missing;
    Add<TResVersionAction>(&missing, "Res", [&](TResVersionAction* a) {
        a->SetFileName(dir + "none.res");
        a->SetVersion("1.0.0.0");
    });
    EXPECT_EQ(RunProject(missing), rrError);
    EXPECT_TRUE(ErrorMessage(missing).startsWith("Cannot open file"));
}

// Each content breaks a different condition for finding the version block, and each must give the
// same message and an untouched file.
TEST_F(BuildTools, ResVersion_FileWithoutVersionBlock_IsNotWritten) {
    const QString dir = NewFolder();
    const QByteArray res = MakeRes(dir, "1.0.0.0");
    const qsizetype m = FindVersionAnchor(res);
    // The contents below are cut and changed relative to m, so the test cannot go on without a
    // real anchor.
    ASSERT_GT(m, 0);
    // The cut at m + 40 keeps the signature bytes at m + 28 to m + 31, so that row tests the
    // length and not the signature. "ABCD" replaces four bytes with four, which leaves the size
    // and later offsets as they were.
    const QByteArray cases[] = {
        QByteArray(200, 'x'),                       // no anchor at all
        res.left(m + 40),                           // anchor too close to the end
        QByteArray(res).replace(m + 28, 4, "ABCD"), // no signature after the key
    };
    for (const QByteArray& content : cases) {
        WriteBytes(dir + "x.res", content);
        TFlowProject project;
        Add<TResVersionAction>(&project, "Res", [&](TResVersionAction* a) {
            a->SetFileName(dir + "x.res");
            a->SetVersion("2.0.0.0");
        });
        EXPECT_EQ(RunProject(project), rrError);
        EXPECT_EQ(ErrorMessage(project), dir + "x.res holds no version block.");
        EXPECT_EQ(ReadBytes(dir + "x.res"), content);
    }
}

// For this tool the exit code decides, not the words in its output.
TEST_F(BuildTools, CompileRes_RunsBrcc32AndFailsOnlyWhenItFails) {
    const TFakeTool brcc("brcc32", "Borland Resource Compiler\nError res.rc 3: bad\n");
    brcc.PutOnPath();
    for (int code : {0, 1}) {
        // Both runs print the same error line. With code 0 it does not even reach the log; with
        // code 1 it is logged as an error.
        brcc.SetOutput("Borland Resource Compiler\nError res.rc 3: bad\n", {}, code);
        TFlowProject project;
        Add<TCompileResAction>(&project, "Res",
                               [&](TCompileResAction* a) { a->SetRCFile(brcc.Dir() + "res.rc"); });
        EXPECT_EQ(RunProject(project), code ? rrError : rrSuccess);
        EXPECT_EQ(brcc.Args(), QStringList({brcc.Dir() + "res.rc"}));
        if (code) {
            EXPECT_EQ(ErrorMessage(project), "Could not compile.");
            EXPECT_TRUE(ToolLog(project).contains("1|Error res.rc 3: bad"));
        } else {
            EXPECT_EQ(ToolLog(project), QStringList({"3|Compiled."}));
        }
    }
}

// No exit code is passed for either row, so the text on error output is what separates success
// from failure. That text also becomes part of the error message, with its line ends turned into
// CRLF.
TEST_F(BuildTools, Inno_StandardErrorFailsTheAction) {
    const TFakeTool iscc("iscc");
    const struct {
        QByteArray Out, Err;
        TRunResult Result;
        const char* Error;
    } cases[] = {
        {"Warning: unused\nSuccessful compile\n", "", rrSuccess, ""},
        {"Compiling\n", "Error on line 3\nUnknown directive\n", rrError,
         "Could not compile.\r\nError on line 3\r\nUnknown directive\r\n"},
    };
    for (const auto& c : cases) {
        iscc.SetOutput(c.Out, c.Err);
        TFlowProject project;
        Add<TInnoSetupAction>(&project, "Inno", [&](TInnoSetupAction* a) {
            a->SetInnoApp(iscc.Path());
            // The blank in the file name shows that the script path arrives as one argument.
            a->SetProjectName(iscc.Dir() + "my setup.iss");
        });
        EXPECT_EQ(RunProject(project), c.Result);
        EXPECT_EQ(ErrorMessage(project), c.Error);
        EXPECT_EQ(iscc.Args(), QStringList({iscc.Dir() + "my setup.iss"}));
        if (c.Result == rrSuccess) {
            EXPECT_EQ(ToolLog(project),
                      QStringList({"3|" + iscc.Dir() + "my setup.iss compiled."}));
        }
    }
}

// Without the completion line the run counts as failed. The failing outputs also show that the
// first two lines are not logged as errors: two lines give no entries, four lines give entries for
// the third and fourth.
TEST_F(BuildTools, HelpAndManual_SwitchAndOutputRule) {
    const TFakeTool hm("HelpMan");
    // Paired by index with the switches below, so both lists must keep the same order and the same
    // length as the loop count of 6.
    const THelpType types[] = {htHlp, htChm, htHtm, htPdf, htRtf, htExe};
    const char* switches[] = {"/hlp", "/chm", "/htm", "/pdf", "/rtf", "/exe"};
    for (int i = 0; i < 6; ++i) {
        hm.SetOutput("Compilation complete\n");
        TFlowProject project;
        Add<THelpAndManualAction>(&project, "Hm", [&](THelpAndManualAction* a) {
            a->SetHelpmanApp(hm.Path());
            a->SetProjectName(hm.Dir() + "doc.hmxz");
            a->SetHelpType(types[i]);
        });
        EXPECT_EQ(RunProject(project), rrSuccess);
        EXPECT_EQ(hm.Args(), QStringList({hm.Dir() + "doc.hmxz", switches[i]}));
        EXPECT_EQ(ToolLog(project), QStringList({QString("3|%1 compiled.").arg(switches[i])}));
    }
    const struct {
        QByteArray Out;
        QStringList Errors;
    } failures[] = {
        {"Help & Manual 7\nLoading\n", {}},
        {"Help & Manual 7\nLoading\nTopic x: broken link\nStopped\n",
         {"1|Topic x: broken link", "1|Stopped"}},
    };
    for (const auto& f : failures) {
        // No exit code is given here, so the missing completion line alone must make the action
        // fail.
        hm.SetOutput(f.Out);
        TFlowProject project;
        Add<THelpAndManualAction>(&project, "Hm", [&](THelpAndManualAction* a) {
            a->SetHelpmanApp(hm.Path());
            a->SetProjectName(hm.Dir() + "doc.hmxz");
        });
        EXPECT_EQ(RunProject(project), rrError);
        EXPECT_EQ(ErrorMessage(project), "Could not compile.");
        EXPECT_EQ(ToolErrors(project), f.Errors);
    }
}

// The success text may stand on a later line, as in the first row, where "Building" comes before
// it. Without it the whole output is logged as errors, "Building" included.
TEST_F(BuildTools, HelpNDoc_SuccessAnywhereCounts) {
    const TFakeTool hnd("HelpNDoc");
    const struct {
        QByteArray Out;
        TRunResult Result;
        QStringList Errors;
    } cases[] = {
        {"Building\nBuild Successful.\n", rrSuccess, {}},
        {"Building\nFailed\n", rrError, {"1|Building", "1|Failed"}},
    };
    for (const auto& c : cases) {
        hnd.SetOutput(c.Out);
        TFlowProject project;
        Add<THelpNDocAction>(&project, "Hnd", [&](THelpNDocAction* a) {
            a->SetHelpmanApp(hnd.Path());
            a->SetProjectName(hnd.Dir() + "help.hnd");
        });
        EXPECT_EQ(RunProject(project), c.Result);
        EXPECT_EQ(hnd.Args(), QStringList({hnd.Dir() + "help.hnd", "/c", "/silent"}));
        EXPECT_EQ(ToolErrors(project), c.Errors);
    }
}

// The report counts as failed once it has the FAILURES!!! line; the word "error" in a passed run
// changes nothing. Entries are logged only if an "Errors:" line with a valid number comes first,
// but the number is no limit: "Errors: 0" still gives two entries. A new entry must carry the next
// number, so a second "1)" is joined to entry 1, as is an indented line, with one blank between.
TEST_F(BuildTools, UnitTest_ReadsTheReport) {
    const struct {
        const char* Name;
        QByteArray Out;
        QByteArray Script; // run after printing
        TRunResult Result;
        const char* Error;
        QStringList Errors;
    } cases[] = {
        {"passed", "OK: 12 tests\nerror words do not matter\n", "", rrSuccess, "", {}},
        {"two entries",
         "...\nFAILURES!!!\nTests run: 3\nErrors: 1\n1) TestA: expected 1\n   but was 2\n"
         "2) TestB: boom\n",
         "",
         rrError,
         "Failures.",
         {"1|TestA: expected 1 but was 2", "1|TestB: boom"}},
        {"no errors line", "FAILURES!!!\n1) TestA: x\n", "", rrError, "Failures.", {}},
        {"numbers out of order",
         "FAILURES!!!\nErrors: 0\n1) A: a\n1) again\n2) B: b\n",
         "",
         rrError,
         "Failures.",
         {"1|A: a 1) again", "1|B: b"}},
        {"count not a number",
         "FAILURES!!!\nErrors: many\n1) A\n",
         "",
         rrError,
         "'many' is not a valid integer value",
         {}},
        {"crashed before its report",
         "Running\n",
         "kill -SEGV $$\n",
         rrError,
         "Failures.",
         {"1|Running"}},
    };
    const TFakeTool tests("tests");
    for (const auto& c : cases) {
        // Output and script are set again for each row, because one fake tool serves the whole
        // table. In the last row the script makes the shell kill itself, so the program ends by a
        // signal after printing "Running".
        tests.SetOutput(c.Out);
        tests.SetScript(c.Script);
        TFlowProject project;
        Add<TUnitTestAction>(&project, "Ut",
                             [&](TUnitTestAction* a) { a->SetProjectFile(tests.Path()); });
        EXPECT_EQ(RunProject(project), c.Result) << c.Name;
        EXPECT_EQ(ErrorMessage(project), c.Error) << c.Name;
        EXPECT_EQ(ToolErrors(project), c.Errors) << c.Name;
        // The test program is started without arguments; the report is read from what it prints.
        EXPECT_EQ(tests.Args(), QStringList()) << c.Name;
    }
}

// Errors are taken from the lines after the "build failed." mark, which is found despite its case
// and the blanks around it. CS1 stands before the mark and is left out, CS2 after it is logged,
// and "warning" is not an error line. With "Build succeeded." the error words have no effect.
TEST_F(BuildTools, MSBuild_FailedMarkAndErrorLines) {
    const struct {
        const char* Name;
        QByteArray Out;
        int Code;
        TRunResult Result;
        QStringList Errors;
    } cases[] = {
        {"success with error words", "a.cs(1): error CS1: x\nBuild succeeded.\n", 0, rrSuccess, {}},
        {"failed",
         "a.cs(1): error CS1: before\n  build failed.  \nb.cs(2): error CS2: after\n"
         "warning\n",
         1,
         rrError,
         {"1|b.cs(2): error CS2: after"}},
        {"gave up before its summary", "", 1, rrError, {"1|MSB1009: Project file does not exist."}},
    };
    const TFakeTool msbuild("msbuild");
    for (const auto& c : cases) {
        // The row without output is the one that writes to error output, which then has to serve
        // as the reason for the failure.
        msbuild.SetOutput(c.Out, c.Out.isEmpty() ? "MSB1009: Project file does not exist.\n" : "",
                          c.Code);
        TFlowProject project;
        Add<TVisualStudiAction>(&project, "Vs", [&](TVisualStudiAction* a) {
            a->SetMSBuild(msbuild.Path());
            a->SetSolution("%ProjectDir%App.sln");
            a->SetBuildAction(baRebuild);
        });
        EXPECT_EQ(RunProject(project), c.Result) << c.Name;
        EXPECT_EQ(ToolErrors(project), c.Errors) << c.Name;
        EXPECT_EQ(msbuild.Args().size(), 1) << c.Name;
        // The tool must be started in the fake msbuild's own folder.
        EXPECT_EQ(msbuild.Cwd(), QDir(msbuild.Dir()).canonicalPath()) << c.Name;
    }
}

} // namespace
