// The report library's connection kinds without a server: their registration, the report
// password coder, their stored definitions, Assign and what they list.

#include "ReportKindsSupport.h"

#include "connections/ConnectionABS.h"
#include "connections/ConnectionADO.h"
#include "connections/qzConnectionCoder.h"
#include "core/qzFileUtils.h"
#include "report/ConnectionUniInterbase.h"
#include "report/ConnectionUniMSSQL.h"
#include "report/ConnectionUniMySQL.h"
#include "report/ConnectionUniOracle.h"
#include "report/ConnectionUniPostgre.h"
#include "report/ConnectionUniSQLite.h"
#include "report/ReportCodedKinds.h"
#include "report/ReportConnections.h"
#include "report/ReportPasswordCoder.h"
#include "stream/qzComponentStream.h"

#include "support/TestServers.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace Report;

namespace {

// An owner that keeps a connection as a report query does: the kind's class name, then the
// connection's settings as "Connection.*" lines.
class TReportKindOwner : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString ConnectionType READ ConnectionType WRITE SetConnectionType)
    Q_PROPERTY(TConnection* Connection READ Connection)
public:
    using TComponent::TComponent;
    QString ConnectionType() const { return m_kind; }
    // The kind has to be set before any setting can be stored, because this call builds the object
    // that Connection() returns. Setting it again destroys the earlier connection, so a pointer
    // fetched before the call must not be used after it.
    void SetConnectionType(const QString& kind) {
        m_kind = kind;
        m_connection.reset(CreateReportConnection(kind));
    }
    // The owner keeps the object and callers only borrow it. The pointer is null until a kind has
    // been set.
    TConnection* Connection() const { return m_connection.get(); }

private:
    QString m_kind;
    std::unique_ptr<TConnection> m_connection;
};

// Written and Read are the two halves of a round trip: one builds a connection and streams its
// owner to text, the other streams text into an owner and hands out the connection it created.
// ConnectionLines cuts such a text down to the settings, so a test can compare exactly what was
// stored.
class ReportKinds : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests can create kinds by class name
    // without registering them themselves.
    static void SetUpTestSuite() { RegisterReportConnections(); }

    // Writes an owner of a new connection of that kind to a file (set fills it in) and gives
    // back the text.
    template <class T> static QString Written(const std::function<void(T&)>& set) {
        TReportKindOwner owner;
        // A temporary T is made just to learn the class name the factory wants. The static_cast on
        // the next line relies on that name leading back to an object of class T.
        owner.SetConnectionType(ReportConnectionClassName(T()));
        set(*static_cast<T*>(owner.Connection()));
        const QString file =
            NewTestFolder(QStringLiteral("rkinds")) + QStringLiteral("/definition.txt");
        // The text goes through a real file as UTF-8 and is read back from there, so what a test
        // compares has also survived the conversion to bytes and back.
        SafeRewriteFile(file, WriteComponentToText(&owner).toUtf8());
        QFile in(file);
        // EXPECT and not ASSERT, because the fatal GoogleTest checks return without a value and so
        // do not compile in a function that returns a QString.
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return QString::fromUtf8(in.readAll());
    }
    // Reads a definition into owner and gives back its connection as T (nullptr when it is
    // another class); reading problems are collected in errors.
    template <class T>
    static T* Read(TReportKindOwner& owner, const QString& text, QStringList* errors = nullptr) {
        // Without a list the messages are dropped, so a test that cares whether the text was read
        // without complaint has to pass one and check that it stayed empty.
        ReadComponentFromText(&owner, text, [errors](const QString& message) {
            if (errors)
                *errors << message;
            return true;
        });
        // The result is also null when the text never set a kind, so tests check it with ASSERT_NE
        // before use. It belongs to owner and is valid only as long as owner lives and keeps its
        // kind.
        return qobject_cast<T*>(owner.Connection());
    }
    // The "Connection.*" lines of a definition, trimmed.
    static QStringList ConnectionLines(const QString& text) {
        // The lines keep their order, so comparing the list checks the stream order too. The dot
        // in the prefix leaves out the owner's own ConnectionType line.
        QStringList lines;
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (line.trimmed().startsWith(QLatin1String("Connection.")))
                lines << line.trimmed();
        return lines;
    }
};

} // namespace

