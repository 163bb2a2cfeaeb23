#include "FuzzEntries.h"
#include "actions/system/dialogs/BabelGoogle.h"
#include "actions/system/files/FileActionCommon.h"
#include "actions/system/tools/ActionJediVCS.h"
#include "actions/system/tools/ActionResVersion.h"
#include "actions/system/tools/ActionUnitTest.h"
#include "connections/qzDBFilter.h"
#include "connections/qzMemDataset.h"
#include "connections/qzSqlQuery.h"
#include "connections/qzTxtDataset.h"
#include "connections/qzTxtWizardModel.h"
#include "flow/qzFlowUtils.h"
#include "platform/labels/LabelFile.h"
#include "platform/net/qzSOAPClasses.h"

#include "actions/data/archive/ArchiveFiles.h"
#include "actions/data/db/DbStatement.h"
#include "actions/data/net/ActionFTP.h"
#include "actions/data/pictures/PcxCodec.h"
#include "actions/data/xml/XmlDocument.h"
#include "clients/protocol/FTCPClient.h"
#include "clients/protocol/ServerProtocol.h"
#include "clients/protocol/XMLUtils.h"
#include "connections/ConnectionMDBXLS.h"
#include "connections/ConnectionXML.h"
#include "connections/qzXmlNodeTree.h"
#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "core/qzIniUtils.h"
#include "core/qzSQLite.h"
#include "expr/qzExpr.h"
#include "expr/qzExprFunctions.h"
#include "flow/FlowHistory.h"
#include "flow/FlowProject.h"
#include "flow/FlowProjectFile.h"
#include "flow/actions/FlowActions.h"
#include "platform/btrieve/BTRVAPI32.h"
#include "platform/btrieve/BTRVConst.h"
#include "platform/net/FtpClient.h"
#include "platform/net/NetHttpResponseReader.h"
#include "platform/script/ScriptEngine.h"
#include "platform/spreadsheet/XlsxWorkbook.h"
#include "platform/x11/KeyText.h"
#include "report/OrvaneReportsClasses.h"
#include "report/ReportConnections.h"
#include "report/qzEMFParser.h"
#include "report/qzMetafile.h"
#include "report/qzrBands.h"
#include "report/qzrRich.h"
#include "server/FTCPServer.h"
#include "server/FlowServerClasses.h"
#include "server/TriggerKinds.h"
#include "stream/qzComponentStream.h"

#include <cmath>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

#include "report/controls/qzInputForm.h"
#include "report/qzReport.h"
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <chrono>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <memory>
#include <stdexcept>

namespace {

std::unique_ptr<QTemporaryDir> g_scratch;

QString ScratchFile(const QString& name) {
    return g_scratch->filePath(name);
}

void WriteScratchFile(const QString& fileName, const QByteArray& data) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        throw std::runtime_error("the fuzz scratch file cannot be written");
}

// The system's own exceptions are the readers' way to refuse an input; everything else
// leaves the entry as a fault.
template <class TBody> TFuzzResult Guard(TBody&& body) {
    try {
        body();
        return {};
    } catch (const Exception& e) {
        return {true, e.ClassName() + QStringLiteral(": ") + e.Message()};
    }
}

bool SkipReadError(const QString&) {
    return true;
}

// ---------------------------------------------------------------- project file

// The project reader, then the writer on what it read: a text the writer makes must read
// again without a grammar error. The stored bytes read in place must give what their decoded
// text gives.
TFuzzResult FuzzProject(const QByteArray& data) {
    return Guard([&] {
        using TRead = std::function<void(TComponent*, const TStreamErrorHandler&)>;
        const auto outcome = [](const TRead& read) {
            TFlowProject project;
            QString text;
            try {
                read(&project, [&](const QString& message) {
                    text += message + QLatin1Char('\n');
                    return true;
                });
            } catch (const Exception& e) {
                text += QStringLiteral("ended: ") + e.Message() + QLatin1Char('\n');
            }
            return text + WriteComponentToText(&project);
        };
        const QString text = DecodeComponentText(data);
        const QString decoded = outcome([&](TComponent* root, const TStreamErrorHandler& onError) {
            ReadComponentFromText(root, text, onError);
        });
        const QString inPlace = outcome([&](TComponent* root, const TStreamErrorHandler& onError) {
            ReadComponentFromBytes(root, data, onError);
        });
        if (inPlace != decoded)
            throw std::logic_error("the bytes read in place differ from their decoded text");
        TFlowProject project;
        project.LoadFromStrings(text.split(QLatin1Char('\n')));
        const QString written = WriteComponentToText(&project);
        TFlowProject again;
        try {
            ReadComponentFromText(&again, written, SkipReadError);
        } catch (const EParserError& e) {
            throw std::logic_error("the writer's text does not read again: " +
                                   e.Message().toStdString());
        }
    });
}

// ---------------------------------------------------------------- .ovvars

// A persistent variable of every data type, a password and a name that needs encoding, so
// the reader converts every kind of value the file can hold.
const char OvvarsProject[] = "object TFlowProject\n"
                             "  Variables = <\n"
                             "    item\n      VariableName = 'Text'\n      Persistent = True\n"
                             "      DataType = vdtString\n    end\n"
                             "    item\n      VariableName = 'Count'\n      Persistent = True\n"
                             "      DefaultValue = 0\n      DataType = vdtInteger\n    end\n"
                             "    item\n      VariableName = 'Ratio'\n      Persistent = True\n"
                             "      DataType = vdtNumber\n    end\n"
                             "    item\n      VariableName = 'Day'\n      Persistent = True\n"
                             "      DataType = vdtDate\n    end\n"
                             "    item\n      VariableName = 'Clock'\n      Persistent = True\n"
                             "      DataType = vdtTime\n    end\n"
                             "    item\n      VariableName = 'Any thing'\n      Persistent = True\n"
                             "    end\n"
                             "    item\n      VariableName = 'Secret'\n      Persistent = True\n"
                             "      Password = True\n      DataType = vdtString\n    end>\n"
                             "end\n";

// Reads the input as the variables file of a project, writes the file back and reads it
// once more.
TFuzzResult FuzzOvvars(const QByteArray& data) {
    return Guard([&] {
        const QString projectFile = ScratchFile(QStringLiteral("fuzz.ovproj"));
        const QStringList lines = QString::fromLatin1(OvvarsProject).split(QLatin1Char('\n'));
        TFlowProject project;
        project.SetFileName(projectFile);
        WriteScratchFile(project.VariablesFileName(), data);
        project.LoadFromStrings(lines);
        project.SaveVariables();
        TFlowProject again;
        again.SetFileName(projectFile);
        again.LoadFromStrings(lines);
    });
}

