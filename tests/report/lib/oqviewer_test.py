"""liboqviewer.so through ctypes, in the order the report action calls it: open a template,
list and set its variables, export a PDF, close; every result code, bad arguments and calls
out of order. The templates are written here by hand; the database is a real SQLite file."""

import ctypes
import os
import shutil
import socket
import sqlite3
import subprocess
import tempfile
import threading
import time
import unittest

LIB = os.environ.get("OF_OQVIEWER", "")
# Under the sanitizers this process starts with their runtime preloaded for the library it
# loads; the tools it starts (the CUPS scheduler and client, pdfinfo) are not built with it and
# can hang under it (lpstat did, in the runtime's interceptors), so they start without it.
os.environ.pop("LD_PRELOAD", None)

PAGE = """object Form1: TqzrPageForm
  object Page1: TqzrPage
    PageSettings.PageSize = psCustom
    PageSettings.PageWidth = 1500
    PageSettings.PageHeight = 1000
    Title = 'Rows'
    object Rows: TqzrBand
      MMHeight = 100
      BandType = btLoop
      Dataset = 'Items'
    end
  end
end"""


def template(sql="SELECT Id FROM Items WHERE Id <= :Limit ORDER BY Id", page=PAGE,
             variables=(("Limit", "1000"), ("Title", "x")), db="%ReportFolder%/items.db"):
    lines = ["object Report1: TOrvaneReport", "  Variables = <"]
    for i, (name, value) in enumerate(variables):
        lines += ["    item", f"      Name = '{name}'", f"      Value = '{value}'",
                  "    end" + (">" if i == len(variables) - 1 else "")]
    page_lines = page.split("\n")
    lines.append("  Page.Strings = (")
    for i, line in enumerate(page_lines):
        quoted = "'" + line.replace("'", "''") + "'"
        lines.append("    " + quoted + (")" if i == len(page_lines) - 1 else ""))
    lines += ["  Queries = <", "    item", "      Name = 'Items'",
              "      ConnectionType = 'TConnectionSQLite'",
              f"      Connection.DatabaseName = '{db}'",
              "      SQL.Strings = (", f"        '{sql}')", "    end>", "end"]
    return "\n".join(lines) + "\n"


def w(text):
    return ctypes.c_wchar_p(text) if text is not None else None


