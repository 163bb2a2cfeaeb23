#pragma once

// A part of a path text (drive, folder, name with or without extension, extension) into a
// variable.

#include "flow/FlowAction.h"

namespace ExtractActionTypes {
Q_NAMESPACE
enum TExtractType { etDrive, etPath, etFilenameExt, etFileName, etExt };
Q_ENUM_NS(TExtractType)
} // namespace ExtractActionTypes
using namespace ExtractActionTypes;

class TExtractAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "AssignToVar, Source: String; Extract: TExtractType")
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(ExtractActionTypes::TExtractType Extract READ Extract WRITE SetExtract)
public:
    Q_INVOKABLE explicit TExtractAction(QObject* owner = nullptr);

    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& text) { m_assignToVar = text; }
    QString Source() const { return m_source; }
    void SetSource(const QString& text) { m_source = text; }
    TExtractType Extract() const { return m_extract; }
    void SetExtract(TExtractType value) { m_extract = value; }

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 40; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_assignToVar;
    QString m_source;
    TExtractType m_extract = etDrive;
};

// The part of a path text; "/" and "\" both separate folders.
QString ExtractPathPart(const QString& text, TExtractType part);