// ---------------------------------------------------------------- INI files

// Reads every key of every section, then writes one value into the first section (and
// one into a new section), saves and reads the saved file.
TFuzzResult FuzzIni(const QByteArray& data) {
    return Guard([&] {
        const QString fileName = ScratchFile(QStringLiteral("fuzz.ini"));
        WriteScratchFile(fileName, data);
        TqzIniFile ini(fileName);
        const QStringList sections = ini.Sections();
        for (const QString& section : sections) {
            for (const QString& key : ini.SectionKeys(section)) {
                ini.KeyExists(section, key);
                ini.ReadString(section, key, QString());
                ini.ReadInteger(section, key, -1);
            }
        }
        const QString value = QString::fromUtf8(data.left(64));
        if (!sections.isEmpty()) {
            const QStringList keys = ini.SectionKeys(sections.first());
            ini.WriteString(sections.first(), keys.isEmpty() ? QStringLiteral("Key") : keys.first(),
                            value);
        }
        ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Value"), value);
        ini.Save();
        TqzIniFile saved(fileName);
        for (const QString& section : saved.Sections())
            for (const QString& key : saved.SectionKeys(section))
                saved.ReadString(section, key, QString());
        ReadIniString(fileName, QStringLiteral("Fuzz"), QStringLiteral("Value"), QString());
    });
}

// ---------------------------------------------------------------- expressions and formats

TqzExprEnvironment& ExprEnvironment() {
    static TqzExprEnvironment* environment = [] {
        auto* e = new TqzExprEnvironment;
        RegisterExprFunctions(e);
        return e;
    }();
    return *environment;
}

// The first line is compiled and evaluated as an expression; the whole input is also a
// mask and a text for the format and conversion routines.
TFuzzResult FuzzExpr(const QByteArray& data) {
    const QString text = QString::fromUtf8(data);
    const QString expression = text.section(QLatin1Char('\n'), 0, 0);
    FormatSettings() = TFormatSettings();
    TFuzzResult result = Guard([&] {
        TqzRPNExpr expr;
        expr.SetEnvironment(&ExprEnvironment());
        expr.SetDecimalSeparator(QLatin1Char('.'));
        expr.AddVariable(QStringLiteral("a"), Variant(1.5));
        expr.AddVariable(QStringLiteral("s"), Variant(QStringLiteral("abc")));
        expr.AddVariable(QStringLiteral("n"), Variant::Null());
        expr.AddVariable(QStringLiteral("i"), Variant(7));
        expr.AddVariable(QStringLiteral("d"), Variant::FromDateTime(45351.75));
        expr.SetExpression(expression);
        expr.Prepare();
        expr.GetValue();
    });
    // Each routine on its own, so that one refusal does not hide the others.
    const double numbers[] = {0.0, -1234.5678, 5.0, 1e300, 1e-300};
    for (double number : numbers)
        Guard([&] { FormatFloat(text, number); });
    // Dates from the first day to the last the calendar holds.
    const double dates[] = {0.0, -693593.0, -1234.5678, 45351.75, 2958465.99};
    for (double date : dates)
        Guard([&] { FormatDateTime(text, date); });
    Guard([&] {
        Format(text, {Variant(42), Variant(-2.5), Variant(QStringLiteral("abc")),
                      Variant(qint64(1) << 40)});
    });
    Guard([&] {
        double d = 0;
        TDateTime t = 0;
        qint64 i = 0;
        TryStrToFloat(text, d);
        TryStrToInt64(text, i);
        TryStrToDate(text, t);
        TryStrToTime(text, t);
        TryStrToDateTime(text, t);
    });
    return result;
}

// ---------------------------------------------------------------- Pascal scripts

// Statements one input may run: a loop without end is refused as stopped.
constexpr int ScriptStepLimit = 20000;

// Counts statements through the engine's debugger: a breakpoint on every line catches
// the first statement, stepping into catches each after it, and the silent abort ends
// the script when the budget is spent.
class TStepLimit : public IScriptDebugHooks {
public:
    explicit TStepLimit(TScriptEngine& engine) : m_engine(engine) {}
    void OnBreakpoint(int) override {
        if (++m_steps > ScriptStepLimit)
            throw EAbort(QStringLiteral("Step limit reached"));
        m_engine.StepInto();
    }

private:
    TScriptEngine& m_engine;
    int m_steps = 0;
};

// One engine for every input, as a host keeps one for many scripts: declaring the library
// costs far more than running a small script.
TScriptEngine& FuzzEngine() {
    static TScriptEngine* engine = [] {
        auto* e = new TScriptEngine;
        // A script that waits would only waste the fuzzer's time.
        e->BindFunction(QStringLiteral("Sleep"), [](TScriptCall&) {});
        e->SetOutput([](const QString&, bool) {});
        return e;
    }();
    return *engine;
}

TFuzzResult FuzzScript(const QByteArray& data) {
    TScriptEngine& engine = FuzzEngine();
    engine.ClearBreakpoints();
    engine.SetScript(QString::fromUtf8(data));
    TFuzzResult result = Guard([&] {
        if (!engine.Compile())
            throw EScriptError(engine.MessageTexts().join(QLatin1Char('\n')));
    });
    if (result.refused)
        return result;
    TStepLimit limit(engine);
    engine.SetDebugHooks(&limit);
    for (int line : engine.ExecutableLines())
        engine.SetBreakpoint(line);
    // A loop without statements (an empty body) passes no breakpoint: a watchdog stops it
    // through the engine's own stop, which every loop round checks.
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (!ended.wait_for(guard, std::chrono::seconds(2), [&] { return done; }))
            engine.Stop();
    });
    result = Guard([&] { engine.Execute(); });
    {
        const std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
    engine.SetDebugHooks(nullptr);
    return result;
}

} // namespace

// ---------------------------------------------------------------- text files

// The text-file actions' line reader on a file of any bytes, then the writer on what it
// read: written lines must read back as the same lines.
TFuzzResult FuzzTextFile(const QByteArray& data) {
    return Guard([&] {
        const QString fileName = ScratchFile(QStringLiteral("fuzz.txt"));
        WriteScratchFile(fileName, data);
        const QStringList lines = ReadTextLines(fileName);
        RewriteTextFile(fileName, TextLinesBytes(lines));
        if (ReadTextLines(fileName) != lines)
            throw std::logic_error("written lines do not read back as the same lines");
        // Written back in the encoding it was read with (as replace text does): the same.
        WriteScratchFile(fileName, data);
        TTextEncoding encoding;
        const QStringList kept = ReadTextLines(fileName, &encoding);
        QByteArray bytes;
        if (!TextLinesBytes(kept, encoding, bytes))
            throw std::logic_error("lines read from a file cannot be written in its encoding");
        WriteScratchFile(fileName, bytes);
        if (ReadTextLines(fileName) != kept)
            throw std::logic_error("lines in the file's encoding do not read back the same");
        // The same bytes as a file name: to text and back, byte for byte.
        if (TextToFsName(FsNameToText(data)) != data)
            throw std::logic_error("a file name does not come back to its bytes");
    });
}

