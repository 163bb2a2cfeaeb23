/*
 * Holds what FTP actions share: the connection settings, the progress display, and helpers for
 * remote paths, name masks and file times. A transfer connects through ConnectClient, gives the
 * expected size to StartTransfer, and then reports the bytes done to TransferProgress. An abort
 * request ends the work by an exception, raised from the client's callback or from
 * TransferProgress.
 */
#include "ActionFTP.h"

#include "platform/net/FtpClient.h"
#include "core/qzExceptions.h"
#include "flow/FlowProject.h"
#include "flow/FlowProjectFile.h"
#include "flow/actions/ActionCommon.h"

#include <QFileInfo>

namespace {
// One timeout for all FTP actions, 60 seconds at first. A client takes the value when it is made,
// so a later change reaches only later connections.
std::atomic<int> g_netTimeoutMs{60000};
} // namespace

TFTPAction::TFTPAction(QObject* owner) : TFlowAction(owner) {}
TFTPAction::~TFTPAction() = default;

void TFTPAction::SetNetTimeout(int milliseconds) {
    g_netTimeoutMs.store(milliseconds);
}

QString TFTPAction::Password() const {
    return IsWriting() ? EncodePersistentPassword(Variant(m_password)).ToString() : m_password;
}

void TFTPAction::SetPassword(const QString& text) {
    m_password = IsLoading() ? DecodePersistentPassword(Variant(text)).ToString() : text;
}

QString TFTPAction::GetCategory() const {
    return QStringLiteral("Internet");
}

// Variables are replaced at each connection, while the fields keep the text as typed. The caller
// owns the client, whose callback holds the project pointer, so the project must outlive it. If
// Connect throws, the unique_ptr frees the client.
std::unique_ptr<TFtpClient> TFTPAction::ConnectClient() {
    TFlowProject* project = GetProject();
    auto client = std::make_unique<TFtpClient>([project] {
        if (project->AbortRequested())
            throw Exception(QStringLiteral("Aborted by user"));
    });
    client->SetTimeout(g_netTimeoutMs.load());
    // Clears the size left by an earlier transfer until StartTransfer sets the new one.
    m_expected = 0;
    client->Connect(project->ReplaceVariables(m_host), m_port,
                    project->ReplaceVariables(m_username), project->ReplaceVariables(m_password),
                    m_passive);
    return client;
}

void TFTPAction::StartTransfer(qint64 expected) {
    m_expected = expected;
    m_progress.SetPercent(this, 0);
}

void TFTPAction::TransferProgress(qint64 done) {
    if (GetProject()->AbortRequested())
        throw Exception(QStringLiteral("Aborted by user"));
    m_progress.SetShare(this, done, m_expected.load(), 0);
}

void TFTPAction::PaintProgress(QPainter* canvas, const QRect& rect) {
    if (m_paintsProgress)
        m_progress.Paint(this, canvas, rect);
}

// Keeps the closing slash: pub/a.txt gives pub/. Without a slash the dot decides: pub is a folder
// and comes back whole, a.txt is a file and gives an empty folder.
QString FtpFolderPart(const QString& source) {
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        return source.left(slash + 1);
    return source.contains(QLatin1Char('.')) ? QString() : source;
}

// Counterpart of FtpFolderPart that also cuts at a backslash, whichever separator comes last. A
// name ending in a separator, or a lone name without a dot, gives an empty file part.
QString FtpFilePart(const QString& source) {
    const qsizetype cut =
        std::max(source.lastIndexOf(QLatin1Char('/')), source.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        return source.mid(cut + 1);
    return source.contains(QLatin1Char('.')) ? source : QString();
}

bool IsFtpFolderName(const QString& name) {
    return !name.contains(QLatin1Char('.'));
}

namespace {

// One name character against the mask element at m ("?", a set or a character); next is
// where the following element starts.
bool MatchOne(QChar ch, const QString& mask, qsizetype m, qsizetype* next) {
    const QChar c = mask.at(m);
    if (c == QLatin1Char('?')) {
        *next = m + 1;
        return true;
    }
    if (c != QLatin1Char('[')) {
        *next = m + 1;
        return c.toLower() == ch.toLower();
    }
    // The search starts right after the bracket, so [] is an empty set that matches nothing, and
    // [!] matches any character.
    const qsizetype close = mask.indexOf(QLatin1Char(']'), m + 1);
    if (close < 0)
        return false; // an unclosed set matches nothing
    qsizetype k = m + 1;
    const bool negate = k < close && mask.at(k) == QLatin1Char('!');
    if (negate)
        ++k;
    ch = ch.toLower();
    bool in = false;
    for (; k < close; ++k) {
        QChar from = mask.at(k).toLower(), to = from;
        // A range needs a character on both sides of the dash within the set: [a-c] takes a to c,
        // while in [a-] the dash stands for itself.
        if (k + 2 < close && mask.at(k + 1) == QLatin1Char('-')) {
            to = mask.at(k + 2).toLower();
            k += 2;
        }
        if (ch >= from && ch <= to)
            in = true;
    }
    *next = close + 1;
    return in != negate;
}

} // namespace

bool FtpMaskMatches(const QString& name, const QString& mask) {
    if (mask.isEmpty())
        return false;
    // One way back, to the last star: enough for "*" and keeps the match linear per star.
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask.at(m) == QLatin1Char('*')) {
            starM = ++m;
            starN = n;
            continue;
        }
        qsizetype next = 0;
        if (m < mask.size() && MatchOne(name.at(n), mask, m, &next)) {
            ++n;
            m = next;
            continue;
        }
        if (starM < 0)
            return false;
        // The last star takes one more character and the rest of the mask is tried again. With
        // *.txt and a.txt.txt, the first .txt uses up the mask too early, so the star grows until
        // it covers a.txt and the second .txt ends the name.
        m = starM;
        n = ++starN;
    }
    // Stars left at the end match nothing more, so a* accepts a; any other rest, as in a?, makes
    // the match fail.
    while (m < mask.size() && mask.at(m) == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

// Puts exactly one slash at the joint: pub/ with /a, and pub with a, both give pub/a. An empty
// folder adds no leading slash.
QString JoinFtpPath(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    if (name.isEmpty())
        return folder;
    const bool left = folder.endsWith(QLatin1Char('/')), right = name.startsWith(QLatin1Char('/'));
    if (left && right)
        return folder + name.mid(1);
    return left || right ? folder + name : folder + QLatin1Char('/') + name;
}

// The time is returned in UTC; a missing file gives an invalid QDateTime, which callers can test
// with isValid.
QDateTime LocalFileTime(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().toUTC() : QDateTime();
}

QString TFTPTransferAction::GetDescription() const {
    return DescriptionWith(this,
                           {ActionText("Host: %s", {Host()}), ActionText("Source: %s", {m_source}),
                            ActionText("Destination: %s", {m_destination})});
}
