/*
 * Converts one line of a text table into field texts and typed values and back, with no state
 * besides the layout and formats set in the codec. Reading runs SplitLine and then TextToValue for
 * each field; writing runs ValueToText for each field and then JoinLine. In fixed files SplitLine
 * cuts by the offsets, so Layout has to run after Fields is filled or changed and before a line is
 * split. Reading turns text that does not convert into Null, while writing refuses with
 * ETxtException what the line cannot carry.
 */
#include "qzTxtCodec.h"

#include "core/qzDateUtils.h"
#include "core/qzFormat.h"
#include "core/qzStringUtils.h"

QString TTxtField::DisplayName() const {
    return m_fieldName.isEmpty() ? QString::fromLatin1(metaObject()->className()) : m_fieldName;
}

// The separators are copied once, so a later change of FormatSettings does not reach this codec.
// The number methods read the system's separators at each call and translate between the two sets.
TTxtCodec::TTxtCodec()
    : ThousandSeparator(FormatSettings().ThousandSeparator),
      DecimalSeparator(FormatSettings().DecimalSeparator) {}

int TTxtCodec::Layout() {
    // A running sum: sizes 5, 3 and 10 give the offsets 0, 5 and 8 and a record width of 18.
    int offset = 0;
    for (TTxtCodecField& f : Fields) {
        f.Offset = offset;
        offset += f.Size;
    }
    return offset;
}

int TTxtCodec::RecordSize() const {
    int size = 0;
    for (const TTxtCodecField& f : Fields)
        size += f.Size;
    return size;
}

void TTxtCodec::SplitLine(const QString& line, std::vector<QString>& texts) const {
    texts.assign(Fields.size(), QString());
    if (FileType == tftFixed) {
        for (size_t i = 0; i < Fields.size(); ++i) {
            const TTxtCodecField& f = Fields[i];
            // A short line leaves the fields beyond its end empty; a field it cuts through gets
            // the part that is there.
            if (f.Offset >= line.size())
                continue;
            QString text = line.mid(f.Offset, f.Size);
            if (IsTextType(f.Type)) {
                if (TrimStrings) {
                    text = text.trimmed();
                } else {
                    // Only blanks on the right count as padding, so "  ab   " becomes "  ab".
                    // Fields of other types keep theirs here, since TextToValue trims them.
                    qsizetype end = text.size();
                    while (end > 0 && text[end - 1] == QLatin1Char(' '))
                        --end;
                    text.truncate(end);
                }
            }
            texts[i] = std::move(text);
        }
        return;
    }
    int pos = 1;
    for (size_t i = 0; i < Fields.size(); ++i) {
        if (pos > line.size())
            break; // missing trailing fields stay empty
        QString text;
        NextField(line, Delimiter, pos, text, CsvFormat);
        if (TrimStrings && IsTextType(Fields[i].Type))
            text = text.trimmed();
        // The cut follows the trim, so that leading blanks do not use up the width: with Size 3, "
        // abcd" gives "abc", where cutting first would leave "a".
        text.truncate(Fields[i].Size);
        texts[i] = std::move(text);
    }
}

QString TTxtCodec::NumberTextForReading(const QString& text) const {
    QString result = text.trimmed();
    // Grouping is dropped whatever the decimal separator, so "1,234.5" reads as a number.
    if (!ThousandSeparator.isNull() && ThousandSeparator != DecimalSeparator)
        result.remove(ThousandSeparator);
    // This has to follow the removal of the grouping. With "." for thousands, "," for decimals and
    // "." as the system's decimal, "1.234,5" becomes "1234,5" and then "1234.5"; in the other
    // order the new "." would be removed too and 12345 be read.
    const QChar system = FormatSettings().DecimalSeparator;
    if (!DecimalSeparator.isNull() && DecimalSeparator != system)
        result.replace(DecimalSeparator, system);
    return result;
}