// The send-keys action's key text: every stroke it accepts names a key and a count.
TFuzzResult FuzzKeyText(const QByteArray& data) {
    return Guard([&] {
        for (const TKeyStroke& stroke : ParseKeyText(QString::fromUtf8(data)))
            if (stroke.KeySym == 0 || stroke.Repeat < 0)
                throw std::logic_error("a key text gave a stroke without a key or count");
    });
}

// ---------------------------------------------------------------- outside tools' output

// What outside tools leave for the build-tool actions to read; the first byte picks the
// reader. A resource file's version block is patched the way the version actions patch it
// and must read back with the words written; a test report and a project listing are read
// as lines and give no more entries than there are lines.
TFuzzResult FuzzToolOutput(const QByteArray& data) {
    return Guard([&] {
        if (data.isEmpty())
            return;
        const QByteArray rest = data.mid(1);
        switch (uchar(data.at(0)) % 3) {
        case 0: {
            const QString fileName = ScratchFile(QStringLiteral("fuzz.res"));
            WriteScratchFile(fileName, rest);
            qsizetype m = -1;
            QByteArray content = ReadResourceFile(fileName, m);
            const int offsets[] = {rvFileMinor,    rvFileMajor,     rvFileBuild,
                                   rvFileRelease,  rvProductMinor,  rvProductMajor,
                                   rvProductBuild, rvProductRelease};
            for (int i = 0; i < 8; ++i)
                SetVersionWord(content, m + offsets[i], quint16(0xF00D + i));
            WriteResourceFile(fileName, content);
            qsizetype again = -1;
            const QByteArray written = ReadResourceFile(fileName, again);
            if (again != m || written.size() != rest.size())
                throw std::logic_error("the patched file lost its version block");
            for (int i = 0; i < 8; ++i)
                if (VersionWord(written, m + offsets[i]) != quint16(0xF00D + i))
                    throw std::logic_error("a version word does not read back");
            break;
        }
        case 1: {
            const QStringList lines = QString::fromLocal8Bit(rest).split(QLatin1Char('\n'));
            QStringList errors;
            ReadUnitTestReport(lines, errors);
            if (errors.size() > lines.size())
                throw std::logic_error("more report entries than lines");
            break;
        }
        default: {
            const QStringList lines = QString::fromLocal8Bit(rest).split(QLatin1Char('\n'));
            const QStringList names = JediVcsProjectNames(lines);
            if (names.size() > lines.size())
                throw std::logic_error("more projects than lines");
            for (const QString& name : names)
                if (name.size() > 30)
                    throw std::logic_error("a project name longer than its column");
            break;
        }
        }
    });
}

// ---------------------------------------------------------------- record files

// A record file of any bytes opened by our record engine: stat, every record in physical
// order and on every key, and a chunk of each. A refused file is a status, never a crash;
// a file that opens must give each key no more records than its stat counts.
TFuzzResult FuzzBtrieve(const QByteArray& data) {
    return Guard([&] {
        const QString fileName = ScratchFile(QStringLiteral("fuzz.btr"));
        QFile::remove(fileName + "-wal");
        QFile::remove(fileName + "-shm");
        WriteScratchFile(fileName, data);
        char position[128] = {};
        QByteArray key(256, '\0');
        const QByteArray name = fileName.toLocal8Bit();
        std::memcpy(key.data(), name.constData(), size_t(name.size()));
        QByteArray buffer(Btrv::MaxCallBuffer, '\0');
        quint16 length = 1;
        if (BtrvCall(Btrv::opOpen, position, buffer.data(), length, key.data(), -2) != 0)
            return;
        length = quint16(buffer.size());
        if (BtrvCall(Btrv::opStat, position, buffer.data(), length, key.data(), -1) == 0) {
            const int keys = quint8(buffer[4]);
            quint32 count = 0;
            std::memcpy(&count, buffer.constData() + 6, 4);
            const auto walk = [&](quint16 first, quint16 next, qint8 keyNumber) {
                quint32 seen = 0;
                length = quint16(buffer.size());
                qint16 st = BtrvCall(first, position, buffer.data(), length, key.data(), keyNumber);
                while ((st == 0 || st == 22) && seen <= count) {
                    ++seen;
                    length = quint16(buffer.size());
                    st = BtrvCall(next, position, buffer.data(), length, key.data(), keyNumber);
                }
                if (seen > count)
                    throw std::logic_error("a walk gave more records than stat counts");
            };
            walk(Btrv::opStepFirst, Btrv::opStepNext, -1);
            for (int k = 0; k < keys; ++k)
                walk(Btrv::opGetFirst, Btrv::opGetNext, qint8(k));
        }
        length = 0;
        BtrvCall(Btrv::opClose, position, buffer.data(), length, key.data(), 0);
    });
}

// ---------------------------------------------------------------- text tables