TEST_F(ReportKinds, RegisterReportConnections_ListsEveryKindInTheTemplatesOrder) {
    RegisterReportConnections(); // again: nothing doubles
    // The whole list is compared, so this fails on a missing kind, an extra one, a doubled one or
    // a changed order. A new kind has to be added here at its place.
    EXPECT_EQ(ReportConnectionKinds(),
              (QStringList{"TConnectionMDBXLS", "TConnectionADO", "TConnectionTXT",
                           "TConnectionMySQL", "TConnectionSQLite", "TConnectionInterbase",
                           "TConnectionXML", "TConnectionABS", "TConnectionMSSQL",
                           "TConnectionOracle", "TConnectionPostgre"}));
    // An unregistered name raises an exception instead of giving back null, so callers of the
    // factory need no null check for it.
    EXPECT_THROW(CreateReportConnection(QStringLiteral("TConnectionBDE")), EClassNotFound);
}

TEST_F(ReportKinds, EachServerKind_IsTheReportsOwnWithItsNames) {
    struct TCase {
        const char* kind;
        const char* connectionName;
        const char* provider;
    };
    for (const TCase& c : {TCase{"TConnectionMSSQL", "MSSQL", "SQL Server"},
                           TCase{"TConnectionPostgre", "PostgreSQL", "PostgreSQL"},
                           TCase{"TConnectionMySQL", "MySQL", "MySQL"},
                           TCase{"TConnectionSQLite", "SQLite", "SQLite"},
                           TCase{"TConnectionOracle", "Oracle", "Oracle"},
                           TCase{"TConnectionInterbase", "Interbase/Firebird", "Interbase"}}) {
        // The factory hands over a raw pointer that the caller must delete, hence the unique_ptr
        // around each call.
        std::unique_ptr<TConnection> conn(CreateReportConnection(QLatin1String(c.kind)));
        // The six server kinds share the base TConnectionUni, which lets one loop check them all.
        // The ASSERT after the cast ends the test on a wrong class, since the lines below
        // dereference the pointer.
        auto* uni = qobject_cast<TConnectionUni*>(conn.get());
        ASSERT_NE(uni, nullptr) << c.kind;
        EXPECT_EQ(ReportConnectionClassName(*uni), QLatin1String(c.kind));
        EXPECT_EQ(uni->ConnectionName(), QLatin1String(c.connectionName));
        EXPECT_EQ(uni->GetProviderName(), QLatin1String(c.provider));
        EXPECT_FALSE(uni->Active());
        EXPECT_TRUE(uni->ValidateSelect());
        EXPECT_TRUE(uni->SupportsSQL() && uni->SupportsTable() && uni->SupportsFilter() &&
                    uni->SupportsTransaction() && uni->SupportsGetStruct());
    }
    // The report's ADO and Absolute Database kinds are the flow programs' kinds underneath.
    std::unique_ptr<TConnection> ado(CreateReportConnection(QStringLiteral("TConnectionADO")));
    // The class is qualified because a TConnectionADO exists both globally and in Report. With the
    // using directive above, the bare name would be ambiguous. The same goes for TConnectionABS
    // and the two password functions.
    EXPECT_NE(qobject_cast<Report::TConnectionADO*>(ado.get()), nullptr);
    EXPECT_EQ(ado->ConnectionName(), QStringLiteral("ADO"));
    std::unique_ptr<TConnection> abs(CreateReportConnection(QStringLiteral("TConnectionABS")));
    EXPECT_NE(qobject_cast<Report::TConnectionABS*>(abs.get()), nullptr);
}

// ---- the report coder