QString TTxtCodec::NumberTextForWriting(const QString& text) const {
    const QChar systemDecimal = FormatSettings().DecimalSeparator;
    const QChar systemThousand = FormatSettings().ThousandSeparator;
    if (DecimalSeparator.isNull() || DecimalSeparator == systemDecimal)
        return text;
    QString result = text;
    // The "|" holds the place of the grouping while the decimal separator changes, as the two may
    // trade places: "1,234.5" goes through "1|234.5" and "1|234,5" to "1.234,5". Replacing
    // directly would leave equal marks that can no longer be told apart.
    result.replace(systemThousand, QLatin1Char('|'));
    result.replace(systemDecimal, DecimalSeparator);
    if (ThousandSeparator.isNull())
        result.remove(QLatin1Char('|'));
    else
        result.replace(QLatin1Char('|'), ThousandSeparator);
    return result;
}

Variant TTxtCodec::TextToValue(int field, const QString& text) const {
    const TTxtCodecField& f = Fields.at(size_t(field));
    switch (f.Type) {
    case tdtString:
    case tdtWideString:
        return text.isEmpty() ? Variant::Null() : Variant(text);
    case tdtInteger: {
        int value = 0;
        if (!TryStrToInt(text.trimmed(), value))
            return Variant::Null();
        return Variant(value);
    }
    case tdtFloat:
    case tdtCurrency: {
        double value = 0;
        const QString number = NumberTextForReading(text);
        if (number.isEmpty() || !TryStrToFloat(number, value))
            return Variant::Null();
        return f.Type == tdtCurrency ? Variant::FromCurrency(value) : Variant(value);
    }
    case tdtDate:
    case tdtTime:
    case tdtDateTime: {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return Variant::Null();
        TDateTime value = 0;
        // An exception from the mask parsers counts as Null, as a bad number does. A date with
        // time is parsed twice from the same text and mask, once for the day and once for the
        // time, and the two are added.
        try {
            if (f.Type == tdtDate)
                value = ParseDateByMask(trimmed, DateFormat);
            else if (f.Type == tdtTime)
                value = ParseTimeByMask(trimmed, TimeFormat);
            else
                value = ParseDateByMask(trimmed, DateTimeFormat) +
                        ParseTimeByMask(trimmed, DateTimeFormat);
        } catch (const Exception&) {
            return Variant::Null();
        }
        if (value == 0)
            return Variant::Null();
        return Variant::FromDateTime(value);
    }
    case tdtBool: {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return Variant::Null();
        // The comparison is exact: with BoolTrue "T" the text "t" is False, as is any other text
        // that is not empty.
        return Variant(trimmed == BoolTrue);
    }
    }
    throw ETxtException(
        QStringLiteral("Unsuported data type %1 in GetFieldData.").arg(int(f.Type)));
}

QString TTxtCodec::ValueToText(int field, const Variant& value) const {
    const TTxtCodecField& f = Fields.at(size_t(field));
    if (value.IsEmptyOrNull())
        return QString();
    QString text;
    switch (f.Type) {
    case tdtString:
    case tdtWideString:
        return value.ToString().left(f.Size);
    case tdtInteger:
        text = QString::number(value.ToInt());
        break;
    case tdtFloat:
        text = NumberTextForWriting(FormatFloat(FloatFormat, value.ToDouble()));
        break;
    case tdtCurrency:
        text = NumberTextForWriting(FormatFloat(CurrencyFormat, value.ToDouble()));
        break;
    case tdtDate:
        text = FormatDateTime(DateFormat, value.ToDateTime());
        break;
    case tdtTime:
        text = FormatDateTime(TimeFormat, value.ToDateTime());
        break;
    case tdtDateTime:
        text = FormatDateTime(DateTimeFormat, value.ToDateTime());
        break;
    case tdtBool:
        text = value.ToBool() ? BoolTrue : BoolFalse;
        break;
    default:
        throw ETxtException(
            QStringLiteral("Unsuported data type %1 in SetFieldData.").arg(int(f.Type)));
    }
    // Text fields have returned above, already cut. Here a cut would give another valid value:
    // "12345" in a field of Size 4 would read back as 1234.
    if (text.size() > f.Size)
        throw ETxtException(QStringLiteral("Value \"%1\" does not fit in the %2 characters of "
                                           "field %3.")
                                .arg(text)
                                .arg(f.Size)
                                .arg(f.Name));
    return text;
}