// The first two bytes choose the layout (fixed or delimited, csv quoting, header) and the
// delimiter; the rest is the file. Every record is read through the text dataset, both
// loaded and streamed one way, and must read alike; each record's values written as a line
// and read again must come back as the same line when written once more; saving unchanged
// records keeps the records. The import wizard's detection and column logic run on the same
// lines.
TFuzzResult FuzzTextTable(const QByteArray& data) {
    return Guard([&] {
        FormatSettings() = TFormatSettings();
        const quint8 mode = data.size() > 0 ? quint8(data[0]) : 0;
        static const char delimiters[] = {';', ',', '\t', '|', ' ', '"'};
        const QChar delimiter =
            QLatin1Char(delimiters[(data.size() > 1 ? quint8(data[1]) : 0) % sizeof delimiters]);
        const QByteArray text = data.mid(2);
        const QString fileName = ScratchFile(QStringLiteral("fuzz.csv"));
        WriteScratchFile(fileName, text);
        auto make = [&](bool oneWay) {
            auto ds = std::make_unique<TqzTxtDataset>();
            ds->SetFileName(fileName);
            ds->SetFileType((mode & 1) ? tftFixed : tftDelimiter);
            ds->SetCsvFormat(mode & 2);
            ds->SetOptions((mode & 4) ? TTxtFileOptions(tfoHeader) : TTxtFileOptions());
            ds->SetDelimiter(delimiter);
            const struct {
                const char* Name;
                TTxtDataType Type;
                int Size;
            } fields[] = {{"S", tdtString, 8},   {"I", tdtInteger, 5},   {"F", tdtFloat, 9},
                          {"D", tdtDate, 10},    {"B", tdtBool, 1},      {"T", tdtTime, 8},
                          {"C", tdtCurrency, 9}, {"DT", tdtDateTime, 19}};
            for (const auto& f : fields) {
                TTxtField* field = ds->TxtFields()->Add();
                field->SetFieldName(QString::fromLatin1(f.Name));
                field->SetDataType(f.Type);
                field->SetSize(f.Size);
            }
            ds->SetUniDirectional(oneWay);
            ds->Open();
            return ds;
        };
        auto readAll = [](TDataSet& ds) {
            QStringList rows;
            for (; !ds.Eof(); ds.Next()) {
                QStringList values;
                for (int i = 0; i < ds.FieldCount(); ++i)
                    values << (ds.Field(i)->IsNull() ? QStringLiteral("<null>")
                                                     : ds.Field(i)->AsString());
                rows << values.join(QLatin1Char('|'));
            }
            return rows;
        };
        auto loaded = make(false);
        const QStringList rows = readAll(*loaded);
        {
            auto streamed = make(true);
            if (readAll(*streamed) != rows)
                throw std::logic_error("one-way reading differs from loaded reading");
        }
        const TTxtCodec& codec = loaded->Codec();
        for (int slot = 0; slot < loaded->SlotCount(); ++slot) {
            std::vector<Variant> values, again;
            codec.ReadValues(loaded->SlotText(slot), values);
            QString first;
            try {
                first = codec.MakeLine(values);
            } catch (const ETxtException&) {
                continue; // a value this layout cannot hold is refused, not written
            }
            codec.ReadValues(first, again);
            if (codec.MakeLine(again) != first)
                throw std::logic_error("a written line does not read back as written");
        }
        loaded->SaveTable();
        loaded->Close();
        auto reread = make(false);
        if (readAll(*reread) != rows)
            throw std::logic_error("saving unchanged records changed them");

        TTxtWizardModel wizard;
        wizard.LoadFromFile(fileName);
        wizard.SetHeader(mode & 4);
        wizard.AutoDetect();
        wizard.AutoFixedCols();
        wizard.SetCsvFormat(mode & 2);
        wizard.SetDelimiter(delimiter);
        wizard.SetState(TTxtWizardModel::msDelimiter);
        wizard.CalcDelimiterColumns();
        wizard.SetState(TTxtWizardModel::msFixed);
        wizard.CalcFixedColumns();
        for (int x = 0; x < 64; x += 3)
            wizard.Click(x, 7);
    });
}

// ---------------------------------------------------------------- translation reply

// The Translate action's reply parser on any body; a translation it takes must come back
// the same from a reply that a JSON writer made of it.
TFuzzResult FuzzTranslate(const QByteArray& data) {
    return Guard([&] {
        const QString text = ParseTranslateReply(data);
        if (QString::fromUtf8(text.toUtf8()) != text)
            return; // a lone surrogate: a JSON writer cannot carry it back
        const QJsonObject inner{{QStringLiteral("translatedText"), text}};
        const QJsonObject reply{{QStringLiteral("responseData"), inner},
                                {QStringLiteral("responseStatus"), 200}};
        if (ParseTranslateReply(QJsonDocument(reply).toJson()) != text)
            throw std::logic_error("a translation does not survive a written reply");
    });
}

// ---------------------------------------------------------------- web-service documents

// The web-service client's two readers on any input: as a WSDL document (and every operation
// it yields writes its request), and as the answer to an operation whose results are of every
// kind, an array of a complex type of the service among them. A number read from an answer
// must come back the same through the request writer and the answer reader.
TFuzzResult FuzzSoap(const QByteArray& data) {
    const TFuzzResult wsdl = Guard([&] {
        TqzWebService service;
        service.LoadWsdl(data);
        for (int i = 0; i < service.Functions()->Count(); ++i) {
            TSOAPFunction* f = service.Functions()->Items(i);
            for (int k = 0; k < f->Parameters()->Count(); ++k)
                f->Parameters()->Items(k)->SetValue(Variant(QStringLiteral("A")));
            f->RequestXml();
        }
    });
    const TFuzzResult answer = Guard([&] {
        static const QByteArray definitions =
            "<definitions targetNamespace='urn:f' xmlns:s='http://www.w3.org/2001/XMLSchema'>"
            "<types><schema>"
            "<element name='GetResponse'><complexType><sequence>"
            "<element name='n' type='s:double'/><element name='i' type='s:int'/>"
            "<element name='b' type='s:boolean'/><element name='d' type='s:dateTime'/>"
            "<element name='c' type='s:char'/><element name='t' type='s:string'/>"
            "<element name='list' type='ArrayOfString'/>"
            "</sequence></complexType></element>"
            "<complexType name='ArrayOfString'><sequence>"
            "<element name='string' type='s:string' "
            "maxOccurs='unbounded'/></sequence></complexType>"
            "<complexType name='Point'><sequence><element name='x' type='s:int'/>"
            "<element name='y' type='s:decimal'/><element name='tags' type='ArrayOfString'/>"
            "</sequence></complexType>"
            "</schema></types>"
            "<message name='Out'><part name='parameters' element='GetResponse'/></message>"
            "<portType><operation name='Get'><output message='Out'/></operation></portType>"
            "<binding/><service/></definitions>";
        TqzWebService service;
        service.LoadWsdl(definitions);
        TSOAPFunction* f = service.Functions()->Items(0);
        TSOAPParameter* any = f->Results()->Add();
        any->SetName(QStringLiteral("points"));
        any->SetParameterType(ptArray);
        any->SetDataType(sdtAnyType);
        f->ReadResponse(data);
        for (int i = 0; i < f->Results()->Count(); ++i) {
            const TSOAPParameter* p = f->Results()->Items(i);
            const Variant v = p->Value();
            if (p->ParameterType() != ptBasic || !v.IsNumeric() ||
                (v.IsFloat() && std::isnan(v.ToDouble())))
                continue;
            const Variant again = SoapTextToValue(SoapValueToText(v, p->DataType()), p->DataType());
            if (!again.IsIdentical(v) && again.ToDouble() != v.ToDouble())
                throw std::logic_error("a number read from an answer does not travel back");
        }
    });
    return wsdl.refused ? wsdl : answer;
}