TEST_F(ReportKinds, Coder_GivesBackEveryTextItCanHold) {
    // The samples cover the edges: empty text, outer spaces, control characters and two texts of
    // exactly 21 characters, the longest allowed, one of them outside ASCII. The euro sign lies
    // above U+00FF and still has to come back, so the 8-bit form cannot be plain Latin-1.
    for (const QString& text :
         {QString(), QStringLiteral("a"), QStringLiteral("abc"), QStringLiteral(" pass word "),
          QStringLiteral("line\r\nbreak\t"), QStringLiteral("Grüße§æ€ÿ"), QString(21, QChar(0xE9)),
          QStringLiteral("123456789012345678901")}) {
        const QString coded = Report::EncodeConnectionPassword(text);
        EXPECT_LE(coded.size(), CodedPasswordMaxBytes) << text.toStdString();
        EXPECT_FALSE(coded.contains(QChar(0))) << text.toStdString();
        // Empty text is left out of this check because it codes to empty text, as the two lines
        // after the loop require.
        if (!text.isEmpty()) {
            EXPECT_NE(coded, text);
        }
        EXPECT_EQ(Report::DecodeConnectionPassword(coded), text) << text.toStdString();
    }
    EXPECT_EQ(Report::EncodeConnectionPassword(QString()), QString());
    EXPECT_EQ(Report::DecodeConnectionPassword(QString()), QString());
}

TEST_F(ReportKinds, Coder_RefusesAPasswordItCannotHoldInsteadOfCuttingIt) {
    // 22 characters code to 32: cut to 30 they would give back another password.
    const QString longer = QStringLiteral("1234567890123456789012");
    // A try block is used instead of EXPECT_THROW because the message is checked as well: it has
    // to tell the user the limit of 21 characters.
    try {
        Report::EncodeConnectionPassword(longer);
        ADD_FAILURE() << "a password too long to be stored was coded";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("at most 21 characters")))
            << e.Message().toStdString();
    }
    // A stored text longer than any coded one is refused too.
    const QString flowCoded = ::EncodeConnectionPassword(longer);
    // Guards the premise of the next check: if this text fitted the limit, a throw from the
    // decoder would have some other cause and prove nothing about length.
    ASSERT_GT(flowCoded.size(), CodedPasswordMaxBytes);
    EXPECT_THROW(Report::DecodeConnectionPassword(flowCoded), EConvertError);
    // A character the 8-bit text cannot hold fails as the connection coder does.
    EXPECT_THROW(Report::EncodeConnectionPassword(QStringLiteral("\u4e2d")), EConvertError);
}

// ---- stored definitions

TEST_F(ReportKinds, Postgre_WritesItsSettingsInStreamOrderWithTheCodedPassword) {
    // The setters run in another order than the expected lines: the server is set first here, yet
    // SavePassword, UserName and Password lead the output. The order therefore comes from the
    // stream and not from the calls.
    const QString text = Written<TConnectionPostgre>([](TConnectionPostgre& c) {
        c.SetServer(QStringLiteral("db1"));
        c.SetPort(5433);
        c.SetDatabase(QStringLiteral("shop"));
        c.SetSchema(QStringLiteral("sales"));
        c.SetUserName(QStringLiteral("shopper"));
        c.SetPassword(QStringLiteral("s3cret"));
        c.SetSavePassword(true);
    });
    EXPECT_EQ(ConnectionLines(text),
              (QStringList{"Connection.SavePassword = True", "Connection.UserName = 'shopper'",
                           "Connection.Password = '" +
                               Report::EncodeConnectionPassword(QStringLiteral("s3cret")) + "'",
                           "Connection.Server = 'db1'", "Connection.Port = 5433",
                           "Connection.Database = 'shop'", "Connection.Schema = 'sales'"}))
        << text.toStdString();
    // Reading the text into a fresh owner shows that the password is decoded on the way in: the
    // file holds the coded form, and Password() gives the plain one.
    TReportKindOwner read;
    auto* c = Read<TConnectionPostgre>(read, text);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Password(), QStringLiteral("s3cret"));
    EXPECT_EQ(c->Port(), 5433);
    EXPECT_EQ(c->Schema(), QStringLiteral("sales"));
    EXPECT_TRUE(c->SavePassword());
}

