// btrvtool: creates record files of our engine and data dictionaries, for tests and
// examples (the tables themselves never create files).
//
//   btrvtool create FILE RECLEN [--varrecs] [--key SEGMENT[+SEGMENT...]]...
//       SEGMENT is POSITION:LENGTH:TYPE[:FLAGS], FLAGS letters d (duplicates), m
//       (modifiable), D (descending), i (case-insensitive), n (null key), or a hex number.
//   btrvtool ddf FOLDER DEFINITION
//       writes FILE.DDF, FIELD.DDF, INDEX.DDF (and FIELDEXT.DDF when asked) into FOLDER and
//       creates each table's data file from its fields and indexes. DEFINITION lines:
//         table NAME LOCATION
//         field NAME DDFTYPE OFFSET SIZE [DEC [FLAGS]]
//         index NUMBER FIELD FLAGS        (one line per segment, in order)
//         indexname NUMBER NAME
//         fieldext FIELD DDFTYPE [DEC]
//         raw DDFTYPE SIZE NAME           (a FIELD.DDF record as given, nothing else)
//   btrvtool stat FILE
//
// Exit status: 0 done, 1 bad arguments, 2 an engine status (printed).

#include "platform/btrieve/BTRVAPI32.h"
#include "platform/btrieve/BTRVBytes.h"
#include "platform/btrieve/BTRVConst.h"
#include "platform/btrieve/BTRVCreate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <map>

using namespace Btrv;