QString TTxtCodec::JoinLine(const std::vector<QString>& texts) const {
    auto hasBreak = [](const QString& s) {
        return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
    };
    QString line;
    if (FileType == tftFixed) {
        line.reserve(RecordSize());
        for (size_t i = 0; i < Fields.size(); ++i) {
            const TTxtCodecField& f = Fields[i];
            // The justify calls below pad but do not shorten, so a longer text is cut first;
            // otherwise every later column would shift away from its Offset.
            const QString text = i < texts.size() ? texts[i].left(f.Size) : QString();
            if (hasBreak(text))
                throw ETxtException(
                    QStringLiteral("Field %1 can not hold a line break in a fixed-width file.")
                        .arg(f.Name));
            // With Size 6 the number "12.5" becomes "  12.5" and the text "ab" becomes "ab    ".
            // An empty text becomes blanks and so keeps its columns.
            line += IsNumberType(f.Type) ? text.rightJustified(f.Size, QLatin1Char(' '))
                                         : text.leftJustified(f.Size, QLatin1Char(' '));
        }
        return line;
    }
    // With csv quoting a double quote as the delimiter makes every empty field after the first
    // look like a quoted one: such a line would not read back as written.
    if (CsvFormat && Delimiter == QLatin1Char('"') && Fields.size() > 1)
        throw ETxtException(
            QStringLiteral("The double quote can not be the delimiter of a csv format file."));
    for (size_t i = 0; i < Fields.size(); ++i) {
        if (i > 0 && !Delimiter.isNull())
            line += Delimiter;
        const QString text = i < texts.size() ? texts[i].trimmed() : QString();
        if (CsvFormat) {
            const bool quote = text.contains(QLatin1Char('"')) || text.contains(QLatin1Char(',')) ||
                               (!Delimiter.isNull() && text.contains(Delimiter)) || hasBreak(text);
            if (quote) {
                QString escaped = text;
                // Inner quotes are doubled, so a"b is written as "a""b"; EndsInsideQuotes steps
                // over such a pair without closing the section.
                escaped.replace(QLatin1String("\""), QLatin1String("\"\""));
                line += QLatin1Char('"') + escaped + QLatin1Char('"');
            } else {
                line += text;
            }
            continue;
        }
        if (hasBreak(text) || (!Delimiter.isNull() && text.contains(Delimiter)))
            throw ETxtException(QStringLiteral("Field %1 can not hold a line break or the "
                                               "delimiter without csv format.")
                                    .arg(Fields[i].Name));
        line += text;
    }
    return line;
}

void TTxtCodec::ReadValues(const QString& line, std::vector<Variant>& values) const {
    std::vector<QString> texts;
    SplitLine(line, texts);
    values.resize(Fields.size());
    for (size_t i = 0; i < Fields.size(); ++i)
        values[i] = TextToValue(int(i), texts[i]);
}

QString TTxtCodec::MakeLine(const std::vector<Variant>& values) const {
    std::vector<QString> texts(Fields.size());
    for (size_t i = 0; i < Fields.size() && i < values.size(); ++i)
        texts[i] = ValueToText(int(i), values[i]);
    return JoinLine(texts);
}

bool TTxtCodec::EndsInsideQuotes(const QString& line) const {
    if (!CsvFormat || FileType != tftDelimiter)
        return false;
    // The same reading as the field reader: a quote opens a section only at a field's start.
    bool fieldStart = true;
    // With ";" as the delimiter, 1;"ab ends inside quotes and the record goes on, while 5" pipe
    // does not, because its quote is not at the start of the field. In "a""b the pair is skipped
    // and the section is still open at the end.
    bool inQuotes = false;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('"')) {
            if (fieldStart)
                inQuotes = true;
            else if (inQuotes && i + 1 < n && line[i + 1] == QLatin1Char('"'))
                ++i;
            else
                inQuotes = false;
            fieldStart = false;
            continue;
        }
        if (c == Delimiter && !inQuotes) {
            fieldStart = true;
            continue;
        }
        fieldStart = false;
    }
    return inQuotes;
}
