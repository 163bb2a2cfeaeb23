/*
 * Patches the version numbers of a compiled resource file without parsing its resource structure.
 * Execute reads the whole file, finds one anchor in it, overwrites eight 16-bit words at fixed
 * distances from that anchor and writes the bytes back. The anchor and all four numbers are
 * obtained before the first word changes, so a missing version block or a part that is not a
 * number leaves the file as it was.
 */
#include "ActionResVersion.h"

#include "actions/system/files/FileActionCommon.h"
#include "core/qzExceptions.h"
#include "core/qzFileUtils.h"
#include "core/qzFormat.h"
#include "core/qzStringUtils.h"
#include "flow/actions/ActionCommon.h"

#include <QFile>

#include <cerrno>

namespace {

// Where the signature of the fixed file information stands relative to the anchor: the key
// VS_VERSION_INFO begins 6 bytes before the anchor, takes 32 bytes and is padded to 4.
constexpr qsizetype SignatureOffset = 28;
// The signature 0xFEEF04BD as it lies in the file, lowest byte first.
constexpr char Signature[] = {char(0xBD), char(0x04), char(0xEF), char(0xFE)};

} // namespace

qsizetype FindVersionAnchor(const QByteArray& content) {
    static const QByteArray anchorBytes("V\0E", 3);
    // The key is UTF-16, so its letters have zero bytes between them. Its first V is followed by
    // S, so the search hits the second V, the fourth letter, 3 * 2 = 6 bytes into the key.
    const qsizetype m = content.indexOf(anchorBytes);
    // The last word starts at 50 and takes 2 bytes, so the file must reach at least anchor + 52;
    // this also keeps the signature at 28 to 31 inside it.
    if (m < 0 || m + rvProductRelease + 2 > content.size())
        return -1;
    if (content.mid(m + SignatureOffset, 4) != QByteArray(Signature, 4))
        return -1;
    return m;
}

quint16 VersionWord(const QByteArray& content, qsizetype offset) {
    // Low byte first: the bytes 02 01 give 0x0102. The uchar casts keep a byte of 0x80 or more
    // from being sign-extended into the high half.
    return quint16(uchar(content.at(offset)) | (uchar(content.at(offset + 1)) << 8));
}

void SetVersionWord(QByteArray& content, qsizetype offset, quint16 value) {
    content[offset] = char(value & 0xFF);
    content[offset + 1] = char(value >> 8);
}

QByteArray ReadResourceFile(const QString& fileName, qsizetype& anchor) {
    QFile file(FsPath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, SystemErrorText(errno)));
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(
            QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    anchor = FindVersionAnchor(content);
    // Never write version words into a file that has no place for them.
    if (anchor < 0)
        throw Exception(ActionText("%s holds no version block.", {fileName}));
    return content;
}

void WriteResourceFile(const QString& fileName, const QByteArray& content) {
    QString error;
    if (!SafeRewriteFile(FsPath(fileName), content, &error))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, error));
}

TResVersionAction::TResVersionAction(QObject* owner) : TFlowAction(owner) {}

void TResVersionAction::Execute() {
    TFlowProject* project = GetProject();
    const QString version = project->ReplaceVariables(m_version);
    const QString fileName = project->ReplaceVariables(m_fileName);
    qsizetype m = 0;
    QByteArray content = ReadResourceFile(fileName, m);
    int numbers[4];
    for (int i = 0; i < 4; ++i)
        numbers[i] = StrToInt(ItemAt(version, QLatin1Char('.'), i));
    const int major = numbers[0], minor = numbers[1], release = numbers[2], build = numbers[3];
    SetVersionWord(content, m + rvFileMajor, quint16(major));
    SetVersionWord(content, m + rvProductMajor, quint16(major));
    SetVersionWord(content, m + rvFileMinor, quint16(minor));
    SetVersionWord(content, m + rvProductMinor, quint16(minor));
    SetVersionWord(content, m + rvFileRelease, quint16(release));
    SetVersionWord(content, m + rvProductRelease, quint16(release));
    SetVersionWord(content, m + rvFileBuild, quint16(build));
    SetVersionWord(content, m + rvProductBuild, quint16(build));
    WriteResourceFile(fileName, content);
    LogExecuted(this, ActionText("Version set to %s.", {version}));
}

QString TResVersionAction::GetCaption() const {
    return QStringLiteral("Set version in res file");
}
QString TResVersionAction::GetCategory() const {
    return QStringLiteral("Build");
}
QString TResVersionAction::GetHint() const {
    return QStringLiteral("Set version in res file.");
}
QString TResVersionAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("RES file: %s", {m_fileName}), ActionText("Version: %s", {m_version})});
}
