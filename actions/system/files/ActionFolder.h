/*
 * Declares a flow action made of a path text and a mode that chooses between creating and
 * deleting. Both settings are Qt properties, so code that knows just their names can read and set
 * them through the meta-object.
 */
#pragma once

// Creates or deletes a folder.

#include "flow/FlowAction.h"

namespace FolderActionTypes {
// Gives the namespace its own meta-object, which Q_ENUM_NS needs.
Q_NAMESPACE
enum TFolderMode { fmCreate, fmDelete };
// Registers the enumerators by name, so that a mode can be converted to and from its text.
Q_ENUM_NS(TFolderMode)
} // namespace FolderActionTypes
using namespace FolderActionTypes;

class TFolderAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Source: String; FolderMode: TFolderMode")
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(FolderActionTypes::TFolderMode FolderMode READ FolderMode WRITE SetFolderMode)
public:
    Q_INVOKABLE explicit TFolderAction(QObject* owner = nullptr);

    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    TFolderMode FolderMode() const { return m_folderMode; }
    void SetFolderMode(TFolderMode mode) { m_folderMode = mode; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 75; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_source;
    // An action whose mode was not set creates.
    TFolderMode m_folderMode = fmCreate;
};