TEST_F(ReportKinds, UnsavedPasswordAndDefaultPorts_AreNotWritten) {
    // SavePassword is left at its default of False here, so the password that was set must not
    // reach the text, while the user name still does. The port stays at 3306 and gets no line
    // either.
    const QString mysql = Written<TConnectionMySQL>([](TConnectionMySQL& c) {
        c.SetServer(QStringLiteral("db1"));
        c.SetUserName(QStringLiteral("shopper"));
        c.SetPassword(QStringLiteral("s3cret"));
    });
    EXPECT_EQ(ConnectionLines(mysql),
              (QStringList{"Connection.SavePassword = False", "Connection.UserName = 'shopper'",
                           "Connection.Server = 'db1'"}))
        << mysql.toStdString();
    EXPECT_EQ(TConnectionMySQL().Port(), 3306);
    EXPECT_EQ(TConnectionPostgre().Port(), 5432);
    // An untouched connection writes a single line. Empty texts and the default port are skipped,
    // but SavePassword is written even at its default.
    const QString postgre = Written<TConnectionPostgre>([](TConnectionPostgre&) {});
    EXPECT_EQ(ConnectionLines(postgre), (QStringList{"Connection.SavePassword = False"}));
}

TEST_F(ReportKinds, OlderAliases_LoadIntoTheNewSettingsAndAreWrittenUnderTheNewNames) {
    struct TCase {
        const char* kind;
        const char* alias;
        const char* name;
    };
    for (const TCase& k : {TCase{"TConnectionMySQL", "Host", "Server"},
                           TCase{"TConnectionSQLite", "DatabaseName", "Database"}}) {
        // ConnectionType stands before the setting because reading it creates the connection that
        // the next line is stored into.
        const QString text = QStringLiteral("object Owner: TReportKindOwner\n"
                                            "  ConnectionType = '%1'\n"
                                            "  Connection.%2 = 'old place'\n"
                                            "end\n")
                                 .arg(QLatin1String(k.kind), QLatin1String(k.alias));
        TReportKindOwner read;
        QStringList errors;
        auto* c = Read<TConnectionUni>(read, text, &errors);
        ASSERT_NE(c, nullptr) << k.kind;
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        // The setting is read by its property name, so one loop can check Server on one class and
        // Database on another without casting to either.
        EXPECT_EQ(c->property(k.name).toString(), QStringLiteral("old place")) << k.kind;
        const QString written = WriteComponentToText(&read);
        EXPECT_TRUE(written.contains(
            QStringLiteral("Connection.%1 = 'old place'").arg(QLatin1String(k.name))))
            << written.toStdString();
        // The space after the alias makes the search match the whole name, so a longer setting
        // name that merely begins with the alias would not fail the check.
        EXPECT_FALSE(written.contains(QStringLiteral("Connection.%1 ").arg(QLatin1String(k.alias))))
            << written.toStdString();
    }
}