namespace {

[[noreturn]] void Fail(const QString& message, int code = 1) {
    std::fprintf(stderr, "btrvtool: %s\n", qPrintable(message));
    std::exit(code);
}

void Check(qint16 status, const QString& what) {
    if (status != stOk)
        Fail(QStringLiteral("%1: status %2").arg(what).arg(status), 2);
}

quint16 ParseFlags(const QString& text) {
    bool ok = false;
    const uint hex = text.toUInt(&ok, 16);
    if (ok && text.startsWith("0x"))
        return quint16(hex);
    quint16 flags = 0;
    for (QChar c : text) {
        switch (c.toLatin1()) {
        case 'd':
            flags |= kfDuplicates;
            break;
        case 'm':
            flags |= kfModifiable;
            break;
        case 'D':
            flags |= kfDescending;
            break;
        case 'i':
            flags |= kfCaseInsensitive;
            break;
        case 'n':
            flags |= kfNull;
            break;
        default:
            Fail("unknown key flag " + QString(c));
        }
    }
    return flags;
}

TKeyDefinition ParseKey(const QString& text) {
    TKeyDefinition key;
    for (const QString& part : text.split('+')) {
        const QStringList f = part.split(':');
        if (f.size() < 3)
            Fail("bad segment " + part);
        TKeySegment s;
        s.Position = quint16(f[0].toUInt());
        s.Length = quint16(f[1].toUInt());
        s.Type = quint8(f[2].toUInt());
        s.Flags = quint16(kfExtended | (f.size() > 3 ? ParseFlags(f[3]) : 0));
        key.push_back(s);
    }
    return key;
}

// A file open through the binding, for inserting records.
class TFile {
public:
    explicit TFile(const QString& name) {
        QByteArray key(256, '\0');
        const QByteArray n = name.toLocal8Bit();
        std::memcpy(key.data(), n.constData(), size_t(n.size()));
        QByteArray data(1, '\0');
        quint16 length = quint16(data.size());
        Check(BtrvCall(opOpen, m_pos, data.data(), length, key.data(), 0), "open " + name);
    }
    ~TFile() {
        char data[1] = {};
        quint16 length = 0;
        BtrvCall(opClose, m_pos, data, length, m_key, 0);
    }
    void Insert(QByteArray record) {
        quint16 length = quint16(record.size());
        Check(BtrvCall(opInsert, m_pos, record.data(), length, m_key, 0), "insert");
    }

private:
    char m_pos[PositionBlockSize] = {};
    char m_key[256] = {};
};

void PutText(QByteArray& r, int at, int size, const QString& text) {
    const QByteArray t = text.toLatin1().leftJustified(size, ' ', true);
    std::memcpy(r.data() + at, t.constData(), size_t(size));
}

TKeySegment Seg(int position, int length, int flags, int type) {
    TKeySegment s;
    s.Position = quint16(position);
    s.Length = quint16(length);
    s.Flags = quint16(flags);
    s.Type = quint8(type);
    return s;
}

struct TFieldLine {
    int Id;
    QString Name;
    int Type, Offset, Size, Dec, Flags;
};
struct TSegmentLine {
    int Number;
    QString Field;
    int Flags;
};
struct TTable {
    int Id;
    QString Name, Location;
    std::vector<TFieldLine> Fields;
    std::vector<TSegmentLine> Segments;
    std::vector<std::pair<int, QString>> IndexNames;
    std::vector<std::tuple<QString, int, int>> Ext;
    std::vector<std::tuple<int, int, QString>> Raw;
};

// Dictionary types give the key's extended type; those without a key type of their own
// (money as decimal) map to the nearest.
int KeyTypeOf(int ddfType) {
    return ddfType == 6 ? int(ktDecimal) : ddfType;
}

int Ddf(const QString& folder, const QString& definition) {
    QFile in(definition);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        Fail("cannot read " + definition);
    std::vector<TTable> tables;
    int nextField = 1;
    bool withExt = false;
    QTextStream text(&in);
    while (!text.atEnd()) {
        const QString line = text.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        if (f[0] == "table" && f.size() == 3) {
            tables.push_back({int(tables.size()) + 1, f[1], f[2], {}, {}, {}, {}, {}});
        } else if (tables.empty()) {
            Fail("a table line comes first");
        } else if (f[0] == "field" && f.size() >= 5) {
            tables.back().Fields.push_back({nextField++, f[1], f[2].toInt(), f[3].toInt(),
                                            f[4].toInt(), f.size() > 5 ? f[5].toInt() : 0,
                                            f.size() > 6 ? int(f[6].toUInt(nullptr, 0)) : 0});
        } else if (f[0] == "index" && f.size() == 4) {
            tables.back().Segments.push_back({f[1].toInt(), f[2], int(f[3].toUInt(nullptr, 0))});
        } else if (f[0] == "indexname" && f.size() == 3) {
            tables.back().IndexNames.push_back({f[1].toInt(), f[2]});
        } else if (f[0] == "fieldext" && f.size() >= 3) {
            tables.back().Ext.push_back({f[1], f[2].toInt(), f.size() > 3 ? f[3].toInt() : 0});
            withExt = true;
        } else if (f[0] == "raw" && f.size() == 4) {
            tables.back().Raw.push_back({f[1].toInt(), f[2].toInt(), f[3]});
        } else {
            Fail("bad line: " + line);
        }
    }
    const QString dir = QDir(folder).absolutePath() + "/";
    const int ext = kfExtended;
    Check(CreateBtrieveFile(dir + "FILE.DDF", 97, 0,
                            {{Seg(1, 2, ext, ktInteger)}, {Seg(3, 20, 0x0502, ktString)}}),
          "create FILE.DDF");
    Check(CreateBtrieveFile(dir + "FIELD.DDF", 32, 0,
                            {{Seg(1, 2, ext, ktInteger)},
                             {Seg(3, 2, 0x0101, ktInteger)},
                             {Seg(5, 20, 0x0503, ktString)},
                             {Seg(3, 2, 0x0112, ktInteger), Seg(5, 20, 0x0502, ktString)},
                             {Seg(3, 2, 0x0113, ktInteger), Seg(26, 2, 0x0113, ktInteger),
                              Seg(30, 1, 0x0103, ktUnsignedBinary)}}),
          "create FIELD.DDF");
    Check(CreateBtrieveFile(dir + "INDEX.DDF", 10, 0,
                            {{Seg(1, 2, 0x0101, ktInteger)},
                             {Seg(3, 2, 0x0101, ktInteger)},
                             {Seg(1, 2, 0x0112, ktInteger), Seg(5, 2, 0x0112, ktInteger),
                              Seg(7, 2, 0x0102, ktInteger)}}),
          "create INDEX.DDF");
    if (withExt)
        Check(CreateBtrieveFile(dir + "FIELDEXT.DDF", 6, 0,
                                {{Seg(1, 2, 0x0110, ktInteger), Seg(3, 2, 0x0100, ktInteger)}}),
              "create FIELDEXT.DDF");
    TFile files(dir + "FILE.DDF"), fields(dir + "FIELD.DDF"), indexes(dir + "INDEX.DDF");
    std::unique_ptr<TFile> fieldExt;
    if (withExt)
        fieldExt = std::make_unique<TFile>(dir + "FIELDEXT.DDF");
    for (const TTable& t : tables) {
        QByteArray r(97, '\0');
        Put16(r, 0, t.Id);
        PutText(r, 2, 20, t.Name);
        PutText(r, 22, 64, t.Location);
        files.Insert(r);
        std::map<QString, int> idOf;
        int recordLength = 0;
        int fileFlags = 0;
        for (const TFieldLine& f : t.Fields) {
            // Large fields live in the variable part of the record.
            if (f.Type == 12 || f.Type == 13 || f.Type == 21)
                fileFlags |= ffVarRecs;
            QByteArray e(32, '\0');
            Put16(e, 0, f.Id);
            Put16(e, 2, t.Id);
            PutText(e, 4, 20, f.Name);
            e[24] = char(f.Type);
            Put16(e, 25, f.Offset);
            Put16(e, 27, f.Size);
            e[29] = char(f.Dec);
            Put16(e, 30, f.Flags);
            fields.Insert(e);
            idOf[f.Name.toUpper()] = f.Id;
            // A variable-length field's data follows the fixed part.
            const bool variable = f.Type == 12 || f.Type == 13;
            recordLength = qMax(recordLength, variable ? f.Offset : f.Offset + f.Size);
        }
        int rawId = 10000 * t.Id;
        for (const auto& [type, size, name] : t.Raw) {
            QByteArray e(32, '\0');
            Put16(e, 0, ++rawId);
            Put16(e, 2, t.Id);
            PutText(e, 4, 20, name);
            e[24] = char(type);
            Put16(e, 25, type == 255 ? size : 0);
            Put16(e, 27, size);
            fields.Insert(e);
        }
        for (const auto& [number, name] : t.IndexNames) {
            QByteArray e(32, '\0');
            Put16(e, 0, ++rawId);
            Put16(e, 2, t.Id);
            PutText(e, 4, 20, name);
            e[24] = char(255);
            Put16(e, 25, number);
            fields.Insert(e);
        }
        for (const auto& [name, type, dec] : t.Ext) {
            QByteArray e(6, '\0');
            Put16(e, 0, t.Id);
            Put16(e, 2, idOf[name.toUpper()]);
            e[4] = char(type);
            e[5] = char(dec);
            fieldExt->Insert(e);
        }
        std::map<int, TKeyDefinition> keys;
        std::map<int, int> part;
        for (const TSegmentLine& s : t.Segments) {
            QByteArray e(10, '\0');
            Put16(e, 0, t.Id);
            Put16(e, 2, idOf[s.Field.toUpper()]);
            Put16(e, 4, s.Number);
            Put16(e, 6, part[s.Number]++);
            Put16(e, 8, s.Flags);
            indexes.Insert(e);
            for (const TFieldLine& f : t.Fields) {
                if (f.Name.compare(s.Field, Qt::CaseInsensitive) == 0)
                    keys[s.Number].push_back(
                        Seg(f.Offset + 1, f.Size, s.Flags | kfExtended, KeyTypeOf(f.Type)));
            }
        }
        std::vector<TKeyDefinition> keyList;
        for (auto& [number, key] : keys)
            keyList.push_back(key);
        if (recordLength > 0) {
            const QString location = t.Location.contains(':') || t.Location.startsWith('/')
                                         ? t.Location
                                         : dir + t.Location;
            Check(CreateBtrieveFile(location, recordLength, fileFlags, keyList),
                  "create " + location);
        }
    }
    return 0;
}

int Stat(const QString& fileName) {
    char pos[PositionBlockSize] = {};
    QByteArray key(256, '\0');
    const QByteArray n = fileName.toLocal8Bit();
    std::memcpy(key.data(), n.constData(), size_t(n.size()));
    QByteArray data(1, '\0');
    quint16 length = 1;
    Check(BtrvCall(opOpen, pos, data.data(), length, key.data(), 0), "open");
    QByteArray stat(4096, '\0');
    length = quint16(stat.size());
    Check(BtrvCall(opStat, pos, stat.data(), length, key.data(), -1), "stat");
    std::printf("record length %d, keys %d, records %u, flags 0x%04x\n", Get16(stat.constData()),
                quint8(stat[4]), Get32(stat.constData() + 6), Get16(stat.constData() + 10));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 3 && args[0] == "create") {
        int flags = 0;
        std::vector<TKeyDefinition> keys;
        for (int i = 3; i < args.size(); ++i) {
            if (args[i] == "--varrecs")
                flags |= ffVarRecs;
            else if (args[i] == "--key" && i + 1 < args.size())
                keys.push_back(ParseKey(args[++i]));
            else
                Fail("unknown argument " + args[i]);
        }
        Check(CreateBtrieveFile(args[1], args[2].toInt(), flags, keys), "create " + args[1]);
        return 0;
    }
    if (args.size() >= 3 && args[0] == "ddf") {
        return Ddf(args[1], args[2]);
    }
    if (args.size() == 2 && args[0] == "stat")
        return Stat(args[1]);
    Fail("usage: btrvtool create FILE RECLEN [--varrecs] [--key SEGMENTS]... | ddf FOLDER "
         "DEFINITION | stat FILE");
}