@unittest.skipUnless(LIB and os.path.exists(LIB), "OF_OQVIEWER names no library")
class OQViewerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = ctypes.CDLL(LIB)
        # The exports take UTF-16; c_wchar is 32-bit here, so pass encoded buffers.
        for name in ("OpenTemplate", "SetVariable", "SetDatabase", "SetProperty", "PrintDoc",
                     "ExportPdf", "ExportPagesPdf"):
            getattr(cls.lib, name).restype = ctypes.c_int
        cls.lib.EnumVariables.argtypes = [ctypes.c_void_p, ctypes.c_int]

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="oqviewer-")
        db = sqlite3.connect(os.path.join(self.dir, "items.db"))
        db.execute("CREATE TABLE Items (Id INTEGER)")
        db.executemany("INSERT INTO Items VALUES (?)", [(i,) for i in range(1, 21)])
        db.commit()
        db.close()
        self.path = self.write("rows.ovrep", template())

    def tearDown(self):
        self.lib.CloseTemplate()

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    @staticmethod
    def u16(text):
        return ctypes.create_string_buffer(text.encode("utf-16-le") + b"\0\0")

    def call(self, name, *texts):
        return getattr(self.lib, name)(*[self.u16(t) if t is not None else None for t in texts])

    def pages(self, pdf):
        out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
        return int([l for l in out.splitlines() if l.startswith("Pages:")][0].split()[1])

    def variables(self):
        length = self.lib.EnumVariables(None, 0)
        buffer = ctypes.create_string_buffer(2 * (length + 1))
        self.assertEqual(self.lib.EnumVariables(buffer, length + 1), length)
        return buffer.raw[: 2 * length].decode("utf-16-le"), buffer.raw[2 * length:]

    def test_the_action_order_makes_a_pdf(self):
        cwd = os.getcwd()
        self.assertEqual(self.call("OpenTemplate", self.path), 0)
        # Opening never moves the process's current folder.
        self.assertEqual(os.getcwd(), cwd)
        text, tail = self.variables()
        self.assertEqual(text, "Limit\r\nTitle\r\n")
        self.assertEqual(tail, b"\0\0")
        self.assertEqual(self.call("SetVariable", "limit", "12"), 0)
        self.assertEqual(self.call("SetVariable", "reportfile", "other"), 0)
        pdf = os.path.join(self.dir, "rows.pdf")
        self.assertEqual(self.call("ExportPdf", pdf), 0)
        # Twelve rows of 10 mm on 800 mm... of a 100 mm page with 10 mm margins: 8 a page.
        self.assertEqual(self.pages(pdf), 2)

    def test_export_pages_writes_one_file_a_page_beside_the_prefix(self):
        self.assertEqual(self.call("OpenTemplate", self.path), 0)
        prefix = os.path.join(self.dir, "out", "r-")
        os.makedirs(os.path.dirname(prefix))
        self.assertEqual(self.call("ExportPagesPdf", prefix), 0)
        self.assertEqual(sorted(os.listdir(os.path.dirname(prefix))),
                         ["r-Page1.pdf", "r-Page2.pdf", "r-Page3.pdf"])
        self.assertEqual(self.pages(prefix + "Page2.pdf"), 1)

    def test_a_buffer_gets_at_most_its_size(self):
        self.assertEqual(self.call("OpenTemplate", self.path), 0)
        length = self.lib.EnumVariables(None, 0)
        self.assertEqual(length, len("Limit\r\nTitle\r\n"))
        buffer = ctypes.create_string_buffer(b"\xAA" * 2 * (length + 4), 2 * (length + 4))
        # One character short: nothing is written, the length is still told.
        self.assertEqual(self.lib.EnumVariables(buffer, length), length)
        self.assertEqual(buffer.raw, b"\xAA" * 2 * (length + 4))
        self.assertEqual(self.lib.EnumVariables(buffer, 3), length)
        self.assertEqual(buffer.raw, b"\xAA" * 2 * (length + 4))

    def test_every_result_code(self):
        missing = os.path.join(self.dir, "missing.ovrep")
        # Without a template every call but the two of opening and closing answers 1.
        for name, args in (("SetVariable", ("a", "b")), ("SetDatabase", ("Items", "SQL", "x")),
                           ("SetProperty", ("Rows", "MMHeight", "1")), ("ExportPdf", ("x",)),
                           ("ExportPagesPdf", ("x",)), ("PrintDoc", ("x",))):
            self.assertEqual(self.call(name, *args), 1, name)
        for name in ("BeginChanges", "EndChanges", "Preview"):
            self.assertEqual(getattr(self.lib, name)(), 1, name)
        self.assertEqual(self.lib.EnumVariables(None, 0), 1)
        self.assertEqual(self.call("OpenTemplate", missing), 3)
        self.assertEqual(self.call("OpenTemplate", None), 3)
        self.assertEqual(self.call("OpenTemplate", self.path), 0)
        # Off screen there is nothing to show the preview on.
        self.assertEqual(self.lib.Preview(), 4)
        self.assertEqual(self.call("SetVariable", "Nope", "1"), 2)
        self.assertEqual(self.call("SetVariable", None, "1"), 2)
        self.assertEqual(self.call("SetDatabase", "Nope", "SQL", "x"), 6)
        self.assertEqual(self.call("SetDatabase", "items", "NoSuchProperty", "x"), 7)
        self.assertEqual(self.call("SetDatabase", "items", "DatabaseName",
                                   os.path.join(self.dir, "items.db")), 0)
        self.assertEqual(self.call("SetProperty", "Rows", "MMHeight", "200"), 5)
        self.assertEqual(self.lib.EndChanges(), 5)
        self.assertEqual(self.lib.BeginChanges(), 0)
        self.assertEqual(self.call("SetProperty", "Nope", "MMHeight", "200"), 6)
        self.assertEqual(self.call("SetProperty", "Rows", "NoSuch", "200"), 7)
        self.assertEqual(self.call("SetProperty", "Page1", "PageSettings.NoSuch", "1"), 7)
        self.assertEqual(self.call("SetProperty", "Rows", "MMHeight", "many"), 4)
        self.assertEqual(self.call("SetProperty", "rows", "MMHeight", "200"), 0)
        self.assertEqual(self.call("SetProperty", "Page1", "PageSettings.Margins.Top", "50"), 0)
        self.assertEqual(self.lib.EndChanges(), 0)
        pdf = os.path.join(self.dir, "tall.pdf")
        self.assertEqual(self.call("ExportPdf", pdf), 0)
        # 20 rows of 20 mm on 85 mm (top margin 5, bottom 10): four a page.
        self.assertEqual(self.pages(pdf), 5)
        # A printer that is not there fails the call.
        self.assertEqual(self.call("PrintDoc", "No Such Printer"), 4)

    def test_a_template_that_fails_to_load_leaves_no_report(self):
        broken = self.write("broken.ovrep", "object Report1: TOrvaneReport\n  Nope = 1\nend\n")
        self.assertEqual(self.call("OpenTemplate", self.path), 0)
        # A missing file leaves the open report usable.
        self.assertEqual(self.call("OpenTemplate", os.path.join(self.dir, "gone.ovrep")), 3)
        self.assertEqual(self.call("SetVariable", "Limit", "3"), 0)
        self.assertEqual(self.call("OpenTemplate", broken), 4)
        self.assertEqual(self.call("SetVariable", "Limit", "3"), 1)
        self.assertEqual(self.lib.EnumVariables(None, 0), 1)

    def test_a_relative_database_name_is_taken_against_the_template_folder(self):
        # Run from another folder, which is neither read nor moved.
        elsewhere = tempfile.mkdtemp(prefix="oqviewer-cwd-")
        os.makedirs(os.path.join(self.dir, "data"))
        shutil.move(os.path.join(self.dir, "items.db"), os.path.join(self.dir, "data"))
        cwd = os.getcwd()
        os.chdir(elsewhere)
        try:
            for name, db in (("relative.ovrep", "data/items.db"),
                             ("dotted.ovrep", "./data/../data/items.db")):
                with self.subTest(db):
                    path = self.write(name, template(db=db))
                    self.assertEqual(self.call("OpenTemplate", path), 0)
                    pdf = os.path.join(self.dir, name + ".pdf")
                    self.assertEqual(self.call("ExportPdf", pdf), 0)
                    self.assertEqual(self.pages(pdf), 3)
                    self.assertEqual(os.getcwd(), elsewhere)
            self.assertEqual(os.listdir(elsewhere), [])
        finally:
            os.chdir(cwd)
            shutil.rmtree(elsewhere)

    def test_set_database_never_logs_a_password(self):
        # The log belongs to the host: OQViewerCmd, with a settings file beside it that
        # switches the log on.
        host = os.path.join(self.dir, "host")
        os.makedirs(host)
        cmd = shutil.copy(os.path.join(os.path.dirname(LIB), "OQViewerCmd"), host)
        log = os.path.join(self.dir, "oq.log")
        self.write("host/OQViewerCmd.ini", f"[Log]\nEnabled=1\nFileName={log}\n")
        run = subprocess.run([cmd, self.path, "--db", "Items.UserName=ann",
                              "--db", "Items.Password=Secret-42", "--db", "Items.pwd=Secret-43"],
                             capture_output=True, text=True, timeout=120)
        with open(log, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("SetDatabase: DatabaseName=Items, PropertyName=UserName, PropertyValue=ann",
                      text)
        self.assertIn("SetDatabase: DatabaseName=Items, PropertyName=Password", text)
        for secret in ("Secret-42", "Secret-43"):
            self.assertNotIn(secret, text)
            self.assertNotIn(secret, run.stdout + run.stderr)

    def test_failing_runs_answer_4(self):
        cases = {
            "noconnection.ovrep": template(sql="SELECT Id FROM NoSuchTable"),
            "nopage.ovrep": template(page="object Form1: TqzrPageForm\nend"),
            "nodataset.ovrep": template(page=PAGE.replace("'Items'", "'Other'")),
        }
        for name, text in cases.items():
            with self.subTest(name):
                self.assertEqual(self.call("OpenTemplate", self.write(name, text)), 0)
                self.assertEqual(self.call("ExportPdf", os.path.join(self.dir, name + ".pdf")), 4)
                self.assertFalse(os.path.exists(os.path.join(self.dir, name + ".pdf")))



def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ThrowAwayCups:
    """A CUPS scheduler of the test's own on loopback, with one raw queue whose device is a
    socket this object listens on: what the queue prints arrives in .received."""

    def __init__(self, folder):
        self.folder = folder
        for sub in ("state", "cache", "spool", "tmp"):
            os.makedirs(os.path.join(folder, sub))
        os.chmod(folder, 0o755)
        os.chmod(os.path.join(folder, "tmp"), 0o1777)
        self.port = free_port()
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(60)
        self.received = b""
        self.thread = threading.Thread(target=self._receive, daemon=True)
        self.thread.start()
        with open(os.path.join(folder, "cupsd.conf"), "w") as f:
            # Nobody but the test reaches it (loopback, a port of its own): no logins.
            f.write(f"Listen 127.0.0.1:{self.port}\nLogLevel warn\nWebInterface No\n"
                    "DefaultAuthType None\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                    "</Policy>\n")
        with open(os.path.join(folder, "cups-files.conf"), "w") as f:
            f.write("".join(f"{key} {os.path.join(folder, value)}\n" for key, value in (
                ("ServerRoot", ""), ("StateDir", "state"), ("CacheDir", "cache"),
                ("RequestRoot", "spool"), ("TempDir", "tmp"), ("ErrorLog", "error_log"),
                ("AccessLog", "access_log"), ("PageLog", "page_log"))))
        self.process = subprocess.Popen(
            ["/usr/sbin/cupsd", "-f", "-c", os.path.join(folder, "cupsd.conf"),
             "-s", os.path.join(folder, "cups-files.conf")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = dict(os.environ, CUPS_SERVER=f"127.0.0.1:{self.port}")
        try:
            self._add_queue()
        except BaseException:
            self.close()
            raise

    def _add_queue(self):
        for _ in range(100):
            if subprocess.run(["lpstat", "-r"], env=self.env, capture_output=True,
                              text=True).stdout.startswith("scheduler is running"):
                break
            time.sleep(0.1)
        device = "socket://127.0.0.1:%d" % self.listener.getsockname()[1]
        subprocess.run(["lpadmin", "-p", "TestQueue", "-E", "-v", device, "-m", "raw"],
                       env=self.env, capture_output=True, check=True)
        for _ in range(100):
            if "TestQueue accepting" in subprocess.run(["lpstat", "-a"], env=self.env,
                                                       capture_output=True, text=True).stdout:
                break
            time.sleep(0.1)

    def _receive(self):
        try:
            connection, _ = self.listener.accept()
            with connection:
                while chunk := connection.recv(65536):
                    self.received += chunk
        except OSError:
            pass

    def wait(self, timeout=60):
        self.thread.join(timeout)
        return self.received

    def close(self):
        self.process.terminate()
        self.process.wait(30)
        self.listener.close()


@unittest.skipUnless(LIB and os.path.exists(LIB) and os.path.exists("/usr/sbin/cupsd") and
                     shutil.which("lpadmin") and os.geteuid() == 0,
                     "needs the library, cupsd and lpadmin, and root for the scheduler")
class PrintDocTest(unittest.TestCase):
    """PrintDoc on a real CUPS queue, through OQViewerCmd in a process of its own (CUPS's
    client reads the scheduler's address once per process)."""

    def test_print_doc_sends_every_page_to_the_named_queue(self):
        folder = tempfile.mkdtemp(prefix="oqviewer-print-")
        self.addCleanup(shutil.rmtree, folder, True)
        # The scheduler's back ends run as its unprivileged user and read the spool below.
        os.chmod(folder, 0o755)
        db = sqlite3.connect(os.path.join(folder, "items.db"))
        db.execute("CREATE TABLE Items (Id INTEGER)")
        db.executemany("INSERT INTO Items VALUES (?)", [(i,) for i in range(1, 21)])
        db.commit()
        db.close()
        path = os.path.join(folder, "rows.ovrep")
        with open(path, "w", encoding="utf-8") as f:
            f.write(template())
        cups = ThrowAwayCups(os.path.join(folder, "cups"))
        self.addCleanup(cups.close)
        cmd = os.path.join(os.path.dirname(LIB), "OQViewerCmd")
        env = dict(cups.env, QT_QPA_PLATFORM="offscreen")
        run = subprocess.run([cmd, path, "--print", "TestQueue"], env=env, capture_output=True,
                             text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        printed = cups.wait()
        # The raw queue hands on what the print back end sent: a PDF of the three pages.
        self.assertTrue(printed.startswith(b"%PDF"), printed[:40])
        out = os.path.join(folder, "printed.pdf")
        with open(out, "wb") as f:
            f.write(printed)
        info = subprocess.run(["pdfinfo", out], capture_output=True, text=True).stdout
        self.assertRegex(info, r"(?m)^Pages:\s+3$")
        # A queue the scheduler does not know fails the call, naming it.
        run = subprocess.run([cmd, path, "--print", "NoSuchQueue"], env=env,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 4)
        self.assertIn("Can't find printer NoSuchQueue", run.stderr)


if __name__ == "__main__":
    unittest.main()
