/*
 * Reads the version details of a Windows program from the file's bytes, without calling Windows.
 * ReadVersionResource loads the file, and TPEImage finds its sections and walks the resource tree
 * to the version block. That block is a tree of nodes, in which FindPath looks up keys with the
 * help of ReadNode. Load takes the version numbers and texts from it, and GetFileVersion formats
 * the numbers. Multi-byte values are fetched through ReadAt, so a cut-off or damaged file ends in
 * a failed lookup instead of a read past the data.
 */
#include "FileVersionInfo.h"

#include <QFile>

#include <cstring>
#include <optional>

namespace {

constexpr quint32 RtVersion = 16;
// A version block is small; anything larger is a damaged or hostile file.
constexpr quint32 MaxVersionBlock = 1 << 20;

// Gives nothing when any byte of the value would lie outside the data. Offsets are 64-bit, so that
// adding 32-bit values from the file cannot wrap round, and memcpy allows for unaligned positions.
template <class T> std::optional<T> ReadAt(const QByteArray& data, qint64 offset) {
    if (offset < 0 || offset + qint64(sizeof(T)) > data.size())
        return std::nullopt;
    T value;
    std::memcpy(&value, data.constData() + offset, sizeof(T)); // PE is little-endian, as we are
    return value;
}

struct TSection {
    quint32 virtualAddress, virtualSize, rawSize, rawOffset;
};

// Keeps a reference to the bytes, not a copy, so they must outlive the image. VersionBlock relies
// on the sections and resource address that a successful Parse has stored.
class TPEImage {
public:
    explicit TPEImage(const QByteArray& data) : m_data(data) {}

    bool Parse() {
        if (m_data.size() < 64 || m_data[0] != 'M' || m_data[1] != 'Z')
            return false;
        // The DOS header holds the position of the PE header at 0x3C. The signature "PE" and two
        // zero bytes read as 0x00004550 in little-endian order.
        const auto peOffset = ReadAt<quint32>(m_data, 0x3C);
        if (!peOffset || ReadAt<quint32>(m_data, *peOffset) != quint32(0x00004550))
            return false;
        const qint64 coff = qint64(*peOffset) + 4;
        const auto sections = ReadAt<quint16>(m_data, coff + 2);
        const auto optSize = ReadAt<quint16>(m_data, coff + 16);
        if (!sections || !optSize)
            return false;
        const qint64 opt = coff + 20;
        const auto magic = ReadAt<quint16>(m_data, opt);
        if (!magic || (*magic != 0x10b && *magic != 0x20b))
            return false;
        // The two magics are the 32-bit and 64-bit layouts. Wider fields in the latter move the
        // data directories from 96 to 112; their count stands in the four bytes before them.
        const qint64 dirs = opt + (*magic == 0x10b ? 96 : 112);
        const auto dirCount = ReadAt<quint32>(m_data, opt + (*magic == 0x10b ? 92 : 108));
        // The resource directory is the third entry, so at least three entries of 8 bytes must
        // exist and fit into the optional header.
        if (!dirCount || *dirCount < 3 || dirs + 3 * 8 > opt + *optSize)
            return false;
        const auto rsrcRva = ReadAt<quint32>(m_data, dirs + 2 * 8);
        if (!rsrcRva || *rsrcRva == 0)
            return false;
        m_resourceRva = *rsrcRva;
        // The section table follows the optional header directly, at 40 bytes a section. A table
        // that is cut off fails the whole parse.
        const qint64 table = opt + *optSize;
        for (int i = 0; i < *sections; ++i) {
            const qint64 s = table + qint64(i) * 40;
            const auto vsize = ReadAt<quint32>(m_data, s + 8);
            const auto va = ReadAt<quint32>(m_data, s + 12);
            const auto rawSize = ReadAt<quint32>(m_data, s + 16);
            const auto rawOffset = ReadAt<quint32>(m_data, s + 20);
            if (!vsize || !va || !rawSize || !rawOffset)
                return false;
            m_sections.push_back({*va, *vsize, *rawSize, *rawOffset});
        }
        return true;
    }

    // File offset of a relative virtual address, or -1.
    qint64 Offset(quint32 rva) const {
        for (const TSection& s : m_sections) {
            // Either size can be the larger. With address 0x1000, virtual size 0x3000, raw size
            // 0x2000 and raw offset 0x400, address 0x1800 gives file offset 0xC00, while 0x3800
            // lies in the section but past its raw data and gives -1.
            const quint32 size = qMax(s.virtualSize, s.rawSize);
            if (rva >= s.virtualAddress && rva - s.virtualAddress < size) {
                const quint32 delta = rva - s.virtualAddress;
                if (delta >= s.rawSize)
                    return -1;
                return qint64(s.rawOffset) + delta;
            }
        }
        return -1;
    }

