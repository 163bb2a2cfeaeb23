/*
 * Keeps the compiler settings as the user typed them and leaves their expansion to the moment of
 * use. CompilerArguments is public and const and only reads the settings, so the command line can
 * be looked at without starting the compiler or touching the build number. Execute uses the same
 * method for the real run. ChangeToolFileExt stands outside the class because it needs nothing
 * from an action.
 */
#pragma once

// Compiles a Delphi project with the command-line compiler, after raising its build number
// when asked to.

#include "flow/FlowAction.h"

class TCompileDelphiAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties",
                "Build: Boolean; Compiler, ProjectFile, SearchPath, DcuPath, Conditionals, "
                "OutputPath, PackageOutputDir, DcpOutputDir, UsePackages: String; "
                "AutoIncBuild: Boolean; AdditionalParams: String")
    Q_PROPERTY(bool Build READ Build WRITE SetBuild)
    Q_PROPERTY(QString Compiler READ Compiler WRITE SetCompiler)
    Q_PROPERTY(QString ProjectFile READ ProjectFile WRITE SetProjectFile)
    Q_PROPERTY(QString SearchPath READ SearchPath WRITE SetSearchPath)
    Q_PROPERTY(QString DcuPath READ DcuPath WRITE SetDcuPath)
    Q_PROPERTY(QString Conditionals READ Conditionals WRITE SetConditionals)
    Q_PROPERTY(QString OutputPath READ OutputPath WRITE SetOutputPath)
    Q_PROPERTY(QString PackageOutputDir READ PackageOutputDir WRITE SetPackageOutputDir)
    Q_PROPERTY(QString DcpOutputDir READ DcpOutputDir WRITE SetDcpOutputDir)
    Q_PROPERTY(QString UsePackages READ UsePackages WRITE SetUsePackages)
    Q_PROPERTY(bool AutoIncBuild READ AutoIncBuild WRITE SetAutoIncBuild)
    Q_PROPERTY(QString AdditionalParams READ AdditionalParams WRITE SetAdditionalParams)
public:
    Q_INVOKABLE explicit TCompileDelphiAction(QObject* owner = nullptr);

    bool Build() const { return m_build; }
    void SetBuild(bool value) { m_build = value; }
    QString Compiler() const { return m_compiler; }
    void SetCompiler(const QString& text) { m_compiler = text; }
    QString ProjectFile() const { return m_projectFile; }
    void SetProjectFile(const QString& text) { m_projectFile = text; }
    QString SearchPath() const { return m_searchPath; }
    void SetSearchPath(const QString& text) { m_searchPath = text; }
    QString DcuPath() const { return m_dcuPath; }
    void SetDcuPath(const QString& text) { m_dcuPath = text; }
    QString Conditionals() const { return m_conditionals; }
    void SetConditionals(const QString& text) { m_conditionals = text; }
    QString OutputPath() const { return m_outputPath; }
    void SetOutputPath(const QString& text) { m_outputPath = text; }
    QString PackageOutputDir() const { return m_packageOutputDir; }
    void SetPackageOutputDir(const QString& text) { m_packageOutputDir = text; }
    QString DcpOutputDir() const { return m_dcpOutputDir; }
    void SetDcpOutputDir(const QString& text) { m_dcpOutputDir = text; }
    QString UsePackages() const { return m_usePackages; }
    void SetUsePackages(const QString& text) { m_usePackages = text; }
    bool AutoIncBuild() const { return m_autoIncBuild; }
    void SetAutoIncBuild(bool value) { m_autoIncBuild = value; }
    QString AdditionalParams() const { return m_additionalParams; }
    void SetAdditionalParams(const QString& text) { m_additionalParams = text; }

    // The compiler's arguments, expanded, in the order the compiler is given them.
    QStringList CompilerArguments() const;

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 44; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    // Expects a path whose variables are already replaced, and rewrites files next to the project.
    // It throws if the .dproj file exists but cannot be opened.
    void IncrementBuildNumber(const QString& projectFile);

    // Adds -B when set.
    bool m_build = false;
    // When empty, Execute runs dcc32.
    QString m_compiler;
    // Gives the last argument and the folder for the run, and the .res and .dproj names are
    // derived from it.
    QString m_projectFile;
    // A ";" list that serves four switches: -I, -O, -R and -U.
    QString m_searchPath;
    // One folder given to three switches: -N0, -NH and -NO.
    QString m_dcuPath;
    // A ";" list, passed as a single -D argument.
    QString m_conditionals;
    // Becomes -E, for .dpr projects only.
    QString m_outputPath;
    // Becomes -LE, whatever the kind of project; m_dcpOutputDir becomes -LN in the same way.
    QString m_packageOutputDir;
    QString m_dcpOutputDir;
    // Passed whole after -LU, without being split into items.
    QString m_usePackages;
    bool m_autoIncBuild = false;
    // Free text that may hold several arguments; they go in just before the project file.
    QString m_additionalParams;
};

// The path with its extension (after the last "." of the file part) replaced by ext.
QString ChangeToolFileExt(const QString& path, const QString& ext);
