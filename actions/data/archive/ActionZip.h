#pragma once

// Packs the files that include lines choose and exclude lines leave out into a zip archive,
// built anew or with the listed files replacing entries of an existing one.

#include "flow/ActionProgress.h"
#include "flow/FlowAction.h"

#include <QStringList>

namespace ZipTypes {
Q_NAMESPACE
enum TZipMode { zmAdd, zmFreshen };
Q_ENUM_NS(TZipMode)
enum TZipPaths { zpRelative, zpFull, zpNone };
Q_ENUM_NS(TZipPaths)
} // namespace ZipTypes
using namespace ZipTypes;

class TZipAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "ZipName, Password: String; Include, Exclude: TStrings; "
                                    "Paths: TZipPaths; ZipMode: TZipMode")
    Q_PROPERTY(QString ZipName READ ZipName WRITE SetZipName)
    Q_PROPERTY(ZipTypes::TZipMode ZipMode READ ZipMode WRITE SetZipMode)
    Q_PROPERTY(ZipTypes::TZipPaths Paths READ Paths WRITE SetPaths)
    Q_PROPERTY(QStringList Include READ Include WRITE SetInclude)
    Q_PROPERTY(QStringList Exclude READ Exclude WRITE SetExclude)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    // Older project files hold these; they are read and have no effect.
    Q_PROPERTY(bool StorePaths READ Ignored WRITE SetIgnored STORED false)
    Q_PROPERTY(bool DateInZipName READ Ignored WRITE SetIgnored STORED false)
    Q_PROPERTY(bool TimeInZipName READ Ignored WRITE SetIgnored STORED false)
public:
    Q_INVOKABLE explicit TZipAction(QObject* owner = nullptr);

    QString ZipName() const { return m_zipName; }
    void SetZipName(const QString& name) { m_zipName = name; }
    TZipMode ZipMode() const { return m_zipMode; }
    void SetZipMode(TZipMode mode) { m_zipMode = mode; }
    TZipPaths Paths() const { return m_paths; }
    void SetPaths(TZipPaths paths) { m_paths = paths; }
    const QStringList& Include() const { return m_include; }
    void SetInclude(const QStringList& lines) { m_include = lines; }
    const QStringList& Exclude() const { return m_exclude; }
    void SetExclude(const QStringList& lines) { m_exclude = lines; }
    // Coded in the project file; a plain value of an older file still reads.
    QString Password() const;
    void SetPassword(const QString& text);
    bool Ignored() const { return false; }
    void SetIgnored(bool) {}

    const TActionProgress& Progress() const { return m_progress; }

    void Execute() override;
    void PaintProgress(QPainter* canvas, const QRect& rect) override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 2; }
    QString GetHint() const override;

private:
    QString m_zipName;
    TZipMode m_zipMode = zmAdd;
    TZipPaths m_paths = zpRelative;
    QStringList m_include;
    QStringList m_exclude;
    QString m_password;
    TActionProgress m_progress;
};

// The value of the part name ("Files", "SubDirs") of an include or exclude line
// ("Files=/a/*.txt|SubDirs=1"); empty when the line has no such part.
QString ZipLinePart(const QString& line, const QString& name);