    // The first entry of a resource directory level (matching `id` when given); true with
    // the entry's offset field.
    bool Entry(qint64 dir, std::optional<quint32> id, quint32& target) const {
        const auto named = ReadAt<quint16>(m_data, dir + 12);
        const auto ids = ReadAt<quint16>(m_data, dir + 14);
        if (!named || !ids)
            return false;
        for (int i = 0; i < *named + *ids; ++i) {
            const qint64 e = dir + 16 + qint64(i) * 8;
            const auto name = ReadAt<quint32>(m_data, e);
            const auto offset = ReadAt<quint32>(m_data, e + 4);
            if (!name || !offset)
                return false;
            // The high bit marks an entry named by a text, which cannot match a number. Without an
            // id the first entry is taken, whatever its kind.
            if (id && ((*name & 0x80000000u) || *name != *id))
                continue;
            target = *offset;
            return true;
        }
        return false;
    }

    // Walks the three levels of the resource tree: type, name, language. The type must be
    // RtVersion; of the names and languages the first is taken. The high bit of an entry's offset
    // means another directory, so it must be set on the first two levels and clear on the last.
    QByteArray VersionBlock() const {
        const qint64 root = Offset(m_resourceRva);
        if (root < 0)
            return {};
        quint32 level = 0;
        if (!Entry(root, RtVersion, level) || !(level & 0x80000000u))
            return {};
        // Offsets in the tree count from its root, not from the current directory: 0x80000030
        // means root + 0x30.
        qint64 dir = root + (level & 0x7FFFFFFFu);
        if (!Entry(dir, std::nullopt, level) || !(level & 0x80000000u))
            return {};
        dir = root + (level & 0x7FFFFFFFu);
        if (!Entry(dir, std::nullopt, level) || (level & 0x80000000u))
            return {};
        const qint64 dataEntry = root + level;
        // Unlike the offsets in the tree, this is a virtual address and has to go through the
        // sections again.
        const auto rva = ReadAt<quint32>(m_data, dataEntry);
        const auto size = ReadAt<quint32>(m_data, dataEntry + 4);
        if (!rva || !size || *size == 0 || *size > MaxVersionBlock)
            return {};
        const qint64 offset = Offset(*rva);
        // Checked beforehand because mid would quietly return a shorter block.
        if (offset < 0 || offset + *size > m_data.size())
            return {};
        return m_data.mid(offset, *size);
    }

private:
    const QByteArray& m_data;
    quint32 m_resourceRva = 0;
    std::vector<TSection> m_sections;
};

// One node of the version block: length, value length, type, key, value, children.
struct TVersionNode {
    qint64 start = 0, end = 0;
    quint16 valueLength = 0, type = 0;
    QString key;
    qint64 value = 0;    // offset of the value
    qint64 children = 0; // offset of the first child
};

qint64 Align4(qint64 v) {
    return (v + 3) & ~qint64(3);
}

// Reads the node at an offset and fails unless it fits below limit. Example: a node at 0 with the
// key "Translation" has 6 bytes of header and 24 of key with its closing zero, so the key ends at
// 30 and the value starts at 32. Four binary bytes of value put the children at 36.
bool ReadNode(const QByteArray& b, qint64 at, qint64 limit, TVersionNode& node) {
    const auto length = ReadAt<quint16>(b, at);
    const auto valueLength = ReadAt<quint16>(b, at + 2);
    const auto type = ReadAt<quint16>(b, at + 4);
    if (!length || !valueLength || !type || *length < 6 || at + *length > limit)
        return false;
    node.start = at;
    node.end = at + *length;
    node.valueLength = *valueLength;
    node.type = *type;
    node.key.clear();
    qint64 p = at + 6;
    for (;;) {
        const auto c = ReadAt<quint16>(b, p);
        // The key's closing zero must lie inside the node; otherwise the key would run on into the
        // next one.
        if (!c || p + 2 > node.end)
            return false;
        p += 2;
        if (*c == 0)
            break;
        node.key += QChar(char16_t(*c));
    }
    node.value = Align4(p);
    // Text values count 16-bit characters, binary ones bytes.
    const qint64 valueBytes = node.type == 1 ? qint64(node.valueLength) * 2 : node.valueLength;
    // Padding after the last value may reach past the node. Cut to its end, the node simply has no
    // children.
    node.children = qMin(Align4(node.value + valueBytes), node.end);
    return true;
}

// Finds a node by its path of keys (ignoring case), as the platform's query does.
bool FindPath(const QByteArray& b, const QStringList& path, TVersionNode& found) {
    // The root's own key is not compared, so the path starts with its children, and an empty path
    // gives the root itself.
    TVersionNode node;
    if (!ReadNode(b, 0, b.size(), node))
        return false;
    for (const QString& key : path) {
        qint64 at = node.children;
        bool hit = false;
        TVersionNode child;
        // Children are bounded by their parent's end. A damaged child ends the search, since the
        // start of the next one is then unknown.
        while (at < node.end && ReadNode(b, at, node.end, child)) {
            if (child.key.compare(key, Qt::CaseInsensitive) == 0) {
                hit = true;
                break;
            }
            // Siblings start on 4-byte boundaries: one ending at 37 is followed by one at 40.
            at = Align4(child.end);
            if (child.end <= child.start)
                break;
        }
        if (!hit)
            return false;
        node = child;
    }
    found = node;
    return true;
}

QString TextValue(const QByteArray& b, const TVersionNode& node) {
    QString s;
    // Stops at the node's end, the declared length or the first zero character, whichever comes
    // first.
    for (qint64 p = node.value; p + 2 <= node.end && p < node.value + qint64(node.valueLength) * 2;
         p += 2) {
        const auto c = ReadAt<quint16>(b, p);
        if (!c || *c == 0)
            break;
        s += QChar(char16_t(*c));
    }
    return s;
}

} // namespace

