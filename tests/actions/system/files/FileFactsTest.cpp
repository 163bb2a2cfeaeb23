// The file-fact and path-name actions on real files.

#include "actions/system/SystemTestSupport.h"
#include "actions/system/files/ActionCRC.h"
#include "actions/system/files/ActionChangeExt.h"
#include "actions/system/files/ActionExtract.h"
#include "actions/system/files/ActionFileDate.h"
#include "actions/system/files/ActionFileExists.h"
#include "actions/system/files/ActionFileLocked.h"
#include "actions/system/files/ActionFileSize.h"
#include "actions/system/files/ActionFolderExists.h"
#include "core/qzCRC32.h"
#include "core/qzFormat.h"
#include "flow/FlowRegistry.h"

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs actions that read facts about files or take path names apart, and compares the value put
// into a variable with the log line. Most tests build a throwaway project per case, since a
// project keeps its variables and log; the Fact helper does this for actions that take one path
// and one result variable. SetUp registers the system actions and writes data/report.txt with the
// three bytes "abc", on which the expected size and checksum rest. Locks are held by a forked
// child, and a named pipe checks that reading does not block.
class FileFacts : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSystemActions();
        m_dir = NewFolder();
        WriteBytes(m_dir + "data/report.txt", "abc");
        AddVariable(m_project, "Result");
    }

    TFlowProject m_project;
    QString m_dir;
};

