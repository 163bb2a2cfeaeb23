#pragma once

// What the label tests share: gLabels documents made on the spot, the text of a PDF, a
// stand-in print spooler, and scoped changes of the environment.

#include "TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// A 100 mm x 50 mm single label whose two text objects print "Name: " with the field
// Customer and "City: " with the field City; the merge source is a text file of the given
// kind (its file does not exist: a run names its own).
inline QByteArray LabelDocument(const QString& mergeType = QStringLiteral("Text/Comma/Line1Keys"),
                                const QString& first = QStringLiteral("Customer"),
                                const QString& second = QStringLiteral("City")) {
    const QString text = QStringLiteral(R"(<?xml version="1.0"?>
<Glabels-document xmlns="http://glabels.org/xmlns/3.0/">
  <Template brand="Test" part="T1" size="Other" width="100mm" height="50mm" description="test">
    <Meta category="label"/>
    <Label-rectangle id="0" width="100mm" height="50mm" round="0pt" x_waste="0pt" y_waste="0pt">
      <Markup-margin size="5pt"/>
      <Layout nx="1" ny="1" x0="0pt" y0="0pt" dx="100mm" dy="50mm"/>
    </Label-rectangle>
  </Template>
  <Objects id="0" rotate="False">
    <Object-text x="10pt" y="10pt" w="250pt" h="30pt" justify="Left" valign="Top" auto_shrink="False" a0="1" a1="0" a2="0" a3="1" a4="0" a5="0">
      <Span font_family="Liberation Sans" font_size="12" font_weight="Regular" font_italic="False" color="0x000000ff" line_spacing="1">Name: <Field name="%2"/></Span>
    </Object-text>
    <Object-text x="10pt" y="60pt" w="250pt" h="30pt" justify="Left" valign="Top" auto_shrink="False" a0="1" a1="0" a2="0" a3="1" a4="0" a5="0">
      <Span font_family="Liberation Sans" font_size="12" font_weight="Regular" font_italic="False" color="0x000000ff" line_spacing="1">City: <Field name="%3"/></Span>
    </Object-text>
  </Objects>
  <Merge type="%1" src="nowhere.csv"/>
</Glabels-document>
)")
                             .arg(mergeType, first, second);
    return text.toUtf8();
}

inline bool WriteTestFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The text pdftotext reads from a PDF, with its page breaks (form feeds).
inline QString PdfText(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline int PdfPages(const QString& pdf) {
    return int(PdfText(pdf).count(QLatin1Char('\f')));
}

// A folder holding a stand-in "lp" that keeps a copy of the file it is given as
// <folder>/printed.pdf and its arguments as <folder>/lp-args (one a line). Put the folder
// first on the PATH.
inline QString MakeSpoolerStandIn(const QString& folder) {
    QDir().mkpath(folder);
    const QString script = folder + QStringLiteral("/lp");
    WriteTestFile(script, QStringLiteral("#!/bin/sh\n"
                                         "printf '%s\\n' \"$@\" > '%1/lp-args'\n"
                                         "for last; do :; done\n"
                                         "cp \"$last\" '%1/printed.pdf'\n"
                                         "ls -l \"$last\" > '%1/lp-mode'\n")
                              .arg(folder)
                              .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}
