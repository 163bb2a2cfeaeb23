/*
 * Computes the CRC-32 of a regular file and stores it as a number in a variable. Execute opens the
 * file through a descriptor, hands that to a QFile and reads block by block, so memory use does
 * not grow with the file. An open or read error throws before the variable is set, which then
 * keeps its former value.
 */
#include "ActionCRC.h"

#include "FileActionCommon.h"
#include "core/qzCRC32.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

#include <QFile>

#include <cerrno>
#include <memory>
#include <unistd.h>

TCRCAction::TCRCAction(QObject* owner) : TFlowAction(owner) {}

void TCRCAction::Execute() {
    TFlowProject* project = GetProject();
    TFlowVariable* variable = project->VariableByName(m_assignToVar);
    const QString fileName = project->ReplaceVariables(m_source);
    QString reason;
    const int fd = OpenRegularFile(fileName, &reason);
    // A path that exists but is no regular file is reported as unreadable, other failures as a
    // file that cannot be opened.
    if (fd < 0)
        throw Exception((reason == NotARegularFileText()
                             ? QStringLiteral("Cannot read file \"%1\". %2")
                             : QStringLiteral("Cannot open file \"%1\". %2"))
                            .arg(fileName, reason));
    QFile file;
    // After a successful open the QFile owns the descriptor and closes it on every way out; after
    // a failed one it is still ours and must be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Exception(
            QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    }
    constexpr qint64 BlockSize = 1 << 16;
    std::unique_ptr<char[]> block(new char[BlockSize]);
    quint32 crc = 0;
    for (;;) {
        const qint64 n = file.read(block.get(), BlockSize);
        if (n < 0)
            throw Exception(
                QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
        if (n == 0)
            break;
        // The running value is passed back in, so the blocks give the same result as one pass. A
        // file of 150000 bytes is read as 65536, 65536 and 18928 bytes; an empty file leaves 0.
        crc = CRC32(block.get(), n, crc);
    }
    // Widened to 64 bits so that values above 2147483647 stay positive: 0xFFFFFFFF is stored as
    // 4294967295, not as -1.
    variable->SetValue(Variant(qint64(crc)));
}

QString TCRCAction::GetCaption() const {
    return QStringLiteral("CRC");
}
QString TCRCAction::GetCategory() const {
    return QStringLiteral("Files and folders");
}
QString TCRCAction::GetHint() const {
    return QStringLiteral("Calculate CRC");
}
// Adds only two line breaks to the base text; file and variable are not named.
QString TCRCAction::GetDescription() const {
    return TFlowAction::GetDescription() + QStringLiteral("\r\n\r\n");
}