TEST_F(ReportKinds, MSSQL_AuthenticationIsAlwaysWrittenAndReadsServerUnlessExactlyWindows) {
    TConnectionMSSQL fresh;
    // Server authentication is the default, and its option text is empty. The Windows case further
    // down gives the option text auWindows.
    EXPECT_EQ(fresh.Authentication(), TConnectionMSSQL::auServer);
    EXPECT_EQ(fresh.AuthenticationOption(), QString());
    const QString text = Written<TConnectionMSSQL>([](TConnectionMSSQL& c) {
        c.SetServer(QStringLiteral("sql1"));
        c.SetDatabase(QStringLiteral("shop"));
    });
    // Authentication gets a line although it has its default value, unlike the empty user name,
    // which gets none. Its place is between Server and Database.
    EXPECT_EQ(ConnectionLines(text),
              (QStringList{"Connection.SavePassword = False", "Connection.Server = 'sql1'",
                           "Connection.Authentication = auServer", "Connection.Database = 'shop'"}))
        << text.toStdString();
    TConnectionMSSQL windows;
    windows.SetAuthentication(TConnectionMSSQL::auWindows);
    EXPECT_EQ(windows.AuthenticationOption(), QStringLiteral("auWindows"));
    TReportKindOwner read;
    auto* c = Read<TConnectionMSSQL>(
        read, QStringLiteral("object Owner: TReportKindOwner\n  ConnectionType = "
                             "'TConnectionMSSQL'\n  Connection.Authentication = auWindows\nend\n"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Authentication(), TConnectionMSSQL::auWindows);
}

TEST_F(ReportKinds, ASavedPasswordTooLongToStore_FailsTheWriteClearly) {
    TReportKindOwner owner;
    owner.SetConnectionType(QStringLiteral("TConnectionInterbase"));
    auto* c = static_cast<TConnectionInterbase*>(owner.Connection());
    c->SetSavePassword(true);
    // This text has 30 characters, above the 21 the coder can hold. The setter takes it without
    // complaint, and the error comes only when the component is written with SavePassword on.
    c->SetPassword(QStringLiteral("a-password-of-30-characters-xx"));
    EXPECT_THROW(WriteComponentToText(&owner), EConvertError);
    // Not saved, it is not written and nothing fails.
    c->SetSavePassword(false);
    EXPECT_FALSE(WriteComponentToText(&owner).contains(QStringLiteral("Connection.Password")));
}

TEST_F(ReportKinds, ADOAndABS_CodeWithTheReportCoder) {
    // The ADO kind's string while Coded is set: one ConnectionString line, coded by the report
    // coder, which holds no string longer than it has room for.
    const QString ado = Written<Report::TConnectionADO>([](Report::TConnectionADO& c) {
        c.SetCoded(true);
        c.SetPlainConnectionString(QStringLiteral("DSN=shop"));
    });
    EXPECT_EQ(ConnectionLines(ado),
              (QStringList{"Connection.Coded = True",
                           "Connection.ConnectionString = '" +
                               Report::EncodeConnectionPassword(QStringLiteral("DSN=shop")) + "'"}))
        << ado.toStdString();
    // The stored string is coded, so reading it back has to give the plain DSN again. The copy
    // made below must then carry both the plain string and the Coded flag.
    TReportKindOwner read;
    auto* a = Read<Report::TConnectionADO>(read, ado);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->PlainConnectionString(), QStringLiteral("DSN=shop"));
    Report::TConnectionADO copy;
    copy.Assign(*a);
    EXPECT_EQ(copy.PlainConnectionString(), QStringLiteral("DSN=shop"));
    EXPECT_TRUE(copy.Coded());

    Report::TConnectionADO longer;
    longer.SetCoded(true);
    // This string has 26 characters, five more than fit. Setting it succeeds, and the exception
    // comes from StoredConnectionString, where the coding takes place.
    longer.SetPlainConnectionString(QStringLiteral("DSN=shop;UID=someone;PWD=x"));
    EXPECT_THROW(longer.StoredConnectionString(), EConvertError);
    // The flow programs' kind is left as it was.
    ::TConnectionADO flow;
    // The same 26 characters pass through the global class and its own coder and come back whole,
    // so the limit belongs to the report's class alone.
    flow.SetCoded(true);
    flow.SetPlainConnectionString(QStringLiteral("DSN=shop;UID=someone;PWD=x"));
    EXPECT_EQ(::DecodeConnectionPassword(flow.StoredConnectionString()),
              QStringLiteral("DSN=shop;UID=someone;PWD=x"));

    // This kind streams in its own order, with SavePassword after the password, and DatabaseName
    // is its regular setting name here, not an alias as it is for SQLite.
    const QString abs = Written<Report::TConnectionABS>([](Report::TConnectionABS& c) {
        c.SetDatabaseName(QStringLiteral("/data/shop.abs"));
        c.SetSavePassword(true);
        c.SetPassword(QStringLiteral("s3cret"));
    });
    EXPECT_EQ(ConnectionLines(abs),
              (QStringList{"Connection.DatabaseName = '/data/shop.abs'",
                           "Connection.Password = '" +
                               Report::EncodeConnectionPassword(QStringLiteral("s3cret")) + "'",
                           "Connection.SavePassword = True"}))
        << abs.toStdString();
    Report::TConnectionABS absLong;
    absLong.SetSavePassword(true);
    // With 22 characters this is the shortest length that must be refused, one above the limit.
    absLong.SetPassword(QStringLiteral("1234567890123456789012"));
    EXPECT_THROW(absLong.CodedPassword(), EConvertError);
    ::TConnectionABS flowAbs;
    // SavePassword is not set here, yet CodedPassword still returns the coded text, so in the
    // global class that method does not depend on the flag.
    flowAbs.SetPassword(QStringLiteral("1234567890123456789012"));
    EXPECT_EQ(::DecodeConnectionPassword(flowAbs.CodedPassword()),
              QStringLiteral("1234567890123456789012"));
}

