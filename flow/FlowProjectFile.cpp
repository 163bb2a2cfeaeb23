#include "FlowProjectFile.h"

#include "FlowProject.h"
#include "core/qzCrypto.h"
#include "core/qzFileUtils.h"
#include "core/qzFormat.h"
#include "stream/qzComponentStream.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringDecoder>

#include <climits>

#ifndef OF_PROJECT_FILE_KEY
#define OF_PROJECT_FILE_KEY "qzorvaneflow"
#endif

namespace {

QMutex& KeyLock() {
    static QMutex lock;
    return lock;
}

QString& KeyText() {
    static QString key = QStringLiteral(OF_PROJECT_FILE_KEY);
    return key;
}

// Marks a coded value of a persistent password variable; plain values never start with it.
const QChar CodedMark(0x01);

QString VariablesRootName() {
    return QStringLiteral("Variables");
}

QDomElement FindVariableElement(const QDomElement& parent, const QString& variableName) {
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (DecodeXmlName(e.tagName()).compare(variableName, Qt::CaseInsensitive) == 0)
            return e;
    return QDomElement();
}

QDomDocument ReadVariablesDocument(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    QDomDocument doc;
    QString message;
    int line = 0, column = 0;
    if (!doc.setContent(file.readAll(), &message, &line, &column))
        throw Exception(QStringLiteral("%1 (line %2, column %3) in \"%4\"")
                            .arg(message, QString::number(line), QString::number(column),
                                 QDir::toNativeSeparators(fileName)));
    return doc;
}

bool IsNameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}

bool IsHexDigits(QStringView s) {
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

// "_xHHHH_" at position i.
bool IsEscapeAt(const QString& s, qsizetype i) {
    return i + 7 <= s.size() && s.at(i) == QLatin1Char('_') && s.at(i + 1) == QLatin1Char('x') &&
           s.at(i + 6) == QLatin1Char('_') && IsHexDigits(QStringView(s).mid(i + 2, 4));
}

} // namespace

QString ProjectFileKeyText() {
    QMutexLocker guard(&KeyLock());
    return KeyText();
}

void SetProjectFileKeyText(const QString& keyText) {
    QMutexLocker guard(&KeyLock());
    KeyText() = keyText;
}

QString EncryptString(const QString& text, const QString& keyText) {
    if (text.isEmpty())
        return text;
    return QString::fromLatin1(EncryptBytes(text.toUtf8(), keyText));
}

QString DecryptString(const QString& text, const QString& keyText) {
    if (text.isEmpty())
        return text;
    const QByteArray plain = DecryptBytes(text.toLatin1(), keyText);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString result = utf8.decode(plain);
    // Files of older writers coded 8-bit text.
    return utf8.hasError() ? QString::fromLatin1(plain) : result;
}

QDomNode FindChildNode(const QDomNodeList& nodes, const QString& name, bool raiseIfMissing) {
    for (int i = 0; i < nodes.count(); ++i) {
        const QDomNode node = nodes.at(i);
        if (node.nodeName().compare(name, Qt::CaseInsensitive) == 0)
            return node;
    }
    if (raiseIfMissing)
        throw Exception(QStringLiteral("Can't find node ") + name + QStringLiteral("."));
    return QDomNode();
}

QString EncodeXmlName(const QString& name) {
    QString result;
    result.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool fits = i == 0 ? IsNameStart(c) : IsNameChar(c);
        // An underscore that would read as the start of an escape is escaped itself.
        if (fits && !IsEscapeAt(name, i))
            result += c;
        else
            result += QStringLiteral("_x") +
                      QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper() +
                      QLatin1Char('_');
    }
    return result;
}

QString DecodeXmlName(const QString& name) {
    if (!name.contains(QLatin1String("_x")))
        return name;
    QString result;
    result.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        if (IsEscapeAt(name, i)) {
            result += QChar(ushort(name.mid(i + 2, 4).toUInt(nullptr, 16)));
            i += 7;
        } else {
            result += name.at(i++);
        }
    }
    return result;
}

Variant ValueOfDataType(const QString& text, TVariableDataType type) {
    if (type == vdtAny || type == vdtString)
        return Variant(text);
    if (text.isEmpty())
        return Variant();
    switch (type) {
    case vdtInteger: {
        qint64 value = 0;
        if (TryStrToInt64(text, value))
            return value >= INT_MIN && value <= INT_MAX ? Variant(int(value)) : Variant(value);
        break;
    }
    case vdtNumber: {
        double value = 0;
        if (TryStrToFloat(text, value))
            return Variant(value);
        break;
    }
    case vdtDate:
    case vdtTime: {
        TDateTime value = 0;
        if (TryStrToDateTime(text, value) ||
            (type == vdtDate ? TryStrToDate(text, value) : TryStrToTime(text, value)))
            return Variant::FromDateTime(value);
        break;
    }
    default:
        break;
    }
    return Variant(text);
}

Variant EncodePasswordDefault(const Variant& value) {
    if (value.IsEmptyOrNull())
        return value;
    return Variant(EncryptString(value.ToString(), ProjectFileKeyText()));
}

