#pragma once

// Small Excel workbooks built in memory for the tests of our reader and of the Excel kind:
// a zip of the given parts, and a two-sheet workbook of texts, numbers, Booleans and gaps.

#include "support/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

namespace XlsxFixture {

// A zip of the given parts, as an Excel workbook is.
inline QByteArray MakeZip(const QList<QPair<QString, QByteArray>>& parts) {
    QByteArray out(1 << 20, '\0');
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    for (const auto& part : parts) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, part.first.toUtf8().constData());
        archive_entry_set_size(e, part.second.size());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_write_header(a, e);
        archive_write_data(a, part.second.constData(), size_t(part.second.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

inline const char* const Workbook = R"(<?xml version="1.0"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>
<sheet name="Orders" sheetId="1" r:id="rId1"/><sheet name="It's odd" sheetId="2" r:id="rId2"/>
</sheets></workbook>)";
inline const char* const Rels = R"(<?xml version="1.0"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="worksheet" Target="/xl/worksheets/sheet2.xml"/>
</Relationships>)";
inline const char* const Shared = R"(<?xml version="1.0"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<si><t>item</t></si><si><t>qty</t></si><si><r><t>te</t></r><r><t>a</t></r></si>
<si><t>coffee</t><rPh><t>KOHI</t></rPh></si></sst>)";
// Header row, then tea 3 / price 2.5, a blank row, coffee 12 with the price missing and an
// inline text in D; a Boolean in E.
inline const char* const Sheet1 = R"(<?xml version="1.0"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>price</t></is></c><c r="E1" t="inlineStr"><is><t>ok</t></is></c></row>
<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v>3</v></c><c r="C2"><v>2.5</v></c><c r="E2" t="b"><v>1</v></c></row>
<row r="4"><c r="A4" t="s"><v>3</v></c><c r="B4"><f>SUM(1,11)</f><v>12</v></c><c r="D4" t="inlineStr"><is><t>note</t></is></c><c r="E4" t="b"><v>0</v></c></row>
</sheetData></worksheet>)";
inline const char* const Sheet2 = R"(<?xml version="1.0"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row>
<row r="2"><c r="A2"><v>1</v></c></row></sheetData></worksheet>)";

inline QByteArray TestWorkbook() {
    return MakeZip({{"[Content_Types].xml", "<Types/>"},
                    {"xl/workbook.xml", Workbook},
                    {"xl/_rels/workbook.xml.rels", Rels},
                    {"xl/sharedStrings.xml", Shared},
                    {"xl/worksheets/sheet1.xml", Sheet1},
                    {"xl/worksheets/sheet2.xml", Sheet2}});
}

// Every part of a zip by its name.
inline QMap<QString, QByteArray> ZipParts(const QByteArray& data) {
    QMap<QString, QByteArray> parts;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_memory(a, data.constData(), size_t(data.size())) == ARCHIVE_OK) {
        archive_entry* e = nullptr;
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            QByteArray content;
            char buffer[65536];
            la_ssize_t n;
            while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
                content.append(buffer, qsizetype(n));
            parts.insert(QString::fromUtf8(archive_entry_pathname(e)), content);
        }
    }
    archive_read_free(a);
    return parts;
}

inline QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool PutFileBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Runs tests/fixtures/spreadsheet/openpyxl_tool.py ("make" or "dump") on a file; its output.
inline QByteArray Openpyxl(const char* command, const QString& file, QString* error) {
    QProcess p;
    p.start(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                              : QStringLiteral("python3"),
            {FixturesDir() + QStringLiteral("/spreadsheet/openpyxl_tool.py"),
             QString::fromLatin1(command), file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *error = QString::fromLocal8Bit(p.readAllStandardError()) + p.errorString();
        return QByteArray();
    }
    return p.readAllStandardOutput();
}

// What openpyxl reads from a workbook: sheets, cells as [type, value], merged areas, bold
// cells, number formats and the recalculation request (see the script).
inline QJsonObject OpenpyxlDump(const QString& file, QString* error) {
    return QJsonDocument::fromJson(Openpyxl("dump", file, error)).object();
}

// A cell as the dump gives it: [type, value].
inline QJsonArray Typed(const char* type, const QJsonValue& value) {
    return QJsonArray{QString::fromLatin1(type), value};
}

} // namespace XlsxFixture
