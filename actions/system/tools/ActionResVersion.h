#pragma once

// Writes a four-part version number into the version block of a compiled resource file.

#include "flow/FlowAction.h"

#include <QByteArray>

class TResVersionAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FileName, Version: String")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Version READ Version WRITE SetVersion)
public:
    Q_INVOKABLE explicit TResVersionAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& text) { m_fileName = text; }
    QString Version() const { return m_version; }
    void SetVersion(const QString& text) { m_version = text; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 106; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_fileName;
    QString m_version;
};

// The version block of a compiled resource file: Anchor is the offset of the first bytes
// "V", 0, "E" (inside the key VS_VERSION_INFO); the version words lie at fixed offsets from
// it. The word offsets from the anchor:
enum : int {
    rvFileMinor = 36,
    rvFileMajor = 38,
    rvFileBuild = 40,
    rvFileRelease = 42,
    rvProductMinor = 44,
    rvProductMajor = 46,
    rvProductBuild = 48,
    rvProductRelease = 50,
};

// The anchor of the file's version block, or -1 when the file has none: the first anchor
// must be followed by the signature of the fixed file information (0xFEEF04BD) and leave room
// for every version word.
qsizetype FindVersionAnchor(const QByteArray& content);
quint16 VersionWord(const QByteArray& content, qsizetype offset);
void SetVersionWord(QByteArray& content, qsizetype offset, quint16 value);

// Reads a resource file whole and finds its version block; raises the file's error, or
// "<file> holds no version block." when there is none.
QByteArray ReadResourceFile(const QString& fileName, qsizetype& anchor);
// Writes the content back through a temporary file; raises the file's error.
void WriteResourceFile(const QString& fileName, const QByteArray& content);