// ---- Assign

TEST_F(ReportKinds, Assign_CopiesTheSameKindAndRefusesAnother) {
    TConnectionPostgre from;
    from.SetServer(QStringLiteral("db1"));
    // A port other than the default 5432, so that a copy which forgot the port would be noticed.
    from.SetPort(5440);
    from.SetDatabase(QStringLiteral("shop"));
    from.SetSchema(QStringLiteral("sales"));
    from.SetUserName(QStringLiteral("shopper"));
    from.SetPassword(QStringLiteral("Grüße"));
    from.SetSavePassword(true);
    TConnectionPostgre to;
    to.Assign(from);
    EXPECT_EQ(to.Server(), QStringLiteral("db1"));
    EXPECT_EQ(to.Port(), 5440);
    EXPECT_EQ(to.Database(), QStringLiteral("shop"));
    EXPECT_EQ(to.Schema(), QStringLiteral("sales"));
    EXPECT_EQ(to.UserName(), QStringLiteral("shopper"));
    EXPECT_EQ(to.Password(), QStringLiteral("Grüße"));
    EXPECT_TRUE(to.SavePassword());

    TConnectionMySQL other;
    // The target gets a value beforehand so the check after the exception can show that a refused
    // Assign leaves it as it was.
    other.SetServer(QStringLiteral("unchanged"));
    try {
        other.Assign(from);
        ADD_FAILURE() << "a PostgreSQL kind was assigned to a MySQL kind";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Cannot assign a TConnectionPostgre to a TConnectionMySQL."));
    }
    EXPECT_EQ(other.Server(), QStringLiteral("unchanged"));
    // The flow programs' kind of the same name is another kind.
    ::TConnectionADO flowAdo;
    EXPECT_THROW(to.Assign(flowAdo), EConvertError);

    // The SQLite kind copies its file alone.
    TConnectionSQLite file, copy;
    file.SetDatabase(QStringLiteral("/data/shop.db"));
    // The user name is set only to show that it stays behind: the copy must end up with an empty
    // one.
    file.SetUserName(QStringLiteral("nobody"));
    copy.Assign(file);
    EXPECT_EQ(copy.Database(), QStringLiteral("/data/shop.db"));
    EXPECT_EQ(copy.UserName(), QString());

    TConnectionMSSQL ms, msCopy;
    ms.SetAuthentication(TConnectionMSSQL::auWindows);
    ms.SetServer(QStringLiteral("sql1"));
    msCopy.Assign(ms);
    EXPECT_EQ(msCopy.Authentication(), TConnectionMSSQL::auWindows);
    EXPECT_EQ(msCopy.Server(), QStringLiteral("sql1"));
}