TEST_F(FileFacts, FileAndFolderExists_TellFilesFromFoldersAndMasks) {
    // A backslash works as a separator, a mask matches nothing even where files would fit it, and
    // an empty path is neither file nor folder. None of these fails the action: the answer is
    // simply false.
    const struct {
        const char* Path; // below the folder
        bool File, Folder;
    } cases[] = {
        {"data/report.txt", true, false}, {"data\\report.txt", true, false},  {"data", false, true},
        {"data/*.txt", false, false},     {"data/missing.txt", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        // The empty case must stay empty. Joined to m_dir it would name the scratch folder, which
        // exists, and the folder check would rightly say true.
        const QString path =
            QString::fromUtf8(c.Path).isEmpty() ? QString() : m_dir + QString::fromUtf8(c.Path);
        TFlowProject project;
        AddVariable(project, "F");
        AddVariable(project, "D");
        Add<TFileExistsAction>(&project, "FE", [&](TFileExistsAction* a) {
            a->SetFileName(path);
            a->SetAssignToVar("F");
        });
        Add<TFolderExistsAction>(&project, "DE", [&](TFolderExistsAction* a) {
            a->SetFolder(path);
            a->SetAssignToVar("D");
        });
        ASSERT_EQ(RunProject(project), rrSuccess) << c.Path;
        const Variant file = project.VariableByName("F")->GetValue();
        const Variant folder = project.VariableByName("D")->GetValue();
        // The type is checked first, because ToBool on its own would not show that the action
        // stored a real boolean.
        EXPECT_TRUE(file.IsBoolean() && folder.IsBoolean()) << c.Path;
        EXPECT_EQ(file.ToBool(), c.File) << c.Path;
        EXPECT_EQ(folder.ToBool(), c.Folder) << c.Path;
        const QString fileWord = c.File ? "exists" : "doesn't exist";
        const QString folderWord = c.Folder ? "exists" : "doesn't exist";
        // The log repeats the path as it was given, backslashes included.
        EXPECT_EQ(RunLog(project), (QStringList{"FE: File " + path + " " + fileWord + ".",
                                                "DE: Folder " + path + " " + folderWord + "."}));
    }
}

TEST_F(FileFacts, MissingVariable_FailsTheAction) {
    Add<TFileExistsAction>(&m_project, "FE", [&](TFileExistsAction* a) {
        // The file is there, so the error can come only from the unknown variable "Nope".
        a->SetFileName(m_dir + "data/report.txt");
        a->SetAssignToVar("Nope");
    });
    EXPECT_EQ(RunProject(m_project), rrError);
}

// Runs one fact action on path into the variable Result; the value and the log line.
template <class T>
std::pair<Variant, QStringList> Fact(const QString& path, std::function<void(T*)> setup = {}) {
    TFlowProject project;
    AddVariable(project, "Result");
    Add<T>(&project, "A", [&](T* a) {
        // The path property is called FileName in some actions and Source in others. setProperty
        // with an undeclared name would merely add a dynamic property that the action doesn't
        // read, so the meta-object is asked first.
        a->setProperty(T::staticMetaObject.indexOfProperty("FileName") >= 0 ? "FileName" : "Source",
                       path);
        a->SetAssignToVar("Result");
        // An empty std::function throws when called, and most callers pass no setup.
        if (setup)
            setup(a);
    });
    // EXPECT and not ASSERT: an ASSERT returns without a value, which a function with a result
    // does not allow.
    EXPECT_EQ(RunProject(project), rrSuccess) << ErrorMessage(project).toStdString();
    return {project.VariableByName("Result")->GetValue(), RunLog(project)};
}

TEST_F(FileFacts, Size_FilesFoldersAndMissingPathsIn64Bits) {
    // These three files make up the folder size of 123: 100 bytes in a hidden file, 20 inside a
    // hidden folder and 3 in a plain subfolder.
    WriteBytes(m_dir + "tree/.hidden", QByteArray(100, 'h'));
    WriteBytes(m_dir + "tree/.hid/x", QByteArray(20, 'x'));
    WriteBytes(m_dir + "tree/sub/y", QByteArray(3, 'y'));
    // A sparse file of 5 GiB costs no disk.
    QFile big(m_dir + "big.bin");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The LL matters: 5 << 30 is 5368709120, too large for a 32-bit int. The same size shows
    // whether the action keeps more than 32 bits.
    ASSERT_TRUE(big.resize(5LL << 30));
    big.close();
    // In megabytes the big file gives 5368709120 / 1048576 = 5120. A missing path counts as -1
    // byte, and that is divided as well: -1 / 1048576 is about -0.00000095, which the log shows as
    // 0.00 without a minus sign.
    const struct {
        QString Path;
        bool MB;
        double Value;
        QString Shown;
    } cases[] = {
        {m_dir + "data/report.txt", false, 3, "3.00"},
        {m_dir + "tree", false, 123, "123.00"},
        {m_dir + "big.bin", false, double(5LL << 30), "5368709120.00"},
        {m_dir + "big.bin", true, 5120, "5120.00"},
        {m_dir + "missing", false, -1, "-1.00"},
        {m_dir + "missing", true, -1.0 / 1048576, "0.00"},
    };
    for (const auto& c : cases) {
        const auto [value, log] =
            Fact<TFileSizeAction>(c.Path, [&](TFileSizeAction* a) { a->SetResultInMB(c.MB); });
        // A double even for whole bytes, so a variable's type does not depend on the MB flag.
        EXPECT_EQ(value.Type(), TVarType::Double) << c.Path.toStdString();
        EXPECT_DOUBLE_EQ(value.ToDouble(), c.Value) << c.Path.toStdString();
        EXPECT_EQ(log, QStringList{"A: " + c.Path + " size is " + c.Shown + "."});
    }
    // The locale's decimal separator.
    const QChar before = FormatSettings().DecimalSeparator;
    // FormatSettings() hands out shared settings, so the old separator is put back right after the
    // run, before a check or a later test can meet the comma.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    const auto [value, log] = Fact<TFileSizeAction>(m_dir + "missing");
    FormatSettings().DecimalSeparator = before;
    EXPECT_EQ(log, QStringList{"A: " + m_dir + "missing size is -1,00."});
}

TEST_F(FileFacts, Date_LastWriteToTwoSecondsOrTheZeroDate) {
    const QString file = m_dir + "data/report.txt";
    // 2021-03-04 05:06:07 UTC (the tests run in UTC).
    const timespec times[2] = {{1614834367, 0}, {1614834367, 0}};
    // The seconds are odd on purpose: 05:06:07 must come back as 05:06:06, rounded down to an even
    // second.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    auto [value, log] = Fact<TFileDateAction>(file);
    EXPECT_TRUE(value.IsDate());
    // In this format mm is the month and nn the minutes.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", value.ToDouble()),
              QStringLiteral("2021-03-04 05:06:06"));
    EXPECT_EQ(log, QStringList{"A: " + file + " date is 2021-03-04 05:06:06."});

    std::tie(value, log) = Fact<TFileDateAction>(m_dir + "missing");
    EXPECT_TRUE(value.IsDate());
    // Day zero of this date type is 1899-12-30. A missing file gives that value and still
    // succeeds, and the log shows the date without a time.
    EXPECT_EQ(value.ToDouble(), 0.0);
    EXPECT_EQ(log, QStringList{"A: " + m_dir + "missing date is 1899-12-30."});
}