// ---------------------------------------------------------------- dataset filters

// The first line is a filter evaluated on every record of a small dataset (text, integer,
// date, Boolean and currency fields, nulls among them), plainly, ignoring case and without
// partial compare; the whole input is also scanned for SQL parameters, and read as a database
// action's SQL with %Name% references to variables whose values hold quotes and references.
TFuzzResult FuzzFilter(const QByteArray& data) {
    const QString text = QString::fromUtf8(data);
    const QString filter = text.section(QLatin1Char('\n'), 0, 0);
    FormatSettings() = TFormatSettings();
    ScanSqlParameters(text);
    static TFlowProject* const sqlProject = [] {
        auto* project = new TFlowProject();
        for (const char* pair : {"A=x'y", "B=%A%", "C=]\"`", "D="}) {
            const QStringList parts = QString::fromLatin1(pair).split(QLatin1Char('='));
            TFlowVariable* v = project->Variables()->Add();
            v->SetVariableName(parts[0]);
            v->SetValue(Variant(parts[1]));
        }
        return project;
    }();
    TOrvaneParams texts;
    ExpandSqlReferences(*sqlProject, text, texts);
    TqzMemDataset ds;
    ds.SetName(QStringLiteral("Fuzz"));
    ds.AddField(QStringLiteral("NAME"), ftString, 10);
    ds.AddField(QStringLiteral("A"), ftInteger);
    ds.AddField(QStringLiteral("D"), ftDateTime);
    ds.AddField(QStringLiteral("FLAG"), ftBoolean);
    ds.AddField(QStringLiteral("PRICE"), ftCurrency);
    ds.AddField(QStringLiteral("BIG"), ftLargeint);
    ds.Open();
    ds.AppendRecord({Variant(QStringLiteral("Abc")), Variant(6), Variant::FromDateTime(45351.5),
                     Variant(true), Variant(2.5), Variant(qint64(1) << 40)});
    ds.AppendRecord({Variant::Null(), Variant::Null(), Variant::FromDateTime(0), Variant(false),
                     Variant::Null(), Variant::Null()});
    ds.AppendRecord({Variant(QStringLiteral("a*?")), Variant(-1), Variant::Null(), Variant::Null(),
                     Variant(-0.0001), Variant(qint64(-1))});
    TFuzzResult result;
    for (TFilterOptions options : {0, int(foCaseInsensitive), int(foNoPartialCompare)}) {
        const TFuzzResult one = Guard([&] {
            TqzDBFilter f(&ds);
            f.SetFilter(filter);
            f.SetOptions(options);
            for (ds.First(); !ds.Eof(); ds.Next())
                f.Evaluate();
        });
        if (one.refused && !result.refused)
            result = one;
    }
    return result;
}

// ---------------------------------------------------------------- remote control