// ---- what the kinds list

TEST_F(ReportKinds, GetInfoGetParametersAndPreview_OfEachKind) {
    // The coded form is needed for the check in the loop that neither spelling of the password
    // shows up in the listing.
    const QString coded = Report::EncodeConnectionPassword(QStringLiteral("pw"));
    auto login = [](TConnectionUni& c) {
        c.SetUserName(QStringLiteral("u"));
        c.SetPassword(QStringLiteral("pw"));
    };
    TConnectionMSSQL ms;
    ms.SetServer(QStringLiteral("s"));
    ms.SetDatabase(QStringLiteral("d"));
    login(ms);
    TConnectionPostgre pg;
    pg.SetServer(QStringLiteral("s"));
    pg.SetDatabase(QStringLiteral("d"));
    pg.SetSchema(QStringLiteral("x"));
    login(pg);
    TConnectionMySQL my;
    my.SetServer(QStringLiteral("s"));
    my.SetDatabase(QStringLiteral("d"));
    login(my);
    TConnectionSQLite lite;
    lite.SetDatabase(QStringLiteral("d"));
    TConnectionOracle ora;
    ora.SetServer(QStringLiteral("s"));
    login(ora);
    TConnectionInterbase ib;
    // This server name must appear in neither the Interbase listing nor its parameters, which show
    // the database alone.
    ib.SetServer(QStringLiteral("unused"));
    ib.SetDatabase(QStringLiteral("d"));
    login(ib);
    struct TCase {
        TConnectionUni* conn;
        QStringList info;
        QString parameters;
        QString preview;
    };
    // The expected lists fix the order of the lines as well as their text. The mask has eight
    // stars for the two-character password, so it does not give away the length. Each preview
    // limits the rows to 100 in its own dialect: TOP, LIMIT, ROWNUM or FIRST.
    for (const TCase& c : {
             TCase{&ms,
                   {"Server: s", "Authentication: Server", "UserName: u", "Password: ********",
                    "Database: d"},
                   "d on s",
                   "SELECT TOP 100 * FROM [T]"},
             TCase{&pg,
                   {"Server: s", "Port: 5432", "UserName: u", "Password: ********", "Database: d",
                    "Schema: x"},
                   "d on s",
                   "SELECT * FROM T LIMIT 100"},
             TCase{&my,
                   {"Server: s", "Port: 3306", "UserName: u", "Password: ********", "Database: d"},
                   "d on s",
                   "SELECT * FROM T LIMIT 100"},
             TCase{&lite, {"Database: d"}, "d", "SELECT * FROM T LIMIT 100"},
             TCase{&ora,
                   {"Server: s", "UserName: u", "Password: ********"},
                   "s",
                   "SELECT * FROM T WHERE ROWNUM <= 100"},
             TCase{&ib,
                   {"Database: d", "UserName: u", "Password: ********"},
                   "d",
                   "SELECT FIRST 100 * FROM T"},
         }) {
        QStringList info;
        c.conn->GetInfo(info);
        EXPECT_EQ(info, c.info) << c.conn->ConnectionName().toStdString();
        // The password is listed masked: neither as typed nor in its coded form.
        EXPECT_FALSE(info.join('\n').contains(QStringLiteral("pw"))) << info.join('|').toStdString();
        EXPECT_FALSE(info.join('\n').contains(coded)) << info.join('|').toStdString();
        EXPECT_EQ(c.conn->GetParameters(), c.parameters);
        EXPECT_EQ(c.conn->GetSelectSQL(QStringLiteral("T")), c.preview);
    }
    // Without a user name or password the two lines are still listed but stay empty, so the stars
    // appear only when a password is set.
    TConnectionOracle bare;
    bare.SetServer(QStringLiteral("s"));
    QStringList bareInfo;
    bare.GetInfo(bareInfo);
    EXPECT_EQ(bareInfo, (QStringList{"Server: s", "UserName: ", "Password: "}));
    // The connection from above still holds its user name and password. Switching to Windows
    // authentication has to drop both lines from the listing.
    ms.SetAuthentication(TConnectionMSSQL::auWindows);
    QStringList info;
    ms.GetInfo(info);
    EXPECT_EQ(info, (QStringList{"Server: s", "Authentication: Windows", "Database: d"}));
}