// A child process that holds a lock on the file until it is ended.
class TLockHolder {
public:
    // Forks a child that opens and locks the file, then reports through a pipe whether it worked.
    // The constructor returns after reading that answer, so the lock is in place by the time the
    // test goes on. It has to be another process, because fcntl locks do not conflict within one
    // process.
    TLockHolder(const QString& path, bool useFlock) {
        int ready[2];
        // Without a pipe no child is started: m_pid stays -1, Locked() is false and the destructor
        // does nothing.
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
            // Zeroed l_start and l_len together with SEEK_SET cover the whole file, however long
            // it grows.
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            // F_SETLK fails at once if the lock is taken, while flock with LOCK_EX waits for it.
            const bool ok = fd >= 0 && (useFlock ? ::flock(fd, LOCK_EX) == 0
                                                 : ::fcntl(fd, F_SETLK, &lock) == 0);
            // After a failure the child reports '0' and still pauses, so the destructor can end it
            // the same way in both cases.
            const char c = ok ? '1' : '0';
            (void)!::write(ready[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char c = 0;
        // The parent has closed its own write end, so if the child dies before answering, read
        // returns 0 and the lock counts as not taken.
        m_locked = ::read(ready[0], &c, 1) == 1 && c == '1';
        ::close(ready[0]);
    }
    ~TLockHolder() {
        // The check guards more than a wasted call: kill with -1 would signal every process the
        // user may signal. Waiting for the child makes sure its locks are gone when the destructor
        // returns.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool Locked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    bool m_locked = false;
};

TEST_F(FileFacts, Locked_AnotherProcessesLockOrNoWriteAccessButNotAMissingFile) {
    const QString file = m_dir + "data/report.txt";
    EXPECT_FALSE(IsFileLocked(file));
    EXPECT_FALSE(IsFileLocked(m_dir + "missing.txt"));
    EXPECT_TRUE(IsFileLocked(m_dir + "data")); // a folder is never opened for writing
    // On Linux, flock and fcntl locks on a local file do not see each other, so IsFileLocked has
    // to notice both kinds.
    for (bool useFlock : {true, false}) {
        // The holder ends with each round, so the second kind of lock is not hidden by the first,
        // and the file is free again after the loop.
        TLockHolder holder(file, useFlock);
        ASSERT_TRUE(holder.Locked());
        EXPECT_TRUE(IsFileLocked(file)) << (useFlock ? "flock" : "fcntl");
    }
    EXPECT_FALSE(IsFileLocked(file));
    // Asking about the lock opens the file for writing and must not change its content.
    EXPECT_EQ(ReadBytes(file), QByteArray("abc"));

    auto [value, log] = Fact<TFileLockedAction>(m_dir + "missing.txt");
    EXPECT_TRUE(value.IsBoolean());
    EXPECT_FALSE(value.ToBool());
    EXPECT_EQ(log, QStringList{"A: File " + m_dir + "missing.txt is not locked."});
    TLockHolder holder(file, true);
    // std::tie writes into the names of the structured binding above, which is why that one is not
    // const.
    std::tie(value, log) = Fact<TFileLockedAction>(file);
    EXPECT_TRUE(value.ToBool());
    EXPECT_EQ(log, QStringList{"A: File " + file + "  is locked."});
}

TEST_F(FileFacts, CRC_OfTheFilesBytes) {
    WriteBytes(m_dir + "empty", "");
    QByteArray large(100000, 'z');
    WriteBytes(m_dir + "large", large);
    const struct {
        const char* Name;
        // A 64-bit value keeps a checksum with its top bit set positive. 352441C2 is the CRC-32 of
        // "abc", and no bytes at all give 0.
        qint64 Crc;
    } cases[] = {{"data/report.txt", 0x352441C2}, {"empty", 0}};
    for (const auto& c : cases) {
        const auto [value, log] = Fact<TCRCAction>(m_dir + c.Name);
        EXPECT_EQ(value.ToInt64(), c.Crc) << c.Name;
        // This action stores its value without writing a log line.
        EXPECT_TRUE(log.isEmpty());
    }
    // Read in blocks: the same as the whole at once.
    EXPECT_EQ(Fact<TCRCAction>(m_dir + "large").first.ToInt64(), qint64(CRC32(large)));

    TFlowProject project;
    AddVariable(project, "Result");
    Add<TCRCAction>(&project, "A", [&](TCRCAction* a) {
        a->SetSource(m_dir + "missing");
        a->SetAssignToVar("Result");
    });
    // Unlike size, date and lock, a checksum has no value for a missing file, so the action fails,
    // with the system's own error text in the message.
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_EQ(ErrorMessage(project),
              "Cannot open file \"" + m_dir + "missing\". No such file or directory");
}

TEST_F(FileFacts, CRC_ANamedPipeIsRefusedNotWaitedOn) {
    const QString pipe = m_dir + "pipe";
    // Opening a pipe for reading normally blocks until someone opens it for writing. The action
    // has to find out what kind of file it is without getting stuck there.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    TFlowProject project;
    AddVariable(project, "Result");
    Add<TCRCAction>(&project, "A", [&](TCRCAction* a) {
        a->SetSource(pipe);
        a->SetAssignToVar("Result");
    });
    // Set up before the run, since a blocked RunProject would not return to let the test do it.
    TPipeRescuer rescuer(pipe);
    EXPECT_EQ(RunProject(project), rrError);
    EXPECT_FALSE(rescuer.Finish());
    EXPECT_EQ(ErrorMessage(project),
              "Cannot read file \"" + pipe + "\". It is not a regular file.");
}

TEST(PathParts, ExtractAndChangeExtension) {
    // A drive is a letter with its colon or, for a network path, server and share with the slashes
    // as written; a plain Unix path has none. The extension starts at the last dot after the last
    // separator, so ".profile" is all extension with an empty name, and "C:\dir.d\file" has no
    // extension.
    const struct {
        const char* Text;
        TExtractType Part;
        const char* Result;
    } cases[] = {
        {"C:\\Data\\file.txt", etDrive, "C:"},
        {"\\\\server\\share\\dir\\f.txt", etDrive, "\\\\server\\share"},
        {"//server/share", etDrive, "//server/share"},
        {"/home/u/f.txt", etDrive, ""},
        {"/home/u/f.txt", etPath, "/home/u/"},
        {"f.txt", etPath, ""},
        {"C:\\dir\\f.txt", etFilenameExt, "f.txt"},
        {"archive.tar.gz", etFileName, "archive.tar"},
        {".profile", etFileName, ""},
        {"/a/.profile", etExt, ".profile"},
        {"C:\\dir.d\\file", etExt, ""},
        {"/d/r\u00e9sum\u00e9.PDF", etExt, ".PDF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractPathPart(QString::fromUtf8(c.Text), c.Part), QString::fromUtf8(c.Result))
            << c.Text << " " << int(c.Part);
    // The new extension is joined exactly as given: "bak" without a dot makes "reportbak". An
    // empty one just removes the last extension, so x.tar.gz becomes x.tar. A dot in a folder name
    // is left alone.
    const struct {
        const char* Text;
        const char* Ext;
        const char* Result;
    } changes[] = {
        {"C:\\a\\report.txt", ".bak", "C:\\a\\report.bak"},
        {"C:\\a\\report.txt", "bak", "C:\\a\\reportbak"},
        {"C:\\a.b\\name", ".bak", "C:\\a.b\\name.bak"},
        {"/a.b/name", ".bak", "/a.b/name.bak"},
        {"x.tar.gz", "", "x.tar"},
    };
    for (const auto& c : changes)
        EXPECT_EQ(ChangeFileExtension(QString::fromUtf8(c.Text), QString::fromUtf8(c.Ext)),
                  QString::fromUtf8(c.Result))
            << c.Text;
}

TEST_F(FileFacts, ExtractAndChangeExtension_ThroughTheirActions) {
    AddVariable(m_project, "Ext", Variant(".bak"));
    Add<TExtractAction>(&m_project, "X", [](TExtractAction* a) {
        a->SetSource("/d/report.txt");
        a->SetAssignToVar("Result");
        a->SetExtract(etFileName);
    });
    AddVariable(m_project, "Changed");
    Add<TChangeExtensionAction>(&m_project, "C", [](TChangeExtensionAction* a) {
        a->SetSource("/d/report.txt");
        // The extension comes from the variable Ext, so the action must expand it before use.
        a->SetNewExtension("%Ext%");
        a->SetAssignToVar("Changed");
    });
    ASSERT_EQ(RunProject(m_project), rrSuccess) << ErrorMessage(m_project).toStdString();
    EXPECT_EQ(m_project.VariableByName("Result")->GetValue().ToString(), QStringLiteral("report"));
    EXPECT_EQ(m_project.VariableByName("Changed")->GetValue().ToString(),
              QStringLiteral("/d/report.bak"));
    // Only the change writes a log line; the extraction succeeds silently.
    EXPECT_EQ(RunLog(m_project), QStringList{"C: /d/report.txt changed to /d/report.bak."});
}

TEST_F(FileFacts, EveryFactFailsOnAMissingVariable) {
    for (const char* cls :
         {"TFileExistsAction", "TFolderExistsAction", "TFileSizeAction", "TFileDateAction",
          "TFileLockedAction", "TCRCAction", "TExtractAction", "TChangeExtensionAction"}) {
        TFlowProject project;
        // The actions are created by class name, so one loop covers all eight types. None is given
        // a variable name and the project has no variables, so each has nowhere to put its result
        // and must fail.
        auto* action = static_cast<TFlowAction*>(CreateComponent(cls, nullptr));
        action->SetEnabled(true);
        action->SetDisplayName("A");
        action->setProperty(QByteArray(cls) == "TCRCAction" ? "Source" : "FileName",
                            m_dir + "data/report.txt");
        project.AddAction(action);
        EXPECT_EQ(RunProject(project), rrError) << cls;
    }
}

} // namespace