// What a client sends on the server's port, through the server's own connection handling on
// a socket pair. An input whose first byte is odd is an XmlMode request whose body is the
// rest of the input, encrypted as a client would (command = first byte / 2 mod 10), so that
// the document reader and the commands are reached; any other input is sent as it is (the
// mode line, the header and the body, or a JSON line).
TFuzzResult FuzzRemote(const QByteArray& data) {
    struct TRemote {
        TFlowServerFile Triggers;
        std::unique_ptr<TDMServer> Server;
        TRemote() {
            // Triggers whose projects do not exist: a run request is refused before any run.
            for (const char* name : {"One", "Two"}) {
                auto* trigger = new TManualTrigger(&Triggers);
                trigger->SetDisplayName(QString::fromLatin1(name));
                trigger->SetProjectName(ScratchFile(QStringLiteral("missing.ovproj")));
                trigger->SetEnableRemoteExecution(true);
                Triggers.AddTrigger(trigger);
            }
            TRemoteServerSettings settings;
            settings.MaxRequestSize = 1 << 20;
            settings.ReadTimeoutMs = 1000;
            Server = std::make_unique<TDMServer>(&Triggers, settings);
            const QString history = ScratchFile(QStringLiteral("OVLog.sqlite"));
            TSQLiteDatabase db;
            OpenHistoryDatabase(db, history);
            Server->SetHistoryFileName(history);
        }
    };
    static TRemote remote;
    QByteArray input = data;
    if (!data.isEmpty() && (uchar(data[0]) & 1)) {
        TMessageHeader header;
        header.Command = (uchar(data[0]) / 2) % 10;
        QByteArray body = data.mid(1);
        EncryptStreamInPlace(body, QString());
        header.Size = int32_t(body.size());
        input = QByteArray("XmlMode\r\n") + header.ToBytes() + body;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw std::runtime_error("no socket pair");
    const int size = 4 << 20;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    std::thread reader([fd = pair[0]]() {
        char buffer[65536];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    });
    qsizetype sent = 0;
    while (sent < input.size()) {
        const ssize_t n =
            ::send(pair[0], input.constData() + sent, size_t(input.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    ::shutdown(pair[0], SHUT_WR);
    remote.Server->ServeSocket(pair[1]);
    ::shutdown(pair[1], SHUT_RDWR);
    reader.join();
    ::close(pair[0]);
    ::close(pair[1]);
    return {};
}

// ---------------------------------------------------------------- client

// What a server answers a client, through the client's own exchange on a socket pair, then
// the reply handled as the client library handles it (the document written back as text and
// its root looked at). An input whose first byte is odd is a reply document: the rest,
// encrypted with the client's password under a header that announces its size, so that the
// decryption and the document reader are reached; any other input is sent as it is after
// the first byte (the header and a body of any length).
TFuzzResult FuzzClient(const QByteArray& data) {
    QByteArray reply = data.mid(1);
    if (!data.isEmpty() && (uchar(data[0]) & 1)) {
        EncryptStreamInPlace(reply, QString());
        TMessageHeader header;
        header.Size = int32_t(reply.size());
        reply = header.ToBytes() + reply;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw std::runtime_error("no socket pair");
    const int size = 4 << 20;
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    // The server's end: the whole reply, then the end of its sending side; what the client
    // sends is taken in until the client closes.
    std::thread server([fd = pair[1], &reply]() {
        qsizetype sent = 0;
        while (sent < reply.size()) {
            const ssize_t n =
                ::send(fd, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        ::shutdown(fd, SHUT_WR);
        char buffer[4096];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    });
    TDMClient client;
    client.ReplyTimeoutMs = 10000;
    client.Adopt(pair[0]);
    const TFuzzResult result = Guard([&] {
        const TXmlReply answer =
            client.Request(scRunHistory, NewNameRequest(QStringLiteral("One")));
        if (answer.HasBody) {
            QByteArray text;
            SaveDocumentToStream(answer.Document, text);
            static_cast<void>(answer.Document.documentElement().tagName().compare(
                QStringLiteral("Error"), Qt::CaseInsensitive));
        }
    });
    client.Disconnect();
    server.join();
    ::close(pair[1]);
    return result;
}

// ---------------------------------------------------------------- Excel workbooks

// A workbook of any bytes opened by the Excel kind: read by our reader and loaded into its
// SQLite copy, every sheet listed with its columns. A refused file is an error, never a crash.
TFuzzResult FuzzXlsxKind(const QByteArray& data) {
    return Guard([&] {
        const QString fileName = ScratchFile(QStringLiteral("fuzz.xlsx"));
        WriteScratchFile(fileName, data);
        TConnectionMDBXLS conn;
        conn.SetFileName(fileName);
        conn.Open();
        QStringList tables;
        conn.GetTables(tables);
        for (const QString& table : tables) {
            QStringList fields;
            conn.GetFields(table, fields);
        }
        conn.Close();
    });
}

// Rows as "type:text" cells, without the empty cells and rows at their ends (a formula just
// written counts as a cell before saving and as none after).
QStringList XlsxRowsText(const std::vector<std::vector<Variant>>& rows) {
    QStringList out;
    for (const auto& row : rows) {
        QStringList cells;
        for (const Variant& v : row)
            cells << QStringLiteral("%1:%2")
                         .arg(int(v.Type()))
                         .arg(v.IsArray() ? QString() : v.ToString());
        while (!cells.isEmpty() && cells.last() == QLatin1String("0:"))
            cells.removeLast();
        out << cells.join(QLatin1Char('|'));
    }
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// The Excel actions' workbook on the same bytes: every sheet read, then cells written into
// the first worksheet as the write action writes them (over a filled cell, into a filled row,
// into a new row between and past the rows, a formula, a text XML cannot hold as it is), the
// workbook saved and opened again. Every sheet must read as before with the written cells.
TFuzzResult FuzzXlsxWriter(const QByteArray& data) {
    return Guard([&] {
        TXlsxWorkbook workbook(data);
        for (int s = 0; s < workbook.SheetCount(); ++s)
            workbook.Rows(s);
        const QStringList names = workbook.WorksheetNames();
        if (names.isEmpty())
            return;
        const int sheet = workbook.FindWorksheet(names.first());
        const auto rows = workbook.Rows(sheet);
        const int count = int(rows.size());
        const int last = std::max(count - 1, 0);
        const int width = count > 0 ? int(rows[size_t(last)].size()) : 0;
        const std::pair<TXlsxCellRef, QString> writes[] = {
            {{0, 0}, QStringLiteral("fuzz <&> _x0041_ \x01 end ")},
            {{last, std::min(width, XlsxMaxColumns - 1)}, QStringLiteral("-7")},
            {{count / 2, 1}, QStringLiteral("=A1+1")},
            {{std::min(count, XlsxMaxRows - 1), 2}, QStringLiteral("TRUE")},
            {{std::min(count + 3, XlsxMaxRows - 1), 0}, QStringLiteral("2.5")},
            {{last, 0}, QString()},
        };
        for (const auto& [at, text] : writes) {
            bool formula = false;
            const Variant value = XlsxValueOfText(text, &formula);
            if (formula)
                workbook.SetFormula(sheet, at, value.ToString());
            else
                workbook.SetCell(sheet, at, value);
        }
        const TXlsxWorkbook again(workbook.Save());
        if (again.SheetCount() != workbook.SheetCount())
            throw std::logic_error("a saved workbook lost or gained sheets");
        for (int s = 0; s < workbook.SheetCount(); ++s) {
            if (again.SheetName(s) != workbook.SheetName(s))
                throw std::logic_error("a saved workbook renamed a sheet");
            if (XlsxRowsText(again.Rows(s)) != XlsxRowsText(workbook.Rows(s)))
                throw std::logic_error("a saved sheet does not read as it was written: " +
                                       workbook.SheetName(s).toStdString());
        }
        for (const auto& [at, text] : writes) {
            const Variant before = workbook.Cell(sheet, at), after = again.Cell(sheet, at);
            if (before.Type() != after.Type() || before.ToString() != after.ToString())
                throw std::logic_error("a written cell reads back otherwise: " +
                                       XlsxCellName(at).toStdString());
        }
    });
}

// Both readers of a workbook; the first refusal is the answer.
TFuzzResult FuzzXlsx(const QByteArray& data) {
    const TFuzzResult kind = FuzzXlsxKind(data);
    const TFuzzResult writer = FuzzXlsxWriter(data);
    return kind.refused ? kind : writer;
}

// ---------------------------------------------------------------- XML tables

// The wizard's node tree and field proposal, then a table of the proposed fields (every
// column type in turn, attributes and nested nodes on) loaded and read back.
TFuzzResult FuzzXml(const QByteArray& data) {
    const QString fileName = ScratchFile(QStringLiteral("fuzz.xml"));
    WriteScratchFile(fileName, data);
    FormatSettings() = TFormatSettings();
    QString root = QStringLiteral("/r");
    QString record = QStringLiteral("p");
    QStringList fields{QStringLiteral("v")};
    TFuzzResult result = Guard([&] {
        TXmlNodeTree tree;
        tree.LoadFromFile(fileName);
        for (const auto& top : tree.TopLevel()) {
            if (top->Kind != TXmlNode::Element || top->Children.empty())
                continue;
            root = QLatin1Char('/') + top->Name;
            record = root + QLatin1Char('/') + top->Children.front()->Name;
            const QStringList proposed = ProposeXmlFields(*tree.FindPath(record), true, true);
            if (!proposed.isEmpty())
                fields = proposed;
            break;
        }
    });
    const TFuzzResult load = Guard([&] {
        TConnectionXML connection;
        connection.SetDatabase(g_scratch->path());
        TXmlTable& table = *connection.Tables()->Add();
        table.SetFileName(QStringLiteral("fuzz.xml"));
        table.SetTableName(QStringLiteral("t"));
        table.SetRoot(root);
        table.SetRecordNode(record);
        table.SetAttributesAsFields(true);
        table.SetExpandNodeAsFields(true);
        table.SetDateFormat(QStringLiteral("dd.mm.yyyy"));
        for (int i = 0; i < fields.size(); ++i) {
            TXmlField& field = *table.Fields()->Add();
            field.SetFieldName(fields[i]);
            field.SetDataType(TXmlDataType(i % (int(xdtMemo) + 1)));
            field.SetSize(20);
        }
        std::unique_ptr<TDataSet> query(
            connection.OpenQuery(nullptr, QStringLiteral("SELECT * FROM t"), {}, false));
        query->Open();
        for (query->First(); !query->Eof(); query->Next())
            for (int i = 0; i < query->FieldCount(); ++i)
                query->Field(i)->AsString();
    });
    return result.refused ? result : load;
}

// ---------------------------------------------------------------- XML actions' documents

// The XML actions' document: read, every path the picker could give looked up, written and
// read again, which must give the same bytes; then a value and an attribute with every
// character that needs care written into the top element must read back as they were.
TFuzzResult FuzzXmlDocument(const QByteArray& data) {
    TXmlDocument document;
    TFuzzResult result = Guard([&] { document.Load(data); });
    if (result.refused)
        return result;
    // Without recursion and with a bound: the picker's paths of the first elements.
    std::vector<std::pair<TXmlDomNode*, QString>> pending;
    for (TXmlDomNode* node : document.ChildNodes())
        if (node->Kind() == TXmlDomNode::Element)
            pending.push_back({node, QLatin1Char('/') + node->Name()});
    for (int visited = 0; !pending.empty() && visited < 2000; ++visited) {
        const auto [node, path] = pending.back();
        pending.pop_back();
        // The first match at each level wins, so a path of a later branch may find nothing;
        // what it finds bears the name.
        const TXmlDomNode* found = document.FindNode(path);
        if (found && found->Name().compare(node->Name(), Qt::CaseInsensitive) != 0)
            throw std::logic_error("a picked path finds a node of another name");
        for (TXmlDomNode* child : node->ChildNodes())
            if (child->Kind() == TXmlDomNode::Element)
                pending.push_back({child, path + QLatin1Char('/') + child->Name()});
    }
    // What the document wrote must read back; a refusal here is a fault of the writer.
    try {
        const QByteArray saved = document.Save();
        TXmlDocument again;
        again.Load(saved);
        if (again.Save() != saved)
            throw std::logic_error("a document written twice differs");
        TXmlDomNode* top = again.DocumentElement();
        if (!top)
            return result;
        const QString value =
            QStringLiteral("a\"<&>]]>\n\t\r\u00e9\u20ac") + QChar(0xD83D) + QChar(0xDE00);
        top->SetAttribute(QStringLiteral("fz"), value);
        top->AppendElement(QStringLiteral("fz"))->SetNodeValue(value);
        TXmlDocument third;
        third.Load(again.Save());
        const TXmlDomNode* element = third.DocumentElement();
        if (!element || element->Attribute(QStringLiteral("fz")) != value)
            throw std::logic_error("a written attribute reads back otherwise");
        const std::vector<TXmlDomNode*> children = element->ChildNodes();
        if (children.empty() || children.back()->NodeValue() != value)
            throw std::logic_error("a written value reads back otherwise");
    } catch (const Exception& e) {
        throw std::logic_error(("written document refused: " + e.Message()).toStdString());
    }
    return result;
}

// ---------------------------------------------------------------- archives

// Lists and extracts an archive of any format libarchive reads into a fresh folder; a file
// that lands anywhere else in the scratch folder is a fault.
TFuzzResult FuzzArchive(const QByteArray& data) {
    const QString fileName = ScratchFile(QStringLiteral("fuzz.arc"));
    WriteScratchFile(fileName, data);
    const QString out = ScratchFile(QStringLiteral("out"));
    QDir(out).removeRecursively();
    // Other targets of the same process leave their own files in the scratch folder: only what
    // appears during this extraction counts.
    const auto entries = [] {
        return QDir(g_scratch->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList before = entries();
    TFuzzResult result = Guard([&] { ListArchive(fileName, QStringLiteral("pw")); });
    const TFuzzResult extract = Guard([&] {
        TExtractOptions options;
        options.Password = QStringLiteral("pw");
        ExtractArchive(fileName, out, options);
    });
    for (const QString& name : entries())
        if (name != QLatin1String("out") && !before.contains(name))
            std::abort(); // written outside the output folder
    QDir(out).removeRecursively();
    return result.refused ? result : extract;
}

// ---------------------------------------------------------------- FTP replies
// What an FTP server sends the client: every line as a reply line, a PWD reply and an MDTM
// time, and the whole as an NLST name list; a name the list takes never leads out of its
// folder.
TFuzzResult FuzzFtpList(const QByteArray& data) {
    return Guard([&] {
        for (const QByteArray& line : data.split('\n')) {
            int code = 0;
            bool more = false;
            QString text;
            ParseFtpReplyLine(line, &code, &more, &text);
            ParseFtpPwdReply(QString::fromUtf8(line));
            ParseFtpMdtm(QString::fromUtf8(line));
        }
        const QStringList names = ParseFtpNameList(data);
        for (const QString& name : names) {
            if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
                name == QLatin1String("..") || name == QLatin1String("."))
                throw std::logic_error("a listed name leads out of its folder");
            FtpMaskMatches(name, names.first());
        }
    });
}

// ---------------------------------------------------------------- HTTP answers

// The HTTP client's answer reader on any bytes as a server's answer to GET and to HEAD, ended
// by the close. How the bytes are split into pieces must not change the answer read: the same
// bytes fed at once and in small pieces give the same body, or the same failure. (A failed
// answer's body is thrown away by the client, and the pieces handed on before the failure
// depend on where the bytes were split.)
TFuzzResult FuzzHttp(const QByteArray& data) {
    const auto read = [&](bool head, qsizetype piece, QByteArray& body) {
        return Guard([&] {
            TNetHttpResponseReader reader(head);
            for (qsizetype at = 0; at < data.size() && !reader.Done(); at += piece)
                body += reader.Feed(data.mid(at, piece));
            reader.Close();
            if (!reader.Done())
                throw std::logic_error("a closed answer is not done");
            if (head && !body.isEmpty())
                throw std::logic_error("an answer to HEAD has a body");
            if (reader.BodyBytes() != body.size())
                throw std::logic_error("the body's count differs from the body");
        });
    };
    TFuzzResult first;
    for (const bool head : {false, true}) {
        QByteArray whole;
        QByteArray pieces;
        const TFuzzResult atOnce = read(head, qMax<qsizetype>(data.size(), 1), whole);
        const TFuzzResult inPieces = read(head, 3, pieces);
        if (atOnce.refused != inPieces.refused || atOnce.error != inPieces.error ||
            (!atOnce.refused && whole != pieces))
            throw std::logic_error("the answer read depends on how its bytes arrive");
        if (!head)
            first = atOnce;
    }
    return first;
}

// ---------------------------------------------------------------- gLabels documents
// A label as the label action reads it (plain or gzip-compressed), then the merge file for a
// value in each of its variables: one line of names at most and one record, whatever the
// names hold.
TFuzzResult FuzzGlabels(const QByteArray& data) {
    return Guard([&] {
        const TLabelFile label = TLabelFile::FromData(data);
        QList<QPair<QString, QString>> values;
        for (const QString& name : label.Variables())
            values.append({name, name + QStringLiteral("\r\n\"")});
        const QByteArray merge = label.MergeFile(values);
        if (merge.count('\n') != (label.MergeKeys() ? 2 : 1))
            throw std::logic_error("a value broke the merge file's lines");
        if (label.Width() < 0 || label.Height() < 0)
            throw std::logic_error("a negative page size");
    });
}

// ---------------------------------------------------------------- PCX pictures

// Our PCX reader on any input, under a small memory limit; a picture it reads is written and
// read again and must keep every colour.
TFuzzResult FuzzPcx(const QByteArray& data) {
    return Guard([&] {
        QString why;
        const QImage image = ReadPcx(data, 16 * 1024 * 1024, &why);
        if (image.isNull())
            throw Exception(why);
        if (qint64(image.width()) * image.height() * 4 > 16 * 1024 * 1024)
            throw std::logic_error("a picture beyond the limit was read");
        const QImage again = ReadPcx(WritePcx(image), 16 * 1024 * 1024, &why);
        if (again.size() != image.size())
            throw std::logic_error("a written picture does not read back");
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xffffff) != (again.pixel(x, y) & 0xffffff))
                    throw std::logic_error("a written picture changes its colours");
    });
}

// ---------------------------------------------------------------- report templates

// A template as the report library reads it (the first problem ends the reading); what it
// read is written, and that text must read into a new report and write the same again.
TFuzzResult FuzzTemplate(const QByteArray& data) {
    RegisterReportConnections();
    return Guard([&] {
        TOrvaneReport report;
        LoadTemplate(&report, DecodeComponentText(data).split(QLatin1Char('\n')));
        const QStringList written = WriteTemplate(&report);
        TOrvaneReport again;
        try {
            LoadTemplate(&again, written);
        } catch (const Exception& e) {
            throw std::logic_error("a written template does not read again: " +
                                   e.Message().toStdString());
        }
        if (WriteTemplate(&again) != written)
            throw std::logic_error("a template written twice differs");
    });
}

// ---------------------------------------------------------------- saved page records

// A saved page is read and played onto a small picture at another scale: damaged data must
// be refused, never crash the player.
TFuzzResult FuzzPage(const QByteArray& data) {
    return Guard([&] {
        TqzMetafile page;
        QDataStream in(data);
        if (!page.Load(in))
            throw EMetafileError(QStringLiteral("Damaged page record"));
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        TEMFParser player(&painter);
        player.LoadMetaFile(page);
        player.ConverterX = 64.0 / page.Width();
        player.ConverterY = 64.0 / page.Height();
        player.NotImplementedAction = niaNone;
        player.Execute();
    });
}

// ---------------------------------------------------------------- page texts

// A template's page text read and printed by a report without datasets: a broken text or a
// band that cannot print must end in an error, never a crash or an endless run.
TFuzzResult FuzzPageText(const QByteArray& data) {
    RegisterReportPageClasses();
    return Guard([&] {
        const bool libraryMode = ReportLibraryMode();
        SetReportLibraryMode(true);
        struct TRestore {
            bool mode;
            ~TRestore() { SetReportLibraryMode(mode); }
        } restore{libraryMode};
        TqzrReport report;
        report.Printer().SetReferenceResolution(30, 30);
        report.SetPage(DecodeComponentText(data).split(QLatin1Char('\n')));
        report.PrintReport();
        if (report.Printer().NumberOfPages() > 10000)
            throw std::logic_error("a page text without data printed too many pages");
    });
}

// ---------------------------------------------------------------- input forms

// A template's input form read into its controls and moved into and out of report
// variables: unreadable parts are collected, a broken text ends in an error.
TFuzzResult FuzzInputForm(const QByteArray& data) {
    return Guard([&] {
        TInputForm form(DecodeComponentText(data).split(QLatin1Char('\n')));
        TqzrVariables variables;
        for (const char* name : {"A", "B", "C"})
            variables.Add()->SetName(QString::fromLatin1(name));
        form.LoadFromVariables(variables);
        form.SaveToVariables(variables);
        form.UnboundControls(variables);
    });
}

// ---------------------------------------------------------------- rich text

// The rich-text printables' RTF reader: refuses with a reason, never crashes or loops.
TFuzzResult FuzzRtf(const QByteArray& data) {
    return Guard([&] {
        QTextDocument doc;
        QString error;
        if (!ReadRtf(data, doc, &error) && error.isEmpty())
            throw std::logic_error("RTF refused without a reason");
    });
}

const std::vector<TFuzzTarget>& FuzzTargets() {
    static const std::vector<TFuzzTarget> targets = {
        {"project", FuzzProject},     {"ovvars", FuzzOvvars},       {"ini", FuzzIni},
        {"expr", FuzzExpr},           {"script", FuzzScript},       {"filter", FuzzFilter},
        {"remote", FuzzRemote},       {"textfile", FuzzTextFile},   {"btrieve", FuzzBtrieve},
        {"keytext", FuzzKeyText},     {"toolout", FuzzToolOutput},  {"texttable", FuzzTextTable},
        {"translate", FuzzTranslate}, {"xlsx", FuzzXlsx},           {"xml", FuzzXml},
        {"client", FuzzClient},       {"archive", FuzzArchive},     {"ftplist", FuzzFtpList},
        {"soap", FuzzSoap},           {"glabels", FuzzGlabels},     {"pcx", FuzzPcx},
        {"xmldoc", FuzzXmlDocument},  {"template", FuzzTemplate},   {"page", FuzzPage},
        {"pagetext", FuzzPageText},   {"inputform", FuzzInputForm}, {"rtf", FuzzRtf},
        {"http", FuzzHttp},
    };
    return targets;
}

const TFuzzTarget* FindFuzzTarget(const QString& name) {
    for (const TFuzzTarget& target : FuzzTargets())
        if (name == QLatin1String(target.name))
            return &target;
    return nullptr;
}

void FuzzSetUp() {
    if (g_scratch)
        return;
    g_scratch = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/orvaneflow-fuzz-XXXXXX");
    RegisterFlowActions();
    RegisterTriggers();
}