QByteArray ReadVersionResource(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The headers and resource section of the programs we look at fit easily; a limit keeps
    // a huge file from being read whole. Read in pieces: asking for the whole limit at once
    // reserves it, however small the file.
    constexpr qint64 Limit = qint64(256) << 20;
    QByteArray data;
    while (data.size() < Limit) {
        // An empty piece means the end of the file or a read error; either way, what was read so
        // far is parsed.
        const QByteArray piece = file.read(qMin(Limit - data.size(), qint64(1) << 20));
        if (piece.isEmpty())
            break;
        data += piece;
    }
    TPEImage image(data);
    if (!image.Parse())
        return {};
    return image.VersionBlock();
}

// Each early return leaves the fields as they were. The numbers, too, are set only when the block
// has a translation entry, although they are not stored in it.
void TFileVersionInfo::Load(const QString& fileName) {
    const QByteArray block = ReadVersionResource(fileName);
    if (block.isEmpty())
        return;
    TVersionNode translation;
    if (!FindPath(block, {QStringLiteral("VarFileInfo"), QStringLiteral("Translation")},
                  translation) ||
        translation.valueLength < 4)
        return;
    // Only the first pair of language and code page is used, even if the entry lists more.
    const auto language = ReadAt<quint16>(block, translation.value);
    const auto codePage = ReadAt<quint16>(block, translation.value + 2);
    TVersionNode root;
    // The root's value is the fixed-size version record of 52 bytes, recognised by its signature
    // below.
    if (!language || !codePage || !FindPath(block, {}, root) || root.valueLength < 52)
        return;
    const auto signature = ReadAt<quint32>(block, root.value);
    const auto ms = ReadAt<quint32>(block, root.value + 8);
    const auto ls = ReadAt<quint32>(block, root.value + 12);
    if (!signature || *signature != 0xFEEF04BDu || !ms || !ls)
        return;
    // Each 32-bit half packs two numbers, the higher one first: 0x000A0002 and 0x00010005 give 10,
    // 2, 1 and 5.
    Major = quint16(*ms >> 16);
    Minor = quint16(*ms & 0xFFFF);
    Release = quint16(*ls >> 16);
    Build = quint16(*ls & 0xFFFF);
    // The table of texts is named by both numbers as four hex digits each: language 0x0409 with
    // code page 1200 (0x04B0) gives "040904B0".
    const QString table = QStringLiteral("%1%2")
                              .arg(*language, 4, 16, QLatin1Char('0'))
                              .arg(*codePage, 4, 16, QLatin1Char('0'))
                              .toUpper();
    auto text = [&](const char* key) {
        TVersionNode node;
        // A text that is missing gives an empty string and does not stop the others.
        if (!FindPath(block, {QStringLiteral("StringFileInfo"), table, QLatin1String(key)}, node))
            return QString();
        return TextValue(block, node);
    };
    CompanyName = text("CompanyName");
    FileDescription = text("FileDescription");
    InternalName = text("InternalName");
    LegalCopyright = text("LegalCopyright");
    OriginalFilename = text("OriginalFilename");
    ProductName = text("ProductName");
    ProductVersion = text("ProductVersion");
}

QString GetFileVersion(const QString& fileName, int count) {
    if (count <= 0)
        return QString();
    TFileVersionInfo info;
    info.Load(fileName);
    const quint16 parts[4] = {info.Major, info.Minor, info.Release, info.Build};
    QStringList out;
    for (int i = 0; i < qMin(count, 4); ++i)
        out << QString::number(parts[i]);
    return out.join(QLatin1Char('.'));
}