Variant DecodePasswordDefault(const Variant& value) {
    if (!value.IsString())
        return value;
    return Variant(DecryptString(value.ToString(), ProjectFileKeyText()));
}

Variant EncodePersistentPassword(const Variant& value) {
    if (value.IsEmptyOrNull())
        return value;
    return Variant(CodedMark + EncryptString(value.ToString(), ProjectFileKeyText()));
}

Variant DecodePersistentPassword(const Variant& value) {
    if (!value.IsString())
        return value;
    const QString text = value.ToString();
    if (!text.startsWith(CodedMark))
        return value;
    return Variant(DecryptString(text.mid(1), ProjectFileKeyText()));
}

// ---------------------------------------------------------------- TFlowProject

void TFlowProject::LoadFromFile() {
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(m_fileName), file.errorString()));
    const QString text = DecodeComponentText(file.readAll());
    LoadFromStrings(text.split(QLatin1Char('\n')));
}

void TFlowProject::LoadFromStrings(const QStringList& lines) {
    ReadComponentFromStrings(this, lines);
    // Coded values are texts; give them back the type their variable declares.
    for (int i = 0; i < m_variables->Count(); ++i) {
        TFlowVariable* v = m_variables->GetItem(i);
        if (!v->Password())
            continue;
        if (v->Persistent()) {
            if (v->GetValue().IsString())
                v->SetValue(ValueOfDataType(v->GetValue().ToString(), v->DataType()));
        } else if (v->StoredDefault().IsString()) {
            v->SetDefaultValue(ValueOfDataType(v->StoredDefault().ToString(), v->DataType()));
        }
    }
    LoadVariables();
}

void TFlowProject::SaveToStream(QIODevice& stream) {
    stream.write(WriteComponentToText(this).toUtf8());
}

void TFlowProject::SaveToFile() {
    const QByteArray data = WriteComponentToText(this).toUtf8();
    QString why;
    if (!SafeRewriteFile(m_fileName, data, &why))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(m_fileName), why));
    m_modified = false;
    BuildSystemVariables();
}

QString TFlowProject::VariablesFileName() const {
    const QFileInfo info(m_fileName);
    const QString suffix = info.suffix();
    const QString base =
        suffix.isEmpty() ? m_fileName : m_fileName.left(m_fileName.size() - suffix.size() - 1);
    return base + QStringLiteral(".ovvars");
}

void TFlowProject::LoadVariables() {
    if (m_fileName.isEmpty())
        return;
    const QString fileName = VariablesFileName();
    if (!QFileInfo::exists(fileName))
        return;
    const QDomDocument doc = ReadVariablesDocument(fileName);
    const QDomElement root =
        FindChildNode(doc.childNodes(), VariablesRootName(), false).toElement();
    if (root.isNull())
        return;
    for (int i = 0; i < m_variables->Count(); ++i) {
        TFlowVariable* v = m_variables->GetItem(i);
        if (!v->Persistent())
            continue;
        const QDomElement e = FindVariableElement(root, v->VariableName());
        if (e.isNull())
            continue;
        QString text = e.text();
        if (e.attribute(QStringLiteral("coded")) == QLatin1String("true"))
            text = DecryptString(QString::fromLatin1(MimeDecode(text.toLatin1())),
                                 ProjectFileKeyText());
        v->SetValue(ValueOfDataType(text, v->DataType()));
    }
}

void TFlowProject::SaveVariables() {
    bool any = false;
    for (int i = 0; i < m_variables->Count() && !any; ++i)
        any = m_variables->GetItem(i)->Persistent();
    if (!any || m_fileName.isEmpty())
        return;
    const QString fileName = VariablesFileName();
    QDomDocument doc;
    if (QFileInfo::exists(fileName))
        doc = ReadVariablesDocument(fileName);
    else
        doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                        QStringLiteral("version=\"1.0\"")));
    QDomElement root = FindChildNode(doc.childNodes(), VariablesRootName(), false).toElement();
    if (root.isNull())
        root = doc.appendChild(doc.createElement(VariablesRootName())).toElement();
    for (int i = 0; i < m_variables->Count(); ++i) {
        const TFlowVariable* v = m_variables->GetItem(i);
        if (!v->Persistent() || v->VariableName().isEmpty())
            continue;
        QDomElement e = FindVariableElement(root, v->VariableName());
        if (e.isNull())
            e = root.appendChild(doc.createElement(EncodeXmlName(v->VariableName()))).toElement();
        while (e.hasChildNodes())
            e.removeChild(e.firstChild());
        QString text = v->GetValue().ToString();
        // A password stays coded here as in the project file.
        if (v->Password() && !text.isEmpty()) {
            text = QString::fromLatin1(
                MimeEncode(EncryptString(text, ProjectFileKeyText()).toLatin1()));
            e.setAttribute(QStringLiteral("coded"), QStringLiteral("true"));
        } else {
            e.removeAttribute(QStringLiteral("coded"));
        }
        e.appendChild(doc.createTextNode(text));
    }
    const QByteArray data = doc.toByteArray(2);
    QString why;
    if (!SafeRewriteFile(fileName, data, &why))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(fileName), why));
}