TEST_F(ReportKinds, MSSQLColumnType_AddsLengthAboveZeroAndNotNullUnlessNullable) {
    struct TCase {
        const char* type;
        int length;
        const char* nullable;
        const char* expected;
    };
    // A length of 20 gives varchar(20), while 0 and -1 add no brackets. "YES" and "yes" both count
    // as nullable; "NO" and an empty text both add NOT NULL.
    for (const TCase& c :
         {TCase{"varchar", 20, "YES", "varchar(20)"}, TCase{"int", 0, "NO", "int NOT NULL"},
          TCase{"nvarchar", -1, "yes", "nvarchar"}, TCase{"char", 3, "", "char(3) NOT NULL"}})
        EXPECT_EQ(MSSQLColumnType(QLatin1String(c.type), c.length, QLatin1String(c.nullable)),
                  QLatin1String(c.expected));
}

// ---- opening without a server

TEST_F(ReportKinds, Oracle_FailsToOpenSayingSoBeforeAnyLogin) {
    // Declared before the connection, so the scripted prompt is in place for Open and is removed
    // only after the connection has been destroyed.
    TInstalledLogin login;
    TConnectionOracle c;
    c.SetServer(QStringLiteral("orcl"));
    try {
        c.Open();
        ADD_FAILURE() << "an Oracle connection opened without a client";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no Oracle client")))
            << e.Message().toStdString();
    }
    // A count of zero shows that the failure comes before the user is asked for a login that could
    // not be used.
    EXPECT_EQ(login.login->asked, 0);
    EXPECT_FALSE(c.Active());
}

TEST_F(ReportKinds, MSSQL_AsksTheLoginOnlyForServerAuthenticationWithoutSavedPassword) {
    // SQL Server addresses put a comma before the port. The port is a free one on the loopback
    // address, so each connect is refused locally and no server is needed.
    const QString server = QStringLiteral("127.0.0.1,%1").arg(FreeLoopbackPort());
    {
        TInstalledLogin login;
        login.login->confirm = false;
        TConnectionMSSQL c;
        c.SetServer(server);
        c.SetUserName(QStringLiteral("sa"));
        // Cancelling the prompt ends in EAbort. Nothing listens on that port, so an attempt to
        // connect would have raised EDatabaseError instead; the prompt therefore comes first.
        EXPECT_THROW(c.Open(), EAbort);
        EXPECT_EQ(login.login->asked, 1);
        // The prompt starts out with the user name already set on the connection and an empty
        // password.
        EXPECT_EQ(login.login->shownUser, QStringLiteral("sa"));
        EXPECT_EQ(login.login->shownPassword, QString());
        EXPECT_FALSE(c.Active());
        EXPECT_TRUE(login.login->shown.isEmpty());
    }
    // Two separate reasons not to ask: Windows authentication without a saved password, and server
    // authentication with SavePassword on. In the second case the password is empty, so the flag
    // alone decides.
    for (bool windows : {true, false}) {
        TInstalledLogin login;
        TConnectionMSSQL c;
        c.SetServer(server);
        if (windows)
            c.SetAuthentication(TConnectionMSSQL::auWindows);
        else
            c.SetSavePassword(true);
        // Nothing listens there: the connect fails, and nobody was asked.
        EXPECT_THROW(c.Open(), EDatabaseError);
        EXPECT_EQ(login.login->asked, 0);
    }
}

#include "ReportKindsTest.moc"
