/*
 * Declares an action that holds the msbuild program, a solution and two enum settings as
 * scriptable properties. The enums live in a namespace of their own, which is registered with Qt's
 * meta-object system so that the properties can use their names.
 */
#pragma once

// Builds a Visual Studio solution with msbuild.

#include "flow/FlowAction.h"

namespace VisualStudioTypes {
// Q_ENUM_NS works only in a namespace that has this macro: each enum is added to the meta-object
// it declares.
Q_NAMESPACE
enum TVSBuildAction { baBuild, baRebuild, baClean, baDeploy };
Q_ENUM_NS(TVSBuildAction)
enum TVSBuildConfiguration {
    // Each value joins a build type and a platform in one setting.
    bcDebugAnyCPU,
    bcReleaseAnyCPU,
    bcDebugX86,
    bcReleaseX86,
    bcDebugX64,
    bcReleaseX64
};
Q_ENUM_NS(TVSBuildConfiguration)
} // namespace VisualStudioTypes
using namespace VisualStudioTypes;

class TVisualStudiAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "MSBuild, Solution: String; BuildAction: TVSBuildAction; "
                                    "BuildConfiguration: TVSBuildConfiguration")
    Q_PROPERTY(QString MSBuild READ MSBuild WRITE SetMSBuild)
    Q_PROPERTY(QString Solution READ Solution WRITE SetSolution)
    Q_PROPERTY(VisualStudioTypes::TVSBuildAction BuildAction READ BuildAction WRITE SetBuildAction)
    Q_PROPERTY(VisualStudioTypes::TVSBuildConfiguration BuildConfiguration READ BuildConfiguration
                   WRITE SetBuildConfiguration)
public:
    // Q_INVOKABLE lets Qt's meta-object create the action at run time, without code that names the
    // type.
    Q_INVOKABLE explicit TVisualStudiAction(QObject* owner = nullptr);

    QString MSBuild() const { return m_msBuild; }
    void SetMSBuild(const QString& value) { m_msBuild = value; }
    QString Solution() const { return m_solution; }
    void SetSolution(const QString& value) { m_solution = value; }
    VisualStudioTypes::TVSBuildAction BuildAction() const { return m_buildAction; }
    void SetBuildAction(VisualStudioTypes::TVSBuildAction value) { m_buildAction = value; }
    VisualStudioTypes::TVSBuildConfiguration BuildConfiguration() const {
        return m_buildConfiguration;
    }
    void SetBuildConfiguration(VisualStudioTypes::TVSBuildConfiguration value) {
        m_buildConfiguration = value;
    }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 61; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_msBuild;
    QString m_solution;
    // A new action starts with baBuild and bcDebugAnyCPU and keeps them until the setters are
    // called.
    TVSBuildAction m_buildAction = baBuild;
    TVSBuildConfiguration m_buildConfiguration = bcDebugAnyCPU;
};
